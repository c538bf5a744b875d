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
    EXPECT_EQ(Read(path), QByteArray()) << "a new test's log is there, empty, before any leave";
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

// A new test empties its log at once: a run with no leave never keeps the lines of an earlier run
// (an example test repeated), which a recovery would then count. Outside exam mode the earlier log
// is removed instead.
TEST(LeaveLog, ANewTestNeverKeepsAnEarlierRunsLines) {
    TTestFolders folders;
    const QString answers = folders.root() + QStringLiteral("prova_en.qvry");
    const QString path = LeaveLogPath(answers);
    const QByteArray earlier = "2026-12-14T10:32:05+01:00 14012 3 focus\n2026-12-14T10:30:00+01:00 - 1 screens 2\n";
    ASSERT_TRUE(WriteWholeFile(path, earlier));
    TLeaveLog log;
    log.Open(path, false);
    EXPECT_EQ(Read(path), QByteArray());
    log.Close();
    TLeaveLog recovered;
    recovered.Open(path, true);
    EXPECT_EQ(recovered.Count(), 0);
    EXPECT_TRUE(recovered.Notices().isEmpty());

    ASSERT_TRUE(WriteWholeFile(path, earlier));
    RemoveEarlierLeaveLog(answers);
    EXPECT_FALSE(QFile::exists(path));
    RemoveEarlierLeaveLog(answers); // none there: nothing to do
    EXPECT_EQ(QDir(folders.root()).entryList(QDir::Files), QStringList{});
}

// What the room should know is a line of its own: written and read back as it was, never read as a
// leave (nor a leave as one of these), and a detail with line breaks or other bytes cannot make a
// second line.
TEST(LeaveLog, NoticeLinesStandApartFromTheLeaves) {
    struct TCase {
        TNotice Notice;
        const char* Line;
    };
    const TCase cases[] = {
        {{At("2026-12-14T10:30:00+01:00"), 1, TNoticeKind::Screens, QStringLiteral("2")},
         "2026-12-14T10:30:00+01:00 - 1 screens 2\n"},
        {{At("2026-12-14T09:30:00Z"), 1, TNoticeKind::Machine,
          QStringLiteral("QEMU (sys_vendor: QEMU; cpuinfo: hypervisor)")},
         "2026-12-14T09:30:00Z - 1 machine QEMU (sys_vendor: QEMU; cpuinfo: hypervisor)\n"},
        {{At("2026-12-14T10:30:00-03:00"), 200, TNoticeKind::Remote, QStringLiteral("x11vnc")},
         "2026-12-14T10:30:00-03:00 - 200 remote x11vnc\n"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(NoticeLine(c.Notice), QByteArray(c.Line));
        const QByteArrayView line = QByteArrayView(c.Line).chopped(1);
        const auto back = ParseNoticeLine(line);
        ASSERT_TRUE(back.has_value()) << c.Line;
        EXPECT_EQ(*back, c.Notice);
        EXPECT_FALSE(ParseLeaveLine(line).has_value()) << c.Line;
    }
    EXPECT_FALSE(ParseNoticeLine("2026-12-14T10:32:05+01:00 14012 3 focus").has_value());
    EXPECT_FALSE(ParseNoticeLine("2026-12-14T10:32:05+01:00 ? 3 screen").has_value());
    for (const char* odd : {"2026-12-14T10:30:00+01:00 - 1 screens", "2026-12-14T10:30:00+01:00 - 1 screens ",
                            "2026-12-14T10:30:00+01:00 ? 1 remote x11vnc", "2026-12-14T10:30:00+01:00 5 1 remote x11vnc",
                            "2026-12-14T10:30:00+01:00 - 201 remote x11vnc", "2026-12-14T10:30:00+01:00 - 1 Remote x11vnc",
                            "2026-12-14T10:30:00+01:00 - 1 focus x11vnc", "2026-12-14T10:30:00 - 1 remote x11vnc",
                            "2026-12-14T10:30:00+01:00 -  1 remote x11vnc", "2026-12-14T10:30:00+01:00 - 1 remote x\tvnc",
                            "2026-12-14T10:30:00+01:00 - 1 remote caf\xc3\xa9", "- 1 remote x11vnc", ""})
        EXPECT_FALSE(ParseNoticeLine(QByteArrayView(odd)).has_value()) << odd;
    const QByteArray tooLong = QByteArray("2026-12-14T10:30:00+01:00 - 1 remote ") + QByteArray(MaxNoticeDetail + 1, 'x');
    EXPECT_FALSE(ParseNoticeLine(tooLong).has_value());

    // A name read from a process is written in one printable line whatever it holds.
    const TNotice odd{At("2026-12-14T10:30:00+01:00"), 1, TNoticeKind::Remote,
                      QStringLiteral("evil\n2026-12-14T10:32:05+01:00 1 3 focus\u00e9") + QString(300, QLatin1Char('y'))};
    const QByteArray line = NoticeLine(odd);
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.startsWith("2026-12-14T10:30:00+01:00 - 1 remote evil?2026-12-14T10:32:05+01:00 1 3 focus??y"));
    const auto back = ParseNoticeLine(QByteArrayView(line).chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Detail.size(), MaxNoticeDetail);
}

