// The maker's side of a signed update, with the client's own code. `release-sign --help` tells the
// commands; the version file `publish` writes names its installer and its last day, so the clients
// refuse it on another platform or after that day.
#include "base/TextRules.h"
#include "service/Update.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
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

// How many days after today (UTC) the version file stays valid when publish is given no
// --valid-days. main rejects values above MaxValidDays.
constexpr int DefaultValidDays = 90;
constexpr int MaxValidDays = 3650;

// Printed on stderr after a command-line mistake, and on stdout ahead of HelpText.
const char* const UsageText = "usage: release-sign genkey PRIVATE.pem\n"
                              "       release-sign pubkey PRIVATE.pem\n"
                              "       release-sign publish [--valid-days N] PRIVATE.pem VERSION INSTALLER\n"
                              "       release-sign sign PRIVATE.pem FILE\n"
                              "       release-sign verify PUBLICKEY|@KEYFILE FILE\n"
                              "       release-sign --help\n";

const char* const HelpText =
    "\n"
    "The maker's side of a signed update of the client.\n"
    "\n"
    "  genkey PRIVATE.pem\n"
    "      Writes a new private key (mode 0600, never over an existing file) and prints its public key:\n"
    "      the value for the build (QORV_UPDATE_PUBLIC_KEY) or for [Update] PublicKey=.\n"
    "  pubkey PRIVATE.pem\n"
    "      Prints the public key of a private key.\n"
    "  publish [--valid-days N] PRIVATE.pem VERSION INSTALLER\n"
    "      INSTALLER is Tavrix-CLIENT-WIN.exe or Tavrix-CLIENT-LINUX.deb. Writes beside it its .sig,\n"
    "      the platform's version file (VersCLIENT_WIN.txt or VersCLIENT_LINUX.txt) and that file's\n"
    "      .sig, then checks them as a client will. The version file holds three lines:\n"
    "          VERSION\n"
    "          <SHA-256 of the installer>  <installer's file name>\n"
    "          expires YYYY-MM-DD\n"
    "      A client believes it on that day (UTC) and before, never after: past it, the client says it\n"
    "      could not check for updates. Publish again before the day comes.\n"
    "      --valid-days N   the last day is N days after today, UTC (1 to 3650; default 90)\n"
    "  sign PRIVATE.pem FILE\n"
    "      Writes FILE.sig, the 64-byte detached Ed25519 signature of FILE.\n"
    "  verify PUBLICKEY|@KEYFILE FILE\n"
    "      Checks FILE against FILE.sig with the public key (base64 or PEM), or the key in KEYFILE.\n"
    "\n"
    "A private key kept with a pass phrase asks for it once on the terminal, or reads it from the\n"
    "first line of standard input when there is no terminal.\n"
    "Exit status: 0 done; 1 a file cannot be read or written, or does not verify; 2 a wrong command line.\n";

// Prints the optional problem, then the usage text, on stderr and returns 2, the exit status for a
// wrong command line.
int Usage(const char* problem = nullptr) {
    if (problem)
        std::fprintf(stderr, "release-sign: %s\n", problem);
    std::fputs(UsageText, stderr);
    return 2;
}

// Prints usage and help on stdout and returns 0.
int Help() {
    std::fputs(UsageText, stdout);
    std::fputs(HelpText, stdout);
    return 0;
}

// Prints the text with the tool's prefix on stderr and returns 1, the exit status for an
// unreadable file, an unwritable file or a failed check.
int Fail(const QString& text) {
    std::fprintf(stderr, "release-sign: %s\n", qPrintable(text));
    return 1;
}

// Fails only when the file cannot be opened; bytes is left untouched in that case.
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
    // Whether a pass phrase is needed is decided by the word "ENCRYPTED" in the PEM text. A PEM
    // without it is returned as it is, once it yields a public key.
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
    // On a terminal, OpenSSL prompts once, without a verify prompt (last argument 0). A non-zero
    // return means no phrase was read. The buffer is cleansed as soon as the phrase has been
    // copied out of it.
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
        // Without a terminal, the phrase is the first line of standard input. A trailing '\r' is
        // dropped so that input with CRLF line ends gives the same phrase.
        std::getline(std::cin, phrase);
        if (!phrase.empty() && phrase.back() == '\r')
            phrase.pop_back();
    }
    // The PEM is parsed from memory with no callback and the phrase as its argument, which OpenSSL
    // takes as the pass phrase. The phrase is cleansed right after this read, whether or not the
    // key was opened.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, phrase.data()) : nullptr, &EVP_PKEY_free);
    OPENSSL_cleanse(phrase.data(), phrase.size());
    if (!key) {
        reason = QStringLiteral("wrong pass phrase for ") + path;
        return {};
    }
    // Only an Ed25519 key is accepted, even when the phrase was right.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        reason = path + QStringLiteral(" holds no Ed25519 private key");
        return {};
    }
    // Writes the opened key back out as PEM with no cipher, so the routines that take pem never
    // ask for a phrase.
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        reason = QStringLiteral("cannot open ") + path;
        return {};
    }
    // data points into out's memory. The returned QByteArray copies it before out is freed when
    // the function returns.
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, int(size));
}

int GenKey(const QString& privatePath) {
    // Never over an existing key: that would lose the key the clients out there trust.
    if (QFileInfo::exists(privatePath))
        return Fail(privatePath + QStringLiteral(" exists; not replaced"));
    // The key pair is generated only after the existence check, so nothing is made when the path
    // is taken.
    const auto pair = GenerateUpdateKeyPair();
    if (!pair)
        return Fail(QStringLiteral("cannot make a key pair"));
    QFile f(privatePath);
    // NewOnly also refuses a file that appears between the exists check and this open. The
    // permissions are owner read and write only (0600).
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(pair->PrivatePem) != pair->PrivatePem.size() || !f.flush())
        return Fail(QStringLiteral("cannot write ") + privatePath);
    f.close();
    // The public key goes to stdout only after the private key has been written and flushed.
    std::printf("%s\n", qPrintable(pair->PublicKeyBase64));
    return 0;
}

