// The student's reading aids on the test screen, through the real window: the clock that can be
// hidden, options struck out, the key sheet, the zoom of the question area. None of them may reach
// what is stored, sent or scored: the proof takes the same test with and without them and compares
// the file, the wire and the score.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "../e2e/FakeClassServer.h"

#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "look/UiText.h"
#include "questions/QuestionPages.h"
#include "questions/TestScreen.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "look/Zoom.h"
#include "content/TestFileWriter.h"
#include "run/Scoring.h"

#include <algorithm>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QScrollArea>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace {

class TComfortWindow : public TWindowFixture {
protected:
    TTestScreen* Screen() const { return FWindow->TestScreen(); }
    TPageEI* Choices() const { return FindIn<TPageEI>(Screen(), "TabSheetEI"); }

    // Opened as the run tests open it; shortcuts reach an active window only.
    void OpenLocalActive(const TTestModel& model) {
        OpenLocal(model);
        FWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }

    void Confirm() {
        FWindow->TimerRispondiTimer();
        ASSERT_TRUE(FindIn<QPushButton>(Screen(), "BitBtnRispondi")->isEnabled());
        QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        QTest::mouseClick(FindIn<QPushButton>(FWindow->Conferma(), "ButtonConferma"), Qt::LeftButton);
    }

