// The update check from the window: Ctrl+8 (told plainly when this copy has no maker's key), the
// student's agreement, the wait and the download progress, the outcome told by its box, and the
// start of a verified installer.
#include "window/FormDomUpdate.h"

#include "dialogs/Dialogs.h"
#include "window/FormDom.h"
#include "look/Widgets.h"
#include "look/LookStyle.h"
#include "base/ProgramLaunch.h"
#include "base/SharedState.h"
#include "net/Connection.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>

// --- the wait panel

TUpdateWaitPanel::TUpdateWaitPanel(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("PanelUpdateWait"));
    SetSurface(this, TSurface::WaitPanel);
    AniIndicatorWaitUpd = new TBusyIndicator(QStringLiteral("AniIndicatorWaitUpdCheck"), this);
    AniIndicatorWaitUpd->setFixedSize(34, 34);
    ProgressBarUpdate = new QProgressBar(this);
    ProgressBarUpdate->setObjectName(QStringLiteral("ProgressBarUpdate"));
    ProgressBarUpdate->setRange(0, 100);
    ProgressBarUpdate->setValue(0);
    ProgressBarUpdate->setTextVisible(true);
    ProgressBarUpdate->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(AniIndicatorWaitUpd);
    layout->addWidget(ProgressBarUpdate, 1);
    hide();
    window->installEventFilter(this);
}

void TUpdateWaitPanel::Begin() {
    ProgressBarUpdate->hide();
    ProgressBarUpdate->setRange(0, 100);
    ProgressBarUpdate->setValue(0);
    AniIndicatorWaitUpd->SetRunning(true);
    show();
    Place();
    raise();
}

void TUpdateWaitPanel::SetProgress(qint64 received, qint64 total) {
    if (total > 0) {
        ProgressBarUpdate->setRange(0, 100);
        ProgressBarUpdate->setValue(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
    } else {
        ProgressBarUpdate->setRange(0, 0); // the server did not say how much: it moves without a share
    }
    if (ProgressBarUpdate->isHidden()) {
        ProgressBarUpdate->show();
        Place();
    }
    if (isHidden())
        show();
    raise();
}

void TUpdateWaitPanel::End() {
    AniIndicatorWaitUpd->SetRunning(false);
    hide();
}

void TUpdateWaitPanel::NameDownload(const QString& fileName) {
    ProgressBarUpdate->setAccessibleName(fileName);
}

bool TUpdateWaitPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && !isHidden())
        Place();
    return QFrame::eventFilter(watched, event);
}

void TUpdateWaitPanel::Place() {
    const QWidget* window = parentWidget();
    // The indicator alone while the version is looked at; room for the bar once the installer comes.
    const int w = ProgressBarUpdate->isHidden() ? sizeHint().width() : qMin(360, window->width() - 32);
    const int h = sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - 24, qMax(0, w), h);
}

// --- the state of a check

TUpdateControl::TUpdateControl(QWidget* window) : QObject(window), FWindow(window) {
    setObjectName(QStringLiteral("UpdateControl"));
}

TUpdateWaitPanel* TUpdateControl::WaitPanel() {
    // Made on the first check: the window's start builds only what the access screen shows.
    if (!FWait)
        FWait = new TUpdateWaitPanel(FWindow);
    return FWait;
}

TUpdateControl::~TUpdateControl() {
    // Cancels the download and joins the worker: no completion reaches a window that is going.
    delete FThread;
}

void TUpdateControl::Start(TUpdateConfig config, std::function<void(const TUpdateValues&)> completion) {
    FConfig = std::move(config);
    WaitPanel()->NameDownload(FConfig.InstallerFileName);
    FThread = new TUpdateThread(FConfig, this, std::move(completion));
    connect(FThread, &TUpdateThread::DownloadProgress, FWait, &TUpdateWaitPanel::SetProgress);
    connect(FThread, &TUpdateThread::Ended, this, [this, thread = FThread] {
        if (FThread == thread)
            FThread = nullptr;
        thread->deleteLater();
    });
    FThread->Start();
}

// --- the window

void TFormDom::AggiornaExecute() {
    // Exam mode starts nothing outside the client: nothing is downloaded for an installer that
    // could not open. The school's package brings updates to these workstations.
    if (!OutsideProgramsAllowed()) {
        ShowInformationBox(Tx().MsgExamUpdateOff);
        return;
    }
    if (FClient && FClient->isOpen()) {
        ShowWarningBox(Tx().MsgUpdateNotWhileConnecting);
        return;
    }
    TUpdateControl* control = FUpdate;
    // One check at a time: a second would share the files of the first.
    if (control->Running())
        return;
    TUpdateConfig config = control->ConfigSource ? control->ConfigSource() : CurrentUpdateConfig();
    // Without the maker's key no release could be believed: the student is told so, nothing is fetched.
    if (config.PublicKey.trimmed().isEmpty()) {
        ShowInformationBox(Tx().MsgUpdateNotSetUp);
        return;
    }
    if (const QString keyProblem = CheckUpdatePublicKey(config.PublicKey); !keyProblem.isEmpty()) {
        ShowErrorBox(FormatText(Tx().MsgUpdateError, {keyProblem}));
        return;
    }
    const QPointer<TFormDom> self(this);
    AskOkCancel(TDialogKind::Information, Tx().MsgUpdateIntro, TDialogResult::Cancel,
                [self, control, config = std::move(config)] {
        if (!self || control->Running())
            return;
        // The wait is shown over whatever the student has in front, not on one screen's header.
        control->WaitPanel()->Begin();
        control->Start(config, [self, control](const TUpdateValues& v) {
            if (!self)
                return;
            control->WaitPanel()->End();
            const QString installed = Shared().FileVersionText;
            switch (v.UpdateResult) {
            case TUpdateResult::Downloaded:
                AskOkCancel(TDialogKind::Warning, FormatText(Tx().MsgUpdateAvailable, {installed, v.RemoteVersionText}),
                            TDialogResult::Ok, [self, control] {
                                if (!self)
                                    return;
                                // Checked again here: the files waited on disk while the student read.
                                const TLaunchOutcome launch = StartVerifiedInstaller(control->Config(), control->Starter);
                                if (!launch.Started) {
                                    ShowErrorBox(FormatText(Tx().MsgUpdateError, {launch.Error}));
                                    return;
                                }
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
            case TUpdateResult::CannotCheck:
                ShowWarningBox(FormatText(Tx().MsgUpdateCannotCheck, {v.UpdateMessage}));
                break;
            }
        });
    });
}
