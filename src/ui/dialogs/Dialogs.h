// Message boxes and input boxes of the window, behind one seam: the program uses Qt's window-modal
// boxes, tests install a scripted stand-in. Every box reports through a completion callback; none
// runs a nested event loop, so a handler never continues while its box is open.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

enum class TDialogKind { Information, Warning, Error };
enum class TDialogButtons { Ok, OkCancel };
enum class TDialogResult { Ok, Cancel };

using TMessageDone = std::function<void(TDialogResult)>;
// accepted is false when the box was cancelled; text then holds the initial text, as it does for
// an input box that is closed without typing.
using TInputDone = std::function<void(bool accepted, const QString& text)>;

class IDialogs {
public:
    virtual ~IDialogs() = default;
    virtual void ShowMessage(TDialogKind kind, const QString& text, TDialogButtons buttons,
                             TDialogResult defaultButton, TMessageDone done) = 0;
    virtual void AskText(const QString& title, const QString& prompt, const QString& initialText,
                         TInputDone done) = 0;
    // A secret typed without showing it (the school's quit password); text is empty when cancelled.
    virtual void AskPassword(const QString& title, const QString& prompt, TInputDone done) = 0;
    // Boxes shown and not yet closed.
    virtual int OpenCount() const = 0;
};

// Qt's boxes, opened with open() on the given parent window (application-modal without one). Their
// texts are plain text: tags in a name or a server's text are shown as they are.
class TQtDialogs : public IDialogs {
public:
    void SetParentWindow(QWidget* window) { FParent = window; }
    void ShowMessage(TDialogKind kind, const QString& text, TDialogButtons buttons, TDialogResult defaultButton,
                     TMessageDone done) override;
    void AskText(const QString& title, const QString& prompt, const QString& initialText, TInputDone done) override;
    void AskPassword(const QString& title, const QString& prompt, TInputDone done) override;
    int OpenCount() const override { return FOpen; }

private:
    void AskInput(const QString& title, const QString& prompt, const QString& initialText, bool secret,
                  TInputDone done);
    QPointer<QWidget> FParent;
    int FOpen = 0;
};

// The boxes in force: Qt's unless a test installed its own (nullptr goes back to Qt's).
IDialogs& Dialogs();
// A box is open. Its modality stops the mouse and the keyboard, not an assistive tool that presses
// a button by its accessible action: the handlers that would act behind a box ask this first.
inline bool BoxOpen() { return Dialogs().OpenCount() > 0; }
void SetDialogs(IDialogs* dialogs);
// The parent window of Qt's boxes (the main window sets itself).
void SetDialogParentWindow(QWidget* window);

// One-button boxes of the given kind.
void ShowErrorBox(const QString& text, std::function<void()> done = {});
void ShowWarningBox(const QString& text, std::function<void()> done = {});
void ShowInformationBox(const QString& text, std::function<void()> done = {});
// OK and Cancel with the stated default; onOk runs only when OK was chosen.
void AskOkCancel(TDialogKind kind, const QString& text, TDialogResult defaultButton, std::function<void()> onOk);
