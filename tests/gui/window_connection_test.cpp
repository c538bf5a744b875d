// The welcome panel through connecting, connected and test available against a class server on
// 127.0.0.1, and the window's side of every outcome an exchange worker hands over.
#include "WindowFixture.h"

#include "../e2e/FakeClassServer.h"

#include "window/AccessScreen.h"
#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "look/UiText.h"
#include "questions/TestScreen.h"
#include "look/Widgets.h"
#include "window/WelcomePanel.h"
#include "content/TestFileWriter.h"
#include "content/TestModel.h"
#include "net/ServerThread.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Drives the main window from the fixture through each stage of the connection, either against a
// fake class server on a free loopback port or by calling the window's outcome handlers directly.
// The handlers then check labels, buttons, pictures, timers and the dialogs that FDialogs records
// instead of showing. Each server handler runs on the server's thread and reads flags the test
// thread flips, so those flags are atomics. The tests share state through Shared(), ::Test() and
// FDialogs. Point must set the address before LaunchConnThread starts the worker, and Has checks
// afterwards which commands the server heard.
bool Has(const TFakeClassServer& server, const std::string& command) {
    // The match is on a prefix, because rfind with position 0 only compares at the start:
    // "READYTEST" matches "READYTEST#ROSSI MARIO#0", while a line whose command is ASKIFREADYTEST
    // does not count as ASKTEST.
    for (const std::string& line : server.lines())
        if (CommandOf(line).rfind(command, 0) == 0)
            return true;
    return false;
}

// A one-question test file, as the server hands it out.
QByteArray SmallTestFile() {
    // A true/false-only model with one question, so that once the test opens the window is on
    // question 1 and QuestionCount is 1.
    TTestModel m;
    m.QuestionCount = 1;
    m.TrueFalseCount = 1;
    // Question positions start at 1; position 1 points at true/false question 1.
    m.QuestionOrder[1] = {1, KindTrueFalse};
    m.TrueFalseQuestions[1].Testo = QStringLiteral("Water boils at 100 degrees at sea level.");
    m.TrueFalseQuestions[1].Vera = true;
    m.AltTimingKey = QStringLiteral("000");
    // The fake server hands out these same bytes, and the offline test writes them to disk as the
    // local test file.
    return TestFileBytes(m);
}

class TConnectionTest : public TWindowFixture {
protected:
    // Each connecting test calls this before LaunchConnThread, so the worker finds the loopback
    // address and the fake server's port in the shared settings.
    void Point(uint16_t port) {
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QString::number(port));
        Shared().RemoteAccess = false;
    }
};

