// The camera behind the QR view and the decoder of its frames. Qt Multimedia, the sound and video
// libraries it brings with it, and ZXing live in a module of their own (qorv-camera) beside the
// program, loaded only when a scan starts: a student who never scans never pays for them at start.
// The module has nothing of the window; it hands frames over as pictures and reads codes from them.
#pragma once

#include "service/QrDecode.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class ICameraFeed {
public:
    // Raised whenever this interface changes: a module built for another version is not used.
    static constexpr int Version = 2;

    using TFrameFn = std::function<void(const QImage&)>;
    using TFailedFn = std::function<void()>;

    virtual ~ICameraFeed() = default;
    // Switches on the back camera, or the only one. frame gets each picture on whatever thread the
    // camera delivers it; failed is called on the main thread when the camera refuses or breaks down.
    // False when this machine has no camera.
    virtual bool Start(TFrameFn frame, TFailedFn failed) = 0;
    virtual bool Active() const = 0;
};

// A new camera feed from the module in folder, or nullptr when the module is missing, cannot be
// loaded or is of another version: to the student that is the same as having no camera. The folder is
// the program's own (or, in the tests, the build's); once loaded the module stays loaded, as objects
// of its own may still be waiting to be deleted.
std::unique_ptr<ICameraFeed> LoadCameraFeed(const QString& folder);

// The module's QR decoder (TQrDecoder::Decode: const, no state, callable from any thread), from the
// same loaded module, or nullptr when LoadCameraFeed would give no feed either.
using TQrDecodeFn = void (*)(const QImage& picture, TQrDecodeResult& result);
TQrDecodeFn LoadQrDecoder(const QString& folder);

// The module's file name on this platform.
QString CameraModuleFileName();

// What the module exports (extern "C").
using TCameraFeedVersionFn = int (*)();
using TCameraFeedCreateFn = ICameraFeed* (*)();
// QorvQrDecode is a TQrDecodeFn.
