#include "run/DurableFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every byte value, NUL and CR LF included.
QByteArray Payload(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Makes creating a file in a folder fail while it lives. The folder is locked (through the immutable
// flag, which binds root too, else by its mode); where the lock does not take, as for root without the
// right to set that flag, the process is left without a free descriptor instead, which no user escapes.
class TNewFilesRefused {
public:
    explicit TNewFilesRefused(const QString& path) : FPath(QFile::encodeName(path)) {
        const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &FFlags) == 0) {
            int locked = FFlags | FS_IMMUTABLE_FL;
            FImmutable = ::ioctl(fd, FS_IOC_SETFLAGS, &locked) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        if (!FImmutable)
            FModeChanged = ::chmod(FPath.constData(), 0555) == 0;
        if (refused())
            return;
        ::getrlimit(RLIMIT_NOFILE, &FOldFiles);
        rlimit none = FOldFiles;
        none.rlim_cur = 0;
        FNoDescriptors = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~TNewFilesRefused() {
        if (FNoDescriptors)
            ::setrlimit(RLIMIT_NOFILE, &FOldFiles);
        if (FImmutable) {
            const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::ioctl(fd, FS_IOC_SETFLAGS, &FFlags);
                ::close(fd);
            }
        }
        if (FModeChanged)
            ::chmod(FPath.constData(), 0700);
    }
    TNewFilesRefused(const TNewFilesRefused&) = delete;
    TNewFilesRefused& operator=(const TNewFilesRefused&) = delete;

    bool refused() const {
        const QByteArray probe = FPath + "/probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    QByteArray FPath;
    int FFlags = 0;
    bool FImmutable = false;
    bool FModeChanged = false;
    rlimit FOldFiles{};
    bool FNoDescriptors = false;
};

} // namespace

TEST(DurableFile, HoldsExactlyTheBytesWrittenLast) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.qvry"));
    // A large file, then smaller ones, then none: nothing of an older content remains.
    for (const QByteArray& bytes : {Payload(9615), Payload(3 << 20), Payload(1), QByteArray(), Payload(9615)}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(ReplaceFileDurably(path, bytes));
        EXPECT_EQ(QFileInfo(path).size(), bytes.size());
        EXPECT_EQ(ReadWholeFile(path), bytes);
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("answers.qvry")});
    }
}

// What the file it replaces allowed does not carry over: an answers file an older copy left readable
// by the group comes back to its owner alone.
TEST(DurableFile, TheReplacementIsItsOwnersAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.qvry"));
    ASSERT_TRUE(WriteWholeFile(path, "old"));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    ASSERT_TRUE(ReplaceFileDurably(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(DurableFile, AFailureLeavesThePreviousFileAndNoTemporaryFile) {
    QTemporaryDir dir;
    const QString previous = dir.filePath(QStringLiteral("answers.qvry"));
    ASSERT_TRUE(WriteWholeFile(previous, "previous answers"));
    const QString folder = dir.filePath(QStringLiteral("folder.qvry"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteWholeFile(folder + QStringLiteral("/kept"), "kept"));
    const QStringList entries = Entries(dir.path());

    struct TCase {
        const char* Name;
        QString Path;
    };
    const TCase cases[] = {
        {"the parent is a file", previous + QStringLiteral("/inside.qvry")},
        {"the folder does not exist", dir.filePath(QStringLiteral("missing/answers.qvry"))},
        // The temporary file is complete and flushed; only the rename fails.
        {"the name is a folder's", folder},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(ReplaceFileDurably(c.Path, Payload(9615)));
        EXPECT_EQ(ReadWholeFile(previous), QByteArray("previous answers"));
        EXPECT_EQ(Entries(dir.path()), entries);
        EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("kept")});
    }
}

TEST(DurableFile, AFullDiskLeavesThePreviousFileAndNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.qvry"));
    const QByteArray before = Payload(1000);
    ASSERT_TRUE(ReplaceFileDurably(path, before));

    // The new file stops part way.
    bool saved = true;
    {
        const TFullDisk disk(4096);
        ASSERT_TRUE(disk.active());
        saved = ReplaceFileDurably(path, Payload(9615));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("answers.qvry")});
}

TEST(DurableFile, AFileThatCannotBeCreatedKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.qvry"));
    ASSERT_TRUE(ReplaceFileDurably(path, "previous answers"));
    bool refused = false;
    bool saved = true;
    {
        const TNewFilesRefused lock(dir.path());
        refused = lock.refused();
        if (refused)
            saved = ReplaceFileDurably(path, Payload(9615));
    }
    ASSERT_TRUE(refused);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadWholeFile(path), QByteArray("previous answers"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("answers.qvry")});
}

