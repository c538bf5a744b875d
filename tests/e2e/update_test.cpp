// The update check against a fake maker's web server on 127.0.0.1: versions, failed downloads,
// signatures of the version file and of the installer, and the rule that nothing is fetched past an
// unsigned version and nothing started that the signed version file does not name; a signed version
// file believed only on its own platform and up to its last day; the web module the downloads go
// through, and what a missing one leaves of them.
// Not run under the race detector: Qt Network's own HTTP thread hands its data over through locks
// inside an uninstrumented Qt, which the detector reports as races of Qt's internals.
#include "FakeUpdateServer.h"
#include "TestSupport.h"

#include "base/SharedState.h"
#include "service/Update.h"
#include "service/WebExchange.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace {

// The fake server serves files under these paths, so they must match what UpdateFolderUrl adds to
// the host and what UpdateVersionFileName(1) and UpdateInstallerFileName(1) return.
// UpdatePlaces.FolderUrlAndFileNames checks those names.
const std::string Folder = "/Public/AppUpdate/";
const std::string VersionPath = Folder + "VersCLIENT_LINUX.txt";
const std::string InstallerPath = Folder + "Tavrix-CLIENT-LINUX.deb";
// Each signature sits beside the file it signs under the same name plus ".sig", the same pattern
// LocalSignaturePath follows on the local side.
const std::string SignaturePath = InstallerPath + ".sig";
const std::string VersionSignaturePath = VersionPath + ".sig";
constexpr int64_t Running = 6000500; // 6.0.5.0
// The clock of the checks, and the last day of the files published in them.
const QDate Today(2025, 6, 15);
// LastDay is thirty days after Today, so checks run on the default clock fall inside the window.
// Cases cross it by setting the clock to LastDay.addDays(1).
const QDate LastDay = Today.addDays(30);
const QString LinuxInstaller = QStringLiteral("Tavrix-CLIENT-LINUX.deb");
// The Windows name appears only in version files that name the other platform's installer. The
// check must refuse such files.
const QString WindowsInstaller = QStringLiteral("Tavrix-CLIENT-WIN.exe");

// Converts to the std::string form the fake server's set() takes.
std::string Str(const QByteArray& b) { return b.toStdString(); }

// The version file a maker publishes: the given first line (a line end added when it has none),
// then the installer's SHA-256 and name, then the last day.
std::string VersionFile(std::string firstLine, const QByteArray& installer) {
    if (firstLine.empty() || firstLine.back() != '\n')
        firstLine += '\n';
    // Puts two blanks between the lowercase hex digest and the name, as sha256sum prints them. The
    // date uses ISO yyyy-MM-dd, the only form ThirdLineIsTheLastDay accepts.
    return firstLine + Str(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()) + "  " +
           Str(LinuxInstaller.toUtf8()) + "\nexpires " + Str(LastDay.toString(Qt::ISODate).toLatin1()) + '\n';
}

// These are fixed bytes, the same on every call, so separately built copies hash and sign alike.
// Their 300000 bytes leave room for the bit flip at 123456 and the cut at 200000 in CheckOutcomes.
QByteArray InstallerBytes() {
    QByteArray b;
    for (int i = 0; i < 300000; ++i) // a few network reads' worth
        b.append(char(i * 7 + (i >> 8)));
    return b;
}

// lstat reports a symbolic link itself rather than its target. The result is -1 when nothing is at
// the path, and otherwise only the permission bits, so 0700 and 0600 compare exactly.
int ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Records every start it is asked for.
struct TRecordingStarter {
    // Holds every path handed to the starter, in order, whether or not the start was refused.
    QStringList started;
    bool answer = true;
    // The lambda captures this, so the recorder must outlive every call made through it. Each test
    // keeps it as a local that lives past StartVerifiedInstaller. When answer is false, the lambda
    // fills the error text the launch outcome is expected to carry.
    TInstallerStarter fn() {
        return [this](const QString& path, QString& error) {
            started << path;
            if (!answer)
                error = QStringLiteral("refused");
            return answer;
        };
    }
};

// Each test gets its own folders, its own fake server on a free port and a freshly generated maker
// key. Signatures from one test therefore never verify in another.
class Update : public ::testing::Test {
protected:
    TTestFolders folders;
    TFakeUpdateServer server;
    TUpdateKeyPair maker = *GenerateUpdateKeyPair();
    TUpdateConfig config;

    void SetUp() override {
        // A port above zero means the fake server is listening. The ASSERT ends the test before
        // any request is made to a server that isn't there.
        ASSERT_GT(server.port(), 0);
        config.FolderUrl = UpdateFolderUrl(QString::fromStdString(server.host()));
        // Platform index 1 gives the Linux names that VersionPath and InstallerPath are built
        // from.
        config.VersionFileName = UpdateVersionFileName(1);
        config.InstallerFileName = UpdateInstallerFileName(1);
        // The folder ends with a slash because local paths are made by appending file names to it.
        config.LocalFolder = folders.root() + QStringLiteral("cache/Update/");
        config.PublicKey = maker.PublicKeyBase64;
        config.VersionNumber = Running;
        // The clock is a function so cases can replace it. Expiry checks then never depend on the
        // real date.
        config.TodayUtc = [] { return Today; };
    }

    // A release published as a maker does: version file naming the installer, installer, and a
    // signature of each.
    void Publish(const std::string& version, const QByteArray& installer) {
        // The version file is composed from the installer's bytes, and each signature covers the
        // exact bytes served. Changing any line of the version file, its last day included, breaks
        // its signature.
        const QByteArray versionFile =
            ComposeVersionFile(QString::fromStdString(version), installer, LinuxInstaller, LastDay);
        server.set(VersionPath, Str(versionFile));
        server.set(VersionSignaturePath, Str(SignUpdateBytes(maker.PrivatePem, versionFile)));
        server.set(InstallerPath, Str(installer));
        server.set(SignaturePath, Str(SignUpdateBytes(maker.PrivatePem, installer)));
    }
};

// --- signatures