    // Struck as drawn: every character of the option struck through in a dimmed colour; plain:
    // none struck, and no colour of the strike left behind.
    QTextCharFormat LastCharacter(int slot) const {
        QTextCursor c(HTMLTextRispEI(Choices(), slot - 1)->document());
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
    EXPECT_FALSE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
    EXPECT_FALSE(FindIn<QProgressBar>(t, "TMSFMXLEDBarTempo")->isVisible());
    EXPECT_EQ(hide->accessibleName(), UiWord(TUiWord::ShowTime, 0));
    // Hidden, the time still runs.
    w.TimerDomandaTimer();
    EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("0:01:02"));
    // Ctrl+T shows it and hides it again; the choice holds from question to question.
    QTest::keyClick(RadioButtonRisp(t, 0), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
    QTest::keyClick(RadioButtonRisp(t, 0), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
    Confirm();
    ASSERT_EQ(Shared().CurrentQuestion, 2);
    EXPECT_FALSE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
    w.TimerDomandaTimer();
    EXPECT_FALSE(w.WarningGlo()->isVisible());
    w.TimerDomandaTimer(); // 60 s left: the warning, and the time in sight again
    ASSERT_TRUE(w.WarningGlo()->isVisible());
    EXPECT_TRUE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
    EXPECT_TRUE(FindIn<QProgressBar>(t, "TMSFMXLEDBarTempo")->isVisible());
    EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("0:01:00"));
    EXPECT_FALSE(hide->isVisible());
    QTest::mouseClick(FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"), Qt::LeftButton);
    t->ToggleClock(); // no hiding in the last minute
    EXPECT_TRUE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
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
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                           HTMLTextRispEI(p, 2)->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(HTMLTextRispEI(p, 2)->viewport(), &menu);
    EXPECT_TRUE(p->Struck(3));
    EXPECT_TRUE(DrawnStruck(3));
    RadioButtonRisp(p, 3)->setFocus();
    QTest::keyClick(RadioButtonRisp(p, 3), Qt::Key_Delete);
    EXPECT_TRUE(DrawnStruck(4));
    QTest::keyClick(RadioButtonRisp(p, 3), Qt::Key_Delete);
    EXPECT_TRUE(DrawnPlain(4));
    EXPECT_FALSE(p->Struck(4));
    EXPECT_TRUE(DrawnPlain(1));
    // The fourth row has an option, the fifth none: nothing to strike there.
    EXPECT_FALSE(Find<QPushButton>(QStringLiteral("ButtonBarraRispE"))->isVisible());
    // The markers of the four options are all in sight beside their rows.
    for (int s = 0; s < 4; ++s)
        EXPECT_FALSE(RadioButtonRisp(p, s)->visibleRegion().isEmpty()) << s;
    // A struck option can still be chosen, and it is what is stored.
    QTest::mouseClick(RadioButtonRisp(p, 1), Qt::LeftButton);
    EXPECT_TRUE(RadioButtonRisp(p, 1)->isChecked());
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
        QTest::keyClick(RadioButtonRisp(t, 0), Qt::Key_F1);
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
        EXPECT_TRUE(Timer("TimerDomanda")->isActive());
        w.TimerDomandaTimer();
        EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("0:09:59"));
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(RadioButtonRisp(t, 0)->hasFocus()) << "focus back where it was";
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

// From the last minute on the time is in sight in both timing modes, whether or not the warning of
// the program run was used up by an earlier test; a question's last minute is its own.
TEST_F(TComfortWindow, AHiddenClockComesBackInTheLastMinuteOfEitherModeOnEveryRun) {
    struct TCase {
        const char* Name;
        int32_t Timing;
        bool WarningUsed; // an earlier test of this program run had the warning
    };
    const TCase cases[] = {{"per question", 62, false},
                           {"per question, second run", 62, true},
                           {"whole test, second run", -63, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormDom& w = Open(0);
        w.WarningShown = c.WarningUsed;
        w.show();
        auto model = SixKinds(c.Timing);
        OpenLocalActive(*model);
        TTestScreen* t = Screen();
        QPushButton* hide = Find<QPushButton>(QStringLiteral("ButtonNascondiTempo"));
        QTest::mouseClick(hide, Qt::LeftButton);
        ASSERT_TRUE(t->ClockHidden());
        const int before = c.Timing < 0 ? 2 : 1; // ticks with more than a minute left
        for (int tick = 0; tick < before; ++tick)
            w.TimerDomandaTimer();
        EXPECT_FALSE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
        w.TimerDomandaTimer(); // 60 s left
        EXPECT_FALSE(w.WarningGlo()->isVisible());
        EXPECT_TRUE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
        EXPECT_TRUE(FindIn<QProgressBar>(t, "TMSFMXLEDBarTempo")->isVisible());
        EXPECT_FALSE(hide->isVisible());
        t->ToggleClock(); // no hiding in the last minute
        EXPECT_TRUE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
        if (c.Timing > 0) {
            // The next question has its whole time: the student's choice holds again.
            Confirm();
            ASSERT_EQ(Shared().CurrentQuestion, 2);
            EXPECT_EQ(FindIn<QLabel>(t, "LabelTempo")->text(), QStringLiteral("01:02"));
            EXPECT_FALSE(FindIn<QLabel>(t, "LabelTempo")->isVisible());
            EXPECT_TRUE(hide->isVisible());
        }
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
    }
}

// A struck option that is chosen is what Validate stores: its marker keeps the chosen look, its text
// keeps its strength under the stroke, the card says what is stored, in the language in force and
// to a screen reader; the answer stored is the same as without the stroke.
TEST_F(TComfortWindow, AStruckChosenOptionStaysPlainlyChosenAndTheCardNamesWhatIsStored) {
    const QString shots = qEnvironmentVariable("QORV_STRIKE_SHOTS");
    for (int language = 0; language < 3; ++language) {
        TFormDom& w = Open(language);
        w.show();
        auto model = SixKinds(0);
        OpenLocalActive(*model);
        TTestScreen* t = Screen();
        TPageEI* p = Choices();
        // Never answered: A is shown chosen. Striking it leaves it chosen, struck at full strength.
        ASSERT_TRUE(RadioButtonRisp(p, 0)->isChecked());
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispA")), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispB")), Qt::LeftButton);
        ASSERT_TRUE(p->Struck(1));
        EXPECT_TRUE(RadioButtonRisp(p, 0)->isChecked());
        EXPECT_EQ(RadioButtonRisp(p, 0)->MarkerBitmap(), QuestionLook::MarkerBitmap(2));
        EXPECT_EQ(RadioButtonRisp(p, 0)->CaptionColor(), QuestionLook::CaptionColor(2));
        EXPECT_TRUE(LastCharacter(1).fontStrikeOut());
        EXPECT_FALSE(LastCharacter(1).hasProperty(QTextFormat::ForegroundBrush)) << "not dimmed";
        EXPECT_TRUE(DrawnStruck(2)) << "a struck option not chosen stays dimmed";
        const QString struck = UiWord(TUiWord::StruckNote, language);
        EXPECT_TRUE(RadioButtonRisp(p, 0)->accessibleName().endsWith(QStringLiteral(", ") + struck));
        // The card names it.
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(t, "BitBtnRispondi"), Qt::LeftButton);
        TConfirmPanel* card = w.Conferma();
        ASSERT_TRUE(card->isVisible());
        const QString line = UiWord(TUiWord::StoredAnswer, language) + QStringLiteral(" A) (") + struck + u')';
        QLabel* said = Find<QLabel>(QStringLiteral("LabelRispConferma"));
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(said->isVisible());
        EXPECT_EQ(said->text(), line);
        EXPECT_EQ(FindIn<QPushButton>(card, "ButtonConferma")->accessibleDescription(), line);
        if (!shots.isEmpty()) {
            QTest::qWait(600);
            EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/struck-chosen-card-%1.png").arg(language)));
        }
        QTest::mouseClick(FindIn<QPushButton>(card, "ButtonAnnulla"), Qt::LeftButton);
        // Choosing the struck B gives it the full strength and A the dimming.
        QTest::mouseClick(RadioButtonRisp(p, 1), Qt::LeftButton);
        EXPECT_TRUE(DrawnStruck(1));
        EXPECT_FALSE(LastCharacter(2).hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_TRUE(LastCharacter(2).fontStrikeOut());
        if (!shots.isEmpty()) {
            QTest::qWait(100);
            EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/struck-chosen-page-%1.png").arg(language)));
        }
        QTest::mouseClick(RadioButtonRisp(p, 0), Qt::LeftButton);
        Confirm();
        EXPECT_EQ(::Test().ChoiceMarks[1][1], 1); // A, struck or not
        // Several answers: the switches on, each struck one said so; none on, the word for none.
        ASSERT_EQ(Shared().CurrentQuestion, 2);
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispC")), Qt::LeftButton);
        QTest::mouseClick(SwitchRisp(p, 1), Qt::LeftButton);
        QTest::mouseClick(SwitchRisp(p, 2), Qt::LeftButton);
        EXPECT_FALSE(LastCharacter(3).hasProperty(QTextFormat::ForegroundBrush)) << "on, so not dimmed";
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(t, "BitBtnRispondi"), Qt::LeftButton);
        EXPECT_EQ(said->text(), UiWord(TUiWord::StoredAnswer, language) + QStringLiteral(" B), C) (") + struck + u')');
        QTest::mouseClick(FindIn<QPushButton>(card, "ButtonAnnulla"), Qt::LeftButton);
        QTest::mouseClick(SwitchRisp(p, 1), Qt::LeftButton);
        QTest::mouseClick(SwitchRisp(p, 2), Qt::LeftButton);
        EXPECT_TRUE(DrawnStruck(3)) << "off again, dimmed again";
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(t, "BitBtnRispondi"), Qt::LeftButton);
        EXPECT_EQ(said->text(), UiWord(TUiWord::StoredAnswer, language) + u' ' + UiWord(TUiWord::NoOption, language));
        QTest::mouseClick(FindIn<QPushButton>(card, "ButtonConferma"), Qt::LeftButton);
        EXPECT_EQ(::Test().ChoiceMarks[2][3], 0);
        // A kind without options: no line on the card.
        ASSERT_EQ(Shared().CurrentQuestion, 3);
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(t, "BitBtnRispondi"), Qt::LeftButton);
        EXPECT_FALSE(said->isVisible());
        EXPECT_TRUE(FindIn<QPushButton>(card, "ButtonConferma")->accessibleDescription().isEmpty());
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
    }
}

