// Writes the seed corpus of the fuzz targets: seed_generator FOLDER (FOLDER/<target>/<seed>).
#include "FuzzSamples.h"
#include "settings/Settings.h"
#include "settings/StringCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Makes FOLDER/target first, so a fresh folder works. The result of mkpath is not checked: a
// folder that can't be made shows up as open failing. Returns true only when the file opened and
// every byte was written; Truncate makes a rerun replace an old seed rather than leave its tail
// behind.
bool Put(const QString& folder, const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder + QLatin1Char('/') + target);
    QFile f(folder + QLatin1Char('/') + target + QLatin1Char('/') + name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Names the seeds seed_1, seed_2 and so on in list order, so the same list always gives the same
// files. The `&=` still calls Put after an earlier failure, so one bad write doesn't stop the
// rest.
bool PutAll(const QString& folder, const QString& target, const QList<QByteArray>& seeds) {
    bool ok = true;
    int n = 0;
    for (const QByteArray& seed : seeds)
        ok &= Put(folder, target, QStringLiteral("seed_%1").arg(++n), seed);
    return ok;
}

// Prefixes the rest with one leading byte that the target reads apart from the data.
QByteArray Mode(char first, const QByteArray& rest) { return QByteArray(1, first) + rest; }

// A run of the link target's run form: the byte, then its count in 16 bits.
QByteArray Run(char byte, int count) {
    // The count is big-endian. Run('x', 16384) gives 'x', 0x40, 0x00; Run('x', 20000) gives 'x',
    // 0x4E, 0x20.
    return QByteArray(1, byte) + char((count >> 8) & 0xFF) + char(count & 0xFF);
}

// Seeds with leading byte 0 carry the text as is, with CR, LF and CR LF mixed. Seeds with leading
// byte 1 are a chain of runs, so lines of 16384 to 20000 bytes cost three bytes each.
QList<QByteArray> ReplyLineSeeds() {
    return {
        Mode(0, "TESTDISP\r\nRECANSW\n"),
        Mode(0, "TEST#4#0A1B2C3D\nabcd"),
        Mode(0, "a\r\r\n\n\r\nb\n\r"),
        // Lines at the length limit and just past it, and a rest too long for any line.
        Mode(1, Run('x', 16384) + Run('\n', 1) + Run('y', 16384) + Run('\r', 1) + Run('\n', 1)),
        Mode(1, Run('x', 16385) + Run('\n', 1) + Run('O', 1) + Run('K', 1) + Run('\n', 1)),
        Mode(1, Run('x', 16385) + Run('\r', 1) + Run('\n', 1) + Run('z', 16386) + Run('\n', 1) + Run('S', 1)),
        Mode(1, Run('x', 20000)),
    };
}

// Raw headers with no leading byte: blank and padded names, bare separators, the largest 32-bit
// int and one past it, quoted fields with doubled quotes, a path in the digest field and a
// non-ASCII tail.
QList<QByteArray> TestHeaderSeeds() {
    return {
        "TESTDISP", "TESTDISP ", " \t RECANSW \r", "CLEAR", "NOSTOP", "",
        "#", "TEST#1234#0A1B2C3D", "TEST#1234#0a1b2c3d#more#fields",
        "ERROR", "ERROR#17",
        "TEST#2147483647#FFFFFFFF", "TEST#2147483648#FFFFFFFF", "TEST#0000000000012#ABCDEF01",
        "\"TE#ST\"#\"12\"\"3\"#x", "\"a\"b#\"\"", "TEST#12#../../x1", "TEST#12#ABCDEF0\xC3\xA9",
    };
}

// withNamespace adds the xmlns attribute to CLIENT. extra goes right before MSG, so a seed can put
// a nested MSG ahead of the real one.
QByteArray LookUpReply(const QByteArray& msg, bool withNamespace = true, const QByteArray& extra = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CLIENT" +
           (withNamespace ? QByteArray(" xmlns=\"http://tempuri.org/\"") : QByteArray()) + ">" + extra +
           "<MSG>" + msg + "</MSG><PRIPSV>203.0.113.7</PRIPSV><PRPORTSV>6573</PRPORTSV>"
           "<PRNAME>Mario</PRNAME><PRSURN>Rossi</PRSURN></CLIENT>";
}

// The leading byte of each seed with a named encoding equals the length of the name that follows:
// 5 for "utf-8", 10 for "iso-8859-1", 6 for "UTF-16". The latin1 reply holds a single 0xE8 byte
// that is not valid UTF-8. In the nested entities, b expands to 8 × 16 = 128 characters, so MSG
// becomes 512.
QList<QByteArray> LookUpSeeds() {
    const QByteArray latin1 = "<?xml version=\"1.0\"?><CLIENT><MSG>Codice non valido: \xE8</MSG><PRIPSV/>"
                              "<PRPORTSV/><PRNAME/><PRSURN/></CLIENT>";
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // The replace is done on the built reply, so the prolog declares utf-16 to match the bytes
    // that follow the FF FE mark.
    const QString text = QString::fromUtf8(LookUpReply("OK", true).replace("utf-8", "utf-16"));
    // size() counts UTF-16 code units of two bytes each. They are copied in host byte order.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return {
        Mode(0, LookUpReply("OK")),
        Mode(5, "utf-8" + LookUpReply("OK", false)),
        Mode(10, "iso-8859-1" + latin1),
        Mode(6, "UTF-16" + utf16),
        Mode(0, LookUpReply("Teacher code unknown &amp; <![CDATA[<b>]]>")),
        Mode(0, LookUpReply("ok", true, "<EXTRA><MSG>inner</MSG></EXTRA>")),
        Mode(0, "<?xml version=\"1.0\"?><CLIENT><MSG>OK</MSG><PRIPSV>1.2.3.4</PRIPSV></CLIENT>"),
        Mode(0, "<OTHER><MSG>OK</MSG></OTHER>"),
        // Entities of an internal subset, nested.
        Mode(0, "<?xml version=\"1.0\"?><!DOCTYPE CLIENT [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><CLIENT><MSG>&b;&b;&b;&b;</MSG><PRIPSV>&a;</PRIPSV>"
                "<PRPORTSV>1</PRPORTSV><PRNAME>&b;</PRNAME><PRSURN/></CLIENT>"),
    };
}

