// The recovery of a test through the real window against a class server on 127.0.0.1: every
// outcome of the code typed, each continuation up to the reopened test screen or the resend, the
// whole-test time taken back from the history file, and the resend after a failed send.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "../e2e/FakeClassServer.h"

#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "content/TestFileWriter.h"
#include "net/Connection.h"
#include "run/AnswersFile.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <mutex>

namespace {

// Recovery codes are compared with this capitalised form, so a code typed in small letters must
// come out equal to it, and the test and answers files are named after it.
const QString Code = QStringLiteral("0A1B2C3D");

// Every test here runs against a fake class server that answers CONN with TESTDISP and takes in an
// answers file on SENDANSW#; what it received is shared with the test thread through FReceived
// under FLock.
class TRecoveryTest : public TWindowFixture {
protected:
    void SetUp() override {
        FServer = std::make_unique<TFakeClassServer>([this](TFakeClassServer::TSession& s, const std::string& line) {
            const std::string c = CommandOf(line);
            // Any other command is only recorded by the server, which ServerGot reads back.
            if (c == "CONN")
                s.send("TESTDISP\n");
            else if (c.rfind("SENDANSW#", 0) == 0) {
                const std::optional<std::string> body = ReceiveAnswersFile(s, c);
                {
                    std::lock_guard l(FLock);
                    // A failed receive stores empty bytes, so a later comparison with the file on
                    // disk fails instead of matching bytes left from an earlier send.
                    FReceived = QByteArray::fromStdString(body.value_or(std::string()));
                }
                // With FAcknowledge false the server keeps silent after the file, which the window
                // must report as answers saved locally.
                if (body && FAcknowledge)
                    s.send("RECANSW\n");
            }
        });
        // A server that could not listen would make every later wait time out, so the test stops
        // here.
        ASSERT_TRUE(FServer->listening());
    }

    // The window connected to the server, on the welcome panel, the recovery enabled.
    TFormDom& Connected(int language = 0) {
        // Returns the window with EXPECT rather than ASSERT for the wait, as gtest's ASSERT macros
        // only work in functions returning void.
        TFormDom& w = Open(language);
        w.show();
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QString::number(FServer->port()));
        w.LaunchConnThread();
        auto* recover = WelcomeControl(QStringLiteral("ButtonRiinvia"));
        // The recover button is enabled only after the connection is made; the wait gives up after
        // 5 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return recover->isEnabled(); }, 5000));
        return w;
    }

    // The test file of Code, and its answers file when a model of answers is given.
    void Files(const TTestModel& test, const TTestModel* answers = nullptr, bool finished = false,
               const QString& name = QStringLiteral("ROSSI MARIO")) {
        // The test file is always written; the answers head gets question 1, a fixed date and the
        // given name, which the ask-to-finish and resend messages must repeat.
        ASSERT_TRUE(SaveTestFile(Shared().WorkFolder + Code + QStringLiteral(".qvty"), test));
        if (!answers)
            return;
        TAnswersHead head;
        head.TestFinished = finished;
        head.CurrentQuestion = 1;
        head.TodayText = QStringLiteral("24/05/2026");
        head.CandidateName = name;
        head.ClientId = QStringLiteral("FFFF0000");
        ASSERT_TRUE(SaveAnswersFile(Shared().WorkFolder + Code + QStringLiteral(".qvry"), head, *answers));
    }

    // Through the introduction and the code box; the box the code leads to is left open.
    void Recover(const QString& typed) {
        // Each call adds exactly two boxes, the introduction and the code input, which the first
        // test counts on to tell whether a warning came after them.
        QTest::mouseClick(WelcomeControl<QPushButton>(QStringLiteral("ButtonRiinvia")), Qt::LeftButton);
        ASSERT_TRUE(FDialogs.Last());
        EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgRecoverIntro);
        // The introduction defaults to Cancel, so pressing Enter would not start a recovery.
        EXPECT_EQ(FDialogs.Last()->DefaultButton, TDialogResult::Cancel);
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->IsInput);
        EXPECT_EQ(FDialogs.Last()->Title, Tx().QryCodeTitle);
        // The code box starts filled with eight asterisks, and typing those back counts as typing
        // nothing.
        EXPECT_EQ(FDialogs.Last()->InitialText, QStringLiteral("********"));
        ASSERT_TRUE(FDialogs.AnswerInput(true, typed));
    }

    // Matches the whole command of each line the server got, arguments included, so
    // "READYTEST#NERI LUCA#0" needs name and number both right.
    bool ServerGot(const std::string& line) const {
        for (const std::string& l : FServer->lines())
            if (CommandOf(l) == line)
                return true;
        return false;
    }

    std::unique_ptr<TFakeClassServer> FServer;
    std::mutex FLock;
    QByteArray FReceived;
    // Atomic because the server handler reads it while the test thread switches it.
    std::atomic<bool> FAcknowledge{true};
};