// RFC 8032, section 7.1, tests 1 and 2: a signer other than ours.
TEST(UpdateSignature, VerifiesTheReferenceVectorsAndNothingElse) {
    const QByteArray pub1 = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray sig1 = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
        "655141438e7a100b");
    const QByteArray pub2 = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray sig2 = QByteArray::fromHex(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
        "b00d291612bb0c00");
    QByteArray badSig2 = sig2;
    // Flipping the lowest bit of byte 10 keeps the signature at full length. Only the
    // cryptographic check can reject it, not a size check.
    badSig2[10] = char(badSig2[10] ^ 0x01);
    const struct {
        const char* name;
        QByteArray message, signature, key;
        bool valid;
        // The expected reason is empty for a valid signature. An empty or absent signature file
        // gives the "missing" text, while one of the wrong size gives "invalid".
        QString reason;
    } cases[] = {
        {"test 1, empty message", {}, sig1, pub1, true, {}},
        {"test 2, one byte", QByteArray::fromHex("72"), sig2, pub2, true, {}},
        {"test 2, other byte", QByteArray::fromHex("73"), sig2, pub2, false, UpdateMsgSignatureInvalid},
        {"test 2, one bit of the signature", QByteArray::fromHex("72"), badSig2, pub2, false, UpdateMsgSignatureInvalid},
        {"test 2 under the key of test 1", QByteArray::fromHex("72"), sig2, pub1, false, UpdateMsgSignatureInvalid},
        {"signature one byte short", QByteArray::fromHex("72"), sig2.left(63), pub2, false, UpdateMsgSignatureInvalid},
        {"signature one byte long", QByteArray::fromHex("72"), sig2 + "x", pub2, false, UpdateMsgSignatureInvalid},
        {"empty signature file", QByteArray::fromHex("72"), QByteArray(), pub2, false, UpdateMsgSignatureMissing},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("f")), sig = dir.filePath(QStringLiteral("f.sig"));
        ASSERT_TRUE(WriteWholeFile(file, c.message));
        ASSERT_TRUE(WriteWholeFile(sig, c.signature));
        // The reason is seeded with "stale" so the cases prove VerifyUpdateSignature overwrites it
        // on every outcome, clearing it when the signature verifies.
        QString reason = QStringLiteral("stale");
        EXPECT_EQ(VerifyUpdateSignature(file, sig, QString::fromLatin1(c.key.toBase64()), reason), c.valid);
        EXPECT_EQ(reason, c.reason);
    }
    QString reason;
    // A signature file that does not exist at all is reported like an empty one, as missing.
    EXPECT_FALSE(VerifyUpdateSignature(dir.filePath(QStringLiteral("f")), dir.filePath(QStringLiteral("none.sig")),
                                       QString::fromLatin1(pub2.toBase64()), reason));
    EXPECT_EQ(reason, UpdateMsgSignatureMissing);
}

// The key setting in each form a maker may paste; any other kind of key is refused.
TEST(UpdateSignature, PublicKeyForms) {
    const auto pair = GenerateUpdateKeyPair();
    ASSERT_TRUE(pair);
    // The public key derived from the private PEM must equal the one the generator returned
    // alongside it.
    EXPECT_EQ(PublicKeyOfPrivate(pair->PrivatePem), pair->PublicKeyBase64);
    QProcess pem;
    // openssl pkey -pubout reads the private PEM on standard input and prints the public key as
    // PEM, giving the form a maker would paste from the tool.
    pem.start(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-pubout")});
    pem.write(pair->PrivatePem);
    pem.closeWriteChannel();
    // Waits at most ten seconds. The ASSERT stops the test if openssl is absent or hangs.
    ASSERT_TRUE(pem.waitForFinished(10000));
    const QString publicPem = QString::fromLatin1(pem.readAllStandardOutput());
    QString derBase64 = publicPem;
    derBase64.remove(QStringLiteral("-----BEGIN PUBLIC KEY-----")).remove(QStringLiteral("-----END PUBLIC KEY-----"));
    // simplified() turns the PEM's line breaks into single blanks, and removing those leaves the
    // single run of base64 text of the DER encoding.
    derBase64 = derBase64.simplified().remove(QLatin1Char(' '));

    QProcess ec;
    // The key is a valid public key of another algorithm, made by a shell pipeline with its error
    // output discarded. It must be refused even though its PEM parses.
    ec.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                     QStringLiteral("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 "
                                                    "2>/dev/null | openssl pkey -pubout")});
    ASSERT_TRUE(ec.waitForFinished(10000));
    const QString ecPem = QString::fromLatin1(ec.readAllStandardOutput());
    // An empty output would mean openssl failed. The case would then test nothing beyond "empty",
    // so the test stops here.
    ASSERT_TRUE(ecPem.contains(QLatin1String("BEGIN PUBLIC KEY")));

    const struct {
        const char* name;
        QString key;
        bool usable;
    } cases[] = {
        {"base64 of the 32 bytes", pair->PublicKeyBase64, true},
        {"the same with blanks around", QStringLiteral("  ") + pair->PublicKeyBase64 + QStringLiteral("\n"), true},
        {"PEM", publicPem, true},
        {"base64 DER", derBase64, true},
        {"empty", QString(), false},
        {"not base64", QStringLiteral("not a key!"), false},
        {"31 bytes", QString::fromLatin1(QByteArray(31, 'k').toBase64()), false},
        {"an EC key", ecPem, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CheckUpdatePublicKey returns an empty text for a usable key and a non-empty one
        // otherwise. The "31 bytes" case is one byte short of the 32 a raw key takes.
        EXPECT_EQ(CheckUpdatePublicKey(c.key).isEmpty(), c.usable);
    }
}

// A signature made by the openssl tool verifies; one made by us verifies with the openssl tool.
TEST(UpdateSignature, AgreesWithTheOpensslTool) {
    QTemporaryDir dir;
    const auto pair = GenerateUpdateKeyPair();
    ASSERT_TRUE(pair);
    const QString key = dir.filePath(QStringLiteral("key.pem")), file = dir.filePath(QStringLiteral("setup.deb"));
    ASSERT_TRUE(WriteWholeFile(key, pair->PrivatePem));
    ASSERT_TRUE(WriteWholeFile(file, InstallerBytes()));
    const QString theirs = dir.filePath(QStringLiteral("theirs.sig"));
    // -rawin makes openssl sign the file's bytes as they stand, the same bytes
    // VerifyUpdateSignature checks. QProcess::execute returns the tool's exit code, and 0 is
    // success.
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"), {"pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", file,
                                                             "-out", theirs}),
              0);
    QString reason;
    EXPECT_TRUE(VerifyUpdateSignature(file, theirs, pair->PublicKeyBase64, reason)) << reason.toStdString();

    const QString ours = dir.filePath(QStringLiteral("ours.sig"));
    // InstallerBytes() is called again rather than reading the file back. This relies on it
    // returning the same bytes on every call.
    ASSERT_TRUE(WriteWholeFile(ours, SignUpdateBytes(pair->PrivatePem, InstallerBytes())));
    // The private key file is given to -inkey here too. openssl derives the public half from it to
    // verify.
    EXPECT_EQ(QProcess::execute(QStringLiteral("openssl"), {"pkeyutl", "-verify", "-rawin", "-inkey", key, "-in",
                                                             file, "-sigfile", ours}),
              0);
}

// --- places and names

