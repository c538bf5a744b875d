// Whole tests through the real window, driven by object names as a student would: each kind
// answered and stored exactly, time running out per question and for the whole test (online and
// offline), free navigation, the keyword warning, a failed save, the result, the example test in
// every language, and a whole test by keyboard alone.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "../e2e/FakeClassServer.h"

#include "window/AccessScreen.h"
#include "cards/OverlayPanels.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "content/TestFileWriter.h"
#include "content/TestLoader.h"
#include "net/Connection.h"
#include "run/AnswersFile.h"
#include "run/Scoring.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <mutex>

namespace {

QString ExampleSource(const char* code) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + QLatin1String(code) + QStringLiteral(".qvty"));
}

class TTestRunWindow : public TWindowFixture {
protected:
    TTestScreen* Screen() const { return FWindow->TestScreen(); }


    int Current() const { return Shared().CurrentQuestion; }

    void Answer(int tag) {
        FWindow->TimerRispondiTimer();
        ASSERT_TRUE(FindIn<QPushButton>(Screen(), "BitBtnRispondi")->isEnabled());
        QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        QPushButton* b = tag == 0   ? FindIn<QPushButton>(FWindow->Conferma(), "ButtonConferma")
                         : tag == 1 ? FindIn<QPushButton>(FWindow->Conferma(), "ButtonSalta")
                                    : FindIn<QPushButton>(FWindow->Conferma(), "ButtonAnnulla");
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void Confirm() { Answer(0); }
    void Skip() { Answer(1); }

    void Click(const QString& name) {
        QWidget* w = Find(name);
        ASSERT_TRUE(w && w->isVisible() && w->isEnabled()) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }

    // The rows of the item grid: column 1, the item numbers.
    QList<int> GridNumbers() const {
        QList<int> numbers;
        const QStandardItemModel* model = GridAOModel(Screen());
        for (int r = 0; r < model->rowCount(); ++r)
            numbers << model->index(r, 1).data().toInt();
        return numbers;
    }

    // Moves row `from` of the item grid to `to` with Alt+Up / Alt+Down, as the keyboard does.
    void MoveRow(int from, int to) {
        QTableView* grid = FindIn<TDragRowGrid>(Screen(), "TMSFMXGridAO");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(from, 0));
        for (int r = from; r != to; r += (to > from ? 1 : -1))
            QTest::keyClick(grid, to > from ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
    }

    // The answers file as another reader takes it: the test file first, then the answers.
    static bool LoadTestInto(TTestModel& into) {
        QFile test(Shared().TestFilePath.get());
        return test.open(QIODevice::ReadOnly) && LoadTestFile(test, Shared().CandidateName.get(), into);
    }
    TAnswersHead ReadSaved(TTestModel& into) {
        TAnswersHead head;
        int items = 0;
        EXPECT_TRUE(LoadTestInto(into));
        EXPECT_TRUE(ReadAnswersFile(Shared().AnswersFilePath.get(), head, items, into));
        return head;
    }

    // The six lines of the result panel as the student reads them: single choice and true/false,
    // multiple choice and ordering totally and partially right, completion totally and partially
    // right, skipped.
    QStringList ResultPanel() const {
        const TResultPanel* p = FWindow->Esito();
        return {FindIn<QLabel>(p, "LabelRS")->text(),      FindIn<QLabel>(p, "LabelRMTot")->text(),
                FindIn<QLabel>(p, "LabelRMParz")->text(),  FindIn<QLabel>(p, "LabelCOMTot")->text(),
                FindIn<QLabel>(p, "LabelCOMParz")->text(), FindIn<QLabel>(p, "LabelSaltate")->text()};
    }

    QTableWidget* Strip() const { return FindIn<QTableWidget>(Screen(), "TMSFMXGridDomande"); }
    void ClickStripCell(int column) {
        QTableWidget* strip = Strip();
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, column)).center());
    }

    // The display slot (1..5) whose marker is chosen on the choice page, 0 when none is.
    int ChosenSlot() const {
        for (int s = 1; s <= 5; ++s)
            if (RadioButtonRisp(Screen(), s - 1)->isChecked())
                return s;
        return 0;
    }
    static QList<int> Marks(int i) {
        QList<int> marks;
        for (int s = 1; s <= 5; ++s)
            marks << ::Test().ChoiceMarks[i][s];
        return marks;
    }
    static QList<int> Order(int i, int n) {
        QList<int> order;
        for (int r = 1; r <= n; ++r)
            order << ::Test().OrderAnswers[i][r];
        return order;
    }
};

