/*
 * Reads QR text from a picture by converting it to 8-bit grayscale, handing those pixels to ZXing
 * as a luminance view and taking the first valid result. When nothing is found and both sides are
 * at least 64 pixels, the same read runs once more on a half-size copy. Null or empty pictures and
 * any std::exception raised along the way become Failed rather than NotFound.
 */
#include "QrDecoder.h"

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <exception>
#include <optional>

namespace {

// Smaller pictures carry too few pixels per module to be worth a second try.
constexpr int MinRetrySide = 64;

// Asks ZXing for one QR code at most, with rotation and the slower search; any result not marked
// valid is skipped.
std::optional<QString> ReadFirstQr(const QImage& gray) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setMaxNumberOfSymbols(1);
    // The stride is passed from bytesPerLine, since Qt pads each scan line to four bytes: a
    // 30-pixel-wide row takes 32.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            return QString::fromStdString(r.text());
    return std::nullopt;
}

} // namespace

TQrDecodeResult TQrDecoder::Decode(const QImage& picture) const {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {TQrDecodeStatus::Failed, {}};
    // The reader throws on pictures it cannot take; an error never leaves the decoding task.
    try {
        const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
        if (gray.isNull())
            return {TQrDecodeStatus::Failed, {}};
        if (std::optional<QString> text = ReadFirstQr(gray))
            return {TQrDecodeStatus::Found, *text};
        if (gray.width() >= MinRetrySide && gray.height() >= MinRetrySide) {
            // Integer halving: 640x480 becomes 320x240, and the smallest allowed 64x64 becomes
            // 32x32.
            const QImage half = gray.scaled(gray.width() / 2, gray.height() / 2, Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
            if (std::optional<QString> text = ReadFirstQr(half))
                return {TQrDecodeStatus::Found, *text};
        }
        return {TQrDecodeStatus::NotFound, {}};
    } catch (const std::exception&) {
        return {TQrDecodeStatus::Failed, {}};
    }
}
