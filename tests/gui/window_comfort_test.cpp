// The student's reading aids on the test screen, through the real window: the clock that can be
// hidden, options struck out, the key sheet. None of them may reach what is stored, sent or scored:
// the last test takes the same test with and without them and compares the file, the wire and
// the score.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "../e2e/FakeClassServer.h"

#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "look/UiText.h"
#include "test/QuestionPages.h"
#include "test/TestScreen.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "content/TestFileWriter.h"
#include "run/Scoring.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QScrollArea>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <mutex>

namespace {

class TComfortWindow : public TWindowFixture {
protected:
    TTestScreen* Screen() const { return FWindow->TestScreen(); }
    TPageEI* Choices() const { return Screen()->TabSheetEI; }

    // Opened as the run tests open it; shortcuts reach an active window only.
    void OpenLocalActive(const TTestModel& model) {
        OpenLocal(model);
        FWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }

    void Confirm() {
        FWindow->TimerRispondiTimer();
        ASSERT_TRUE(Screen()->BitBtnRispondi->isEnabled());
        QTest::mouseClick(Screen()->BitBtnRispondi, Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        QTest::mouseClick(FWindow->Conferma()->ButtonConferma, Qt::LeftButton);
    }

    // Struck as drawn: every character of the option struck through in a dimmed colour; plain:
    // none struck, and no colour of the strike left behind.
    QTextCharFormat LastCharacter(int slot) const {
        QTextCursor c(Choices()->HTMLTextRispEI[slot - 1]->document());
        c.movePosition(QTextCursor::End);
        return c.charFormat();
    }
    bool DrawnStruck(int slot) const {
        const QTextCharFormat f = LastCharacter(slot);
        return f.fontStrikeOut() && f.foreground().color() == QColor(0x76, 0x76, 0x76);
    }
    bool DrawnPlain(int slot) const {
        const QTextCharFormat f = LastCharacter(slot);
        return !f.fontStrikeOut() && !f.hasProperty(QTextFormat::ForegroundBrush);
    }
};

TEST_F(TComfortWindow, AHiddenClockRunsOnAndComesBackForTheLastMinute) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(-63);
    OpenLocalActive(*model);
    TTestScreen* t = Screen();
    QPushButton* hide = Find<QPushButton>(QStringLiteral("ButtonNascondiTempo"));
    ASSERT_TRUE(hide->isVisible());
    EXPECT_EQ(hide->accessibleName(), UiWord(TUiWord::HideTime, 0));
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(t->LabelTempo->isVisible());
    EXPECT_FALSE(t->TMSFMXLEDBarTempo->isVisible());
    EXPECT_EQ(hide->accessibleName(), UiWord(TUiWord::ShowTime, 0));
    // Hidden, the time still runs.
    w.TimerDomandaTimer();
    EXPECT_EQ(t->LabelTempo->text(), QStringLiteral("0:01:02"));
    // Ctrl+T shows it and hides it again; the choice holds from question to question.
    QTest::keyClick(t->TabSheetEI->RadioButtonRisp[0], Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(t->LabelTempo->isVisible());
    QTest::keyClick(t->TabSheetEI->RadioButtonRisp[0], Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(t->LabelTempo->isVisible());
    Confirm();
    ASSERT_EQ(Shared().CurrentQuestion, 2);
    EXPECT_FALSE(t->LabelTempo->isVisible());
    w.TimerDomandaTimer();
    EXPECT_FALSE(w.WarningGlo()->isVisible());
    w.TimerDomandaTimer(); // 60 s left: the warning, and the time in sight again
    ASSERT_TRUE(w.WarningGlo()->isVisible());
    EXPECT_TRUE(t->LabelTempo->isVisible());
    EXPECT_TRUE(t->TMSFMXLEDBarTempo->isVisible());
    EXPECT_EQ(t->LabelTempo->text(), QStringLiteral("0:01:00"));
    EXPECT_FALSE(hide->isVisible());
    QTest::mouseClick(w.WarningGlo()->ButtonOKWarn, Qt::LeftButton);
    t->ToggleClock(); // no hiding in the last minute
    EXPECT_TRUE(t->LabelTempo->isVisible());
    for (int tick = 4; tick <= 64; ++tick)
        w.TimerDomandaTimer();
    EXPECT_TRUE(w.Esito()->isVisible()); // the time ran out as ever
}

TEST_F(TComfortWindow, AStruckOptionIsDimmedRestorableAndStillChosen) {
    TFormDom& w = Open(1);
    w.show();
    auto model = SixKinds(0);
    OpenLocalActive(*model);
    TPageEI* p = Choices();
    // The button, a right-click on the text and Delete on the marker each strike and restore.
    QPushButton* strikeB = Find<QPushButton>(QStringLiteral("ButtonBarraRispB"));
    ASSERT_TRUE(strikeB->isVisible());
    EXPECT_EQ(strikeB->accessibleName(), UiWord(TUiWord::StrikeOut, 1) + QStringLiteral(" B)"));
    QTest::mouseClick(strikeB, Qt::LeftButton);
    EXPECT_TRUE(p->Struck(2));
    EXPECT_TRUE(DrawnStruck(2));
    EXPECT_TRUE(strikeB->isChecked());
    EXPECT_EQ(strikeB->accessibleName(), UiWord(TUiWord::RestoreOpt, 1) + QStringLiteral(" B)"));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), p->HTMLTextRispEI[2]->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(p->HTMLTextRispEI[2]->viewport(), &menu);
    EXPECT_TRUE(p->Struck(3));
    EXPECT_TRUE(DrawnStruck(3));
    p->RadioButtonRisp[3]->setFocus();
    QTest::keyClick(p->RadioButtonRisp[3], Qt::Key_Delete);
    EXPECT_TRUE(DrawnStruck(4));
    QTest::keyClick(p->RadioButtonRisp[3], Qt::Key_Delete);
    EXPECT_TRUE(DrawnPlain(4));
    EXPECT_FALSE(p->Struck(4));
    EXPECT_TRUE(DrawnPlain(1));
    // The fourth row has an option, the fifth none: nothing to strike there.
    EXPECT_FALSE(Find<QPushButton>(QStringLiteral("ButtonBarraRispE"))->isVisible());
    // The markers of the four options are all in sight beside their rows.
    for (int s = 0; s < 4; ++s)
        EXPECT_FALSE(p->RadioButtonRisp[s]->visibleRegion().isEmpty()) << s;
    // A struck option can still be chosen, and it is what is stored.
    QTest::mouseClick(p->RadioButtonRisp[1], Qt::LeftButton);
    EXPECT_TRUE(p->RadioButtonRisp[1]->isChecked());
    Confirm();
    EXPECT_EQ(::Test().ChoiceMarks[1][2], 1);
    // The next question starts with nothing struck.
    ASSERT_EQ(Shared().CurrentQuestion, 2);
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(DrawnPlain(s)) << s;
}

TEST_F(TComfortWindow, TheKeySheetOpensInTheLanguageInForceAndTheClockRunsOn) {
    for (int language = 0; language < 3; ++language) {
        TFormDom& w = Open(language);
        w.show();
        auto model = SixKinds(-600);
        OpenLocalActive(*model);
        TTestScreen* t = Screen();
        QTest::keyClick(t->TabSheetEI->RadioButtonRisp[0], Qt::Key_F1);
        QWidget* sheet = Find(QStringLiteral("PanelTasti"));
        ASSERT_TRUE(sheet->isVisible()) << language;
        EXPECT_TRUE(sheet->hasFocus());
        const QString lines = Find<QLabel>(QStringLiteral("LabelTasti"))->text();
        EXPECT_EQ(lines, KeySheetLines(language).join(u'\n'));
        EXPECT_TRUE(lines.contains(QStringLiteral("Ctrl+T")));
        EXPECT_EQ(sheet->accessibleName(), UiWord(TUiWord::Keys, language));
        // The sheet lies over the question, inside the window.
        EXPECT_TRUE(t->rect().contains(sheet->geometry())) << language;
        // The clock goes on under it.
        EXPECT_TRUE(w.TimerDomanda->isActive());
        w.TimerDomandaTimer();
        EXPECT_EQ(t->LabelTempo->text(), QStringLiteral("0:09:59"));
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(t->TabSheetEI->RadioButtonRisp[0]->hasFocus()) << "focus back where it was";
        // The "?" button opens it, F1 closes it.
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonTasti")), Qt::LeftButton);
        ASSERT_TRUE(sheet->isVisible());
        QTest::keyClick(sheet, Qt::Key_F1);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(Shared().CurrentQuestion, 1);
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
    }
}

// What one online run of the six-kind test leaves: the answers file, what the server got, the
// progress lines and the score.
struct TRunTrace {
    QByteArray File;
    QByteArray Received;
    QStringList Progress;
    TTestResult Score;
};

class TComfortProof : public TComfortWindow {
protected:
    TRunTrace RunOnline(bool aids) {
        TRunTrace trace;
        TOneTestClass cls(TestFileBytes(*SixKinds(-600)));
        TFakeClassServer& server = cls.server();
        EXPECT_TRUE(server.listening());
        TFormDom& w = Open(0);
        w.show();
        // The tests count the seconds themselves, the same in both runs.
        w.TimerDomanda->setInterval(3600 * 1000);
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QString::number(server.port()));
        w.LaunchConnThread();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(w.Welcome()->ButtonRichiedi->isEnabled(), 5000); }();
        QTest::mouseClick(w.Welcome()->ButtonRichiedi, Qt::LeftButton);
        EXPECT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("verdi anna")));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(int(Shared().CurrentQuestion), 1, 5000); }();
        w.TimerDomanda->setInterval(3600 * 1000);
        w.TimerRispondi->setInterval(3600 * 1000);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        TTestScreen* t = Screen();
        TPageEI* p = Choices();

        if (aids) {
            QTest::keyClick(p->RadioButtonRisp[0], Qt::Key_T, Qt::ControlModifier);
            EXPECT_TRUE(t->ClockHidden());
            QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispD")), Qt::LeftButton);
            QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispA")), Qt::LeftButton);
            t->ToggleKeySheet();
            t->ToggleKeySheet();
        }
        w.TimerDomandaTimer();
        QTest::mouseClick(p->RadioButtonRisp[3], Qt::LeftButton); // D, struck or not
        Confirm();
        if (aids) {
            EXPECT_TRUE(t->ClockHidden());
            p->ToggleStrike(2);
            p->ToggleStrike(3);
        }
        QTest::mouseClick(p->SwitchRisp[1], Qt::LeftButton);
        QTest::mouseClick(p->SwitchRisp[2], Qt::LeftButton);
        w.TimerDomandaTimer();
        Confirm();
        Confirm();
        Confirm();
        Confirm();
        Confirm();
        FDialogs.AnswerMessage(TDialogResult::Ok); // no keyword inserted
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(w.EsitoInvio()->LabelEsitoInvio->text(), DisplayText(Tx().MsgAnswersSent), 8000);
        }();
        trace.Received = cls.received();
        // The last progress line (100) races with the sending, which replaces the link: whether it
        // arrives is the scheduler's business, not the aids'.
        for (const std::string& l : server.lines())
            if (CommandOf(l).rfind("ALIVE#", 0) == 0 && CommandOf(l) != "ALIVE#100")
                trace.Progress << QString::fromStdString(l);
        trace.File = ReadWholeFile(Shared().AnswersFilePath);
        trace.Score = LastTestResult();
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
        QFile::remove(Shared().TestFilePath.get());
        return trace;
    }
};

