#include "run/DurableFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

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

// Makes a folder refuse new entries: for root too through the immutable flag, else by its mode.
class TLockedFolder {
public:
    explicit TLockedFolder(const QString& path) : FPath(QFile::encodeName(path)) {
        const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &FFlags) == 0) {
            int locked = FFlags | FS_IMMUTABLE_FL;
            FImmutable = ::ioctl(fd, FS_IOC_SETFLAGS, &locked) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        if (!FImmutable)
            FModeChanged = ::chmod(FPath.constData(), 0555) == 0;
    }
    ~TLockedFolder() {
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
    TLockedFolder(const TLockedFolder&) = delete;
    TLockedFolder& operator=(const TLockedFolder&) = delete;

    bool refusesNewFiles() const {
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

TEST(DurableFile, KeepsThePermissionsOfTheFileItReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.qvry"));
    ASSERT_TRUE(WriteWholeFile(path, "old"));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    ASSERT_TRUE(ReplaceFileDurably(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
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

    // The file size limit stands in for a full disk: the new file stops part way.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = ReplaceFileDurably(path, Payload(9615));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("answers.qvry")});
}

TEST(DurableFile, AFolderThatCannotBeWrittenKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.qvry"));
    ASSERT_TRUE(WriteWholeFile(path, "previous answers"));
    {
        TLockedFolder locked(dir.path());
        if (!locked.refusesNewFiles())
            GTEST_SKIP() << "this user can write into any folder";
        EXPECT_FALSE(ReplaceFileDurably(path, Payload(9615)));
    }
    EXPECT_EQ(ReadWholeFile(path), QByteArray("previous answers"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("answers.qvry")});
}
