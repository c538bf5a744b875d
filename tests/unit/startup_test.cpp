#include "SplitCases.h"
#include "TestSupport.h"
#include "base/SharedState.h"
#include "base/TextRules.h"
#include "app/Startup.h"
#include "service/AddressRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A copy of sleep under another name, running as this user or, through setpriv, as nobody (65534);
// it ends with the object.
class TNamedSleeper {
public:
    TNamedSleeper(const QString& name, bool asNobody) {
        // nobody must reach the copy: the temporary folder is 0700 as made.
        if (!FDir.isValid() || !QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner | QFile::ExeGroup |
                                                                        QFile::ExeOther))
            return;
        const QString copy = FDir.filePath(name);
        if (!QFile::copy(QStringLiteral("/bin/sleep"), copy))
            return;
        if (asNobody)
            FProcess.start(QStringLiteral("setpriv"),
                           {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), copy, QStringLiteral("60")});
        else
            FProcess.start(copy, {QStringLiteral("60")});
        if (!FProcess.waitForStarted(HangMs))
            return;
        // setpriv becomes the copy in the same process: running once the kernel names it so.
        const QString comm = QStringLiteral("/proc/%1/comm").arg(FProcess.processId());
        for (int i = 0; i < HangMs / 10 && !FRunning; ++i) {
            FRunning = ReadWholeFile(comm).trimmed() == name.toUtf8();
            if (!FRunning)
                QThread::msleep(10);
        }
    }
    ~TNamedSleeper() {
        FProcess.kill();
        FProcess.waitForFinished(HangMs);
    }
    TNamedSleeper(const TNamedSleeper&) = delete;
    TNamedSleeper& operator=(const TNamedSleeper&) = delete;

    bool running() const { return FRunning; }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    bool FRunning = false;
};

} // namespace

TEST(Startup, ParseVersionText) {
    struct Case {
        const char* text;
        bool ok;
        int number, build;
    } cases[] = {
        {"6.0.5.0", true, 6000500, 0}, {"6.0.5", true, 6000500, 0},  {"6.0.5.2", true, 6000502, 2},
        {"7.1.100", true, 7020000, 0}, {"7.2.0", true, 7020000, 0},  {"6.0", false, 0, 0},
        {"", false, 0, 0},             {"6.x.5.0", false, 0, 0},     {"1.2.3.4.5", false, 0, 0},
        // A sign or a blank is not a digit: a "-1.0.0" on the web is no version.
        {"-1.0.0", false, 0, 0},       {"+1.0.0", false, 0, 0},      {"6.-1.5", false, 0, 0},
        {"6.0.5.+2", false, 0, 0},     {" 6.0.5", false, 0, 0},      {"6.0.5 ", false, 0, 0},
        {"6..5", false, 0, 0},
    };
    for (const Case& c : cases) {
        const TVersionParse v = ParseVersionText(QString::fromLatin1(c.text));
        EXPECT_EQ(v.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.number, c.number) << c.text;
            EXPECT_EQ(v.build, c.build) << c.text;
        }
    }
    // A failed parse keeps the components converted before the bad one and computes no number.
    const TVersionParse partial = ParseVersionText(QStringLiteral("3.4.z"));
    EXPECT_FALSE(partial.ok);
    EXPECT_EQ(partial.major, 3);
    EXPECT_EQ(partial.minor, 4);
    EXPECT_EQ(partial.number, 0);
}

// Version texts come from the web too: no size of a component may overflow the number, and a
// greater version keeps a greater number.
TEST(Startup, ParseVersionTextOfHugeComponents) {
    struct Case {
        const char* text;
        bool ok;
        int64_t number;
    } cases[] = {
        {"2147.0.0", true, 2147000000},
        {"2148.0.0", true, 2148000000},
        {"4295.0.0.1", true, 4295000001},
        {"2147483647.99.99.99", true, 2147483647999999},
        {"2147483647.2147483647.2147483647.2147483647", true,
         2147483647000000 + 21474836470000 + 214748364700 + 2147483647},
        {"-2147483648.0.0", false, 0},
        {"2147483648.0.0", false, 0},
        {"1.99999999999999999999.0", false, 0},
    };
    for (const Case& c : cases) {
        const TVersionParse v = ParseVersionText(QString::fromLatin1(c.text));
        EXPECT_EQ(v.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.number, c.number) << c.text;
        }
    }
    const char* ascending[] = {"6.0.5", "6.0.5.2", "2147.99.99.99", "2148.0.0", "4296.0.0", "2147483647.0.0"};
    for (size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_LT(ParseVersionText(QString::fromLatin1(ascending[i - 1])).number,
                  ParseVersionText(QString::fromLatin1(ascending[i])).number)
            << ascending[i - 1] << " < " << ascending[i];
}