TEST_F(TConnectionTest, StatusAndButtonsFollowTheConnectionUntilTheTestIsHandedOut) {
    // Atomic because the server's handler reads it on its own thread while the test body sets it.
    std::atomic<bool> available{false};
    const QByteArray test = SmallTestFile();
    // The server answers WAIT to each readiness poll until available is set, then TESTDISP.
    // ASKTEST gets a header with the file's byte count and the test code, followed by the raw file
    // bytes.
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("OK\n");
        else if (c == "ASKIFREADYTEST")
            s.send(available ? "TESTDISP\n" : "WAIT\n");
        else if (c == "ASKTEST")
            s.send("TEST#" + std::to_string(test.size()) + "#1A2B3C4D\n" + test.toStdString());
        else if (c == "STOP")
            s.send("STOP\n");
    });
    ASSERT_TRUE(server.listening());
    TFormDom& w = Open(0);
    w.show();
    Point(server.port());
    TWelcomePanel* welcome = w.Welcome();
    auto* status = Find<QLabel>(QStringLiteral("LabelFixWaitConn"));
    auto* prompt = Find<QLabel>(QStringLiteral("LabelFixInfo"));
    auto* request = Find<QPushButton>(QStringLiteral("ButtonRichiedi"));

    // The status text is checked at once, before any event loop runs, so launching must set the
    // connecting text and disable the request button synchronously.
    w.LaunchConnThread();
    EXPECT_FALSE(welcome->isHidden());
    EXPECT_TRUE(w.Access()->isHidden());
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    EXPECT_EQ(status->text(),
              FormatText(Tx().StatusConnecting, {Shared().ClientId, QStringLiteral("127.0.0.1")}) +
                  QLatin1Char(':') + QString::number(server.port()));
    EXPECT_FALSE(request->isEnabled());

    // QTRY polls while processing events, so signals from the worker are delivered during the wait
    // of up to 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(Shared().IsConnected, 5000);
    EXPECT_TRUE(status->text().endsWith(where));
    EXPECT_EQ(status->text(),
              FormatText(Tx().StatusConnected, {Shared().ClientId, QStringLiteral("127.0.0.1")}) +
                  QLatin1Char(':') + QString::number(server.port()));
    // Prompt 1 is the connected prompt; the drop test expects prompt 0 while there is no link.
    EXPECT_EQ(prompt->text(), Tx().StatusPrompt[1]);
    // While connected, the request button stays off until the server announces a test.
    EXPECT_FALSE(request->isEnabled());
    for (const char* name : {"ButtonClearFiles", "ButtonRiinvia"})
        EXPECT_TRUE(Find(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"ButtonChangeLocalIP", "ButtonQRScan", "ButtonProva"})
        EXPECT_FALSE(Find(QLatin1String(name))->isEnabled()) << name;
    EXPECT_EQ(StyleName(Find<QLabel>(QStringLiteral("LabelQRScan"))), QStringLiteral("labeldisabstyle"));
    // While connected, the welcome picture index is 2 and the test screen's is 1; both go back to
    // 0 when the link drops.
    EXPECT_EQ(welcome->ConnectPictureIndex(), 2);
    EXPECT_EQ(w.TestScreen()->ConnPictureIndex(), 1);
    EXPECT_TRUE(Find<QLabel>(QStringLiteral("LabelConnReason"))->isHidden());
    EXPECT_FALSE(Shared().OfflineMode);

    // The next readiness poll now gets TESTDISP, which enables the request button and stops the
    // busy indicator.
    available = true;
    QTRY_VERIFY_WITH_TIMEOUT(request->isEnabled(), 5000);
    QTRY_VERIFY(!Find<TBusyIndicator>(QStringLiteral("AniIndicatorWaitUpd"))->IsRunning());

    // A name of blanks asks for nothing; a name in small letters is kept in capitals.
    QTest::mouseClick(request, Qt::LeftButton);
    // The click opens a name box, recorded by FDialogs rather than shown.
    ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->IsInput);
    EXPECT_EQ(FDialogs.Last()->Title, Tx().QryNameTitle);
    FDialogs.AnswerInput(true, QStringLiteral("   "));
    // The short wait gives the window time to send ASKTEST if blanks were wrongly accepted.
    QTest::qWait(200);
    EXPECT_FALSE(Has(server, "ASKTEST"));
    QTest::mouseClick(request, Qt::LeftButton);
    FDialogs.AnswerInput(true, QStringLiteral("rossi mario"));
    // The name is stored upper-cased as soon as the box is answered, before anything reaches the
    // server.
    EXPECT_EQ(Shared().CandidateName.get(), QStringLiteral("ROSSI MARIO"));
    QTRY_VERIFY_WITH_TIMEOUT(Has(server, "READYTEST#ROSSI MARIO#0"), 5000);
    QTRY_VERIFY(Timer("TimerAlive")->isActive());
    EXPECT_EQ(Shared().CurrentQuestion, 1);
    // The code comes from the TEST header the fake server sent.
    EXPECT_EQ(Shared().TestCode.get(), QStringLiteral("1A2B3C4D"));
    EXPECT_TRUE(Timer("TimerSalvaTemp")->isActive());

    // Counting lines first lets the wait prove that the direct TimerKeepAlive call produced at
    // least one new line, instead of waiting for the timer to fire.
    const size_t heard = server.lines().size();
    w.TimerKeepAlive();
    EXPECT_TRUE(server.waitForLines(heard + 1, 3000));
    QTRY_VERIFY(Has(server, "STILLALIVE"));

    // Closing while connected with the test in course asks the server's leave, then disconnects.
    ASSERT_EQ(Shared().CurrentQuestion, 1);
    ASSERT_FALSE(Shared().TestFinished);
    // close returns false because closing is held back while the server is asked; the window hides
    // later, once the answer comes back.
    EXPECT_FALSE(w.close());
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Has(server, "DISCONN"), 3000);
    std::vector<std::string> leave;
    for (const std::string& line : server.lines())
        if (CommandOf(line) == "STOP" || CommandOf(line) == "DISCONN")
            leave.push_back(CommandOf(line));
    // Filtering the whole log to STOP and DISCONN checks that the leave request comes before the
    // disconnect and that each is sent once.
    EXPECT_EQ(leave, (std::vector<std::string>{"STOP", "DISCONN"}));
    EXPECT_TRUE(Shared().ClosingAllowed);
}

