/*
 * Turns leaves and notices into one text line each and parses lines back, accepting only the
 * shapes the writers produce. TLeaveLog keeps leaves and notices in separate lists, while FOrder
 * records how they interleave. Every change rewrites the whole file through ReplaceFileDurably.
 * Open either empties the file at once or loads it; Read loads it without a path, so nothing can
 * be recorded. Left and Returned pair up through FAway and FAwaySinceMs, one leave at a time.
 */
#include "run/LeaveLog.h"

#include "run/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// Highest question number a parsed line may carry; Digits rejects anything larger.
constexpr int MaxQuestion = 200;
// Longer than any test; a larger number in a line is not one of ours.
constexpr int64_t MaxLengthMs = int64_t(366) * 24 * 3600 * 1000;

// Any cause other than Screen is written as "focus"; ParseLeaveLine maps both words back.
QByteArray CauseWord(TLeaveCause cause) {
    return cause == TLeaveCause::Screen ? QByteArrayLiteral("screen") : QByteArrayLiteral("focus");
}

// An unlisted kind yields an empty word, and ParseNoticeLine rejects an empty fourth field, so
// Load would drop such a line.
QByteArray KindWord(TNoticeKind kind) {
    switch (kind) {
    case TNoticeKind::Screens: return QByteArrayLiteral("screens");
    case TNoticeKind::Machine: return QByteArrayLiteral("machine");
    case TNoticeKind::Remote: return QByteArrayLiteral("remote");
    }
    return {};
}

// Printable ASCII only, so that a name read from a process or a firmware string can neither break
// the line nor pass for another one.
QByteArray PrintableDetail(QByteArrayView text) {
    QByteArray out;
    for (const char c : text.first(qMin<qsizetype>(text.size(), MaxNoticeDetail)))
        out += (c >= 0x20 && c <= 0x7E) ? c : '?';
    return out;
}

// The date and time as LeaveLine writes them; invalid otherwise.
QDateTime ParseStart(QByteArrayView start) {
    // "2026-12-14T10:32:05Z" is 20 characters and the same time with "+01:00" is 25. A time
    // without an offset is 19 characters, so it fails here before the time-spec check.
    if (start.size() < 20 || start.size() > 25)
        return {};
    QDateTime at = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate);
    if (!at.isValid() || (at.timeSpec() != Qt::OffsetFromUTC && at.timeSpec() != Qt::UTC))
        return {};
    return at;
}

QByteArray StartText(const QDateTime& at) {
    // Seconds and the offset in force, whether the value is in local time, UTC or a fixed offset.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate).toLatin1();
}

// At most 12 digits, so value * 10 cannot overflow int64. Signs, blanks and an empty field fail,
// while leading zeros pass: "007" gives 7.
std::optional<int64_t> Digits(QByteArrayView text, int64_t max) {
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

} // namespace

// completeBaseName drops only the last suffix: "/x/a.b.qvry" gives "/x/a.b.qvev".
QString LeaveLogPath(const QString& answersPath) {
    const QFileInfo info(answersPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".qvev");
}

void RemoveEarlierLeaveLog(const QString& answersPath) {
    const QString path = LeaveLogPath(answersPath);
    // A failed removal is ignored.
    if (QFileInfo::exists(path))
        (void)QFile::remove(path); // where it cannot go, the answers file cannot be written either
}

QByteArray LeaveLine(const TLeave& leave) {
    QByteArray line = StartText(leave.Start);
    line += ' ';
    // A leave still in course is written with "?", which ParseLeaveLine reads back as the default
    // -1.
    line += leave.LengthMs < 0 ? QByteArrayLiteral("?") : QByteArray::number(leave.LengthMs);
    line += ' ';
    line += QByteArray::number(leave.Question);
    line += ' ';
    line += CauseWord(leave.Cause);
    line += '\n';
    return line;
}

