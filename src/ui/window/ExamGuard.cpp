#include "window/ExamGuard.h"

#include "cards/OverlayPanels.h"
#include "base/SharedState.h"
#include "exam/RoomProbes.h"
#include "look/Announce.h"
#include "service/Texts.h"

#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

// The clipboard and the X selection, emptied: nothing copied before the test is pasted into it, and
// nothing of the test is left to paste elsewhere after it.
void EmptyClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->clear(QClipboard::Selection);
}

} // namespace

QString NoticedText(const TNoticeSummary& noticed) {
    if (noticed.IsEmpty())
        return {};
    const TTextTable& t = Tx();
    QStringList parts;
    if (noticed.Screens > 1)
        parts << FormatText(t.MsgExamNoticedScreens, {QString::number(noticed.Screens)});
    for (const QString& machine : noticed.Machines)
        parts << (machine == QLatin1String("unknown") ? t.CapExamNoticedMachine
                                                      : FormatText(t.MsgExamNoticedMachine, {machine}));
    for (const QString& program : noticed.Programs)
        parts << FormatText(t.MsgExamNoticedRunning, {program});
    return FormatText(t.MsgExamNoticed, {parts.join(QStringLiteral("; "))});
}

TExamGuard::TExamGuard(QWidget* window, std::function<TExamNoticePanel*(bool make)> notice)
    : QObject(window), FWindow(window), FNotice(std::move(notice)) {
    FSteady.start();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TExamGuard::ApplicationStateChange);
    connect(qApp, &QGuiApplication::screenAdded, this, &TExamGuard::ScreensChanged);
    connect(qApp, &QGuiApplication::screenRemoved, this, &TExamGuard::ScreensChanged);
    window->installEventFilter(this);
    FScreenCount = [] { return int(QGuiApplication::screens().size()); };
    FSayTimer = new QTimer(this);
    FSayTimer->setSingleShot(true);
    FSayTimer->setInterval(0);
    connect(FSayTimer, &QTimer::timeout, this, [this] {
        if (QWidget* where = FSayWhere ? FSayWhere() : nullptr)
            AnnounceToReader(where, FSayText);
    });
}

void TExamGuard::SayNoticed(std::function<QWidget*()> where, const QString& text) {
    FSayWhere = std::move(where);
    FSayText = text;
    FSayTimer->start();
}

void TExamGuard::SetProbes(const QString& sysRoot, const QString& procRoot, std::function<int()> screenCount) {
    FSysRoot = sysRoot;
    FProcRoot = procRoot;
    FScreenCount = std::move(screenCount);
}