TEST_F(TTestRunWindow, EachKindIsAnsweredAndStoredExactly) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(0);
    OpenLocal(*model);
    TTestScreen* t = Screen();
    EXPECT_FALSE(FindIn<QLabel>(t, "LabelFissoTempo")->isVisible()); // untimed
    EXPECT_EQ(FindIn<QLabel>(t, "LabelMateria")->text(), Tx().CapTestOf + QStringLiteral("Science"));
    EXPECT_EQ(FindIn<QLabel>(t, "LabelNomeStu")->text().toStdString(),
              "ROSSI MARIO (" + Shared().ClientId.get().toStdString() + ")");

    // 1. Single choice: row D shows option 2.
    EXPECT_EQ(FindIn<QStackedWidget>(t, "PageControlDomande")->currentWidget(),
              FindIn<TPageEI>(t, "TabSheetEI"));
    Click(QStringLiteral("RadioButtonRispD"));
    Confirm();
    ASSERT_EQ(Current(), 2);
    // 2. Multiple choice: B and C on.
    Click(QStringLiteral("SwitchRispB"));
    Click(QStringLiteral("SwitchRispC"));
    Confirm();
    ASSERT_EQ(Current(), 3);
    // 3. False.
    EXPECT_EQ(FindIn<QStackedWidget>(t, "PageControlDomande")->currentWidget(),
              FindIn<TPageVF>(t, "TabSheetVF"));
    Click(QStringLiteral("RadioButtonF"));
    Confirm();
    // 4. Ordering: the last row to the top.
    ASSERT_EQ(Current(), 4);
    EXPECT_EQ(GridNumbers(), (QList<int>{1, 2, 3}));
    MoveRow(2, 0);
    EXPECT_EQ(GridNumbers(), (QList<int>{3, 1, 2}));
    Confirm();
    // 5. Matching: skipped, whatever is on screen.
    ASSERT_EQ(Current(), 5);
    MoveRow(1, 0);
    Skip();
    // 6. Completion: a keyword with blanks around it, then the insert button.
    ASSERT_EQ(Current(), 6);
    Find<QLineEdit>(QStringLiteral("EditParolaCOM1"))->setText(QStringLiteral("  heart "));
    Find<QLineEdit>(QStringLiteral("EditParolaCOM2"))->setText(QStringLiteral("red blood"));
    Click(QStringLiteral("BitBtnInserisci"));
    Confirm();

    // The end, offline: the result only.
    EXPECT_TRUE(FWindow->Esito()->isVisible());
    EXPECT_FALSE(FWindow->EsitoInvio()->isVisible());
    EXPECT_TRUE(FindIn<QStackedWidget>(t, "PageControlDomande")->isHidden());

    auto saved = std::make_unique<TTestModel>();
    const TAnswersHead head = ReadSaved(*saved);
    EXPECT_TRUE(head.TestFinished);
    EXPECT_EQ(head.CandidateName, QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(head.ClientId, Shared().ClientId.get());
    const uint8_t single[] = {0, 0, 0, 0, 1, 0}, multi[] = {0, 0, 1, 1, 0, 0};
    for (int s = 1; s <= 5; ++s) {
        EXPECT_EQ(saved->ChoiceMarks[1][s], single[s]) << s;
        EXPECT_EQ(saved->ChoiceMarks[2][s], multi[s]) << s;
    }
    EXPECT_EQ(saved->TrueFalseAnswers[1], 0);
    EXPECT_EQ((QList<int>{saved->OrderAnswers[1][1], saved->OrderAnswers[1][2], saved->OrderAnswers[1][3]}),
              (QList<int>{3, 1, 2}));
    EXPECT_EQ(saved->OrderAnswers[2][1], 1); // the skipped matching kept what was stored
    EXPECT_EQ(saved->KeywordAnswers[1][1].Parola, QStringLiteral("heart"));
    EXPECT_EQ(saved->KeywordAnswers[1][2].Parola, QStringLiteral("red_blood"));
    const uint8_t confirmed[] = {0, 1, 1, 1, 1, 0, 1};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(saved->QuestionStates[k].Done, 1) << k;
        EXPECT_EQ(saved->QuestionStates[k].Confirmed, confirmed[k]) << k;
    }
    // Scored: single, multiple, true/false and ordering right; matching skipped; one keyword of two.
    const TTestResult r = LastTestResult();
    EXPECT_EQ(r, (TTestResult{2, 2, 0, 0, 1, 1}));
    EXPECT_EQ(ScoreTest(*saved), r); // what the file says scores the same
    EXPECT_EQ(ResultPanel(), (QStringList{"2 / 2", "2 / 3", "0 / 3", "0 / 1", "1 / 1", "1"}));
}

