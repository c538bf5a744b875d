/*
 * Checks a web folder for a newer client release, then downloads and verifies it with Ed25519
 * signatures through OpenSSL, and holds the publisher's helpers that make keys, sign files and
 * compose the version file. CheckForUpdate drives the client side: it ensures a private local
 * folder, fetches the version file and its signature, verifies them, reads the version, checks the
 * file's expiry and platform name, and only when the remote version is newer fetches the installer
 * and its signature. VerifyDownloadedRelease repeats every check, and StartVerifiedInstaller calls
 * it again just before the installer is opened. TUpdateThread runs the check on a background task,
 * posts progress to its owner and hands the result to a completion callback.
 */
#include "Update.h"

#include "base/SharedState.h"
#include "base/TextRules.h"
#include "base/ProgramLaunch.h"
#include "service/UpdateOutcomeLog.h"
#include "service/WebExchange.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Some web servers of schools' providers answer browsers only.
const QByteArray UserAgent = QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko");
// Caps both the version-file download and the bytes VersionFileLine reads back, so a line beyond
// 64 KiB is never seen.
constexpr qint64 MaxVersionFileBytes = 64 * 1024;
// A proper signature file holds 64 bytes, so the 4 KiB cap leaves room while stopping large
// replies early.
constexpr qint64 MaxSignatureFileBytes = 4 * 1024;
// The fixed sizes of an Ed25519 signature and raw public key; every size check below compares
// against them exactly.
constexpr qint64 Ed25519SignatureBytes = 64;
constexpr qint64 Ed25519KeyBytes = 32;
// A SHA-256 digest is 32 bytes, which is 64 hex digits.
constexpr qsizetype Sha256HexDigits = 64;
// Bounds the read of the version file's first line, so one endless line cannot fill memory.
constexpr qint64 MaxVersionLineBytes = 4096;

// Deleters for std::unique_ptr, so every early return below frees its OpenSSL object.
struct TPkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TMdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct TBioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;

// Accepts PEM text, base64 of a raw 32-byte key, or base64 of a DER public key. It returns null on
// empty text, bad base64, a parse failure, or any key that is not Ed25519.
TPkey LoadPublicKey(const QString& keyText) {
    const QByteArray text = keyText.trimmed().toLatin1();
    if (text.isEmpty())
        return nullptr;
    TPkey key;
    // The PEM marker alone chooses the branch; any text without it is treated as base64.
    if (text.contains("-----BEGIN")) {
        std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(text.constData(), int(text.size())));
        if (bio)
            key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    } else {
        // With AbortOnBase64DecodingErrors, a stray character yields no value at all rather than
        // being skipped into a different key.
        const auto decoded =
            QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return nullptr;
        const QByteArray& raw = *decoded;
        // Exactly 32 decoded bytes (44 base64 characters) are taken as a raw Ed25519 key; any
        // other length is tried as DER.
        if (raw.size() == Ed25519KeyBytes) {
            key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                  reinterpret_cast<const unsigned char*>(raw.constData()),
                                                  size_t(raw.size())));
        } else {
            // d2i_PUBKEY moves the pointer it is given, so a separate pointer is passed and raw
            // stays untouched.
            const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
            key.reset(d2i_PUBKEY(nullptr, &p, long(raw.size())));
        }
    }
    // Any other kind of key would verify with another algorithm: only Ed25519 is accepted.
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

// Reads an unencrypted PEM private key, since no password callback is given, and keeps it only if
// it is Ed25519.
TPkey LoadPrivateKey(const QByteArray& pem) {
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    TPkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

// Gives the raw 32-byte key as base64, the form LoadPublicKey's 32-byte branch reads back. It
// returns empty if OpenSSL fails or reports another length.
QString PublicKeyBase64(EVP_PKEY* key) {
    unsigned char raw[Ed25519KeyBytes];
    size_t len = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof raw)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(len)).toBase64());
}

// Ed25519 hashes internally, so no digest is named at init. The result is true only when
// EVP_DigestVerify returns exactly 1.
bool VerifyBytes(EVP_PKEY* key, const uchar* data, qint64 size, const QByteArray& signature) {
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    // An empty file has no mapping, so the call gets this byte's address with length 0 instead of
    // a null data pointer.
    static const uchar empty = 0;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const uchar*>(signature.constData()), size_t(signature.size()),
                            size > 0 ? data : &empty, size_t(size)) == 1;
}

