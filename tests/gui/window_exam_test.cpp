// Exam mode on the window, offscreen: leaving full screen or minimising is undone, the leaves of the
// test window change nothing of the answers file, closing is refused in a test and while the answers
// are on their way and allowed after, a screen change is one leave, each run has its own log, what
// the room should know is shown and said, and the clipboard is emptied.
#include "SampleTests.h"
#include "WindowFixture.h"
#include "../e2e/FakeClassServer.h"
#include "cards/OverlayPanels.h"
#include "look/Announce.h"
#include "look/UiText.h"
#include "net/Connection.h"
#include "questions/TestScreen.h"
#include "window/ExamGuard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

namespace {

class TExamWindow : public TWindowFixture {
protected:
    // The window in exam mode, shown and active; the room's probes read the fake /sys and /proc
    // under FRoom (empty unless a test puts files there) and count FScreens screens.
    TFormDom& OpenExam(int language = 0) {
        TFormDom& w = Open(language);
        w.SetExamMode(true);
        w.Exam()->SetProbes(FRoom.path() + QStringLiteral("/sys"), FRoom.path() + QStringLiteral("/proc"),
                            [this] { return FScreens; });
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        return w;
    }

    // Every question skipped, to the test's end.
    void SkipToTheEnd() {
        TTestScreen* screen = FWindow->TestScreen();
        while (screen->TestRunning()) {
            FWindow->TimerRispondiTimer();
            QTest::mouseClick(FindIn<QPushButton>(screen, "BitBtnRispondi"), Qt::LeftButton);
            QTest::mouseClick(FindIn<QPushButton>(FWindow->Conferma(), "ButtonSalta"), Qt::LeftButton);
        }
    }

    bool CloseRefusedShown() const {
        const TExamNoticePanel* notice = FWindow->ExamNotice();
        return notice && notice->isVisible() && FindIn<QLabel>(notice, "LabelAvviso")->text() == Tx().MsgExamCloseRefused;
    }

    static QByteArray ReadLog() {
        QFile log(LeaveLogPath(Shared().AnswersFilePath));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("<none>");
    }

    QTemporaryDir FRoom;
    int FScreens = 1;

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

// Phase × way to close. Alt+F4 is no shortcut of the client: the key reaches it and does nothing, and
// the window manager turns it into the same close request as its own close; the close buttons are
// the ones the window has in each phase (hidden on a desktop, shown on a small screen).
TEST_F(TExamWindow, ClosingIsRefusedInATestAndWhileSendingAndAllowedAfterTheOutcome) {
    enum class TPhase { InTest, Sending, AfterOutcome };
    enum class TWay { WindowManager, CloseButton, AltF4 };
    struct TCase {
        TPhase Phase;
        TWay Way;
        bool Refused;
    };
    const TCase cases[] = {
        {TPhase::InTest, TWay::WindowManager, true},       {TPhase::InTest, TWay::CloseButton, true},
        {TPhase::InTest, TWay::AltF4, true},               {TPhase::Sending, TWay::WindowManager, true},
        {TPhase::Sending, TWay::CloseButton, true},        {TPhase::Sending, TWay::AltF4, true},
        {TPhase::AfterOutcome, TWay::WindowManager, false}, {TPhase::AfterOutcome, TWay::CloseButton, false},
        {TPhase::AfterOutcome, TWay::AltF4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << int(c.Phase) << ", way " << int(c.Way));
        // The class server holds its reply to the answers until the test lets it go.
        std::atomic<bool> release{false};
        TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
            const std::string command = CommandOf(line);
            if (command == "CONN") {
                s.send("TESTDISP\n");
            } else if (command.rfind("SENDANSW#", 0) == 0) {
                if (!ReceiveAnswersFile(s, command))
                    return;
                for (int i = 0; i < 3000 && !release.load() && !s.serverStopping(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                s.send("RECANSW\n");
            }
        });
        ASSERT_TRUE(server.listening());
        TFormDom& w = OpenExam();
        auto model = SixKinds(0);
        OpenLocal(*model);
        // As a test run online: the answers go to the class server at the end.
        Shared().OfflineMode = false;
        w.Client()->setHost(QStringLiteral("127.0.0.1"));
        w.Client()->setPort(server.port());
        QLabel* status = nullptr;
        if (c.Phase != TPhase::InTest) {
            SkipToTheEnd();
            status = FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio");
            ASSERT_EQ(status->text(), DisplayText(Tx().StatusSending));
        }
        if (c.Phase == TPhase::AfterOutcome) {
            release = true;
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), DisplayText(Tx().MsgAnswersSent), 10000);
        }

