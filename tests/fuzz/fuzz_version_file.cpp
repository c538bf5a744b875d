// Version files from anywhere: the first line is the published version, readable or not. A readable
// one has two or three dots and decimal parts, gives the number of its parts, writes back to a text
// of the same number, and orders against another version as its parts do. The second line gives the
// installer's digest and name, the third the last day, each as a pattern written out here on its
// own says; the file is believed by a client exactly when it names that client's installer and its last
// day is not past.
#include "FuzzScratch.h"
#include "base/TextRules.h"
#include "service/Update.h"

#include <QRegularExpression>

#include <array>
#include <cstdlib>
#include <limits>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

using TParts = std::array<int64_t, 4>;

// The rule written out on its own: two or three dots, every part ASCII digits within 32 bits.
std::optional<TParts> Oracle(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    TParts out{0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            return std::nullopt;
        int64_t v = 0;
        for (const QChar c : parts[i]) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            v = std::min<int64_t>(v * 10 + (c.unicode() - '0'), int64_t(1) << 40);
        }
        if (v > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        out[size_t(i)] = v;
    }
    return out;
}

std::optional<TParts> CheckParse(const QString& text) {
    const TVersionParse v = ParseVersionText(text);
    const std::optional<TParts> want = Oracle(text);
    Check(v.ok == want.has_value());
    if (!v.ok)
        return std::nullopt;
    Check(TParts{v.major, v.minor, v.release, v.build} == *want);
    Check(v.number == v.major * int64_t(1000000) + v.minor * int64_t(10000) + v.release * int64_t(100) + v.build);
    // Written back with three dots, the same version.
    const TVersionParse back = ParseVersionText(QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build));
    Check(back.ok && back.number == v.number);
    return want;
}

// Line `index` of the file as a client reads it: split at LF within what a download may bring, the
// CRs at its end dropped. Latin-1, so that every byte is one character.
QString Line(const QByteArray& bytes, int index) {
    const QList<QByteArray> lines = bytes.left(64 * 1024).split('\n');
    if (index >= lines.size())
        return {};
    QByteArray line = lines[index];
    while (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLatin1(line);
}

constexpr const char* Blanks = "[ \\t\\n\\x0B\\f\\r]"; // isspace of the C locale, not PCRE's wider class

void CheckLaterLines(const QByteArray& bytes, const QString& path) {
    static const QRegularExpression digestLine(QStringLiteral("^%1*([0-9A-Fa-f]{64})(?:%1+\\*?(.*?))?%1*$")
                                                   .arg(QLatin1String(Blanks)),
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression lastDayLine(
        QStringLiteral("^%1*expires ([0-9]{4})-([0-9]{2})-([0-9]{2})%1*$").arg(QLatin1String(Blanks)));

    const QRegularExpressionMatch d = digestLine.match(Line(bytes, 1));
    const QByteArray digest = ReadInstallerDigest(path);
    const QString name = ReadInstallerName(path);
    Check(digest == (d.hasMatch() ? QByteArray::fromHex(d.captured(1).toLatin1()) : QByteArray()));
    Check(name == (d.hasMatch() ? QString::fromUtf8(d.captured(2).toLatin1()) : QString()));

    const QRegularExpressionMatch e = lastDayLine.match(Line(bytes, 2));
    const QDate expires = ReadVersionExpiry(path);
    const QDate want = e.hasMatch() ? QDate(e.captured(1).toInt(), e.captured(2).toInt(), e.captured(3).toInt())
                                    : QDate();
    Check(expires == want);

    // Believed by the Windows client on a given day exactly when it names its installer and its last
    // day is not past; never by the Linux client when it names the Windows installer.
    const QDate today(2025, 6, 15);
    TUpdateConfig config;
    config.LocalFolder = ScratchFolder();
    config.VersionFileName = QStringLiteral("VersCLIENT_WIN.txt");
    config.InstallerFileName = UpdateInstallerFileName(0);
    config.TodayUtc = [today] { return today; };
    const QString reason = CheckVersionFileFor(config);
    const bool believed = want.isValid() && today <= want && name == UpdateInstallerFileName(0);
    Check(reason.isEmpty() == believed);
    if (!believed)
        Check(reason == UpdateMsgVersionFileUndated || reason == UpdateMsgVersionFileExpired ||
              reason == UpdateMsgVersionFileOtherPlatform);
    config.InstallerFileName = UpdateInstallerFileName(1);
    if (name == UpdateInstallerFileName(0))
        Check(!CheckVersionFileFor(config).isEmpty());
}

} // namespace

// Input: the version file; after its first line break, a second version (the running one).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    int64_t number = -1;
    const QString path = ScratchFile(QStringLiteral("VersCLIENT_WIN.txt"), bytes);
    const bool ok = ReadRemoteVersion(path, text, number);
    Check(text.size() < 4096 && !text.contains(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')));
    const std::optional<TParts> remote = CheckParse(text);
    Check(ok == remote.has_value());
    if (ok)
        Check(number == ParseVersionText(text).number);
    CheckLaterLines(bytes, path);

    const qsizetype lf = bytes.indexOf('\n');
    if (lf < 0)
        return 0;
    const std::optional<TParts> running = CheckParse(QString::fromUtf8(bytes.mid(lf + 1)));
    if (!remote || !running)
        return 0;
    // The number orders versions as their parts do while minor, release and build stay below 100.
    for (const TParts* p : {&*remote, &*running})
        if ((*p)[1] >= 100 || (*p)[2] >= 100 || (*p)[3] >= 100)
            return 0;
    const TVersionParse a = ParseVersionText(text);
    const TVersionParse b = ParseVersionText(QString::fromUtf8(bytes.mid(lf + 1)));
    Check((a.number < b.number) == (*remote < *running));
    Check((a.number == b.number) == (*remote == *running));
    return 0;
}