// Returns empty if the file cannot be opened or read. The empty result never equals a 32-byte
// published digest, so the caller's comparison fails.
QByteArray FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// Strips any mix of trailing CR and LF, so a CRLF file reads the same as an LF one.
QByteArray WithoutLineEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

// --- names and places

QString UpdateVersionFileName(int platformIndex) {
    // Index 1 selects the Linux names; every other value, including unknown ones, falls to
    // Windows.
    return platformIndex == 1 ? QStringLiteral("VersCLIENT_LINUX.txt") : QStringLiteral("VersCLIENT_WIN.txt");
}

QString UpdateInstallerFileName(int platformIndex) {
    return platformIndex == 1 ? QStringLiteral("Tavrix-CLIENT-LINUX.deb") : QStringLiteral("Tavrix-CLIENT-WIN.exe");
}

QString UpdateFolderUrl(const QString& webHost) {
    QString host = webHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (!host.contains(QLatin1String("://")))
        host = QStringLiteral("http://") + host;
    return host + QStringLiteral("/Public/AppUpdate/");
}

// Joins the shared state and the settings into one value, so later steps do not read globals that
// might change mid-check.
TUpdateConfig CurrentUpdateConfig() {
    const TSharedState& s = Shared();
    TUpdateConfig c;
    c.FolderUrl = UpdateFolderUrl(Settings().WebHost);
    c.VersionFileName = UpdateVersionFileName(s.PlatformIndex);
    c.InstallerFileName = UpdateInstallerFileName(s.PlatformIndex);
    // This user's cache, not the shared temporary folder: nobody else may swap the installer.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // With no cache location, the program's data folder holds the update instead.
    if (cache.isEmpty())
        cache = s.DataFolder;
    // The folder path always ends in a slash.
    c.LocalFolder = QDir(cache).absoluteFilePath(s.SuiteName + QStringLiteral(" CL/Update")) + QLatin1Char('/');
    c.PublicKey = Settings().UpdatePublicKey;
    c.VersionNumber = s.VersionNumber;
    return c;
}

// On Unix, an existing folder is accepted only if lstat shows a real directory owned by the
// effective user; its mode is then forced to 0700. Elsewhere the folder is only created.
bool EnsurePrivateFolder(const QString& folder) {
    QString path = QDir::cleanPath(folder);
    const QString parent = QFileInfo(path).absolutePath();
    // Only the last component is made private; parents get default permissions.
    if (!QDir().mkpath(parent))
        return false;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is tolerated because the lstat check below then decides whether the existing entry is
    // acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat: a link placed here by someone else is not followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // A folder at 0755, for example, is tightened to 0700; if chmod fails, the folder is refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
#else
    return QDir().mkpath(path);
#endif
}

// --- downloads

QString DownloadFile(const QString& url, const QString& localPath, const TDownloadOptions& options) {
    // Created anew: removed first, then opened exclusively, so an old file or a link left in its
    // place is never written through.
    QFile::remove(localPath);
    QFile file(localPath);
    // NewOnly fails if anything still exists at the path after the removal above; the new file is
    // readable and writable by its owner only.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return UpdateMsgCannotCreateLocal;

    // Without the web module nothing is fetched: the same failure as a site out of reach.
    const std::unique_ptr<IWebExchange> web = LoadWebExchange(WebModuleFolder());
    // A missing web module is reported as an unreadable remote file, so callers handle one failure
    // kind.
    if (!web)
        return UpdateMsgRemoteUnreadable;
    TWebRequest request;
    request.Url = QUrl(url);
    request.UserAgent = UserAgent;
    request.TransferTimeoutMs = options.TransferTimeoutMs;

    // The chunk hook sets these flags, and the outcome below is decided from them rather than from
    // the hook's return value.
    bool tooBig = false;
    bool writeFailed = false;
    qint64 written = 0;
    TWebHooks hooks;
    hooks.Chunk = [&](const QByteArray& chunk) {
        // The size is checked before writing, so the file never exceeds MaxBytes. With MaxBytes
        // 4096, 4000 bytes written and a 200-byte chunk, tooBig is set and none of that chunk is
        // written.
        if (written + chunk.size() > options.MaxBytes) {
            tooBig = true;
            return false;
        }
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        written += chunk.size();
        return true;
    };
    hooks.Progress = options.Progress;
    if (options.Cancel)
        hooks.Abort = [cancel = options.Cancel] { return cancel->load(); };
    const TWebOutcome outcome = web->Run(request, hooks);
    const qint64 announced = outcome.ContentLength;
    // The length is compared only when the server announced a positive length: 1000 announced and
    // 900 written fails, while an unannounced length passes if the status is 200.
    const bool failed = outcome.NetworkError || outcome.Status != 200 || (announced > 0 && written != announced) ||
                        tooBig;
    // Flushing before close makes a buffered write error count as a local failure.
    if (!file.flush())
        writeFailed = true;
    file.close();
    // A local write failure outranks any remote failure; an empty string means success.
    if (writeFailed)
        return UpdateMsgCannotCreateLocal;
    return failed ? UpdateMsgRemoteUnreadable : QString();
}