void TExamGuard::LockWindow() {
    FWindow->setWindowFlag(Qt::FramelessWindowHint, true);
    FWindow->setWindowState((FWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    CoverScreen();
}

// Without a window manager (a bare X server), or under a compositor that keeps the size a client
// gives (a kiosk), nobody applies the full-screen state: the window takes its screen's size itself.
// A window manager that places it still has the last word.
void TExamGuard::CoverScreen() {
    if (const QScreen* screen = FWindow->screen() ? FWindow->screen() : QGuiApplication::primaryScreen())
        FWindow->setGeometry(screen->geometry());
}

void TExamGuard::TestStarted(bool resumed) {
    FLog.Open(LeaveLogPath(Shared().AnswersFilePath.get()), resumed);
    FPhase = TPhase::Running;
    HideNotice();
    EmptyClipboard();
    NoteRoom();
    // A test that opens while the student is elsewhere (the request was sent, then another window
    // taken): the leave starts now.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        FLog.Left(QDateTime::currentDateTime(), FSteady.elapsed(), Shared().CurrentQuestion, TLeaveCause::Focus);
}

void TExamGuard::TestEnded(bool online) {
    // A leave in course when the time runs out ends with the test.
    (void)FLog.Returned(FSteady.elapsed());
    FPhase = online ? TPhase::Sending : TPhase::None;
    HideNotice();
    EmptyClipboard();
}

// What the room should know, in the log beside the leaves; the panels say it at the end. Reported
// only: peers that lock a student out on such a finding lock honest students out on false alarms.
void TExamGuard::NoteRoom() {
    NoteScreens();
    if (const auto machine = FindVirtualMachine(FSysRoot, FProcRoot))
        Note(TNoticeKind::Machine, machine->Name + QStringLiteral(" (") + machine->Evidence + QLatin1Char(')'));
    for (const QString& program : FindRemotePrograms(FProcRoot, getuid()))
        Note(TNoticeKind::Remote, program);
}

void TExamGuard::NoteScreens() {
    const int screens = FScreenCount ? FScreenCount() : 1;
    if (screens > 1)
        Note(TNoticeKind::Screens, QString::number(screens));
}

void TExamGuard::Note(TNoticeKind kind, const QString& detail) {
    (void)FLog.Noticed({QDateTime::currentDateTime(), Shared().CurrentQuestion, kind, detail});
}

void TExamGuard::SendingOver() {
    if (FPhase == TPhase::Sending)
        FPhase = TPhase::None;
}

bool TExamGuard::RefuseClose() {
    if (FPhase == TPhase::None)
        return false;
    ShowNotice(Tx().MsgExamCloseRefused);
    return true;
}

void TExamGuard::ApplicationStateChange(Qt::ApplicationState state) {
    if (FPhase != TPhase::Running)
        return;
    if (state != Qt::ApplicationActive) {
        FLog.Left(QDateTime::currentDateTime(), FSteady.elapsed(), Shared().CurrentQuestion, TLeaveCause::Focus);
        return;
    }
    if (const auto leave = FLog.Returned(FSteady.elapsed())) {
        RestoreFullScreen();
        ShowNotice(FormatText(Tx().MsgExamLeftWindow, {leave->Start.toString(QStringLiteral("HH:mm")),
                                                      LeaveLengthText(leave->LengthMs)}));
    }
}

void TExamGuard::ScreensChanged() {
    if (FPhase != TPhase::Running || FLog.Away())
        return; // a change while the student is away belongs to that leave
    const QDateTime now = QDateTime::currentDateTime();
    if (!FLog.Left(now, FSteady.elapsed(), Shared().CurrentQuestion, TLeaveCause::Screen))
        return;
    (void)FLog.Returned(FSteady.elapsed());
    NoteScreens();
    // The window covers the screen it is on now.
    CoverScreen();
    ShowNotice(FormatText(Tx().MsgExamScreenChanged, {now.toString(QStringLiteral("HH:mm"))}));
}

TLeaveTotals TExamGuard::TotalsFor(const QString& answersPath) const {
    const QString path = LeaveLogPath(answersPath);
    if (FLog.IsOpen() && FLog.Path() == path)
        return {FLog.Count(), FLog.TotalMs(), SummariseNotices(FLog.Notices())};
    TLeaveLog read;
    read.Read(path);
    return {read.Count(), read.TotalMs(), SummariseNotices(read.Notices())};
}

bool TExamGuard::eventFilter(QObject* watched, QEvent* event) {
    // Leaving full screen or minimising is undone, from the event loop (the state change is still
    // being delivered). A compositor that answers the undo with the same state again (a kiosk that
    // keeps its one window maximised) is left to it: the window asks once, it does not fight.
    if (watched == FWindow && event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates state = FWindow->windowState();
        if ((state & Qt::WindowFullScreen) && !(state & Qt::WindowMinimized)) {
            FRestoreAsked = false;
        } else if (!FRestoreAsked) {
            FRestoreAsked = true;
            QTimer::singleShot(0, this, &TExamGuard::RestoreFullScreen);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TExamGuard::RestoreFullScreen() {
    const Qt::WindowStates state = FWindow->windowState();
    if ((state & Qt::WindowFullScreen) && !(state & Qt::WindowMinimized))
        return;
    FWindow->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    CoverScreen();
    if (FWindow->isVisible()) {
        FWindow->raise();
        FWindow->activateWindow();
    }
}

void TExamGuard::ShowNotice(const QString& text) {
    FNotice(true)->ShowNotice(text);
}

void TExamGuard::HideNotice() {
    if (TExamNoticePanel* notice = FNotice(false))
        notice->hide();
}
