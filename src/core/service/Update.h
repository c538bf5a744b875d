// The update check: a worker downloads the published version file and its detached Ed25519
// signature, compares the version with the running one and, when the published one is newer,
// downloads the installer and its own signature. Files travel over plain HTTP: the version is
// believed only once its signature verifies against the maker's public key (from the build or a
// setting), and the installer is opened only when its signature verifies and its SHA-256 is the one
// the signed version file names, so an old installer that was signed once cannot be passed off as
// the new release. The signed version file also names its platform's installer and the last day it
// may be believed, so a file served under another platform's name, or replayed after its date by
// anyone on the way, is refused rather than read as "up to date".
#pragma once

#include "base/BackgroundTask.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// Why a check failed, shown inside MsgUpdateError: fixed texts, the same in every language. The two
// download failures first, then the reasons a version file or an installer is refused.
inline const QString UpdateMsgCannotCreateLocal = QStringLiteral("- IMPOSSIBILE CREARE IL FILE LOCALE -");
inline const QString UpdateMsgRemoteUnreadable = QStringLiteral("- FILE REMOTO ILLEGGIBILE -");
inline const QString UpdateMsgVersionSignatureMissing =
    QStringLiteral("- FIRMA DIGITALE DEL FILE DI VERSIONE ASSENTE: NESSUN FILE SCARICATO -");
inline const QString UpdateMsgVersionSignatureInvalid =
    QStringLiteral("- FIRMA DIGITALE DEL FILE DI VERSIONE NON VALIDA: NESSUN FILE SCARICATO -");
inline const QString UpdateMsgInstallerNotPublished =
    QStringLiteral("- FILE DI INSTALLAZIONE DIVERSO DA QUELLO DELLA VERSIONE PUBBLICATA: NESSUN FILE AVVIATO -");
inline const QString UpdateMsgSignatureMissing =
    QStringLiteral("- FIRMA DIGITALE DEL FILE DI INSTALLAZIONE ASSENTE: NESSUN FILE AVVIATO -");
inline const QString UpdateMsgSignatureInvalid =
    QStringLiteral("- FIRMA DIGITALE DEL FILE DI INSTALLAZIONE NON VALIDA: NESSUN FILE AVVIATO -");
inline const QString UpdateMsgPublicKeyInvalid =
    QStringLiteral("- CHIAVE PUBBLICA DI AGGIORNAMENTO NON VALIDA: NESSUN FILE AVVIATO -");
// Why a signed version file cannot be believed by this client today (shown in MsgUpdateCannotCheck).
inline const QString UpdateMsgVersionFileExpired = QStringLiteral("- FILE DI VERSIONE SCADUTO -");
inline const QString UpdateMsgVersionFileUndated =
    QStringLiteral("- FILE DI VERSIONE SENZA UNA DATA DI SCADENZA VALIDA -");
inline const QString UpdateMsgVersionFileOtherPlatform =
    QStringLiteral("- FILE DI VERSIONE NON DESTINATO A QUESTO SISTEMA -");

// UpdateResult, one byte on the wire of the completion table.
enum class TUpdateResult : uint8_t {
    Downloaded = 0,        // newer version, installer and valid signatures downloaded
    VersionFileFailed = 1, // no usable key, or the version file's download or signature failed: UpdateMessage
    VersionUnreadable = 2, // signed, but no readable version
    UpToDate = 3,
    InstallerFailed = 4, // the installer's download, signature or digest failed: UpdateMessage tells why
    // Signed, but past its last day, without one, or not naming this platform's installer: whether an
    // update exists is unknown (UpdateMessage tells why). Never read as up to date.
    CannotCheck = 5,
};

// The update values the worker fills; handed to the main thread in the completion step.
struct TUpdateValues {
    TUpdateResult UpdateResult = TUpdateResult::VersionFileFailed;
    QString UpdateMessage;
    QString RemoteVersionText;
    int64_t RemoteVersionNumber = 0;
};

// Where the files are and what they are called; each platform publishes its own pair.
struct TUpdateConfig {
    QString FolderUrl;        // ends with '/'
    QString VersionFileName;  // "VersCLIENT_WIN.txt", "VersCLIENT_LINUX.txt"
    QString InstallerFileName;
    QString LocalFolder;      // this user's own folder, ends with '/'
    QString PublicKey;        // base64 of the 32-byte key, or PEM
    int64_t VersionNumber = 0;
    // Today's date in UTC, against the version file's last day; empty: the system clock.
    std::function<QDate()> TodayUtc;

    QString LocalVersionPath() const { return LocalFolder + VersionFileName; }
    QString LocalVersionSignaturePath() const { return LocalVersionPath() + QStringLiteral(".sig"); }
    QString LocalInstallerPath() const { return LocalFolder + InstallerFileName; }
    QString LocalSignaturePath() const { return LocalInstallerPath() + QStringLiteral(".sig"); }
};

// File names of a platform index (0 Windows, 1 Linux).
QString UpdateVersionFileName(int platformIndex);
QString UpdateInstallerFileName(int platformIndex);
// "http://host/Public/AppUpdate/" from the web host setting (with or without a scheme).
QString UpdateFolderUrl(const QString& webHost);
// The configuration of this run: shared state, settings and this user's cache folder.
TUpdateConfig CurrentUpdateConfig();

// Creates the folder for this user only (mode 0700) and refuses one that another user could write
// into or that is a link elsewhere.
bool EnsurePrivateFolder(const QString& folder);

