/*
 * Reads the list of picture sizes, names the file each rendered size is stored under, draws an SVG
 * at a device-pixel size through QImageReader, and turns images into and out of the raw stored
 * format. A line of the list becomes a TPictureSize only when every field passes its check.
 * RenderSvg gives premultiplied ARGB, and EncodeRawPicture writes it as little-endian words behind
 * an eight-byte header. DecodeRawPicture reads exactly that layout back and refuses anything else,
 * so the two must change together.
 */
#include "look/PictureRender.h"

#include <QDataStream>
#include <QImageReader>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

QList<TPictureSize> ParsePictureSizes(const QByteArray& text, QString* error) {
    static const QRegularExpression nameChars(QStringLiteral("^[A-Za-z0-9_]+$"));
    // A listed size must still fit the stored format at the largest ratio.
    constexpr int maxSide = int(RawPictureMaxSide) /
                            *std::max_element(std::begin(PreRenderedRatios), std::end(PreRenderedRatios));
    QList<TPictureSize> sizes;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // A copy, because the comment is cut off in place while the error message still quotes the
        // whole line.
        QByteArray line = lines[i];
        const qsizetype comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        // simplified() trims the line and collapses runs of spaces or tabs into one space, so a
        // split on ' ' gives one field per word; a blank or comment-only line becomes a single
        // empty field.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 1 && fields[0].isEmpty())
            continue;
        TPictureSize size;
        bool wOk = false;
        bool hOk = false;
        if (fields.size() == 4) {
            size.Name = QString::fromLatin1(fields[0]);
            size.Size = QSize(fields[1].toInt(&wOk), fields[2].toInt(&hOk));
            size.Icon = fields[3] == "icon";
        }
        // The size check comes first, so fields[3] is only read on a four-field line; a failed
        // toInt leaves 0, which the side checks also refuse, and a kind other than "icon" or
        // "picture" fails here.
        const bool good = fields.size() == 4 && nameChars.match(size.Name).hasMatch() && wOk && hOk &&
                          size.Size.width() > 0 && size.Size.height() > 0 && size.Size.width() <= maxSide &&
                          size.Size.height() <= maxSide && (size.Icon || fields[3] == "picture");
        if (!good) {
            if (error)
                *error =
                    QStringLiteral("line %1: expected \"<name> <width> <height> icon|picture\" with sides "
                                   "1 to %2, got \"%3\"")
                        .arg(i + 1)
                        .arg(maxSide)
                        .arg(QString::fromUtf8(lines[i].trimmed()));
            // One bad line throws away every size read before it.
            return {};
        }
        sizes << size;
    }
    // On success any earlier message in *error is cleared.
    if (error)
        error->clear();
    return sizes;
}

QString RenderedPictureFile(const QString& name, QSize size, bool icon, int ratio) {
    // For example "flag", 24x16, icon, ratio 2 gives "2/flag_icon_24x16.rgba".
    return QString::number(ratio) + QLatin1Char('/') + name +
           (icon ? QStringLiteral("_icon_") : QStringLiteral("_")) + QString::number(size.width()) +
           QLatin1Char('x') + QString::number(size.height()) + QStringLiteral(".rgba");
}

QImage RenderSvg(const QString& svgFile, QSize pixels, bool icon) {
    QImageReader reader(svgFile);
    QSize target = pixels;
    if (icon) {
        // As Qt's SVG icon engine draws it: the SVG's own size scaled to fit.
        const QSize own = reader.size();
        if (own.isEmpty())
            return {};
        // An SVG of its own size 100x50 asked for at 32x32 comes out 32x16.
        target = own.scaled(pixels, Qt::KeepAspectRatio);
    }
    // A zero or negative side in the request gives a null image instead of a read.
    if (target.isEmpty())
        return {};
    reader.setScaledSize(target);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray EncodeRawPicture(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The buffer starts zero-filled: 8 header bytes, then 4 bytes a pixel, so a 3x2 image takes 32
    // bytes.
    QByteArray bytes(RawPictureHeader + qsizetype(argb.width()) * argb.height() * 4, '\0');
    qToLittleEndian<quint32>(quint32(argb.width()), bytes.data());
    qToLittleEndian<quint32>(quint32(argb.height()), bytes.data() + 4);
    char* row = bytes.data() + RawPictureHeader;
    for (int y = 0; y < argb.height(); ++y, row += argb.width() * 4)
        qToLittleEndian<quint32>(argb.constScanLine(y), argb.width(), row);
    return bytes;
}

QImage DecodeRawPicture(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 width = 0;
    quint32 height = 0;
    in >> width >> height;
    // The size must match the header exactly: a 2x3 picture must be 8 + 24 = 32 bytes, and
    // trailing bytes are refused as well. The side cap keeps the allocation and rowBytes bounded.
    if (in.status() != QDataStream::Ok || width == 0 || height == 0 || width > RawPictureMaxSide ||
        height > RawPictureMaxSide ||
        bytes.size() != RawPictureHeader + qsizetype(width) * qsizetype(height) * 4)
        return {};
    // The screen's own pixel format: no conversion on the way to a pixmap.
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const int rowBytes = int(width * 4);
    for (int y = 0; y < int(height); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        // The stored bytes are copied straight into the row; on a little-endian host they are
        // already the native pixel words.
        if (in.readRawData(reinterpret_cast<char*>(row), rowBytes) != rowBytes)
            return {};
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            for (quint32 x = 0; x < width; ++x)
                row[x] = qFromLittleEndian(row[x]);
        }
    }
    return image;
}
