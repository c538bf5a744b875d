#include "TeacherProfiles.h"

#include "base/SharedState.h"
#include "base/TextRules.h"
#include "run/DurableFile.h"
#include "settings/StringCipher.h"

#include <QFile>

namespace {
// One line per teacher; a profile file larger than this is not one we wrote.
constexpr qint64 kMaxProfileFile = 4 * 1024 * 1024;
const QChar kSection(0x00A7);

// A field as the record's reader takes it back: one that begins with a double quote or holds the
// separator goes in double quotes (a quote inside doubled); any other stays as it is.
QString RecordField(const QString& field) {
    if (!field.startsWith(QLatin1Char('"')) && !field.contains(kSection))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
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
        profiles.ProfileItems.append(ProfileItemText(fields[0], fields[1], fields[2]));
    }
    return true;
}

bool WriteProfileFile(const QString& path, const TStringCipher& cipher, const TTeacherProfiles& profiles) {
    if (profiles.ProfileCodes.isEmpty())
        return false;
    QByteArray bytes;
    for (qsizetype i = 0; i < profiles.ProfileCodes.size(); ++i) {
        // Names come from the web service: a quoted "nickname" must not shift the code into another field.
        const QString record = RecordField(profiles.ProfileNames.value(i)) + kSection +
                               RecordField(profiles.ProfileSurnames.value(i)) + kSection +
                               RecordField(profiles.ProfileCodes.value(i));
        bytes += ToAnsi(cipher.EncipherText(record)) + "\r\n";
    }
    // Whole or not at all: a failed write leaves the previous profiles as they were.
    return ReplaceFileDurably(path, bytes);
}

QString ProfileItemText(const QString& name, const QString& surname, const QString& code) {
    return name + QLatin1Char(' ') + surname + QStringLiteral(" | ") + code;
}

qsizetype StoreTeacherProfile(TTeacherProfiles& profiles, const QString& code, const QString& name,
                              const QString& surname, const QString& chooseText) {
    // The display list follows the three lists, so entry k of the teacher list still means code k - 1.
    if (profiles.ProfileItems.isEmpty())
        profiles.ProfileItems.append(chooseText);
    const QString item = ProfileItemText(name, surname, code);
    const qsizetype i = profiles.ProfileCodes.indexOf(code);
    if (i < 0) {
        profiles.ProfileCodes.append(code);
        profiles.ProfileNames.append(name);
        profiles.ProfileSurnames.append(surname);
        profiles.ProfileItems.append(item);
        return profiles.ProfileCodes.size() - 1;
    }
    profiles.ProfileNames[i] = name;
    profiles.ProfileSurnames[i] = surname;
    if (i + 1 < profiles.ProfileItems.size())
        profiles.ProfileItems[i + 1] = item;
    return i;
}

bool ScriviDocProFile(const TStringCipher& cipher) {
    return WriteProfileFile(Shared().ProRemoteFilePath, cipher, Profiles());
}
