// The maker's signing tool as a maker meets it: plain words for each thing that is wrong, and a
// key kept with a pass phrase asked once.
#include "TestSupport.h"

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

TRun ReleaseSign(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(QORV_RELEASE_SIGN_PATH), args);
    p.waitForStarted(10000);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(ReleaseSign, VerifySaysInPlainWordsWhatIsWrong) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("maker.pem"));
    const TRun made = ReleaseSign({QStringLiteral("genkey"), key});
    ASSERT_EQ(made.Status, 0) << made.Err.toStdString();
    const QString publicKey = made.Out.trimmed();
    const QString installer = dir.filePath(QStringLiteral("Tavrix-CLIENT-LINUX.deb"));
    ASSERT_TRUE(WriteWholeFile(installer, QByteArray("installer bytes")));
    ASSERT_EQ(ReleaseSign({QStringLiteral("sign"), key, installer}).Status, 0);
    ASSERT_EQ(ReleaseSign({QStringLiteral("verify"), publicKey, installer}).Out.trimmed(), QStringLiteral("good signature"));

    const QString lone = dir.filePath(QStringLiteral("unsigned.deb"));
    ASSERT_TRUE(WriteWholeFile(lone, QByteArray("no signature beside it")));
    const QString tampered = dir.filePath(QStringLiteral("tampered.deb"));
    ASSERT_TRUE(QFile::copy(installer + QStringLiteral(".sig"), tampered + QStringLiteral(".sig")));
    ASSERT_TRUE(WriteWholeFile(tampered, QByteArray("installer bytes, changed")));
    const QString gone = dir.filePath(QStringLiteral("gone.deb"));
    ASSERT_TRUE(QFile::copy(installer + QStringLiteral(".sig"), gone + QStringLiteral(".sig")));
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
        EXPECT_EQ(r.Status, 1) << c.Said;
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.Said))) << r.Err.toStdString();
        EXPECT_FALSE(r.Err.contains(QLatin1String("FIRMA"))) << r.Err.toStdString();
    }
}

TEST(ReleaseSign, AKeyKeptWithAPassPhraseAsksForItOnceAndSaysWhenItIsWrong) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("locked.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                              QStringLiteral("ed25519"), QStringLiteral("-aes-256-cbc"),
                                              QStringLiteral("-pass"), QStringLiteral("pass:right words"),
                                              QStringLiteral("-out"), key});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << "openssl genpkey";
    const QString file = dir.filePath(QStringLiteral("file.txt"));
    ASSERT_TRUE(WriteWholeFile(file, QByteArray("release notes")));

    const TRun wrong = ReleaseSign({QStringLiteral("sign"), key, file}, "wrong words\n");
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("wrong pass phrase"))) << wrong.Err.toStdString();
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".sig")));

    // One line of input is all it reads: the phrase is not asked a second time.
    const TRun pub = ReleaseSign({QStringLiteral("pubkey"), key}, "right words\n");
    ASSERT_EQ(pub.Status, 0) << pub.Err.toStdString();
    const TRun signedOnce = ReleaseSign({QStringLiteral("sign"), key, file}, "right words\n");
    ASSERT_EQ(signedOnce.Status, 0) << signedOnce.Err.toStdString();
    EXPECT_EQ(ReleaseSign({QStringLiteral("verify"), pub.Out.trimmed(), file}).Status, 0);
}

} // namespace
