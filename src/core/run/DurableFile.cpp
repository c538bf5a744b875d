#include "run/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor closed on every way out; close() reports the error a delayed write may leave.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int get() const { return FFd; }
    bool close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

bool WriteAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool Sync(int fd) {
    int r;
    do
        r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// A new file beside the target, under a name nobody else holds. It lies in the same folder so that
// the rename stays on one filesystem and is atomic.
int CreateBeside(const QByteArray& target, QByteArray& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The rename is an entry of the folder: until the folder is flushed a power cut may bring the old
// file back. Some filesystems cannot flush a folder and say so with EINVAL; nothing more can be done.
bool SyncFolder(const QByteArray& folder) {
    TDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    return Sync(fd.get()) || errno == EINVAL;
}

} // namespace

bool ReplaceFileDurably(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    TDescriptor fd(CreateBeside(target, temporary));
    if (fd.get() < 0)
        return false;
    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    const bool keepMode = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const bool replaced = (!keepMode || ::fchmod(fd.get(), old.st_mode & 07777) == 0) &&
                          WriteAll(fd.get(), bytes.constData(), bytes.size()) && Sync(fd.get()) && fd.close() &&
                          ::rename(temporary.constData(), target.constData()) == 0;
    if (!replaced) {
        ::unlink(temporary.constData());
        return false;
    }
    return SyncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
}
