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
// A private key kept with a pass phrase asks for it once, on the terminal, or reads it from the first
// line of standard input when there is no terminal.
#include "base/TextRules.h"
#include "service/Update.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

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

// The private key at path as a PEM the client's routines read without asking anything: a key kept
// with a pass phrase is opened here, with the phrase asked once. Empty, with the reason, on failure.
QByteArray ReadPrivateKey(const QString& path, QString& reason) {
    QByteArray pem;
    if (!ReadAll(path, pem)) {
        reason = QStringLiteral("cannot read ") + path;
        return {};
    }
    if (!pem.contains("ENCRYPTED")) {
        if (PublicKeyOfPrivate(pem).isEmpty()) {
            reason = path + QStringLiteral(" holds no Ed25519 private key");
            return {};
        }
        return pem;
    }
    std::string phrase;
    if (::isatty(STDIN_FILENO)) {
        char buffer[1024] = {};
        const std::string prompt = "pass phrase of " + path.toStdString() + ": ";
        if (EVP_read_pw_string(buffer, sizeof buffer, prompt.c_str(), 0) != 0) {
            reason = QStringLiteral("no pass phrase given");
            return {};
        }
        phrase = buffer;
        OPENSSL_cleanse(buffer, sizeof buffer);
    } else {
        std::getline(std::cin, phrase);
        if (!phrase.empty() && phrase.back() == '\r')
            phrase.pop_back();
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, phrase.data()) : nullptr, &EVP_PKEY_free);
    OPENSSL_cleanse(phrase.data(), phrase.size());
    if (!key) {
        reason = QStringLiteral("wrong pass phrase for ") + path;
        return {};
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        reason = path + QStringLiteral(" holds no Ed25519 private key");
        return {};
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        reason = QStringLiteral("cannot open ") + path;
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, int(size));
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
    QString reason;
    const QByteArray pem = ReadPrivateKey(privatePath, reason);
    if (pem.isEmpty())
        return Fail(reason);
    std::printf("%s\n", qPrintable(PublicKeyOfPrivate(pem)));
    return 0;
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

int Sign(const QString& privatePath, const QString& file) {
    QByteArray bytes;
    QString keyReason;
    const QByteArray pem = ReadPrivateKey(privatePath, keyReason);
    if (pem.isEmpty())
        return Fail(keyReason);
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
    QByteArray bytes;
    QString keyReason;
    const QByteArray pem = ReadPrivateKey(privatePath, keyReason);
    if (pem.isEmpty())
        return Fail(keyReason);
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
    // Said in plain words for the maker: the client's own reasons are texts for its message box.
    if (!CheckUpdatePublicKey(key).isEmpty())
        return Fail(QStringLiteral("the public key is not an Ed25519 public key"));
    if (!QFileInfo(file).isFile())
        return Fail(file + QStringLiteral(": file missing"));
    if (!QFileInfo::exists(file + QStringLiteral(".sig")))
        return Fail(file + QStringLiteral(".sig: signature file missing"));
    QString reason;
    if (!VerifyUpdateSignature(file, file + QStringLiteral(".sig"), key, reason))
        return Fail(file + QStringLiteral(": signature does not match"));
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
