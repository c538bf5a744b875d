// Every text and focus ring the window draws stands out from its ground by the WCAG 2.1 AA
// ratios, taken from the palette and the sheet as the program has them; the sheet draws no pair
// the list leaves out, so a new colour is checked as soon as it is used. What these tables cannot
// know, the ground a text actually lies on, is measured on the window's pixels in
// look_drawn_contrast_test.
#include "look/Style.h"

#include <QRegularExpression>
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
            // A rule with a text colour and no ground of its own lies on a ground the sheet does not
            // know (white on a white box would pass here as a listed text colour): only that the
            // colour is one the list has is checked here; that it reads is measured as drawn.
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

} // namespace
