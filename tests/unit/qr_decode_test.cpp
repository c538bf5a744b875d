// The QR decoder on pictures made here with ZXing's writer: plain, scaled, rotated, noisy, and
// pictures that hold no code or a text that is not an address.
#include "TestSupport.h"
#include "service/AddressRules.h"
#include "QrDecoder.h"

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>
#include <gtest/gtest.h>

namespace {

// The writer's margin counts pixels, so the code is made at its smallest (one pixel a module, no
// margin) and drawn here at moduleSize pixels a module inside a white quiet zone of four modules.
QImage MakeQr(const QString& text, int moduleSize) {
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text.toStdString(), 0, 0);
    const int quiet = 4;
    // The quiet zone is counted on both sides, so a 21-module code at 6 pixels a module gives (21
    // + 8) * 6 = 174 pixels a side.
    const int side = (bits.width() + 2 * quiet) * moduleSize;
    QImage img(side, side, QImage::Format_Grayscale8);
    // Starting all white is what draws the quiet zone and the light modules; only dark modules are
    // painted afterwards.
    img.fill(255);
    QPainter p(&img);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y))
                p.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize, moduleSize, Qt::black);
    return img;
}

// The code in the middle of a larger grey-ish frame, as a camera sees a screen.
QImage OnFrame(const QImage& code, int width, int height) {
    // The frame is RGB32 while MakeQr returns Grayscale8, so these cases also hand the decoder a
    // picture in another format.
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(QColor(200, 200, 200));
    QPainter p(&frame);
    // Integer halving centres the code: a 174-pixel code on a 640 by 480 frame lands at (233,
    // 153).
    p.drawImage((width - code.width()) / 2, (height - code.height()) / 2, code);
    return frame;
}

QImage Rotated(const QImage& img, qreal degrees) {
    // For angles other than multiples of 90, transformed() returns the bounding box of the turned
    // picture, so the result is larger than the input and gains the corners filled below.
    QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    QImage out = rgb.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    // transformed() leaves the corners transparent-black; a camera sees background there.
    QImage bg(out.size(), QImage::Format_RGB32);
    bg.fill(Qt::white);
    QPainter p(&bg);
    // Converting to ARGB32 makes the painter blend by alpha, so transparent corners take the white
    // already in bg.
    p.drawImage(0, 0, out.convertToFormat(QImage::Format_ARGB32));
    return bg;
}