using TDownloadProgress = std::function<void(qint64 received, qint64 total)>;
struct TDownloadOptions {
    qint64 MaxBytes = qint64(1) << 30; // a bigger body is a broken or hostile server
    int TransferTimeoutMs = 30000;     // no byte for this long ends the transfer
    TDownloadProgress Progress;
    const std::atomic<bool>* Cancel = nullptr;
};

// HTTP GET into a file created anew; empty on success, else one of the two download texts.
// Runs its own event loop: call it on a worker thread (or the main thread of a test).
QString DownloadFile(const QString& url, const QString& localPath, const TDownloadOptions& options = {});
// The first line of the file as the published version.
bool ReadRemoteVersion(const QString& localPath, QString& remoteVersionText, int64_t& remoteVersionNumber);
// The version file as the maker publishes it, three lines:
//   6.0.6.0
//   <SHA-256 of the installer, 64 hex digits>  Tavrix-CLIENT-LINUX.deb
//   expires 2025-09-30
// Older clients read the first line only (and the digest at the start of the second).

// The second line's SHA-256 of the installer in 64 hex digits. Empty when there is none.
QByteArray ReadInstallerDigest(const QString& localVersionPath);
// The installer's file name after the digest and its blanks on the second line, as sha256sum prints
// it (its '*' of binary mode dropped). Empty when the line has no digest or no name.
QString ReadInstallerName(const QString& localVersionPath);
// The date of the third line, "expires YYYY-MM-DD" (UTC): the last day the file may be believed.
// Invalid when the line is missing or is not exactly that.
QDate ReadVersionExpiry(const QString& localVersionPath);
// Today in UTC for this configuration (its clock, or the system's).
QDate UpdateTodayUtc(const TUpdateConfig& config);
// Whether the downloaded version file, its signature already checked, is meant for this client
// today: it names this platform's installer and its last day is today or later. Empty when it is,
// else why not.
QString CheckVersionFileFor(const TUpdateConfig& config);
// A version file as the maker publishes it.
QByteArray ComposeVersionFile(const QString& versionText, const QByteArray& installerBytes,
                              const QString& installerName, const QDate& expires);
// The whole check, on the worker thread. Nothing is fetched without a usable public key, and nothing
// after the version file unless its signature verifies.
TUpdateResult CheckForUpdate(const TUpdateConfig& config, TUpdateValues& values,
                             const TDownloadOptions& installerOptions = {});

// --- signatures

// The public key from its setting text: base64 of the raw 32 bytes, base64 DER, or PEM.
// Empty text when the key is usable, else why not.
QString CheckUpdatePublicKey(const QString& keyText);
// True when signature holds a valid Ed25519 signature of the file's bytes; reason says why not, in the
// words for an installer or for a version file.
enum class TSignedFile { Installer, VersionFile };
bool VerifyUpdateSignature(const QString& filePath, const QString& signaturePath, const QString& publicKeyText,
                           QString& reason, TSignedFile kind = TSignedFile::Installer);
// The downloaded release as a whole, as it lies in the local folder: the version file's signature,
// that file meant for this client today, the installer's signature, and the installer's SHA-256
// against the one the version file names. Empty when all hold, else why not.
QString VerifyDownloadedRelease(const TUpdateConfig& config);

// Signing, for the release tool and the tests.
struct TUpdateKeyPair {
    QByteArray PrivatePem;
    QString PublicKeyBase64; // the value of the setting
};
std::optional<TUpdateKeyPair> GenerateUpdateKeyPair();
// The 64-byte detached signature of the bytes; empty on failure.
QByteArray SignUpdateBytes(const QByteArray& privatePem, const QByteArray& bytes);
QString PublicKeyOfPrivate(const QByteArray& privatePem);

// --- starting the installer

// Opens the installer: the Windows build runs it, the Linux build opens it with the desktop's
// handler for its kind. True when started; error says why not.
using TInstallerStarter = std::function<bool(const QString& path, QString& error)>;
TInstallerStarter DefaultInstallerStarter();

// Verifies the release again right before the start (the files could have changed since the
// check), then starts the installer. Nothing is started that does not verify.
struct TLaunchOutcome {
    bool Started = false;
    QString Error;
};
TLaunchOutcome StartVerifiedInstaller(const TUpdateConfig& config, const TInstallerStarter& start);

// --- the worker

// One check off the main thread; the completion step runs with its values on the thread of
// `owner` while the owner lives, once the check is through. Progress of the installer download is
// the signal DownloadProgress, on the same thread. Destroying the worker cancels and joins it; the
// owner destroys it before it goes itself.
class TUpdateThread : public QObject {
    Q_OBJECT
public:
    using TCompletion = std::function<void(const TUpdateValues&)>;
    TUpdateThread(TUpdateConfig config, QObject* owner, TCompletion completion);

    void Start();
    // The check is through and its completion has run (or was skipped).
    bool Finished() const { return FTask.Finished(); }
    // Ends a download under way and skips the completion step (the owner is going away).
    void Cancel() { FTask.RequestStop(); }

Q_SIGNALS:
    void DownloadProgress(qint64 received, qint64 total);
    // Through, after the completion (or instead of it).
    void Ended();

private:
    void Run();

    TUpdateConfig FConfig;
    TCompletion FCompletion;
    TUpdateValues FValues;
    // Last: cancelled and joined before the fields above go.
    TBackgroundTask FTask;
};
