#include "dialogs/Dialogs.h"

#include "look/Style.h"
#include "look/LookStyle.h"
#include "look/UiText.h"
#include "base/SharedState.h"
#include "service/Texts.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Set by SetDialogs; while it is null, Qt's boxes are in force.
IDialogs* CurrentOverride = nullptr;

// Built on first use and kept for the program's life, so a parent window set once holds for every
// later box.
TQtDialogs& QtDialogs() {
    static TQtDialogs dialogs;
    return dialogs;
}

// An empty caption in the shared state falls back to a fixed title, so a box never shows a blank
// title bar.
QString BoxTitle() {
    const QString caption = Shared().AppCaption;
    return caption.isEmpty() ? QStringLiteral("Kalmiro Zentiqa CLIENT") : caption;
}

} // namespace

void TQtDialogs::ShowMessage(TDialogKind kind, const QString& text, TDialogButtons buttons,
                             TDialogResult defaultButton, TMessageDone done) {
    auto* box = new QMessageBox(FParent.data());
    SetSurface(box, TSurface::Box);
    // The box frees itself once closed, so nothing else has to hold or delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(BoxTitle());
    // A candidate's name or a server's text may hold tags: shown as typed, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(DisplayText(text));
    box->setIcon(kind == TDialogKind::Error     ? QMessageBox::Critical
                 : kind == TDialogKind::Warning ? QMessageBox::Warning
                                                : QMessageBox::Information);
    if (buttons == TDialogButtons::OkCancel) {
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Any default other than Ok selects Cancel, and Escape presses Cancel, so dismissing the
        // box counts as a refusal.
        box->setDefaultButton(defaultButton == TDialogResult::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        // With a single button, Escape presses Ok as well, so done receives Ok however the box is
        // dismissed.
        box->setEscapeButton(QMessageBox::Ok);
    }
    // The messages tell the student which button to press by its caption in the language in force.
    const TTextTable& t = Tx();
    box->button(QMessageBox::Ok)->setText(t.CapOK);
    // Only OkCancel boxes have a Cancel button, hence the null check.
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
        cancel->setText(t.CapCancel);
    // Without a parent window the box blocks the whole application instead of one window.
    if (!FParent)
        box->setWindowModality(Qt::ApplicationModal);
    // Counted before the box opens, so BoxOpen is already true when it appears; the finished
    // handler undoes the count.
    ++FOpen;
    QObject::connect(box, &QDialog::finished, box, [this, box, done = std::move(done)](int) {
        --FOpen;
        // The result comes from the clicked button, not the int code; anything other than Ok,
        // including no click, reports Cancel.
        const bool ok = box->clickedButton() == box->button(QMessageBox::Ok);
        if (done)
            done(ok ? TDialogResult::Ok : TDialogResult::Cancel);
    });
    box->open();
}

void TQtDialogs::AskText(const QString& title, const QString& prompt, const QString& initialText,
                         TInputDone done) {
    AskInput(title, prompt, initialText, false, std::move(done));
}

void TQtDialogs::AskPassword(const QString& title, const QString& prompt, TInputDone done) {
    AskInput(title, prompt, QString(), true, std::move(done));
}

void TQtDialogs::AskInput(const QString& title, const QString& prompt, const QString& initialText, bool secret,
                          TInputDone done) {
    auto* box = new QInputDialog(FParent.data());
    SetSurface(box, TSurface::Box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInputMode(QInputDialog::TextInput);
    if (secret)
        box->setTextEchoMode(QLineEdit::Password);
    box->setWindowTitle(DisplayText(title));
    box->setLabelText(DisplayText(prompt));
    // QInputDialog builds its labels itself; switching every child label to plain text keeps tags
    // in the prompt literal.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box->setTextValue(initialText);
    box->setOkButtonText(Tx().CapOK);
    box->setCancelButtonText(Tx().CapCancel);
    box->setMinimumWidth(400); // room for a full name or an address at a glance
    if (!FParent)
        box->setWindowModality(Qt::ApplicationModal);
    ++FOpen;
    QObject::connect(box, &QDialog::finished, box, [this, box, initialText, done = std::move(done)](int result) {
        --FOpen;
        const bool accepted = result == QDialog::Accepted;
        // On cancel the callback gets initialText back, not what was typed; for AskPassword that
        // is an empty string.
        if (done)
            done(accepted, accepted ? box->textValue() : initialText);
    });
    box->open();
}

// The cast gives both arms of the conditional the interface type.
IDialogs& Dialogs() {
    return CurrentOverride ? *CurrentOverride : static_cast<IDialogs&>(QtDialogs());
}

void SetDialogs(IDialogs* dialogs) {
    CurrentOverride = dialogs;
}

// Always sets the parent of Qt's boxes, even while a test override is installed.
void SetDialogParentWindow(QWidget* window) {
    QtDialogs().SetParentWindow(window);
}

namespace {
// Callers that need no result get a callback without arguments; the result is dropped because the
// only button is Ok.
void ShowOne(TDialogKind kind, const QString& text, std::function<void()> done) {
    Dialogs().ShowMessage(kind, text, TDialogButtons::Ok, TDialogResult::Ok,
                          [done = std::move(done)](TDialogResult) {
                              if (done)
                                  done();
                          });
}
} // namespace

void ShowErrorBox(const QString& text, std::function<void()> done) {
    ShowOne(TDialogKind::Error, text, std::move(done));
}

void ShowWarningBox(const QString& text, std::function<void()> done) {
    ShowOne(TDialogKind::Warning, text, std::move(done));
}

void ShowInformationBox(const QString& text, std::function<void()> done) {
    ShowOne(TDialogKind::Information, text, std::move(done));
}

// Cancel, and anything that counts as Cancel, runs nothing.
void AskOkCancel(TDialogKind kind, const QString& text, TDialogResult defaultButton, std::function<void()> onOk) {
    Dialogs().ShowMessage(kind, text, TDialogButtons::OkCancel, defaultButton,
                          [onOk = std::move(onOk)](TDialogResult r) {
                              if (r == TDialogResult::Ok && onOk)
                                  onOk();
                          });
}