// The first session closes its link at the first readiness poll. Later sessions answer normally,
// so the client must reconnect on a new session.
TEST_F(TConnectionTest, ALinkTheServerDropsShowsConnectingUntilItIsBack) {
    std::atomic<bool> available{false};
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("OK\n");
        else if (c == "ASKIFREADYTEST" && s.index == 0)
            s.closeLink();
        else if (c == "ASKIFREADYTEST")
            s.send(available ? "TESTDISP\n" : "WAIT\n");
    });
    ASSERT_TRUE(server.listening());
    TFormDom& w = Open(0);
    w.show();
    Point(server.port());
    TWelcomePanel* welcome = w.Welcome();
    auto* status = Find<QLabel>(QStringLiteral("LabelFixWaitConn"));
    auto* prompt = Find<QLabel>(QStringLiteral("LabelFixInfo"));
    auto* request = Find<QPushButton>(QStringLiteral("ButtonRichiedi"));
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    const QString connecting =
        FormatText(Tx().StatusConnecting, {Shared().ClientId, QStringLiteral("127.0.0.1")}) + QLatin1Char(':') +
        QString::number(server.port());
    const QString connected =
        FormatText(Tx().StatusConnected, {Shared().ClientId, QStringLiteral("127.0.0.1")}) + QLatin1Char(':') +
        QString::number(server.port());

    w.LaunchConnThread();
    // Waiting for the connected text first ensures the connecting text seen next comes from the
    // drop and not from the launch.
    QTRY_VERIFY_WITH_TIMEOUT(status->text() == connected, 5000);

    // The drop: back to connecting, with the prompt and the pictures of no link.
    QTRY_VERIFY_WITH_TIMEOUT(status->text() == connecting, 5000);
    EXPECT_FALSE(Shared().IsConnected);
    EXPECT_EQ(prompt->text(), Tx().StatusPrompt[0]);
    EXPECT_EQ(welcome->ConnectPictureIndex(), 0);
    EXPECT_EQ(w.TestScreen()->ConnPictureIndex(), 0);
    EXPECT_FALSE(request->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(QStringLiteral("ButtonRiinvia"))->isEnabled());

    // Connected again on a new link, and the test is announced there.
    QTRY_VERIFY_WITH_TIMEOUT(status->text() == connected, 5000);
    EXPECT_TRUE(Shared().IsConnected);
    EXPECT_EQ(prompt->text(), Tx().StatusPrompt[1]);
    EXPECT_EQ(welcome->ConnectPictureIndex(), 2);
    // A second session proves the reconnect opened a new link rather than reusing the closed one.
    EXPECT_EQ(server.sessions(), 2);
    available = true;
    QTRY_VERIFY_WITH_TIMEOUT(request->isEnabled(), 5000);
    EXPECT_TRUE(status->text().endsWith(where));
    EXPECT_FALSE(Shared().OfflineMode);
}