TEST(UpdatePlaces, FolderUrlAndFileNames) {
    const struct {
        const char* host;
        const char* url;
    } hosts[] = {
        {"www.maker.example", "http://www.maker.example/Public/AppUpdate/"},
        {"http://www.maker.example", "http://www.maker.example/Public/AppUpdate/"},
        {"http://www.maker.example/", "http://www.maker.example/Public/AppUpdate/"},
        {" 127.0.0.1:8080 ", "http://127.0.0.1:8080/Public/AppUpdate/"},
    };
    for (const auto& h : hosts)
        EXPECT_EQ(UpdateFolderUrl(QString::fromLatin1(h.host)), QString::fromLatin1(h.url)) << h.host;
    // Index 0 selects the Windows names and index 1 the Linux ones.
    EXPECT_EQ(UpdateVersionFileName(0), QStringLiteral("VersCLIENT_WIN.txt"));
    EXPECT_EQ(UpdateInstallerFileName(0), QStringLiteral("Tavrix-CLIENT-WIN.exe"));
    EXPECT_EQ(UpdateVersionFileName(1), QStringLiteral("VersCLIENT_LINUX.txt"));
    EXPECT_EQ(UpdateInstallerFileName(1), QStringLiteral("Tavrix-CLIENT-LINUX.deb"));
}

// The download folder belongs to this user alone, whatever was there before.
TEST(UpdatePlaces, PrivateFolder) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("a/b/Update"));
    // A missing chain of parents is created, and a trailing slash is accepted since
    // config.LocalFolder always ends with one.
    ASSERT_TRUE(EnsurePrivateFolder(fresh + QLatin1Char('/')));
    EXPECT_EQ(ModeOf(fresh), 0700);

    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    // The folder is made world-writable first to show that an existing folder has its mode
    // tightened to 0700 rather than being accepted as found.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    EXPECT_TRUE(EnsurePrivateFolder(open));
    EXPECT_EQ(ModeOf(open), 0700);

    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    // A symbolic link to a real folder is refused rather than followed, even though its target
    // would qualify.
    EXPECT_FALSE(EnsurePrivateFolder(link));

    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    EXPECT_FALSE(EnsurePrivateFolder(file));
    // A regular file is refused both as the folder itself and as the parent of the folder.
    EXPECT_FALSE(EnsurePrivateFolder(file + QStringLiteral("/Update")));
}

// The configuration of a run comes from the shared state and the settings file.
TEST(UpdatePlaces, CurrentConfigFollowsTheSettings) {
    TTestFolders folders;
    // The configuration reads these process-wide values, so they must be set before
    // CurrentUpdateConfig is called.
    Shared().PlatformIndex = 1;
    Shared().SuiteName = QStringLiteral("Kalmiro");
    Shared().VersionNumber = Running;
    ASSERT_TRUE(WriteWholeFile(Shared().ProgramFolder + QStringLiteral("QorvClient.ini"),
                               "[Web]\nHost=127.0.0.1:9\n[Update]\nPublicKey=AAAA\n"));
    // The settings must be loaded before CurrentUpdateConfig, which takes its host and key from
    // them.
    LoadSettings(Shared().ProgramFolder);
    const TUpdateConfig c = CurrentUpdateConfig();
    EXPECT_EQ(c.FolderUrl, QStringLiteral("http://127.0.0.1:9/Public/AppUpdate/"));
    EXPECT_EQ(c.VersionFileName, QStringLiteral("VersCLIENT_LINUX.txt"));
    EXPECT_EQ(c.InstallerFileName, QStringLiteral("Tavrix-CLIENT-LINUX.deb"));
    EXPECT_EQ(c.PublicKey, QStringLiteral("AAAA"));
    EXPECT_EQ(c.VersionNumber, Running);
    // The local folder is named after the suite name followed by " CL", with "Update" inside it.
    EXPECT_TRUE(c.LocalFolder.endsWith(QStringLiteral("/Kalmiro CL/Update/")));
    // Never the shared temporary folder.
    EXPECT_FALSE(c.LocalFolder.startsWith(QDir::tempPath() + QLatin1Char('/')));
    // The local signature path is the local folder plus the installer name plus ".sig".
    EXPECT_EQ(c.LocalSignaturePath(), c.LocalFolder + QStringLiteral("Tavrix-CLIENT-LINUX.deb.sig"));
}

// --- the version file

TEST(UpdateVersionFile, FirstLineOnly) {
    // text is what ReadRemoteVersion reports even when it fails. number is the encoded version, or
    // 0 when the line is not a version.
    const struct {
        const char* content;
        bool ok;
        const char* text;
        int64_t number;
    } cases[] = {
        {"6.0.6.0", true, "6.0.6.0", 6000600},
        {"6.0.6.0\r\nnotes of the release\r\n", true, "6.0.6.0", 6000600},
        {"6.0.5\n", true, "6.0.5", 6000500},
        {"\xEF\xBB\xBF" "7.1.0.3\n", true, "7.1.0.3", 7010003},
        {"3000.0.0", true, "3000.0.0", 3000000000},
        {"6.1\n6.0.6.0", false, "6.1", 0},
        {"beta", false, "beta", 0},
        {"6.0.x.0", false, "6.0.x.0", 0},
        {"+6.0.6.0", false, "+6.0.6.0", 0},
        {"", false, "", 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const QString path = dir.filePath(QStringLiteral("v.txt"));
        ASSERT_TRUE(WriteWholeFile(path, c.content));
        QString text;
        int64_t number = 0;
        // On failure the first line still comes back as text, so it can be shown as served, while
        // number stays 0.
        EXPECT_EQ(ReadRemoteVersion(path, text, number), c.ok);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(number, c.number);
    }
    QString text;
    int64_t number = 0;
    // A file that does not exist fails the read.
    EXPECT_FALSE(ReadRemoteVersion(dir.filePath(QStringLiteral("missing.txt")), text, number));
}

// The second line names the installer by its SHA-256 and its file name, as sha256sum prints them.
TEST(UpdateVersionFile, SecondLineNamesTheInstaller) {
    const QByteArray installer = InstallerBytes();
    const QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256);
    // The hex form is spliced into hand-written files, while ReadInstallerDigest is expected to
    // return the raw 32-byte digest.
    const QByteArray hex = digest.toHex();
    const struct {
        const char* name;
        QByteArray content;
        bool digested;
        const char* installerName;
    } cases[] = {
        {"as composed", ComposeVersionFile(QStringLiteral("6.0.6.0"), installer, LinuxInstaller, LastDay), true,
         "Tavrix-CLIENT-LINUX.deb"},
        {"as sha256sum prints it", "6.0.6.0\n" + hex + "  Tavrix-CLIENT-LINUX.deb\n", true, "Tavrix-CLIENT-LINUX.deb"},
        {"sha256sum's binary mode, CR LF", "6.0.6.0\r\n" + hex + " *Tavrix-CLIENT-WIN.exe\r\n", true,
         "Tavrix-CLIENT-WIN.exe"},
        {"capitals, no name", "6.0.6.0\r\n" + hex.toUpper() + "\r\n", true, ""},
        {"no line end", "6.0.6.0\n" + hex, true, ""},
        {"no second line", "6.0.6.0\n", false, ""},
        {"a name without a digest", "6.0.6.0\nTavrix-CLIENT-LINUX.deb\n", false, ""},
        {"on the first line", hex + "  Tavrix-CLIENT-LINUX.deb\n", false, ""},
        {"one digit short", "6.0.6.0\n" + hex.left(63) + "  Tavrix-CLIENT-LINUX.deb\n", false, ""},
        {"one digit long", "6.0.6.0\n" + hex + "0  Tavrix-CLIENT-LINUX.deb\n", false, ""},
        {"not hex", "6.0.6.0\n" + hex.left(63) + "g  Tavrix-CLIENT-LINUX.deb\n", false, ""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(path, c.content));
        // A failed read yields an empty QByteArray rather than a partial digest.
        EXPECT_EQ(ReadInstallerDigest(path), c.digested ? digest : QByteArray());
        EXPECT_EQ(ReadInstallerName(path), QString::fromLatin1(c.installerName));
    }
    // What is composed reads back as its version, and its first line is all an older client reads.
    ASSERT_TRUE(
        WriteWholeFile(path, ComposeVersionFile(QStringLiteral("6.0.6.0"), installer, LinuxInstaller, LastDay)));
    QString text;
    int64_t number = 0;
    EXPECT_TRUE(ReadRemoteVersion(path, text, number));
    EXPECT_EQ(text, QStringLiteral("6.0.6.0"));
    // The composed file carries LastDay on its third line, in the form ReadVersionExpiry accepts.
    EXPECT_EQ(ReadVersionExpiry(path), LastDay);
    EXPECT_TRUE(ReadInstallerDigest(dir.filePath(QStringLiteral("missing.txt"))).isEmpty());
}

