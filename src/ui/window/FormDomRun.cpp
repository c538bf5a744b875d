// The window's side of a test: opening the test screen (example test, local test, test from the
// server), the timers it routes to the screen, the result and the sending panel at the end.
#include "window/FormDom.h"
#include "window/ExamGuard.h"

#include "window/AccessScreen.h"
#include "dialogs/Dialogs.h"
#include "cards/OverlayPanels.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "base/SharedState.h"
#include "run/CandidateName.h"
#include "content/TestLoader.h"
#include "run/AnswersFile.h"
#include "run/Scoring.h"
#include "service/Texts.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

namespace {
// The example test of each language.
QString ExampleTestCode(int language) {
    // Language 1 and 2 have their own example test; any other value, 0 included, gets the English
    // one.
    switch (language) {
    case 1:
        return QStringLiteral("prova_it");
    case 2:
        return QStringLiteral("prova_pt");
    default:
        return QStringLiteral("prova_en");
    }
}
} // namespace

// --- opening the test screen

void TFormDom::AskCandidateName(std::function<void()> named, std::function<void()> none) {
    const QPointer<TFormDom> self(this);
    // The box opens empty, with no suggested name.
    Dialogs().AskText(Tx().QryNameTitle, Tx().QryNamePrompt, QString(),
                      [self, named = std::move(named), none = std::move(none)](bool accepted, const QString& text) {
                          if (!self)
                              return;
                          // A refusal or a blank name calls none when one was given; none may be
                          // an empty function.
                          if (!accepted || text.trimmed().isEmpty()) {
                              if (none)
                                  none();
                              return;
                          }
                          // The typed text goes through CandidateNameFromTyped before it is
                          // stored, and named runs only after that.
                          Shared().CandidateName.set(CandidateNameFromTyped(text));
                          named();
                      });
}

void TFormDom::ButtonProvaClick() {
    const QPointer<TFormDom> self(this);
    AskCandidateName([self] {
        TSharedState& s = Shared();
        // The example code replaces the current test code before the file paths are worked out
        // again from it.
        s.TestCode.set(ExampleTestCode(s.CurrentLanguage));
        RecomputeTestFilePaths();
        if (!LoadTestFile()) {
            // A file that cannot be loaded is reported by its path, and the test screen stays
            // closed.
            ShowErrorBox(FormatText(Tx().MsgListFileBad, {s.TestFilePath}));
            return;
        }
        self->PrepareTestScreen();
        // Offline mode is set only after a successful load, so a failed load leaves the mode as it
        // was.
        s.OfflineMode = true;
        s.CurrentQuestion = 1;
        self->Inizializza(1);
        self->ShowDomanda();
        // The second argument marks the example test; it is opened as new, not resumed.
        self->TestOpened(false, true);
    });
}

void TFormDom::Inizializza(int ndom) {
    FAccess->hide();
    // A new test starts with its result and sending cards put away.
    FEsito->hide();
    FEsitoInvio->hide();
    // ndom is the question number the test screen opens at.
    FTest->Inizializza(ndom);
}

void TFormDom::ShowDomanda() {
    // The welcome panel is hidden only if it has been made.
    if (FWelcome.IfMade())
        FWelcome->hide();
    RectangleOverlay->hide();
    // Focus moves to the page's first control only when a page exists and names one.
    if (QWidget* first = FTest->CurrentPage() ? FTest->CurrentPage()->FirstFocus() : nullptr)
        first->setFocus(Qt::OtherFocusReason);
}

// --- timers

void TFormDom::TimerDomandaTimer() {
    FTest->TimerDomandaTimer();
}

void TFormDom::TimerRispondiTimer() {
    FTest->TimerRispondiTimer();
}

void TFormDom::TimerSalvaTempTimer() {
    const TTestModel& test = Test();
    // The condition asks whether the timing in force is timed: the alternate flag when alternate
    // timing is used, the plain one otherwise.
    if ((!test.UseAltTiming && test.Timed) || (test.UseAltTiming && test.AltTimed))
        (void)SaveHistoryFile(); // tried again at the next tick when it fails
}

// --- the end

void TFormDom::TestEnded(TTestEnd how, bool byTimeExpiry) {
    TSharedState& s = Shared();
    // The guard is told whether the test ended online.
    if (FExam)
        FExam->TestEnded(how == TTestEnd::Online);
    if (how == TTestEnd::Offline) {
        // An offline test shows its result card only if the test allows it, and nothing is sent.
        MostraValutazione();
        FEsito->setVisible(Test().ShowResult);
        LayoutOverlays();
        return;
    }
    // TestFinished is what recovery reads to offer sending the answers again rather than finishing
    // the test.
    s.TestFinished = true;
    // The time history goes on being written after a whole-test expiry; a test that was finished
    // question by question stops it.
    if (!byTimeExpiry)
        TimerSalvaTemp->stop();
    MostraValutazione();
    ShowControlliEsito();
    StartWorker(TServerAction::CONNSEND);
}

void TFormDom::MostraValutazione() {
    // Correct and partial scores come from the last scoring, and the question counts come from the
    // loaded test.
    const TTestResult& r = LastTestResult();
    const TTestModel& test = Test();
    FEsito->ShowResult({.ScCorrect = r.ScCorrect,
                        .ScCount = test.ScCount,
                        .McTotal = r.McTotal,
                        .McPartial = r.McPartial,
                        .McCount = test.McCount,
                        .TxtTotal = r.TxtTotal,
                        .TxtPartial = r.TxtPartial,
                        .TxtCount = test.TxtCount,
                        .Skipped = r.SkippedTotal});
    // The question area makes room for the result under the overlay rectangle.
    FTest->HideQuestionArea();
    RectangleOverlay->show();
    ButtonMobileChiudiSys->hide();
    FWarning->hide();
    FConferma->hide();
    ShowLeaves();
}

void TFormDom::ShowControlliEsito() {
    FTest->HideQuestionPages();
    FEsito->setVisible(Test().ShowResult);
    // The sending card always shows, while the result card shows only when the test allows it.
    FEsitoInvio->show();
    if (FWelcome.IfMade())
        FWelcome->hide();
    FEsitoInvio->ShowSending(DisplayText(Tx().StatusSending), false);
    ShowLeaves();
    LayoutOverlays();
}

void TFormDom::ButtonInviaClick() {
    ShowControlliEsito();
    // Same screen as at the end of a test, with the sending line shown again with true before the
    // send is retried.
    FEsitoInvio->ShowSending(DisplayText(Tx().StatusSending), true);
    StartWorker(TServerAction::CONNSEND);
}
