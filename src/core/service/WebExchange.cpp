#include "WebExchange.h"

#include "base/ClientLog.h"
#include "base/ProgramModule.h"
#include "base/SharedState.h"

#include <QLibrary>
#include <QMutex>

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
    // Loaded once and never unloaded: a look-up and a download may run at once, and nothing of Qt
    // Network is torn down at exit while a worker may still be using it.
    QLibrary* library = LoadProgramModule(folder, WebModuleFileName());
    if (!library)
        return nullptr;
    const auto version = reinterpret_cast<TWebExchangeVersionFn>(library->resolve("QorvWebExchangeVersion"));
    const auto create = reinterpret_cast<TWebExchangeCreateFn>(library->resolve("QorvWebExchangeCreate"));
    if (!version || !create || version() != IWebExchange::Version) {
        LogClientEvent(QStringLiteral("module"),
                       WebModuleFileName() + QStringLiteral(" not used (another version, or an entry point missing)"));
        return nullptr;
    }
    return std::unique_ptr<IWebExchange>(create());
}