// The key sheet is modal to the test screen: nothing under it takes an answer; F1 and Escape close
// it from wherever the focus is and give the focus back; "?" is off under a card.
TEST_F(TComfortWindow, TheKeySheetTakesNoAnswerUnderItAndClosesFromAnywhere) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(-600);
    model->FreeNavigation = true;
    OpenLocalActive(*model);
    TTestScreen* t = Screen();
    TPageEI* p = Choices();
    QWidget* sheet = Find(QStringLiteral("PanelTasti"));
    QPushButton* keys = Find<QPushButton>(QStringLiteral("ButtonTasti"));
    w.TimerRispondiTimer();
    RadioButtonRisp(p, 0)->setFocus();
    QTest::keyClick(RadioButtonRisp(p, 0), Qt::Key_F1);
    ASSERT_TRUE(sheet->isVisible());
    // Keys, clicks and the strip reach no answer; the answer button is off.
    QTest::keyClick(RadioButtonRisp(p, 0), Qt::Key_Down);
    QTest::mouseClick(RadioButtonRisp(p, 2), Qt::LeftButton);
    QTableWidget* strip = FindIn<QTableWidget>(t, "TMSFMXGridDomande");
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 2)).center());
    EXPECT_TRUE(RadioButtonRisp(p, 0)->isChecked());
    EXPECT_FALSE(RadioButtonRisp(p, 1)->isChecked());
    EXPECT_FALSE(RadioButtonRisp(p, 2)->isChecked());
    EXPECT_EQ(Shared().CurrentQuestion, 1);
    EXPECT_FALSE(FindIn<QPushButton>(t, "BitBtnRispondi")->isEnabled());
    EXPECT_TRUE(keys->isEnabled()) << "it closes the sheet";
    // Escape and F1 close it with the focus on another control; the focus goes back.
    const std::pair<QWidget*, Qt::Key> closers[] = {
        {FindIn<QPushButton>(t, "ButtonZoomPiu"), Qt::Key_Escape},
        {FindIn<QPushButton>(t, "ButtonNascondiTempo"), Qt::Key_F1},
        {sheet, Qt::Key_Escape}};
    for (const auto& [from, key] : closers) {
        if (!sheet->isVisible())
            t->ToggleKeySheet();
        ASSERT_TRUE(sheet->isVisible());
        from->setFocus();
        QTest::keyClick(from, key);
        EXPECT_FALSE(sheet->isVisible()) << from->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), RadioButtonRisp(p, 0)) << from->objectName().toStdString();
        EXPECT_TRUE(FindIn<QPushButton>(t, "BitBtnRispondi")->isEnabled());
        EXPECT_TRUE(FindIn<QStackedWidget>(t, "PageControlDomande")->isEnabled());
    }
    // Under the confirm card "?" is off and F1 opens nothing: Validate keeps the keyboard.
    QTest::mouseClick(FindIn<QPushButton>(t, "BitBtnRispondi"), Qt::LeftButton);
    ASSERT_TRUE(w.Conferma()->isVisible());
    EXPECT_FALSE(keys->isEnabled());
    QTest::keyClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::Key_F1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), FindIn<QPushButton>(w.Conferma(), "ButtonConferma"));
    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonAnnulla"), Qt::LeftButton);
    EXPECT_TRUE(keys->isEnabled());
}