// Only the first line is read; remoteVersionText is filled even when parsing fails, so callers can
// show what was received.
bool ReadRemoteVersion(const QString& localPath, QString& remoteVersionText, int64_t& remoteVersionNumber) {
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray line = WithoutLineEnd(file.readLine(MaxVersionLineBytes));
    file.close();
    if (line.startsWith("\xEF\xBB\xBF")) // editors on Windows write a byte-order mark
        line.remove(0, 3);
    remoteVersionText = QString::fromUtf8(line);
    const TVersionParse v = ParseVersionText(remoteVersionText);
    if (!v.ok)
        return false;
    remoteVersionNumber = v.number;
    return true;
}

namespace {

// Line `index` (0 first) of the version file without its line end; empty when the file has no such
// line. Only as much of the file is read as a download may bring.
QByteArray VersionFileLine(const QString& localVersionPath, int index) {
    QFile file(localVersionPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(MaxVersionFileBytes);
    file.close();
    qsizetype start = 0;
    // Skips index line feeds; if one is missing, the requested line does not exist and the result
    // is empty.
    for (int i = 0; i < index; ++i) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0)
            return {};
        start = lf + 1;
    }
    const qsizetype lf = bytes.indexOf('\n', start);
    // With no following LF, mid(start, -1) takes the last line to the end of the bytes read.
    return WithoutLineEnd(bytes.mid(start, lf < 0 ? -1 : lf - start));
}

// The cast avoids passing a negative char to std::isspace, which is undefined for such values.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The second line split into its digest (hex, unchecked) and what follows it after the blanks.
void SplitDigestLine(const QByteArray& line, QByteArray& hex, QByteArray& rest) {
    const QByteArray trimmed = line.trimmed();
    qsizetype end = 0;
    // The digest ends at the first blank; the following loop skips the whole run of blanks, so
    // "<hex>  *name" gives the hex and "*name".
    while (end < trimmed.size() && !IsBlank(trimmed[end]))
        ++end;
    hex = trimmed.left(end);
    qsizetype from = end;
    while (from < trimmed.size() && IsBlank(trimmed[from]))
        ++from;
    rest = trimmed.mid(from);
}

