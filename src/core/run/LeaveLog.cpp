#include "run/LeaveLog.h"

#include "run/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

constexpr int MaxQuestion = 200;
// Longer than any test; a larger number in a line is not one of ours.
constexpr int64_t MaxLengthMs = int64_t(366) * 24 * 3600 * 1000;

QByteArray CauseWord(TLeaveCause cause) {
    return cause == TLeaveCause::Screen ? QByteArrayLiteral("screen") : QByteArrayLiteral("focus");
}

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

QString LeaveLogPath(const QString& answersPath) {
    const QFileInfo info(answersPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".qvev");
}

QByteArray LeaveLine(const TLeave& leave) {
    // Seconds and the offset in force, whether the value is in local time, UTC or a fixed offset.
    const QDateTime start = leave.Start.toOffsetFromUtc(leave.Start.offsetFromUtc());
    QByteArray line = start.toString(Qt::ISODate).toLatin1();
    line += ' ';
    line += leave.LengthMs < 0 ? QByteArrayLiteral("?") : QByteArray::number(leave.LengthMs);
    line += ' ';
    line += QByteArray::number(leave.Question);
    line += ' ';
    line += CauseWord(leave.Cause);
    line += '\n';
    return line;
}

std::optional<TLeave> ParseLeaveLine(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    TLeave leave;
    // Only the form LeaveLine writes: a date, a time to the second and an offset (or Z).
    const QByteArray& start = fields[0];
    if (start.size() < 20 || start.size() > 25)
        return std::nullopt;
    leave.Start = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate);
    if (!leave.Start.isValid() || (leave.Start.timeSpec() != Qt::OffsetFromUTC && leave.Start.timeSpec() != Qt::UTC))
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

QString LeaveLengthText(int64_t ms) {
    const int64_t seconds = (qMax<int64_t>(ms, 0) + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

void TLeaveLog::Open(const QString& path, bool keepEarlier) {
    FPath = path;
    FLeaves.clear();
    FAway = false;
    FWriteFailed = false;
    if (!keepEarlier)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(MaxFileBytes);
    for (const QByteArray& line : bytes.split('\n')) {
        if (const auto leave = ParseLeaveLine(line.endsWith('\r') ? line.chopped(1) : line))
            FLeaves.append(*leave);
    }
}

void TLeaveLog::Close() {
    FPath.clear();
    FAway = false;
}

bool TLeaveLog::Left(const QDateTime& wall, int64_t steadyMs, int question, TLeaveCause cause) {
    if (FPath.isEmpty() || FAway)
        return false;
    FAway = true;
    FAwaySinceMs = steadyMs;
    FLeaves.append(TLeave{wall, -1, question, cause});
    Write();
    return true;
}

std::optional<TLeave> TLeaveLog::Returned(int64_t steadyMs) {
    if (!FAway)
        return std::nullopt;
    FAway = false;
    TLeave& leave = FLeaves.last();
    // A steady clock never goes back; a reading that does is taken as no time at all.
    leave.LengthMs = qMax<int64_t>(steadyMs - FAwaySinceMs, 0);
    Write();
    return leave;
}

int64_t TLeaveLog::TotalMs() const {
    int64_t total = 0;
    for (const TLeave& leave : FLeaves)
        if (leave.LengthMs > 0)
            total += leave.LengthMs;
    return total;
}

void TLeaveLog::Write() {
    QByteArray bytes;
    for (const TLeave& leave : FLeaves)
        bytes += LeaveLine(leave);
    FWriteFailed = !ReplaceFileDurably(FPath, bytes);
}