// Whatever changes the screen closes the sheet, and the keyboard goes to the screen in front.
TEST_F(TComfortWindow, TheKeySheetGoesWhenTheScreenChangesUnderIt) {
    enum TChange { QuestionShown, QuestionExpires, LastMinute, TestEnds };
    const char* const names[] = {"question shown", "question expires", "last minute", "test ends"};
    for (const TChange change : {QuestionShown, QuestionExpires, LastMinute, TestEnds}) {
        SCOPED_TRACE(names[change]);
        TFormDom& w = Open(0);
        w.WarningShown = change == TestEnds; // the end, not the warning, closes it
        w.show();
        const int32_t timing = change == QuestionExpires ? 2 : change == LastMinute ? -62 : change == TestEnds ? -2 : 0;
        auto model = SixKinds(timing);
        OpenLocalActive(*model);
        TTestScreen* t = Screen();
        QWidget* sheet = Find(QStringLiteral("PanelTasti"));
        RadioButtonRisp(Choices(), 0)->setFocus();
        QTest::keyClick(RadioButtonRisp(Choices(), 0), Qt::Key_F1);
        ASSERT_TRUE(sheet->isVisible());
        QWidget* front = nullptr;
        switch (change) {
        case QuestionShown:
            t->SelectByProgram(1);
            front = SwitchRisp(Choices(), 0);
            break;
        case QuestionExpires:
            for (int tick = 0; tick < 3; ++tick)
                w.TimerDomandaTimer();
            ASSERT_TRUE(w.Conferma()->isVisible());
            front = FindIn<QPushButton>(w.Conferma(), "ButtonConferma");
            break;
        case LastMinute:
            w.TimerDomandaTimer();
            w.TimerDomandaTimer();
            ASSERT_TRUE(w.WarningGlo()->isVisible());
            front = FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn");
            break;
        case TestEnds:
            for (int tick = 0; tick < 3; ++tick)
                w.TimerDomandaTimer();
            ASSERT_TRUE(w.Esito()->isVisible());
            break;
        }
        EXPECT_FALSE(sheet->isVisible());
        if (front) {
            EXPECT_EQ(QApplication::focusWidget(), front);
        } else {
            EXPECT_FALSE(FindIn<QPushButton>(t, "ButtonTasti")->isEnabled());
            t->ToggleKeySheet(); // after the end there is nothing to open it over
            EXPECT_FALSE(sheet->isVisible());
        }
        if (change == LastMinute) {
            // OK: back to where the keyboard was before the sheet.
            QTest::mouseClick(FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"), Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), RadioButtonRisp(Choices(), 0));
        }
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
    }
}

// --- The zoom of the question area

// The six kinds with texts long enough to outgrow their boxes at 200 %, and an equation in each
// question text.
std::unique_ptr<TTestModel> LongSixKinds() {
    auto m = SixKinds(0);
    const QString more = QStringLiteral(" These words go on long enough to need a few lines of their own, and then"
                                        " a few words more to be sure of it.");
    for (QString* text : {&m->ChoiceQuestions[1].Testo, &m->ChoiceQuestions[2].Testo,
                          &m->TrueFalseQuestions[1].Testo, &m->OrderQuestions[1].Testo, &m->OrderQuestions[2].Testo,
                          &m->CompletionQuestions[1].Testo})
        *text += more + Equation(80) + more;
    for (int a = 1; a <= 4; ++a)
        m->ChoiceAnswers[1][a].Testo += more;
    for (int a = 1; a <= 3; ++a)
        m->ChoiceAnswers[2][a].Testo += more;
    for (int j = 1; j <= 3; ++j)
        m->OrderItems[1][j].Item_B += more;
    for (int j = 1; j <= 2; ++j) {
        m->OrderItems[2][j].Item_A += more;
        m->OrderItems[2][j].Item_B += more;
    }
    m->CompletionQuestions[1].TestoComp += more + more + more;
    return m;
}

bool Transparent(const QWidget* w, const QWidget* root) {
    for (const QWidget* c = w; c && c != root->parentWidget(); c = c->parentWidget())
        if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(c->graphicsEffect()); e && e->isEnabled() && e->opacity() == 0)
            return true;
    return false;
}

