// Drawing the window's pictures from their SVGs, the list of sizes the build renders them at, and the
// raw pixel format it stores them in. Shared by the build's renderer (tools/picture-render) and the
// window (Pictures.cpp), so a pre-rendered picture and one drawn at run time come out the same. Needs
// QtGui only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// One line of the list (src/ui/resources/picture_sizes.txt): a picture at a logical size.
struct TPictureSize {
    QString Name;
    QSize Size;
    bool Icon = false; // an icon keeps the SVG's proportions inside the size; a picture fills it

    friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};

// The pixel ratios the build renders every listed size at.
constexpr int PreRenderedRatios[] = {1, 2};

// "<name> <width> <height> icon|picture" a line; blank lines and '#' comments are skipped. On a bad
// line gives nothing and says which line in *error.
QList<TPictureSize> ParsePictureSizes(const QByteArray& text, QString* error);

// Where the build stores a picture's pixels for a logical size and ratio: "<ratio>/<name>_<w>x<h>.rgba"
// ("_icon_" for an icon). A folder per ratio keeps the pixels a screen uses together in the program.
QString RenderedPictureFile(const QString& name, QSize size, bool icon, int ratio);

// What the SVG gives for a size in device pixels: premultiplied ARGB, null when it cannot be read.
QImage RenderSvg(const QString& svgFile, QSize pixels, bool icon);

// The stored format: width and height, then the rows of premultiplied ARGB pixels, all as 32-bit
// little-endian words. Decoding gives a null image for anything else.
constexpr qsizetype RawPictureHeader = 8;
constexpr quint32 RawPictureMaxSide = 1024;
QByteArray EncodeRawPicture(const QImage& image);
QImage DecodeRawPicture(const QByteArray& bytes);
