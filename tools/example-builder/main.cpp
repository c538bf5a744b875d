// Builds a test file from its readable JSON source: example-builder SOURCE.json OUTPUT.qvty
// Pictures named in the source ("Immag" and {{EQ:file}} equations in texts) are files next to it.
#include "content/TestFileWriter.h"
#include "content/TestJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {

// Returns the whole contents of the file at path, or nullopt only when it cannot be opened. A file
// that opens but holds nothing gives an empty array, not nullopt.
std::optional<QByteArray> ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// An equation as the teacher's program writes it: an XML document with the picture in hexadecimal,
// broken into lines.
QString EquationText(const QByteArray& picture) {
    // Each picture byte becomes two upper-case hexadecimal characters. The loop below cuts them
    // into lines of 64 characters, so each line holds 32 bytes. For example, a 100-byte picture
    // gives 200 characters, written as lines of 64, 64, 64 and 8, each ending with a newline.
    const QByteArray hex = picture.toHex().toUpper();
    QString lines;
    for (qsizetype at = 0; at < hex.size(); at += 64)
        lines += QString::fromLatin1(hex.mid(at, 64)) + QLatin1Char('\n');
    return QStringLiteral("[[START FORMULA]]<formula><immagine>\n") + lines +
           QStringLiteral("</immagine></formula>[[END FORMULA]]");
}

// Walks value depth-first and replaces every {{EQ:name}} in every string with the equation text of
// the picture file name in folder. toArray and toObject hand back copies, so each level is rebuilt
// and assigned back to value. It stops at the first picture that cannot be read, setting error and
// returning false.
bool ExpandEquations(QJsonValue& value, const QDir& folder, QString& error) {
    // The name is everything between "EQ:" and the first '}', so a picture name cannot contain
    // '}'.
    static const QRegularExpression reference(QStringLiteral("\\{\\{EQ:([^}]+)\\}\\}"));
    if (value.isString()) {
        QString text = value.toString();
        // The search restarts from the beginning after each replacement and ends when no reference
        // is left. The inserted equation text contains no '{', so it is never matched again.
        for (QRegularExpressionMatch m = reference.match(text); m.hasMatch(); m = reference.match(text)) {
            const std::optional<QByteArray> picture = ReadFile(folder.filePath(m.captured(1)));
            if (!picture) {
                error = QStringLiteral("equation picture %1 not found").arg(m.captured(1));
                return false;
            }
            text.replace(m.capturedStart(), m.capturedLength(), EquationText(*picture));
        }
        value = text;
    } else if (value.isArray()) {
        QJsonArray array = value.toArray();
        // Each element is copied out, expanded, and written back through the reference into the
        // local array. That array then replaces value.
        for (QJsonValueRef item : array) {
            QJsonValue v = item;
            if (!ExpandEquations(v, folder, error))
                return false;
            item = v;
        }
        value = array;
    } else if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QJsonValue v = it.value();
            if (!ExpandEquations(v, folder, error))
                return false;
            it.value() = v;
        }
        value = object;
    }
    return true;
}

// Prints the message with the tool's prefix on stderr and returns exit status 1, so callers can
// write return Fail(...).
int Fail(const QString& message) {
    std::fprintf(stderr, "example-builder: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The argument list includes the program's own name, so 3 means exactly a source and an
    // output.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: example-builder SOURCE.json OUTPUT.qvty\n");
        return 2;
    }
    const QFileInfo source(args.at(1));
    const std::optional<QByteArray> text = ReadFile(source.filePath());
    if (!text)
        return Fail(QStringLiteral("cannot read %1").arg(source.filePath()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*text, &parseError);
    // Only a JSON object at the top level is accepted; anything else exits with the parser's error
    // text.
    if (!document.isObject())
        return Fail(QStringLiteral("%1: %2").arg(source.filePath(), parseError.errorString()));

    // Equation and picture names are resolved against the source file's folder, not the current
    // directory.
    const QDir folder = source.absoluteDir();
    QJsonValue expanded = document.object();
    QString error;
    if (!ExpandEquations(expanded, folder, error))
        return Fail(error);
    auto model = std::make_unique<TTestModel>();
    // The reader that TestModelFromJson receives for the pictures the source names. It reads each
    // one from the source's folder and yields nullopt when the file is missing.
    const auto pictures = [&folder](const QString& name) { return ReadFile(folder.filePath(name)); };
    if (!TestModelFromJson(expanded.toObject(), *model, error, pictures))
        return Fail(QStringLiteral("%1: %2").arg(source.filePath(), error));
    // The output is written only after the whole source has been expanded and converted. Exit
    // status 0 means every step succeeded.
    if (!SaveTestFile(args.at(2), *model))
        return Fail(QStringLiteral("cannot write %1").arg(args.at(2)));
    return 0;
}