// CONN is answered with TESTDISP directly, so the request button comes on without polling, and the
// test file is delayed 600 ms to leave time for extra clicks.
TEST_F(TConnectionTest, ClicksOnTheRequestWhileOneIsUnderWayAskForTheTestOnce) {
    const QByteArray test = SmallTestFile();
    std::atomic<int> asked{0};
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("TESTDISP\n");
        else if (c == "ASKTEST") {
            ++asked;
            // The test travels slowly: the student has time to click again.
            s.sendLater("TEST#" + std::to_string(test.size()) + "#1A2B3C4D\n" + test.toStdString(), 600);
        }
    });
    ASSERT_TRUE(server.listening());
    TFormDom& w = Open(0);
    w.show();
    Point(server.port());
    w.LaunchConnThread();
    QPushButton* request = WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"));
    QTRY_VERIFY_WITH_TIMEOUT(request->isEnabled(), 5000);

    QTest::mouseClick(request, Qt::LeftButton);
    // A click while the name box is still open must not open a second box.
    QTest::mouseClick(request, Qt::LeftButton); // the name box is open: no second box
    EXPECT_EQ(FDialogs.OpenCount(), 1);
    // A cancelled name gives the button back.
    FDialogs.AnswerInput(false);
    EXPECT_TRUE(request->isEnabled());
    QTest::mouseClick(request, Qt::LeftButton);
    FDialogs.AnswerInput(true, QStringLiteral("Rossi Mario"));
    // After a name is given, the button stays off while the request is under way, so the next two
    // clicks open nothing.
    EXPECT_FALSE(request->isEnabled());
    QTest::mouseClick(request, Qt::LeftButton);
    QTest::mouseClick(request, Qt::LeftButton);
    EXPECT_EQ(FDialogs.OpenCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(Has(server, "READYTEST"), 5000);
    // Waits past READYTEST so that a late second ASKTEST would reach the server's log before the
    // count is checked.
    QTest::qWait(300);
    EXPECT_EQ(asked.load(), 1);
    // Counts ASKTEST in the received lines as well as in the handler's counter, so both views
    // agree on exactly one request.
    int askLines = 0;
    for (const std::string& line : server.lines())
        askLines += CommandOf(line) == "ASKTEST";
    EXPECT_EQ(askLines, 1);
    // Puts the window back before any question, so it no longer counts a test as in course.
    Shared().CurrentQuestion = 0;
}

TEST_F(TConnectionTest, TheReasonLineSaysWhyNoConnectionComes) {
    uint16_t freePort = 0;
    {
        // A probe server takes a free port and releases it when the scope closes, leaving a port
        // where nothing listens.
        TFakeClassServer probe;
        freePort = probe.port();
    }
    TFormDom& w = Open(0);
    Point(freePort);
    w.LaunchConnThread();
    QLabel* reason = WelcomeControl<QLabel>(QStringLiteral("LabelConnReason"));
    QTRY_VERIFY_WITH_TIMEOUT(!reason->isHidden(), 5000);
    EXPECT_EQ(reason->text(), Tx().ReasonNoServer);
    EXPECT_EQ(WelcomeControl<QLabel>(QStringLiteral("LabelFixWaitConn"))->text(),
              FormatText(Tx().StatusConnecting, {Shared().ClientId, QStringLiteral("127.0.0.1")}) +
                  QLatin1Char(':') + QString::number(freePort));

    // Called directly to switch the reason without a real network fault.
    w.ServerConnectProblem(TConnectProblem::Unreachable);
    EXPECT_EQ(reason->text(), Tx().ReasonUnreachable);
    // Switching the language to table 2 rewrites the reason in that table, so the window keeps the
    // problem itself and not just its text.
    Find<QComboBox>(QStringLiteral("ComboBoxLang"))->setCurrentIndex(2);
    EXPECT_EQ(reason->text(), TextTableFor(2).ReasonUnreachable);
    // None both hides the line and empties it.
    w.ServerConnectProblem(TConnectProblem::None);
    EXPECT_TRUE(reason->isHidden());
    EXPECT_TRUE(reason->text().isEmpty());
}

