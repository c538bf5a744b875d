#include "ProgramModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <map>

QLibrary* LoadProgramModule(const QString& folder, const QString& fileName) {
    if (folder.isEmpty())
        return nullptr;
    const QString path = QDir(folder).absoluteFilePath(fileName);
    if (!QFileInfo(path).isFile())
        return nullptr;
    // One library per path. The table itself is never destroyed either, so that it outlives every
    // user at exit (and the leak checker still sees what it holds).
    static QMutex lock;
    static auto* const loaded = new std::map<QString, QLibrary*>;
    QMutexLocker guard(&lock);
    QLibrary*& library = (*loaded)[path];
    if (!library) {
        library = new QLibrary(path);
        if (!library->load()) {
            delete library;
            library = nullptr;
            loaded->erase(path);
        }
    }
    return library;
}