TEST_F(TTestRunWindow, ATestFromTheServerRunsToTheSendingPanelAndTheServerGetsTheAnswers) {
    TOneTestClass cls(TestFileBytes(*SixKinds(0)));
    TFakeClassServer& server = cls.server();
    ASSERT_TRUE(server.listening());
    TFormDom& w = Open(1);
    w.show();
    Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
    Shared().ServerPort.set(QString::number(server.port()));
    w.LaunchConnThread();
    auto* request = WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"));
    QTRY_VERIFY_WITH_TIMEOUT(request->isEnabled(), 5000);
    QTest::mouseClick(request, Qt::LeftButton);
    ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("verdi anna")));
    QTRY_COMPARE_WITH_TIMEOUT(int(Shared().CurrentQuestion), 1, 5000);
    QTRY_VERIFY(!FindIn<QStackedWidget>(Screen(), "PageControlDomande")->isHidden());
    EXPECT_TRUE(Timer("TimerAlive")->isActive());
    Timer("TimerRispondi")->setInterval(3600 * 1000);

    Click(QStringLiteral("RadioButtonRispB"));
    Confirm();
    Skip();
    Confirm();
    Confirm();
    Confirm();
    // The completion question with no keyword asks first; Cancel goes back, OK goes on.
    Confirm();
    ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->Text == Tx().MsgKeywordsNotInserted);
    EXPECT_EQ(FDialogs.Last()->DefaultButton, TDialogResult::Cancel);
    FDialogs.AnswerMessage(TDialogResult::Cancel);
    EXPECT_EQ(Current(), 6);
    Confirm();
    FDialogs.AnswerMessage(TDialogResult::Ok);

    // Progress went to the server after each question.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int alive = 0;
            for (const std::string& l : server.lines())
                alive += CommandOf(l).rfind("ALIVE#", 0) == 0;
            return alive == 6;
        }(),
        5000);
    EXPECT_TRUE(w.EsitoInvio()->isVisible());
    EXPECT_TRUE(w.Esito()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(),
                              DisplayText(Tx().MsgAnswersSent), 8000);
    EXPECT_FALSE(FindIn<QPushButton>(w.EsitoInvio(), "ButtonInvia")->isVisible());
    EXPECT_TRUE(FindIn<QPushButton>(w.EsitoInvio(), "ButtonChiudi")->isVisible());
    EXPECT_FALSE(Timer("TimerSalvaTemp")->isActive());

    // What the server got is the file on the workstation, and it says what the student did.
    QByteArray received = cls.received();
    EXPECT_EQ(received, ReadWholeFile(Shared().AnswersFilePath));
    QBuffer buffer(&received);
    buffer.open(QIODevice::ReadOnly);
    auto saved = std::make_unique<TTestModel>();
    TAnswersHead head;
    int items = 0;
    ASSERT_TRUE(LoadTestInto(*saved));
    ASSERT_TRUE(ReadAnswers(buffer, head, items, *saved));
    EXPECT_TRUE(head.TestFinished);
    EXPECT_EQ(head.CandidateName, QStringLiteral("VERDI ANNA"));
    EXPECT_EQ(saved->ChoiceMarks[1][2], 1);
    EXPECT_EQ(saved->QuestionStates[2].Confirmed, 0);
    EXPECT_EQ(saved->ChoiceMarks[2][1] + saved->ChoiceMarks[2][2] + saved->ChoiceMarks[2][3], 0);
    EXPECT_EQ(saved->TrueFalseAnswers[1], 1);
    EXPECT_EQ(saved->QuestionStates[6].Confirmed, 1);
    Shared().CurrentQuestion = 0;
}

TEST_F(TTestRunWindow, AQuestionsTimeRunsOutIntoTheExpiredConfirmCard) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(60); // 60 s for each question (weight 1)
    OpenLocal(*model);
    TTestScreen* t = Screen();
    EXPECT_TRUE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
    EXPECT_EQ(FindIn<QLabel>(t, "LabelFissoTempo")->text(), DisplayText(Tx().TimeLeftCaption[0]));
    EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("01:00"));
    EXPECT_TRUE(Timer("TimerDomanda")->isActive());
    for (int tick = 1; tick <= 60; ++tick)
        w.TimerDomandaTimer();
    EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("00:00"));
    EXPECT_EQ(FindIn<QProgressBar>(t, "TMSFMXLEDBarTempo")->value(), 100);
    EXPECT_FALSE(w.Conferma()->isVisible());
    w.TimerDomandaTimer();
    EXPECT_FALSE(Timer("TimerDomanda")->isActive());
    ASSERT_TRUE(w.Conferma()->isVisible());
    EXPECT_FALSE(FindIn<QPushButton>(w.Conferma(), "ButtonAnnulla")->isEnabled());
    EXPECT_EQ(FindIn<QLabel>(w.Conferma(), "LabelTitConferma")->text(), DisplayText(Tx().ConfirmPrompt[1]));
    EXPECT_FALSE(FindIn<QStackedWidget>(t, "PageControlDomande")->isEnabled());
    // Confirmed after the time: the next question starts with its own time.
    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
    EXPECT_EQ(Current(), 2);
    EXPECT_TRUE(Timer("TimerDomanda")->isActive());
    EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("01:00"));
    EXPECT_EQ(::Test().QuestionStates[1].Confirmed, 1);

    // The answer button with time left opens the normal card, which Cancel closes.
    Answer(-1);
    EXPECT_FALSE(w.Conferma()->isVisible());
    EXPECT_TRUE(FindIn<QStackedWidget>(t, "PageControlDomande")->isEnabled());
    EXPECT_EQ(Current(), 2);
}

