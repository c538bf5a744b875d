// The desktop icon as PNG files at the sizes a desktop looks for, drawn from the SVG by the same
// routine that draws the window's pictures:
//
//   icon-render <picture.svg> <output folder> <size>...
//
// writes <output folder>/<size>x<size>.png for each size.
#include "look/PictureRender.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    // Text in an SVG needs the font database, so a GUI application; never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: icon-render <picture.svg> <output folder> <size>...\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "icon-render: cannot make %s\n", argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int side = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || side < 1 || side > 1024) {
            std::fprintf(stderr, "icon-render: %s is not a size from 1 to 1024\n", argv[i]);
            return 2;
        }
        const QImage image = RenderSvg(svg, QSize(side, side), true);
        const QString file = out.filePath(QStringLiteral("%1x%1.png").arg(side));
        if (image.isNull() || image.size() != QSize(side, side)) {
            std::fprintf(stderr, "icon-render: cannot draw %s at %dx%d\n", argv[1], side, side);
            return 1;
        }
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