TEST_F(TRecoveryTest, CodesOfTheWrongFormAreRefusedAndPlaceholdersIgnored) {
    Connected();
    struct TCase {
        const char* Typed;
        bool Warned;
    };
    // Seven or nine characters and a letter past F are refused with a warning; the placeholder and
    // blanks just close the box.
    for (const TCase c : {TCase{"1234567", true}, TCase{"123456789", true}, TCase{"0A1B2C3G", true},
                          TCase{"********", false}, TCase{"   ", false}}) {
        const size_t before = FDialogs.Shown().size();
        Recover(QString::fromLatin1(c.Typed));
        // More than the two boxes Recover always adds means a warning followed.
        const bool warned = FDialogs.Shown().size() > before + 2;
        EXPECT_EQ(warned, c.Warned) << c.Typed;
        if (warned) {
            EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgBadTestCode);
            FDialogs.AnswerMessage(TDialogResult::Ok);
        }
    }
    // A code in small letters is taken in capitals; without its test file it is not available.
    Recover(QStringLiteral("0a1b2c3d"));
    // The code was taken in capitals before its test file was looked for.
    EXPECT_EQ(Shared().TestCode.get(), Code);
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Warning);
    EXPECT_EQ(FDialogs.Last()->Text, FormatText(Tx().MsgTestCodeUnavailable, {Code}));
}

TEST_F(TRecoveryTest, ATestNeverStartedIsPerformedFromTheStartUnderTheNameTypedNow) {
    TFormDom& w = Connected();
    Files(*SixKinds(0));
    Recover(Code);
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Text, FormatText(Tx().MsgAskPerformTest, {Code}));
    EXPECT_EQ(FDialogs.Last()->DefaultButton, TDialogResult::Cancel);
    FDialogs.AnswerMessage(TDialogResult::Ok);
    ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->IsInput);
    // The name typed as "neri#luca" reaches the server as "NERI LUCA", in capitals with the hash
    // turned into a space.
    FDialogs.AnswerInput(true, QStringLiteral("neri#luca"));
    QTRY_VERIFY_WITH_TIMEOUT(ServerGot("READYTEST#NERI LUCA#0"), 5000);
    QTRY_COMPARE(int(Shared().CurrentQuestion), 1);
    QTRY_VERIFY(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden());
    EXPECT_TRUE(w.Overlay()->isHidden());
    // The keep-alive timer runs once the test is under way online.
    EXPECT_TRUE(Timer("TimerAlive")->isActive());
}

