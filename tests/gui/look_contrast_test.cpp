// Every text and focus ring the window draws stands out from its ground by the WCAG 2.1 AA
// ratios, taken from the palette and the sheet as the program has them; the sheet draws no pair
// the list leaves out, so a new colour is checked as soon as it is used; and the screens as drawn,
// the sheet's cascade and all, read as the list says.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "test/TestScreen.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTest>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Relative luminance of an opaque sRGB colour.
double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Ratio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    auto mix = [a](int t, int u) { return qRound(t * a + u * (1 - a)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// WCAG 2.1 AA: normal text 4.5:1; large text and what is not text (a focus ring) 3:1.
double Needed(TContrastNeed need) {
    return need == TContrastNeed::Text ? 4.5 : 3.0;
}

// A translucent ground (the cards) is checked over the lightest and the darkest of what may lie
// under it; both are near-opaque, so the ratio cannot dip between the two.
double WorstRatio(const TColourPair& pair) {
    if (pair.Back.alpha() == 255)
        return Ratio(pair.Front, pair.Back);
    return std::min(Ratio(pair.Front, Over(pair.Back, Qt::white)), Ratio(pair.Front, Over(pair.Back, Qt::black)));
}

TEST(ContrastRatio, MatchesTheKnownValues) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54}, // the lightest grey that reads under white
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0xE6, 0x5D, 0x2F), Qt::white, 3.52},
        {QColor(0x00, 0x00, 0xFF), Qt::white, 8.59},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Ratio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " on " << c.b.name().toStdString();
        EXPECT_DOUBLE_EQ(Ratio(c.a, c.b), Ratio(c.b, c.a));
    }
}

TEST(Contrast, EveryPairTheWindowDrawsReads) {
    ASSERT_FALSE(ColourPairs().isEmpty());
    QStringList faint;
    for (const TColourPair& pair : ColourPairs()) {
        const double ratio = WorstRatio(pair);
        if (ratio < Needed(pair.Need))
            faint << QStringLiteral("%1: %2 on %3 is %4:1, needs %5:1")
                         .arg(QLatin1String(pair.Where), pair.Front.name(QColor::HexArgb), pair.Back.name(QColor::HexArgb))
                         .arg(ratio, 0, 'f', 2)
                         .arg(Needed(pair.Need));
    }
    EXPECT_TRUE(faint.isEmpty()) << faint.join(QLatin1Char('\n')).toStdString();
}

// The rules of the sheet: selectors and the declarations between the braces.
struct TRule {
    QString Selector;
    QString Body;
};

QList<TRule> Rules(QString sheet) {
    sheet.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
    QList<TRule> rules;
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^}]*)\})"));
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rules.append({m.captured(1).simplified(), m.captured(2)});
    }
    return rules;
}

QColor ParseColour(const QString& value) {
    static const QRegularExpression rgba(QStringLiteral(R"(^rgba\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)$)"));
    if (const QRegularExpressionMatch r = rgba.match(value); r.hasMatch())
        return QColor(r.captured(1).toInt(), r.captured(2).toInt(), r.captured(3).toInt(), r.captured(4).toInt());
    return value.startsWith(QLatin1Char('#')) ? QColor(value) : QColor();
}

