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

// The sizes the window uses are rendered from the SVGs ahead of time into ":/pictures/cache/"
// (files named by PictureCacheName + ".rgba"), so a start needs neither the SVG parser nor an
// image plugin; other sizes are drawn from the SVG when asked for. An icon keeps the SVG's
// proportions inside the size asked for, a picture fills it.
QString PictureCacheName(const QString& name, QSize pixels, bool icon);
// What the SVG itself gives for a size (the generator of the cache uses this).
QPixmap RenderSvgPicture(const QString& name, QSize pixels, bool icon);
// The cache's file format: width and height, then the rows of premultiplied ARGB pixels, all as
// 32-bit little-endian words. Decoding gives a null image for anything else.
constexpr qsizetype RawPictureHeader = 8;
constexpr quint32 RawPictureMaxSide = 1024;
QByteArray EncodeRawPicture(const QImage& image);
QImage DecodeRawPicture(const QByteArray& bytes);
