#include "scan/CameraFeed.h"

#include "base/ClientLog.h"
#include "base/ProgramModule.h"

#include <QLibrary>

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
    QLibrary* library = LoadProgramModule(folder, CameraModuleFileName());
    if (!library)
        return {};
    const auto version = reinterpret_cast<TCameraFeedVersionFn>(library->resolve("QorvCameraFeedVersion"));
    const auto create = reinterpret_cast<TCameraFeedCreateFn>(library->resolve("QorvCameraFeedCreate"));
    const auto decode = reinterpret_cast<TQrDecodeFn>(library->resolve("QorvQrDecode"));
    if (!version || !create || !decode || version() != ICameraFeed::Version) {
        LogClientEvent(QStringLiteral("module"),
                       CameraModuleFileName() + QStringLiteral(" not used (another version, or an entry point missing)"));
        return {};
    }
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