// Nothing of the question area lost: a text either has all the height it needs or lies in a box
// whose scroll bar reaches its end; captions, keyword boxes and markers get their size; each grid
// row is as tall as its item and the grid scrolls to the last; and every part lies inside its
// parent, unless a scroll box holds it.
void ExpectNothingClipped(QWidget* root, const std::string& kind) {
    const auto scrollBoxOf = [](const QWidget* c) -> QAbstractScrollArea* {
        QWidget* parent = c->parentWidget();
        auto* area = parent ? qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
        return area && area->viewport() == parent ? area : nullptr;
    };
    int checked = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || Transparent(w, root))
            continue;
        const std::string name = kind + ": " + w->objectName().toStdString();
        if (auto* t = qobject_cast<THtmlText*>(w)) {
            if (t->Markup().isEmpty())
                continue;
            ++checked;
            const int need = qCeil(t->document()->size().height());
            if (auto* box = qobject_cast<QScrollArea*>(scrollBoxOf(t)); box && box->widget() == t) {
                EXPECT_GE(t->height(), t->TextHeight()) << name;
                EXPECT_GE(box->viewport()->height() + box->verticalScrollBar()->maximum(), t->height()) << name;
                EXPECT_LE(t->width(), box->viewport()->width()) << name;
            } else {
                EXPECT_GE(t->viewport()->height() + t->verticalScrollBar()->maximum(), need - 1) << name;
            }
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty())
                continue;
            ++checked;
            if (l->wordWrap()) {
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << name;
            } else {
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name;
                EXPECT_GE(l->height(), l->fontMetrics().height()) << name;
            }
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            ++checked;
            EXPECT_GE(e->height(), e->minimumSizeHint().height()) << name;
        } else if (auto* m = qobject_cast<TMarkerButton*>(w)) {
            ++checked;
            EXPECT_GE(m->height(), m->minimumSizeHint().height()) << name;
            EXPECT_GE(m->width(), m->minimumSizeHint().width()) << name;
        } else if (auto* g = qobject_cast<TDragRowGrid*>(w)) {
            auto* rows = qobject_cast<QStandardItemModel*>(g->model());
            auto* delegate = qobject_cast<TMarkupDelegate*>(g->itemDelegateForColumn(0));
            ASSERT_TRUE(rows && delegate);
            int total = 0;
            for (int r = 0; r < rows->rowCount(); ++r) {
                ++checked;
                const QString markup = rows->item(r, 0)->data(TMarkupDelegate::MarkupRole).toString();
                EXPECT_GE(g->rowHeight(r), delegate->HeightFor(markup, g->font(), g->viewport()->width())) << name << r;
                total += g->rowHeight(r);
            }
            EXPECT_GE(g->viewport()->height() + g->verticalScrollBar()->maximum(), total) << name;
        } else {
            continue;
        }
        // The row numbers and left items of ordering follow the grid's scrolling: their panels cut
        // them off as the grid does with its rows.
        const QString panel = w->parentWidget()->objectName();
        if (panel == QStringLiteral("PanelNumeriOrd") || panel == QStringLiteral("PanelAbb"))
            continue;
        // The controls of option rows not in use keep their place below their panel, unused.
        auto* label = qobject_cast<QLabel*>(w);
        if (!(label && label->buddy() ? label->buddy() : w)->isEnabled())
            continue;
        for (QWidget* c = w; c != root && c->parentWidget();) {
            if (QAbstractScrollArea* box = scrollBoxOf(c)) {
                c = box;
                continue;
            }
            EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()))
                << name << " cut by " << c->parentWidget()->objectName().toStdString();
            c = c->parentWidget();
        }
    }
    EXPECT_GT(checked, 0) << kind;
}

float PointSize(const QWidget* w) {
    return float(w->font().pointSizeF());
}

TEST_F(TComfortWindow, TheZoomKeysAndButtonsStepTheQuestionAreaAndStopAtItsEnds) {
    TFormDom& w = Open(2);
    w.show();
    auto model = LongSixKinds();
    OpenLocalActive(*model);
    TTestScreen* t = Screen();
    TPageEI* p = Choices();
    ASSERT_EQ(t->Zoom(), 100);
    const float text = PointSize(FindIn<THtmlText>(p, "HTMLTextDomEI")),
                option = PointSize(HTMLTextRispEI(p, 1));
    const float instruction = PointSize(FindIn<QLabel>(t, "StaticTextIstruz")),
                marker = PointSize(RadioButtonRisp(p, 0));
    p->ToggleStrike(2);
    QPushButton* larger = Find<QPushButton>(QStringLiteral("ButtonZoomPiu"));
    QPushButton* smaller = Find<QPushButton>(QStringLiteral("ButtonZoomMeno"));
    EXPECT_EQ(larger->accessibleName(), UiWord(TUiWord::ZoomIn, 2));
    EXPECT_EQ(smaller->accessibleName(), UiWord(TUiWord::ZoomOut, 2));
    QWidget* focus = RadioButtonRisp(p, 0);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, keypad = Qt::ControlModifier | Qt::KeypadModifier;
    const std::function<void()> steps[] = {
        [&] { QTest::keyClick(focus, Qt::Key_Plus, ctrl); },
        [&] { QTest::keyClick(focus, Qt::Key_Equal, ctrl); },
        [&] { QTest::keyClick(focus, Qt::Key_Plus, keypad); },
        [&] { QTest::mouseClick(larger, Qt::LeftButton); },
        [&] { QTest::keyClick(focus, Qt::Key_Plus, ctrl | Qt::ShiftModifier); },
        [&] { QTest::keyClick(focus, Qt::Key_Plus, ctrl); }, // no further
        [&] { QTest::mouseClick(smaller, Qt::LeftButton); },
        [&] { QTest::keyClick(focus, Qt::Key_Minus, ctrl); },
        [&] { QTest::keyClick(focus, Qt::Key_Minus, keypad); },
        [&] { QTest::keyClick(focus, Qt::Key_0, ctrl); },
        [&] { QTest::keyClick(focus, Qt::Key_Minus, ctrl); }, // no smaller
        [&] { QTest::mouseClick(larger, Qt::LeftButton); },
        [&] { QTest::keyClick(focus, Qt::Key_0, keypad); },
    };
    const int after[] = {110, 125, 150, 175, 200, 200, 175, 150, 125, 100, 100, 110, 100};
    for (size_t i = 0; i < std::size(after); ++i) {
        focus->setFocus();
        steps[i]();
        const float z = after[i] / 100.0f;
        EXPECT_EQ(t->Zoom(), after[i]) << "step " << i;
        EXPECT_FLOAT_EQ(PointSize(FindIn<THtmlText>(p, "HTMLTextDomEI")), text * z) << "step " << i;
        EXPECT_FLOAT_EQ(PointSize(HTMLTextRispEI(p, 1)), option * z) << "step " << i;
        EXPECT_FLOAT_EQ(PointSize(FindIn<QLabel>(t, "StaticTextIstruz")), instruction * z) << "step " << i;
        // The marker column keeps its size; the struck option stays struck through every step.
        EXPECT_FLOAT_EQ(PointSize(RadioButtonRisp(p, 0)), marker) << "step " << i;
        EXPECT_TRUE(DrawnStruck(2)) << "step " << i;
        EXPECT_TRUE(larger->toolTip().contains(QStringLiteral("Ctrl++")));
        EXPECT_TRUE(larger->accessibleDescription().contains(QString::number(after[i]) + QStringLiteral(" %")));
    }
    // The other kinds follow the same level.
    t->SetZoom(150);
    t->SelectByProgram(5);
    TPageCOM* c = FindIn<TPageCOM>(t, "TabSheetCOM");
    EXPECT_FLOAT_EQ(PointSize(FindIn<THtmlText>(c, "HTMLTextTestoCOM")), option * 1.5f);
    EXPECT_FLOAT_EQ(PointSize(EditParolaCOM(c, 0)),
                    PointSize(FindIn<QPushButton>(c, "BitBtnInserisci")) * 1.5f);
    t->SelectByProgram(3);
    EXPECT_FLOAT_EQ(PointSize(FindIn<TDragRowGrid>(t, "TMSFMXGridAO")), option * 1.5f);
}

