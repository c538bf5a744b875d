// The times the student left the test window in exam mode: kept for the test in course, shown on
// the result and sending panels, and written to a small log beside the answers file
// (<code>.qvev), one line each. Nothing of it reaches the answers file or the class server.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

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

// The log of the test whose answers file is answersPath: same folder and name, extension ".qvev".
QString LeaveLogPath(const QString& answersPath);

// One line of the log: "<start> <length ms or ?> <question> <focus|screen>\n", the start in ISO 8601
// with its offset, e.g. "2026-12-14T10:32:05+01:00 14012 3 focus".
QByteArray LeaveLine(const TLeave& leave);
// A line as LeaveLine writes it (without its line break); anything else gives nothing.
std::optional<TLeave> ParseLeaveLine(QByteArrayView line);

// A length as the student reads it: "14 s", "2 min 05 s", "1 h 02 min".
QString LeaveLengthText(int64_t ms);

class TLeaveLog {
public:
    // The log of a test that starts: a new test starts empty (the file is replaced at the first
    // leave); a resumed one keeps the leaves the file holds, so the panels count them all. What the
    // file holds beyond the lines of the log is dropped.
    void Open(const QString& path, bool keepEarlier);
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

    // Every leave of the test, and the time away of those whose length is known.
    int Count() const { return int(FLeaves.size()); }
    int64_t TotalMs() const;
    const QList<TLeave>& Leaves() const { return FLeaves; }
    // The last write of the log failed (the leaves are still counted).
    bool WriteFailed() const { return FWriteFailed; }

    // What the log holds at most: a larger file is read up to here.
    static constexpr qsizetype MaxFileBytes = 1 << 20;

private:
    void Write();

    QString FPath;
    QList<TLeave> FLeaves;
    bool FAway = false;
    int64_t FAwaySinceMs = 0;
    bool FWriteFailed = false;
};
