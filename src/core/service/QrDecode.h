// Reading a QR code from a picture: picture in, text out. No widgets, no camera.
#pragma once

#include <QImage>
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

// The window's QR decoder. Decode is const and keeps no state between calls, so one decoder serves
// a task on a pool thread while the window owns it.
class TQrDecoder {
public:
    // The first QR code found in the picture, as UTF-8 decoded text with nothing added or removed.
    // A picture with no code found at full size is tried again at half size, smoothly scaled:
    // camera noise averages out and the modules grow sharper.
    TQrDecodeResult Decode(const QImage& picture) const;
};