TEST(Startup, PortableSwitchTakesOnlyTheExactOne) {
    TTestFolders folders;
    const QString dir = folders.root();
    EXPECT_FALSE(ReadPortableSwitch(dir));
    struct Case {
        QByteArray content;
        bool portable;
    } cases[] = {{"1", true}, {"1\r\nmore", true}, {"1 ", false}, {"true", false}, {"", false}, {" 1", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir + QStringLiteral("CL_Conf.inf"), c.content));
        EXPECT_EQ(ReadPortableSwitch(dir), c.portable) << c.content.toStdString();
    }
}

TEST(Startup, FolderTreeInBothLayouts) {
    TTestFolders folders;
    const QString exe = folders.root() + QStringLiteral("prog/QorvClient");
    QDir().mkpath(folders.root() + QStringLiteral("prog"));
    BuildWorkFolders(QStringLiteral("Kalmiro Zentiqa CL"), exe, true);
    const TSharedState& s = Shared();
    EXPECT_EQ(s.ProgramFolder, folders.root() + QStringLiteral("prog/"));
    EXPECT_EQ(s.DataFolder, s.ProgramFolder + QStringLiteral("Data/Kalmiro Zentiqa CL/"));
    for (const QString& d : {s.WorkFolder, s.HistoryFolder, s.DocFolder, s.ResFolder})
        EXPECT_TRUE(QDir(d).exists()) << d.toStdString();

    qputenv("XDG_DATA_HOME", (folders.root() + QStringLiteral("xdg")).toUtf8());
    BuildWorkFolders(QStringLiteral("Kalmiro Zentiqa CL"), exe, false);
    EXPECT_EQ(s.DataFolder, folders.root() + QStringLiteral("xdg/Kalmiro Zentiqa CL/"));
    EXPECT_TRUE(QDir(s.WorkFolder).exists());
    EXPECT_EQ(s.DocFolder, s.ProgramFolder + QStringLiteral("Doc/")); // still under the program
    qunsetenv("XDG_DATA_HOME");
}

TEST(Startup, ExampleCopyNeverOverwrites) {
    TTestFolders folders;
    const TSharedState& s = Shared();
    ASSERT_TRUE(WriteWholeFile(s.ProgramFolder + QStringLiteral("prova_en.qvty"), "new"));
    ASSERT_TRUE(WriteWholeFile(s.ProgramFolder + QStringLiteral("prova_pt.qvty"), "pt"));
    ASSERT_TRUE(WriteWholeFile(s.WorkFolder + QStringLiteral("prova_en.qvty"), "old"));
    CopyExampleTests(); // prova_it is missing in the program folder: skipped, the loop goes on
    EXPECT_EQ(ReadWholeFile(s.WorkFolder + QStringLiteral("prova_en.qvty")), QByteArray("old"));
    EXPECT_EQ(ReadWholeFile(s.WorkFolder + QStringLiteral("prova_pt.qvty")), QByteArray("pt"));
    EXPECT_FALSE(QFile::exists(s.WorkFolder + QStringLiteral("prova_it.qvty")));
}

