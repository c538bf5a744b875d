// The maker's signing tool as a maker meets it: plain words for each thing that is wrong, a key kept
// with a pass phrase asked once, and a published version file that names its installer and its last
// day.
#include "TestSupport.h"

#include "service/Update.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TRun {
    int Status = -1;
    QString Out, Err;
};

// Runs the signing tool with args, writes input to its standard input and then closes it, so a
// tool that reads a pass phrase meets end of input and does not wait. It allows 10 s to start and
// 30 s to finish.
TRun ReleaseSign(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(QORV_RELEASE_SIGN_PATH), args);
    p.waitForStarted(10000);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // The exit code counts only on a normal exit. A crash or kill gives -1, so it never looks like
    // the codes 0, 1 or 2 that the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(ReleaseSign, VerifySaysInPlainWordsWhatIsWrong) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("maker.pem"));
    // genkey writes the private key to the file and prints the public key on standard output,
    // which verify later takes as plain text.
    const TRun made = ReleaseSign({QStringLiteral("genkey"), key});
    ASSERT_EQ(made.Status, 0) << made.Err.toStdString();
    const QString publicKey = made.Out.trimmed();
    const QString installer = dir.filePath(QStringLiteral("Tavrix-CLIENT-LINUX.deb"));
    ASSERT_TRUE(WriteWholeFile(installer, QByteArray("installer bytes")));
    // sign leaves the signature beside the file as its name plus ".sig", and the copies below rely
    // on that naming.
    ASSERT_EQ(ReleaseSign({QStringLiteral("sign"), key, installer}).Status, 0);
    ASSERT_EQ(ReleaseSign({QStringLiteral("verify"), publicKey, installer}).Out.trimmed(), QStringLiteral("good signature"));

    // Three failing files follow: lone has no .sig beside it, tampered has a real signature over
    // other bytes, and gone has a .sig but no file.
    const QString lone = dir.filePath(QStringLiteral("unsigned.deb"));
    ASSERT_TRUE(WriteWholeFile(lone, QByteArray("no signature beside it")));
    const QString tampered = dir.filePath(QStringLiteral("tampered.deb"));
    ASSERT_TRUE(QFile::copy(installer + QStringLiteral(".sig"), tampered + QStringLiteral(".sig")));
    ASSERT_TRUE(WriteWholeFile(tampered, QByteArray("installer bytes, changed")));
    const QString gone = dir.filePath(QStringLiteral("gone.deb"));
    ASSERT_TRUE(QFile::copy(installer + QStringLiteral(".sig"), gone + QStringLiteral(".sig")));
    // contains, not equality, is used for each phrase, so the tool may put the full path or more
    // words around it.
    const struct {
        QString Key, File;
        const char* Said;
    } cases[] = {
        {publicKey, gone, "gone.deb: file missing"},
        {publicKey, lone, "unsigned.deb.sig: signature file missing"},
        {publicKey, tampered, "tampered.deb: signature does not match"},
        {QStringLiteral("AAAA"), installer, "the public key is not an Ed25519 public key"},
    };
    for (const auto& c : cases) {
        const TRun r = ReleaseSign({QStringLiteral("verify"), c.Key, c.File});
        // Every way verify fails, whether the file is missing, the signature is missing, it does
        // not match or the key is wrong, exits with 1.
        EXPECT_EQ(r.Status, 1) << c.Said;
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.Said))) << r.Err.toStdString();
        // The error text must carry only the plain phrase, never the word "FIRMA".
        EXPECT_FALSE(r.Err.contains(QLatin1String("FIRMA"))) << r.Err.toStdString();
    }
}

TEST(ReleaseSign, AKeyKeptWithAPassPhraseAsksForItOnceAndSaysWhenItIsWrong) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("locked.pem"));
    QProcess openssl;
    // openssl makes an Ed25519 key encrypted with AES-256-CBC under "right words", so the tool has
    // to ask for the phrase before it can use the key.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                              QStringLiteral("ed25519"), QStringLiteral("-aes-256-cbc"),
                                              QStringLiteral("-pass"), QStringLiteral("pass:right words"),
                                              QStringLiteral("-out"), key});
    // Fails at once if openssl is absent or fails, since waitForFinished then returns false or the
    // exit code is not 0.
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << "openssl genpkey";
    const QString file = dir.filePath(QStringLiteral("file.txt"));
    ASSERT_TRUE(WriteWholeFile(file, QByteArray("release notes")));

    // A wrong phrase gives exit 1 and a named error, and it leaves no .sig behind.
    const TRun wrong = ReleaseSign({QStringLiteral("sign"), key, file}, "wrong words\n");
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("wrong pass phrase"))) << wrong.Err.toStdString();
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".sig")));

    // One line of input is all it reads: the phrase is not asked a second time.
    const TRun pub = ReleaseSign({QStringLiteral("pubkey"), key}, "right words\n");
    ASSERT_EQ(pub.Status, 0) << pub.Err.toStdString();
    const TRun signedOnce = ReleaseSign({QStringLiteral("sign"), key, file}, "right words\n");
    ASSERT_EQ(signedOnce.Status, 0) << signedOnce.Err.toStdString();
    // A signature made with the locked key verifies against the public key printed by pubkey from
    // that same key.
    EXPECT_EQ(ReleaseSign({QStringLiteral("verify"), pub.Out.trimmed(), file}).Status, 0);
}

