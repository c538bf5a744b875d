// The exam mode's log of the times the student left the test window.
#include "run/LeaveLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime At(const char* isoWithOffset) {
    return QDateTime::fromString(QString::fromLatin1(isoWithOffset), Qt::ISODate);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

} // namespace

TEST(LeaveLog, BesideTheAnswersFileUnderItsName) {
    EXPECT_EQ(LeaveLogPath(QStringLiteral("/w/Work/0A0B0C0D.qvry")), QStringLiteral("/w/Work/0A0B0C0D.qvev"));
    EXPECT_EQ(LeaveLogPath(QStringLiteral("/w/Work/prova_en.qvry")), QStringLiteral("/w/Work/prova_en.qvev"));
}

TEST(LeaveLog, LinesAndLengthsAsWritten) {
    struct TCase {
        TLeave Leave;
        const char* Line;
    };
    const TCase cases[] = {
        {{At("2026-12-14T10:32:05+01:00"), 14012, 3, TLeaveCause::Focus}, "2026-12-14T10:32:05+01:00 14012 3 focus\n"},
        {{At("2026-12-14T09:00:00Z"), 0, 200, TLeaveCause::Screen}, "2026-12-14T09:00:00Z 0 200 screen\n"},
        {{At("2026-03-29T01:59:59-03:30"), -1, 1, TLeaveCause::Focus}, "2026-03-29T01:59:59-03:30 ? 1 focus\n"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LeaveLine(c.Leave), QByteArray(c.Line));
        const auto back = ParseLeaveLine(QByteArray(c.Line).chopped(1));
        ASSERT_TRUE(back.has_value()) << c.Line;
        EXPECT_EQ(LeaveLine(*back), QByteArray(c.Line));
    }
    // A local time is written with the offset it has.
    const QDateTime local(QDate(2026, 12, 14), QTime(10, 32, 5, 700), QTimeZone(3600));
    EXPECT_EQ(LeaveLine({local, 5, 1, TLeaveCause::Focus}), QByteArray("2026-12-14T10:32:05+01:00 5 1 focus\n"));

    struct TLength {
        int64_t Ms;
        const char* Text;
    };
    for (const TLength& l : {TLength{0, "0 s"}, TLength{499, "0 s"}, TLength{14012, "14 s"}, TLength{59499, "59 s"},
                             TLength{59500, "1 min 00 s"}, TLength{125000, "2 min 05 s"}, TLength{-3, "0 s"},
                             TLength{3725000, "1 h 02 min"}})
        EXPECT_EQ(LeaveLengthText(l.Ms), QString::fromLatin1(l.Text)) << l.Ms;
}

TEST(LeaveLog, OnlyItsOwnLinesAreRead) {
    for (const char* odd : {"", " ", "2026-12-14T10:32:05+01:00 14012 3", "2026-12-14T10:32:05+01:00 14012 3 focus x",
                            "2026-12-14T10:32:05+01:00  14012 3 focus", "2026-12-14T10:32:05 14012 3 focus",
                            "2026-12-14T10:32:05.123 14012 3 focus",
                            "2026-12-14 14012 3 focus", "2026-13-14T10:32:05+01:00 14012 3 focus",
                            "2026-12-14T10:32:05+01:00 -5 3 focus", "2026-12-14T10:32:05+01:00 1e3 3 focus",
                            "2026-12-14T10:32:05+01:00 99999999999999 3 focus", "2026-12-14T10:32:05+01:00 1 201 focus",
                            "2026-12-14T10:32:05+01:00 1 3 FOCUS", "2026-12-14T10:32:05+01:00 1 3 away",
                            "2026-12-14T10:32:05+01:00 ?? 3 focus", "\xff\xfe\x00garbage"})
        EXPECT_FALSE(ParseLeaveLine(QByteArrayView(odd)).has_value()) << odd;
}

