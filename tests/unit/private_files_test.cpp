// On a workstation shared by several accounts, the student's folders are 0700 and every file the
// client writes is 0600. The umask is set wide (022) here, so what is checked is each writer's own mode.
#include "TestSupport.h"
#include "app/Startup.h"
#include "base/ClientLog.h"
#include "base/PrivateFiles.h"
#include "base/SharedState.h"
#include "content/TestModel.h"
#include "run/AnswersFile.h"
#include "run/DurableFile.h"
#include "run/LeaveLog.h"
#include "service/TeacherProfiles.h"
#include "settings/SettingsFiles.h"
#include "settings/StringCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode of the entry itself (a link is not followed); ~0 when there is none.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) != 0)
        return ~0u;
    return st.st_mode & 07777;
}

bool SetMode(const QString& path, unsigned mode) {
    return ::chmod(QFile::encodeName(QDir::cleanPath(path)).constData(), mode) == 0;
}

// A umask that lets the group and the others read, as on most desktops.
class TWideUmask {
public:
    TWideUmask() : FOld(::umask(022)) {}
    ~TWideUmask() { ::umask(FOld); }
    TWideUmask(const TWideUmask&) = delete;
    TWideUmask& operator=(const TWideUmask&) = delete;

private:
    mode_t FOld;
};

const QString kFolderName = QStringLiteral("Kalmiro Zentiqa CL");

// The program as the start finds it: its file beside the folders to be built.
QString ProgramIn(const QString& root) {
    QDir().mkpath(root + QStringLiteral("prog"));
    return root + QStringLiteral("prog/QorvClient");
}

// The folders BuildWorkFolders must leave private in the layout just built, the topmost first.
QStringList PrivateFolders(bool portable) {
    const TSharedState& s = Shared();
    QStringList folders{s.DataFolder, s.HistoryFolder, s.WorkFolder};
    if (portable)
        folders.prepend(s.ProgramFolder + QStringLiteral("Data/"));
    return folders;
}

} // namespace

TEST(PrivateFolders, BuiltAndFoundWiderInBothLayouts) {
    const TWideUmask umask;
    for (const bool portable : {true, false}) {
        SCOPED_TRACE(portable ? "portable" : "per user");
        TTestFolders folders;
        qputenv("XDG_DATA_HOME", (folders.root() + QStringLiteral("xdg")).toUtf8());
        const QString exe = ProgramIn(folders.root());

        BuildWorkFolders(kFolderName, exe, portable);
        for (const QString& d : PrivateFolders(portable))
            EXPECT_EQ(ModeOf(d), 0700u) << d.toStdString();
        // What lies above the data and the program's own folders are not the student's data.
        EXPECT_EQ(ModeOf(QFileInfo(QDir::cleanPath(PrivateFolders(portable).first())).path()), 0755u);
        EXPECT_EQ(ModeOf(Shared().DocFolder), 0755u);

        // Folders of an older copy, or opened by hand: narrowed at the next start, the owner's rights kept.
        const unsigned wider[] = {0755, 0777, 0750, 0705};
        const QStringList built = PrivateFolders(portable);
        for (qsizetype i = 0; i < built.size(); ++i)
            ASSERT_TRUE(SetMode(built[i], wider[i]));
        BuildWorkFolders(kFolderName, exe, portable);
        for (const QString& d : built)
            EXPECT_EQ(ModeOf(d), 0700u) << d.toStdString();
        qunsetenv("XDG_DATA_HOME");
    }
}

// A link in a folder's place is not followed, and a folder of another user is not touched; each says
// why in one line of the IT log, and the start goes on.
TEST(PrivateFolders, ALinkOrAnotherUsersFolderIsLeftAsItIs) {
    const TWideUmask umask;
    TTestFolders folders;
    const QString exe = ProgramIn(folders.root());
    BuildWorkFolders(kFolderName, exe, true);
    const TSharedState& s = Shared();

    const QString outside = folders.root() + QStringLiteral("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(SetMode(outside, 0755));
    ASSERT_TRUE(QDir(s.WorkFolder).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, QDir::cleanPath(s.WorkFolder)));

    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(SetMode(s.HistoryFolder, 0755));
        ASSERT_EQ(::chown(QFile::encodeName(QDir::cleanPath(s.HistoryFolder)).constData(), 65534, 65534), 0);
    }

    BuildWorkFolders(kFolderName, exe, true);
    EXPECT_TRUE(QFileInfo(QDir::cleanPath(s.WorkFolder)).isSymLink());
    EXPECT_EQ(ModeOf(outside), 0755u);
    const QString log = QString::fromUtf8(ReadWholeFile(ClientLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("folders: ") + s.WorkFolder + QStringLiteral(" is a symbolic link")))
        << log.toStdString();
    if (root) {
        EXPECT_EQ(ModeOf(s.HistoryFolder), 0755u);
        EXPECT_EQ(QFileInfo(s.HistoryFolder).ownerId(), 65534u);
        EXPECT_TRUE(log.contains(QStringLiteral("History/ belongs to another user"))) << log.toStdString();
    }
    EXPECT_EQ(ModeOf(s.DataFolder), 0700u); // the rest is built as always

    // Something that is no folder, or cannot be made: a reason, nothing changed.
    const QString file = folders.root() + QStringLiteral("file");
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    ASSERT_TRUE(SetMode(file, 0644));
    EXPECT_EQ(MakePrivateFolder(file), QStringLiteral("is not a folder"));
    EXPECT_EQ(ModeOf(file), 0644u);
    EXPECT_TRUE(MakePrivateFolder(file + QStringLiteral("/inside")).startsWith(QStringLiteral("cannot be made")));
    if (!root)
        GTEST_SKIP() << "another user's folder needs root to be made (chown)";
}