TEST_F(TTestRunWindow, WholeTestTimeRunsOutOfflineWithTheLastMinuteWarning) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(-62);
    OpenLocal(*model);
    TTestScreen* t = Screen();
    EXPECT_EQ(FindIn<QLabel>(t, "LabelFissoTempo")->text(), DisplayText(Tx().TimeLeftCaption[1]));
    EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("0:01:02"));
    Click(QStringLiteral("RadioButtonRispD")); // the right option
    Confirm();
    w.TimerDomandaTimer();
    EXPECT_FALSE(w.WarningGlo()->isVisible());
    w.TimerDomandaTimer(); // 60 s left
    ASSERT_TRUE(w.WarningGlo()->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.WarningGlo(), "LabelWarnGlo")->text(),
              DisplayText(FormatText(Tx().MsgTestEndsIn, {QStringLiteral("1")})));
    EXPECT_TRUE(FindIn<QLabel>(t, "LabelFissoTempo")->text().isEmpty());
    EXPECT_TRUE(w.WarningShown);
    QTest::mouseClick(FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"), Qt::LeftButton);
    EXPECT_FALSE(w.WarningGlo()->isVisible());
    for (int tick = 3; tick <= 62; ++tick)
        w.TimerDomandaTimer();
    EXPECT_TRUE(Timer("TimerDomanda")->isActive());
    w.TimerDomandaTimer();
    EXPECT_FALSE(Timer("TimerDomanda")->isActive());
    EXPECT_TRUE(w.Esito()->isVisible());
    EXPECT_FALSE(w.EsitoInvio()->isVisible());
    // The first question right, the five never treated skipped.
    EXPECT_EQ(ResultPanel(), (QStringList{"1 / 2", "0 / 3", "0 / 3", "0 / 1", "0 / 1", "5"}));
}

TEST_F(TTestRunWindow, WholeTestTimeRunsOutOnlineAndEverythingIsSent) {
    std::mutex lock;
    QByteArray received;
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN")
            s.send("TESTDISP\n");
        else if (c.rfind("SENDANSW#", 0) == 0) {
            const std::optional<std::string> body = ReceiveAnswersFile(s, c);
            std::lock_guard l(lock);
            received = QByteArray::fromStdString(body.value_or(std::string()));
            // No RECANSW: the answers count as not delivered.
            s.send("NOTHING\n");
        }
    });
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(-2);
    OpenLocal(*model);
    // As a test run online: the link is up.
    Shared().OfflineMode = false;
    w.Client()->setHost(QStringLiteral("127.0.0.1"));
    w.Client()->setPort(server.port());
    Skip();
    w.TimerDomandaTimer();
    w.TimerDomandaTimer();
    EXPECT_TRUE(Timer("TimerDomanda")->isActive());
    w.TimerDomandaTimer();
    EXPECT_FALSE(Timer("TimerDomanda")->isActive());
    EXPECT_TRUE(Shared().TestFinished);
    EXPECT_TRUE(w.EsitoInvio()->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(), DisplayText(Tx().StatusSending));
    QTRY_COMPARE_WITH_TIMEOUT(
        FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(),
        DisplayText(FormatText(Tx().MsgAnswersSavedLocally, {QStringLiteral("0A0B0C0D")})), 8000);
    EXPECT_TRUE(FindIn<QPushButton>(w.EsitoInvio(), "ButtonInvia")->isVisible());
    EXPECT_EQ(FontColor(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")), Palette::Warning);
    std::lock_guard l(lock);
    QBuffer buffer(&received);
    buffer.open(QIODevice::ReadOnly);
    auto saved = std::make_unique<TTestModel>();
    TAnswersHead head;
    int items = 0;
    ASSERT_TRUE(LoadTestInto(*saved));
    std::string seen;
    for (const std::string& l : server.lines())
        seen += l + " | ";
    ASSERT_TRUE(ReadAnswers(buffer, head, items, *saved)) << items << " of " << received.size() << seen;
    EXPECT_TRUE(head.TestFinished);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(saved->QuestionStates[k].Done, 1) << k;
        EXPECT_EQ(saved->QuestionStates[k].Confirmed, 0) << k;
    }
    Shared().CurrentQuestion = 0;
}

TEST_F(TTestRunWindow, TheStripOpensUntreatedQuestionsOnlyWhenTheTestAllowsIt) {
    for (const bool free : {false, true}) {
        TFormDom& w = Open(0);
        w.show();
        auto model = SixKinds(0);
        model->FreeNavigation = free;
        OpenLocal(*model);
        QTableWidget* strip = FindIn<QTableWidget>(Screen(), "TMSFMXGridDomande");
        EXPECT_EQ(strip->isEnabled(), free);
        EXPECT_EQ(strip->columnCount(), 6);
        // The current cell looks current.
        EXPECT_EQ(strip->item(0, 0)->background().color(), Palette::LightGrey);
        Click(QStringLiteral("RadioButtonRispC"));
        if (free) {
            QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 3)).center());
            EXPECT_EQ(Current(), 4);
            // What was on screen was stored on the way, the left cell looks untreated again.
            EXPECT_EQ(::Test().ChoiceMarks[1][3], 1);
            EXPECT_EQ(::Test().QuestionStates[1].Done, 0);
            EXPECT_EQ(strip->item(0, 0)->background().color(), Palette::Grey);
            EXPECT_EQ(strip->item(0, 3)->background().color(), Palette::LightGrey);
            Confirm();
            EXPECT_EQ(Current(), 1); // back to the first untreated
            EXPECT_EQ(strip->item(0, 3)->background().color(), Palette::Confirmed);
            // A treated cell and the current cell do nothing; Enter on a cell moves there.
            QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 3)).center());
            EXPECT_EQ(Current(), 1);
            strip->setFocus();
            strip->setCurrentCell(0, 4);
            QTest::keyClick(strip, Qt::Key_Return);
            EXPECT_EQ(Current(), 5);
            Skip();
            EXPECT_EQ(strip->item(0, 4)->background().color(), Palette::Skipped);
            EXPECT_EQ(Current(), 1);
        } else {
            QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 3)).center());
            EXPECT_EQ(Current(), 1);
        }
        FWindow.reset();
    }
}