// The colour a declaration gives, when it is one plain colour ("#RRGGBB" or "rgba(...)"); of a
// whole "border:" the colour is its last word.
std::optional<QColor> Declared(const QString& body, const QString& property) {
    const QRegularExpression decl(QStringLiteral(R"((?:^|[;\s])%1\s*:\s*([^;]+))").arg(QRegularExpression::escape(property)));
    const QRegularExpressionMatch m = decl.match(body);
    if (!m.hasMatch())
        return std::nullopt;
    QString value = m.captured(1).trimmed();
    if (property == QLatin1String("border"))
        value = value.section(QLatin1Char(' '), -1);
    const QColor c = ParseColour(value);
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

bool Listed(const QColor& front, const std::optional<QColor>& back, bool ring) {
    for (const TColourPair& p : ColourPairs()) {
        if ((p.Need == TContrastNeed::Ring) != ring || p.Front != front)
            continue;
        if (!back || p.Back == *back)
            return true;
    }
    return false;
}

bool ListedGround(const QColor& back) {
    for (const TColourPair& p : ColourPairs())
        if (p.Back == back)
            return true;
    return false;
}

TEST(Contrast, TheSheetDrawsOnlyListedPairs) {
    // Every colour name the sheet uses, in every part of the window, is one the palette has.
    for (TSheetPart part : {TSheetPart::Background, TSheetPart::Cards, TSheetPart::TestScreen, TSheetPart::Boxes}) {
        const QString sheet = WindowStyleSheet(part);
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.mid(sheet.indexOf(QLatin1Char('@')), 40).toStdString();
    }
    const QString sheet = WindowStyleSheet();

    const QList<TRule> rules = Rules(sheet);
    ASSERT_GT(rules.size(), 40);
    QStringList unlisted;
    int texts = 0, rings = 0;
    for (const TRule& r : rules) {
        const std::optional<QColor> text = Declared(r.Body, QStringLiteral("color"));
        const std::optional<QColor> ground = Declared(r.Body, QStringLiteral("background"));
        // A faint tint (a flat button under the pointer) leaves its ground's pairs as they were.
        const std::optional<QColor> solid = ground && ground->alpha() >= 200 ? ground : std::nullopt;
        if (text) {
            ++texts;
            if (!Listed(*text, solid, false))
                unlisted << r.Selector + QStringLiteral(": text ") + text->name() +
                                (solid ? QStringLiteral(" on ") + solid->name() : QString());
        } else if (solid && !ListedGround(*solid)) {
            unlisted << r.Selector + QStringLiteral(": ground ") + solid->name();
        }
        if (r.Selector.contains(QStringLiteral(":focus"))) {
            std::optional<QColor> ring = Declared(r.Body, QStringLiteral("border-color"));
            if (!ring)
                ring = Declared(r.Body, QStringLiteral("border"));
            ++rings;
            if (!ring || !Listed(*ring, std::nullopt, true))
                unlisted << r.Selector + QStringLiteral(": ring ") + (ring ? ring->name() : QStringLiteral("none"));
        }
    }
    EXPECT_GT(texts, 20);
    EXPECT_GT(rings, 8);
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(QLatin1Char('\n')).toStdString();
}

// What the screen shows, measured on its pixels: the ground is a caption's most common colour, its
// text the pixel that stands out most. The cascade of the sheet decides what is drawn, and a pair
// it makes that the list does not name is caught here.
double DrawnRatio(const QImage& shot, QRect at) {
    at = QRect(at.topLeft() * shot.devicePixelRatio(), at.size() * shot.devicePixelRatio());
    const QImage image = shot.copy(at);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Ratio(QColor(it.key()), QColor(ground)));
    return best;
}

double DrawnRatio(const QImage& shot, QWidget* w) {
    // The part not clipped by a scroll box or the window's edge.
    QRect at = w->visibleRegion().boundingRect();
    // Inside a button's rounded corners, where its parent's ground shows.
    if (qobject_cast<QPushButton*>(w))
        at &= w->rect().adjusted(4, 4, -4, -4);
    return DrawnRatio(shot, at.translated(w->mapTo(w->window(), QPoint(0, 0))));
}

// Drawn and seen: not clipped away, and not under a panel faded out to nothing.
bool Seen(QWidget* w) {
    if (!w->isVisible() || w->visibleRegion().isEmpty())
        return false;
    for (QWidget* a = w; a; a = a->parentWidget())
        if (Opacity(a) == 0.0)
            return false;
    return true;
}

bool Large(const QFont& f) {
    return f.pointSizeF() >= 18 || (f.pointSizeF() >= 14 && f.bold());
}