// Raw version files: short and padded versions, a UTF-8 byte order mark, a leading sign, empty
// parts, numbers at and past the 32-bit limit, and two-line files in either order.
QList<QByteArray> VersionSeeds() {
    return {
        "6.0.6.0\r\n", "6.0.5", "6.1", "beta", "\xEF\xBB\xBF" "6.0.6.0\r\n6.0.5.0",
        "6.0.6.0\n6.0.5.0", "6.0.5\n6.0.5.0", "2147483647.99.99.99\n1.0.0", "2147483648.0.0",
        "+6.0.5", " 6.0.5", "6.0.5.", "6..5", "6.0.10.0\n6.0.9.99",
        // As published: digest and installer's name, then the last day.
        "6.0.6.0\n" + QByteArray(64, 'a') + "  Tavrix-CLIENT-WIN.exe\nexpires 2025-09-30\n",
        "6.0.6.0\r\n" + QByteArray(64, 'F') + " *Tavrix-CLIENT-WIN.exe\r\nexpires 2025-06-15\r\n",
        "6.0.6.0\n" + QByteArray(64, '0') + "  Tavrix-CLIENT-LINUX.deb\nexpires 2024-02-29\n",
        "6.0.6.0\n" + QByteArray(64, '1') + "  Tavrix-CLIENT-WIN.exe\nexpires 2025-02-29\n",
        "6.0.6.0\n" + QByteArray(64, '2') + "\nexpires 2025-6-30\n",
    };
}

// Records are enciphered with the passphrase of default settings, one per CR LF line, with 3, 4
// and 2 fields. Seeds with leading byte 0 hold enciphered text. Seeds with leading byte 1 hold
// plain text with 0xA7 separators, bytes above 0x7F and quotes.
QList<QByteArray> ProfileSeeds() {
    const TStringCipher cipher(TSettings{}.CipherPassPhrase);
    QByteArray file;
    for (const QString& record : {QStringLiteral("Mario\u00A7Rossi\u00A7DOC123"), QStringLiteral("Anna\u00A7Bianchi\u00A7X9\u00A7extra"),
                                  QStringLiteral("Luca\u00A7Verdi")})
        file += ToAnsi(cipher.EncipherText(record)) + "\r\n";
    return {
        Mode(0, file),
        Mode(0, file.left(file.size() - 30) + "!!\r\n"),
        Mode(1, "Mario\xA7Rossi\xA7" "DOC123\nAnna\xA7" "Bianchi\xA7X9\xA7more\nshort\xA7two\nLast\xA7One\xA7Z"),
        Mode(1, "Jos\xE9\xA7Gon\xE7\x80lves\xA7\x81\x9D"),
        Mode(1, "\"Gigi\" Bianchi\xA7Rossi\xA7" "C1\n\"Sez\xA7ione\"\xA7" "B\xA7" "C2"),
        Mode(1, ""),
    };
}

// Seeds with leading byte 0 are whole files: a one-line value, extra lines, a lone CR, an
// enciphered code and INI sections. The second INI file holds a port above 65535 and a negative
// timeout.
QList<QByteArray> SettingsSeeds() {
    const TStringCipher cipher(TSettings{}.CipherPassPhrase);
    return {
        Mode(0, "1\r\n"),
        Mode(0, "192.168.1.20\r\nsecond line"),
        Mode(0, "2\n"),
        Mode(0, " 1 \r"),
        Mode(1, "AB12CD34"),
        Mode(1, "AB12CD34 "),
        Mode(0, ToAnsi(cipher.EncipherText(QStringLiteral("ZZ99YY88"))) + "\r\n"),
        Mode(0, "[Network]\nSchoolPort=7000\n[Web]\nTimeoutMs=0\nHost=http://example.org\n[Cipher]\nPassPhrase=x\n"),
        Mode(0, "[Network]\r\nSchoolPort=70000\r\n[Web]\r\nTimeoutMs=-5\r\n"),
    };
}

