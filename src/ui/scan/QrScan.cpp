#include "scan/QrScan.h"

#include "dialogs/Dialogs.h"
#include "cards/OverlayPanels.h"
#include "base/SharedState.h"
#include "service/AddressRules.h"
#include "service/Texts.h"
#include "settings/SettingsFiles.h"

#include <QCamera>
#include <QCameraDevice>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVideoSink>

namespace {
const QString NoAddress = QStringLiteral("*.*.*.*");
// The caption is followed by one to eleven dots, one more for each finished decoding.
constexpr int MaxExtraDots = 10;
} // namespace

TQrScan::TQrScan(QWidget* window, TQrPanel* panel) : QObject(window), FWindow(window), FPanel(panel),
      FScanManager(std::make_unique<TQrDecoder>()) {
    setObjectName(QStringLiteral("QrScan"));
    FDecode = [decoder = FScanManager.get()](const QImage& picture) { return decoder->Decode(picture); };
    // One decoding at a time is all the gate lets through; one thread is enough.
    FPool.setMaxThreadCount(1);
    connect(panel->ButtonCloseQRScan, &QPushButton::clicked, this, &TQrScan::ButtonCloseQRScanClick);
    // The camera goes off when the window loses the student: deactivated, hidden or closing.
    window->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (FScanning && (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended))
            EndScan();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (FScanning)
            EndScan();
    });
}

TQrScan::~TQrScan() {
    // The panel may already be gone with the window: only the camera and the task are ended here.
    FScanning = false;
    ++FSession;
    if (CameraComponentQRCode)
        CameraComponentQRCode->stop();
    FPool.waitForDone();
}

bool TQrScan::eventFilter(QObject* watched, QEvent* event) {
    if (FScanning && watched == FWindow) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::Close:
            EndScan();
            break;
        default:
            break;
        }
    }
    // The window still gets the event: its own closing rules decide whether it closes.
    return QObject::eventFilter(watched, event);
}

// --- the address typed by hand

void TQrScan::ChangeServerLocalIP() {
    QString current = NoAddress;
    if (const std::optional<QString> stored = ReadServerAddressFile())
        current = *stored;
    const TTextTable& t = Tx();
    QPointer<TQrScan> self = this;
    // Whether the box was confirmed or cancelled is not looked at: a cancelled box gives back its initial text.
    Dialogs().AskText(t.QryServerIPTitle, t.QryServerIPPrompt, current,
                      [self, current](bool /*accepted*/, const QString& typed) {
                          if (typed.isEmpty() || !IsValidIP(typed)) {
                              ShowErrorBox(Tx().MsgBadServerIPTools);
                              return;
                          }
                          if (typed == current) {
                              ShowInformationBox(Tx().MsgServerIPUnchanged);
                              return;
                          }
                          if (!WriteServerAddressFile(typed))
                              return;
                          ShowInformationBox(Tx().MsgServerIPModified, [self] {
                              if (self)
                                  Q_EMIT self->AddressStored();
                          });
                      });
}

// --- the QR view

void TQrScan::ButtonQRScanClick() {
    Shared().ServerAddress.set(QString());
    OpenView();
    StartCamera();
}

void TQrScan::OpenView() {
    if (!FPanel)
        return;
    TQrPanel* panel = FPanel;
    panel->LabelScanQRCode->setText(Tx().CapScanQRCode);
    panel->ImageQRCode->clear();
    panel->show();
    panel->raise();
    FScanning = true;
    ++FSession;
}

QVideoSink* TQrScan::VideoSink() {
    if (!FSink) {
        FSink = new QVideoSink(this);
        // Direct: the camera may deliver on a thread of its own; the handler hands over to this thread.
        connect(FSink, &QVideoSink::videoFrameChanged, this, &TQrScan::CameraComponentQRCodeSampleBufferReady,
                Qt::DirectConnection);
    }
    return FSink;
}

void TQrScan::StartCamera() {
    if (!FScanning)
        return;
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        CameraUnavailable();
        return;
    }
    // The back camera where there is one, as a phone or tablet is held towards the teacher's screen.
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    for (const QCameraDevice& c : cameras)
        if (c.position() == QCameraDevice::BackFace) {
            device = c;
            break;
        }
    if (device.isNull())
        device = cameras.first();
    if (!FCaptureSession)
        FCaptureSession = new QMediaCaptureSession(this);
    StopCamera();
    CameraComponentQRCode = new QCamera(device, this);
    CameraComponentQRCode->setObjectName(QStringLiteral("CameraComponentQRCode"));
    // A refused or failing camera ends the scan with the same message as a missing one.
    connect(CameraComponentQRCode, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
        if (error != QCamera::NoError && FScanning)
            CameraUnavailable();
    });
    FCaptureSession->setCamera(CameraComponentQRCode);
    FCaptureSession->setVideoSink(VideoSink());
    CameraComponentQRCode->start();
}

