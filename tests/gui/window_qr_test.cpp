// The server address changed from the welcome panel's menu: typed by hand, or read from a QR code in
// the QR view. Frames are fed by hand where the camera module hands them over; there is no real camera,
// but the decoder is the build's camera module's own.
#include "WindowFixture.h"

#include "cards/OverlayPanels.h"
#include "scan/CameraFeed.h"
#include "scan/QrScan.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "settings/SettingsFiles.h"

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTransform>

#include <atomic>
#include <functional>

namespace {

// The writer's margin counts pixels: the code is made at one pixel a module and drawn here larger,
// centred on a grey camera-sized frame.
QImage QrFrame(const QString& text, int moduleSize = 5, qreal rotate = 0, int noise = 0) {
    // With a margin of zero and a requested size of 0 by 0, the matrix holds exactly one cell per
    // module and no border. The white quiet zone is added below instead.
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text.toStdString(), 0, 0);
    // A quiet zone of four modules on each side. For a 21-module code at moduleSize 5, side is (21
    // + 8) * 5 = 145 pixels. At moduleSize 2 the same code is only 58 pixels wide on the 640 by
    // 480 frame.
    const int quiet = 4;
    const int side = (bits.width() + 2 * quiet) * moduleSize;
    QImage code(side, side, QImage::Format_RGB32);
    code.fill(Qt::white);
    {
        QPainter p(&code);
        for (int y = 0; y < bits.height(); ++y)
            for (int x = 0; x < bits.width(); ++x)
                if (bits.get(x, y))
                    p.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize, moduleSize, Qt::black);
    }
    // The white square is drawn on a mid-grey frame, so the decoder has to find the code inside a
    // larger picture rather than being handed the code alone.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(190, 190, 190));
    {
        QPainter p(&frame);
        // Smooth transforms interpolate the edges of a rotated code instead of leaving jagged
        // steps.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the frame's centre before the rotation, so the code turns about its
        // own middle. Drawing it at minus half its side then centres it.
        p.translate(320, 240);
        p.rotate(rotate);
        p.drawImage(-side / 2, -side / 2, code);
    }
    if (noise > 0) {
        // A fixed seed gives every noisy frame the same pixels on every run, so a failing decode
        // can be repeated.
        QRandomGenerator rng(42);
        for (int y = 0; y < frame.height(); ++y) {
            // Format_RGB32 stores one 32-bit QRgb per pixel, so each scan line can be walked as an
            // array of QRgb.
            auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                // bounded's upper limit is exclusive, so the offset lies in minus noise to plus
                // noise. With noise 90, white 255 plus 90 is clamped to 255 and black 0 minus 90
                // to 0. Only mid-range pixels really shift.
                const int v = qBound(0, qGray(line[x]) + rng.bounded(-noise, noise + 1), 255);
                line[x] = qRgb(v, v, v);
            }
        }
    }
    return frame;
}

