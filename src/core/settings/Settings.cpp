/*
 * Holds the one process-wide settings record, seeded with values from the build, and overwrites
 * its fields from an INI file next to the program when LoadSettings runs. Settings() gives
 * read-only access, so anything read before loading sees the defaults.
 */
#include "Settings.h"

#include "BuildInfo.h"

#include <QFileInfo>
#include <QSettings>

namespace {
TSettings& Instance() {
    // Built once on first use; later LoadSettings calls change this same object.
    static TSettings settings = [] {
        TSettings s;
        s.WebHost = QString::fromUtf8(BuildInfo::AuthorURL);
        s.UpdatePublicKey = QString::fromLatin1(BuildInfo::UpdatePublicKey);
        return s;
    }();
    return settings;
}
} // namespace

const TSettings& Settings() { return Instance(); }

void LoadSettings(const QString& programFolder) {
    const QString path = programFolder + QStringLiteral("QorvClient.ini");
    // With no file, every default stays.
    if (!QFileInfo::exists(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    TSettings& s = Instance();
    s.CipherPassPhrase = ini.value(QStringLiteral("Cipher/PassPhrase"), s.CipherPassPhrase).toString();
    s.WebHost = ini.value(QStringLiteral("Web/Host"), s.WebHost).toString();
    const int timeout = ini.value(QStringLiteral("Web/TimeoutMs"), s.WebTimeoutMs).toInt();
    // A non-number reads as 0, so it and any negative value keep the current timeout.
    if (timeout > 0)
        s.WebTimeoutMs = timeout;
    s.UpdatePublicKey = ini.value(QStringLiteral("Update/PublicKey"), s.UpdatePublicKey).toString();
    const uint port = ini.value(QStringLiteral("Network/SchoolPort"), s.SchoolPort).toUInt();
    // Accepts 1 to 65535; for example, 70000 or text keeps the current port.
    if (port > 0 && port < 65536)
        s.SchoolPort = quint16(port);
    const QString lockdown = ini.value(QStringLiteral("Exam/Lockdown")).toString().trimmed();
    // Set on every load: an absent value or any other one, such as "yes", gives false.
    s.ExamLockdown = lockdown == QLatin1String("1") || lockdown.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Read as a whole: a value QSettings took for a list (a comma) is not a hash, and stays malformed.
    const QVariant quit = ini.value(QStringLiteral("Exam/QuitPassword"));
    s.ExamQuitPassword = quit.typeId() == QMetaType::QStringList ? quit.toStringList().join(QLatin1Char(','))
                                                                   : quit.toString().trimmed();
}

bool ExamModeRequested(const QStringList& arguments, bool lockdownSetting, const QByteArray& sessionVariable) {
    // Searching from index 1 skips the program name, so a found option always has index 1 or more.
    return lockdownSetting || sessionVariable == "1" || arguments.indexOf(QStringLiteral("--exam"), 1) >= 1;
}
