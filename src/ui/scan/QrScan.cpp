#include "scan/QrScan.h"

#include "scan/CameraFeed.h"

#include "dialogs/Dialogs.h"
#include "cards/OverlayPanels.h"
#include "base/SharedState.h"
#include "service/AddressRules.h"
#include "service/Texts.h"
#include "settings/SettingsFiles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QThread>

namespace {
const QString NoAddress = QStringLiteral("*.*.*.*");
// The caption is followed by one to eleven dots, one more for each finished decoding.
constexpr int MaxExtraDots = 10;
} // namespace

TQrScan::TQrScan(QWidget* window, TPanelFn panel) : QObject(window), FWindow(window), FMakePanel(std::move(panel)),
      FModuleFolder(QCoreApplication::applicationDirPath()) {
    setObjectName(QStringLiteral("QrScan"));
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
    CameraComponentQRCode.reset();
    // The decoding in course is joined as FDecodeTask goes; its result goes with it.
}

TQrPanel* TQrScan::Panel() {
    if (!FPanelMade && FMakePanel) {
        FPanelMade = true;
        FPanel = FMakePanel();
        if (FPanel)
            connect(FPanel, &TQrPanel::CloseRequested, this, &TQrScan::ButtonCloseQRScanClick);
    }
    return FPanel;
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
                          if (!self)
                              return;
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
                          ShowInformationBox(self->StoredAddressText(), [self, typed] {
                              if (self)
                                  Q_EMIT self->AddressStored(typed);
                          });
                      });
}

// --- the QR view

void TQrScan::ButtonQRScanClick() {
    // In exam mode the connection goes on meanwhile: its status line keeps the address in force.
    if (!FInPlace)
        Shared().ServerAddress.set(QString());
    OpenView();
    StartCamera();
}

void TQrScan::OpenView() {
    TQrPanel* panel = Panel();
    if (!panel)
        return;
    panel->ClearView(Tx().CapScanQRCode);
    panel->show();
    panel->raise();
    FScanning = true;
    ++FSession;
}

void TQrScan::StartCamera() {
    if (!FScanning)
        return;
    StopCamera();
    // A missing or broken camera module is, to the student, a machine without a camera.
    std::unique_ptr<ICameraFeed> camera = LoadCameraFeed(FModuleFolder);
    const bool started =
        camera && camera->Start([this](const QImage& frame) { CameraComponentQRCodeSampleBufferReady(frame); },
                                // A refused or failing camera ends the scan with the same message as a missing one.
                                [this] {
                                    if (FScanning)
                                        CameraUnavailable();
                                });
    if (!started) {
        CameraUnavailable();
        return;
    }
    CameraComponentQRCode = std::move(camera);
}

bool TQrScan::CameraActive() const {
    return CameraComponentQRCode && CameraComponentQRCode->Active();
}

void TQrScan::StopCamera() {
    // The feed stops its frames and releases the device at once, so it is free for other programs.
    CameraComponentQRCode.reset();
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

void TQrScan::CameraComponentQRCodeSampleBufferReady(const QImage& frame) {
    if (QThread::currentThread() == thread()) {
        if (FScanning)
            GetImage(frame);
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
            QImage next;
            {
                QMutexLocker lock(&FFrameLock);
                next = FPendingFrame;
                FPendingFrame = QImage();
                FFramePosted = false;
            }
            if (FScanning && !next.isNull())
                GetImage(next);
        },
        Qt::QueuedConnection);
}

void TQrScan::GetImage(const QImage& frame) {
    if (!FScanning || !FPanel || frame.isNull())
        return;
    FPanel->ShowFrame(frame);
    if (FDecodeTask.Running())
        return; // dropped for decoding: the live picture keeps moving, nothing queues up
    TDecodeFn decode = FDecode;
    if (!decode) {
        // From the module that gives the frames, loaded already; a module is never unloaded, so the
        // pointer outlives any task.
        if (!FModuleDecode)
            FModuleDecode = LoadQrDecoder(FModuleFolder);
        if (!FModuleDecode)
            return; // no usable module: shown, never decoded
        decode = [fn = FModuleDecode](const QImage& picture) {
            TQrDecodeResult result{TQrDecodeStatus::Failed, {}};
            fn(picture, result);
            return result;
        };
    }
    ++FDecodesStarted;
    // The task works on its own deep copy: the frame's buffer belongs to the camera.
    const QImage scanBitmap = frame.copy();
    const int session = FSession;
    auto ReadResult = std::make_shared<TQrDecodeResult>(TQrDecodeResult{TQrDecodeStatus::Failed, {}});
    FDecodeTask.Start([scanBitmap, decode, ReadResult] { *ReadResult = decode(scanBitmap); },
                      [this, session, ReadResult] {
                          if (ReadResult->Status == TQrDecodeStatus::Failed)
                              return; // a decoder error costs this frame only
                          DecodeDone(session, *ReadResult);
                      });
}

QString TQrScan::StoredAddressText() const {
    return FInPlace ? Tx().MsgExamServerIPInForce : Tx().MsgServerIPModified;
}

void TQrScan::WaitForDecoding() {
    FDecodeTask.Wait();
}

void TQrScan::AddProgressDot() {
    const QString caption = Tx().CapScanQRCode;
    QString shown = FPanel->Caption();
    if (shown.size() > caption.size() + MaxExtraDots)
        shown = caption;
    FPanel->ShowCaption(shown + QLatin1Char('.'));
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
        ShowInformationBox(StoredAddressText(), [self, StrIP] {
            if (!self)
                return;
            // Hidden first: should the server refuse the closing, no dead camera view is left behind.
            self->HideView();
            Q_EMIT self->AddressStored(StrIP);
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
