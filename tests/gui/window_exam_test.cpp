// Exam mode on the window, offscreen: leaving full screen or minimising is undone, and the leaves of
// the test window change nothing of the answers file.
#include "SampleTests.h"
#include "WindowFixture.h"
#include "cards/OverlayPanels.h"
#include "questions/TestScreen.h"
#include "window/ExamGuard.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class TExamWindow : public TWindowFixture {
protected:
    // The six-kind test taken to its end, each question skipped; with leaves, the student leaves the
    // window before every question and comes back. Answers the bytes of the answers file.
    QByteArray TakeTest(bool withLeaves) {
        TFormDom& w = *FWindow;
        auto model = SixKinds(0);
        OpenLocal(*model);
        TExamGuard* exam = w.Exam();
        TTestScreen* screen = w.TestScreen();
        while (screen->TestRunning()) {
            if (withLeaves) {
                exam->ApplicationStateChange(Qt::ApplicationInactive);
                exam->ApplicationStateChange(Qt::ApplicationActive);
            }
            w.TimerRispondiTimer();
            QTest::mouseClick(FindIn<QPushButton>(screen, "BitBtnRispondi"), Qt::LeftButton);
            QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
        }
        EXPECT_EQ(exam->Log().Count(), withLeaves ? 6 : 0);
        QFile answers(Shared().AnswersFilePath);
        EXPECT_TRUE(answers.open(QIODevice::ReadOnly));
        const QByteArray bytes = answers.readAll();
        answers.close();
        answers.remove();
        return bytes;
    }
};

TEST_F(TExamWindow, TheAnswersFileIsTheSameWithAndWithoutLeaves) {
    TFormDom& w = Open(0);
    w.SetExamMode(true);
    w.show();
    w.activateWindow();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    const QByteArray without = TakeTest(false);
    const QByteArray with = TakeTest(true);
    ASSERT_FALSE(without.isEmpty());
    EXPECT_EQ(with, without);
    EXPECT_TRUE(QFile::exists(LeaveLogPath(Shared().AnswersFilePath)));
    EXPECT_EQ(FindIn<QLabel>(w.Esito(), "LabelUscite")->text(), QStringLiteral("6"));
}

TEST_F(TExamWindow, LeavingFullScreenOrMinimisingIsUndone) {
    TFormDom& w = Open(0);
    w.SetExamMode(true);
    w.show();
    for (const Qt::WindowStates state : {Qt::WindowStates(Qt::WindowMinimized), Qt::WindowStates(Qt::WindowNoState),
                                         Qt::WindowStates(Qt::WindowMaximized)}) {
        w.setWindowState(state);
        QTRY_VERIFY((w.windowState() & Qt::WindowFullScreen) && !(w.windowState() & Qt::WindowMinimized));
    }
}

// Outside exam mode the window keeps no guard and shows no leave.
TEST_F(TExamWindow, OutsideExamModeNothingIsAdded) {
    TFormDom& w = Open(0);
    w.show();
    EXPECT_EQ(w.Exam(), nullptr);
    EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
    auto model = SixKinds(0);
    OpenLocal(*model);
    while (w.TestScreen()->TestRunning()) {
        w.TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(w.TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
        QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
    }
    EXPECT_FALSE(FindIn<QLabel>(w.Esito(), "LabelUscite")->isVisibleTo(w.Esito()));
    EXPECT_FALSE(QFile::exists(LeaveLogPath(Shared().AnswersFilePath)));
}

} // namespace