// The third line is the last day the file is believed, written exactly one way.
TEST(UpdateVersionFile, ThirdLineIsTheLastDay) {
    // Sixty-four 'a' characters form a well-formed hex digest, so only the third line varies
    // between cases.
    const QByteArray head = "6.0.6.0\n" + QByteArray(64, 'a') + "  Tavrix-CLIENT-LINUX.deb\n";
    const struct {
        const char* name;
        QByteArray content;
        QDate expires; // invalid: no last day
    } cases[] = {
        {"as written", head + "expires 2025-07-15\n", QDate(2025, 7, 15)},
        {"CR LF", head + "expires 2024-02-29\r\n", QDate(2024, 2, 29)},
        {"no line end, blanks around", head + "  expires 2030-12-31 \t", QDate(2030, 12, 31)},
        {"lines after it", head + "expires 2025-07-15\nnotes\n", QDate(2025, 7, 15)},
        {"no third line", head, {}},
        {"empty third line", head + "\n", {}},
        {"a day the month has not", head + "expires 2025-02-29\n", {}},
        {"month thirteen", head + "expires 2025-13-01\n", {}},
        {"day zero", head + "expires 2025-07-00\n", {}},
        {"year zero", head + "expires 0000-07-15\n", {}},
        {"digits left out", head + "expires 2025-7-15\n", {}},
        {"another order", head + "expires 15/07/2025\n", {}},
        {"a time after it", head + "expires 2025-07-15T00:00\n", {}},
        {"another word", head + "Expires 2025-07-15\n", {}},
        {"two blanks", head + "expires  2025-07-15\n", {}},
        {"a sign", head + "expires +2025-07-15\n", {}},
        {"the date alone", head + "2025-07-15\n", {}},
        {"on the second line", "6.0.6.0\nexpires 2025-07-15\n", {}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(path, c.content));
        // When no valid last day is found, an invalid QDate comes back, compared here to the
        // default-constructed one.
        EXPECT_EQ(ReadVersionExpiry(path), c.expires);
    }
}

// --- downloads

TEST_F(Update, DownloadWritesTheBodyAndSendsTheUserAgent) {
    const QByteArray body = InstallerBytes();
    server.set("/f", Str(body));
    const QString local = config.LocalFolder + QStringLiteral("f");
    ASSERT_TRUE(EnsurePrivateFolder(config.LocalFolder));
    // The old file is 500000 bytes, longer than the 300000-byte body. An append or an unshortened
    // overwrite would leave extra bytes and fail the comparison below.
    ASSERT_TRUE(WriteWholeFile(local, QByteArray(500000, 'o'))); // replaced, not appended to
    qint64 lastReceived = 0, lastTotal = 0;
    TDownloadOptions options;
    // Only the last progress call is kept. It must report the whole body as both received and
    // total.
    options.Progress = [&](qint64 r, qint64 t) { lastReceived = r, lastTotal = t; };
    EXPECT_EQ(DownloadFile(config.FolderUrl.left(config.FolderUrl.indexOf(QLatin1String("/Public"))) +
                               QStringLiteral("/f"),
                           local, options),
              QString());
    EXPECT_EQ(ReadWholeFile(local), body);
    // The downloaded file is readable and writable by its owner only.
    EXPECT_EQ(ModeOf(local), 0600);
    EXPECT_EQ(lastReceived, body.size());
    EXPECT_EQ(lastTotal, body.size());
    ASSERT_EQ(server.requests().size(), 1u);
    // Exactly one request was made, and it carried this fixed user agent text.
    EXPECT_EQ(server.requests()[0].userAgent,
              "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko");
}