// A card belongs to the question it was opened for: the strip under it takes no click and no key,
// and what the card records is that question's answer.
TEST_F(TTestRunWindow, TheStripTakesNoSelectionWhileACardIsOpen) {
    enum TCard { Normal, Expired, LastMinute };
    for (const TCard card : {Normal, Expired, LastMinute}) {
        SCOPED_TRACE(card);
        TFormDom& w = Open(0);
        w.show();
        auto model = SixKinds(card == Normal ? 0 : card == Expired ? 5 : -30);
        model->FreeNavigation = true;
        OpenLocal(*model);
        QTableWidget* strip = Strip();
        Click(QStringLiteral("RadioButtonRispD"));
        if (card == Normal) {
            w.TimerRispondiTimer();
            QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
        } else {
            for (int tick = 0; tick < 6 && !w.Conferma()->isVisible() && !w.WarningGlo()->isVisible(); ++tick)
                w.TimerDomandaTimer();
        }
        QWidget* open = card == LastMinute ? static_cast<QWidget*>(w.WarningGlo()) : w.Conferma();
        ASSERT_TRUE(open->isVisible());
        EXPECT_FALSE(strip->isEnabled()); // and it shows
        if (card != LastMinute) {
            EXPECT_EQ(FindIn<QPushButton>(w.Conferma(), "ButtonAnnulla")->isEnabled(), card == Normal);
        }

        ClickStripCell(2);
        EXPECT_EQ(Current(), 1);
        strip->setFocus();
        QTest::keyClick(strip, Qt::Key_Right);
        QTest::keyClick(strip, Qt::Key_Right);
        QTest::keyClick(strip, Qt::Key_Return);
        EXPECT_EQ(Current(), 1);
        EXPECT_EQ(FindIn<QStackedWidget>(Screen(), "PageControlDomande")->currentWidget(),
                  FindIn<TPageEI>(Screen(), "TabSheetEI"));
        EXPECT_EQ(ChosenSlot(), 4);

        if (card == LastMinute) {
            QTest::mouseClick(FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"), Qt::LeftButton);
            EXPECT_TRUE(strip->isEnabled()); // free to move again
            Confirm();
        } else {
            QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
        }
        // The question the card was opened for is recorded with its own answer; the other is not.
        EXPECT_EQ(::Test().QuestionStates[1].Done, 1);
        EXPECT_EQ(::Test().QuestionStates[1].Confirmed, 1);
        EXPECT_EQ(Marks(1), (QList<int>{0, 0, 0, 1, 0}));
        EXPECT_EQ(::Test().QuestionStates[3].Done, 0);
        EXPECT_EQ(Current(), 2);
        EXPECT_TRUE(strip->isEnabled());
        FWindow.reset();
    }
}

// Validate clicked while the last-minute warning lies over the confirm card: the warning keeps the
// keyboard while it is in front, and OK hands it to the next question's first control.
TEST_F(TTestRunWindow, ValidatingUnderTheLastMinuteWarningLeavesTheFocusOnTheScreenInFront) {
    TFormDom& w = Open(0);
    w.show();
    QApplication::setActiveWindow(&w);
    QTRY_VERIFY(w.isActiveWindow());
    auto model = SixKinds(-62);
    OpenLocal(*model);
    w.TimerDomandaTimer();
    w.TimerRispondiTimer();
    QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
    ASSERT_TRUE(w.Conferma()->isVisible());
    w.TimerDomandaTimer(); // 60 s left: the warning comes over the card
    ASSERT_TRUE(w.WarningGlo()->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"));
    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
    ASSERT_EQ(Current(), 2);
    EXPECT_TRUE(w.WarningGlo()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"));
    QTest::mouseClick(FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"), Qt::LeftButton);
    EXPECT_FALSE(w.WarningGlo()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), SwitchRisp(Screen(), 0));
}

// The test time counts whole seconds of the clock, however quickly the student moves.
TEST_F(TTestRunWindow, QuickMovesAlongTheStripDoNotHoldTheWholeTestClock) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(-600);
    model->FreeNavigation = true;
    OpenLocal(*model);
    Timer("TimerDomanda")->setInterval(1000); // the real second
    QElapsedTimer clock;
    clock.start();
    for (int click = 0; click < 20; ++click) {
        const int column = 1 + click % 2; // questions 2 and 3 in turn, never the one on screen
        ClickStripCell(column);
        ASSERT_EQ(Current(), column + 1);
        QTest::qWait(300);
    }
    EXPECT_GE(::Test().QuestionStates[0].ElapsedMs, 5000) << "after " << clock.elapsed() << " ms";
}

TEST_F(TTestRunWindow, KeywordsNotInsertedWhenTheTimeIsUpAreReportedAndTheQuestionIsConfirmed) {
    TFormDom& w = Open(2);
    w.show();
    auto model = SixKinds(5);
    model->QuestionOrder[1] = {1, KindCompletion};
    model->QuestionOrder[6] = {1, KindSingleChoice};
    OpenLocal(*model);
    ASSERT_EQ(FindIn<QStackedWidget>(Screen(), "PageControlDomande")->currentWidget(),
              FindIn<TPageCOM>(Screen(), "TabSheetCOM"));
    Find<QLineEdit>(QStringLiteral("EditParolaCOM1"))->setText(QStringLiteral("heart"));
    for (int tick = 0; tick < 6; ++tick)
        w.TimerDomandaTimer();
    ASSERT_TRUE(w.Conferma()->isVisible());
    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgKeywordsLostTimeUp);
    EXPECT_EQ(FDialogs.Last()->Buttons, TDialogButtons::Ok);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(::Test().QuestionStates[1].Confirmed, 1);
    EXPECT_TRUE(::Test().KeywordAnswers[1][1].Parola.isEmpty()); // typed, never inserted
}

TEST_F(TTestRunWindow, TimeRunningOutUnderTheKeywordWarningDoesNotCarryTheCardToTheNextQuestion) {
    TFormDom& w = Open(1);
    w.show();
    auto model = SixKinds(5);
    model->QuestionOrder[1] = {1, KindCompletion};
    model->QuestionOrder[6] = {1, KindSingleChoice};
    OpenLocal(*model);
    Confirm();
    ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->Text == Tx().MsgKeywordsNotInserted);
    for (int tick = 0; tick < 6; ++tick)
        w.TimerDomandaTimer();
    EXPECT_TRUE(w.Conferma()->isVisible()); // reopened, expired
    FDialogs.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Current(), 2);
    EXPECT_FALSE(w.Conferma()->isVisible());
    EXPECT_TRUE(FindIn<QStackedWidget>(Screen(), "PageControlDomande")->isEnabled());
    EXPECT_TRUE(Timer("TimerDomanda")->isActive());
}

