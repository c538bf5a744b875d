/*
 * Keeps one process-wide switch, stored atomically so a change on one thread is seen on every
 * other, and checks it first in each of the three ways of starting something outside the client;
 * while it is off they return false and start nothing.
 */
#include "base/ProgramLaunch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <atomic>

namespace {
std::atomic<bool>& Allowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}
} // namespace

void SetOutsideProgramsAllowed(bool allowed) {
    Allowed().store(allowed);
}

bool OutsideProgramsAllowed() {
    return Allowed().load();
}

bool RunProgramAndWait(const QString& path, bool hidden) {
    Q_UNUSED(hidden) // windows of started programs are the desktop's business here
    if (!OutsideProgramsAllowed())
        return false;
    QProcess process;
    process.setProgram(path.trimmed());
    qint64 pid = 0;
    return process.startDetached(&pid);
}

bool OpenWithShell(const QString& path) {
    if (!OutsideProgramsAllowed())
        return false;
    const QString target = path.trimmed();
    // fromUserInput turns a bare host name or a local path into a full URL, so text given the way
    // a person types an address still reaches the desktop's handler.
    const QUrl url = QUrl::fromUserInput(target);
    return QDesktopServices::openUrl(url);
}

bool OpenFileWithShell(const QString& path) {
    if (!OutsideProgramsAllowed())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString WordSizeText() {
    return sizeof(void*) == 8 ? QStringLiteral(" - 64 bit") : QStringLiteral(" - 32 bit");
}
