#include "base/ProgramLaunch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool RunProgramAndWait(const QString& path, bool hidden) {
    Q_UNUSED(hidden) // windows of started programs are the desktop's business here
    QProcess process;
    process.setProgram(path.trimmed());
    qint64 pid = 0;
    return process.startDetached(&pid);
}

void OpenWithShell(const QString& path) {
    const QString target = path.trimmed();
    const QUrl url = QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
}

QString WordSizeText() {
    return sizeof(void*) == 8 ? QStringLiteral(" - 64 bit") : QStringLiteral(" - 32 bit");
}