// A uniform frame of the same size as QrFrame's, holding no code. It drives decodings that find
// nothing.
QImage PlainFrame(QColor colour) {
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// A decoder the test holds: each call waits until the test lets it go, then answers as told.
class THeldDecoder {
public:
    // The lambda captures this, so the THeldDecoder must outlive every call it makes. FCalls rises
    // before the wait, which lets the test see that a decoding began while it is still held. The
    // answer is read only after release, so FAnswer may be set beforehand.
    TQrScan::TDecodeFn Fn() {
        return [this](const QImage&) {
            ++FCalls;
            FGo.acquire();
            return FAnswer;
        };
    }
    // Each released permit lets exactly one waiting or later call through. Release(2) frees two
    // decodings.
    void Release(int n = 1) { FGo.release(n); }
    std::atomic<int> FCalls{0};
    TQrDecodeResult FAnswer{TQrDecodeStatus::NotFound, {}};

private:
    // The semaphore starts with no permits, so every call blocks until the test releases it.
    QSemaphore FGo;
};

class TQrTest : public TWindowFixture {
protected:
    // The window, its scan taking the camera module (and with it the decoder) from the build.
    TFormDom& Open(int language) {
        // The module folder is set after the base fixture opens the window. Every test therefore
        // starts from the build's module, and tests that want another folder set it afterwards.
        TFormDom& w = TWindowFixture::Open(language);
        // QORV_CAMERA_MODULE_DIR comes from the build. Tests that switch to another folder set it
        // again after Open.
        Scan()->SetCameraModuleFolder(QStringLiteral(QORV_CAMERA_MODULE_DIR));
        return w;
    }
    TQrScan* Scan() const { return FindIn<TQrScan>(FWindow.get(), "QrScan"); }
    TQrPanel* Panel() const { return FWindow->QRCode(); }
    QString ScanLabel() const { return FindIn<QLabel>(Panel(), "LabelScanQRCode")->text(); }
    // Calls the scan's frame slot directly, as the camera would, and returns without waiting for
    // any decoding it starts.
    void Feed(const QImage& image) { Scan()->CameraComponentQRCodeSampleBufferReady(image); }
    // Feeds one frame and waits until its decoding has been applied on the main thread.
    void FeedAndSettle(const QImage& image) {
        Feed(image);
        Scan()->WaitForDecoding();
        // Waiting alone only ends the decoding. processEvents lets the main thread run what it was
        // left, so the label, dialogs and address file reflect the frame before the checks.
        QCoreApplication::processEvents();
    }
    bool WindowClosed() const { return !FWindow->isVisible(); }
    // A decoding still running when the base fixture destroys the window would outlive its owner.
    // This teardown waits for it first.
    void TearDown() override {
        if (FWindow) {
            if (TQrScan* scan = Scan())
                scan->WaitForDecoding();
        }
        TWindowFixture::TearDown();
    }
};

// --- the address typed by hand

TEST_F(TQrTest, TypedAddressIsStoredAndClosesTheWindowOrIsRefused) {
    // Modified stores the new address and later closes the window. Unchanged and Bad both leave
    // the file as it was and keep the window open; they differ only in message kind and text.
    enum TOutcome { Modified, Unchanged, Bad };
    const struct {
        const char* Stored; // nullptr: no address file
        bool Confirm;
        const char* Typed;
        TOutcome Outcome;
    } cases[] = {
        {"192.168.1.10", true, "192.168.1.20", Modified},
        {"192.168.1.10", true, "192.168.1.10", Unchanged},
        {nullptr, true, "*.*.*.*", Bad},
        {nullptr, false, "", Bad}, // cancelled: the initial "*.*.*.*" comes back
        {"192.168.1.10", false, "", Unchanged}, // cancelled: the stored text comes back
        {"192.168.1.10", true, "192.168.1", Bad},
        {"192.168.1.10", true, "192.168.1.1.1", Bad},
        {"192.168.1.10", true, "", Bad},
        {"192.168.1.10", true, " 192.168.1.20", Bad},
        {"192.168.1.10", true, "300.1.1.1", Modified},
        {nullptr, true, "10.0.0.5", Modified},
    };
    // Each case removes the address file, writes it again only when Stored is set, and opens a
    // fresh window, so no case sees another's address.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Stored ? c.Stored : "-") + " / " + c.Typed);
        QFile::remove(Shared().NetLocalFilePath);
        if (c.Stored) {
            ASSERT_TRUE(WriteServerAddressFile(QLatin1String(c.Stored)));
        }
        TFormDom& w = Open(0);
        w.show();
        // Dialogs accumulate across cases, so counts are taken relative to this point: one input
        // box, then one message.
        const size_t before = FDialogs.Shown().size();
        QTest::mouseClick(WelcomeControl<QPushButton>(QStringLiteral("ButtonChangeLocalIP")), Qt::LeftButton);
        ASSERT_EQ(FDialogs.Shown().size(), before + 1);
        const TShownBox ask = *FDialogs.Last();
        EXPECT_TRUE(ask.IsInput);
        EXPECT_EQ(ask.Title, QStringLiteral("SERVER IP address"));
        EXPECT_EQ(ask.Prompt, QStringLiteral("SERVER IP: "));
        // The prompt starts from the stored address, or from "*.*.*.*" when no file exists.
        EXPECT_EQ(ask.InitialText, c.Stored ? QLatin1String(c.Stored) : QLatin1String("*.*.*.*"));
        // Cancelling returns the initial text. That is why a cancel with no file is Bad ("*.*.*.*"
        // is refused) while a cancel over a stored address is Unchanged.
        FDialogs.AnswerInput(c.Confirm, QLatin1String(c.Typed));

        ASSERT_EQ(FDialogs.Shown().size(), before + 2);
        const TShownBox box = *FDialogs.Last();
        const std::optional<QString> stored = ReadServerAddressFile();
        switch (c.Outcome) {
        case Modified:
            EXPECT_EQ(box.Kind, TDialogKind::Information);
            EXPECT_EQ(box.Text, Tx().MsgServerIPModified);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(*stored, QLatin1String(c.Typed));
            EXPECT_EQ(ReadWholeFile(Shared().NetLocalFilePath), QByteArray(c.Typed) + "\r\n");
            EXPECT_FALSE(WindowClosed()); // not before the student closes the message
            FDialogs.AnswerMessage(TDialogResult::Ok);
            // The window closes only once the information message is answered, not when the
            // address is stored.
            EXPECT_TRUE(WindowClosed());
            break;
        case Unchanged:
        case Bad:
            EXPECT_EQ(box.Kind, c.Outcome == Bad ? TDialogKind::Error : TDialogKind::Information);
            EXPECT_EQ(box.Text, c.Outcome == Bad ? Tx().MsgBadServerIPTools : Tx().MsgServerIPUnchanged);
            EXPECT_EQ(stored.has_value(), c.Stored != nullptr);
            if (stored && c.Stored) {
                EXPECT_EQ(*stored, QLatin1String(c.Stored));
            }
            FDialogs.AnswerMessage(TDialogResult::Ok);
            EXPECT_FALSE(WindowClosed());
            break;
        }
        // Every box shown in the case has been answered before the window is dropped.
        EXPECT_EQ(FDialogs.OpenCount(), 0);
        // The window is destroyed so the next case's Open builds a new one against the rewritten
        // file.
        FWindow.reset();
    }
}