// Octets above 255, three or five parts, spaces at either end, wildcards, a URL and non-ASCII
// bytes.
QList<QByteArray> QrSeeds() {
    return {"192.168.1.20", "...", "300.1.1.1", "999.1.1.1", "1.2.3", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4 ",
            "*.*.*.*", "http://192.168.1.20/", "\xEF\xBC\x91.2.3.4"};
}

// Leave logs as the client writes them (leaves, a leave still open, notices of each kind), with CR LF
// ends, a line cut short, and lines that are almost one.
QList<QByteArray> LeaveLogSeeds() {
    // These cover fractional seconds, a zone of Z or -03:30, a "?" in the second field, a word
    // where a count belongs, a double space and an empty file.
    return {
        "2026-12-14T10:32:05+01:00 14012 3 focus\n2026-12-14T10:40:00+01:00 0 4 screen\n",
        "2026-12-14T10:30:00+01:00 - 1 screens 2\n2026-12-14T10:30:00+01:00 - 1 machine QEMU (sys_vendor: QEMU; "
        "cpuinfo: hypervisor)\n2026-12-14T10:30:00+01:00 - 1 remote x11vnc\n2026-12-14T10:35:00+01:00 ? 4 focus\n",
        "2026-12-14T09:00:00Z 5 200 focus\r\n2026-03-29T01:59:59-03:30 - 7 remote gnome-remote-desktop-daemon\r\n",
        "2026-12-14T10:32:05+01:00 14012 3 focus\n2026-12-14T10:36:00+01:00 2000 5 scr",
        "2026-12-14T10:32:05.1Z 1 1 focus\n2026-12-14T10:30:00+01:00 - 1 screens x\n2026-12-14T10:30:00+01:00 -  1 "
        "remote a\n2026-12-14T10:30:00+01:00 5 1 remote x11vnc\n",
        "",
    };
}

} // namespace

// Takes exactly one argument, the output folder, and exits with 2 otherwise. The result is 1 if
// any seed failed to be written and 0 if all were. Every target is still written after a failure,
// because each `ok &=` evaluates its call before combining.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: seed_generator FOLDER\n");
        return 2;
    }
    const QString folder = app.arguments().at(1);
    bool ok = true;
    // Both layouts of sample 0, then sample 1 compact.
    const QString loader = QStringLiteral("fuzz_test_loader");
    ok &= Put(folder, loader, QStringLiteral("six_kinds_full"), TestFileBytes(*SampleTestSource(0)));
    ok &= Put(folder, loader, QStringLiteral("six_kinds_compact"), TestFileBytes(*SampleTestSource(0), true));
    ok &= Put(folder, loader, QStringLiteral("whole_test_equations"), TestFileBytes(*SampleTestSource(1), true));
    // The smallest test: one true/false question in slot 1, every other field left at its default.
    auto smallest = std::make_unique<TTestModel>();
    smallest->AltTimingKey = QStringLiteral("000");
    smallest->TrueFalseCount = 1;
    smallest->QuestionOrder[1] = {1, KindTrueFalse};
    ok &= Put(folder, loader, QStringLiteral("smallest"), TestFileBytes(*smallest, true));

    const QString answers = QStringLiteral("fuzz_answers_file");
    // The same sample answers, once empty and once filled.
    ok &= Put(folder, answers, QStringLiteral("empty"), SampleAnswers(false));
    ok &= Put(folder, answers, QStringLiteral("filled"), SampleAnswers(true));

    const QString markup = QStringLiteral("fuzz_display_markup");
    // Markup seeds are numbered text_1, text_2 and so on in the order SampleMarkupTexts gives
    // them, as UTF-8, plus one PNG.
    int n = 0;
    for (const QString& text : SampleMarkupTexts())
        ok &= Put(folder, markup, QStringLiteral("text_%1").arg(++n), text.toUtf8());
    ok &= Put(folder, markup, QStringLiteral("png"), SamplePng());

    ok &= PutAll(folder, QStringLiteral("fuzz_reply_lines"), ReplyLineSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_test_header"), TestHeaderSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_lookup_reply"), LookUpSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_version_file"), VersionSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_teacher_profiles"), ProfileSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_settings_files"), SettingsSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_qr_address"), QrSeeds());
    ok &= PutAll(folder, QStringLiteral("fuzz_leave_log"), LeaveLogSeeds());
    return ok ? 0 : 1;
}