TEST_F(TTestRunWindow, AnAnswersFileThatCannotBeWrittenKeepsTheQuestionOnScreenUntilItCan) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(0);
    OpenLocal(*model);
    const QString good = Shared().AnswersFilePath.get();
    Shared().AnswersFilePath.set(Shared().WorkFolder + QStringLiteral("missing/folder/x.qvry"));
    Confirm();
    ASSERT_TRUE(FDialogs.Last());
    EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Error);
    EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgCannotSaveAnswers);
    FDialogs.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(::Test().QuestionStates[1].Done, 1);
    EXPECT_FALSE(w.Conferma()->isVisible());
    EXPECT_EQ(FindIn<QTableWidget>(Screen(), "TMSFMXGridDomande")->item(0, 0)->background().color(),
              Palette::Confirmed);
    Shared().AnswersFilePath.set(good);
    Skip();
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(::Test().QuestionStates[1].Confirmed, 0);
    EXPECT_TRUE(QFile::exists(good));
}

TEST_F(TTestRunWindow, TheExampleTestRunsToItsResultInEveryLanguage) {
    for (int language = 0; language < 3; ++language) {
        const char* code = language == 0 ? "prova_en" : language == 1 ? "prova_it" : "prova_pt";
        const QString target = Shared().WorkFolder + QLatin1String(code) + QStringLiteral(".qvty");
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(ExampleSource(code), target)) << code;
        TFormDom& w = Open(language);
        w.show();
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonProva")), Qt::LeftButton);
        ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("  ")));
        EXPECT_EQ(Shared().CurrentQuestion, 0); // blanks only: nothing starts
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonProva")), Qt::LeftButton);
        ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("Silva Ana")));
        ASSERT_EQ(Shared().TestCode.get(), QLatin1String(code));
        ASSERT_EQ(Current(), 1);
        EXPECT_TRUE(Shared().OfflineMode);
        EXPECT_FALSE(Timer("TimerAlive")->isActive());
        Timer("TimerRispondi")->setInterval(3600 * 1000);
        const int count = ::Test().QuestionCount;
        for (int step = 0; step < count && !w.Esito()->isVisible(); ++step) {
            Confirm();
            if (FDialogs.OpenCount() > 0) // keywords not inserted: go on anyway
                FDialogs.AnswerMessage(TDialogResult::Ok);
        }
        EXPECT_TRUE(w.Esito()->isVisible()) << code;
        // Nothing touched: row A of each single choice is wrong, the first two true/false
        // statements are true, no ordering stands right, no keyword was inserted.
        EXPECT_EQ(ResultPanel(), (QStringList{"2 / 6", "0 / 3", "0 / 3", "0 / 1", "0 / 1", "0"})) << code;
        EXPECT_EQ(QFileInfo(Shared().AnswersFilePath.get()).size() >= EmptyAnswersFileSize, true);
        EXPECT_FALSE(QFile::exists(Shared().HistoryFilePath.get()));
        FWindow.reset();
    }
}