// --- the scan button without a camera: none on the machine, or no usable camera module

TEST_F(TQrTest, ScanButtonOpensTheViewAndSaysWhenThereIsNoCamera) {
    // One folder without the module file and one whose module file is text cover both ways the
    // module can be unusable.
    QTemporaryDir empty;
    QTemporaryDir broken; // its module file is no library
    ASSERT_TRUE(empty.isValid() && broken.isValid());
    ASSERT_TRUE(WriteWholeFile(broken.filePath(CameraModuleFileName()), "not a library\n"));
    // On a machine with a camera the build's module would open it, so that case cannot show the
    // no-camera message and is skipped.
    const bool machineHasCamera = !QMediaDevices::videoInputs().isEmpty();
    const struct {
        const char* Name;
        QString ModuleFolder;
        int Language;
    } cases[] = {
        {"the build's module, no camera", QStringLiteral(QORV_CAMERA_MODULE_DIR), 0},
        {"no module in the folder", empty.path(), 1},
        {"a module that does not load", broken.path(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (machineHasCamera && QString(c.ModuleFolder) == QStringLiteral(QORV_CAMERA_MODULE_DIR))
            continue; // this machine has a camera
        const int language = c.Language;
        TFormDom& w = Open(language);
        w.show();
        Scan()->SetCameraModuleFolder(c.ModuleFolder);
        // A stored address is set before the click, and the click is expected to clear it to an
        // empty string even though no camera is found.
        Shared().ServerAddress.set(QStringLiteral("192.168.1.10"));
        QTest::mouseClick(WelcomeControl<QPushButton>(QStringLiteral("ButtonQRScan")), Qt::LeftButton);
        EXPECT_EQ(Shared().ServerAddress.get(), QString());
        EXPECT_FALSE(Panel()->isHidden());
        EXPECT_EQ(ScanLabel(), Tx().CapScanQRCode);
        ASSERT_NE(FDialogs.Last(), nullptr);
        EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Error);
        // Each case uses its own language, 0, 1 or 2, and the message must come from that
        // language's table, not from the default one.
        EXPECT_EQ(FDialogs.Last()->Text, TextTableFor(language).MsgCameraUnavailable);
        EXPECT_FALSE(Scan()->Scanning());
        EXPECT_FALSE(Scan()->CameraActive());
        FDialogs.AnswerMessage(TDialogResult::Ok);
        // The view opens, reports the error, and hides again only when the error box is closed.
        // The window itself stays open.
        EXPECT_TRUE(Panel()->isHidden());
        EXPECT_FALSE(WindowClosed());
        FWindow.reset();
    }
}

// --- frames fed by hand

TEST_F(TQrTest, AddressReadFromAFrameIsStoredAndTheWindowClosesAfterTheMessage) {
    const struct {
        const char* Name;
        QImage Frame;
        QString Address;
    } cases[] = {
        {"plain", QrFrame(QStringLiteral("192.168.1.20")), QStringLiteral("192.168.1.20")},
        {"small", QrFrame(QStringLiteral("10.1.2.3"), 2), QStringLiteral("10.1.2.3")},
        {"rotated", QrFrame(QStringLiteral("172.16.0.9"), 5, 30), QStringLiteral("172.16.0.9")},
        {"noisy", QrFrame(QStringLiteral("192.168.1.20"), 6, 0, 90), QStringLiteral("192.168.1.20")},
        {"above 255", QrFrame(QStringLiteral("300.1.1.1")), QStringLiteral("300.1.1.1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteServerAddressFile(QStringLiteral("192.168.1.10")));
        TFormDom& w = Open(0);
        w.show();
        Scan()->OpenView();
        FeedAndSettle(c.Frame);
        EXPECT_FALSE(FindIn<QLabel>(Panel(), "ImageQRCode")->pixmap().isNull()); // the frame is shown
        // A decoding that finds a code still adds one dot to the caption, as a frame without one
        // does.
        EXPECT_EQ(ScanLabel(), Tx().CapScanQRCode + QLatin1Char('.'));
        ASSERT_NE(FDialogs.Last(), nullptr);
        EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Information);
        EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgServerIPModified);
        EXPECT_EQ(ReadServerAddressFile().value_or(QString()), c.Address);
        EXPECT_FALSE(Scan()->Scanning());
        // Frames after the code was read are neither decoded nor shown.
        const int decodes = Scan()->DecodesStarted();
        FeedAndSettle(c.Frame);
        EXPECT_EQ(Scan()->DecodesStarted(), decodes);
        // Only the information message is open: the second frame raised nothing.
        EXPECT_EQ(FDialogs.OpenCount(), 1);
        EXPECT_FALSE(WindowClosed());
        FDialogs.AnswerMessage(TDialogResult::Ok);
        EXPECT_TRUE(Panel()->isHidden());
        EXPECT_TRUE(WindowClosed());
        FWindow.reset();
    }
}

TEST_F(TQrTest, CodesThatAreNotAnAddressAreRefusedAndTheViewClosesAfterTheMessage) {
    // Each payload decodes but is refused: a link, three parts, an address with a port, and a
    // leading space.
    const QString payloads[] = {QStringLiteral("http://www.example.com/"), QStringLiteral("192.168.1"),
                                QStringLiteral("192.168.1.20:6573"), QStringLiteral(" 192.168.1.20")};
    for (const QString& payload : payloads) {
        SCOPED_TRACE(payload.toStdString());
        ASSERT_TRUE(WriteServerAddressFile(QStringLiteral("192.168.1.10")));
        TFormDom& w = Open(0);
        w.show();
        Scan()->OpenView();
        FeedAndSettle(QrFrame(payload));
        ASSERT_NE(FDialogs.Last(), nullptr);
        EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Error);
        EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgBadQRServerIP);
        EXPECT_EQ(ReadServerAddressFile().value_or(QString()), QStringLiteral("192.168.1.10"));
        EXPECT_FALSE(Scan()->Scanning());
        // The view stays up behind the error, and hides only once the error box is answered.
        EXPECT_FALSE(Panel()->isHidden()); // until the message is closed
        FDialogs.AnswerMessage(TDialogResult::Ok);
        EXPECT_TRUE(Panel()->isHidden());
        EXPECT_FALSE(WindowClosed());
        FWindow.reset();
    }
}