// Exactly 64 hex digits, in either case; a longer or shorter token is refused.
bool IsSha256Hex(const QByteArray& hex) {
    if (hex.size() != Sha256HexDigits)
        return false;
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

// Returns 32 raw bytes, or empty when the second line's first token is not a SHA-256 hex digest.
QByteArray ReadInstallerDigest(const QString& localVersionPath) {
    QByteArray hex, rest;
    SplitDigestLine(VersionFileLine(localVersionPath, 1), hex, rest);
    return IsSha256Hex(hex) ? QByteArray::fromHex(hex) : QByteArray();
}

// The name is returned only when the same line carries a well-formed digest, so a name on a
// malformed line never matches.
QString ReadInstallerName(const QString& localVersionPath) {
    QByteArray hex, rest;
    SplitDigestLine(VersionFileLine(localVersionPath, 1), hex, rest);
    if (!IsSha256Hex(hex))
        return {};
    if (rest.startsWith('*')) // sha256sum's mark of binary mode
        rest.remove(0, 1);
    return QString::fromUtf8(rest);
}

QDate ReadVersionExpiry(const QString& localVersionPath) {
    // Exactly "expires YYYY-MM-DD": a file the tool did not write is not guessed at.
    const QByteArray line = VersionFileLine(localVersionPath, 2).trimmed();
    static const QByteArray word = QByteArrayLiteral("expires ");
    // "expires " is 8 characters, so the line must be exactly 18 long; any trailing text or a
    // shorter date is rejected.
    if (line.size() != word.size() + 10 || !line.startsWith(word))
        return {};
    const QByteArray date = line.mid(word.size());
    for (qsizetype i = 0; i < date.size(); ++i) {
        // Positions 4 and 7 must be dashes and every other position a digit, matching YYYY-MM-DD.
        const bool dash = i == 4 || i == 7;
        if (dash ? date[i] != '-' : !std::isdigit(static_cast<unsigned char>(date[i])))
            return {};
    }
    // QDate refuses a day the month does not have.
    return QDate(date.left(4).toInt(), date.mid(5, 2).toInt(), date.mid(8, 2).toInt());
}

// A TodayUtc hook, when set, replaces the clock so the expiry check can be driven with a chosen
// day.
QDate UpdateTodayUtc(const TUpdateConfig& config) {
    return config.TodayUtc ? config.TodayUtc() : QDateTime::currentDateTimeUtc().date();
}

QString CheckVersionFileFor(const TUpdateConfig& config) {
    // Without a last day an old signed file could be replayed for ever. Checked first: it is what a
    // file of the earlier two-line format lacks.
    const QDate expires = ReadVersionExpiry(config.LocalVersionPath());
    if (!expires.isValid())
        return UpdateMsgVersionFileUndated;
    const QDate today = UpdateTodayUtc(config);
    // An invalid day counts as expired. The last day itself still passes, since only a later day
    // is refused.
    if (!today.isValid() || today > expires)
        return UpdateMsgVersionFileExpired;
    // Every platform's files are signed with the one key: only the name tells them apart.
    if (config.InstallerFileName.isEmpty() || ReadInstallerName(config.LocalVersionPath()) != config.InstallerFileName)
        return UpdateMsgVersionFileOtherPlatform;
    return {};
}

// Writes the three lines the readers expect: the version, the digest and name separated by two
// spaces as sha256sum prints them, and the expiry. toHex gives lower-case digits, which
// IsSha256Hex accepts.
QByteArray ComposeVersionFile(const QString& versionText, const QByteArray& installerBytes,
                              const QString& installerName, const QDate& expires) {
    return versionText.toUtf8() + '\n' +
           QCryptographicHash::hash(installerBytes, QCryptographicHash::Sha256).toHex() + "  " +
           installerName.toUtf8() + '\n' + "expires " + expires.toString(Qt::ISODate).toLatin1() + '\n';
}

// Every exit stores its result in values.UpdateResult and returns it; UpdateMessage carries the
// reason, and is left empty on a VersionUnreadable or UpToDate result.
TUpdateResult CheckForUpdate(const TUpdateConfig& config, TUpdateValues& values,
                             const TDownloadOptions& installerOptions) {
    values.UpdateMessage.clear();
    // Without a key nothing downloaded could be believed: nothing is fetched.
    values.UpdateMessage = CheckUpdatePublicKey(config.PublicKey);
    if (!values.UpdateMessage.isEmpty())
        return values.UpdateResult = TUpdateResult::VersionFileFailed;
    if (!EnsurePrivateFolder(config.LocalFolder)) {
        values.UpdateMessage = UpdateMsgCannotCreateLocal;
        return values.UpdateResult = TUpdateResult::VersionFileFailed;
    }
    // The version file gets a 64 KiB cap and no progress hook, but shares the caller's cancel flag
    // and timeout.
    TDownloadOptions small;
    small.MaxBytes = MaxVersionFileBytes;
    small.Cancel = installerOptions.Cancel;
    small.TransferTimeoutMs = installerOptions.TransferTimeoutMs;
    // Signature downloads use the 4 KiB cap, the same timeout, no progress hook and the same
    // cancel flag.
    const TDownloadOptions signatureOptions{MaxSignatureFileBytes, installerOptions.TransferTimeoutMs, {},
                                            small.Cancel};
    // Old signatures must never pair with new files.
    QFile::remove(config.LocalVersionSignaturePath());
    // The installer's old signature goes too: it is fetched again only after a fresh version file.
    QFile::remove(config.LocalSignaturePath());
    values.UpdateMessage = DownloadFile(config.FolderUrl + config.VersionFileName, config.LocalVersionPath(), small);
    if (!values.UpdateMessage.isEmpty())
        return values.UpdateResult = TUpdateResult::VersionFileFailed;
    // The version is believed only once its file is the maker's: a forged line could otherwise make
    // the check fetch whatever installer the network serves.
    const QString versionSignatureMessage =
        DownloadFile(config.FolderUrl + config.VersionFileName + QStringLiteral(".sig"),
                     config.LocalVersionSignaturePath(), signatureOptions);
    QString versionReason;
    // A remote failure becomes "signature missing", which is more useful to the student; a local
    // write failure keeps its own message.
    if (!versionSignatureMessage.isEmpty())
        versionReason = versionSignatureMessage == UpdateMsgRemoteUnreadable ? UpdateMsgVersionSignatureMissing
                                                                             : versionSignatureMessage;
    else
        VerifyUpdateSignature(config.LocalVersionPath(), config.LocalVersionSignaturePath(), config.PublicKey,
                              versionReason, TSignedFile::VersionFile);
    if (!versionReason.isEmpty()) {
        values.UpdateMessage = versionReason;
        return values.UpdateResult = TUpdateResult::VersionFileFailed;
    }
    // Reaching here leaves UpdateMessage empty from the successful download, so VersionUnreadable
    // carries no message.
    if (!ReadRemoteVersion(config.LocalVersionPath(), values.RemoteVersionText, values.RemoteVersionNumber))
        return values.UpdateResult = TUpdateResult::VersionUnreadable;
    // A genuine file of another platform or of an earlier day says nothing about this client's
    // release today: not "up to date", and no installer of it is fetched.
    values.UpdateMessage = CheckVersionFileFor(config);
    if (!values.UpdateMessage.isEmpty())
        return values.UpdateResult = TUpdateResult::CannotCheck;
    // Equal versions count as up to date: local 5 against remote 5 stops here, and no installer is
    // fetched.
    if (config.VersionNumber >= values.RemoteVersionNumber)
        return values.UpdateResult = TUpdateResult::UpToDate;

    // The installer uses the caller's options, so its size cap, progress reports and cancel flag
    // apply only here.
    values.UpdateMessage =
        DownloadFile(config.FolderUrl + config.InstallerFileName, config.LocalInstallerPath(), installerOptions);
    if (!values.UpdateMessage.isEmpty()) {
        // Part of an installer is no installer: nobody should open it by hand.
        QFile::remove(config.LocalInstallerPath());
        return values.UpdateResult = TUpdateResult::InstallerFailed;
    }
    const QString signatureMessage =
        DownloadFile(config.FolderUrl + config.InstallerFileName + QStringLiteral(".sig"), config.LocalSignaturePath(),
                     signatureOptions);
    QString reason;
    // The same mapping as for the version signature. On success, VerifyDownloadedRelease checks
    // the version file's signature again, then the installer's signature and its digest.
    if (!signatureMessage.isEmpty())
        reason = signatureMessage == UpdateMsgRemoteUnreadable ? UpdateMsgSignatureMissing : signatureMessage;
    else
        reason = VerifyDownloadedRelease(config);
    if (!reason.isEmpty()) {
        // Nobody should open an unverified installer by hand either.
        QFile::remove(config.LocalInstallerPath());
        values.UpdateMessage = reason;
        return values.UpdateResult = TUpdateResult::InstallerFailed;
    }
    return values.UpdateResult = TUpdateResult::Downloaded;
}

// --- signatures

QString CheckUpdatePublicKey(const QString& keyText) {
    // Reuses the loader, so a key this check accepts is exactly one that verification can use.
    return LoadPublicKey(keyText) ? QString() : UpdateMsgPublicKeyInvalid;
}

// The kind only chooses which missing or invalid message is reported; the checks are the same for
// both files.
bool VerifyUpdateSignature(const QString& filePath, const QString& signaturePath, const QString& publicKeyText,
                           QString& reason, TSignedFile kind) {
    reason.clear();
    const bool installer = kind == TSignedFile::Installer;
    const QString& missing = installer ? UpdateMsgSignatureMissing : UpdateMsgVersionSignatureMissing;
    const QString& invalid = installer ? UpdateMsgSignatureInvalid : UpdateMsgVersionSignatureInvalid;
    const TPkey key = LoadPublicKey(publicKeyText);
    if (!key) {
        reason = UpdateMsgPublicKeyInvalid;
        return false;
    }
    QFile sigFile(signaturePath);
    if (!sigFile.open(QIODevice::ReadOnly)) {
        reason = missing;
        return false;
    }
    // Reading one byte beyond 64 catches oversized files: 65 bytes reads as invalid, 0 bytes as
    // missing.
    const QByteArray signature = sigFile.read(Ed25519SignatureBytes + 1);
    sigFile.close();
    if (signature.isEmpty()) {
        reason = missing;
        return false;
    }
    QFile file(filePath);
    if (signature.size() != Ed25519SignatureBytes || !file.open(QIODevice::ReadOnly)) {
        reason = invalid;
        return false;
    }
    // Ed25519 signs the whole message in one pass: the file is mapped, not copied.
    const qint64 size = file.size();
    // If mapping fails, the whole file is read into copy, which must outlive the verification that
    // uses data.
    uchar* data = size > 0 ? file.map(0, size) : nullptr;
    QByteArray copy;
    if (size > 0 && !data) {
        copy = file.readAll();
        data = reinterpret_cast<uchar*>(copy.data());
    }
    // A zero-size file is still verified as an empty message against the signature.
    const bool ok = (size == 0 || data) && VerifyBytes(key.get(), data, size, signature);
    file.close();
    if (!ok)
        reason = invalid;
    return ok;
}

// Runs in order: version signature, date and platform, installer signature, then the digest. The
// first failure's message is returned, and an empty string means the release passed.
QString VerifyDownloadedRelease(const TUpdateConfig& config) {
    QString reason;
    if (!VerifyUpdateSignature(config.LocalVersionPath(), config.LocalVersionSignaturePath(), config.PublicKey, reason,
                               TSignedFile::VersionFile))
        return reason;
    // Checked again at the start: the student may answer after the file's last day.
    if (const QString notForUs = CheckVersionFileFor(config); !notForUs.isEmpty())
        return notForUs;
    if (!VerifyUpdateSignature(config.LocalInstallerPath(), config.LocalSignaturePath(), config.PublicKey, reason,
                               TSignedFile::Installer))
        return reason;
    // Each release is signed on its own: only the digest in the signed version file ties this
    // installer to the version the student was told about.
    const QByteArray published = ReadInstallerDigest(config.LocalVersionPath());
    // An empty published digest is refused too, so a version file without a well-formed digest
    // line never approves an installer.
    if (published.isEmpty() || FileSha256(config.LocalInstallerPath()) != published)
        return UpdateMsgInstallerNotPublished;
    return {};
}

// Writes the private key as unencrypted PEM, since no cipher is given, and the public key as
// base64 of its raw 32 bytes. Any failure yields no pair.
std::optional<TUpdateKeyPair> GenerateUpdateKeyPair() {
    TPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return std::nullopt;
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* bytes = nullptr;
    // The returned pointer belongs to the BIO, so the bytes are copied into PrivatePem before the
    // BIO is freed.
    const long len = BIO_get_mem_data(bio.get(), &bytes);
    TUpdateKeyPair pair;
    pair.PrivatePem = QByteArray(bytes, int(len));
    pair.PublicKeyBase64 = PublicKeyBase64(key.get());
    if (pair.PublicKeyBase64.isEmpty())
        return std::nullopt;
    return pair;
}

// Returns exactly 64 signature bytes, or empty if the key cannot be read, is not Ed25519, or
// signing fails.
QByteArray SignUpdateBytes(const QByteArray& privatePem, const QByteArray& bytes) {
    const TPkey key = LoadPrivateKey(privatePem);
    if (!key)
        return {};
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(int(Ed25519SignatureBytes), '\0');
    size_t len = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<uchar*>(signature.data()), &len,
                       reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size())) != 1 ||
        len != size_t(Ed25519SignatureBytes))
        return {};
    return signature;
}

