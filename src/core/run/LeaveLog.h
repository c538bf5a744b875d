// The times the student left the test window in exam mode: kept for the test in course, shown on
// the result and sending panels, and written to a small log beside the answers file
// (<code>.qvev), one line each. What else the room should know (more screens, a virtual machine, a
// program sharing the screen) is a line of its own in the same log, never counted as a leave.
// Nothing of it reaches the answers file or the class server.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class TLeaveCause : uint8_t {
    Focus,  // the window lost the activation (another window, a locked session...)
    Screen, // a screen was added or removed
};

struct TLeave {
    QDateTime Start;       // the wall clock when it began, with its offset from UTC
    int64_t LengthMs = -1; // -1: still away, or the program ended before the student came back
    int Question = 0;      // the test position on screen
    TLeaveCause Cause = TLeaveCause::Focus;

    bool operator==(const TLeave&) const = default;
};

// What was noticed about the workstation during a test: reported, never acted upon.
enum class TNoticeKind : uint8_t {
    Screens, // more than one screen attached; the detail is their number
    Machine, // a virtual machine; the detail names it and the files that said so
    Remote,  // a program that shares the screen or takes remote control; the detail is its name
};

struct TNotice {
    QDateTime At;
    int Question = 0;
    TNoticeKind Kind = TNoticeKind::Screens;
    QString Detail; // printable ASCII, at most MaxNoticeDetail characters once written

    bool operator==(const TNotice&) const = default;
};

inline constexpr qsizetype MaxNoticeDetail = 200;

// The log of the test whose answers file is answersPath: same folder and name, extension ".qvev".
QString LeaveLogPath(const QString& answersPath);

// A new test outside exam mode keeps no log: one that an earlier run of the same test left is
// removed, so a recovery in exam mode later never counts that run's leaves as this one's.
void RemoveEarlierLeaveLog(const QString& answersPath);

// One line of the log: "<start> <length ms or ?> <question> <focus|screen>\n", the start in ISO 8601
// with its offset, e.g. "2026-12-14T10:32:05+01:00 14012 3 focus".
QByteArray LeaveLine(const TLeave& leave);
// A line as LeaveLine writes it (without its line break); anything else gives nothing.
std::optional<TLeave> ParseLeaveLine(QByteArrayView line);

// A line of what was noticed: "<when> - <question> <screens|machine|remote> <detail>\n", e.g.
// "2026-12-14T10:30:00+01:00 - 1 remote x11vnc". The "-" in the place of a length keeps it apart
// from the leaves: an older reader of the log counts none of these. Bytes of the detail outside
// printable ASCII are written as '?', line breaks included.
QByteArray NoticeLine(const TNotice& notice);
// A line as NoticeLine writes it (without its line break); anything else gives nothing.
std::optional<TNotice> ParseNoticeLine(QByteArrayView line);

// What the notices of a test add up to, as the panels say it.
struct TNoticeSummary {
    int Screens = 0;      // the most screens seen at once, when more than one
    QStringList Machines; // the virtual machines named, once each
    QStringList Programs; // the programs seen running, once each
    bool IsEmpty() const { return Screens == 0 && Machines.isEmpty() && Programs.isEmpty(); }
};
TNoticeSummary SummariseNotices(const QList<TNotice>& notices);

// A length as the student reads it: "14 s", "2 min 05 s", "1 h 02 min".
QString LeaveLengthText(int64_t ms);

class TLeaveLog {
public:
    // The log of a test that starts. A new test starts empty and its file is emptied at once, so a
    // log left by an earlier run of the same test is never read as this one's. A resumed one keeps
    // the leaves and notices the file holds, so the panels count them all. What the file holds
    // beyond the lines of the log is dropped.
    void Open(const QString& path, bool keepEarlier);
    // Only reads what the file at path holds, for the panels of a test not in course: nothing is
    // recorded and nothing is written.
    void Read(const QString& path);
    // No test: nothing is recorded until the next Open.
    void Close();
    bool IsOpen() const { return !FPath.isEmpty(); }
    const QString& Path() const { return FPath; }

    // The student left at wall (the clock of the day) and steadyMs (a clock that never goes back).
    // Written at once, with its length unknown, so a program killed while the student is away still
    // leaves the line. False when nothing was recorded (no test, or already away: one leave at a time).
    bool Left(const QDateTime& wall, int64_t steadyMs, int question, TLeaveCause cause);
    // The student came back: the leave in course gets its length from the steady clock alone (a wall
    // clock set back meanwhile changes nothing) and is written again. Nothing when none was in course.
    std::optional<TLeave> Returned(int64_t steadyMs);
    bool Away() const { return FAway; }
    // Something the room should know, written at once. False when no test is open.
    bool Noticed(const TNotice& notice);

    // Every leave of the test, and the time away of those whose length is known.
    int Count() const { return int(FLeaves.size()); }
    int64_t TotalMs() const;
    const QList<TLeave>& Leaves() const { return FLeaves; }
    const QList<TNotice>& Notices() const { return FNotices; }
    // The last write of the log failed (the leaves are still counted).
    bool WriteFailed() const { return FWriteFailed; }

    // What the log holds at most: a larger file is read up to here.
    static constexpr qsizetype MaxFileBytes = 1 << 20;

private:
    void Load(const QString& path);
    void Write();

    QString FPath;
    QList<TLeave> FLeaves;
    QList<TNotice> FNotices;
    // The lines in the order they were recorded: false a leave, true a notice, each in its own list.
    QList<bool> FOrder;
    bool FAway = false;
    int64_t FAwaySinceMs = 0;
    bool FWriteFailed = false;
};