TEST_F(TTestRunWindow, AWholeTestCanBeTakenWithTheKeyboardAlone) {
    const QString target = Shared().WorkFolder + QStringLiteral("prova_en.qvty");
    ASSERT_TRUE(QFile::copy(ExampleSource("prova_en"), target));
    TFormDom& w = Open(0);
    w.show();
    QApplication::setActiveWindow(&w);
    QTRY_VERIFY(w.isActiveWindow());
    Find<QPushButton>(QStringLiteral("ButtonProva"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("Keys Only")));
    ASSERT_EQ(Current(), 1);
    ASSERT_EQ(::Test().QuestionCount, 10);
    Timer("TimerRispondi")->setInterval(3600 * 1000);
    TTestScreen* t = Screen();
    QTableView* grid = FindIn<TDragRowGrid>(t, "TMSFMXGridAO");

    auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    };
    auto tabTo = [&](QWidget* target) {
        for (int tabs = 0; QApplication::focusWidget() != target && tabs < 40; ++tabs)
            key(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    // Each question starts with the keyboard on its own controls.
    auto startOn = [&](int k, QWidget* page) {
        w.TimerRispondiTimer();
        QWidget* focus = QApplication::focusWidget();
        return Current() == k && FindIn<QStackedWidget>(t, "PageControlDomande")->currentWidget() == page &&
               focus && page->isAncestorOf(focus);
    };
    // The answer button, then the card's confirm (the card takes the keyboard) or skip.
    auto validate = [&](bool confirm) {
        ASSERT_TRUE(tabTo(FindIn<QPushButton>(t, "BitBtnRispondi")));
        key(Qt::Key_Space);
        ASSERT_TRUE(w.Conferma()->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), FindIn<QPushButton>(w.Conferma(), "ButtonConferma"));
        if (!confirm) {
            ASSERT_TRUE(tabTo(FindIn<QPushButton>(w.Conferma(), "ButtonSalta")));
        }
        key(Qt::Key_Space);
    };
    // Down or Up on the item grid until row r is the keyboard's row.
    auto gridRow = [&](int r) {
        for (int n = 0; grid->currentIndex().row() != r && n < 10; ++n)
            key(grid->currentIndex().row() < r ? Qt::Key_Down : Qt::Key_Up);
        return grid->currentIndex().row() == r;
    };

    // 1. Single choice, Mercury in row D: three steps down.
    ASSERT_TRUE(startOn(1, FindIn<TPageEI>(t, "TabSheetEI")));
    EXPECT_EQ(ChosenSlot(), 1);
    for (int slot = 2; slot <= 4; ++slot) {
        key(Qt::Key_Down);
        EXPECT_EQ(ChosenSlot(), slot);
    }
    validate(true);
    EXPECT_EQ(Marks(1), (QList<int>{0, 0, 0, 1, 0}));

    // 2. Multiple choice: rows A and C on (E, also right, left off).
    ASSERT_TRUE(startOn(2, FindIn<TPageEI>(t, "TabSheetEI")));
    key(Qt::Key_Space);
    EXPECT_TRUE(SwitchRisp(t, 0)->isChecked());
    ASSERT_TRUE(tabTo(SwitchRisp(t, 2)));
    key(Qt::Key_Space);
    EXPECT_TRUE(SwitchRisp(t, 2)->isChecked());
    EXPECT_FALSE(SwitchRisp(t, 1)->isChecked());
    validate(true);
    EXPECT_EQ(Marks(2), (QList<int>{1, 0, 1, 0, 0}));

    // 3. True statement: to false and back.
    ASSERT_TRUE(startOn(3, FindIn<TPageVF>(t, "TabSheetVF")));
    EXPECT_TRUE(FindIn<TMarkerButton>(t, "RadioButtonV")->isChecked());
    key(Qt::Key_Right);
    EXPECT_TRUE(FindIn<TMarkerButton>(t, "RadioButtonF")->isChecked());
    EXPECT_FALSE(FindIn<TMarkerButton>(t, "RadioButtonV")->isChecked());
    key(Qt::Key_Left);
    EXPECT_TRUE(FindIn<TMarkerButton>(t, "RadioButtonV")->isChecked());
    validate(true);
    EXPECT_EQ(::Test().TrueFalseAnswers[1], 1);

    // 4. Single choice, skipped from the card after a change: nothing stored.
    ASSERT_TRUE(startOn(4, FindIn<TPageEI>(t, "TabSheetEI")));
    key(Qt::Key_Down);
    EXPECT_EQ(ChosenSlot(), 2);
    validate(false);
    EXPECT_EQ(::Test().QuestionStates[4].Done, 1);
    EXPECT_EQ(::Test().QuestionStates[4].Confirmed, 0);
    EXPECT_EQ(Marks(3), (QList<int>{0, 0, 0, 0, 0}));

    // 5. Single choice, the formula in row B.
    ASSERT_TRUE(startOn(5, FindIn<TPageEI>(t, "TabSheetEI")));
    key(Qt::Key_Down);
    EXPECT_EQ(ChosenSlot(), 2);
    validate(true);
    EXPECT_EQ(Marks(4), (QList<int>{0, 1, 0, 0, 0}));

    // 6. Ordering (shown 3, 1, 4, 2 of the author's order): rows 2 and 4 moved up into 2, 4, 1, 3,
    // every event in its place.
    ASSERT_TRUE(startOn(6, FindIn<TPageORD>(t, "TabSheetORD")));
    EXPECT_EQ(GridNumbers(), (QList<int>{1, 2, 3, 4}));
    ASSERT_TRUE(gridRow(1));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(), (QList<int>{2, 1, 3, 4}));
    ASSERT_TRUE(gridRow(3));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(), (QList<int>{2, 1, 4, 3}));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(), (QList<int>{2, 4, 1, 3}));
    validate(true);
    EXPECT_EQ(Order(1, 4), (QList<int>{2, 4, 1, 3}));

    // 7. Matching (shown 2, 4, 1, 3): row 3 up twice gives 3, 1, 2, 4, two capitals of four right.
    ASSERT_TRUE(startOn(7, FindIn<TPageORD>(t, "TabSheetORD")));
    EXPECT_EQ(GridNumbers(), (QList<int>{1, 2, 3, 4}));
    ASSERT_TRUE(gridRow(2));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(), (QList<int>{1, 3, 2, 4}));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(), (QList<int>{3, 1, 2, 4}));
    validate(true);
    EXPECT_EQ(Order(2, 4), (QList<int>{3, 1, 2, 4}));

    // 8. Completion: the first keyword typed in other capitals and inserted, the second left out;
    // the warning about it is answered OK.
    ASSERT_TRUE(startOn(8, FindIn<TPageCOM>(t, "TabSheetCOM")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Photosynthesis"));
    ASSERT_TRUE(tabTo(FindIn<QPushButton>(t, "BitBtnInserisci")));
    key(Qt::Key_Space);
    EXPECT_EQ(::Test().KeywordAnswers[1][1].Parola, QStringLiteral("Photosynthesis"));
    EXPECT_TRUE(::Test().KeywordAnswers[1][2].Parola.isEmpty());
    validate(true);
    ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->Text == Tx().MsgKeywordsNotInserted);
    FDialogs.AnswerMessage(TDialogResult::Ok);

    // 9. and 10. Both statements answered false: the first is true, the second false.
    for (int k : {9, 10}) {
        ASSERT_TRUE(startOn(k, FindIn<TPageVF>(t, "TabSheetVF"))) << k;
        key(Qt::Key_Right);
        EXPECT_TRUE(FindIn<TMarkerButton>(t, "RadioButtonF")->isChecked()) << k;
        validate(true);
        EXPECT_EQ(::Test().TrueFalseAnswers[k - 7], 0) << k;
    }

    // Right: single choice 1 and 5, true/false 3 and 10; ordering whole, multiple choice and
    // matching in part; one keyword of two; question 4 skipped.
    ASSERT_TRUE(w.Esito()->isVisible());
    EXPECT_EQ(ResultPanel(), (QStringList{"4 / 6", "1 / 3", "2 / 3", "0 / 1", "1 / 1", "1"}));
    auto saved = std::make_unique<TTestModel>();
    ReadSaved(*saved);
    EXPECT_EQ(ScoreTest(*saved), (TTestResult{4, 1, 2, 0, 1, 1})); // the file says the same
}

} // namespace