std::optional<TLeave> ParseLeaveLine(QByteArrayView line) {
    // An exact split, so a doubled space makes an empty field and the line fails on the field
    // count or on Digits.
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    TLeave leave;
    // Only the form LeaveLine writes: a date, a time to the second and an offset (or Z).
    leave.Start = ParseStart(fields[0]);
    if (!leave.Start.isValid())
        return std::nullopt;
    if (fields[1] != "?") {
        const auto length = Digits(fields[1], MaxLengthMs);
        if (!length)
            return std::nullopt;
        leave.LengthMs = *length;
    }
    const auto question = Digits(fields[2], MaxQuestion);
    if (!question)
        return std::nullopt;
    leave.Question = int(*question);
    if (fields[3] == "focus")
        leave.Cause = TLeaveCause::Focus;
    else if (fields[3] == "screen")
        leave.Cause = TLeaveCause::Screen;
    else
        return std::nullopt;
    return leave;
}

// ParseLeaveLine fails on the "-" in the second field, which is how Load tells a notice line apart
// from a leave line.
QByteArray NoticeLine(const TNotice& notice) {
    QByteArray line = StartText(notice.At);
    line += " - ";
    line += QByteArray::number(notice.Question);
    line += ' ';
    line += KindWord(notice.Kind);
    line += ' ';
    line += PrintableDetail(notice.Detail.toUtf8());
    line += '\n';
    return line;
}

std::optional<TNotice> ParseNoticeLine(QByteArrayView line) {
    // Four words, then the detail, which may hold spaces.
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    // Only the first four spaces separate fields; the rest of the line is the detail.
    while (fields.size() < 4) {
        const qsizetype space = line.indexOf(' ', from);
        if (space < 0)
            return std::nullopt;
        fields.append(line.sliced(from, space - from));
        from = space + 1;
    }
    const QByteArrayView detail = line.sliced(from);
    // The detail must be non-empty, within MaxNoticeDetail and unchanged by PrintableDetail;
    // anything else rejects the line.
    if (fields[1] != "-" || detail.isEmpty() || detail.size() > MaxNoticeDetail || PrintableDetail(detail) != detail)
        return std::nullopt;
    TNotice notice;
    notice.At = ParseStart(fields[0]);
    if (!notice.At.isValid())
        return std::nullopt;
    const auto question = Digits(fields[2], MaxQuestion);
    if (!question)
        return std::nullopt;
    notice.Question = int(*question);
    if (fields[3] == "screens")
        notice.Kind = TNoticeKind::Screens;
    else if (fields[3] == "machine")
        notice.Kind = TNoticeKind::Machine;
    else if (fields[3] == "remote")
        notice.Kind = TNoticeKind::Remote;
    else
        return std::nullopt;
    // Latin-1 is enough because the detail was checked to be printable ASCII.
    notice.Detail = QString::fromLatin1(detail);
    return notice;
}

// Screens keeps the largest count above one: details "2", "3", "1" give 3. A machine detail "X
// (found in f)" gives "X". Programs are deduplicated by exact, case-sensitive text.
TNoticeSummary SummariseNotices(const QList<TNotice>& notices) {
    TNoticeSummary summary;
    for (const TNotice& notice : notices) {
        switch (notice.Kind) {
        case TNoticeKind::Screens: {
            bool ok = false;
            const int screens = notice.Detail.toInt(&ok);
            if (ok && screens > 1)
                summary.Screens = qMax(summary.Screens, screens);
            break;
        }
        case TNoticeKind::Machine: {
            // The name without the evidence that follows it in brackets.
            const QString name = notice.Detail.section(QStringLiteral(" ("), 0, 0).trimmed();
            if (!name.isEmpty() && !summary.Machines.contains(name))
                summary.Machines.append(name);
            break;
        }
        case TNoticeKind::Remote:
            if (!summary.Programs.contains(notice.Detail))
                summary.Programs.append(notice.Detail);
            break;
        }
    }
    return summary;
}

