// One exchange at a time, through the real window against a class server and a web service on
// 127.0.0.1: what a slow request or look-up leaves clickable, a test that holds no question, and a
// test whose code the server wrote in small letters, taken back after the client was gone.
#include "WindowFixture.h"

#include "../e2e/FakeClassServer.h"
#include "../e2e/FakeWebServer.h"

#include "window/AccessScreen.h"
#include "cards/OverlayPanels.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "content/TestFileWriter.h"
#include "content/TestModel.h"
#include "service/RemoteAccess.h"
#include "settings/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Two true/false questions, free of time limits.
QByteArray TwoQuestions() {
    // The model fills QuestionOrder and TrueFalseQuestions from index 1 to 2, and both statements
    // are marked true; the bytes returned are what the fake server sends after a "TEST#size#code"
    // header.
    TTestModel m;
    m.AltTimingKey = QStringLiteral("000");
    m.TrueFalseCount = 2;
    m.QuestionCount = 2;
    for (int k = 1; k <= 2; ++k) {
        m.QuestionOrder[k] = {uint8_t(k), KindTrueFalse};
        m.TrueFalseQuestions[k].Testo = QStringLiteral("Statement %1").arg(k);
        m.TrueFalseQuestions[k].Vera = true;
    }
    return TestFileBytes(m);
}

// Exact match on the command CommandOf takes from each line the server has received so far, so
// "ERROR#..." must match with its whole text, not just its start.
bool Has(const TFakeClassServer& server, const std::string& command) {
    for (const std::string& l : server.lines())
        if (CommandOf(l) == command)
            return true;
    return false;
}

// Counts lines whose command starts with prefix (rfind at 0 is a prefix test); "READYTEST" counts
// both "READYTEST#ROSSI MARIO#0" and "READYTEST#ROSSI MARIO#50".
int Count(const TFakeClassServer& server, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : server.lines())
        n += CommandOf(l).rfind(prefix, 0) == 0;
    return n;
}

class TExchangeTest : public TWindowFixture {
protected:
    // The address, port and RemoteAccess are set before LaunchConnThread so the connection uses
    // them; the fake servers answer CONN with TESTDISP, and the wait for ButtonRichiedi to come on
    // is how the test knows that reply arrived. A timeout is recorded by EXPECT but the window is
    // still returned.
    TFormDom& Connected(uint16_t port) {
        TFormDom& w = Open(0);
        w.show();
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QString::number(port));
        Shared().RemoteAccess = false;
        w.LaunchConnThread();
        auto* request = WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return request->isEnabled(); }, 5000));
        return w;
    }

    // The name is typed in small letters; the server later receives it in capitals, as in
    // "READYTEST#ROSSI MARIO#0".
    void Request(const QString& name = QStringLiteral("rossi mario")) {
        QTest::mouseClick(WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi")), Qt::LeftButton);
        ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->IsInput);
        ASSERT_TRUE(FDialogs.AnswerInput(true, name));
    }
};

} // namespace

// The model gets only AltTimingKey, so its file holds no question at all.
TEST_F(TExchangeTest, ATestWithoutQuestionsIsRefusedAsAWrongFormat) {
    TTestModel empty;
    empty.AltTimingKey = QStringLiteral("000");
    const QByteArray bytes = TestFileBytes(empty);
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("TESTDISP\n");
        else if (c == "ASKTEST")
            s.send("TEST#" + std::to_string(bytes.size()) + "#1A2B3C4D\n" + bytes.toStdString());
    });
    ASSERT_TRUE(server.listening());
    TFormDom& w = Connected(server.port());
    Request();
    // Waits up to 5 s for the bad-format dialog, which must be an error box.
    QTRY_VERIFY_WITH_TIMEOUT(FDialogs.Last() && FDialogs.Last()->Text == Tx().MsgBadTestFormat, 5000);
    EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Error);
    // The refusal goes back to the server as ERROR# with NetErrorText[2]; no READYTEST is sent,
    // the question pages stay hidden and the request button comes back.
    QTRY_VERIFY(Has(server, "ERROR#" + Tx().NetErrorText[2].toStdString()));
    EXPECT_FALSE(Has(server, "READYTEST#ROSSI MARIO#0"));
    EXPECT_TRUE(FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden());
    QTRY_VERIFY(WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"))->isEnabled());
}

