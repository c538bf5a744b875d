// The maker's side of a signed update, with the client's own code.
//   release-sign genkey PRIVATE.pem        makes a key pair; prints the public key for the build
//                                          (QORV_UPDATE_PUBLIC_KEY) or [Update] PublicKey
//   release-sign pubkey PRIVATE.pem        prints the public key of a private key
//   release-sign publish PRIVATE.pem VERSION INSTALLER
//                                          writes beside the installer its .sig, the platform's version
//                                          file (VERSION, then the installer's SHA-256) and that file's
//                                          .sig, then checks the three as a client will
//   release-sign sign PRIVATE.pem FILE     writes FILE.sig, the 64-byte detached Ed25519 signature
//   release-sign verify PUBLICKEY FILE     checks FILE against FILE.sig (key as in the setting, or @file)
#include "base/TextRules.h"
#include "service/Update.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: release-sign genkey PRIVATE.pem\n"
                         "       release-sign pubkey PRIVATE.pem\n"
                         "       release-sign publish PRIVATE.pem VERSION INSTALLER\n"
                         "       release-sign sign PRIVATE.pem FILE\n"
                         "       release-sign verify PUBLICKEY|@KEYFILE FILE\n");
    return 2;
}

int Fail(const QString& text) {
    std::fprintf(stderr, "release-sign: %s\n", qPrintable(text));
    return 1;
}

bool ReadAll(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return true;
}

int GenKey(const QString& privatePath) {
    // Never over an existing key: that would lose the key the clients out there trust.
    if (QFileInfo::exists(privatePath))
        return Fail(privatePath + QStringLiteral(" exists; not replaced"));
    const auto pair = GenerateUpdateKeyPair();
    if (!pair)
        return Fail(QStringLiteral("cannot make a key pair"));
    QFile f(privatePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(pair->PrivatePem) != pair->PrivatePem.size() || !f.flush())
        return Fail(QStringLiteral("cannot write ") + privatePath);
    f.close();
    std::printf("%s\n", qPrintable(pair->PublicKeyBase64));
    return 0;
}

int PubKey(const QString& privatePath) {
    QByteArray pem;
    if (!ReadAll(privatePath, pem))
        return Fail(QStringLiteral("cannot read ") + privatePath);
    const QString pub = PublicKeyOfPrivate(pem);
    if (pub.isEmpty())
        return Fail(privatePath + QStringLiteral(" holds no Ed25519 private key"));
    std::printf("%s\n", qPrintable(pub));
    return 0;
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

int Sign(const QString& privatePath, const QString& file) {
    QByteArray pem, bytes;
    if (!ReadAll(privatePath, pem))
        return Fail(QStringLiteral("cannot read ") + privatePath);
    if (!ReadAll(file, bytes))
        return Fail(QStringLiteral("cannot read ") + file);
    const QByteArray signature = SignUpdateBytes(pem, bytes);
    if (signature.isEmpty())
        return Fail(privatePath + QStringLiteral(" holds no Ed25519 private key"));
    if (!WriteWhole(file + QStringLiteral(".sig"), signature))
        return Fail(QStringLiteral("cannot write ") + file + QStringLiteral(".sig"));
    // Checked with the public half, as a client will.
    QString reason;
    if (!VerifyUpdateSignature(file, file + QStringLiteral(".sig"), PublicKeyOfPrivate(pem), reason))
        return Fail(reason);
    std::printf("%s.sig\n", qPrintable(file));
    return 0;
}

// The three files a client needs besides the installer, written and checked together: a version file
// signed alone would let an old signed installer pass for the new release.
int Publish(const QString& privatePath, const QString& version, const QString& installer) {
    if (!ParseVersionText(version).ok)
        return Fail(version + QStringLiteral(" is not a version (6.0.6.0 or 6.0.6)"));
    const QFileInfo info(installer);
    TUpdateConfig config;
    for (int platform : {0, 1})
        if (info.fileName() == UpdateInstallerFileName(platform)) {
            config.InstallerFileName = UpdateInstallerFileName(platform);
            config.VersionFileName = UpdateVersionFileName(platform);
        }
    if (config.InstallerFileName.isEmpty())
        return Fail(QStringLiteral("the installer must be named ") + UpdateInstallerFileName(0) +
                    QStringLiteral(" or ") + UpdateInstallerFileName(1));
    config.LocalFolder = info.absolutePath() + QLatin1Char('/');
    QByteArray pem, bytes;
    if (!ReadAll(privatePath, pem))
        return Fail(QStringLiteral("cannot read ") + privatePath);
    if (!ReadAll(installer, bytes))
        return Fail(QStringLiteral("cannot read ") + installer);
    config.PublicKey = PublicKeyOfPrivate(pem);
    if (config.PublicKey.isEmpty())
        return Fail(privatePath + QStringLiteral(" holds no Ed25519 private key"));
    const QByteArray versionFile = ComposeVersionFile(version, bytes);
    const struct {
        QString path;
        QByteArray bytes;
    } outputs[] = {
        {config.LocalSignaturePath(), SignUpdateBytes(pem, bytes)},
        {config.LocalVersionPath(), versionFile},
        {config.LocalVersionSignaturePath(), SignUpdateBytes(pem, versionFile)},
    };
    for (const auto& o : outputs)
        if (o.bytes.isEmpty() || !WriteWhole(o.path, o.bytes))
            return Fail(QStringLiteral("cannot write ") + o.path);
    if (const QString reason = VerifyDownloadedRelease(config); !reason.isEmpty())
        return Fail(reason);
    for (const auto& o : outputs)
        std::printf("%s\n", qPrintable(o.path));
    return 0;
}

int Verify(QString key, const QString& file) {
    if (key.startsWith(QLatin1Char('@'))) {
        QByteArray bytes;
        if (!ReadAll(key.mid(1), bytes))
            return Fail(QStringLiteral("cannot read ") + key.mid(1));
        key = QString::fromLatin1(bytes);
    }
    QString reason;
    if (!VerifyUpdateSignature(file, file + QStringLiteral(".sig"), key, reason))
        return Fail(reason);
    std::printf("good signature\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("genkey"))
        return GenKey(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("pubkey"))
        return PubKey(args[1]);
    if (args.size() == 4 && args[0] == QLatin1String("publish"))
        return Publish(args[1], args[2], args[3]);
    if (args.size() == 3 && args[0] == QLatin1String("sign"))
        return Sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("verify"))
        return Verify(args[1], args[2]);
    return Usage();
}
