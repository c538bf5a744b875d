#include "scan/CameraFeed.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <map>

QString CameraModuleFileName() {
    return QStringLiteral(QORV_CAMERA_MODULE_NAME);
}

std::unique_ptr<ICameraFeed> LoadCameraFeed(const QString& folder) {
    if (folder.isEmpty())
        return nullptr;
    const QString path = QDir(folder).absoluteFilePath(CameraModuleFileName());
    if (!QFileInfo(path).isFile())
        return nullptr; // never a search of the library path: only this file
    // One library per path, loaded once and never unloaded. The table itself is never destroyed
    // either, so that nothing of it is torn down at exit while the module may still be in use.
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
    const auto version = reinterpret_cast<TCameraFeedVersionFn>(library->resolve("QorvCameraFeedVersion"));
    const auto create = reinterpret_cast<TCameraFeedCreateFn>(library->resolve("QorvCameraFeedCreate"));
    if (!version || !create || version() != ICameraFeed::Version)
        return nullptr;
    return std::unique_ptr<ICameraFeed>(create());
}
