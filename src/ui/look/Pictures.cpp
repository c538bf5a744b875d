#include "look/Pictures.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QStyle>
#include <QStyleOption>

// The resources live in a static library: register them before the first look-up.
static void RegisterPictureResources() {
    Q_INIT_RESOURCE(qorv_ui_pictures);
    Q_INIT_RESOURCE(qorv_ui_rendered_pictures);
}

namespace {

void EnsureResources() {
    static const bool registered = (RegisterPictureResources(), true);
    Q_UNUSED(registered);
}

std::function<void(const TPictureRequest&)>& RequestHook() {
    static std::function<void(const TPictureRequest&)> hook;
    return hook;
}

QString SvgPath(const QString& name) {
    EnsureResources();
    return QStringLiteral(":/pictures/") + name + QStringLiteral(".svg");
}

// The pixels the build rendered for a logical size, when the device pixels are that size at a whole
// ratio it renders. Raw pixels, not PNG: decoding even a PNG makes Qt load every image plugin it has.
// Those of ratio 1 are stored uncompressed and read in place.
QImage PreRendered(const QString& name, QSize size, QSize pixels, bool icon) {
    const int ratio = size.width() > 0 ? pixels.width() / size.width() : 0;
    if (ratio < 1 || size * ratio != pixels)
        return {};
    EnsureResources();
    const QResource resource(QStringLiteral(":/pictures/rendered/") +
                             RenderedPictureFile(name, size, icon, ratio));
    if (!resource.isValid())
        return {};
    return DecodeRawPicture(resource.uncompressedData());
}

// The pixels for a request, pre-rendered when the build made them, else from the SVG; ratio is set
// on the pixmap so it draws at its logical size.
QPixmap MakePixels(const QString& name, QSize size, QSize pixels, qreal ratio, bool icon) {
    QImage image = PreRendered(name, size, pixels, icon);
    const bool preRendered = !image.isNull();
    if (!preRendered)
        image = RenderSvg(SvgPath(name), pixels, icon);
    if (const auto& hook = RequestHook())
        hook({name, size, ratio, icon, preRendered});
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// An icon drawn as Qt's SVG icon engine would draw it, from the pre-rendered pixels when the size
// and ratio are listed: the picture scaled into the size keeping its proportions, other modes made by
// the style from it.
class TPictureIconEngine : public QIconEngine {
public:
    explicit TPictureIconEngine(const QString& name) : FName(name) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // QIcon asks here for a screen of another ratio, the size already in device pixels.
    QPixmap scaledPixmap(const QSize& pixels, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const qreal ratio = scale > 0 ? scale : 1.0;
        const QString key = QStringLiteral("qorv_icon_%1_%2x%3_%4@%5")
                                .arg(FName)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(int(mode))
                                .arg(ratio);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        const QSize size(qRound(pixels.width() / ratio), qRound(pixels.height() / ratio));
        pm = MakePixels(FName, size, pixels, ratio, true);
        if (pm.isNull())
            return pm;
        if (mode != QIcon::Normal) {
            QStyleOption opt(0);
            opt.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &opt);
            if (!generated.isNull()) {
                pm = generated;
                pm.setDevicePixelRatio(ratio);
            }
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pm = pixmap(size, mode, state);
        return pm.isNull() ? QSize() : pm.size();
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QString key() const override { return QStringLiteral("QorvPicture"); }
    QIconEngine* clone() const override { return new TPictureIconEngine(FName); }

private:
    QString FName;
};

} // namespace

bool HasPicture(const QString& name) {
    return QFile::exists(SvgPath(name));
}

QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels = size * dpr;
    const QString key =
        QStringLiteral("qorv_picture_%1_%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = MakePixels(name, size, pixels, dpr, false);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon PictureIcon(const QString& name) {
    if (!HasPicture(name))
        return {};
    return QIcon(new TPictureIconEngine(name));
}

QList<TPictureSize> PreRenderedPictureSizes() {
    EnsureResources();
    QFile list(QStringLiteral(":/pictures/rendered/picture_sizes.txt"));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    return ParsePictureSizes(list.readAll(), nullptr);
}

void SetPictureRequestHook(std::function<void(const TPictureRequest&)> hook) {
    RequestHook() = std::move(hook);
}