// The server's TEST header carries the code "1a2b3c4d" in small letters.
TEST_F(TExchangeTest, ATestCodeInSmallLettersIsTakenBackAfterTheClientWasGone) {
    const QByteArray test = TwoQuestions();
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("TESTDISP\n");
        else if (c == "ASKTEST")
            s.send("TEST#" + std::to_string(test.size()) + "#1a2b3c4d\n" + test.toStdString());
    });
    ASSERT_TRUE(server.listening());
    {
        TFormDom& w = Connected(server.port());
        Request();
        QTRY_VERIFY_WITH_TIMEOUT(Has(server, "READYTEST#ROSSI MARIO#0"), 5000);
        QTRY_VERIFY(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden());
        // An hour-long interval keeps TimerRispondi from firing on its own; the test calls its
        // handler by hand instead.
        Timer("TimerRispondi")->setInterval(3600 * 1000);
        w.TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(w.TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
        QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
        // Confirming the first answer moves CurrentQuestion from 1 to 2, which the recovery must
        // restore.
        ASSERT_EQ(int(Shared().CurrentQuestion), 2);
    }
    // The files carry the code in capitals, whatever the server wrote.
    const QString work = Shared().WorkFolder;
    // Both work files are named with the code in capitals, whatever case the server used.
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("1A2B3C4D.qvty")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("1A2B3C4D.qvry")));

    // Each round recovers the same test, with the code typed first in capitals and then in small
    // letters; both must find the capitalised files.
    for (const QString& typed : {QStringLiteral("1A2B3C4D"), QStringLiteral("1a2b3c4d")}) {
        SCOPED_TRACE(typed.toStdString());
        // The client is gone without a word (the window dies with its test open), then starts again.
        FWindow.reset();
        Shared().TestCode.set(QString());
        Shared().CurrentQuestion = 0;
        // Counting before the round means each round must add one more READYTEST line ending in
        // "#50".
        const int readyBefore = Count(server, "READYTEST#ROSSI MARIO#50");
        TFormDom& w = Connected(server.port());
        // Recovery asks through three boxes: a message, the code input, then a confirmation naming
        // code and student in capitals.
        QTest::mouseClick(WelcomeControl<QPushButton>(QStringLiteral("ButtonRiinvia")), Qt::LeftButton);
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        ASSERT_TRUE(FDialogs.AnswerInput(true, typed));
        ASSERT_TRUE(FDialogs.Last());
        ASSERT_TRUE(FDialogs.Last()->Text.contains(QStringLiteral("1A2B3C4D")) &&
                    FDialogs.Last()->Text.contains(QStringLiteral("ROSSI MARIO")))
            << FDialogs.Last()->Text.toStdString();
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        QTRY_VERIFY_WITH_TIMEOUT(Count(server, "READYTEST#ROSSI MARIO#50") > readyBefore, 5000);
        QTRY_VERIFY(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden());
        // The recovered test resumes at question 2 with the one confirmed answer counted.
        EXPECT_EQ(int(Shared().CurrentQuestion), 2);
        EXPECT_EQ(int(Shared().AnsweredCount), 1);
    }
}

TEST_F(TExchangeTest, WhileATestRequestWaitsNothingElseLoadsATestOrDeletesFiles) {
    const QByteArray test = TwoQuestions();
    std::atomic<bool> refuse{true};
    // Both replies to ASKTEST are held 1200 ms, long enough for the buttons to be checked and
    // clicked while the request waits.
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("TESTDISP\n");
        else if (c == "ASKTEST" && refuse)
            s.sendLater("ERROR\n", 1200); // a slow refusal: the controls come back after it
        else if (c == "ASKTEST")
            s.sendLater("TEST#" + std::to_string(test.size()) + "#1A2B3C4D\n" + test.toStdString(), 1200);
    });
    ASSERT_TRUE(server.listening());
    TFormDom& w = Connected(server.port());
    const std::vector<QPushButton*> exchangeButtons = {Find<QPushButton>(QStringLiteral("ButtonRichiedi")),
                                                       Find<QPushButton>(QStringLiteral("ButtonRiinvia")),
                                                       Find<QPushButton>(QStringLiteral("ButtonClearFiles"))};

    // First a slow refusal, then a test handed out, so both ways a wait can end are covered.
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "handed out");
        refuse = refused;
        const int asked = Count(server, "ASKTEST");
        Request();
        QTRY_VERIFY_WITH_TIMEOUT(Count(server, "ASKTEST") == asked + 1, 5000);
        // Each exchange button must be off while ASKTEST waits, and a click on it must open no
        // dialog.
        for (QPushButton* b : exchangeButtons) {
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
            QTest::mouseClick(b, Qt::LeftButton);
        }
        EXPECT_EQ(FDialogs.OpenCount(), 0);
        if (refused) {
            // After the refusal is acknowledged every exchange button must come back on.
            QTRY_VERIFY_WITH_TIMEOUT(FDialogs.Last() && FDialogs.Last()->Text == Tx().MsgTestNotOnServer, 5000);
            FDialogs.AnswerMessage(TDialogResult::Ok);
            for (QPushButton* b : exchangeButtons)
                QTRY_VERIFY2(b->isEnabled(), b->objectName().toStdString());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                !FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden(), 5000);
        }
    }
    QTest::qWait(200);
    // The clicks during the waits sent nothing: exactly the two requests, no CLEAR and one
    // READYTEST from the handed-out test.
    EXPECT_EQ(Count(server, "ASKTEST"), 2);
    EXPECT_EQ(Count(server, "CLEAR"), 0);
    EXPECT_EQ(Count(server, "READYTEST"), 1);
    // Shared state outlives the window, so the question counter is put back for later tests.
    Shared().CurrentQuestion = 0;
}