QImage Scaled(const QImage& img, qreal factor) {
    // Both sides use the same factor, each rounded on its own; at 0.6 an 8-pixel module becomes
    // 4.8 pixels, so module edges fall between pixels.
    return img.scaled(qRound(img.width() * factor), qRound(img.height() * factor), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

// Sensor noise of the given strength added to every pixel, drawn from a fixed seed.
QImage Noisy(const QImage& img, int amplitude, quint32 seed) {
    // One byte per pixel, changed in place through scanLine; colour frames come back grey.
    QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    QRandomGenerator rng(seed);
    for (int y = 0; y < g.height(); ++y) {
        uchar* line = g.scanLine(y);
        for (int x = 0; x < g.width(); ++x) {
            // The upper end of bounded() is exclusive, so amplitude + 1 lets offsets run from
            // -amplitude to +amplitude; qBound then clips, so a white 255 pixel given +40 stays
            // 255.
            const int v = line[x] + rng.bounded(-amplitude, amplitude + 1);
            line[x] = static_cast<uchar>(qBound(0, v, 255));
        }
    }
    return g;
}

// ZXing alone, once, on the picture as it is.
bool ReadsAtFullSize(const QImage& picture) {
    const QImage g = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // bytesPerLine is the row stride because Grayscale8 rows are padded to a multiple of four
    // bytes; passing the width would skew every row of a picture whose width is not a multiple of
    // four.
    const auto results = ZXing::ReadBarcodes(
        ZXing::ImageView(g.constBits(), g.width(), g.height(), ZXing::ImageFormat::Lum, static_cast<int>(g.bytesPerLine())),
        hints);
    // Any valid result counts, because the caller needs proof that no read at all succeeds.
    return std::any_of(results.begin(), results.end(), [](const ZXing::Result& r) { return r.isValid(); });
}

// Make draws the picture from Payload, and the decoded text must equal Payload exactly.
struct TPictureCase {
    const char* Name;
    QString Payload;
    std::function<QImage(const QString&)> Make;
};

} // namespace

TEST(QrDecode, ReadsTheWholeTextOfPicturesACameraMightDeliver) {
    const TPictureCase cases[] = {
        {"plain", QStringLiteral("192.168.1.20"), [](const QString& t) { return MakeQr(t, 6); }},
        {"one pixel a module", QStringLiteral("10.0.0.1"), [](const QString& t) { return MakeQr(t, 1); }},
        {"in a camera frame", QStringLiteral("192.168.1.20"),
         [](const QString& t) { return OnFrame(MakeQr(t, 5), 640, 480); }},
        {"scaled up by 2.7", QStringLiteral("172.16.254.3"), [](const QString& t) { return Scaled(MakeQr(t, 3), 2.7); }},
        {"scaled down by 0.6", QStringLiteral("172.16.254.3"), [](const QString& t) { return Scaled(MakeQr(t, 8), 0.6); }},
        {"rotated 90", QStringLiteral("192.168.0.7"), [](const QString& t) { return Rotated(MakeQr(t, 5), 90); }},
        {"rotated 180", QStringLiteral("192.168.0.7"), [](const QString& t) { return Rotated(MakeQr(t, 5), 180); }},
        {"rotated 17", QStringLiteral("192.168.0.7"), [](const QString& t) { return Rotated(MakeQr(t, 6), 17); }},
        {"rotated 45 in a frame", QStringLiteral("192.168.0.7"),
         [](const QString& t) { return OnFrame(Rotated(MakeQr(t, 5), 45), 800, 600); }},
        {"noisy", QStringLiteral("192.168.1.20"), [](const QString& t) { return Noisy(MakeQr(t, 6), 60, 7); }},
        {"noisy camera frame", QStringLiteral("192.168.1.20"),
         [](const QString& t) { return Noisy(OnFrame(MakeQr(t, 6), 640, 480), 80, 11); }},
        {"text kept as it is", QStringLiteral(" 192.168.1.20 "), [](const QString& t) { return MakeQr(t, 5); }},
        {"web link", QStringLiteral("http://www.example.com/x?y=1"), [](const QString& t) { return MakeQr(t, 5); }},
        {"not only ASCII", QStringLiteral("caffè 192.168.1.1"), [](const QString& t) { return MakeQr(t, 5); }},
    };
    const TQrDecoder decoder;
    for (const TPictureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage picture = c.Make(c.Payload);
        // A null picture here would mean a helper failed, so the test stops before the decoder
        // sees it.
        ASSERT_FALSE(picture.isNull());
        const TQrDecodeResult r = decoder.Decode(picture);
        EXPECT_EQ(r.Status, TQrDecodeStatus::Found);
        // The payload is compared untouched: the case with spaces and the one with a non-ASCII
        // letter show that the decoder neither trims nor loses characters.
        EXPECT_EQ(r.Text, c.Payload);
    }
}

// Noise heavy enough that the full-size picture fails; the half-size retry averages it away.
TEST(QrDecode, NoisyPicturesDecodeOnTheHalfSizeRetry) {
    const TQrDecoder decoder;
    const struct {
        int Amplitude;
        quint32 Seed;
    } cases[] = {{110, 1}, {120, 2}, {130, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Amplitude);
        const QImage picture = Noisy(MakeQr(QStringLiteral("192.168.10.200"), 8), c.Amplitude, c.Seed);
        // Checked first so that Found below shows the decoder reading what ZXing alone cannot read
        // at full size.
        EXPECT_FALSE(ReadsAtFullSize(picture));
        const TQrDecodeResult r = decoder.Decode(picture);
        EXPECT_EQ(r.Status, TQrDecodeStatus::Found);
        EXPECT_EQ(r.Text, QStringLiteral("192.168.10.200"));
    }
}

TEST(QrDecode, PicturesWithoutACodeAndPicturesThatCannotBeRead) {
    QImage white(640, 480, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage black(320, 240, QImage::Format_Grayscale8);
    black.fill(0);
    // The picture keeps its unpainted pixels between the bars, so it offers edges in one direction
    // only.
    QImage stripes(400, 300, QImage::Format_RGB32);
    {
        QPainter p(&stripes);
        for (int x = 0; x < stripes.width(); x += 10)
            p.fillRect(x, 0, 5, stripes.height(), (x / 10) % 2 ? Qt::black : Qt::gray);
    }
    // The noise-only case starts from white, so with amplitude 127 every pixel lands between 128
    // and 255, with no dark modules at all.
    const struct {
        const char* Name;
        QImage Picture;
        TQrDecodeStatus Expected;
    } cases[] = {
        {"white frame", white, TQrDecodeStatus::NotFound},
        {"black frame", black, TQrDecodeStatus::NotFound},
        {"stripes", stripes, TQrDecodeStatus::NotFound},
        {"noise only", Noisy(white, 127, 5), TQrDecodeStatus::NotFound},
        {"tiny", QImage(3, 2, QImage::Format_RGB32), TQrDecodeStatus::NotFound},
        {"null picture", QImage(), TQrDecodeStatus::Failed},
    };
    const TQrDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TQrDecodeResult r = decoder.Decode(c.Picture);
        EXPECT_EQ(r.Status, c.Expected);
        // The text stays empty on both outcomes: a picture without a code gives NotFound, and only
        // the null picture gives Failed.
        EXPECT_TRUE(r.Text.isEmpty());
    }
}

// What the window does with a decoded text: only an address passes.
TEST(QrDecode, DecodedTextsAgainstTheAddressRule) {
    const struct {
        QString Payload;
        bool Address;
    } cases[] = {
        {QStringLiteral("192.168.1.20"), true},
        {QStringLiteral("300.1.1.1"), true},
        {QStringLiteral("192.168.1"), false},
        {QStringLiteral("192.168.1.1.1"), false},
        {QStringLiteral("http://192.168.1.20/"), false},
        {QStringLiteral("192.168.1.20:6573"), false},
        {QStringLiteral(" 192.168.1.20"), false},
    };
    const TQrDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Payload.toStdString());
        // Plain code at four pixels a module, so every case decodes and only the rule decides.
        const TQrDecodeResult r = decoder.Decode(MakeQr(c.Payload, 4));
        ASSERT_EQ(r.Status, TQrDecodeStatus::Found);
        EXPECT_EQ(r.Text, c.Payload);
        EXPECT_EQ(IsValidIP(r.Text), c.Address);
    }
}
