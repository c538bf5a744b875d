// A stand-in for the dialog seam, for tests: it records every box asked for and keeps it open until
// the test answers it. Installs itself for its lifetime.
#pragma once

#include "dialogs/Dialogs.h"

#include <vector>

struct TShownBox {
    bool IsInput = false;
    bool IsPassword = false; // an input box that hides what is typed
    TDialogKind Kind = TDialogKind::Information;
    QString Text;
    TDialogButtons Buttons = TDialogButtons::Ok;
    TDialogResult DefaultButton = TDialogResult::Ok;
    QString Title, Prompt, InitialText; // input boxes
    bool Open = true;
};

class TScriptedDialogs : public IDialogs {
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    void ShowMessage(TDialogKind kind, const QString& text, TDialogButtons buttons, TDialogResult defaultButton,
                     TMessageDone done) override;
    void AskText(const QString& title, const QString& prompt, const QString& initialText, TInputDone done) override;
    void AskPassword(const QString& title, const QString& prompt, TInputDone done) override;

    // Every box asked for, oldest first.
    const std::vector<TShownBox>& Shown() const { return FShown; }
    const TShownBox* Last() const { return FShown.empty() ? nullptr : &FShown.back(); }
    int OpenCount() const override;

    // Answer the newest open box (the one on top). False when none of that sort is open.
    bool AnswerMessage(TDialogResult result);
    bool AnswerMessageDefault();
    bool AnswerInput(bool accepted, const QString& text = {});

private:
    struct TPending {
        size_t Index;
        TMessageDone MessageDone;
        TInputDone InputDone;
    };
    std::vector<TShownBox> FShown;
    std::vector<TPending> FPending;
};
