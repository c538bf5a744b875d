#include "Pictures.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <QtEndian>

// The resources live in a static library: register them before the first look-up.
static void RegisterPictureResources() {
    Q_INIT_RESOURCE(qorv_ui_pictures);
}

namespace {

void EnsureResources() {
    static const bool registered = (RegisterPictureResources(), true);
    Q_UNUSED(registered);
}

QString SvgPath(const QString& name) {
    EnsureResources();
    return QStringLiteral(":/pictures/") + name + QStringLiteral(".svg");
}

// The pixels the SVG gives for a size, made at build time for the sizes the window uses
// (see PictureCacheName). They are stored raw and uncompressed, read in place: decoding even a
// PNG makes Qt load every image plugin it has.
QPixmap PreRendered(const QString& cacheName) {
    EnsureResources();
    const QResource resource(QStringLiteral(":/pictures/cache/") + cacheName + QStringLiteral(".rgba"));
    if (!resource.isValid())
        return {};
    const QByteArray bytes = resource.uncompressedData();
    QImage image = DecodeRawPicture(bytes);
    if (image.isNull())
        return {};
    return QPixmap::fromImage(std::move(image));
}

QPixmap RenderFromSvg(const QString& name, QSize pixels) {
    QImageReader reader(SvgPath(name));
    reader.setScaledSize(pixels);
    return QPixmap::fromImage(reader.read());
}

// Serves an icon from the pre-rendered pixels, as the SVG icon engine would draw it: the picture
// scaled into the size keeping its proportions, other modes made by the style from it.
class TPictureIconEngine : public QIconEngine {
public:
    explicit TPictureIconEngine(const QString& name) : FName(name) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QString key =
            QStringLiteral("qorv_icon_") + PictureCacheName(FName, size, true) + QLatin1Char('_') + QString::number(mode);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = PreRendered(PictureCacheName(FName, size, true));
        if (pm.isNull())
            return SvgIcon().pixmap(size, 1.0, mode, state); // size is in device pixels already
        if (mode != QIcon::Normal) {
            QStyleOption opt(0);
            opt.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &opt);
            if (!generated.isNull())
                pm = generated;
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pm = pixmap(size, mode, state);
        return pm.isNull() ? QSize() : pm.size();
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        QSize pixels = rect.size();
        if (painter->device())
            pixels *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

    QString key() const override { return QStringLiteral("QorvPicture"); }
    QIconEngine* clone() const override { return new TPictureIconEngine(FName); }

private:
    // Sizes without pre-rendered pixels (other screens' pixel ratios) are drawn from the SVG.
    QIcon& SvgIcon() {
        if (FSvg.isNull())
            FSvg = QIcon(SvgPath(FName));
        return FSvg;
    }

    QString FName;
    QIcon FSvg;
};

} // namespace

QByteArray EncodeRawPicture(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
    if (in.status() != QDataStream::Ok || width == 0 || height == 0 || width > RawPictureMaxSide ||
        height > RawPictureMaxSide || bytes.size() != RawPictureHeader + qsizetype(width) * qsizetype(height) * 4)
        return {};
    // The screen's own pixel format: no conversion on the way to a pixmap.
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const int rowBytes = int(width * 4);
    for (int y = 0; y < int(height); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        if (in.readRawData(reinterpret_cast<char*>(row), rowBytes) != rowBytes)
            return {};
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            for (quint32 x = 0; x < width; ++x)
                row[x] = qFromLittleEndian(row[x]);
        }
    }
    return image;
}

QString PictureCacheName(const QString& name, QSize pixels, bool icon) {
    return name + (icon ? QStringLiteral("_icon_") : QStringLiteral("_")) + QString::number(pixels.width()) +
           QLatin1Char('x') + QString::number(pixels.height());
}

bool HasPicture(const QString& name) {
    return QFile::exists(SvgPath(name));
}

QPixmap RenderSvgPicture(const QString& name, QSize pixels, bool icon) {
    return icon ? QIcon(SvgPath(name)).pixmap(pixels, 1.0) : RenderFromSvg(name, pixels);
}

QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels = size * dpr;
    const QString key = QStringLiteral("qorv_picture_") + PictureCacheName(name, pixels, false) + QLatin1Char('@') +
                        QString::number(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = PreRendered(PictureCacheName(name, pixels, false));
        if (pixmap.isNull())
            pixmap = RenderFromSvg(name, pixels);
        pixmap.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon PictureIcon(const QString& name) {
    if (!HasPicture(name))
        return {};
    return QIcon(new TPictureIconEngine(name));
}