// Notices and leaves are written in the order they came, counted apart, and a resumed test keeps
// both; the panels' summary takes the most screens seen and each name once.
TEST(LeaveLog, NoticesAreKeptBesideTheLeavesAndNeverCounted) {
    TTestFolders folders;
    const QString path = folders.root() + QStringLiteral("0A0B0C0D.qvev");
    TLeaveLog log;
    EXPECT_FALSE(log.Noticed({At("2026-12-14T10:00:00+01:00"), 1, TNoticeKind::Screens, QStringLiteral("2")}))
        << "no test: nothing recorded";
    log.Open(path, false);
    ASSERT_TRUE(log.Noticed({At("2026-12-14T10:30:00+01:00"), 1, TNoticeKind::Screens, QStringLiteral("2")}));
    ASSERT_TRUE(log.Noticed({At("2026-12-14T10:30:00+01:00"), 1, TNoticeKind::Remote, QStringLiteral("x11vnc")}));
    ASSERT_TRUE(log.Left(At("2026-12-14T10:32:05+01:00"), 1000, 3, TLeaveCause::Screen));
    ASSERT_TRUE(log.Returned(1000).has_value());
    ASSERT_TRUE(log.Noticed({At("2026-12-14T10:32:05+01:00"), 3, TNoticeKind::Screens, QStringLiteral("3")}));
    const QByteArray written = "2026-12-14T10:30:00+01:00 - 1 screens 2\n2026-12-14T10:30:00+01:00 - 1 remote x11vnc\n"
                               "2026-12-14T10:32:05+01:00 0 3 screen\n2026-12-14T10:32:05+01:00 - 3 screens 3\n";
    EXPECT_EQ(Read(path), written);
    EXPECT_EQ(log.Count(), 1);

    TLeaveLog resumed;
    resumed.Open(path, true);
    EXPECT_EQ(resumed.Count(), 1);
    EXPECT_EQ(resumed.Notices(), log.Notices());
    // A screen taken away again: the summary keeps the most seen at once.
    ASSERT_TRUE(resumed.Noticed({At("2026-12-14T11:00:00+01:00"), 4, TNoticeKind::Screens, QStringLiteral("2")}));
    ASSERT_TRUE(resumed.Noticed({At("2026-12-14T11:00:00+01:00"), 4, TNoticeKind::Machine,
                                 QStringLiteral("VMware (sys_vendor: VMware, Inc.)")}));
    ASSERT_TRUE(resumed.Noticed({At("2026-12-14T11:00:00+01:00"), 4, TNoticeKind::Remote, QStringLiteral("x11vnc")}));
    EXPECT_EQ(Read(path), written + "2026-12-14T11:00:00+01:00 - 4 screens 2\n"
                                    "2026-12-14T11:00:00+01:00 - 4 machine VMware (sys_vendor: VMware, Inc.)\n"
                                    "2026-12-14T11:00:00+01:00 - 4 remote x11vnc\n");
    const TNoticeSummary summary = SummariseNotices(resumed.Notices());
    EXPECT_EQ(summary.Screens, 3);
    EXPECT_EQ(summary.Machines, QStringList{QStringLiteral("VMware")});
    EXPECT_EQ(summary.Programs, QStringList{QStringLiteral("x11vnc")});
    EXPECT_TRUE(SummariseNotices({}).IsEmpty());
}
