#include "service/ClearFiles.h"

#include "base/SharedState.h"
#include "base/ProgramLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The folder with links and "." / ".." resolved; empty when it does not exist.
QString CanonicalFolder(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return {};
    const QFileInfo info(folder);
    if (!info.isDir())
        return {};
    return info.canonicalFilePath();
}

bool LiesInside(const QString& canonicalFolder, const QStringList& allowedRoots) {
    for (const QString& root : allowedRoots) {
        const QString r = CanonicalFolder(root);
        if (r.isEmpty())
            continue;
        if (canonicalFolder == r)
            return true;
        // The separator keeps ".../Work2" from passing for ".../Work".
        const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
        if (canonicalFolder.startsWith(prefix))
            return true;
    }
    return false;
}

void RemoveLink(const QString& path) {
    // unlink() takes the link away and never touches its target.
    if (QFile::remove(path))
        return;
#ifdef Q_OS_WIN
    // A link to a folder (or a junction) goes with RemoveDirectory, which does not follow it either.
    QDir().rmdir(path);
#endif
}

TShellOpener& Opener() {
    static TShellOpener opener = [](const QString& address) { OpenWithShell(address); };
    return opener;
}
} // namespace

QStringList ProgramOwnFolders() {
    const TSharedState& s = Shared();
    return {s.DataFolder, s.WorkFolder, s.HistoryFolder};
}

bool DeleteFilesIn(const QString& folder, const QStringList& allowedRoots) {
    // A folder of the program that is itself a link would be resolved to its target below, and the
    // target's files are not the program's: it is not cleared. (Without the trailing separator, so
    // the link itself is looked at and not what it points to.)
    const QFileInfo given(QDir::cleanPath(folder));
    if (given.isSymLink() || given.isJunction())
        return false;
    const QString canonical = CanonicalFolder(folder);
    if (canonical.isEmpty())
        return false;
    if (!LiesInside(canonical, allowedRoots))
        return false;
    const QDir dir(canonical);
    if (!QFileInfo(canonical).isReadable() || !dir.isReadable())
        return false;
    // Every entry, hidden ones and broken links included; sub-folders are looked at only to skip them.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink() || entry.isJunction()) {
            RemoveLink(path);
            continue;
        }
        if (entry.isDir())
            continue;
        QFile::remove(path); // one that is in use stays; the rest go on
    }
    return true;
}

bool DeleteFilesIn(const QString& folder) {
    return DeleteFilesIn(folder, ProgramOwnFolders());
}

TShellOpener SetShellOpener(TShellOpener opener) {
    TShellOpener previous = std::move(Opener());
    Opener() = opener ? std::move(opener) : [](const QString& address) { OpenWithShell(address); };
    return previous;
}

bool OpenAuthorUrl(const QString& authorUrl) {
    // Checked here as well: whatever opener is in force, exam mode opens nothing.
    if (!OutsideProgramsAllowed())
        return false;
    Opener()(authorUrl.trimmed());
    return true;
}