TEST_F(TComfortWindow, CtrlWheelZoomsTheAreaAndTheHoverZoomStillShowsAWholeOption) {
    TFormDom& w = Open(0);
    w.show();
    auto model = LongSixKinds();
    OpenLocalActive(*model);
    w.resize(1000, 700);
    TTestScreen* t = Screen();
    TPageEI* p = Choices();
    const auto wheel = [](QWidget* target, int delta) {
        QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    const float option = PointSize(HTMLTextRispEI(p, 0));
    wheel(FindIn<THtmlText>(p, "HTMLTextDomEI")->viewport(), 120);
    wheel(HTMLTextRispEI(p, 2)->viewport(), 120);
    EXPECT_EQ(t->Zoom(), 125);
    // Every text of the area together, the one under the pointer no larger than the others.
    EXPECT_FLOAT_EQ(PointSize(HTMLTextRispEI(p, 2)), option * 1.25f);
    EXPECT_FLOAT_EQ(PointSize(HTMLTextRispEI(p, 0)), option * 1.25f);
    wheel(HTMLTextRispEI(p, 2)->viewport(), -120);
    EXPECT_EQ(t->Zoom(), 110);
    t->SetZoom(200);
    SettlePostedEvents();
    // At 200 % an option is taller than its row: pointing at it shows it whole, leaving gives the
    // row its height back.
    QScrollArea* box = PanelRispIE(p, 0);
    THtmlText* text = HTMLTextRispEI(p, 0);
    const int row = box->height();
    ASSERT_GT(text->TextHeight(), box->viewport()->height());
    p->Zoom(box)->Enter();
    QTRY_VERIFY(!p->Zoom(box)->Animation() || p->Zoom(box)->Animation()->state() == QAbstractAnimation::Stopped);
    EXPECT_GT(box->height(), row);
    EXPECT_GE(box->viewport()->height(), qMin(text->TextHeight(), box->parentWidget()->height() - box->y() - 2));
    p->Zoom(box)->Leave();
    EXPECT_EQ(box->height(), row);
}

TEST_F(TComfortWindow, TheZoomLevelIsTheStudentsOwnAcrossWindowsAndBadFilesReadAsSteps) {
    Open(0);
    Screen()->ZoomIn();
    Screen()->ZoomIn();
    ASSERT_EQ(Screen()->Zoom(), 125);
    const float zoomed = PointSize(FindIn<THtmlText>(Choices(), "HTMLTextDomEI"));
    const QString file = Shared().DataFolder + QStringLiteral("TavrinCL_Zoom.inf");
    EXPECT_TRUE(QFile::exists(file));
    FWindow.reset();
    Open(0);
    EXPECT_EQ(Screen()->Zoom(), 125);
    EXPECT_FLOAT_EQ(PointSize(FindIn<THtmlText>(Choices(), "HTMLTextDomEI")), zoomed);
    EXPECT_EQ(FindIn<QPushButton>(Screen(), "ButtonZoomPiu")->accessibleDescription(),
              UiWord(TUiWord::TextSize, 0) + QStringLiteral(" (125 %)"));
    Screen()->ZoomReset();
    FWindow.reset();
    Open(0);
    EXPECT_EQ(Screen()->Zoom(), 100);
    // A file written by hand or cut short never makes a level that is no step.
    const std::pair<const char*, int> files[] = {{"180\r\n", 175}, {"9999", 200}, {"-5", 100}, {"abc", 100},
                                                 {"", 100},         {"150", 150}};
    for (const auto& [bytes, level] : files) {
        FWindow.reset();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Open(0);
        EXPECT_EQ(Screen()->Zoom(), level) << bytes;
    }
}

TEST_F(TComfortWindow, AtTwiceTheSizeEveryKindFitsOrScrollsIn1000By700) {
    const QString shots = qEnvironmentVariable("QORV_ZOOM_SHOTS");
    const char* const kinds[] = {"single", "multiple", "truefalse", "ordering", "matching", "completion"};
    for (int language = 0; language < 3; ++language) {
        TFormDom& w = Open(language);
        w.show();
        auto model = LongSixKinds();
        OpenLocalActive(*model);
        w.resize(1000, 700);
        TTestScreen* t = Screen();
        t->SetZoom(200);
        ASSERT_EQ(w.size(), QSize(1000, 700)) << "the window keeps its size";
        for (int k = 1; k <= 6; ++k) {
            const std::string kind = kinds[k - 1] + std::string(" ") + std::to_string(language);
            t->SelectByProgram(k - 1);
            ASSERT_TRUE(t->CurrentPage()->isVisible()) << kind;
            // As first painted: the question is laid out when shown, not some rounds later.
            ExpectNothingClipped(FindIn<QFrame>(t, "PanelTextIstruz"), kind + " shown");
            ExpectNothingClipped(t->CurrentPage(), kind + " shown");
            // And as it stays.
            SettlePostedEvents();
            ExpectNothingClipped(FindIn<QFrame>(t, "PanelTextIstruz"), kind);
            ExpectNothingClipped(t->CurrentPage(), kind);
            if (t->CurrentPage() == FindIn<TPageORD>(t, "TabSheetORD")) {
                // Each row's number stays level with its row.
                TPageORD* o = FindIn<TPageORD>(t, "TabSheetORD");
                const TDragRowGrid* grid = FindIn<TDragRowGrid>(o, "TMSFMXGridAO");
                for (int r = 0; r < GridAOModel(o)->rowCount(); ++r)
                    EXPECT_NEAR(StaticTextOrd(o, r)->mapTo(o, QPoint(0, 0)).y(),
                                grid->viewport()->mapTo(o, QPoint(0, grid->rowViewportPosition(r))).y(), 2)
                        << kind << " row " << r;
            }
            // Each button of the bar keeps its caption whole.
            for (QPushButton* b :
                 {FindIn<QPushButton>(t, "ButtonZoomMeno"), FindIn<QPushButton>(t, "ButtonZoomPiu"),
                  FindIn<QPushButton>(t, "ButtonTasti"), FindIn<QPushButton>(t, "BitBtnRispondi")})
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->objectName().toStdString();
            if (!shots.isEmpty()) {
                const QString name = QStringLiteral("/zoom200-%1-%2.png").arg(QLatin1String(kinds[k - 1])).arg(language);
                EXPECT_TRUE(w.grab().save(shots + name));
            }
        }
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
    }
}

TEST_F(TComfortWindow, AnEquationIsDrawnAtTheZoomedSizeFromItsPictureNotStretched) {
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(0);
    model->ChoiceQuestions[1].Testo = Equation(80);
    model->OrderItems[1][1].Item_B = Equation(80, 40);
    OpenLocalActive(*model);
    TTestScreen* t = Screen();
    THtmlText* text = FindIn<THtmlText>(Choices(), "HTMLTextDomEI");
    const auto shown = [text] {
        return text->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("EQUA_0"))).value<QPixmap>();
    };
    const qreal width100 = text->document()->idealWidth();
    ASSERT_EQ(shown().deviceIndependentSize(), QSizeF(80, 12));
    for (const int level : {150, 200, 100}) {
        t->SetZoom(level);
        const QPixmap picture = shown();
        const qreal z = level / 100.0;
        // The laid-out picture grows with the text...
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(80 * z, 12 * z)) << level;
        EXPECT_NEAR(text->document()->idealWidth() - width100, 80 * (z - 1), 1.0) << level;
        // ...and holds a pixel for every pixel it covers on the screen: nothing is stretched when painted.
        EXPECT_EQ(picture.size(), (QSizeF(80 * z, 12 * z) * text->devicePixelRatioF()).toSize()) << level;
    }
    // The grid of ordering draws its items' pictures at the same size.
    t->SetZoom(200);
    t->SelectByProgram(3);
    TPageORD* o = FindIn<TPageORD>(t, "TabSheetORD");
    const int row = [o] {
        for (int r = 0; r < GridAOModel(o)->rowCount(); ++r)
            if (o->ItemMarkupAt(r).contains(QStringLiteral("EQUA_")))
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    const int tall = GridAODelegate(o)->HeightFor(o->ItemMarkupAt(row), QFont(), 400);
    t->SetZoom(100);
    EXPECT_GE(tall - GridAODelegate(o)->HeightFor(o->ItemMarkupAt(row), QFont(), 400), 36);
}

