// Renders the window's pictures at the sizes it shows them, at every pre-rendered pixel ratio, and
// writes the resource list that builds them into the program (see src/ui/Pictures.h). Run by the
// build whenever a picture, the list or this program changes:
//
//   picture-render <picture_sizes.txt> <folder of the SVGs> <output .qrc>
//
// The pixels go next to the output .qrc, a folder per ratio; files of sizes no longer listed are removed.
#include "look/PictureRender.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QSaveFile>

#include <cstdio>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

int Fail(const QString& message) {
    std::fprintf(stderr, "picture-render: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Text in an SVG needs the font database, so a GUI application; never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: picture-render <picture_sizes.txt> <folder of the SVGs> <output .qrc>\n");
        return 2;
    }
    const QString listPath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir svgs(QString::fromLocal8Bit(argv[2]));
    const QFileInfo qrcPath(QString::fromLocal8Bit(argv[3]));

    QFile listFile(listPath);
    if (!listFile.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read ") + listPath);
    QString error;
    const QList<TPictureSize> sizes = ParsePictureSizes(listFile.readAll(), &error);
    if (!error.isEmpty())
        return Fail(listPath + QStringLiteral(", ") + error);

    QDir out = qrcPath.absoluteDir();
    if (!out.mkpath(QStringLiteral(".")))
        return Fail(QStringLiteral("cannot make ") + out.path());

    QMap<QString, int> rendered; // file, ratio
    for (const TPictureSize& entry : sizes) {
        const QString svg = svgs.filePath(entry.Name + QStringLiteral(".svg"));
        if (!QFile::exists(svg))
            return Fail(QStringLiteral("%1 lists \"%2\", but there is no %3").arg(listPath, entry.Name, svg));
        for (const int ratio : PreRenderedRatios) {
            const QString file = RenderedPictureFile(entry.Name, entry.Size, entry.Icon, ratio);
            if (rendered.contains(file))
                continue;
            const QSize pixels = entry.Size * ratio;
            const QImage image = RenderSvg(svg, pixels, entry.Icon);
            if (image.isNull())
                return Fail(QStringLiteral("cannot render %1 at %2x%3")
                                .arg(svg)
                                .arg(pixels.width())
                                .arg(pixels.height()));
            if (!out.mkpath(QFileInfo(file).path()) ||
                !WriteFile(out.filePath(file), EncodeRawPicture(image)))
                return Fail(QStringLiteral("cannot write ") + out.filePath(file));
            rendered.insert(file, ratio);
        }
    }
    for (QDirIterator it(out.path(), {QStringLiteral("*.rgba")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString old = it.next();
        if (!rendered.contains(out.relativeFilePath(old)))
            QFile::remove(old);
    }

    // Ratio 1, what most screens use, is stored as it is and read in place at start. The larger pixels
    // of ratio 2 are compressed: stored raw beside the others, part of them would be paged in with
    // their neighbours on every start.
    QString qrc =
        QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/pictures/rendered\">\n");
    for (auto it = rendered.cbegin(); it != rendered.cend(); ++it) {
        qrc += it.value() == 1
                   ? QStringLiteral("  <file compression-algorithm=\"none\">%1</file>\n").arg(it.key())
                   : QStringLiteral("  <file>%1</file>\n").arg(it.key());
    }
    // The list goes in too, for the tests.
    qrc += QStringLiteral("  <file alias=\"picture_sizes.txt\">%1</file>\n").arg(listPath.toHtmlEscaped());
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    if (!WriteFile(qrcPath.absoluteFilePath(), qrc.toUtf8()))
        return Fail(QStringLiteral("cannot write ") + qrcPath.absoluteFilePath());
    return 0;
}