TEST_F(TQrTest, FramesWithoutACodeAddADotEachAndWrapAfterEleven) {
    TFormDom& w = Open(1);
    w.show();
    Scan()->OpenView();
    const QString caption = Tx().CapScanQRCode;
    // Dots after each decoding: 1..11, then back to 1.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2};
    // Thirteen frames: eleven dots and then a restart at one, so the wrap is seen twice.
    for (int i = 0; i < int(std::size(expected)); ++i) {
        SCOPED_TRACE(i);
        // White and dark grey alternate so successive frames differ, yet none holds a code.
        FeedAndSettle(PlainFrame(i % 2 ? Qt::white : Qt::darkGray));
        EXPECT_EQ(ScanLabel(), caption + QString(expected[i], QLatin1Char('.')));
        // Every frame is decoded here, because FeedAndSettle waits for each decoding before the
        // next frame.
        EXPECT_EQ(Scan()->DecodesStarted(), i + 1);
    }
    EXPECT_EQ(FDialogs.Shown().size(), 0u);
    // No code was ever found, so the scan keeps running with the view open and no dialog shown.
    EXPECT_TRUE(Scan()->Scanning());
    EXPECT_FALSE(Panel()->isHidden());
}

// The decoder comes from the camera module: without a usable one a frame is shown and never decoded.
TEST_F(TQrTest, WithoutAUsableModuleFramesAreShownButNotDecoded) {
    QTemporaryDir empty;
    QTemporaryDir broken; // its module file is no library
    ASSERT_TRUE(empty.isValid() && broken.isValid());
    ASSERT_TRUE(WriteWholeFile(broken.filePath(CameraModuleFileName()), "not a library\n"));
    // The braced list holds two QStrings, so the loop covers the empty folder and then the broken
    // one.
    for (const QString& folder : {empty.path(), broken.path()}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(WriteServerAddressFile(QStringLiteral("192.168.1.10")));
        TFormDom& w = Open(0);
        w.show();
        Scan()->SetCameraModuleFolder(folder);
        Scan()->OpenView();
        const size_t boxes = FDialogs.Shown().size();
        for (int i = 0; i < 2; ++i) {
            // The frames are identical images, so pixel content cannot show a new frame. A changed
            // cacheKey shows that a new pixmap was set.
            const qint64 shownBefore = FindIn<QLabel>(Panel(), "ImageQRCode")->pixmap().cacheKey();
            FeedAndSettle(QrFrame(QStringLiteral("192.168.1.20")));
            EXPECT_NE(FindIn<QLabel>(Panel(), "ImageQRCode")->pixmap().cacheKey(), shownBefore);
        }
        // Without a usable module no decoding starts, so no dot is added, no box appears and the
        // address stays as written.
        EXPECT_EQ(Scan()->DecodesStarted(), 0);
        EXPECT_FALSE(Scan()->ScanInProgress());
        EXPECT_EQ(ScanLabel(), Tx().CapScanQRCode);
        EXPECT_EQ(FDialogs.Shown().size(), boxes);
        EXPECT_EQ(ReadServerAddressFile().value_or(QString()), QStringLiteral("192.168.1.10"));
        EXPECT_TRUE(Scan()->Scanning());
        // The build's module put back: the next frame is read.
        Scan()->SetCameraModuleFolder(QStringLiteral(QORV_CAMERA_MODULE_DIR));
        FeedAndSettle(QrFrame(QStringLiteral("192.168.1.20")));
        EXPECT_EQ(Scan()->DecodesStarted(), 1);
        EXPECT_EQ(ReadServerAddressFile().value_or(QString()), QStringLiteral("192.168.1.20"));
        FDialogs.AnswerMessage(TDialogResult::Ok);
        FWindow.reset();
    }
}