bool TQrScan::CameraActive() const {
    return CameraComponentQRCode && CameraComponentQRCode->isActive();
}

void TQrScan::StopCamera() {
    if (!CameraComponentQRCode)
        return;
    QCamera* camera = CameraComponentQRCode;
    CameraComponentQRCode = nullptr;
    camera->disconnect(this);
    camera->stop();
    if (FCaptureSession)
        FCaptureSession->setCamera(nullptr);
    // Released at once so the device is free for other programs.
    camera->deleteLater();
}

void TQrScan::CameraUnavailable() {
    StopCamera();
    FScanning = false;
    ++FSession;
    QPointer<TQrScan> self = this;
    ShowErrorBox(Tx().MsgCameraUnavailable, [self] {
        if (self)
            self->HideView();
    });
}

void TQrScan::HideView() {
    if (FPanel)
        FPanel->hide();
}

void TQrScan::ButtonCloseQRScanClick() {
    EndScan();
}

void TQrScan::EndScan() {
    StopCamera();
    FScanning = false;
    ++FSession;
    HideView();
}

void TQrScan::CameraComponentQRCodeSampleBufferReady(const QVideoFrame& frame) {
    if (QThread::currentThread() == thread()) {
        if (FScanning)
            GetImage(frame.toImage());
        return;
    }
    QMutexLocker lock(&FFrameLock);
    FPendingFrame = frame;
    if (FFramePosted)
        return;
    FFramePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            QVideoFrame next;
            {
                QMutexLocker lock(&FFrameLock);
                next = FPendingFrame;
                FPendingFrame = QVideoFrame();
                FFramePosted = false;
            }
            if (FScanning && next.isValid())
                GetImage(next.toImage());
        },
        Qt::QueuedConnection);
}

void TQrScan::GetImage(const QImage& frame) {
    if (!FScanning || !FPanel || frame.isNull())
        return;
    QLabel* view = FPanel->ImageQRCode;
    view->setPixmap(QPixmap::fromImage(
        frame.scaled(view->contentsRect().size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
    if (FScanInProgress.load())
        return; // dropped for decoding: the live picture keeps moving, nothing queues up
    FScanInProgress.store(true);
    ++FDecodesStarted;
    // The task works on its own deep copy: the frame's buffer belongs to the camera.
    const QImage scanBitmap = frame.copy();
    const int session = FSession;
    const TDecodeFn decode = FDecode;
    FPool.start([this, scanBitmap, session, decode] {
        const TQrDecodeResult ReadResult = decode(scanBitmap);
        FScanInProgress.store(false);
        if (ReadResult.Status == TQrDecodeStatus::Failed)
            return; // a decoder error costs this frame only
        // Not waited for: the window's destruction joins this pool on the main thread.
        QMetaObject::invokeMethod(this, [this, session, ReadResult] { DecodeDone(session, ReadResult); },
                                  Qt::QueuedConnection);
    });
}

void TQrScan::WaitForDecoding() {
    FPool.waitForDone();
}

void TQrScan::AddProgressDot() {
    QLabel* label = FPanel->LabelScanQRCode;
    const QString caption = Tx().CapScanQRCode;
    if (label->text().size() > caption.size() + MaxExtraDots)
        label->setText(caption);
    label->setText(label->text() + QLatin1Char('.'));
}

void TQrScan::DecodeDone(int session, const TQrDecodeResult& result) {
    // A scan that ended (closed, or a code already read) takes no more results.
    if (session != FSession || !FScanning || !FPanel)
        return;
    AddProgressDot();
    if (result.Status != TQrDecodeStatus::Found)
        return;
    const QString StrIP = result.Text;
    QPointer<TQrScan> self = this;
    if (IsValidIP(StrIP)) {
        if (!WriteServerAddressFile(StrIP))
            return; // not stored: scanning goes on
        StopCamera();
        FScanning = false;
        ++FSession;
        ShowInformationBox(Tx().MsgServerIPModified, [self] {
            if (!self)
                return;
            // Hidden first: should the server refuse the closing, no dead camera view is left behind.
            self->HideView();
            Q_EMIT self->AddressStored();
        });
        return;
    }
    StopCamera();
    FScanning = false;
    ++FSession;
    ShowErrorBox(Tx().MsgBadQRServerIP, [self] {
        if (self)
            self->HideView();
    });
}

// --- finding the window's scan

TQrScan* FindQrScan(const QWidget& window) {
    return window.findChild<TQrScan*>(QStringLiteral("QrScan"), Qt::FindDirectChildrenOnly);
}