// Prints the base64 public key of the private key at privatePath. An encrypted key asks for its
// phrase through ReadPrivateKey.
int PubKey(const QString& privatePath) {
    QString reason;
    const QByteArray pem = ReadPrivateKey(privatePath, reason);
    if (pem.isEmpty())
        return Fail(reason);
    std::printf("%s\n", qPrintable(PublicKeyOfPrivate(pem)));
    return 0;
}

// QSaveFile writes to a temporary file and replaces path only on commit. A failed write leaves any
// earlier file at path as it was.
bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// Writes FILE.sig and then checks it the way verify would. The key is read, and its phrase asked
// for, before the file is read.
int Sign(const QString& privatePath, const QString& file) {
    QByteArray bytes;
    QString keyReason;
    const QByteArray pem = ReadPrivateKey(privatePath, keyReason);
    if (pem.isEmpty())
        return Fail(keyReason);
    if (!ReadAll(file, bytes))
        return Fail(QStringLiteral("cannot read ") + file);
    // An empty signature is reported as a key problem, since ReadPrivateKey has already accepted
    // the PEM.
    const QByteArray signature = SignUpdateBytes(pem, bytes);
    if (signature.isEmpty())
        return Fail(privatePath + QStringLiteral(" holds no Ed25519 private key"));
    if (!WriteWhole(file + QStringLiteral(".sig"), signature))
        return Fail(QStringLiteral("cannot write ") + file + QStringLiteral(".sig"));
    // Checked with the public half, as a client will.
    QString reason;
    // The check uses the public key derived from the same PEM, so a signature that does not verify
    // is caught before the path is printed.
    if (!VerifyUpdateSignature(file, file + QStringLiteral(".sig"), PublicKeyOfPrivate(pem), reason))
        return Fail(reason);
    std::printf("%s.sig\n", qPrintable(file));
    return 0;
}

// The three files a client needs besides the installer, written and checked together: a version file
// signed alone would let an old signed installer pass for the new release.
int Publish(const QString& privatePath, const QString& version, const QString& installer, int validDays) {
    // The version text must parse the way the client parses it.
    if (!ParseVersionText(version).ok)
        return Fail(version + QStringLiteral(" is not a version (6.0.6.0 or 6.0.6)"));
    const QFileInfo info(installer);
    TUpdateConfig config;
    // The installer's file name must equal one platform's installer name exactly. That match also
    // picks the platform's version file name.
    for (int platform : {0, 1})
        if (info.fileName() == UpdateInstallerFileName(platform)) {
            config.InstallerFileName = UpdateInstallerFileName(platform);
            config.VersionFileName = UpdateVersionFileName(platform);
        }
    if (config.InstallerFileName.isEmpty())
        return Fail(QStringLiteral("the installer must be named ") + UpdateInstallerFileName(0) +
                    QStringLiteral(" or ") + UpdateInstallerFileName(1));
    // The installer's folder, ending with '/', is set before the Local*Path calls below, which
    // build the output paths from config.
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
    // The last day is signed with the rest: anyone on the way could otherwise serve this file for ever.
    const QDate expires = QDateTime::currentDateTimeUtc().date().addDays(validDays);
    const QByteArray versionFile = ComposeVersionFile(version, bytes, config.InstallerFileName, expires);
    // The installer's signature, the version file and the version file's signature, written in
    // this order. An empty entry means signing failed and is reported as an unwritable path. Files
    // written before a failure stay on disk.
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
    // The three files are checked together, through the client's routine for a downloaded release.
    // Their paths are printed only when that check finds no reason to refuse them.
    if (const QString reason = VerifyDownloadedRelease(config); !reason.isEmpty())
        return Fail(reason);
    for (const auto& o : outputs)
        std::printf("%s\n", qPrintable(o.path));
    return 0;
}

// A key starting with '@' is read from the named file as Latin-1 text. Otherwise the argument
// itself is the key, in base64 or PEM.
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
    // The file and its .sig are checked separately, so a missing file gets its own message rather
    // than a signature mismatch.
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
    // mid(1) drops the program's name, so args[0] is the command.
    QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")))
        return Help();
    if (args.size() == 2 && args[0] == QLatin1String("genkey"))
        return GenKey(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("pubkey"))
        return PubKey(args[1]);
    if (!args.isEmpty() && args[0] == QLatin1String("publish")) {
        int validDays = DefaultValidDays;
        // The option is looked for anywhere after "publish"; only its first occurrence is read and
        // removed. For example, "publish --valid-days 30 K.pem 6.0.6 X.exe" leaves 4 arguments
        // after the removal.
        const qsizetype option = args.indexOf(QStringLiteral("--valid-days"));
        if (option > 0) {
            bool number = false;
            // An option with no value after it gives 0 days and number false, so it ends in Usage
            // like a non-number.
            validDays = option + 1 < args.size() ? args[option + 1].toInt(&number) : 0;
            if (!number || validDays < 1 || validDays > MaxValidDays)
                return Usage("--valid-days takes a number of days from 1 to 3650");
            args.remove(option, 2);
        }
        // A publish line with the wrong number of arguments falls through the other commands and
        // ends in Usage.
        if (args.size() == 4)
            return Publish(args[1], args[2], args[3], validDays);
    }
    if (args.size() == 3 && args[0] == QLatin1String("sign"))
        return Sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("verify"))
        return Verify(args[1], args[2]);
    // Every argument list not matched above is a command-line mistake, with exit status 2.
    return Usage();
}