TEST_F(TRecoveryTest, APartlyPerformedTestReopensAtItsFirstUntreatedQuestionWithItsAnswers) {
    TFormDom& w = Connected(1);
    auto test = SixKinds(0);
    // Each state starts with 1 for treated, then 1 confirmed or 0 skipped; questions 1, 2 and 4
    // are treated, 3 of 6, and the server is later told 50.
    test->FreeNavigation = true;
    auto answers = SixKinds(0);
    answers->QuestionCount = 6;
    answers->QuestionStates[1] = {1, 1, {0, 0}, 0, 0};
    answers->QuestionStates[2] = {1, 0, {0, 0}, 0, 0};
    answers->QuestionStates[4] = {1, 1, {0, 0}, 0, 0}; // treated out of order
    answers->ChoiceMarks[1][4] = 1;
    answers->TrueFalseAnswers[1] = 0;
    Files(*test, answers.get(), false, QStringLiteral("BIANCHI ANNA"));
    Recover(Code);
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Text,
              FormatText(Tx().MsgAskFinish, {Code, QStringLiteral("BIANCHI ANNA"), QStringLiteral("24/05/2026")}));
    FDialogs.AnswerMessage(TDialogResult::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(ServerGot("READYTEST#BIANCHI ANNA#50"), 5000);
    QTRY_VERIFY(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden());
    // The first untreated question is 3, though 4 was treated after it.
    EXPECT_EQ(int(Shared().CurrentQuestion), 3);
    EXPECT_EQ(int(Shared().AnsweredCount), 3);
    EXPECT_EQ(Shared().TodayText.get(), QStringLiteral("24/05/2026"));
    QTableWidget* strip = FindIn<QTableWidget>(w.TestScreen(), "TMSFMXGridDomande");
    // Cells 0 to 4 are questions 1 to 5: confirmed, skipped, the current one, confirmed,
    // untreated.
    const QColor looks[] = {Palette::Confirmed, Palette::Skipped, Palette::LightGrey, Palette::Confirmed, Palette::Grey};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(strip->item(0, c)->background().color(), looks[c]) << c;
    // The false stored for question 3 is on screen.
    EXPECT_TRUE(w.findChild<QWidget*>(QStringLiteral("RadioButtonF"))->property("checked").toBool());
    // Finishing it sends answers that keep what was done before the restart.
    Timer("TimerRispondi")->setInterval(3600 * 1000);
    // Skipping the three untreated questions, 3, 5 and 6, ends the test and sends it.
    for (int q = 0; q < 3; ++q) {
        w.TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(w.TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
        QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(),
                              DisplayText(Tx().MsgAnswersSent), 8000);
    auto back = SixKinds(0);
    TAnswersHead head;
    int items = 0;
    {
        std::lock_guard l(FLock);
        // The bytes the server received must equal the answers file as saved, and reading it back
        // shows the earlier marks survived.
        ASSERT_TRUE(ReadAnswersFile(Shared().AnswersFilePath.get(), head, items, *back));
        EXPECT_EQ(FReceived, ReadWholeFile(Shared().AnswersFilePath.get()));
    }
    EXPECT_EQ(back->ChoiceMarks[1][4], 1);
    EXPECT_EQ(back->QuestionStates[1].Confirmed, 1);
    EXPECT_EQ(back->QuestionStates[4].Confirmed, 1);
    EXPECT_TRUE(head.TestFinished);
}

TEST_F(TRecoveryTest, UnreadableAnswersArePerformedAgainWithoutAskingTheName) {
    TFormDom& w = Connected();
    auto answers = SixKinds(0);
    Files(*SixKinds(0), answers.get());
    const QString path = Shared().WorkFolder + Code + QStringLiteral(".qvry");
    QByteArray bytes = ReadWholeFile(path);
    // 3000 bytes are kept so the file exists but cannot be read whole.
    ASSERT_TRUE(WriteWholeFile(path, bytes.left(3000))); // cut short
    Recover(Code);
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Text, FormatText(Tx().MsgAnswersUnreadable, {Code}));
    EXPECT_EQ(FDialogs.Last()->DefaultButton, TDialogResult::Ok);
    const size_t shown = FDialogs.Shown().size();
    FDialogs.AnswerMessage(TDialogResult::Ok);
    // The name comes from the test already on file, ROSSI MARIO, as the READYTEST line shows.
    EXPECT_EQ(FDialogs.Shown().size(), shown); // no name asked
    QTRY_VERIFY_WITH_TIMEOUT(ServerGot("READYTEST#ROSSI MARIO#0"), 5000);
    QTRY_COMPARE(int(Shared().CurrentQuestion), 1);
    QTRY_VERIFY(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden());
}

