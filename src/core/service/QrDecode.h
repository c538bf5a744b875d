// What reading a QR code from a picture gives: the result types only. The decoder itself (ZXing) is
// TQrDecoder in the camera module's own library (camera/QrDecoder.h); the client reaches it through
// the loaded module (scan/CameraFeed.h), so ZXing is no part of the start.
#pragma once

#include <QString>

enum class TQrDecodeStatus {
    Found,    // Text holds the whole decoded content
    NotFound, // no readable code in the picture
    Failed    // the picture could not be decoded at all (empty, or the reader gave up with an error)
};

struct TQrDecodeResult {
    TQrDecodeStatus Status = TQrDecodeStatus::NotFound;
    QString Text;
};
