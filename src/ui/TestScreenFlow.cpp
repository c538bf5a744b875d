// The flow of a test on its screen: the time tick, the answer button, the confirm/skip card, the
// move to the next question, the last-minute warning and the end. The rules come from TTestRun;
// this file puts their outcomes on screen.
#include "TestScreen.h"

#include "Dialogs.h"
#include "OverlayPanels.h"
#include "QuestionPages.h"
#include "Style.h"
#include "UiText.h"
#include "app/SharedState.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVariantAnimation>

namespace {
constexpr int FadeMs = 500;
} // namespace

void TTestScreen::ShowSaveError() {
    // The whole-test expiry tries again every second: one box at a time, not a pile of them.
    if (FSaveErrorOpen)
        return;
    FSaveErrorOpen = true;
    const QPointer<TTestScreen> self(this);
    ShowErrorBox(Tx().MsgCannotSaveAnswers, [self] {
        if (self)
            self->FSaveErrorOpen = false;
    });
}

void TTestScreen::TimerDomandaTimer() {
    if (!FRunning)
        return;
    ApplyTickOutcome(FRun->Tick());
}

void TTestScreen::ApplyTickOutcome(const TTickOutcome& t) {
    if (t.StopTimer && FTimerDomanda)
        FTimerDomanda->stop();
    if (t.SaveFailed) {
        ShowSaveError();
        return;
    }
    if (t.OpenExpiredPanel)
        ShowConfermaSalta();
    if (t.End != TTestEnd::None) {
        ApplyEnd(t.End, true);
        return;
    }
    if (t.RefreshTime)
        ShowTimeDisplay();
    if (t.ShowLastMinute) {
        ShowWarningGlo();
        StartLastMinuteBlink();
    }
}

void TTestScreen::StartLastMinuteBlink() {
    LabelFissoTempo->clear();
    // The time fills the bar's left part, larger, blinking white and orange.
    LabelFissoTempo->hide();
    QFont f = LabelTempo->font();
    f.setPointSizeF(f.pointSizeF() + 10);
    LabelTempo->setFont(f);
    LabelTempo->setAlignment(Qt::AlignCenter);
    LabelTempo->setMinimumWidth(LabelTempo->minimumWidth() + 60);
    ColorAnimationTempo->start();
}

void TTestScreen::TimerRispondiTimer() {
    BitBtnRispondi->setEnabled(true);
    if (FTimerRispondi)
        FTimerRispondi->stop();
}

void TTestScreen::BitBtnRispondiClick() {
    if (!FRunning)
        return;
    FRun->AnswerPressed();
    ShowConfermaSalta();
}

void TTestScreen::FadeQuestionArea(bool dim) {
    for (QWidget* w : {static_cast<QWidget*>(PanelTextIstruz), static_cast<QWidget*>(BitBtnRispondi),
                       static_cast<QWidget*>(PageControlDomande)}) {
        if (dim)
            FadeTo(w, 0.5, FadeMs);
        else
            SetOpacity(w, 1.0);
    }
}

void TTestScreen::ShowConfermaSalta() {
    if (!FConferma)
        return;
    const bool expired = FRun->TimeExpired();
    // 1.-2.
    FConferma->ButtonAnnulla->setEnabled(!expired);
    FConferma->LabelTitConferma->setText(DisplayText(Tx().ConfirmPrompt[expired ? 1 : 0]));
    // 3.
    if (!FConferma->isVisible()) {
        QWidget* focus = focusWidget();
        FFocusBeforeCard = focus && isAncestorOf(focus) ? focus : nullptr;
    }
    FadeQuestionArea(true);
    BitBtnRispondi->setEnabled(false);
    PageControlDomande->setEnabled(false);
    // 4.
    const int k = Shared().CurrentQuestion;
    if (k >= 1 && k <= MaxQuestions && Test().QuestionOrder[k].Kind == KindMultiChoice)
        TabSheetEI->ShowBlindMarkers();
    // 5.
    PanelIMG->setEnabled(false);
    FConferma->setEnabled(true);
    FConferma->show();
    FConferma->raise();
    SetOpacity(FConferma, 0.0);
    FadeTo(FConferma, 1.0, FadeMs);
    // The card speaks first and takes the keyboard.
    FConferma->ButtonConferma->setFocus(Qt::OtherFocusReason);
    UpdateStripAccess();
}