// Every writer of the data folder, on a fresh file and over one an older copy left 0644.
TEST(PrivateFiles, EveryWriterLeavesItsFileToThisUserAlone) {
    const TWideUmask umask;
    TTestFolders folders;
    const TSharedState& s = Shared();
    ASSERT_TRUE(QDir().mkpath(s.DataFolder));
    const TStringCipher cipher(QStringLiteral("loTveKa7!GUntE29"));
    TTeacherProfiles profiles;
    StoreTeacherProfile(profiles, QStringLiteral("DOC123"), QStringLiteral("Mario"), QStringLiteral("Rossi"),
                        QStringLiteral("choose"));
    TLeaveLog leaves;

    const struct {
        const char* writer;
        QString path;
        std::function<bool(const QString&)> write;
    } cases[] = {
        {"answers", s.WorkFolder + QStringLiteral("0A1B2C3D.qvry"),
         [](const QString& p) { return SaveAnswersFile(p, {}, ::Test()); }},
        {"time history", s.WorkFolder + QStringLiteral("0A1B2C3D.qvhy"),
         [](const QString& p) { return SaveHistoryFile(p, ::Test()); }},
        {"leave log", s.WorkFolder + QStringLiteral("0A1B2C3D.qvev"),
         [&](const QString& p) {
             leaves.Open(p, false);
             return leaves.Left(QDateTime::currentDateTime(), 0, 1, TLeaveCause::Focus) && !leaves.WriteFailed();
         }},
        {"identity", s.IdStudFilePath, [](const QString&) { return WriteIdentityFile(QStringLiteral("x")); }},
        {"server address", s.NetLocalFilePath,
         [](const QString&) { return WriteServerAddressFile(QStringLiteral("192.168.1.20")); }},
        {"one-line setting (language, zoom)", s.DataFolder + QStringLiteral("TavrinCL_Zoom.inf"),
         [](const QString& p) { return WriteSingleLine(p, QStringLiteral("125")); }},
        {"teacher profiles", s.ProRemoteFilePath,
         [&](const QString& p) { return WriteProfileFile(p, cipher, profiles); }},
        {"durable replacement", s.DataFolder + QStringLiteral("any"),
         [](const QString& p) { return ReplaceFileDurably(p, "bytes"); }},
        {"IT log", ClientLogPath(),
         [](const QString& p) {
             LogClientEvent(QStringLiteral("test"), QStringLiteral("a line"));
             return QFileInfo(p).size() > 3;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        for (const bool earlier : {false, true}) {
            if (earlier) {
                ASSERT_TRUE(SetMode(c.path, 0644));
            } else {
                QFile::remove(c.path);
            }
            EXPECT_TRUE(c.write(c.path));
            EXPECT_EQ(ModeOf(c.path), 0600u) << (earlier ? "over a 0644 file" : "fresh");
        }
    }

    // The log's own folder, when an older copy left it open.
    const QString logFolder = QFileInfo(ClientLogPath()).path();
    ASSERT_TRUE(SetMode(logFolder, 0755));
    LogClientEvent(QStringLiteral("test"), QStringLiteral("another line"));
    EXPECT_EQ(ModeOf(logFolder), 0700u);

    // The example tests are shipped readable by everyone; the student's copies are not.
    ASSERT_TRUE(WriteWholeFile(s.ProgramFolder + QStringLiteral("prova_en.qvty"), "example"));
    ASSERT_TRUE(SetMode(s.ProgramFolder + QStringLiteral("prova_en.qvty"), 0644));
    CopyExampleTests();
    EXPECT_EQ(ReadWholeFile(s.WorkFolder + QStringLiteral("prova_en.qvty")), QByteArray("example"));
    EXPECT_EQ(ModeOf(s.WorkFolder + QStringLiteral("prova_en.qvty")), 0600u);
}
