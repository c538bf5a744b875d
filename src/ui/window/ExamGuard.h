// Exam mode on the window: full screen and frameless from the start and kept so, no closing while a
// test is in course, and every time the student leaves the test window noticed, told and logged.
// It also notes what else the room should know (more screens, a virtual machine, a program sharing
// the screen), reported only, and empties the clipboard at a test's start and end. It adds to the
// window's own rules and changes none of them; nothing of it reaches the answers file or the class
// server. Made only in exam mode: without it the window is as it always was.
//
// The keyboard is never grabbed, on X11 either: a grab does not keep the mouse from another window
// (the leave is noticed either way), it would take the keys from the program's own boxes and from a
// screen reader, and a client that hangs while it holds one takes the whole desktop's keyboard with
// it. The strong lock is the exam session, where no other program runs.
#pragma once

#include "run/LeaveLog.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;
class QWidget;
class TExamNoticePanel;

// How often and how long the window was left, and what else was noticed, as the panels show it.
struct TLeaveTotals {
    int Count = 0;
    int64_t TotalMs = 0;
    TNoticeSummary Noticed;
};

// "Noticed: 2 screens; x11vnc running." in the language in force; empty when nothing was.
QString NoticedText(const TNoticeSummary& noticed);

class TExamGuard : public QObject {
    Q_OBJECT
public:
    // notice gives the card that tells the student: made when make is true, else only if it exists.
    TExamGuard(QWidget* window, std::function<TExamNoticePanel*(bool make)> notice);

    // Where the room's probes read /sys and /proc, and how many screens there are: tests give their own.
    void SetProbes(const QString& sysRoot, const QString& procRoot, std::function<int()> screenCount);

    // Frameless and full screen: called before the window is first shown.
    void LockWindow();

    // A test opens on screen; a resumed one keeps the leaves of its earlier run. The clipboard is
    // emptied and what the room should know is noted in the log.
    void TestStarted(bool resumed);
    // The test's end (the clipboard is emptied again). Online the answers are still on their way: closing waits for the outcome.
    void TestEnded(bool online);
    // The sending is over (sent or saved locally).
    void SendingOver();
    bool TestInCourse() const { return FPhase == TPhase::Running; }

    // A request to close the window: true when it is refused, and the student is told why.
    bool RefuseClose();

    // The application gained or lost the activation (Qt's signal; tests call it directly).
    void ApplicationStateChange(Qt::ApplicationState state);
    // A screen was added or removed.
    void ScreensChanged();

    // The leaves of the test whose answers file is answersPath: the log in course, or the one on disk.
    TLeaveTotals TotalsFor(const QString& answersPath) const;
    const TLeaveLog& Log() const { return FLog; }
    // Says what was noticed to a screen reader, on the widget where gives once the panels of the
    // test's end are up: the calls of one end of a test come as one.
    void SayNoticed(std::function<QWidget*()> where, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TPhase { None, Running, Sending };
    void RestoreFullScreen();
    void CoverScreen();
    void ShowNotice(const QString& text);
    void HideNotice();
    void NoteRoom();
    void NoteScreens();
    void Note(TNoticeKind kind, const QString& detail);

    QWidget* FWindow;
    std::function<TExamNoticePanel*(bool make)> FNotice;
    TPhase FPhase = TPhase::None;
    TLeaveLog FLog;
    QElapsedTimer FSteady;
    bool FRestoreAsked = false; // full screen asked back, not granted yet
    QString FSysRoot = QStringLiteral("/sys");
    QString FProcRoot = QStringLiteral("/proc");
    std::function<int()> FScreenCount;
    QTimer* FSayTimer = nullptr;
    std::function<QWidget*()> FSayWhere;
    QString FSayText;
};
