#include "WebExchange.h"

#include "base/SharedState.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <map>

namespace {

QMutex& FolderLock() {
    static QMutex lock;
    return lock;
}

QString& FolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString WebModuleFileName() {
    return QStringLiteral(QORV_WEB_MODULE_NAME);
}

QString WebModuleFolder() {
    {
        QMutexLocker guard(&FolderLock());
        if (!FolderOverride().isEmpty())
            return FolderOverride();
    }
    return Shared().ProgramFolder;
}

void SetWebModuleFolder(const QString& folder) {
    QMutexLocker guard(&FolderLock());
    FolderOverride() = folder;
}

std::unique_ptr<IWebExchange> LoadWebExchange(const QString& folder) {
    if (folder.isEmpty())
        return nullptr;
    const QString path = QDir(folder).absoluteFilePath(WebModuleFileName());
    if (!QFileInfo(path).isFile())
        return nullptr; // never a search of the library path: only this file
    // One library per path, loaded once and never unloaded: a look-up and a download may run at once,
    // and nothing of Qt Network is torn down at exit while a worker may still be using it. The table
    // itself is never destroyed either.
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
            return nullptr;
        }
    }
    const auto version = reinterpret_cast<TWebExchangeVersionFn>(library->resolve("QorvWebExchangeVersion"));
    const auto create = reinterpret_cast<TWebExchangeCreateFn>(library->resolve("QorvWebExchangeCreate"));
    if (!version || !create || version() != IWebExchange::Version)
        return nullptr;
    return std::unique_ptr<IWebExchange>(create());
}
