// The window's pictures (flags, icons, markers, connection states), drawn as SVG and built into the
// program.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// ":/pictures/<name>.svg" as a crisp pixmap of the given logical size (null when the name is unknown).
QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio = 1.0);
QIcon PictureIcon(const QString& name);
bool HasPicture(const QString& name);
