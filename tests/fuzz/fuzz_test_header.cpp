// Reply lines of the class server once the link has cut them out: the reply to CONN read in 7-bit
// ASCII and compared as it came, every other reply trimmed and split at '#', and the reply to ASKTEST
// read as the test header (word, size, code) whose code then names the test's files.
#include "base/SharedState.h"
#include "net/Protocol.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <limits>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

// The CONN reply: one character per byte, nothing above 127, TESTDISP only when the bytes are exactly it.
void CheckConnReply(const QByteArray& bytes) {
    const QString text = FromAscii7(bytes);
    Check(text.size() == bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        Check(text[i].unicode() == (b > 127 ? u'?' : char16_t(b)));
    }
    Check((text == WordTestAvailable) == (bytes == "TESTDISP"));
    Check(ToAscii7(text) == text.toLatin1());
}

void CheckTrimmed(const QString& full, const QString& trimmed) {
    qsizetype b = 0;
    while (b < full.size() && full[b].unicode() < 33)
        ++b;
    qsizetype e = full.size();
    while (e > b && full[e - 1].unicode() < 33)
        --e;
    Check(trimmed == full.mid(b, e - b));
}

QString Quoted(const QString& field) {
    QString q = field;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Fields joined back into a line: every field quoted, or only those that would not read back otherwise.
QString Join(const QStringList& fields, bool quoteAll) {
    QStringList parts;
    for (const QString& f : fields) {
        const bool needs = f.startsWith(QLatin1Char('"')) || f.contains(QLatin1Char('#')) ||
                           (f.isEmpty() && fields.size() == 1);
        parts.append(quoteAll || needs ? Quoted(f) : f);
    }
    return parts.join(QLatin1Char('#'));
}

void CheckSplit(const QString& line, const QStringList& fields) {
    if (line.isEmpty()) {
        Check(fields.isEmpty());
        return;
    }
    Check(!fields.isEmpty() && fields.size() <= line.size() + 1);
    qsizetype chars = 0;
    for (const QString& f : fields)
        chars += f.size();
    Check(chars <= line.size());
    // Without quotes a reply is its fields joined by '#'.
    if (!line.contains(QLatin1Char('"')))
        Check(fields == line.split(QLatin1Char('#')));
    for (const bool quoteAll : {false, true}) {
        QStringList again;
        SplitReply(Join(fields, quoteAll), again);
        Check(again == fields);
    }
}

// The size field: decimal digits, within a signed 32-bit integer.
void CheckSize(const QString& text) {
    const std::optional<int32_t> size = ParseTransferSize(text);
    bool digits = !text.isEmpty();
    for (const QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits) {
        Check(!size);
        return;
    }
    QString significant = text;
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    const bool fits = significant.size() < 10 ||
                      (significant.size() == 10 && significant <= QStringLiteral("2147483647"));
    Check(size.has_value() == fits);
    if (size)
        Check(*size >= 0 && QString::number(*size) == significant);
}

// The code field names files in the work folder: eight hexadecimal digits, the files in capitals.
void CheckCode(const QString& code) {
    bool hex = code.size() == 8;
    for (const QChar c : code)
        hex = hex && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    Check(IsServerTestCode(code) == hex);
    if (!hex)
        return;
    TSharedState& s = Shared();
    s.TestCode.set(code);
    RecomputeTestFilePaths();
    const QString stem = code.toUpper();
    for (const auto& [path, ext] : {std::pair{s.TestFilePath.get(), ".qvty"}, std::pair{s.AnswersFilePath.get(), ".qvry"},
                                    std::pair{s.HistoryFilePath.get(), ".qvhy"}}) {
        Check(path == s.WorkFolder + stem + QLatin1String(ext));
        Check(QFileInfo(QDir::cleanPath(path)).path() + QLatin1Char('/') == s.WorkFolder);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckConnReply(bytes);

    const QString full = QString::fromUtf8(bytes);
    const QString line = TrimReply(full);
    CheckTrimmed(full, line);
    QStringList fields;
    SplitReply(line, fields);
    CheckSplit(line, fields);

    // The reply to ASKTEST: the size of a refusal, or the size and the code of a test.
    if (Shared().WorkFolder.isEmpty())
        Shared().WorkFolder = QStringLiteral("/work folder/Work/");
    if (fields.size() >= 2)
        CheckSize(fields[1]);
    if (fields.size() >= 3)
        CheckCode(fields[2]);
    return 0;
}
