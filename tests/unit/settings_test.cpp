/*
 * Checks the string cipher against fixed vectors, and the identity and profile files that are
 * stored enciphered with it. It also checks the single-line settings files and how exam mode is
 * switched on. The identity tests read and reset Shared().ClientId and use Shared()'s file paths;
 * each one that touches files first builds a TTestFolders. Profiles are read and written through
 * the same cipher, so a file written by one call must read back unchanged through the other.
 */
#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/TeacherProfiles.h"
#include "settings/Settings.h"
#include "settings/SettingsFiles.h"
#include "settings/StringCipher.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <openssl/err.h>

namespace {
// One pass phrase for every cipher below, so the recorded vectors and the identity files agree.
const QString kPassPhrase = QStringLiteral("loTveKa7!GUntE29");

} // namespace

// Vectors cross-checked with: openssl enc -des-ede-ecb -nopad -K 6c6f5476654b61372147556e74453239
TEST(StringCipher, MatchesOpensslVectorsAndRoundTrips) {
    const TStringCipher cipher(kPassPhrase);
    struct Case {
        QString plain, base64;
    } cases[] = {
        {QStringLiteral("AB12CD34"), QStringLiteral("FD89HWISdVPCEUMCUactzQ==")},
        {QStringLiteral("HELLO"), QStringLiteral("tiUSeDpRn4Q=")},
        {QString(), QStringLiteral("whFDAlGnLc0=")},
        {QStringLiteral("Mario\u00A7Rossi\u00A7DOC123"), QStringLiteral("kyy7ft0bgQ3X/r/43SV0dH8tID3kMiUi")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cipher.EncipherText(c.plain), c.base64) << c.plain.toStdString();
        EXPECT_EQ(cipher.DecipherText(c.base64).value_or(QStringLiteral("<none>")), c.plain);
    }
    // An 8-character identity: two blocks, 24 characters ending in "=="; the empty text: 12.
    EXPECT_EQ(cipher.EncipherText(QStringLiteral("Z9Y8X7W6")).size(), 24);
    // Eight characters fill one block, so a second block is added after them. The 16 bytes give 24
    // base64 characters, and since 16 mod 3 is 1 the last group is padded with "==". The empty
    // text is one 8-byte block, which is 12 characters.
    EXPECT_TRUE(cipher.EncipherText(QStringLiteral("Z9Y8X7W6")).endsWith(QStringLiteral("==")));
    EXPECT_EQ(cipher.EncipherText(QString()).size(), 12);
}

