#include "Pictures.h"

#include <QFile>
#include <QImageReader>

// The resources live in a static library: register them before the first look-up.
static void RegisterPictureResources() {
    Q_INIT_RESOURCE(qorv_ui_pictures);
}

namespace {
QString PicturePath(const QString& name) {
    static const bool registered = (RegisterPictureResources(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/pictures/") + name + QStringLiteral(".svg");
}
} // namespace

bool HasPicture(const QString& name) {
    return QFile::exists(PicturePath(name));
}

QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio) {
    QImageReader reader(PicturePath(name));
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    reader.setScaledSize(size * dpr);
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QIcon PictureIcon(const QString& name) {
    return QIcon(PicturePath(name));
}
