// Renders the window's pictures from their SVGs at the sizes the window shows them, into
// src/ui/resources/pictures/cache/, and rewrites the resource list. Starting the client then needs
// neither the SVG parser nor the image plugins (see Pictures.h). Run it after changing a picture or
// the size a control shows it at:
//
//   render_picture_cache <source folder>/src/ui/resources
//
// A size missing here still works: it is drawn from the SVG when asked for, at some cost.
#include "Pictures.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

struct TCachedPicture {
    const char* Name;
    int Width;
    int Height;
    bool Icon; // an icon keeps the SVG's proportions inside the size; a picture fills it
};

// Logical sizes at a pixel ratio of 1, as the controls ask for them.
const TCachedPicture CachedPictures[] = {
    // Access screen: access buttons, header.
    {"school", 44, 44, false},      {"teacher", 44, 44, false},      {"training", 44, 44, false},
    {"example", 20, 20, true},      {"info", 30, 30, true},          {"flag_en", 30, 20, true},
    {"flag_it", 30, 20, true},      {"flag_pt", 30, 20, true},       {"close", 28, 28, true},
    // Welcome panel: connection states, menu toggle, menu entries.
    {"conn_disconn", 64, 64, false}, {"conn_conn", 64, 64, false},   {"conn_local", 64, 64, false},
    {"conn_remote", 64, 64, false}, {"conn_noconn", 64, 64, false},  {"tools", 28, 28, true},
    {"hide", 28, 28, true},         {"info", 28, 28, false},         {"recover", 28, 28, false},
    {"typeip", 28, 28, false},      {"qrscan", 28, 28, false},       {"clearfiles", 28, 28, false},
    // Test screen.
    {"conn_disconn", 32, 32, false}, {"conn_conn", 32, 32, false},   {"info_dark", 24, 24, false},
    {"close", 16, 16, true},        {"answer", 22, 22, true},        {"insert", 16, 16, true},
    // Cards.
    {"confirm", 16, 16, true},      {"skip", 16, 16, true},          {"cancel", 16, 16, true},
    {"warning", 48, 48, false},     {"send", 16, 16, true},          {"close", 24, 24, true},
    {"brand", 96, 96, true},
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_picture_cache <source folder>/src/ui/resources\n");
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    if (!resources.exists(QStringLiteral("pictures")) || !resources.exists(QStringLiteral("qorv_ui_pictures.qrc"))) {
        std::fprintf(stderr, "no pictures in %s\n", argv[1]);
        return 1;
    }
    // No picture of a size no longer used stays behind.
    QDir(resources.filePath(QStringLiteral("pictures/cache"))).removeRecursively();
    if (!resources.mkpath(QStringLiteral("pictures/cache"))) {
        std::fprintf(stderr, "cannot make %s/pictures/cache\n", argv[1]);
        return 1;
    }
    QStringList cacheFiles;
    for (const TCachedPicture& p : CachedPictures) {
        const QString name = QLatin1String(p.Name);
        const QSize pixels(p.Width, p.Height);
        const QString file = QStringLiteral("cache/") + PictureCacheName(name, pixels, p.Icon) + QStringLiteral(".rgba");
        const QPixmap pixmap = RenderSvgPicture(name, pixels, p.Icon);
        QSaveFile out(resources.filePath(QStringLiteral("pictures/") + file));
        if (pixmap.isNull() || !out.open(QIODevice::WriteOnly) ||
            out.write(EncodeRawPicture(pixmap.toImage())) < 0 || !out.commit()) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(file));
            return 1;
        }
        cacheFiles << file;
    }
    cacheFiles.sort();

    // The resource list: every SVG under its own name, and the cache.
    QString qrc = QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/pictures\">\n");
    QStringList svgs = QDir(resources.filePath(QStringLiteral("pictures"))).entryList({QStringLiteral("*.svg")}, QDir::Files);
    svgs.sort();
    for (const QString& svg : svgs)
        qrc += QStringLiteral("  <file alias=\"%1\">pictures/%1</file>\n").arg(svg);
    // Read in place at start: stored as they are.
    for (const QString& file : cacheFiles)
        qrc += QStringLiteral("  <file alias=\"%1\" compression-algorithm=\"none\">pictures/%1</file>\n").arg(file);
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    QSaveFile out(resources.filePath(QStringLiteral("qorv_ui_pictures.qrc")));
    if (!out.open(QIODevice::WriteOnly) || out.write(qrc.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "cannot write the resource list\n");
        return 1;
    }
    std::printf("%lld pictures rendered\n", static_cast<long long>(cacheFiles.size()));
    return 0;
}
