#include "scan/CameraFeed.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <map>

QString CameraModuleFileName() {
    return QStringLiteral(QORV_CAMERA_MODULE_NAME);
}

namespace {

// The entry points of the module in folder, all of them or none: a module that lacks one, or is of
// another version, is not used at all.
struct TModuleEntries {
    TCameraFeedCreateFn Create = nullptr;
    TQrDecodeFn Decode = nullptr;
};

TModuleEntries LoadModule(const QString& folder) {
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).absoluteFilePath(CameraModuleFileName());
    if (!QFileInfo(path).isFile())
        return {}; // never a search of the library path: only this file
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
            return {};
        }
    }
    const auto version = reinterpret_cast<TCameraFeedVersionFn>(library->resolve("QorvCameraFeedVersion"));
    const auto create = reinterpret_cast<TCameraFeedCreateFn>(library->resolve("QorvCameraFeedCreate"));
    const auto decode = reinterpret_cast<TQrDecodeFn>(library->resolve("QorvQrDecode"));
    if (!version || !create || !decode || version() != ICameraFeed::Version)
        return {};
    return {create, decode};
}

} // namespace

std::unique_ptr<ICameraFeed> LoadCameraFeed(const QString& folder) {
    const TModuleEntries module = LoadModule(folder);
    if (!module.Create)
        return nullptr;
    return std::unique_ptr<ICameraFeed>(module.Create());
}

TQrDecodeFn LoadQrDecoder(const QString& folder) {
    return LoadModule(folder).Decode;
}