        switch (c.Way) {
        case TWay::WindowManager:
            w.close();
            break;
        case TWay::CloseButton:
            if (c.Phase == TPhase::InTest)
                FindIn<QPushButton>(w.TestScreen(), "ButtonMobileChiudi")->click();
            else if (c.Phase == TPhase::Sending)
                Find<QPushButton>(QStringLiteral("ButtonMobileChiudiSys"))->click();
            else
                QTest::mouseClick(FindIn<QPushButton>(w.EsitoInvio(), "ButtonChiudi"), Qt::LeftButton);
            break;
        case TWay::AltF4:
            QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier);
            QCoreApplication::processEvents();
            EXPECT_TRUE(w.isVisible()) << "the client took Alt+F4 as its own";
            EXPECT_FALSE(CloseRefusedShown()) << "the client took Alt+F4 as its own";
            w.close();
            break;
        }

        if (c.Refused) {
            EXPECT_TRUE(CloseRefusedShown());
            QTest::qWait(100);
            EXPECT_TRUE(w.isVisible());
            if (c.Phase == TPhase::InTest) {
                EXPECT_TRUE(w.TestScreen()->TestRunning());
                EXPECT_EQ(Shared().CurrentQuestion, 1);
                EXPECT_TRUE(w.Exam()->TestInCourse());
            } else {
                EXPECT_EQ(status->text(), DisplayText(Tx().StatusSending)) << "the sending was cut short";
            }
        } else {
            EXPECT_FALSE(CloseRefusedShown());
            QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        }
        // Let the answers arrive before the window goes.
        release = true;
        if (status)
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), DisplayText(Tx().MsgAnswersSent), 10000);
        FWindow.reset();
        Shared().CurrentQuestion = 0;
        Shared().TestFinished = false;
    }
}

// A screen added during the test is a leave of its own, with its cause, and the screens counted;
// a change while the student is already away belongs to that leave and adds nothing.
TEST_F(TExamWindow, AScreenChangeIsOneLeaveAndAddsNothingWhileAway) {
    TFormDom& w = OpenExam();
    auto model = SixKinds(0);
    OpenLocal(*model);
    TExamGuard* exam = w.Exam();
    ASSERT_EQ(exam->Log().Count(), 0);
    FScreens = 2;
    Q_EMIT qApp->screenAdded(QGuiApplication::primaryScreen());
    ASSERT_EQ(exam->Log().Count(), 1);
    const TLeave screen = exam->Log().Leaves().at(0);
    EXPECT_EQ(screen.Cause, TLeaveCause::Screen);
    EXPECT_EQ(screen.Question, 1);
    EXPECT_GE(screen.LengthMs, 0);
    EXPECT_FALSE(exam->Log().Away());
    ASSERT_TRUE(w.ExamNotice() && w.ExamNotice()->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.ExamNotice(), "LabelAvviso")->text(),
              FormatText(Tx().MsgExamScreenChanged, {screen.Start.toString(QStringLiteral("HH:mm"))}));
    ASSERT_EQ(exam->Log().Notices().size(), 1);
    EXPECT_EQ(exam->Log().Notices().at(0).Detail, QStringLiteral("2"));

    exam->ApplicationStateChange(Qt::ApplicationInactive);
    ASSERT_TRUE(exam->Log().Away());
    ASSERT_EQ(exam->Log().Count(), 2);
    FScreens = 1;
    Q_EMIT qApp->screenRemoved(QGuiApplication::primaryScreen());
    EXPECT_EQ(exam->Log().Count(), 2);
    EXPECT_TRUE(exam->Log().Away());
    exam->ApplicationStateChange(Qt::ApplicationActive);
    EXPECT_EQ(exam->Log().Count(), 2);
    EXPECT_EQ(exam->Log().Leaves().at(1).Cause, TLeaveCause::Focus);
    EXPECT_EQ(exam->Log().Notices().size(), 1);
    SkipToTheEnd();
    EXPECT_EQ(FindIn<QLabel>(w.Esito(), "LabelUscite")->text(), QStringLiteral("2"));
}

