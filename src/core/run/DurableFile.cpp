#include "run/DurableFile.h"

#include "base/Descriptor.h"
#include "base/PrivateFiles.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Temporary files are named <target>.<random>.tmp, the random part a 64-bit number in base 36
// (digits and small letters, at most 13 of them).
constexpr char kTemporarySuffix[] = ".tmp";
constexpr qsizetype kMaxRandomDigits = 13;

bool IsRandomPart(QByteArrayView text) {
    if (text.isEmpty() || text.size() > kMaxRandomDigits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// A save killed between creating its temporary file and the rename leaves that file behind for good;
// the next save of the same target removes what earlier saves of it left. Only regular files of this
// target's temporary pattern directly in its folder go: a link (never followed), a folder, another
// file's temporaries and the target itself stay. Done before the new temporary file exists, so it
// cannot be taken for a stale one, and on a full disk the space is free again before the new write.
void RemoveStaleTemporaries(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray prefix = target.mid(slash + 1) + '.';
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return; // nothing to clear; the save itself reports a folder it cannot use
    DIR* listing = ::fdopendir(folderFd);
    if (listing == nullptr) {
        ::close(folderFd);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() > prefix.size() + qsizetype(sizeof kTemporarySuffix - 1) && name.startsWith(prefix) &&
            name.endsWith(kTemporarySuffix) &&
            IsRandomPart(name.sliced(prefix.size(), name.size() - prefix.size() - (sizeof kTemporarySuffix - 1))))
            stale.append(name.toByteArray());
    }
    for (const QByteArray& name : stale) {
        struct stat st {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(folderFd, name.constData(), 0);
    }
    ::closedir(listing); // closes folderFd too
}

// A new file beside the target, under a name nobody else holds. It lies in the same folder so that
// the rename stays on one filesystem and is atomic.
int CreateBeside(const QByteArray& target, QByteArray& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kTemporarySuffix;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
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
    RemoveStaleTemporaries(target);
    QByteArray temporary;
    TDescriptor fd(CreateBeside(target, temporary));
    if (fd.get() < 0)
        return false;
    // Readable by its owner alone, whatever the umask or the file it replaces allowed.
    const bool replaced = ::fchmod(fd.get(), PrivateFileMode) == 0 &&
                          WriteAll(fd.get(), bytes.constData(), bytes.size()) && Sync(fd.get()) &&
                          fd.close() && ::rename(temporary.constData(), target.constData()) == 0;
    if (!replaced) {
        ::unlink(temporary.constData());
        return false;
    }
    return SyncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
}