TEST(StringCipher, RejectsWhatIsNotOurs) {
    const TStringCipher cipher(kPassPhrase);
    // These inputs are rejected in turn: text that is not base64; "AAAA", which is 3 bytes and not
    // a whole block; nothing at all; the first vector cut to 20 characters, which is 15 bytes; and
    // non-ASCII text.
    for (const char* bad : {"not base64!", "AAAA", "", "FD89HWISdVPCEUMCUact", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"})
        EXPECT_FALSE(cipher.DecipherText(QString::fromUtf8(bad)).has_value()) << bad;
    // Whole blocks whose final count is above 7.
    const QByteArray wrongCount = cipher.EncipherBytes(QByteArray("ABCDEFG\x09", 8)).left(8);
    EXPECT_FALSE(cipher.DecipherBytes(wrongCount).has_value());
}

// The cipher runs on the library's block functions, not on a provider's cipher objects (a start
// without the default provider is tried on the real client); a cipher whose known answer failed
// enciphers to nothing and deciphers nothing.
TEST(StringCipher, KnownAnswerAndTheUnusableForm) {
    // Usable() reports whether the known-answer check passed on this build.
    EXPECT_TRUE(TStringCipher::Usable());
    const TStringCipher cipher(kPassPhrase);
    EXPECT_EQ(cipher.EncipherText(QStringLiteral("AB12CD34")), QStringLiteral("FD89HWISdVPCEUMCUactzQ=="));
    EXPECT_EQ(cipher.DecipherText(QStringLiteral("FD89HWISdVPCEUMCUactzQ==")), QStringLiteral("AB12CD34"));
    // No OpenSSL error may be left queued by the calls above.
    EXPECT_EQ(ERR_peek_error(), 0UL);
    // WithoutBlockCipher gives the form a failed known answer produces: it enciphers to an empty
    // string and deciphers to no value.
    const TStringCipher unusable = TStringCipher::WithoutBlockCipher();
    EXPECT_EQ(unusable.EncipherText(QStringLiteral("AB12CD34")), QString());
    EXPECT_FALSE(unusable.DecipherText(QStringLiteral("FD89HWISdVPCEUMCUactzQ==")).has_value());
}

TEST(StringCipher, AnsiCodePage) {
    // The euro sign maps to byte 0x80 and é to 0xE9. A character outside the code page, here the
    // CJK one, becomes '?'.
    EXPECT_EQ(ToAnsi(QStringLiteral("\u20AC\u00E9a\u4E2D")), QByteArray("\x80\xE9" "a?"));
    EXPECT_EQ(FromAnsi(QByteArray("\x80\xE9" "a")), QStringLiteral("\u20AC\u00E9a"));
}

TEST(Identity, FirstStartStoresAndSecondKeeps) {
    TTestFolders folders;
    const TStringCipher cipher(kPassPhrase);
    // The first call finds no file, so it makes a new identity and stores it.
    EstablishIdentity(cipher);
    const QString first = Shared().ClientId.get();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{8}$")).match(first).hasMatch()) << first.toStdString();
    const QByteArray stored = ReadWholeFile(Shared().IdStudFilePath);
    // 24 base64 characters for the two enciphered blocks, plus the CRLF line end.
    EXPECT_EQ(stored.size(), 24 + 2);
    EXPECT_TRUE(stored.endsWith("==\r\n"));

    // Clearing the identity in memory makes the second call rely on the file alone.
    Shared().ClientId.set(QString());
    EstablishIdentity(cipher);
    EXPECT_EQ(Shared().ClientId.get(), first);
}

// The identity opens every command line: a stored one is taken only when it is eight digits or capital
// letters; anything else is replaced by a new identity, which is stored.
TEST(Identity, OnlyEightDigitsOrCapitalsAreTaken) {
    const TStringCipher cipher(kPassPhrase);
    // Builds a file's content the way EstablishIdentity writes it: the enciphered identity, then
    // CRLF.
    const auto stored = [&](const QString& id) -> QByteArray {
        return cipher.EncipherText(id).toLatin1() + "\r\n";
    };
    const struct {
        const char* name;
        QByteArray content;
        bool kept;
    } cases[] = {
        {"eight digits and capitals", stored(QStringLiteral("AB12CD34")), true},
        {"all digits", stored(QStringLiteral("00000000")), true},
        {"seven", stored(QStringLiteral("AB12CD3")), false},
        {"nine", stored(QStringLiteral("AB12CD345")), false},
        {"lower case", stored(QStringLiteral("ab12cd34")), false},
        {"a field separator", stored(QStringLiteral("AB12#D34")), false},
        {"a line break inside", stored(QStringLiteral("AB1\r\nD34")), false},
        {"a line feed inside", stored(QStringLiteral("AB12\nD34")), false},
        {"a line break after", stored(QStringLiteral("AB12CD34\r\n")), false},
        {"a blank", stored(QStringLiteral("AB12 D34")), false},
        {"a letter beyond Z", stored(QStringLiteral("AB12CD3\u00C9")), false},
        {"enciphered empty text", stored(QString()), false},
        {"empty line", QByteArray("\r\n"), false},
        {"empty file", QByteArray(), false},
        {"not base64", QByteArray("%%%garbage%%%\r\n"), false},
        {"not whole blocks", QByteArray("AAAA\r\n"), false},
    };
    const QRegularExpression identity(QStringLiteral("^[0-9A-Z]{8}$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestFolders folders;
        ASSERT_TRUE(WriteWholeFile(Shared().IdStudFilePath, c.content));
        Shared().ClientId.set(QString());
        EstablishIdentity(cipher);
        const QString id = Shared().ClientId.get();
        EXPECT_TRUE(identity.match(id).hasMatch()) << id.toStdString();
        if (c.kept) {
            // trimmed drops the CRLF before deciphering. The kept identity must be what the file
            // held.
            EXPECT_EQ(id, cipher.DecipherText(QString::fromLatin1(c.content.trimmed())));
            // A kept identity leaves the file byte for byte as it was.
            EXPECT_EQ(ReadWholeFile(Shared().IdStudFilePath), c.content);
        } else {
            // A rejected identity is replaced, and the new one is written in the same enciphered
            // form.
            EXPECT_EQ(ReadWholeFile(Shared().IdStudFilePath), stored(id));
            // The next start keeps the new one.
            Shared().ClientId.set(QString());
            EstablishIdentity(cipher);
            EXPECT_EQ(Shared().ClientId.get(), id);
        }
    }
}

// Without the cipher an identity can be neither read nor stored: this run gets one in memory, and the
// file is neither written empty nor robbed of an identity a later start can read.
TEST(Identity, NothingIsStoredWithoutTheCipher) {
    const TStringCipher unusable = TStringCipher::WithoutBlockCipher();
    const TStringCipher cipher(kPassPhrase);
    const QRegularExpression identity(QStringLiteral("^[0-9A-Z]{8}$"));
    for (const bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "identity stored" : "no identity stored");
        TTestFolders folders;
        const QByteArray before = cipher.EncipherText(QStringLiteral("AB12CD34")).toLatin1() + "\r\n";
        if (storedBefore) {
            ASSERT_TRUE(WriteWholeFile(Shared().IdStudFilePath, before));
        }
        // Even with a cipher that cannot be used, the run still gets a valid identity in memory.
        EstablishIdentity(unusable);
        EXPECT_TRUE(identity.match(Shared().ClientId.get()).hasMatch());
        // The file is neither created when it was absent nor removed when it existed.
        EXPECT_EQ(QFile::exists(Shared().IdStudFilePath), storedBefore);
        if (storedBefore) {
            // An identity stored before stays readable for a later start with a working cipher.
            EXPECT_EQ(ReadWholeFile(Shared().IdStudFilePath), before);
        }
    }
}

TEST(SettingsFiles, FirstLineAndAtomicRewrite) {
    TTestFolders folders;
    const QString path = folders.root() + QStringLiteral("a.inf");
    // A missing file gives no value, which is distinct from the empty string an empty file gives.
    EXPECT_FALSE(ReadFirstLine(path).has_value());
    ASSERT_TRUE(WriteWholeFile(path, "192.168.1.20 \r\nsecond\r\n"));
    // Only the CRLF is cut; the trailing blank stays.
    EXPECT_EQ(ReadFirstLine(path), QStringLiteral("192.168.1.20 ")); // no trimming
    ASSERT_TRUE(WriteWholeFile(path, ""));
    EXPECT_EQ(ReadFirstLine(path), QString());
    ASSERT_TRUE(WriteSingleLine(path, QStringLiteral("10.0.0.1")));
    // WriteSingleLine ends the line with CRLF.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("10.0.0.1\r\n"));
    // A write that cannot happen leaves the old file whole.
    EXPECT_FALSE(WriteSingleLine(path + QStringLiteral("/child"), QStringLiteral("x")));
    EXPECT_EQ(ReadWholeFile(path), QByteArray("10.0.0.1\r\n"));
}

TEST(TeacherProfiles, ReadStopsAtTheFirstBadLineAndWritesBack) {
    TTestFolders folders;
    const TStringCipher cipher(kPassPhrase);
    const QString path = Shared().ProRemoteFilePath;
    TTeacherProfiles none;
    // With no file the call returns false and leaves the items list empty, without even the
    // prompt.
    EXPECT_FALSE(ReadProfileFile(path, cipher, QStringLiteral("- choose -"), none));
    EXPECT_TRUE(none.ProfileItems.isEmpty());

    // Records as the teacher look-up stores them: fields joined by the section sign.
    const auto record = [](QStringList fields) { return fields.join(QChar(0x00A7)); };
    QByteArray file;
    for (const QString& rec : {record({QStringLiteral("Anna"), QStringLiteral("Bianchi"), QStringLiteral("AB1")}),
                               record({QStringLiteral("Luca"), QStringLiteral("Verdi"), QStringLiteral("LV2"),
                                       QStringLiteral("extra")}),
                               record({QStringLiteral("Only"), QStringLiteral("Two")}),
                               record({QStringLiteral("Late"), QStringLiteral("Comer"), QStringLiteral("LC4")})})
        file += cipher.EncipherText(rec).toLatin1() + "\r\n";
    ASSERT_TRUE(WriteWholeFile(path, file));

    TTeacherProfiles p;
    // Reading stops at the two-field record, so "LC4" after it is dropped even though its record
    // is valid. The four-field record is accepted with its extra field ignored, and the prompt
    // heads the items.
    EXPECT_TRUE(ReadProfileFile(path, cipher, QStringLiteral("- choose -"), p));
    EXPECT_EQ(p.ProfileCodes, (QStringList{QStringLiteral("AB1"), QStringLiteral("LV2")}));
    EXPECT_EQ(p.ProfileItems, (QStringList{QStringLiteral("- choose -"), QStringLiteral("Anna Bianchi | AB1"),
                                           QStringLiteral("Luca Verdi | LV2")}));

    // The written file must read back with the same names and surnames, whatever prompt is given.
    ASSERT_TRUE(WriteProfileFile(path, cipher, p));
    TTeacherProfiles again;
    EXPECT_TRUE(ReadProfileFile(path, cipher, QStringLiteral("x"), again));
    EXPECT_EQ(again.ProfileNames, p.ProfileNames);
    EXPECT_EQ(again.ProfileSurnames, p.ProfileSurnames);
    // A profile set with no entries is not written.
    EXPECT_FALSE(WriteProfileFile(path, cipher, TTeacherProfiles{}));

    // Names as a look-up may bring them: a leading quote, the separator inside a field. Each comes
    // back in its own field, and the code stays the code.
    TTeacherProfiles odd;
    odd.ProfileNames = {QStringLiteral("\"Gigi\" Rossi"), QStringLiteral("Ann\u00A7a")};
    odd.ProfileSurnames = {QStringLiteral("Bianchi"), QStringLiteral("\"Verdi")};
    odd.ProfileCodes = {QStringLiteral("GR1"), QStringLiteral("AV2")};
    // A leading quote and a § inside a field must survive the write. If the § were not handled,
    // "Ann§a" would split into two fields and shift the code.
    ASSERT_TRUE(WriteProfileFile(path, cipher, odd));
    TTeacherProfiles back;
    ASSERT_TRUE(ReadProfileFile(path, cipher, QStringLiteral("x"), back));
    EXPECT_EQ(back.ProfileNames, odd.ProfileNames);
    EXPECT_EQ(back.ProfileSurnames, odd.ProfileSurnames);
    EXPECT_EQ(back.ProfileCodes, odd.ProfileCodes);
}

// Exam mode: each of the three ways turns it on, none turns it off, and nothing else is taken for it.
TEST(ExamMode, EachWayTurnsItOnAndNothingElse) {
    const QString program = QStringLiteral("QorvClient");
    struct TCase {
        const char* Name;
        QStringList Arguments;
        bool Lockdown;
        QByteArray Session;
        bool On;
    };
    // The first argument is the program itself, so "--exam" there does not count, and only an
    // exact "--exam" after it does. The session value must be exactly "1". The admin's setting
    // wins even over a session value of "0".
    const TCase cases[] = {
        {"nothing", {program}, false, {}, false},
        {"the option", {program, QStringLiteral("--exam")}, false, {}, true},
        {"the option after another", {program, QStringLiteral("-x"), QStringLiteral("--exam")}, false, {}, true},
        {"the program itself named --exam", {QStringLiteral("--exam")}, false, {}, false},
        {"a longer option", {program, QStringLiteral("--exams")}, false, {}, false},
        {"the admin's setting", {program}, true, {}, true},
        {"the session", {program}, false, "1", true},
        {"the session variable not 1", {program}, false, "0", false},
        {"the session variable empty", {program}, false, "", false},
        {"the session variable 1 with a blank", {program}, false, "1 ", false},
        {"the setting on, the session variable 0", {program}, true, "0", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExamModeRequested(c.Arguments, c.Lockdown, c.Session), c.On) << c.Name;
}

TEST(ExamMode, LockdownIsReadFromTheSettingsFile) {
    struct TCase {
        const char* Value;
        bool On;
    };
    // Only "1" and "true" turn lockdown on. Any other text, and an empty value, leave it off.
    const TCase cases[] = {{"1", true}, {"true", true}, {"0", false}, {"yes please", false}, {"", false}};
    for (const TCase& c : cases) {
        TTestFolders folders;
        ASSERT_TRUE(WriteWholeFile(folders.root() + QStringLiteral("QorvClient.ini"),
                                   QByteArray("[Exam]\nLockdown=") + c.Value + "\n"));
        LoadSettings(folders.root());
        EXPECT_EQ(Settings().ExamLockdown, c.On) << c.Value;
    }
}