TEST_F(TExchangeTest, OneTeacherLookUpAtATime) {
    // Silent means the web service never answers, so only the client's own limit can end the
    // look-up.
    TFakeWebServer web([](const TFakeWebServer::TRequest&) { return TFakeWebServer::Silent(); });
    ASSERT_TRUE(web.listening());
    PointWebHost(web.baseUrl(), 1500);
    TFormDom& w = Open(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* code = Find<QLineEdit>(QStringLiteral("EditDocNew"));
    auto* teacherAccess = Find<QPushButton>(QStringLiteral("ButtonRemoteAcc"));
    auto* schoolAccess = Find<QPushButton>(QStringLiteral("ButtonLocalAcc"));
    auto* exampleTest = Find<QPushButton>(QStringLiteral("ButtonProva"));
    // A code is typed so the teacher access button starts a real look-up.
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("ab12"));
    QTest::mouseClick(teacherAccess, Qt::LeftButton);
    ASSERT_TRUE(web.waitForRequests(1, 5000));
    // Every way of starting another look-up or a connection is off while this one runs.
    for (QWidget* choice : {teacherAccess, schoolAccess, exampleTest})
        EXPECT_FALSE(choice->isEnabled()) << choice->objectName().toStdString();
    // Return in the code field and clicks on both access buttons while disabled must start
    // nothing: the web service still sees a single request.
    QTest::keyClick(code, Qt::Key_Return);
    QTest::mouseClick(teacherAccess, Qt::LeftButton);
    QTest::mouseClick(schoolAccess, Qt::LeftButton);
    // Our time limit ends it; the choices come back with the failure shown.
    QTRY_VERIFY_WITH_TIMEOUT(!w.LookUpRunning(), 5000);
    EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelErrRemote"))->text(), DisplayText(Tx().MsgRemoteUnavailable));
    EXPECT_TRUE(teacherAccess->isEnabled());
    EXPECT_TRUE(exampleTest->isEnabled());
    EXPECT_EQ(web.requests().size(), 1u);
    EXPECT_EQ(FDialogs.OpenCount(), 0);
}

TEST_F(TExchangeTest, ClosingDuringALookUpStopsItAndWaitsForIt) {
    TFakeWebServer web([](const TFakeWebServer::TRequest&) { return TFakeWebServer::Silent(); });
    ASSERT_TRUE(web.listening());
    // With 60000 given to PointWebHost, ending under 10 s can come only from the close stopping
    // the look-up.
    PointWebHost(web.baseUrl(), 60000);
    TFormDom& w = Open(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Find<QLineEdit>(QStringLiteral("EditDocNew"))->setText(QStringLiteral("ab12"));
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonRemoteAcc")), Qt::LeftButton);
    ASSERT_TRUE(web.waitForRequests(1, 5000));
    ASSERT_TRUE(w.LookUpRunning());
    QElapsedTimer clock;
    clock.start();
    FWindow.reset();
    // Stopped, not left to its minute-long limit: nothing of it runs on after the window.
    EXPECT_EQ(TRemoteAccessThread::RunningCount(), 0);
    EXPECT_LT(clock.elapsed(), 10000);
}
