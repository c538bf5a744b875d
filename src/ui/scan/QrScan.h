// The server address of the school access, changed from the welcome panel's menu: typed in an input
// box, or read from a QR code shown to the camera in the QR view (PanelQRCode). The window owns one
// of these (object name "QrScan"); a new address is stored and the program closes, so the running
// connection never changes under the student. In exam mode the program never ends by its own
// choice: the window takes the new address in place (SetAddressInPlace). The view's card is asked
// for when a scan first needs it, and the camera comes from its own module when a scan starts
// (scan/CameraFeed.h).
#pragma once

#include "base/BackgroundTask.h"
#include "scan/CameraFeed.h"
#include "service/QrDecode.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class TQrPanel;

class TQrScan : public QObject {
    Q_OBJECT
public:
    // How a copy of a frame is decoded: the camera module's decoder unless a test puts in one it controls.
    using TDecodeFn = std::function<TQrDecodeResult(const QImage&)>;

    // Gives the view's card, made on the first call.
    using TPanelFn = std::function<TQrPanel*()>;

    // Watches window (the camera goes off when it loses the student) and drives the view panel.
    TQrScan(QWidget* window, TPanelFn panel);
    ~TQrScan() override;

    // The address typed by hand.
    void ChangeServerLocalIP();
    // Exam mode: a new address is told as taking effect at once, and the address in force is kept
    // while a scan runs (the window applies the new one; it does not close).
    void SetAddressInPlace(bool inPlace) { FInPlace = inPlace; }

    // The scan button: opens the QR view and switches the camera on.
    void ButtonQRScanClick();
    // The view in scanning state, with its caption, fed by whatever hands frames to
    // CameraComponentQRCodeSampleBufferReady.
    void OpenView();
    // The back camera (or the only one) into the view; without one, the student is told and the view closes.
    void StartCamera();
    void ButtonCloseQRScanClick();
    // Camera off, view hidden; results of a decoding still running are dropped.
    void EndScan();

    // Each camera frame, on whatever thread the camera delivers it: handed over to the main thread.
    void CameraComponentQRCodeSampleBufferReady(const QImage& frame);
    // Main thread: shows the frame and, when no decoding runs, starts one on a copy.
    void GetImage(const QImage& frame);

    bool Scanning() const { return FScanning; }
    bool CameraActive() const;
    // A decoding is running, or its result is not yet handled.
    bool ScanInProgress() const { return FDecodeTask.Running(); }
    // Decodings started since the window was made.
    int DecodesStarted() const { return FDecodesStarted; }
    // Where the camera module (the camera and the decoder) is looked for: the program's own folder
    // (tests give the build's).
    void SetCameraModuleFolder(const QString& folder) {
        FModuleFolder = folder;
        FModuleDecode = nullptr;
    }
    void SetDecoder(TDecodeFn decode) { FDecode = std::move(decode); }
    // Waits for the decoding in course to end; its result follows through the event loop (tests).
    void WaitForDecoding();

Q_SIGNALS:
    // A new server address is stored (typed or read) and the student was told: the program closes,
    // so the running connection never changes under the student, or, in exam mode, the window
    // connects to it in place.
    void AddressStored(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DecodeDone(int session, const TQrDecodeResult& result);
    // What the student reads once a new address is stored.
    QString StoredAddressText() const;
    void AddProgressDot();
    void StopCamera();
    void CameraUnavailable();
    void HideView();
    // The view's card, made when first needed; nullptr once it is gone with the window.
    TQrPanel* Panel();

    QPointer<QWidget> FWindow;
    TPanelFn FMakePanel;
    // The view's card: still whole while the window's own destructor hides the window.
    QPointer<TQrPanel> FPanel;
    bool FPanelMade = false;
    // The decoder put in by a test, else the module's, resolved at the first frame to decode.
    TDecodeFn FDecode;
    TQrDecodeFn FModuleDecode = nullptr;
    bool FScanning = false;
    bool FInPlace = false;
    // Bumped whenever a scan starts or ends: a result from an earlier scan is not applied.
    int FSession = 0;
    int FDecodesStarted = 0;
    // Frames from the camera's thread are coalesced: only the newest waits for the main thread.
    QMutex FFrameLock;
    QImage FPendingFrame;
    bool FFramePosted = false;

    QString FModuleFolder;
    std::unique_ptr<ICameraFeed> CameraComponentQRCode;
    // One decoding at a time, off the main thread; last, so it is joined before the rest goes.
    TBackgroundTask FDecodeTask{this};
};
