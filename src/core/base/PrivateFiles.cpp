#include "base/PrivateFiles.h"

#include "base/Descriptor.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool OpenPrivately(QSaveFile& file) {
    // The permissions go to the temporary file, which the commit renames into place.
    return file.open(QIODevice::WriteOnly) && file.setPermissions(PrivateFilePermissions);
}

QString MakePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    const bool made = ::mkdir(path.constData(), PrivateFolderMode) == 0;
    if (!made && errno != EEXIST)
        return QStringLiteral("cannot be made (%1)").arg(Reason(errno));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("cannot be read (%1)").arg(Reason(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("is a symbolic link: left as it is");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("is not a folder");
    // Narrowed through a descriptor of the folder itself: a link swapped in after the look above is
    // refused by O_NOFOLLOW, never followed.
    const TDescriptor fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return QStringLiteral("cannot be opened (%1)").arg(Reason(errno));
    if (::fstat(fd.get(), &st) != 0)
        return QStringLiteral("cannot be read (%1)").arg(Reason(errno));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user: left as it is");
    // A new folder gets exactly 0700 whatever the umask; an old one keeps what its owner may do.
    const mode_t wanted = made ? mode_t(PrivateFolderMode) : (st.st_mode & S_IRWXU);
    if ((st.st_mode & 07777) != wanted && ::fchmod(fd.get(), wanted) != 0)
        return QStringLiteral("cannot be narrowed (%1)").arg(Reason(errno));
    return {};
}
