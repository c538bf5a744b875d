// The update check from the window: Ctrl+8, the student's agreement, the busy indicator and the
// download progress, the outcome told by its box, and the start of a verified installer.
#include "FormDomUpdate.h"

#include "AccessScreen.h"
#include "Dialogs.h"
#include "FormDom.h"
#include "Widgets.h"
#include "app/SharedState.h"
#include "net/Connection.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>

// --- the progress panel

TUpdateProgress::TUpdateProgress(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("PanelUpdateDownload"));
    ProgressBarUpdate = new QProgressBar(this);
    ProgressBarUpdate->setObjectName(QStringLiteral("ProgressBarUpdate"));
    ProgressBarUpdate->setRange(0, 100);
    ProgressBarUpdate->setValue(0);
    ProgressBarUpdate->setTextVisible(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(ProgressBarUpdate);
    // Starts hidden; the first SetProgress places and shows it.
    hide();
    // Watches the window's resizes so the panel stays centred at the bottom while shown.
    window->installEventFilter(this);
}

void TUpdateProgress::SetProgress(qint64 received, qint64 total) {
    if (total > 0) {
        // The range is set again because an earlier call without a total may have left it at 0..0.
        ProgressBarUpdate->setRange(0, 100);
        // For example, 512 of 2048 bytes gives 25; the clamp keeps the value within 0..100 if more
        // arrives than was announced.
        ProgressBarUpdate->setValue(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
    } else {
        ProgressBarUpdate->setRange(0, 0); // the server did not say how much: it moves without a share
    }
    // Only the first call while hidden places, shows and raises the panel; later calls just update
    // the value.
    if (isHidden()) {
        Place();
        show();
        raise();
    }
}

bool TUpdateProgress::eventFilter(QObject* watched, QEvent* event) {
    // A hidden panel is left alone, since it is placed again when next shown.
    if (watched == parent() && event->type() == QEvent::Resize && !isHidden())
        Place();
    return QFrame::eventFilter(watched, event);
}

void TUpdateProgress::Place() {
    const QWidget* window = parentWidget();
    // The panel is at most 360 wide and sits 16 pixels in from each side on a narrower window. For
    // example, an 800×600 window and a height of 30 give x 220 and y 546.
    const int w = qMin(360, window->width() - 32);
    const int h = sizeHint().height();
    // qMax keeps the width from going negative on a window under 32 pixels wide.
    setGeometry((window->width() - w) / 2, window->height() - h - 24, qMax(0, w), h);
}

// --- the state of a check

TUpdateControl::TUpdateControl(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("UpdateControl"));
    // Parented to the window rather than to this control, so it lies over the window's contents.
    FProgress = new TUpdateProgress(window);
}

TUpdateControl* TUpdateControl::Of(QWidget* window) {
    // One control per window: it is found by its name among the window's direct children, or
    // created with the window as its parent and owner.
    if (auto* existing = window->findChild<TUpdateControl*>(QStringLiteral("UpdateControl"), Qt::FindDirectChildrenOnly))
        return existing;
    return new TUpdateControl(window);
}

TUpdateControl::~TUpdateControl() {
    // Cancels the download and joins the worker: no completion reaches a window that is going.
    delete FThread;
}

void TUpdateControl::Start(std::function<void(const TUpdateValues&)> completion) {
    // ConfigSource, when set, replaces the current configuration. The copy kept here is what
    // Config() later gives the installer start, so the same files are checked.
    FConfig = ConfigSource ? ConfigSource() : CurrentUpdateConfig();
    FProgress->ProgressBarUpdate->setAccessibleName(FConfig.InstallerFileName);
    FThread = new TUpdateThread(FConfig, this, std::move(completion));
    connect(FThread, &TUpdateThread::DownloadProgress, FProgress, &TUpdateProgress::SetProgress);
    // Clears FThread only if no newer thread has replaced it, and deletes the finished thread
    // through the event loop rather than inside its own signal.
    connect(FThread, &QThread::finished, this, [this, thread = FThread] {
        if (FThread == thread)
            FThread = nullptr;
        thread->deleteLater();
    });
    FThread->start();
}

// --- the window

void TFormDom::AggiornaExecute() {
    // An open connection stops the check with a warning before any control is made.
    if (FClient && FClient->isOpen()) {
        ShowWarningBox(Tx().MsgUpdateNotWhileConnecting);
        return;
    }
    TUpdateControl* control = TUpdateControl::Of(this);
    // One check at a time: a second would share the files of the first.
    if (control->Running())
        return;
    const QPointer<TFormDom> self(this);
    // QPointer self becomes null if the window is destroyed while a box waits, and each callback
    // then returns at once.
    AskOkCancel(TDialogKind::Information, Tx().MsgUpdateIntro, TDialogResult::Cancel, [self, control] {
        // Running is asked again when the answer comes, because the box is answered some time
        // after it was opened.
        if (!self || control->Running())
            return;
        self->ShowBusy(true);
        // Reset so a later check does not start from the previous download's share.
        control->Progress()->ProgressBarUpdate->setValue(0);
        control->Start([self, control](const TUpdateValues& v) {
            if (!self)
                return;
            self->ShowBusy(false);
            // The busy indicator and the panel end with every outcome, before its box appears.
            control->Progress()->hide();
            const QString installed = Shared().FileVersionText;
            switch (v.UpdateResult) {
            case TUpdateResult::Downloaded:
                // Ok is the default answer; a cancel runs nothing further.
                AskOkCancel(TDialogKind::Warning, FormatText(Tx().MsgUpdateAvailable, {installed, v.RemoteVersionText}),
                            TDialogResult::Ok, [self, control] {
                                if (!self)
                                    return;
                                // Checked again here: the file waited on disk while the student read.
                                const TLaunchOutcome launch = StartVerifiedInstaller(control->Config(), control->Starter);
                                if (!launch.Started) {
                                    ShowErrorBox(FormatText(Tx().MsgUpdateError, {launch.Error}));
                                    return;
                                }
                                // The window closes only once the installer has started; a failure
                                // keeps it open and shows the error.
                                self->close();
                            });
                break;
            case TUpdateResult::VersionFileFailed:
                ShowWarningBox(FormatText(Tx().MsgUpdateError, {v.UpdateMessage}));
                break;
            case TUpdateResult::VersionUnreadable:
                ShowErrorBox(Tx().MsgUpdateInfoUnreadable);
                break;
            case TUpdateResult::UpToDate:
                ShowInformationBox(FormatText(Tx().MsgUpdateNone, {installed}));
                break;
            case TUpdateResult::InstallerFailed:
                ShowErrorBox(FormatText(Tx().MsgUpdateError, {v.UpdateMessage}));
                break;
            }
        });
    });
}