// publish writes the installer's name and the last day, N days after today in UTC (90 unless told),
// into the signed version file; a number of days that is not one is a mistake of the command line
// and writes nothing.
TEST(ReleaseSign, PublishNamesTheInstallerAndTheLastDay) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("maker.pem"));
    const TRun made = ReleaseSign({QStringLiteral("genkey"), key});
    ASSERT_EQ(made.Status, 0) << made.Err.toStdString();
    const QString installer = dir.filePath(QStringLiteral("Tavrix-CLIENT-WIN.exe"));
    ASSERT_TRUE(WriteWholeFile(installer, QByteArray("MZ the Windows installer")));
    TUpdateConfig client; // a Windows client, as it finds the files once downloaded
    client.LocalFolder = dir.path() + QLatin1Char('/');
    // The client looks in the temporary folder under these names, which is where publish must
    // write the version file for the checks below to find it.
    client.VersionFileName = UpdateVersionFileName(0);
    client.InstallerFileName = UpdateInstallerFileName(0);
    client.PublicKey = made.Out.trimmed();
    const QString publish = QStringLiteral("publish"), option = QStringLiteral("--valid-days");
    const QString version = QStringLiteral("6.0.6.0");
    // Accepted values run from 1 to 3650 days, with 90 when the option is absent. Values of 0, -3,
    // 3651, a word or a missing number are refused, and the option may come before or after the
    // other arguments.
    const struct {
        const char* name;
        QStringList args;
        int days; // 0: refused as a mistake of the command line
    } cases[] = {
        {"no option", {publish, key, version, installer}, 90},
        {"one day", {publish, option, QStringLiteral("1"), key, version, installer}, 1},
        {"ten years, the option last", {publish, key, version, installer, option, QStringLiteral("3650")}, 3650},
        {"no day", {publish, option, QStringLiteral("0"), key, version, installer}, 0},
        {"days gone", {publish, option, QStringLiteral("-3"), key, version, installer}, 0},
        {"more than ten years", {publish, option, QStringLiteral("3651"), key, version, installer}, 0},
        {"a word", {publish, option, QStringLiteral("ninety"), key, version, installer}, 0},
        {"no number", {publish, key, version, installer, option}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file from the last case keeps the "writes nothing" check true to this case
        // alone.
        QFile::remove(client.LocalVersionPath());
        // Taking the date before and after the run lets a run that crosses UTC midnight pass. For
        // example, with 1 day, a run that starts just before midnight may write before+1 or
        // after+1.
        const QDate before = QDateTime::currentDateTimeUtc().date();
        const TRun r = ReleaseSign(c.args);
        const QDate after = QDateTime::currentDateTimeUtc().date();
        if (c.days == 0) {
            // A refused count is a command-line mistake and exits with 2, which stays apart from
            // the 1 of a failed verify.
            EXPECT_EQ(r.Status, 2);
            EXPECT_TRUE(r.Err.contains(QStringLiteral("--valid-days"))) << r.Err.toStdString();
            EXPECT_FALSE(QFile::exists(client.LocalVersionPath()));
            continue;
        }
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        // The version file names the installer as the client expects it.
        EXPECT_EQ(ReadInstallerName(client.LocalVersionPath()), UpdateInstallerFileName(0));
        const QDate expires = ReadVersionExpiry(client.LocalVersionPath());
        EXPECT_TRUE(expires == before.addDays(c.days) || expires == after.addDays(c.days))
            << expires.toString(Qt::ISODate).toStdString();
        // The client believes it up to that day, not after, and the signature covers the day.
        client.TodayUtc = [expires] { return expires; };
        // The expiry day is included: on that day verification returns an empty message, and on
        // the next day it reports the file as expired.
        EXPECT_EQ(VerifyDownloadedRelease(client), QString());
        client.TodayUtc = [expires] { return expires.addDays(1); };
        EXPECT_EQ(VerifyDownloadedRelease(client), UpdateMsgVersionFileExpired);
        // Clearing the override brings back the real date, which is at least a day before the
        // expiry. So the failure below can come only from the signature.
        client.TodayUtc = {};
        QByteArray moved = ReadWholeFile(client.LocalVersionPath());
        // Moving the day one later in the text, with the signature left as it was, must break
        // verification, because the signature covers the day.
        moved.replace(expires.toString(Qt::ISODate).toLatin1(), expires.addDays(1).toString(Qt::ISODate).toLatin1());
        ASSERT_TRUE(WriteWholeFile(client.LocalVersionPath(), moved));
        EXPECT_EQ(VerifyDownloadedRelease(client), UpdateMsgVersionSignatureInvalid);
    }

    // --help tells the option and the file's lines, on standard output, as a success.
    const TRun help = ReleaseSign({QStringLiteral("--help")});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.contains(QStringLiteral("--valid-days N"))) << help.Out.toStdString();
    EXPECT_TRUE(help.Out.contains(QStringLiteral("expires YYYY-MM-DD"))) << help.Out.toStdString();
}

} // namespace
