#include "base/ClientLog.h"

#include "base/Descriptor.h"
#include "base/PrivateFiles.h"

#include "base/SharedState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kFolderName[] = "log";
constexpr char kFileName[] = "client.log";
constexpr char kOldFileName[] = "client.log.1";

// Workers of several threads log; one line is written whole before the next starts.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

// Characters that would break the line or change how a terminal or an editor shows the rest of it.
bool IsHidden(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

QString Masked(QString text) {
    const TSharedState& s = Shared();
    const QString home = QDir::homePath();
    if (home.size() > 1)
        text.replace(home, QStringLiteral("~"));
    const QString id = s.ClientId.get();
    if (!id.isEmpty())
        text.replace(id, QStringLiteral("[id]"), Qt::CaseInsensitive);
    // The name as typed may differ in letter case from the stored one, and a part of it is a name too.
    const QString name = s.CandidateName.get().simplified();
    if (!name.isEmpty()) {
        text.replace(name, QStringLiteral("[name]"), Qt::CaseInsensitive);
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (word.size() >= 3)
                text.replace(word, QStringLiteral("[name]"), Qt::CaseInsensitive);
    }
    return text;
}

QString OneLine(const QString& text) {
    QString cut = text;
    if (cut.size() > ClientLogMaxTextChars) {
        cut.truncate(ClientLogMaxTextChars);
        if (cut.back().isHighSurrogate())
            cut.chop(1);
        cut += QStringLiteral("...");
    }
    QString out;
    out.reserve(cut.size());
    for (const QChar c : cut) {
        if (!IsHidden(c.unicode())) {
            out += c;
            continue;
        }
        static const char kHex[] = "0123456789ABCDEF";
        out += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(kHex[(c.unicode() >> shift) & 0xF]);
    }
    return out;
}

// The log says which server, which file and when: for this user alone. What another user owns is
// left as it is, and a failure costs the log nothing.
void NarrowToOwner(int fd, const struct stat& st, mode_t mode) {
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
}

// The log file of the log folder, for appending: never through a link, never anything but a plain
// file of one name (a pipe would block the caller, a hard link would write into another file).
int OpenLogFile(int folder) {
    const int fd = ::openat(folder, kFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            PrivateFileMode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    NarrowToOwner(fd, st, PrivateFileMode); // a log left readable by an older copy
    return fd;
}

void WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a full disk: the rest of the line is lost, the program goes on
        data += n;
        left -= size_t(n);
    }
}

void AppendLine(const QString& dataFolder, const QByteArray& line) {
    const TDescriptor data(::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (data.get() < 0)
        return;
    ::mkdirat(data.get(), kFolderName, PrivateFolderMode); // already there, or the open below says why not
    // Opened relative to the data folder and never through a link: a link planted as the log folder
    // or the log file cannot send the lines out of the data folder.
    const TDescriptor folder(::openat(data.get(), kFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return;
    struct stat folderStat {};
    if (::fstat(folder.get(), &folderStat) == 0)
        NarrowToOwner(folder.get(), folderStat, PrivateFolderMode);
    int fd = OpenLogFile(folder.get());
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size + line.size() > ClientLogCapBytes) {
        ::close(fd);
        // A rename moves the entry itself, a link included; nothing is written through it.
        if (::renameat(folder.get(), kFileName, folder.get(), kOldFileName) != 0)
            return; // a log that cannot turn over is not let grow
        fd = OpenLogFile(folder.get());
        if (fd < 0)
            return;
    }
    const TDescriptor file(fd);
    WriteAll(file.get(), line);
}

} // namespace

QString ClientLogPath() {
    const QString folder = Shared().DataFolder;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("%1/%2").arg(QLatin1String(kFolderName), QLatin1String(kFileName)));
}

void LogClientEvent(const QString& topic, const QString& text) {
    // Nothing may leave this function: it is called on the way out of failures, on any thread.
    try {
        const QString folder = Shared().DataFolder;
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            return; // a tool, or a test without folders: no place for a log
        const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QString line =
            stamp + QLatin1Char(' ') + OneLine(Masked(topic)) + QStringLiteral(": ") + OneLine(Masked(text));
        const QByteArray bytes = line.toUtf8() + '\n';
        const std::lock_guard lock(LogLock());
        AppendLine(folder, bytes);
    } catch (...) {
    }
}
