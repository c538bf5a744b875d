// The window's pictures (flags, icons, markers, connection states), drawn as SVG and built into the
// program.
#pragma once

#include "look/PictureRender.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <functional>

// ":/pictures/<name>.svg" as a crisp pixmap of the given logical size (null when the name is unknown).
QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio = 1.0);
QIcon PictureIcon(const QString& name);
bool HasPicture(const QString& name);

// The sizes listed in src/ui/resources/picture_sizes.txt are rendered by the build (tools/picture-render)
// at pixel ratios 1 and 2 into ":/pictures/rendered/", so a start needs neither the SVG parser nor an
// image plugin; any other size or ratio is drawn from the SVG when asked for.
// The list as it was built into the program.
QList<TPictureSize> PreRenderedPictureSizes();

// Each time pixels are made for a request (a repeat comes from QPixmapCache and is not reported):
// what was asked for and whether the build had rendered it. For tests; an empty function stops it.
struct TPictureRequest {
    QString Name;
    QSize Size; // logical
    qreal Ratio = 1.0;
    bool Icon = false;
    bool PreRendered = false;
};
void SetPictureRequestHook(std::function<void(const TPictureRequest&)> hook);