QString LeaveLengthText(int64_t ms) {
    // Rounds to the nearest second and treats a negative length as 0. For example, 59,500 ms gives
    // "1 min 00 s", and 3,725,000 ms gives "1 h 02 min", with the seconds dropped.
    const int64_t seconds = (qMax<int64_t>(ms, 0) + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

// Clears FAway either way, so a leave that was in course before is not resumed. With keepEarlier
// the loaded lines are kept in memory but nothing is written until the next change.
void TLeaveLog::Open(const QString& path, bool keepEarlier) {
    FAway = false;
    FWriteFailed = false;
    if (keepEarlier) {
        Load(path);
        FPath = path;
        return;
    }
    FLeaves.clear();
    FNotices.clear();
    FOrder.clear();
    FPath = path;
    Write();
}

void TLeaveLog::Read(const QString& path) {
    // Clearing the path first makes Left and Noticed refuse, so the file is never rewritten.
    FPath.clear();
    FAway = false;
    Load(path);
}

void TLeaveLog::Load(const QString& path) {
    // The lists are emptied before opening, so a missing or unreadable file gives an empty log.
    FLeaves.clear();
    FNotices.clear();
    FOrder.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(MaxFileBytes);
    // Each line is tried as a leave, then as a notice. A line matching neither is dropped and
    // vanishes at the next Write.
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArrayView text = line.endsWith('\r') ? QByteArrayView(line).chopped(1) : QByteArrayView(line);
        if (const auto leave = ParseLeaveLine(text)) {
            FLeaves.append(*leave);
            FOrder.append(false);
        } else if (const auto notice = ParseNoticeLine(text)) {
            FNotices.append(*notice);
            FOrder.append(true);
        }
    }
}

// The lists stay in memory, so the panels can still show them; only recording stops.
void TLeaveLog::Close() {
    FPath.clear();
    FAway = false;
}

bool TLeaveLog::Left(const QDateTime& wall, int64_t steadyMs, int question, TLeaveCause cause) {
    if (FPath.isEmpty() || FAway)
        return false;
    FAway = true;
    FAwaySinceMs = steadyMs;
    // The length is -1 until Returned, so the line on disk reads "?" while the student is away.
    FLeaves.append(TLeave{wall, -1, question, cause});
    FOrder.append(false);
    Write();
    return true;
}

bool TLeaveLog::Noticed(const TNotice& notice) {
    if (FPath.isEmpty())
        return false;
    FNotices.append(notice);
    FOrder.append(true);
    Write();
    return true;
}

std::optional<TLeave> TLeaveLog::Returned(int64_t steadyMs) {
    if (!FAway)
        return std::nullopt;
    FAway = false;
    // This is the leave Left appended, since Noticed adds only to FNotices. For example, steady
    // readings of 10,000 and then 24,012 give 14,012 ms.
    TLeave& leave = FLeaves.last();
    // A steady clock never goes back; a reading that does is taken as no time at all.
    leave.LengthMs = qMax<int64_t>(steadyMs - FAwaySinceMs, 0);
    Write();
    return leave;
}

int64_t TLeaveLog::TotalMs() const {
    int64_t total = 0;
    // Leaves of unknown length (-1) add nothing to the total.
    for (const TLeave& leave : FLeaves)
        if (leave.LengthMs > 0)
            total += leave.LengthMs;
    return total;
}

void TLeaveLog::Write() {
    QByteArray bytes;
    qsizetype leave = 0, notice = 0;
    // Walks FOrder and takes the next item from the list it names, so the lines come out in
    // recorded order. This relies on FOrder holding one entry per leave and per notice.
    for (const bool isNotice : FOrder)
        bytes += isNotice ? NoticeLine(FNotices.at(notice++)) : LeaveLine(FLeaves.at(leave++));
    // A failed write only sets the flag; what is recorded in memory is kept.
    FWriteFailed = !ReplaceFileDurably(FPath, bytes);
}