// Each leave is on the disk as soon as it begins (a program killed meanwhile still leaves its line),
// and again with its length when the student is back.
TEST(LeaveLog, EachLeaveIsWrittenWhenItBeginsAndWhenItEnds) {
    TTestFolders folders;
    const QString path = folders.root() + QStringLiteral("0A0B0C0D.qvev");
    TLeaveLog log;
    EXPECT_FALSE(log.Left(At("2026-12-14T10:00:00+01:00"), 0, 1, TLeaveCause::Focus)) << "no test: nothing recorded";
    log.Open(path, false);
    EXPECT_FALSE(QFile::exists(path)) << "a test without a leave has no log";
    ASSERT_TRUE(log.Left(At("2026-12-14T10:32:05+01:00"), 1000, 3, TLeaveCause::Focus));
    EXPECT_EQ(Read(path), QByteArray("2026-12-14T10:32:05+01:00 ? 3 focus\n"));
    EXPECT_FALSE(log.Left(At("2026-12-14T10:32:07+01:00"), 3000, 3, TLeaveCause::Screen)) << "one leave at a time";
    const auto back = log.Returned(15012);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->LengthMs, 14012);
    EXPECT_EQ(Read(path), QByteArray("2026-12-14T10:32:05+01:00 14012 3 focus\n"));
    EXPECT_FALSE(log.Returned(16000).has_value()) << "not away";
    ASSERT_TRUE(log.Left(At("2026-12-14T10:40:00+01:00"), 20000, 4, TLeaveCause::Screen));
    ASSERT_TRUE(log.Returned(20000).has_value());
    EXPECT_EQ(Read(path), QByteArray("2026-12-14T10:32:05+01:00 14012 3 focus\n2026-12-14T10:40:00+01:00 0 4 screen\n"));
    EXPECT_EQ(log.Count(), 2);
    EXPECT_EQ(log.TotalMs(), 14012);
    EXPECT_FALSE(log.WriteFailed());
    EXPECT_EQ(QDir(folders.root()).entryList(QDir::Files), QStringList{QStringLiteral("0A0B0C0D.qvev")})
        << "no temporary file left";
}

// The length comes from the steady clock only: a wall clock set back while the student is away, or a
// steady reading that goes back (which cannot happen), never gives a negative or a wrong length.
TEST(LeaveLog, AClockGoingBackGivesNoNegativeLength) {
    TTestFolders folders;
    TLeaveLog log;
    log.Open(folders.root() + QStringLiteral("x.qvev"), false);
    ASSERT_TRUE(log.Left(At("2026-12-14T10:32:05+01:00"), 50000, 1, TLeaveCause::Focus));
    ASSERT_TRUE(log.Returned(64000).has_value());
    // The next leave starts "earlier" by the wall clock: it is kept as it was read.
    ASSERT_TRUE(log.Left(At("2026-12-14T09:00:00+01:00"), 70000, 2, TLeaveCause::Focus));
    const auto back = log.Returned(60000);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->LengthMs, 0);
    EXPECT_EQ(log.TotalMs(), 14000);
    EXPECT_EQ(Read(folders.root() + QStringLiteral("x.qvev")),
              QByteArray("2026-12-14T10:32:05+01:00 14000 1 focus\n2026-12-14T09:00:00+01:00 0 2 focus\n"));
}

// A resumed test keeps the leaves of its earlier run, a leave still open then included (its length
// unknown); a new test starts afresh. Lines that are not the log's are dropped.
TEST(LeaveLog, AResumedTestKeepsItsEarlierLeaves) {
    TTestFolders folders;
    const QString path = folders.root() + QStringLiteral("0A0B0C0D.qvev");
    ASSERT_TRUE(WriteWholeFile(path, "2026-12-14T10:32:05+01:00 14012 3 focus\r\nnot a line\n\n"
                                     "2026-12-14T10:35:00+01:00 ? 4 focus\n2026-12-14T10:36:00+01:00 2000 5 scr"));
    TLeaveLog log;
    log.Open(path, true);
    EXPECT_EQ(log.Count(), 2);
    EXPECT_EQ(log.TotalMs(), 14012);
    ASSERT_TRUE(log.Left(At("2026-12-14T11:00:00+01:00"), 0, 6, TLeaveCause::Focus));
    ASSERT_TRUE(log.Returned(1000).has_value());
    EXPECT_EQ(Read(path), QByteArray("2026-12-14T10:32:05+01:00 14012 3 focus\n2026-12-14T10:35:00+01:00 ? 4 focus\n"
                                     "2026-12-14T11:00:00+01:00 1000 6 focus\n"));
    EXPECT_EQ(log.TotalMs(), 15012);

    log.Open(path, false);
    EXPECT_EQ(log.Count(), 0);
    // A file far larger than any log is read only up to its bound.
    ASSERT_TRUE(WriteWholeFile(path, QByteArray("2026-12-14T10:32:05+01:00 1 3 focus\n").repeated(40000)));
    log.Open(path, true);
    EXPECT_EQ(log.Count(), int(TLeaveLog::MaxFileBytes / 36));
}

// A log that cannot be written leaves the count as it is: the panels still show every leave.
TEST(LeaveLog, AWriteThatFailsStillCountsTheLeave) {
    TTestFolders folders;
    TLeaveLog log;
    log.Open(folders.root() + QStringLiteral("missing/0A0B0C0D.qvev"), false);
    ASSERT_TRUE(log.Left(At("2026-12-14T10:32:05+01:00"), 0, 1, TLeaveCause::Focus));
    EXPECT_TRUE(log.WriteFailed());
    ASSERT_TRUE(log.Returned(3000).has_value());
    EXPECT_EQ(log.Count(), 1);
    EXPECT_EQ(log.TotalMs(), 3000);
}