TEST_F(Update, DownloadFailures) {
    ASSERT_TRUE(EnsurePrivateFolder(config.LocalFolder));
    const std::string base = "http://" + server.host();
    // The third field of TAnswer cuts the body after that many bytes, with -1 sending it whole.
    // This reading follows from the CutInstaller and Tampered answers in CheckOutcomes.
    server.set("/cut", TFakeUpdateServer::TAnswer{200, std::string(100000, 'c'), 1000});
    server.set("/error", TFakeUpdateServer::TAnswer{500, "oops", -1});
    // This 5000-byte body is larger than the 4096-byte MaxBytes of its case.
    server.set("/big", std::string(5000, 'b'));
    const struct {
        const char* name;
        std::string url;
        QString local;
        qint64 max;
        QString result;
    } cases[] = {
        {"not on the server", base + "/none", config.LocalFolder + QStringLiteral("a"), 1 << 20,
         UpdateMsgRemoteUnreadable},
        {"error status", base + "/error", config.LocalFolder + QStringLiteral("a"), 1 << 20, UpdateMsgRemoteUnreadable},
        {"interrupted transfer", base + "/cut", config.LocalFolder + QStringLiteral("a"), 1 << 20,
         UpdateMsgRemoteUnreadable},
        {"bigger than allowed", base + "/big", config.LocalFolder + QStringLiteral("a"), 4096,
         UpdateMsgRemoteUnreadable},
        {"no server", "http://127.0.0.1:1/x", config.LocalFolder + QStringLiteral("a"), 1 << 20,
         UpdateMsgRemoteUnreadable},
        {"local folder missing", base + "/big", config.LocalFolder + QStringLiteral("no/such/a"), 1 << 20,
         UpdateMsgCannotCreateLocal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadOptions options;
        options.MaxBytes = c.max;
        EXPECT_EQ(DownloadFile(QString::fromStdString(c.url), c.local, options), c.result);
        // Every remote failure leaves the local file in place. A local file that cannot be created
        // leaves nothing behind.
        EXPECT_EQ(QFileInfo::exists(c.local), c.result == UpdateMsgRemoteUnreadable);
    }
}

// --- the whole check

TEST_F(Update, CheckOutcomes) {
    const QByteArray installer = InstallerBytes();
    QByteArray tampered = installer;
    // XOR with 0x20 flips one bit of one byte, so the size is unchanged and only the signature
    // check can notice.
    tampered[123456] = char(tampered[123456] ^ 0x20);
    QByteArray older = installer; // an earlier release: validly signed once, with faults since fixed
    // Dropping the last 1000 bytes makes a shorter release with a different digest. It is then
    // signed validly in its own right.
    older.chop(1000);
    const QByteArray oldVersionFile = QByteArray::fromStdString(VersionFile("6.0.4.0", older));
    const auto stranger = GenerateUpdateKeyPair();
    ASSERT_TRUE(stranger);

    // Each value chooses what the per-case server leaves out or replaces.
    enum TServe {
        Release,
        NoVersion,
        NoVersionSignature,
        ForgedVersion,     // the line rewritten under the signature of an old version file
        StrangerVersion,   // a version file signed by another key
        NoDigest,          // signed and dated, but it names no installer
        OlderInstaller,    // the newer version, served with an older installer and its own signature
        NoInstaller,
        CutInstaller,
        NoSignature,
        Tampered,
        StrangerSigned,
        ShortSig
    };
    const std::vector<std::string> versionOnly = {VersionPath, VersionSignaturePath};
    // This is the order of requests when nothing fails. A failure at one step means no later file
    // is asked for.
    const std::vector<std::string> all = {VersionPath, VersionSignaturePath, InstallerPath, SignaturePath};
    const struct {
        const char* name;
        std::string version;
        TServe serve;
        TUpdateResult result;
        QString message;
        const char* remoteText;
        std::vector<std::string> fetched;
        bool installerKept;
    } cases[] = {
        {"newer, signed", "6.0.6.0\r\n", Release, TUpdateResult::Downloaded, {}, "6.0.6.0", all, true},
        {"same, three parts", "6.0.5", Release, TUpdateResult::UpToDate, {}, "6.0.5", versionOnly, false},
        {"same, four parts", "6.0.5.0", Release, TUpdateResult::UpToDate, {}, "6.0.5.0", versionOnly, false},
        {"older", "6.0.4.99", Release, TUpdateResult::UpToDate, {}, "6.0.4.99", versionOnly, false},
        {"one dot", "6.1", Release, TUpdateResult::VersionUnreadable, {}, "6.1", versionOnly, false},
        {"a word", "beta", Release, TUpdateResult::VersionUnreadable, {}, "beta", versionOnly, false},
        {"a sign", "-6.0.6.0", Release, TUpdateResult::VersionUnreadable, {}, "-6.0.6.0", versionOnly, false},
        {"no version file", "", NoVersion, TUpdateResult::VersionFileFailed, UpdateMsgRemoteUnreadable, "",
         {VersionPath}, false},
        {"no version signature", "6.0.6.0", NoVersionSignature, TUpdateResult::VersionFileFailed,
         UpdateMsgVersionSignatureMissing, "", versionOnly, false},
        {"version line forged", "6.0.6.0", ForgedVersion, TUpdateResult::VersionFileFailed,
         UpdateMsgVersionSignatureInvalid, "", versionOnly, false},
        {"version file signed by another key", "6.0.6.0", StrangerVersion, TUpdateResult::VersionFileFailed,
         UpdateMsgVersionSignatureInvalid, "", versionOnly, false},
        {"newer version naming no installer", "6.0.6.0", NoDigest, TUpdateResult::CannotCheck,
         UpdateMsgVersionFileOtherPlatform, "6.0.6.0", versionOnly, false},
        {"older installer, validly signed, under the newer version", "6.0.6.0", OlderInstaller,
         TUpdateResult::InstallerFailed, UpdateMsgInstallerNotPublished, "6.0.6.0", all, false},
        {"no installer", "6.0.6.0", NoInstaller, TUpdateResult::InstallerFailed, UpdateMsgRemoteUnreadable, "6.0.6.0",
         {VersionPath, VersionSignaturePath, InstallerPath}, false},
        {"installer cut short", "6.0.6.0", CutInstaller, TUpdateResult::InstallerFailed, UpdateMsgRemoteUnreadable,
         "6.0.6.0", {VersionPath, VersionSignaturePath, InstallerPath}, false},
        {"no signature", "6.0.6.0", NoSignature, TUpdateResult::InstallerFailed, UpdateMsgSignatureMissing, "6.0.6.0",
         all, false},
        {"installer changed after signing", "6.0.6.0", Tampered, TUpdateResult::InstallerFailed,
         UpdateMsgSignatureInvalid, "6.0.6.0", all, false},
        {"signed by another key", "6.0.6.0", StrangerSigned, TUpdateResult::InstallerFailed,
         UpdateMsgSignatureInvalid, "6.0.6.0", all, false},
        {"signature of the wrong size", "6.0.6.0", ShortSig, TUpdateResult::InstallerFailed,
         UpdateMsgSignatureInvalid, "6.0.6.0", all, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case means paths() holds only this case's requests. The fixture's own
        // server stays idle.
        TFakeUpdateServer web;
        config.FolderUrl = UpdateFolderUrl(QString::fromStdString(web.host()));
        // Removing the local folder makes each case start from nothing. The 0700 check below then
        // applies to a folder this check made.
        QDir(config.LocalFolder).removeRecursively();
        const QByteArray signature = SignUpdateBytes(maker.PrivatePem, installer);
        const std::string versionFile =
            c.serve == NoDigest ? c.version + "\n\nexpires " + Str(LastDay.toString(Qt::ISODate).toLatin1()) + "\n"
                                : VersionFile(c.version, installer);
        const QByteArray versionBytes = QByteArray::fromStdString(versionFile);
        if (c.serve != NoVersion)
            web.set(VersionPath, versionFile);
        if (c.serve != NoVersion && c.serve != NoVersionSignature)
            web.set(VersionSignaturePath,
                    Str(c.serve == ForgedVersion     ? SignUpdateBytes(maker.PrivatePem, oldVersionFile)
                        : c.serve == StrangerVersion ? SignUpdateBytes(stranger->PrivatePem, versionBytes)
                                                     : SignUpdateBytes(maker.PrivatePem, versionBytes)));
        if (c.serve != NoInstaller)
            web.set(InstallerPath, c.serve == CutInstaller ? TFakeUpdateServer::TAnswer{200, Str(installer), 200000}
                                   : c.serve == Tampered   ? TFakeUpdateServer::TAnswer{200, Str(tampered), -1}
                                   : c.serve == OlderInstaller ? TFakeUpdateServer::TAnswer{200, Str(older), -1}
                                                               : TFakeUpdateServer::TAnswer{200, Str(installer), -1});
        if (c.serve != NoSignature)
            web.set(SignaturePath, c.serve == StrangerSigned   ? Str(SignUpdateBytes(stranger->PrivatePem, installer))
                                   : c.serve == ShortSig       ? Str(signature.left(40))
                                   : c.serve == OlderInstaller ? Str(SignUpdateBytes(maker.PrivatePem, older))
                                                               : Str(signature));

        TUpdateValues values;
        EXPECT_EQ(CheckForUpdate(config, values), c.result);
        // The returned result and the one stored in values must agree.
        EXPECT_EQ(values.UpdateResult, c.result);
        EXPECT_EQ(values.UpdateMessage, c.message);
        EXPECT_EQ(values.RemoteVersionText, QString::fromLatin1(c.remoteText));
        // For these outcomes the version line was read and its signature verified, so a positive
        // number was parsed.
        if (c.result == TUpdateResult::Downloaded || c.result == TUpdateResult::UpToDate ||
            c.result == TUpdateResult::InstallerFailed) {
            EXPECT_GT(values.RemoteVersionNumber, 0);
        }
        // Qt asks once more for a body cut short: each file counts once.
        std::vector<std::string> fetched = web.paths();
        // std::unique drops only adjacent repeats. The repeated request for a cut body follows the
        // first, so it collapses while the order of the other files stays.
        fetched.erase(std::unique(fetched.begin(), fetched.end()), fetched.end());
        EXPECT_EQ(fetched, c.fetched);
        // The folder is private after every outcome, failures included.
        EXPECT_EQ(ModeOf(config.LocalFolder), 0700);
        // The version file stays, empty when nothing arrived.
        EXPECT_TRUE(QFileInfo::exists(config.LocalVersionPath()));
        // The installer stays only when the check downloaded it. Every failed installer is
        // removed.
        EXPECT_EQ(QFileInfo::exists(config.LocalInstallerPath()), c.installerKept);
        if (c.installerKept) {
            EXPECT_EQ(ReadWholeFile(config.LocalInstallerPath()), installer);
        }

        // Whatever the outcome, a start is only ever made of a verified installer.
        TRecordingStarter starter;
        const TLaunchOutcome launch = StartVerifiedInstaller(config, starter.fn());
        // The start is tried after every outcome. It goes ahead only after a Downloaded check, and
        // only then is its error text empty.
        EXPECT_EQ(launch.Started, c.result == TUpdateResult::Downloaded);
        EXPECT_EQ(starter.started,
                  c.result == TUpdateResult::Downloaded ? QStringList{config.LocalInstallerPath()} : QStringList{});
        EXPECT_EQ(launch.Error.isEmpty(), c.result == TUpdateResult::Downloaded);
    }
}

// A signed version file is believed only when it names this platform's installer and its last day
// has not passed: a genuine file replayed after its day, the Windows pair served under the Linux
// names, or a file without a last day is neither "up to date" nor fetches an installer.
TEST_F(Update, ASignedVersionFileIsBelievedOnItsPlatformUpToItsLastDay) {
    const QByteArray installer = InstallerBytes();
    // The "MZ" prefix gives different bytes and a different digest, served under the Linux name.
    const QByteArray exe = "MZ" + installer; // the Windows installer of a release
    const QByteArray hex = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    const auto forLinux = [&](const char* version, const QDate& expires) {
        return ComposeVersionFile(QString::fromLatin1(version), installer, LinuxInstaller, expires);
    };
    const QByteArray dated = forLinux("6.0.6.0", LastDay);
    QByteArray edited = dated;
    // The date is replaced after signing, while signedBytes below keeps the signature of the
    // original. Its case must fail on the signature even on a day the edited date would allow.
    edited.replace(LastDay.toString(Qt::ISODate).toLatin1(), "2099-12-31");
    // Everything from "expires" on is removed, leaving a signed-looking file without its last day,
    // whose signature no longer matches.
    const QByteArray cut = dated.left(dated.indexOf("expires"));
    const QByteArray lastDayLine = "expires " + LastDay.toString(Qt::ISODate).toLatin1() + "\n";
    const std::vector<std::string> versionOnly = {VersionPath, VersionSignaturePath};
    const std::vector<std::string> all = {VersionPath, VersionSignaturePath, InstallerPath, SignaturePath};
    using R = TUpdateResult;
    const struct {
        const char* name;
        QByteArray versionFile;
        QByteArray signedBytes; // what the signature was made of; empty: the version file itself
        QDate today;
        QByteArray served; // under the Linux installer's name, with a signature of its own
        R result;
        QString message;
        std::vector<std::string> fetched;
    } cases[] = {
        {"newer, on its last day", dated, {}, LastDay, installer, R::Downloaded, {}, all},
        {"the same version on its last day", forLinux("6.0.5.0", LastDay), {}, LastDay, installer, R::UpToDate, {},
         versionOnly},
        {"the same version replayed the day after", forLinux("6.0.5.0", LastDay), {}, LastDay.addDays(1), installer,
         R::CannotCheck, UpdateMsgVersionFileExpired, versionOnly},
        {"a release replayed a year later", dated, {}, LastDay.addYears(1), installer, R::CannotCheck,
         UpdateMsgVersionFileExpired, versionOnly},
        {"last day moved on after signing", edited, dated, LastDay.addDays(1), installer, R::VersionFileFailed,
         UpdateMsgVersionSignatureInvalid, versionOnly},
        {"last day cut off after signing", cut, dated, Today, installer, R::VersionFileFailed,
         UpdateMsgVersionSignatureInvalid, versionOnly},
        {"signed in the format before: version and digest", "6.0.5.0\n" + hex + "\n", {}, Today, installer,
         R::CannotCheck, UpdateMsgVersionFileUndated, versionOnly},
        {"signed without a last day", "6.0.5.0\n" + hex + "  Tavrix-CLIENT-LINUX.deb\n", {}, Today, installer,
         R::CannotCheck, UpdateMsgVersionFileUndated, versionOnly},
        {"signed with a last day that is no day", "6.0.6.0\n" + hex + "  Tavrix-CLIENT-LINUX.deb\nexpires 2025-06-31\n",
         {}, Today, installer, R::CannotCheck, UpdateMsgVersionFileUndated, versionOnly},
        {"the Windows pair under the Linux names",
         ComposeVersionFile(QStringLiteral("6.0.6.0"), exe, WindowsInstaller, LastDay), {}, Today, exe, R::CannotCheck,
         UpdateMsgVersionFileOtherPlatform, versionOnly},
        {"the Windows file of this version under the Linux name",
         ComposeVersionFile(QStringLiteral("6.0.5.0"), exe, WindowsInstaller, LastDay), {}, Today, exe, R::CannotCheck,
         UpdateMsgVersionFileOtherPlatform, versionOnly},
        {"dated, naming no installer", "6.0.6.0\n" + hex + "\n" + lastDayLine, {}, Today, installer, R::CannotCheck,
         UpdateMsgVersionFileOtherPlatform, versionOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeUpdateServer web;
        TUpdateConfig checked = config;
        checked.FolderUrl = UpdateFolderUrl(QString::fromStdString(web.host()));
        // The lambda captures the case's day by value, so it stays valid after the loop moves on.
        checked.TodayUtc = [today = c.today] { return today; };
        QDir(checked.LocalFolder).removeRecursively();
        web.set(VersionPath, Str(c.versionFile));
        web.set(VersionSignaturePath,
                Str(SignUpdateBytes(maker.PrivatePem, c.signedBytes.isEmpty() ? c.versionFile : c.signedBytes)));
        web.set(InstallerPath, Str(c.served));
        web.set(SignaturePath, Str(SignUpdateBytes(maker.PrivatePem, c.served)));

        TUpdateValues values;
        EXPECT_EQ(CheckForUpdate(checked, values), c.result);
        EXPECT_EQ(values.UpdateMessage, c.message);
        // No body is cut here, so the request list is compared as it is, without removing repeats.
        EXPECT_EQ(web.paths(), c.fetched);
        TRecordingStarter starter;
        EXPECT_EQ(StartVerifiedInstaller(checked, starter.fn()).Started, c.result == R::Downloaded);
    }
}

// No private folder or no usable key: not one request.
TEST_F(Update, NothingIsFetchedWithoutAFolderOrAKey) {
    // Everything is published and would download, so any request that happened would show in
    // server.paths().
    Publish("6.0.6.0", InstallerBytes());
    const struct {
        const char* name;
        std::function<void(TUpdateConfig&)> change;
        QString message;
    } cases[] = {
        {"no key", [](TUpdateConfig& c) { c.PublicKey.clear(); }, UpdateMsgPublicKeyInvalid},
        {"not a key", [](TUpdateConfig& c) { c.PublicKey = QStringLiteral("AAAA"); }, UpdateMsgPublicKeyInvalid},
        {"a file where the folder goes", // last: the file stays
         [this](TUpdateConfig&) { WriteWholeFile(folders.root() + QStringLiteral("cache"), "a file"); },
         UpdateMsgCannotCreateLocal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateConfig changed = config;
        c.change(changed);
        TUpdateValues values;
        EXPECT_EQ(CheckForUpdate(changed, values), TUpdateResult::VersionFileFailed);
        EXPECT_EQ(values.UpdateMessage, c.message);
        // The check stops before its first request whenever the key or the folder fails.
        EXPECT_TRUE(server.paths().empty());
    }
}

// --- the web module

// Qt Network is the web module's alone: the client starts without it.
#ifdef QORV_CLIENT_PATH
TEST(WebModule, TheClientDoesNotLinkQtNetworkTheModuleDoes) {
    // DynamicSection returns nothing when the tool is missing, and the test is then skipped rather
    // than failed.
    const std::optional<QString> client = DynamicSection(QStringLiteral(QORV_CLIENT_PATH));
    if (!client)
        GTEST_SKIP() << "no readelf";
    ASSERT_TRUE(client->contains(QStringLiteral("libQt6Core"))) << client->toStdString();
    EXPECT_FALSE(client->contains(QStringLiteral("libQt6Network"))) << client->toStdString();
    // value_or leaves an empty text when the module cannot be read, so the check below fails
    // instead of dereferencing an empty optional.
    const QString module = DynamicSection(QDir(WebModuleFolder()).filePath(WebModuleFileName())).value_or(QString());
    EXPECT_TRUE(module.contains(QStringLiteral("libQt6Network"))) << module.toStdString();
}
#endif

// A module that is missing, is no library or is not the web module: nothing is fetched and the check
// fails as against a site out of reach, with the same text and the same empty file left behind.
TEST_F(Update, WithoutTheWebModuleTheCheckFailsAsAnUnreachableSite) {
    Publish("6.0.6.0", InstallerBytes());
    const QString local = config.LocalFolder + QStringLiteral("f");
    ASSERT_TRUE(EnsurePrivateFolder(config.LocalFolder));
    // The real module first: the same calls reach the server.
    EXPECT_EQ(DownloadFile(config.FolderUrl + config.VersionFileName, local), QString());
    ASSERT_EQ(server.paths().size(), 1u);
    ASSERT_TRUE(QFile::remove(local));

    const QString buildFolder = WebModuleFolder();
    // The guard restores the module folder when the test leaves, even when an ASSERT ends it
    // early.
    const auto restore = qScopeGuard([&] { SetWebModuleFolder(buildFolder); });
    // A real shared library of Qt's own, present wherever Qt is installed, is used here.
    const QString otherLibrary =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so");
    // Qt's offscreen platform plugin stands for a library that is not the web module.
    const QByteArray another = ReadWholeFile(otherLibrary);
    ASSERT_FALSE(another.isEmpty()) << otherLibrary.toStdString();
    const struct {
        const char* name;
        QByteArray moduleBytes; // empty: no module file at all
    } cases[] = {
        {"missing", {}},
        {"not a library", "not a library"},
        {"another library, without the module's entry points", another},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        if (!c.moduleBytes.isEmpty()) {
            ASSERT_TRUE(WriteWholeFile(folder.filePath(WebModuleFileName()), c.moduleBytes));
        }
        SetWebModuleFolder(folder.path());
        // Each case loads nothing: no file, a file that is no library, and a library without the
        // module's entry points.
        EXPECT_EQ(LoadWebExchange(folder.path()), nullptr);

        // The result has the same text as an unreachable site. The local file is still created,
        // empty as the local side leaves it.
        EXPECT_EQ(DownloadFile(config.FolderUrl + config.VersionFileName, local), UpdateMsgRemoteUnreadable);
        EXPECT_TRUE(QFileInfo::exists(local));
        ASSERT_TRUE(QFile::remove(local));
        TUpdateValues values;
        EXPECT_EQ(CheckForUpdate(config, values), TUpdateResult::VersionFileFailed);
        EXPECT_EQ(values.UpdateMessage, UpdateMsgRemoteUnreadable);
        // The count stays at the one request made earlier by the real module, so nothing reached
        // the server in any case.
        EXPECT_EQ(server.paths().size(), 1u);
    }
    // An empty folder path also loads nothing.
    EXPECT_EQ(LoadWebExchange(QString()), nullptr);
}

// The files checked at download time are checked again at the start: a change in between, a lost
// signature or a key setting changed, and nothing starts.
TEST_F(Update, TheStartVerifiesAgain) {
    const QByteArray installer = InstallerBytes();
    Publish("6.0.6.0", installer);
    TUpdateValues values;
    // A real download first, so the local files hold a genuine, fully verified release.
    ASSERT_EQ(CheckForUpdate(config, values), TUpdateResult::Downloaded);
    const QByteArray versionFile = ReadWholeFile(config.LocalVersionPath());
    QByteArray older = installer;
    older.chop(1000);

    const struct {
        const char* name;
        std::function<void(TUpdateConfig&)> change;
        QString error;
    } cases[] = {
        {"installer rewritten",
         [&](TUpdateConfig& c) { WriteWholeFile(c.LocalInstallerPath(), installer + "x"); }, UpdateMsgSignatureInvalid},
        {"installer and its signature swapped for an older release's",
         [&](TUpdateConfig& c) {
             WriteWholeFile(c.LocalInstallerPath(), older);
             // Both files are validly signed, but the older installer's digest is not the one the
             // version file names.
             WriteWholeFile(c.LocalSignaturePath(), SignUpdateBytes(maker.PrivatePem, older));
         },
         UpdateMsgInstallerNotPublished},
        {"signature removed", [](TUpdateConfig& c) { QFile::remove(c.LocalSignaturePath()); },
         UpdateMsgSignatureMissing},
        {"version file rewritten",
         [&](TUpdateConfig& c) { WriteWholeFile(c.LocalVersionPath(), QByteArray("6.0.7.0\n") + versionFile.mid(8)); },
         UpdateMsgVersionSignatureInvalid},
        {"version signature removed", [](TUpdateConfig& c) { QFile::remove(c.LocalVersionSignaturePath()); },
         UpdateMsgVersionSignatureMissing},
        {"its last day passed before the start",
         [](TUpdateConfig& c) { c.TodayUtc = [] { return LastDay.addDays(1); }; }, UpdateMsgVersionFileExpired},
        {"another key in force", [](TUpdateConfig& c) { c.PublicKey = GenerateUpdateKeyPair()->PublicKeyBase64; },
         UpdateMsgVersionSignatureInvalid},
        {"no key in force", [](TUpdateConfig& c) { c.PublicKey.clear(); }, UpdateMsgPublicKeyInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateConfig changed = config;
        // All four local files are rewritten to their good state before each case, since an
        // earlier case may have changed or removed one.
        ASSERT_TRUE(WriteWholeFile(config.LocalVersionPath(), versionFile));
        ASSERT_TRUE(WriteWholeFile(config.LocalVersionSignaturePath(), SignUpdateBytes(maker.PrivatePem, versionFile)));
        ASSERT_TRUE(WriteWholeFile(config.LocalInstallerPath(), installer));
        ASSERT_TRUE(WriteWholeFile(config.LocalSignaturePath(), SignUpdateBytes(maker.PrivatePem, installer)));
        // The files are changed through the copy's paths, which equal config's, while key and
        // clock changes affect only the copy.
        c.change(changed);
        TRecordingStarter starter;
        const TLaunchOutcome launch = StartVerifiedInstaller(changed, starter.fn());
        EXPECT_FALSE(launch.Started);
        EXPECT_EQ(launch.Error, c.error);
        // The starter must never be called when verification fails.
        EXPECT_TRUE(starter.started.isEmpty());
    }
    // Untouched, it starts; a starter that fails says so.
    ASSERT_TRUE(WriteWholeFile(config.LocalVersionPath(), versionFile));
    ASSERT_TRUE(WriteWholeFile(config.LocalVersionSignaturePath(), SignUpdateBytes(maker.PrivatePem, versionFile)));
    ASSERT_TRUE(WriteWholeFile(config.LocalInstallerPath(), installer));
    ASSERT_TRUE(WriteWholeFile(config.LocalSignaturePath(), SignUpdateBytes(maker.PrivatePem, installer)));
    TRecordingStarter starter;
    starter.answer = false;
    // With every file intact, verification passes and the starter is called once. Its failure then
    // comes back as the outcome's error text.
    const TLaunchOutcome refused = StartVerifiedInstaller(config, starter.fn());
    EXPECT_FALSE(refused.Started);
    EXPECT_EQ(refused.Error, QStringLiteral("refused"));
    EXPECT_EQ(starter.started, QStringList{config.LocalInstallerPath()});
}

// --- the worker

TEST_F(Update, WorkerHandsTheValuesToTheOwnersThread) {
    Publish("6.0.6.0", InstallerBytes());
    QObject owner;
    std::vector<TUpdateValues> completions;
    Qt::HANDLE completionThread = nullptr;
    // The worker is created with an owner and a completion. The completion records its values and
    // the thread it ran on.
    auto* worker = new TUpdateThread(config, &owner, [&](const TUpdateValues& v) {
        completions.push_back(v);
        completionThread = QThread::currentThreadId();
    });
    QSignalSpy progress(worker, &TUpdateThread::DownloadProgress);
    worker->Start();
    // The wait spins the event loop for up to ten seconds, which lets a completion queued to this
    // thread run.
    QTRY_VERIFY_WITH_TIMEOUT(worker->Finished(), 10000);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].UpdateResult, TUpdateResult::Downloaded);
    EXPECT_EQ(completions[0].RemoteVersionText, QStringLiteral("6.0.6.0"));
    // The completion runs on the owner's thread, the test's own, not on the worker's.
    EXPECT_EQ(completionThread, QThread::currentThreadId());
    QTRY_VERIFY(!progress.isEmpty());
    // The first argument of the last progress signal is the size of the whole installer.
    EXPECT_EQ(progress.last().at(0).toLongLong(), InstallerBytes().size());
    delete worker;
}

// An owner that goes away cancels: the download ends early and no completion runs.
TEST_F(Update, CancelledWorkerRunsNoCompletion) {
    // A server that never answers the version file: the worker sits in its download.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system choose a free port. getsockname reads the
    // chosen one back.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    // ntohs turns the port back to host byte order for the URL.
    config.FolderUrl = UpdateFolderUrl(QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port)));

    int completions = 0;
    QObject owner;
    auto* worker = new TUpdateThread(config, &owner, [&](const TUpdateValues&) { ++completions; });
    worker->Start();
    // The 300 ms wait lets the worker reach the hanging download before it is deleted.
    QTest::qWait(300);
    EXPECT_FALSE(worker->Finished());
    QElapsedTimer clock;
    clock.start();
    delete worker; // cancels and joins
    // Cancelling ends the download within two seconds, without waiting for a network timeout.
    EXPECT_LT(clock.elapsed(), 2000);
    // The event loop is run a little longer so that any completion still queued would have run
    // before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(completions, 0);
    ::close(silent);
}

} // namespace