// Each run of a test has its own log: a run without a leave never keeps an earlier run's lines,
// in exam mode (the log is emptied when the test starts) or outside it (the log is removed), so a
// recovery in exam mode never counts them.
TEST_F(TExamWindow, EachRunOfATestHasItsOwnLog) {
    OpenExam();
    auto model = SixKinds(0);
    OpenLocal(*model);
    FWindow->Exam()->ApplicationStateChange(Qt::ApplicationInactive);
    FWindow->Exam()->ApplicationStateChange(Qt::ApplicationActive);
    SkipToTheEnd();
    const QByteArray earlier = ReadLog();
    ASSERT_TRUE(earlier.endsWith(" 1 focus\n")) << earlier.constData();

    // The same test again in exam mode, no leave: its log is there at once, and empty.
    OpenExam();
    OpenLocal(*model);
    EXPECT_EQ(ReadLog(), QByteArray());
    SkipToTheEnd();
    EXPECT_EQ(FindIn<QLabel>(FWindow->Esito(), "LabelUscite")->text(), QStringLiteral("0"));

    // Outside exam mode: no log of an earlier run stays behind.
    ASSERT_TRUE(WriteWholeFile(LeaveLogPath(Shared().AnswersFilePath), earlier));
    Open(0).show();
    OpenLocal(*model);
    EXPECT_FALSE(QFile::exists(LeaveLogPath(Shared().AnswersFilePath)));
}