// A save killed before its rename leaves its temporary file; the next save of the same file removes
// such leftovers, and nothing else: not another file's, not a name outside the pattern, not a link
// (nor what it points to), not a folder, not a file in a subfolder.
TEST(DurableFile, ASaveRemovesTheTemporaryFilesLeftByKilledSavesOfItsFile) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const QString path = dir.filePath(QStringLiteral("0A1B2C3D.qvry"));
    ASSERT_TRUE(ReplaceFileDurably(path, "previous answers"));
    const QStringList stale = {
        QStringLiteral("0A1B2C3D.qvry.0.tmp"),
        QStringLiteral("0A1B2C3D.qvry.k2x9q7p1.tmp"),
        QStringLiteral("0A1B2C3D.qvry.3w5e11264sgsf.tmp"), // the longest random part
    };
    const QStringList others = {
        QStringLiteral("0A1B2C3D.qvhy.k2x9q7p1.tmp"),  // another file's
        QStringLiteral("X0A1B2C3D.qvry.k2x9q7p1.tmp"), // the file X0A1B2C3D.qvry's
        QStringLiteral("0A1B2C3D.qvry.x.k2x9q7p1.tmp"), // the file 0A1B2C3D.qvry.x's
        QStringLiteral("0A1B2C3D.qvry..tmp"),
        QStringLiteral("0A1B2C3D.qvry.K2X9Q7P1.tmp"),
        QStringLiteral("0A1B2C3D.qvry.k2x9-7p1.tmp"),
        QStringLiteral("0A1B2C3D.qvry.3w5e11264sgsf0.tmp"), // longer than any 64-bit number
        QStringLiteral("0A1B2C3D.qvry.k2x9q7p1.tmp.keep"),
        QStringLiteral("0A1B2C3D.qvry.k2x9q7p1"),
        QStringLiteral("0A1B2C3D.qvry.tmp"),
    };
    for (const QString& name : stale + others)
        ASSERT_TRUE(WriteWholeFile(dir.filePath(name), "left"));
    const QString pointedTo = outside.filePath(QStringLiteral("0A1B2C3D.qvry.k2x9q7p1.tmp"));
    ASSERT_TRUE(WriteWholeFile(pointedTo, "outside"));
    const QString link = QStringLiteral("0A1B2C3D.qvry.l1nk.tmp");
    ASSERT_TRUE(QFile::link(pointedTo, dir.filePath(link)));
    const QString folder = QStringLiteral("0A1B2C3D.qvry.f0ld3r.tmp");
    ASSERT_TRUE(QDir(dir.path()).mkpath(folder + QStringLiteral("/sub")));
    const QString below = QStringLiteral("sub/0A1B2C3D.qvry.k2x9q7p1.tmp");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(WriteWholeFile(dir.filePath(below), "below"));

    ASSERT_TRUE(ReplaceFileDurably(path, Payload(9615)));
    QStringList expected = others + QStringList{QFileInfo(path).fileName(), link, folder, QStringLiteral("sub")};
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(ReadWholeFile(path), Payload(9615));
    EXPECT_EQ(ReadWholeFile(pointedTo), QByteArray("outside"));
    EXPECT_EQ(QFileInfo(dir.filePath(link)).symLinkTarget(), pointedTo);
    EXPECT_TRUE(QDir(dir.filePath(folder + QStringLiteral("/sub"))).exists());
    EXPECT_EQ(ReadWholeFile(dir.filePath(below)), QByteArray("below"));
}