class DrawnContrast : public TWindowFixture {
protected:
    // The program's font size, which decides which captions are large.
    void SetUp() override {
        FFont = QApplication::font();
        QFont f = FFont;
        f.setPointSize(12);
        QApplication::setFont(f);
    }
    void TearDown() override {
        TWindowFixture::TearDown();
        QApplication::setFont(FFont);
    }
    QFont FFont;

    // Every caption and button with text shown under root that reads too faintly.
    QStringList Faint(QWidget* root) {
        QStringList faint;
        const QImage shot = root->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<QWidget*> shown;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (Seen(l) && !l->text().trimmed().isEmpty())
                shown << l;
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (Seen(b) && !b->text().trimmed().isEmpty())
                shown << b;
        for (QWidget* w : shown) {
            // A disabled button's caption is drawn etched, a light copy beside it: its colours are
            // read from the palette the sheet gave it.
            const QPalette& p = w->palette();
            const double ratio = w->isEnabled() || !qobject_cast<QPushButton*>(w)
                                     ? DrawnRatio(shot, w)
                                     : Ratio(p.color(QPalette::Disabled, QPalette::ButtonText),
                                             p.color(QPalette::Disabled, QPalette::Button));
            const double need = Large(w->font()) ? 3.0 : 4.5;
            if (ratio < need)
                faint << QStringLiteral("%1%2: %3:1, needs %4:1")
                             .arg(w->objectName(), w->isEnabled() ? QString() : QStringLiteral(" (disabled)"))
                             .arg(ratio, 0, 'f', 2)
                             .arg(need);
        }
        return faint;
    }
};

TEST_F(DrawnContrast, TheAccessScreenAQuestionBothFormsOfTheConfirmCardAndTheStrip) {
    TFormDom& w = Open(0);
    w.resize(1000, 700);
    w.show();
    QApplication::processEvents();
    QStringList faint = Faint(&w);
    auto model = SixKinds(-63);
    OpenLocal(*model);
    QApplication::processEvents();
    faint << Faint(&w);
    w.TimerRispondiTimer();
    QTest::mouseClick(w.TestScreen()->BitBtnRispondi, Qt::LeftButton);
    TConfirmPanel* card = w.Conferma();
    ASSERT_TRUE(card->isVisible());
    // Measured once it has faded in.
    QTRY_COMPARE(Opacity(card), 1.0);
    faint << Faint(card);
    // The form a card takes once the time is up: Cancel can no longer be used.
    card->ButtonAnnulla->setEnabled(false);
    QApplication::processEvents();
    faint << Faint(card);
    card->ButtonAnnulla->setEnabled(true);

    // The strip's four looks: the first question answered, the second skipped, the third current,
    // the rest untreated.
    QTest::mouseClick(card->ButtonConferma, Qt::LeftButton);
    w.TimerRispondiTimer();
    QTest::mouseClick(w.TestScreen()->BitBtnRispondi, Qt::LeftButton);
    ASSERT_TRUE(card->isVisible());
    QTest::mouseClick(card->ButtonSalta, Qt::LeftButton);
    ASSERT_EQ(Shared().CurrentQuestion, 3);
    QTRY_VERIFY(!card->isVisible());
    QTableWidget* strip = w.TestScreen()->TMSFMXGridDomande;
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const char* looks[] = {"answered", "skipped", "current", "untreated"};
    for (int cell = 0; cell < 4; ++cell) {
        const QRect at = strip->visualItemRect(strip->item(0, cell));
        const double ratio = DrawnRatio(shot, QRect(strip->viewport()->mapTo(&w, at.topLeft()), at.size()));
        if (ratio < 4.5)
            faint << QStringLiteral("strip, %1: %2:1").arg(QLatin1String(looks[cell])).arg(ratio, 0, 'f', 2);
    }
    EXPECT_TRUE(faint.isEmpty()) << faint.join(QLatin1Char('\n')).toStdString();
}

} // namespace