TEST(Startup, SingleInstanceRule) {
    const QString me = QStringLiteral("QorvClient");
    struct Case {
        QStringList processes;
        bool another;
    } cases[] = {
        {{QStringLiteral("bash"), QStringLiteral("QorvClient")}, false},
        {{QStringLiteral("qorvclient"), QStringLiteral("bash"), QStringLiteral("QorvClient")}, true},
        {{QStringLiteral("QorvClient2"), QStringLiteral("QorvClient")}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAnotherInstanceRunning(me, c.processes), c.another) << c.processes.join(u',').toStdString();
    // This very test program is in the live process table (other cases may run beside it in parallel).
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList live = RunningProcessNames();
    EXPECT_TRUE(live.contains(self));
    EXPECT_EQ(IsAnotherInstanceRunning(self, live), live.count(self) > 1);
}

// On a server of thin clients each student runs a client: only this user's processes count, and any
// other account's program named like the client stops nobody.
TEST(Startup, SingleInstanceRuleCountsOnlyThisUsersProcesses) {
    // A name no other test gives a process, so that what other test programs run beside us cannot
    // change the counts.
    const QString name = QStringLiteral("Qorv%1").arg(::getpid());
    const bool root = ::geteuid() == 0;
    const struct {
        const char* who;
        bool asNobody;
        int seenByUs;
    } cases[] = {{"this user", false, 1}, {"nobody", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.asNobody && !root)
            continue;
        const TNamedSleeper sleeper(name, c.asNobody);
        ASSERT_TRUE(sleeper.running());
        EXPECT_EQ(RunningProcessNames().count(name), c.seenByUs);
        EXPECT_EQ(RunningProcessNames(c.asNobody ? 65534u : uint(::getuid())).count(name), 1);
    }
    // The rule as the client asks it, over this machine's processes: a copy named like this very
    // program, run by this user, is another instance.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const TNamedSleeper twin(self, false);
    ASSERT_TRUE(twin.running());
    EXPECT_TRUE(IsAnotherInstanceRunning(self));
    if (!root)
        GTEST_SKIP() << "a process of another user needs root to be started (setpriv --reuid)";
}

// The owner of a process comes from its status file; a line that does not say one clearly counts as
// no owner, and such a process is no instance.
TEST(Startup, RealUserInProcessStatus) {
    const struct {
        const char* status;
        std::optional<uint> user;
    } cases[] = {
        {"Name:\tQorvClient\nUmask:\t0022\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\n", 1000},
        {"Name:\tx\nUid:\t1001\t0\t0\t0\n", 1001}, // the real user, not the effective one
        {"Uid:\t0\t0\t0\t0", 0},
        {"Name:\tx\nUid:\t4294967294\t0\t0\t0\n", 4294967294u},
        {"Name:\tx\nUid:\t4294967295\t0\t0\t0\n", std::nullopt},
        {"Name:\tx\nUid:\t99999999999999999999999\t0\n", std::nullopt},
        {"Name:\tx\nUid:\t-1\t0\n", std::nullopt},
        {"Name:\tx\nUid:\t12ab\t0\n", std::nullopt},
        {"Name:\tx\nUid:\t\n", std::nullopt},
        {"Name:\tx\nUid:", std::nullopt},
        {"Name:\tUid:\t0\nGid:\t0\n", std::nullopt}, // a name is no user line
        {"Name:\tx\nGid:\t0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealUserInProcessStatus(c.status), c.user) << c.status;
}

TEST(Startup, SplitDelimitedAndCounting) {
    for (const TSplitCase& c : SplitCases) {
        QStringList out{QStringLiteral("left over")};
        SplitDelimited(QString::fromUtf8(c.text), QLatin1Char('#'), out);
        EXPECT_EQ(out, c.fields) << c.text;
    }
    EXPECT_EQ(CountOccurrences(QStringLiteral("aa"), QStringLiteral("aaaaa")), 2);
    EXPECT_EQ(CountOccurrences(QStringLiteral("."), QStringLiteral("1.2.3.4")), 3);
}

TEST(AddressRules, IsValidIP) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"192.168.1.20", true}, {"192.168.001.010", true}, {"...", true},       {"999.1.1.1", true},
                 {"1.2.3", false},       {"1.2.3.4.5", false},      {" 1.2.3.4", false}, {"*.*.*.*", false},
                 {"1.2.3.4 ", false},    {"", false},               {"a.b.c.d", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidIP(QString::fromLatin1(c.text)), c.valid) << c.text;
}