TEST_F(TRecoveryTest, ACompletedTestIsSentAgainAndAFailedSendCanBeRepeated) {
    TFormDom& w = Connected(2);
    auto test = SixKinds(0);
    test->AltTimingKey = QStringLiteral("DSA");
    test->ShowResult = true;
    auto answers = SixKinds(0);
    for (int k = 1; k <= 6; ++k)
        answers->QuestionStates[k] = {1, 1, {0, 0}, 0, 0};
    Files(*test, answers.get(), true, QStringLiteral("ROSSI DSA MARIO"));
    // The first send is left unacknowledged so the window falls back to saving locally.
    FAcknowledge = false;
    Recover(Code);
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Text,
              FormatText(Tx().MsgAskResend, {Code, QStringLiteral("ROSSI  MARIO"), QStringLiteral("24/05/2026")}));
    EXPECT_EQ(FDialogs.Last()->DefaultButton, TDialogResult::Cancel);
    FDialogs.AnswerMessage(TDialogResult::Ok);
    EXPECT_TRUE(w.EsitoInvio()->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(), DisplayText(Tx().StatusSending));
    // Not acknowledged: saved locally, with the code, and the send button.
    QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(),
                              DisplayText(FormatText(Tx().MsgAnswersSavedLocally, {Code})), 8000);
    ASSERT_TRUE(FindIn<QPushButton>(w.EsitoInvio(), "ButtonInvia")->isVisible());
    {
        std::lock_guard l(FLock);
        // The unacknowledged send still delivered the whole file to the server.
        EXPECT_EQ(FReceived, ReadWholeFile(Shared().AnswersFilePath.get()));
    }
    FAcknowledge = true;
    QTest::mouseClick(FindIn<QPushButton>(w.EsitoInvio(), "ButtonInvia"), Qt::LeftButton);
    // While resending, the progress bar replaces the send button; both go back once the server
    // acknowledges.
    EXPECT_FALSE(FindIn<QProgressBar>(w.EsitoInvio(), "ProgressBarRiinvio")->isHidden());
    EXPECT_FALSE(FindIn<QPushButton>(w.EsitoInvio(), "ButtonInvia")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(),
                              DisplayText(Tx().MsgAnswersSent), 8000);
    EXPECT_TRUE(FindIn<QProgressBar>(w.EsitoInvio(), "ProgressBarRiinvio")->isHidden());
    EXPECT_EQ(FontColor(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")), Palette::White);
}

TEST_F(TRecoveryTest, AWholeTestResumedTakesItsTimeFromTheHistoryFile) {
    // Run once without and once with a history file, in the same test, so each pass must clean up
    // what the previous left.
    for (const bool withHistory : {false, true}) {
        TFormDom& w = Connected();
        auto answers = SixKinds(-600);
        answers->QuestionStates[1] = {1, 1, {0, 0}, 0, 0};
        Files(*SixKinds(-600), answers.get());
        const QString history = Shared().WorkFolder + Code + QStringLiteral(".qvhy");
        // Removing first keeps the file from the pass before from feeding this one.
        QFile::remove(history);
        if (withHistory) {
            ASSERT_TRUE(WriteWholeFile(history, "42000\r\n"));
        }
        Recover(Code);
        ASSERT_TRUE(FDialogs.Last());
        // Only the start is compared, as the rest holds the name and date.
        EXPECT_EQ(FDialogs.Last()->Text.left(20), Tx().MsgAskFinish.left(20));
        FDialogs.AnswerMessage(TDialogResult::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden(),
                                 5000);
        // Whole-test time lives in state 0: -600 gives a limit of 600000 ms, and the history's
        // 42000 ms leaves 10:00 − 0:42 = 0:09:18.
        EXPECT_EQ(::Test().QuestionStates[0].LimitMs, 600000);
        EXPECT_EQ(::Test().QuestionStates[0].ElapsedMs, withHistory ? 42000 : 0);
        EXPECT_EQ(FindIn<QLabel>(w.TestScreen(), "LabelTempo")->text(),
                  withHistory ? QStringLiteral("0:09:18") : QStringLiteral("0:10:00"));
        // While it runs online the history is written every 30 s.
        EXPECT_TRUE(Timer("TimerSalvaTemp")->isActive());
        w.TimerDomandaTimer();
        w.TimerSalvaTempTimer();
        // One tick adds 1000 ms, so the save writes 43000 or 1000.
        EXPECT_EQ(ReadWholeFile(history), withHistory ? QByteArray("43000\r\n") : QByteArray("1000\r\n"));
        // Clearing the current question and closing the window lets the next pass open a fresh
        // one.
        Shared().CurrentQuestion = 0;
        FWindow.reset();
    }
}

} // namespace
