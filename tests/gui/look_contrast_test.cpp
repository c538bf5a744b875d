// Every text and focus ring the window draws stands out from its ground by the WCAG 2.1 AA
// ratios, taken from the palette as the program has them; each surface's text colour is a pair the
// list holds, so a new colour is checked as soon as it is used. What these tables cannot
// know, the ground a text actually lies on, is measured on the window's pixels in
// look_drawn_contrast_test.
#include "look/LookStyle.h"
#include "look/Style.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

bool ListedText(const QColor& front, const QColor& back) {
    for (const TColourPair& p : ColourPairs())
        if (p.Need != TContrastNeed::Ring && p.Front == front && p.Back == back)
            return true;
    return false;
}

// Each surface the style paints gives its text a colour: that pair is one the list holds (and so
// is held to its ratio above). What the code gives a single text, and every focus ring, is checked
// on the real window in look_drawn_contrast_test.
TEST(Contrast, EachSurfaceInkIsAListedPair) {
    QStringList unlisted;
    int inks = 0;
    for (int s = int(TSurface::None); s <= int(TSurface::Bar); ++s) {
        const QColor ink = SurfaceInk(TSurface(s));
        if (!ink.isValid())
            continue;
        ++inks;
        if (!ListedText(ink, SurfaceGround(TSurface(s))))
            unlisted << QStringLiteral("surface %1: %2 on %3")
                            .arg(s)
                            .arg(ink.name(QColor::HexArgb), SurfaceGround(TSurface(s)).name(QColor::HexArgb));
    }
    EXPECT_GT(inks, 10);
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(QLatin1Char('\n')).toStdString();
}

} // namespace
