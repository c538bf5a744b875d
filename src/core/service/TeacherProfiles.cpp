#include "TeacherProfiles.h"

#include "app/Startup.h"
#include "settings/StringCipher.h"

#include <QFile>
#include <QSaveFile>

namespace {
// One line per teacher; a profile file larger than this is not one we wrote.
constexpr qint64 kMaxProfileFile = 4 * 1024 * 1024;
const QChar kSection(0x00A7);
} // namespace

TTeacherProfiles& Profiles() {
    static TTeacherProfiles profiles;
    return profiles;
}

bool ReadProfileFile(const QString& path, const TStringCipher& cipher, const QString& chooseText,
                     TTeacherProfiles& profiles) {
    QFile f(path);
    if (!f.exists())
        return false;
    profiles.ProfileItems.append(chooseText);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray all = f.read(kMaxProfileFile);
    f.close();
    QStringList fields;
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break; // an empty line cannot be deciphered; after the last line break there is nothing
        const auto record = cipher.DecipherText(FromAnsi(line));
        if (!record)
            break;
        SplitDelimited(*record, kSection, fields);
        if (fields.size() < 3)
            break;
        profiles.ProfileNames.append(fields[0]);
        profiles.ProfileSurnames.append(fields[1]);
        profiles.ProfileCodes.append(fields[2]);
        profiles.ProfileItems.append(fields[0] + QLatin1Char(' ') + fields[1] + QStringLiteral(" | ") + fields[2]);
    }
    return true;
}

bool WriteProfileFile(const QString& path, const TStringCipher& cipher, const TTeacherProfiles& profiles) {
    if (profiles.ProfileCodes.isEmpty())
        return false;
    QByteArray bytes;
    for (qsizetype i = 0; i < profiles.ProfileCodes.size(); ++i) {
        const QString record = profiles.ProfileNames.value(i) + kSection + profiles.ProfileSurnames.value(i) +
                               kSection + profiles.ProfileCodes.value(i);
        bytes += ToAnsi(cipher.EncipherText(record)) + "\r\n";
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}
