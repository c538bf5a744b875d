// The exam mode's leave log from anywhere: the student can write the file beside the answers, and a
// recovery reads it. A line is a leave, a notice or neither, never both; what is read is written back
// in the same form and reads again the same; the leaves counted are the lines that are leaves, within
// the bound the log reads; and a log that keeps them after one more notice still holds them all.
#include "FuzzScratch.h"
#include "run/LeaveLog.h"

#include <QTimeZone>

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    int leaves = 0, notices = 0;
    for (const QByteArray& raw : bytes.left(TLeaveLog::MaxFileBytes).split('\n')) {
        const QByteArrayView line = raw.endsWith('\r') ? QByteArrayView(raw).chopped(1) : QByteArrayView(raw);
        const auto leave = ParseLeaveLine(line);
        const auto notice = ParseNoticeLine(line);
        Check(!(leave && notice));
        if (leave) {
            ++leaves;
            const QByteArray written = LeaveLine(*leave);
            Check(written.endsWith('\n') && written.count('\n') == 1);
            const auto again = ParseLeaveLine(QByteArrayView(written).chopped(1));
            Check(again && LeaveLine(*again) == written && !ParseNoticeLine(QByteArrayView(written).chopped(1)));
        }
        if (notice) {
            ++notices;
            const QByteArray written = NoticeLine(*notice);
            Check(written.endsWith('\n') && written.count('\n') == 1);
            const auto again = ParseNoticeLine(QByteArrayView(written).chopped(1));
            Check(again && NoticeLine(*again) == written && !ParseLeaveLine(QByteArrayView(written).chopped(1)));
        }
    }

    const QString path = ScratchFile(QStringLiteral("0A0B0C0D.qvev"), bytes);
    TLeaveLog log;
    log.Open(path, true);
    Check(log.Count() == leaves && log.Notices().size() == notices);
    Check(log.TotalMs() >= 0);
    const TNoticeSummary summary = SummariseNotices(log.Notices());
    Check(summary.Screens == 0 || summary.Screens > 1);
    Check(log.Noticed({QDateTime(QDate(2026, 12, 14), QTime(10, 30), QTimeZone(3600)), 1, TNoticeKind::Remote,
                       QStringLiteral("x11vnc")}));
    TLeaveLog again;
    again.Read(path);
    Check(again.Count() == leaves && again.Notices().size() == notices + 1);
    for (qsizetype i = 0; i < leaves; ++i)
        Check(LeaveLine(again.Leaves().at(i)) == LeaveLine(log.Leaves().at(i)));
    return 0;
}
