/*
 * Turns a finished update check into one English line of the client log. Reason translates the
 * fixed Italian message texts from Update.h into plain English, and LogUpdateOutcome picks a
 * sentence for the result and fills in the published version, the update folder and that reason.
 */
#include "service/UpdateOutcomeLog.h"

#include "base/ClientLog.h"
#include "base/SharedState.h"

#include <QUrl>

namespace {

// The messages the window shows are fixed Italian texts; the log says them in plain English.
QString Reason(const QString& message) {
    // Holds references to the message constants, not copies; each is compared by its text.
    const struct {
        const QString& message;
        const char* reason;
    } reasons[] = {
        {UpdateMsgCannotCreateLocal, "the local file cannot be created"},
        {UpdateMsgRemoteUnreadable, "the web server's file cannot be read"},
        {UpdateMsgVersionSignatureMissing, "the version file's signature is missing"},
        {UpdateMsgVersionSignatureInvalid, "the version file's signature is not valid"},
        {UpdateMsgInstallerNotPublished, "the installer is not the one the signed version file names"},
        {UpdateMsgSignatureMissing, "the installer's signature is missing"},
        {UpdateMsgSignatureInvalid, "the installer's signature is not valid"},
        {UpdateMsgPublicKeyInvalid, "no valid update key is set up for this copy"},
        {UpdateMsgVersionFileExpired, "the version file is past its last day"},
        {UpdateMsgVersionFileUndated, "the version file has no valid last day"},
        {UpdateMsgVersionFileOtherPlatform, "the version file names another platform's installer"},
    };
    // A plain scan of the table; the first text that matches gives the reason.
    for (const auto& r : reasons)
        if (message == r.message)
            return QString::fromLatin1(r.reason);
    // A text not in the table reaches the log unchanged.
    return message;
}

} // namespace

void LogUpdateOutcome(const TUpdateConfig& config, const TUpdateValues& values) {
    const QString from = QUrl(config.FolderUrl).toString(QUrl::RemoveUserInfo);
    QString text;
    // Each of the six results has its own sentence; only the failure results add the translated
    // reason.
    switch (values.UpdateResult) {
    case TUpdateResult::Downloaded:
        text = QStringLiteral("version %1 downloaded and verified from %2").arg(values.RemoteVersionText, from);
        break;
    case TUpdateResult::UpToDate:
        // The running version comes from the shared state, not from config.VersionNumber.
        text = QStringLiteral("up to date (published %1, running %2)")
                   .arg(values.RemoteVersionText, Shared().FileVersionText);
        break;
    case TUpdateResult::VersionUnreadable:
        text = QStringLiteral("the version file from %1 names no readable version, or no installer for a newer one")
                   .arg(from);
        break;
    case TUpdateResult::VersionFileFailed:
        text = QStringLiteral("version file from %1 not taken (%2)").arg(from, Reason(values.UpdateMessage));
        break;
    case TUpdateResult::CannotCheck:
        text = QStringLiteral("could not check: the version file from %1 is not believed (%2)")
                   .arg(from, Reason(values.UpdateMessage));
        break;
    case TUpdateResult::InstallerFailed:
        text = QStringLiteral("installer of version %1 from %2 not taken (%3)")
                   .arg(values.RemoteVersionText, from, Reason(values.UpdateMessage));
        break;
    }
    // Every call writes exactly one line, under the "update" tag.
    LogClientEvent(QStringLiteral("update"), text);
}