TEST_F(TComfortProof, TheAidsLeaveTheFileTheWireAndTheScoreAsTheyWere) {
    const TRunTrace plain = RunOnline(false);
    const TRunTrace aided = RunOnline(true);
    ASSERT_FALSE(plain.File.isEmpty());
    EXPECT_EQ(plain.Received, plain.File);
    EXPECT_EQ(aided.File, plain.File);
    EXPECT_EQ(aided.Received, plain.Received);
    EXPECT_EQ(aided.Progress, plain.Progress);
    EXPECT_EQ(plain.Progress.size(), 5);
    EXPECT_EQ(aided.Score, plain.Score);
    // Single choice and multiple choice were answered right in both.
    EXPECT_GE(plain.Score.ScCorrect, 1);
    EXPECT_GE(plain.Score.McTotal, 1);
}

} // namespace

namespace {
// Run by hand (--gtest_also_run_disabled_tests): the test screen at 1000 x 700 with the time hidden
// and option B struck, saved to QORV_SHOT for a look.
TEST_F(TComfortWindow, DISABLED_ScreenshotWithAStruckOption) {
    TFormDom& w = Open(0);
    w.resize(1000, 700);
    w.show();
    auto model = SixKinds(-600);
    OpenLocalActive(*model);
    Screen()->ToggleClock();
    Choices()->ToggleStrike(2);
    Choices()->ToggleStrike(3);
    QTest::qWait(700);
    const QString path = qEnvironmentVariable("QORV_SHOT", QStringLiteral("comfort.png"));
    EXPECT_TRUE(w.grab().save(path));
    Screen()->ToggleKeySheet();
    QTest::qWait(100);
    EXPECT_TRUE(w.grab().save(QString(path).replace(QStringLiteral(".png"), QStringLiteral("-keys.png"))));
}
} // namespace