// Gives the same base64 form GenerateUpdateKeyPair stores, so a saved private key can be matched
// with the configured public key.
QString PublicKeyOfPrivate(const QByteArray& privatePem) {
    const TPkey key = LoadPrivateKey(privatePem);
    return key ? PublicKeyBase64(key.get()) : QString();
}

// --- starting the installer

TInstallerStarter DefaultInstallerStarter() {
    // On failure, each branch fills error with a message naming the path and returns false.
    return [](const QString& path, QString& error) {
        // Exam mode: the school's package brings updates; no installer opens over a test.
        if (!OutsideProgramsAllowed()) {
            error = QStringLiteral("exam mode starts no program: ") + path;
            return false;
        }
#ifdef Q_OS_WIN
        // Windows runs the installer directly through RunProgramAndWait.
        if (!RunProgramAndWait(path, false)) {
            error = QStringLiteral("cannot start ") + path;
            return false;
        }
        return true;
#else
        // A package or an archive: the desktop's handler for that kind of file takes it from here.
        if (!OpenFileWithShell(path)) {
            error = QStringLiteral("no program of this desktop opens ") + path;
            return false;
        }
        return true;
#endif
    };
}

// Verifies the files again right before launch, so a change since the download is caught. Started
// stays false whenever Error is set before the start callback runs.
TLaunchOutcome StartVerifiedInstaller(const TUpdateConfig& config, const TInstallerStarter& start) {
    TLaunchOutcome out;
    out.Error = VerifyDownloadedRelease(config);
    if (!out.Error.isEmpty())
        return out;
    // An empty starter is reported as an error rather than called.
    if (!start) {
        out.Error = QStringLiteral("no way to start ") + config.LocalInstallerPath();
        return out;
    }
    out.Started = start(config.LocalInstallerPath(), out.Error);
    return out;
}

