// The question area under the confirm card, through the real window: the instruction line, the
// question page and the answer button are seen at half strength over what lies behind them, and
// nothing else on the screen changes. Compared pixel by pixel with the screen before the card.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "cards/OverlayPanels.h"
#include "questions/TestScreen.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>

namespace {

class TDimWindow : public TWindowFixture {
protected:
    TTestScreen* Screen() const { return FWindow->TestScreen(); }

    QList<QWidget*> Parts() const {
        return {FindIn<QFrame>(Screen(), "PanelTextIstruz"),
                FindIn<QStackedWidget>(Screen(), "PageControlDomande"),
                FindIn<QPushButton>(Screen(), "BitBtnRispondi")};
    }

    // A part's place in the window's picture.
    QRect InWindow(const QWidget* w) const { return QRect(w->mapTo(FWindow.get(), QPoint(0, 0)), w->size()); }

    QImage Picture() const {
        QCoreApplication::sendPostedEvents();
        return FWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // What lies behind the parts: the screen with the three parts drawn fully transparent.
    QImage Ground() const {
        for (QWidget* w : Parts()) {
            auto* clear = new QGraphicsOpacityEffect(w);
            clear->setOpacity(0.0);
            w->setGraphicsEffect(clear);
        }
        const QImage ground = Picture();
        for (QWidget* w : Parts())
            w->setGraphicsEffect(nullptr);
        return ground;
    }

    // Fades run to their end: what the student sees once they are over.
    void FinishFades() const {
        for (QPropertyAnimation* a : FWindow->findChildren<QPropertyAnimation*>())
            if (a->state() == QAbstractAnimation::Running)
                a->setCurrentTime(a->totalDuration());
    }
};

int Off(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QRgb HalfWay(QRgb a, QRgb b) {
    return qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2);
}

TEST_F(TDimWindow, TheCardDimsTheQuestionAreaToHalfAndNothingElse) {
    Open(0).show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    OpenLocal(*SixKinds(0));
    FWindow->TimerRispondiTimer();
    const QImage before = Picture();
    // The card disables the page and the button; they are taken in that state, at full strength.
    FindIn<QStackedWidget>(Screen(), "PageControlDomande")->setEnabled(false);
    FindIn<QPushButton>(Screen(), "BitBtnRispondi")->setEnabled(false);
    const QImage plain = Picture();
    const QImage ground = Ground();
    FindIn<QStackedWidget>(Screen(), "PageControlDomande")->setEnabled(true);
    FindIn<QPushButton>(Screen(), "BitBtnRispondi")->setEnabled(true);

    QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
    TConfirmPanel* card = FWindow->Conferma();
    ASSERT_TRUE(card->isVisible());
    FinishFades();
    const QImage dimmed = Picture();
    ASSERT_EQ(dimmed.size(), plain.size());

    const QRect cardRect = InWindow(card).adjusted(-1, -1, 1, 1);
    const QRect pictureRect = InWindow(FindIn<QFrame>(Screen(), "PanelIMG"));
    QRegion area;
    for (QWidget* w : Parts())
        area += InWindow(w);
    int checked = 0, tinted = 0, wrong = 0, changedOutside = 0;
    QPoint firstWrong;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QPoint p(x, y);
            if (cardRect.contains(p) || pictureRect.contains(p))
                continue;
            const QRgb shown = dimmed.pixel(p);
            if (!area.contains(p)) {
                // Outside the area only the strip and the "?" button may change: they are off
                // under the card.
                if (!InWindow(FindIn<QTableWidget>(Screen(), "TMSFMXGridDomande")).contains(p) &&
                    !InWindow(FindIn<QPushButton>(Screen(), "ButtonTasti")).contains(p) &&
                    shown != plain.pixel(p))
                    ++changedOutside;
                continue;
            }
            ++checked;
            if (Off(plain.pixel(p), ground.pixel(p)) > 24)
                ++tinted;
            if (Off(shown, HalfWay(plain.pixel(p), ground.pixel(p))) > 2 && wrong++ == 0)
                firstWrong = p;
        }
    }
    EXPECT_GT(checked, 100000);
    EXPECT_GT(tinted, 5000) << "the area shows too little of its own to tell a dimming";
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong.x() << "," << firstWrong.y() << ": "
                        << std::hex << plain.pixel(firstWrong) << " over " << ground.pixel(firstWrong) << " shown as "
                        << dimmed.pixel(firstWrong);
    EXPECT_EQ(changedOutside, 0);

    // Back to the question: the instruction line (never disabled) is as it was.
    QTest::mouseClick(FindIn<QPushButton>(card, "ButtonAnnulla"), Qt::LeftButton);
    FinishFades();
    const QImage after = Picture();
    const QRect line = InWindow(FindIn<QFrame>(Screen(), "PanelTextIstruz"));
    EXPECT_EQ(after.copy(line), before.copy(line));
}

} // namespace
