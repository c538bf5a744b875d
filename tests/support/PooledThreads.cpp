#include "PooledThreads.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// The name Qt gives its pool's threads, as the system shows it.
bool PooledThreadRuns() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)")
            return true;
    }
    return false;
}

} // namespace

void WaitForPooledThreadsToEnd() {
    for (int i = 0; i < 2000 && PooledThreadRuns(); ++i)
        QThread::msleep(5);
}