TEST_F(TConnectionTest, RequestOutcomesWarnAndSetTheRequestButton) {
    // Each case pairs an outcome handler with the box kind, the text and the request button state
    // it must leave.
    struct {
        void (TFormDom::*Outcome)();
        TDialogKind Kind;
        QString TTextTable::*Text;
        bool ButtonAfter;
    } const cases[] = {
        {&TFormDom::ServerTestAlreadyPerformed, TDialogKind::Warning, &TTextTable::MsgTestAlreadyPerformed, false},
        {&TFormDom::ServerTestReceptionFailed, TDialogKind::Error, &TTextTable::MsgTestReceiveError, true},
        {&TFormDom::ServerTestWrongFormat, TDialogKind::Error, &TTextTable::MsgBadTestFormat, true},
        {&TFormDom::ServerTestNotOnServer, TDialogKind::Warning, &TTextTable::MsgTestNotOnServer, true},
    };
    TFormDom& w = Open(1);
    for (const auto& c : cases) {
        // The button is first set to the opposite of the expected state, so the check proves the
        // handler itself set it.
        WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"))->setEnabled(!c.ButtonAfter);
        (w.*c.Outcome)();
        const TShownBox* box = FDialogs.Last();
        ASSERT_TRUE(box && !box->IsInput);
        EXPECT_EQ(box->Kind, c.Kind);
        EXPECT_EQ(box->Text, Tx().*c.Text);
        EXPECT_EQ(box->Buttons, TDialogButtons::Ok);
        EXPECT_EQ(WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"))->isEnabled(), c.ButtonAfter);
        // Dismissing the box keeps Last pointing at the box shown by the next case.
        FDialogs.AnswerMessageDefault();
    }
}

TEST_F(TConnectionTest, TheSendingPanelTellsWhetherTheAnswersArrived) {
    TFormDom& w = Open(0);
    Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
    TSendPanel* p = w.EsitoInvio();
    // Both outcomes start from the same busy look: progress bar shown and indicator running. Each
    // outcome must hide them and show Chiudi.
    for (bool delivered : {true, false}) {
        FindIn<QProgressBar>(p, "ProgressBarRiinvio")->show();
        FindIn<TBusyIndicator>(p, "AniIndicatorServer")->show();
        FindIn<TBusyIndicator>(p, "AniIndicatorServer")->SetRunning(true);
        // The bar's value takes the attempt number, 2 here.
        w.ServerSendAttempt(2);
        EXPECT_EQ(FindIn<QProgressBar>(p, "ProgressBarRiinvio")->value(), 2);
        w.ServerSendOutcome(delivered);
        // On failure the text names the test code and is passed through DisplayText; on success it
        // is the plain sent message.
        EXPECT_EQ(FindIn<QLabel>(p, "LabelEsitoInvio")->text(),
                  delivered
                      ? Tx().MsgAnswersSent
                      : DisplayText(FormatText(Tx().MsgAnswersSavedLocally, {QStringLiteral("1A2B3C4D")})));
        EXPECT_EQ(FontColor(FindIn<QLabel>(p, "LabelEsitoInvio")),
                  delivered ? Palette::White : Palette::Warning);
        EXPECT_FALSE(FindIn<QPushButton>(p, "ButtonChiudi")->isHidden());
        // Invia stays visible only when delivery failed, leaving a way to send again.
        EXPECT_EQ(FindIn<QPushButton>(p, "ButtonInvia")->isHidden(), delivered);
        EXPECT_TRUE(FindIn<TBusyIndicator>(p, "AniIndicatorServer")->isHidden());
        EXPECT_FALSE(FindIn<TBusyIndicator>(p, "AniIndicatorServer")->IsRunning());
        EXPECT_TRUE(FindIn<QProgressBar>(p, "ProgressBarRiinvio")->isHidden());
    }
}

TEST_F(TConnectionTest, TheServersAnswerToClosingDecides) {
    // Not allowed gives a warning and the window stays open. Allowed with a failed disconnect
    // gives a warning, closes only after the box and stops TimerAlive. Allowed with a clean
    // disconnect closes at once with no box.
    struct {
        bool Allowed, DisconnectFailed;
        QString TTextTable::*Warning; // nullptr: no box
        bool ClosedAtOnce, ClosedAfterBox;
    } const cases[] = {
        {false, false, &TTextTable::MsgExitNotAllowed, false, false},
        {true, true, &TTextTable::MsgDisconnectError, false, true},
        {true, false, nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DisconnectFailed);
        TFormDom& w = Open(0);
        w.show();
        // Starting the timer makes it observable whether the failed disconnect case stops it.
        Timer("TimerAlive")->start();
        const size_t before = FDialogs.Shown().size();
        w.ServerCloseOutcome(c.Allowed, c.DisconnectFailed);
        EXPECT_EQ(Shared().ClosingAllowed, c.Allowed);
        EXPECT_EQ(!w.isVisible(), c.ClosedAtOnce);
        EXPECT_EQ(FDialogs.Shown().size() - before, c.Warning ? 1u : 0u);
        if (c.Warning) {
            EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Warning);
            EXPECT_EQ(FDialogs.Last()->Text, Tx().*c.Warning);
            FDialogs.AnswerMessageDefault();
        }
        EXPECT_EQ(!w.isVisible(), c.ClosedAfterBox);
        if (c.DisconnectFailed) {
            EXPECT_FALSE(Timer("TimerAlive")->isActive());
        }
        // Each case gets a fresh window from Open, and ClosingAllowed is reset so it does not
        // carry into the next case.
        FWindow.reset();
        Shared().ClosingAllowed = false;
    }
}