// --- the one gate between the main thread and the decoding task

TEST_F(TQrTest, FramesArrivingWhileADecodingRunsAreShownButNotDecoded) {
    TFormDom& w = Open(0);
    w.show();
    THeldDecoder held;
    // The held decoder replaces the module's, so the test decides when each decoding ends and what
    // it answers (NotFound by default).
    Scan()->SetDecoder(held.Fn());
    Scan()->OpenView();

    const struct {
        QColor Colour;
        bool ReleaseFirst; // let the running decoding finish before this frame
        int DecodesAfter;
    } steps[] = {
        {Qt::white, false, 1},   // starts the first decoding
        {Qt::gray, false, 1},    // dropped: one is running
        {Qt::darkGray, false, 1}, // dropped
        {Qt::black, true, 2},    // the first finished: this one is decoded
        {Qt::white, false, 2},   // dropped again
    };
    // Counts decodings that have finished. Each held decoding answers NotFound, and each NotFound
    // adds one dot.
    int dots = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Colour.name().toStdString());
        if (s.ReleaseFirst) {
            held.Release();
            // The decoding runs off the main thread, so QTRY polls, processing events, until the
            // scan sees it finished.
            QTRY_VERIFY(!Scan()->ScanInProgress());
            ++dots;
            QTRY_COMPARE(ScanLabel(), Tx().CapScanQRCode + QString(dots, QLatin1Char('.')));
        }
        const qint64 shownBefore = FindIn<QLabel>(Panel(), "ImageQRCode")->pixmap().cacheKey();
        // Feed and not FeedAndSettle: waiting for the decoding would block on the held decoder.
        Feed(PlainFrame(s.Colour));
        // shown all the same
        EXPECT_NE(FindIn<QLabel>(Panel(), "ImageQRCode")->pixmap().cacheKey(), shownBefore);
        EXPECT_EQ(Scan()->DecodesStarted(), s.DecodesAfter);
        // Whether or not this frame started a decoding, one is in progress: the new one, or the
        // one that dropped this frame.
        EXPECT_TRUE(Scan()->ScanInProgress());
        // The decoder is entered on another thread, so its call count is polled rather than read
        // at once.
        QTRY_COMPARE(held.FCalls.load(), s.DecodesAfter);
        EXPECT_EQ(ScanLabel(), Tx().CapScanQRCode + QString(dots, QLatin1Char('.')));
    }
    held.Release();
    Scan()->WaitForDecoding();
    QTRY_COMPARE(ScanLabel(), Tx().CapScanQRCode + QString(dots + 1, QLatin1Char('.')));
    // Only two of the five frames ever reached the decoder. The dropped three never called it.
    EXPECT_EQ(held.FCalls.load(), 2);
}