// What one online run of the six-kind test leaves: the answers file, what the server got, the
// progress lines and the score.
struct TRunTrace {
    QByteArray File;
    QByteArray Received;
    QList<int> Progress; // the percentages of the progress lines, in their order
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
        Timer("TimerDomanda")->setInterval(3600 * 1000);
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QString::number(server.port()));
        w.LaunchConnThread();
        auto* request = WelcomeControl<QPushButton>(QStringLiteral("ButtonRichiedi"));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(request->isEnabled(), 5000); }();
        QTest::mouseClick(request, Qt::LeftButton);
        EXPECT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("verdi anna")));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(int(Shared().CurrentQuestion), 1, 5000); }();
        Timer("TimerDomanda")->setInterval(3600 * 1000);
        Timer("TimerRispondi")->setInterval(3600 * 1000);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        TTestScreen* t = Screen();
        TPageEI* p = Choices();
        // Each treated question sends one progress line from its own exchange. The next confirm waits
        // for it: on a loaded machine the line of a quick confirm could otherwise still be waiting
        // for the link when the sending replaces it, and the two runs would differ by the scheduler.
        const auto progressLines = [&server] {
            int n = 0;
            for (const std::string& l : server.lines())
                n += CommandOf(l).rfind("ALIVE#", 0) == 0 ? 1 : 0;
            return n;
        };
        const auto confirmAndWait = [&] {
            const int before = progressLines();
            Confirm();
            [&] { QTRY_COMPARE_WITH_TIMEOUT(progressLines(), before + 1, 5000); }();
        };

        if (aids) {
            QTest::keyClick(RadioButtonRisp(p, 0), Qt::Key_T, Qt::ControlModifier);
            EXPECT_TRUE(t->ClockHidden());
            QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispD")), Qt::LeftButton);
            QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonBarraRispA")), Qt::LeftButton);
            t->ToggleKeySheet();
            t->ToggleKeySheet();
            // Zoomed by keys and buttons, past the top, and a step back later on.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(RadioButtonRisp(p, 0), Qt::Key_Plus, Qt::ControlModifier);
            for (int i = 0; i < 3; ++i)
                QTest::mouseClick(FindIn<QPushButton>(t, "ButtonZoomPiu"), Qt::LeftButton);
            EXPECT_EQ(t->Zoom(), 200);
        }
        w.TimerDomandaTimer();
        QTest::mouseClick(RadioButtonRisp(p, 3), Qt::LeftButton); // D, struck or not
        confirmAndWait();
        if (aids) {
            EXPECT_TRUE(t->ClockHidden());
            p->ToggleStrike(2);
            p->ToggleStrike(3);
            QTest::mouseClick(FindIn<QPushButton>(t, "ButtonZoomMeno"), Qt::LeftButton);
            EXPECT_EQ(t->Zoom(), 175);
        }
        QTest::mouseClick(SwitchRisp(p, 1), Qt::LeftButton);
        QTest::mouseClick(SwitchRisp(p, 2), Qt::LeftButton);
        w.TimerDomandaTimer();
        for (int question = 2; question <= 5; ++question)
            confirmAndWait();
        Confirm();
        FDialogs.AnswerMessage(TDialogResult::Ok); // no keyword inserted
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.EsitoInvio(), "LabelEsitoInvio")->text(),
                                      DisplayText(Tx().MsgAnswersSent), 8000);
        }();
        EXPECT_EQ(t->Zoom(), aids ? 175 : 100);
        trace.Received = cls.received();
        // The last progress line (100) races with the sending, which replaces the link: whether it
        // arrives is the scheduler's business, not the aids'.
        for (const std::string& l : server.lines())
            if (CommandOf(l).rfind("ALIVE#", 0) == 0 && CommandOf(l) != "ALIVE#100")
                trace.Progress << QString::fromStdString(CommandOf(l).substr(6)).toInt();
        trace.File = ReadWholeFile(Shared().AnswersFilePath);
        trace.Score = LastTestResult();
        FWindow.reset();
        QFile::remove(Shared().AnswersFilePath.get());
        QFile::remove(Shared().TestFilePath.get());
        return trace;
    }
};

// Without aids first: the zoom level is kept for the student, and the second run starts from it.
TEST_F(TComfortProof, TheAidsLeaveTheFileTheWireAndTheScoreAsTheyWere) {
    const TRunTrace plain = RunOnline(false);
    const TRunTrace aided = RunOnline(true);
    ASSERT_FALSE(plain.File.isEmpty());
    EXPECT_EQ(plain.Received, plain.File);
    EXPECT_EQ(aided.File, plain.File);
    EXPECT_EQ(aided.Received, plain.Received);
    // One progress line a treated question in both runs, each sent before the next confirm: the
    // figures rise at every line, and both runs tell the same ones.
    for (const TRunTrace* run : {&plain, &aided}) {
        EXPECT_EQ(run->Progress.size(), 5);
        EXPECT_EQ(std::adjacent_find(run->Progress.begin(), run->Progress.end(), std::greater_equal<int>()),
                  run->Progress.end());
        EXPECT_EQ(run->Progress.value(4), 83);
    }
    EXPECT_EQ(aided.Progress, plain.Progress);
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