TEST_F(TConnectionTest, WithoutALinkNothingGoesToTheServer) {
    TFormDom& w = Open(0);
    w.show();
    // With no link launched, neither the keep-alive tick nor the mobile close may start a server
    // worker, so the live count must not change.
    const int workers = TServerThread::LiveCount();
    w.TimerKeepAlive();
    w.ButtonMobileChiudiClick();
    EXPECT_EQ(TServerThread::LiveCount(), workers);
    // Without a link, close is not held back for a server answer and the window closes at once.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(TServerThread::LiveCount(), workers);
}

TEST_F(TConnectionTest, TheTestScreenOpensWithTheTimeControlsOfTheTest) {
    struct {
        bool Timed, WholeTest, Free;
    } const cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        TFormDom& w = Open(0);
        ::Test().Timed = c.Timed;
        ::Test().WholeTestTimed = c.WholeTest;
        ::Test().FreeNavigation = c.Free;
        // Opens the test screen straight from the outcome handler, using the timing flags set on
        // the shared test model.
        w.ServerOpenTestScreen(false);
        TTestScreen* t = w.TestScreen();
        // The time labels and bar are hidden for untimed tests. For timed tests the caption comes
        // from entry 1 when the whole test is timed and entry 0 otherwise.
        EXPECT_EQ(FindIn<QLabel>(t, "LabelFissoTempo")->isHidden(), !c.Timed);
        EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->isHidden(), !c.Timed);
        EXPECT_EQ(FindIn<QProgressBar>(t, "TMSFMXLEDBarTempo")->isHidden(), !c.Timed);
        if (c.Timed) {
            EXPECT_EQ(FindIn<QLabel>(t, "LabelFissoTempo")->text(),
                      DisplayText(Tx().TimeLeftCaption[c.WholeTest ? 1 : 0]));
        }
        EXPECT_FALSE(FindIn<QTableWidget>(t, "TMSFMXGridDomande")->isHidden());
        // The question grid is always shown but takes clicks only with free navigation.
        EXPECT_EQ(FindIn<QTableWidget>(t, "TMSFMXGridDomande")->isEnabled(), c.Free);
        EXPECT_EQ(Shared().CurrentQuestion, 1);
        EXPECT_TRUE(Timer("TimerAlive")->isActive());
        EXPECT_TRUE(Timer("TimerSalvaTemp")->isActive());
        FWindow.reset();
    }
}

TEST_F(TConnectionTest, ALocalTestThatCannotBeReadIsReported) {
    // Open(2) starts the window in offline mode, so the request reads a local file named after the
    // test code instead of asking a server.
    TFormDom& w = Open(2);
    ASSERT_TRUE(Shared().OfflineMode);
    Shared().TestCode.set(QStringLiteral("0BADC0DE"));
    w.ButtonRichiediClick();
    FDialogs.AnswerInput(true, QStringLiteral("Silva Ana"));
    EXPECT_EQ(Shared().CandidateName.get(), QStringLiteral("SILVA ANA"));
    const TShownBox* box = FDialogs.Last();
    ASSERT_TRUE(box && !box->IsInput);
    EXPECT_EQ(box->Kind, TDialogKind::Error);
    // The error names the full path, the work folder plus the code plus ".qvty", and no test
    // opens, so the current question stays 0.
    EXPECT_EQ(box->Text, FormatText(Tx().MsgListFileBad, {Shared().WorkFolder + QStringLiteral("0BADC0DE.qvty")}));
    EXPECT_EQ(Shared().CurrentQuestion, 0);

    // The same request once the file is there opens the test at its first question.
    ASSERT_TRUE(WriteWholeFile(Shared().WorkFolder + QStringLiteral("0BADC0DE.qvty"), SmallTestFile()));
    w.ButtonRichiediClick();
    FDialogs.AnswerInput(true, QStringLiteral("Silva Ana"));
    EXPECT_EQ(Shared().CurrentQuestion, 1);
    EXPECT_EQ(Shared().QuestionCount, 1);
    EXPECT_FALSE(FindIn<QTableWidget>(w.TestScreen(), "TMSFMXGridDomande")->isHidden());
    // Offline, the test opens without starting the keep-alive timer.
    EXPECT_FALSE(Timer("TimerAlive")->isActive());
}

} // namespace
