/*
 * Records every box the code asks for instead of showing it, and lets a test answer those boxes
 * later in a scripted order. FShown is the full history of each box's texts and buttons. FPending
 * holds the boxes still open; each entry points into FShown by index and carries that box's
 * callback. An answer goes to the newest open box of the matching sort, message or input, removes
 * it from the pending list and then runs its callback.
 */
#include "dialogs/ScriptedDialogs.h"

// Installs itself as the boxes in force for its lifetime; the destructor puts Qt's boxes back.
TScriptedDialogs::TScriptedDialogs() {
    SetDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs() {
    SetDialogs(nullptr);
}

void TScriptedDialogs::ShowMessage(TDialogKind kind, const QString& text, TDialogButtons buttons,
                                   TDialogResult defaultButton, TMessageDone done) {
    TShownBox box;
    box.Kind = kind;
    box.Text = text;
    box.Buttons = buttons;
    box.DefaultButton = defaultButton;
    FShown.push_back(box);
    // The index is taken after push_back, so it points at the box just stored; FShown only grows,
    // so the index stays valid.
    FPending.push_back({FShown.size() - 1, std::move(done), {}});
}

void TScriptedDialogs::AskText(const QString& title, const QString& prompt, const QString& initialText,
                               TInputDone done) {
    TShownBox box;
    box.IsInput = true;
    box.Title = title;
    box.Prompt = prompt;
    box.InitialText = initialText;
    box.Buttons = TDialogButtons::OkCancel;
    FShown.push_back(box);
    FPending.push_back({FShown.size() - 1, {}, std::move(done)});
}

void TScriptedDialogs::AskPassword(const QString& title, const QString& prompt, TInputDone done) {
    AskText(title, prompt, QString(), std::move(done));
    // Marked after AskText has pushed the record, so back() is this password box.
    FShown.back().IsPassword = true;
}

// Counts only unanswered boxes, so BoxOpen turns false as answers come in.
int TScriptedDialogs::OpenCount() const {
    return static_cast<int>(FPending.size());
}

bool TScriptedDialogs::AnswerMessage(TDialogResult result) {
    // Walks from newest to oldest and skips input boxes, so the message opened last is the one
    // answered.
    for (auto it = FPending.rbegin(); it != FPending.rend(); ++it) {
        if (FShown[it->Index].IsInput)
            continue;
        TPending p = std::move(*it);
        // std::next(it).base() is the forward iterator for the same element. The entry is removed
        // before the callback runs, so a callback that opens a new box or reads OpenCount sees
        // this box as closed.
        FPending.erase(std::next(it).base());
        FShown[p.Index].Open = false;
        // A one-button box can only give Ok, whatever result the test asked for.
        if (FShown[p.Index].Buttons == TDialogButtons::Ok)
            result = TDialogResult::Ok;
        if (p.MessageDone)
            p.MessageDone(result);
        return true;
    }
    return false;
}

// Answers the newest open message with its own default button; returns false when no message is
// open.
bool TScriptedDialogs::AnswerMessageDefault() {
    for (auto it = FPending.rbegin(); it != FPending.rend(); ++it)
        if (!FShown[it->Index].IsInput)
            return AnswerMessage(FShown[it->Index].DefaultButton);
    return false;
}

bool TScriptedDialogs::AnswerInput(bool accepted, const QString& text) {
    for (auto it = FPending.rbegin(); it != FPending.rend(); ++it) {
        if (!FShown[it->Index].IsInput)
            continue;
        TPending p = std::move(*it);
        FPending.erase(std::next(it).base());
        FShown[p.Index].Open = false;
        if (p.InputDone)
            p.InputDone(accepted, accepted ? text : FShown[p.Index].InitialText);
        return true;
    }
    return false;
}