// --- the worker

TUpdateThread::TUpdateThread(TUpdateConfig config, QObject* owner, TCompletion completion)
    : FConfig(std::move(config)), FCompletion(std::move(completion)), FTask(owner) {
    // The task's Ended signal is passed on as this object's own Ended signal.
    connect(&FTask, &TBackgroundTask::Ended, this, &TUpdateThread::Ended);
}

void TUpdateThread::Start() {
    // The second callback hands FValues, which Run writes last, to the completion callback unless
    // a stop was requested.
    FTask.Start([this] { Run(); },
                [this] {
                    if (!FTask.StopRequested() && FCompletion)
                        FCompletion(FValues);
                });
}

// Results are built in a local and published to FValues only at the end.
void TUpdateThread::Run() {
    TUpdateValues values;
    // Nothing may leave a thread as an exception.
    try {
        TDownloadOptions options;
        // The task's stop flag doubles as the download cancel flag, so a stop request also ends a
        // transfer in progress.
        options.Cancel = FTask.StopFlag();
        options.Progress = [this](qint64 received, qint64 total) {
            // Progress is posted to the owner rather than emitted here, so receivers get it
            // outside the worker thread.
            FTask.PostToOwner([this, received, total] { Q_EMIT DownloadProgress(received, total); });
        };
        CheckForUpdate(FConfig, values, options);
    } catch (...) {
        // Any exception is reported as a failed version-file fetch with the remote-unreadable
        // message.
        values.UpdateResult = TUpdateResult::VersionFileFailed;
        values.UpdateMessage = UpdateMsgRemoteUnreadable;
    }
    // The library keeps state per thread: given back before the thread ends.
    OPENSSL_thread_stop();
    FValues = values;
    // The outcome is logged only when the check was not stopped and someone awaits it.
    if (!FTask.StopRequested() && FCompletion)
        LogUpdateOutcome(FConfig, values);
}