// Failed answers add no dot and NotFound answers add one, so the expected dots are 0, 1, 1, 2
// across the four steps.
TEST_F(TQrTest, DecoderErrorsCostOneFrameAndAddNoDot) {
    TFormDom& w = Open(0);
    w.show();
    const struct {
        TQrDecodeStatus Status;
        int Dots;
    } steps[] = {{TQrDecodeStatus::Failed, 0}, {TQrDecodeStatus::NotFound, 1}, {TQrDecodeStatus::Failed, 1},
                 {TQrDecodeStatus::NotFound, 2}};
    Scan()->OpenView();
    for (const auto& s : steps) {
        // The decoder is replaced before each frame and answers at once, so FeedAndSettle never
        // waits on it.
        Scan()->SetDecoder([status = s.Status](const QImage&) { return TQrDecodeResult{status, {}}; });
        FeedAndSettle(PlainFrame(Qt::white));
        EXPECT_FALSE(Scan()->ScanInProgress());
        EXPECT_EQ(ScanLabel(), Tx().CapScanQRCode + QString(s.Dots, QLatin1Char('.')));
    }
    // Failed decodings still count as started: four frames, four decodings.
    EXPECT_EQ(Scan()->DecodesStarted(), 4);
}

// Frames from the camera's own thread reach the view on the main thread.
TEST_F(TQrTest, FramesFromAnotherThreadAreHandedToTheMainThread) {
    ASSERT_TRUE(WriteServerAddressFile(QStringLiteral("192.168.1.10")));
    TFormDom& w = Open(0);
    w.show();
    Scan()->OpenView();
    TQrScan* scan = Scan();
    const QImage frame = QrFrame(QStringLiteral("192.168.5.6"));
    std::unique_ptr<QThread> camera(
        QThread::create([scan, frame] { scan->CameraComponentQRCodeSampleBufferReady(frame); }));
    camera->start();
    // The thread has finished, but the frame still reaches the view through the main thread's
    // event loop. QTRY_VERIFY processes events until the message appears.
    camera->wait();
    QTRY_VERIFY(FDialogs.Last() != nullptr);
    EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgServerIPModified);
    EXPECT_EQ(ReadServerAddressFile().value_or(QString()), QStringLiteral("192.168.5.6"));
}

