#include "ProgramModule.h"

#include "base/ClientLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <map>

namespace {

void LogNotLoaded(const QString& fileName, const QString& why) {
    LogClientEvent(QStringLiteral("module"), QStringLiteral("%1 not loaded (%2)").arg(fileName, why));
}

} // namespace

QLibrary* LoadProgramModule(const QString& folder, const QString& fileName) {
    if (folder.isEmpty()) {
        LogNotLoaded(fileName, QStringLiteral("the program's folder is not known"));
        return nullptr;
    }
    const QString path = QDir(folder).absoluteFilePath(fileName);
    if (!QFileInfo(path).isFile()) {
        LogNotLoaded(fileName, QStringLiteral("no such file beside the program"));
        return nullptr;
    }
    // One library per path. The table itself is never destroyed either, so that it outlives every
    // user at exit (and the leak checker still sees what it holds).
    static QMutex lock;
    static auto* const loaded = new std::map<QString, QLibrary*>;
    QMutexLocker guard(&lock);
    const auto known = loaded->find(path);
    if (known != loaded->end())
        return known->second;
    auto* library = new QLibrary(path);
    if (!library->load()) {
        // The loader names the whole path; the file's name says enough.
        LogNotLoaded(fileName, library->errorString().replace(path, fileName));
        delete library;
        return nullptr; // not remembered: the file may be mended or replaced before the next try
    }
    loaded->emplace(path, library);
    return library;
}