void TTestScreen::HideConfermaSalta() {
    FadeQuestionArea(false);
    BitBtnRispondi->setEnabled(true);
    PageControlDomande->setEnabled(true);
    PanelIMG->setEnabled(!ImageIMG->isHidden());
    if (FConferma)
        FConferma->hide();
    UpdateStripAccess();
    if (FFocusBeforeCard && FFocusBeforeCard->isVisible() && FFocusBeforeCard->isEnabled())
        FFocusBeforeCard->setFocus(Qt::OtherFocusReason);
    else if (TQuestionPage* page = CurrentPage(); page && page->FirstFocus())
        page->FirstFocus()->setFocus(Qt::OtherFocusReason);
    FFocusBeforeCard = nullptr;
}

void TTestScreen::ButtonConfermaSaltaClick(int tag) {
    if (!FRunning)
        return;
    const bool confirm = tag == 0;
    HideConfermaSalta();
    if (tag == -1)
        return; // back to the question, its time goes on
    if (!confirm) {
        ProssimaDom(0); // a skip does not store what is on screen
        return;
    }
    TQuestionPage* page = CurrentPage();
    const TCodeSaveAns r = page ? page->SalvaScelte(Test(), Shared().CurrentQuestion) : TCodeSaveAns::OK;
    if (r == TCodeSaveAns::OK) {
        ProssimaDom(1);
        return;
    }
    const QPointer<TTestScreen> self(this);
    if (FRun->TimeExpired()) {
        ShowWarningBox(Tx().MsgKeywordsLostTimeUp);
        ProssimaDom(1);
        return;
    }
    AskOkCancel(TDialogKind::Warning, Tx().MsgKeywordsNotInserted, TDialogResult::Cancel, [self] {
        if (self)
            self->ProssimaDom(1);
    });
}

void TTestScreen::ProssimaDom(int flagConfer) {
    const int k = Shared().CurrentQuestion;
    const TNextOutcome out = FRun->ProssimaDom(flagConfer);
    if (out.Ignored)
        return;
    // The time may have run out while the keyword warning was open: that card belongs to the
    // question just recorded, not to the next one.
    if (FConferma && FConferma->isVisible())
        HideConfermaSalta();
    if (out.SendProgress)
        Q_EMIT WorkerRequested(TServerAction::SENDPERC);
    ColourTreatedCell(k);
    if (out.SaveFailed) {
        ShowSaveError();
        return;
    }
    if (out.Next > 0) {
        SelectByProgram(out.Next - 1);
        return;
    }
    if (out.End != TTestEnd::None)
        ApplyEnd(out.End, false);
}

void TTestScreen::ApplyEnd(TTestEnd how, bool byTimeExpiry) {
    EndOfTest();
    Q_EMIT TestEnded(how, byTimeExpiry);
}

void TTestScreen::EndOfTest() {
    FRunning = false;
    if (FTimerDomanda)
        FTimerDomanda->stop();
    if (FTimerRispondi)
        FTimerRispondi->stop();
    // A card left open would let a click record a question after the end.
    if (FConferma)
        FConferma->hide();
    if (FWarning)
        FWarning->hide();
    UpdateStripAccess();
    FadeQuestionArea(false);
}

void TTestScreen::ShowWarningGlo() {
    if (!FWarning)
        return;
    FadeQuestionArea(true);
    FWarning->setEnabled(true);
    FWarning->show();
    FWarning->raise();
    SetOpacity(FWarning, 0.0);
    FadeTo(FWarning, 1.0, FadeMs);
    if (!FConferma || !FConferma->isVisible()) {
        QWidget* focus = focusWidget();
        FFocusBeforeCard = focus && isAncestorOf(focus) ? focus : nullptr;
    }
    FWarning->ButtonOKWarn->setFocus(Qt::OtherFocusReason);
    UpdateStripAccess();
}

void TTestScreen::HideWarningGlo() {
    FadeQuestionArea(false);
    BitBtnRispondi->setEnabled(true);
    PageControlDomande->setEnabled(true);
    PanelIMG->setEnabled(!ImageIMG->isHidden());
    if (FWarning)
        FWarning->hide();
    UpdateStripAccess();
    if (FConferma && FConferma->isVisible()) {
        // The warning lay over the confirm card: the card is what the student goes back to.
        FadeQuestionArea(true);
        BitBtnRispondi->setEnabled(false);
        PageControlDomande->setEnabled(false);
        FConferma->ButtonConferma->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (FFocusBeforeCard && FFocusBeforeCard->isVisible() && FFocusBeforeCard->isEnabled())
        FFocusBeforeCard->setFocus(Qt::OtherFocusReason);
    FFocusBeforeCard = nullptr;
}