// --- what ends a scan

TEST_F(TQrTest, CloseButtonAndWindowEventsEndTheScanAndDropALateResult) {
    enum TEnd { CloseButton, Deactivated, Hidden, Closing };
    const struct {
        const char* Name;
        TEnd End;
    } cases[] = {{"close button", CloseButton}, {"deactivated", Deactivated}, {"hidden", Hidden}, {"closing", Closing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteServerAddressFile(QStringLiteral("192.168.1.10")));
        TFormDom& w = Open(0);
        w.show();
        THeldDecoder held;
        // The held decoder will find an address different from the stored one, so any late use of
        // its result would show in the file.
        held.FAnswer = {TQrDecodeStatus::Found, QStringLiteral("192.168.9.9")};
        Scan()->SetDecoder(held.Fn());
        Scan()->OpenView();
        // The scan is ended while this decoding is blocked in the held decoder.
        Feed(PlainFrame(Qt::white));
        EXPECT_TRUE(Scan()->ScanInProgress());
        switch (c.End) {
        case CloseButton:
            QTest::mouseClick(FindIn<QPushButton>(Panel(), "ButtonCloseQRScan"), Qt::LeftButton);
            break;
        case Deactivated: {
            QEvent e(QEvent::WindowDeactivate);
            // The event is sent straight to the window. No other window needs to take the focus
            // for the scan to end.
            QCoreApplication::sendEvent(&w, &e);
            break;
        }
        case Hidden:
            w.hide();
            break;
        case Closing:
            w.close();
            break;
        }
        EXPECT_FALSE(Scan()->Scanning());
        EXPECT_FALSE(Scan()->CameraActive());
        EXPECT_TRUE(Panel()->isHidden());
        // The decoding that was running finds the scan over: nothing stored, no message, no dot.
        held.Release();
        Scan()->WaitForDecoding();
        QCoreApplication::processEvents();
        EXPECT_EQ(FDialogs.Shown().size(), 0u);
        EXPECT_EQ(ReadServerAddressFile().value_or(QString()), QStringLiteral("192.168.1.10"));
        EXPECT_EQ(ScanLabel(), Tx().CapScanQRCode);
        // Frames after the end are not taken.
        Feed(PlainFrame(Qt::black));
        // Still one decoding: the frame fed after the end was not taken.
        EXPECT_EQ(Scan()->DecodesStarted(), 1);
        FWindow.reset();
    }
}

