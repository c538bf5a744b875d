// The last minute's blink turns the time white and orange through its palette: no frame of it
// polishes a control again (a style sheet given on every frame did, some 60 times a second).
#include "SampleTests.h"
#include "WindowFixture.h"

#include "cards/OverlayPanels.h"
#include "look/Style.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

// Counts, over the whole program, the events that polish a widget and those that give it colours.
class TPolishCount : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            ++Polished;
        if (event->type() == QEvent::PaletteChange)
            ++Coloured;
        return false;
    }
    int Polished = 0;
    int Coloured = 0;
};

TEST_F(TWindowFixture, TheLastMinutesBlinkPolishesNothing) {
    TFormDom& w = Open(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto model = SixKinds(-62);
    OpenLocal(*model);
    w.TimerDomandaTimer();
    w.TimerDomandaTimer();
    auto* blink = w.findChild<QVariantAnimation*>(QStringLiteral("ColorAnimationTempo"));
    auto* pace = w.findChild<QTimer*>(QStringLiteral("TimerBlink"));
    auto* time = w.findChild<QLabel*>(QStringLiteral("LabelTempo"));
    ASSERT_TRUE(blink && pace && time);
    ASSERT_TRUE(pace->isActive());
    SettlePostedEvents();

    TPolishCount count;
    qApp->installEventFilter(&count);
    // A second of blinking, a frame every 50 ms.
    for (int ms = 50; ms <= 1000; ms += 50) {
        blink->setCurrentTime(ms);
        if (ms == 500) {
            EXPECT_EQ(time->palette().color(QPalette::WindowText), Palette::Accent) << "orange half way";
        }
        SettlePostedEvents();
    }
    EXPECT_GT(count.Coloured, 10) << "the time changed colour frame after frame";
    EXPECT_EQ(count.Polished, 0);

    qApp->removeEventFilter(&count);

    // Left to itself for a second, the time takes a new colour some 15 times, not on each of the
    // screen's 60 frames: each is a repaint, and a repaint a frame costs an old machine a share of
    // a core for nothing.
    count.Coloured = 0;
    qApp->installEventFilter(&count);
    QTest::qWait(1000);
    qApp->removeEventFilter(&count);
    EXPECT_GE(count.Coloured, 5) << "the blink still moves";
    EXPECT_LE(count.Coloured, 21);

    // The end of the test ends the blink.
    for (int tick = 0; tick < 70 && !w.Esito()->isVisible(); ++tick)
        w.TimerDomandaTimer();
    ASSERT_TRUE(w.Esito()->isVisible());
    EXPECT_FALSE(pace->isActive());
}

} // namespace
