// Reading a QR code from a picture with ZXing: picture in, text out. No widgets, no camera. Built as
// the library qorv_qr_decode, linked by the camera module (which exports it to the client) and by the
// tests that decode directly; never by the client itself.
#pragma once

#include "service/QrDecode.h"

#include <QImage>

// Decode is const and keeps no state between calls, so one decoder serves a task on a pool thread.
class TQrDecoder {
public:
    // The first QR code found in the picture, as UTF-8 decoded text with nothing added or removed.
    // A picture with no code found at full size is tried again at half size, smoothly scaled:
    // camera noise averages out and the modules grow sharper.
    TQrDecodeResult Decode(const QImage& picture) const;
};