// --- the camera module

// The module is found only as the named file in the folder given, and only a module of this version is
// used: its camera and its decoder alike.
TEST(TCameraModule, LoadsFromItsFolderOnlyAndOfThisVersion) {
    // Both loaders take only a folder. The build's folder yields a feed and a decoder, each taken
    // from the same module file.
    EXPECT_NE(LoadCameraFeed(QStringLiteral(QORV_CAMERA_MODULE_DIR)), nullptr);
    const TQrDecodeFn decode = LoadQrDecoder(QStringLiteral(QORV_CAMERA_MODULE_DIR));
    ASSERT_NE(decode, nullptr);
    TQrDecodeResult read;
    // This decoder fills a result passed by reference, unlike the scan's decoder, which returns
    // its result.
    decode(QrFrame(QStringLiteral("10.20.30.40")), read);
    EXPECT_EQ(read.Status, TQrDecodeStatus::Found);
    EXPECT_EQ(read.Text, QStringLiteral("10.20.30.40"));
    // The result is preset to Found with text, so the check shows that a null image overwrites the
    // status with Failed.
    TQrDecodeResult none{TQrDecodeStatus::Found, QStringLiteral("left over")};
    decode(QImage(), none);
    EXPECT_EQ(none.Status, TQrDecodeStatus::Failed);
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(LoadCameraFeed(empty.path()), nullptr);
    // An empty folder string gives no feed and no decoder, just as a folder without the file does.
    EXPECT_EQ(LoadCameraFeed(QString()), nullptr);
    EXPECT_EQ(LoadQrDecoder(empty.path()), nullptr);
    EXPECT_EQ(LoadQrDecoder(QString()), nullptr);
    // A library that is not the camera module (no entry points) gives no feed either: Qt's offscreen
    // platform plugin under the module's name.
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so");
    if (QFile::exists(plugin)) {
        QTemporaryDir other;
        ASSERT_TRUE(other.isValid());
        // Copied under the module's file name, so the file is found and loads as a library, but
        // lacks the module's entry points.
        ASSERT_TRUE(QFile::copy(plugin, other.filePath(CameraModuleFileName())));
        EXPECT_EQ(LoadCameraFeed(other.path()), nullptr);
        EXPECT_EQ(LoadQrDecoder(other.path()), nullptr);
    }
}

// The client starts without Qt Multimedia and ZXing: they are the module's alone.
TEST(TCameraModule, ClientDoesNotLinkQtMultimediaOrZXingTheModuleDoes) {
    const std::optional<QString> client = DynamicSection(QStringLiteral(QORV_CLIENT_PATH));
    // No dynamic section could be read, which DynamicSection reports as an empty optional, so the
    // test is skipped.
    if (!client)
        GTEST_SKIP() << "no readelf";
    // The client must list libQt6Widgets, which proves the section was really read before the
    // absences below mean anything.
    ASSERT_TRUE(client->contains(QStringLiteral("libQt6Widgets"))) << client->toStdString();
    EXPECT_FALSE(client->contains(QStringLiteral("Multimedia"))) << client->toStdString();
    EXPECT_FALSE(client->contains(QStringLiteral("libZXing"))) << client->toStdString();
    // A missing module gives an empty string, so the two checks below fail instead of
    // dereferencing nothing.
    const QString module =
        DynamicSection(QStringLiteral(QORV_CAMERA_MODULE_DIR) + QLatin1Char('/') + CameraModuleFileName())
            .value_or(QString());
    EXPECT_TRUE(module.contains(QStringLiteral("libQt6Multimedia"))) << module.toStdString();
    EXPECT_TRUE(module.contains(QStringLiteral("libZXing"))) << module.toStdString();
}

} // namespace