// What the room should know, in each language: on the result panel, said to a screen reader, and in
// the log beside the leaves.
TEST_F(TExamWindow, WhatTheRoomShouldKnowIsShownSaidAndLogged) {
    ASSERT_TRUE(QDir().mkpath(FRoom.path() + QStringLiteral("/sys/class/dmi/id")));
    ASSERT_TRUE(WriteWholeFile(FRoom.path() + QStringLiteral("/sys/class/dmi/id/sys_vendor"), "QEMU\n"));
    const QString process = FRoom.path() + QStringLiteral("/proc/4242/");
    ASSERT_TRUE(QDir().mkpath(process));
    ASSERT_TRUE(WriteWholeFile(process + QStringLiteral("status"), "Uid:\t" + QByteArray::number(getuid()) + "\t0\t0\t0\n"));
    ASSERT_TRUE(WriteWholeFile(process + QStringLiteral("cmdline"), QByteArray("/usr/bin/x11vnc\0-forever\0", 24)));
    FScreens = 2;
    struct TCase {
        int Language;
        const char* Line;
    };
    const TCase cases[] = {
        {0, "Noticed: 2 screens; virtual machine (QEMU); x11vnc running."},
        {1, "Rilevato: 2 schermi; macchina virtuale (QEMU); x11vnc in esecuzione."},
        {2, "Detectado: 2 telas; máquina virtual (QEMU); x11vnc em execução."},
    };
    for (const TCase& c : cases) {
        QList<std::pair<QWidget*, QString>> said;
        SetAnnounceHook([&said](QWidget* widget, const QString& text) { said.append({widget, text}); });
        TFormDom& w = OpenExam(c.Language);
        auto model = SixKinds(0);
        OpenLocal(*model);
        // Written when the test starts, each its own line, before any leave.
        const QList<QByteArray> lines = ReadLog().split('\n');
        ASSERT_EQ(lines.size(), 4) << ReadLog().constData();
        EXPECT_TRUE(lines[0].endsWith(" - 1 screens 2"));
        EXPECT_TRUE(lines[1].endsWith(" - 1 machine QEMU (sys_vendor: QEMU)"));
        EXPECT_TRUE(lines[2].endsWith(" - 1 remote x11vnc"));
        SkipToTheEnd();
        QLabel* noticed = FindIn<QLabel>(w.Esito(), "LabelRilevato");
        ASSERT_TRUE(w.Esito()->isVisible());
        EXPECT_TRUE(noticed->isVisible());
        EXPECT_EQ(noticed->text(), QString::fromUtf8(c.Line));
        const auto saidOnLabel = [&] {
            QStringList texts;
            for (const auto& [widget, text] : said)
                if (widget == noticed)
                    texts << text;
            return texts;
        };
        QTRY_VERIFY(!saidOnLabel().isEmpty());
        SettlePostedEvents();
        EXPECT_EQ(saidOnLabel(), QStringList{QString::fromUtf8(c.Line)}) << "said once";
        EXPECT_EQ(w.Exam()->Log().Count(), 0) << "nothing of it is a leave";
        SetAnnounceHook({});
        FWindow.reset();
    }

    // Online the sending panel shows it too, and it is said once, there, though both panels show it.
    TFakeClassServer server([](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string command = CommandOf(line);
        if (command == "CONN")
            s.send("TESTDISP\n");
        else if (command.rfind("SENDANSW#", 0) == 0 && ReceiveAnswersFile(s, command))
            s.send("RECANSW\n");
    });
    QList<std::pair<QWidget*, QString>> said;
    const QString english = QString::fromUtf8(cases[0].Line);
    SetAnnounceHook([&said, english](QWidget* widget, const QString& text) {
        if (text == english)
            said.append({widget, text});
    });
    TFormDom& w = OpenExam(0);
    auto model = SixKinds(0);
    OpenLocal(*model);
    Shared().OfflineMode = false;
    w.Client()->setHost(QStringLiteral("127.0.0.1"));
    w.Client()->setPort(server.port());
    SkipToTheEnd();
    QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(), DisplayText(Tx().MsgAnswersSent),
                              10000);
    QLabel* sending = FindIn<QLabel>(w.EsitoInvio(), "LabelRilevatoInvio");
    EXPECT_TRUE(sending->isVisible());
    EXPECT_EQ(sending->text(), english);
    SettlePostedEvents();
    ASSERT_EQ(said.size(), 1) << "said once";
    EXPECT_EQ(said.at(0).first, sending);
    SetAnnounceHook({});
    FWindow.reset();
    Shared().CurrentQuestion = 0;
    Shared().TestFinished = false;
}

// The clipboard and the X selection are emptied when a test starts and when it ends.
TEST_F(TExamWindow, TheClipboardIsEmptiedWhenATestStartsAndEnds) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    OpenExam();
    clipboard->setText(QStringLiteral("copied before the test"));
    if (clipboard->supportsSelection())
        clipboard->setText(QStringLiteral("selected before the test"), QClipboard::Selection);
    auto model = SixKinds(0);
    OpenLocal(*model);
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QString());
    clipboard->setText(QStringLiteral("a question copied"));
    SkipToTheEnd();
    EXPECT_EQ(clipboard->text(), QString());

    // Outside exam mode the clipboard is the student's.
    Open(0).show();
    clipboard->setText(QStringLiteral("kept"));
    OpenLocal(*model);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
}

} // namespace