namespace {
// Not a check: pictures of the screens for a person to look at (QORV_SHOTS names a folder).
TEST_F(TTestRunWindow, DISABLED_Screenshots) {
    const QString folder = qEnvironmentVariable("QORV_SHOTS", QStringLiteral("/tmp"));
    TFormDom& w = Open(0);
    w.resize(1000, 700);
    w.show();
    auto model = SixKinds(-300);
    model->ChoiceQuestions[1].Immag =
        ReadWholeFile(QDir::cleanPath(QStringLiteral(QORV_TEST_DATA_DIR "/../../data/examples/triangle.png")));
    model->FreeNavigation = true;
    OpenLocal(*model);
    for (int k = 1; k <= 6; ++k) {
        QTest::qWait(600);
        w.grab().save(folder + QStringLiteral("/q%1.png").arg(k));
        if (k == 2) {
            Answer(-1);
            w.TimerRispondiTimer();
            QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
            QTest::qWait(600);
            w.grab().save(folder + QStringLiteral("/confirm.png"));
            QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
            continue;
        }
        Confirm();
        if (FDialogs.OpenCount() > 0)
            FDialogs.AnswerMessage(TDialogResult::Ok);
    }
    QTest::qWait(300);
    w.grab().save(folder + QStringLiteral("/result.png"));
}
} // namespace
