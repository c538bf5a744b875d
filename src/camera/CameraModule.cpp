// The qorv-camera module: the QR view's camera through Qt Multimedia and the decoder of its frames
// (ZXing), loaded by the client when a scan starts (see scan/CameraFeed.h).
#include "scan/CameraFeed.h"

#include "QrDecoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <type_traits>

namespace {

class TCameraFeed final : public ICameraFeed {
public:
    ~TCameraFeed() override {
        // Frames and errors stop here; the objects go later, as this may run inside one of the
        // camera's own signals. Released at once all the same, so the device is free for other programs.
        if (FSink)
            FSink->disconnect();
        if (FCamera) {
            FCamera->disconnect();
            FCamera->stop();
        }
        if (FSession) {
            FSession->setCamera(nullptr);
            FSession->setVideoSink(nullptr);
            FSession->deleteLater();
        }
        if (FCamera)
            FCamera->deleteLater();
        if (FSink)
            FSink->deleteLater();
    }

    bool Start(TFrameFn frame, TFailedFn failed) override {
        if (FCamera)
            return true;
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty())
            return false;
        // The back camera where there is one, as a phone or tablet is held towards the teacher's screen.
        QCameraDevice device = QMediaDevices::defaultVideoInput();
        for (const QCameraDevice& c : cameras)
            if (c.position() == QCameraDevice::BackFace) {
                device = c;
                break;
            }
        if (device.isNull())
            device = cameras.first();
        FSession = new QMediaCaptureSession;
        FSink = new QVideoSink;
        // Direct: the camera may deliver on a thread of its own; the picture is made there.
        QObject::connect(
            FSink, &QVideoSink::videoFrameChanged, FSink,
            [frame = std::move(frame)](const QVideoFrame& videoFrame) {
                const QImage picture = videoFrame.toImage();
                if (!picture.isNull())
                    frame(picture);
            },
            Qt::DirectConnection);
        FCamera = new QCamera(device);
        FCamera->setObjectName(QStringLiteral("CameraComponentQRCode"));
        QObject::connect(FCamera, &QCamera::errorOccurred, FCamera,
                         [failed = std::move(failed)](QCamera::Error error, const QString&) {
                             if (error != QCamera::NoError)
                                 failed();
                         });
        FSession->setCamera(FCamera);
        FSession->setVideoSink(FSink);
        FCamera->start();
        return true;
    }

    bool Active() const override { return FCamera && FCamera->isActive(); }

private:
    QMediaCaptureSession* FSession = nullptr;
    QVideoSink* FSink = nullptr;
    QCamera* FCamera = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT int QorvCameraFeedVersion() {
    return ICameraFeed::Version;
}

extern "C" Q_DECL_EXPORT ICameraFeed* QorvCameraFeedCreate() {
    return new TCameraFeed;
}

// The frames' decoder lives here too, so that the client never links ZXing. Nothing is thrown across
// the module's edge: an error is a failed picture.
extern "C" Q_DECL_EXPORT void QorvQrDecode(const QImage& picture, TQrDecodeResult& result) {
    try {
        result = TQrDecoder().Decode(picture);
    } catch (...) {
        result = {TQrDecodeStatus::Failed, {}};
    }
}

static_assert(std::is_same_v<decltype(&QorvCameraFeedVersion), TCameraFeedVersionFn> &&
              std::is_same_v<decltype(&QorvCameraFeedCreate), TCameraFeedCreateFn> &&
              std::is_same_v<decltype(&QorvQrDecode), TQrDecodeFn>);
