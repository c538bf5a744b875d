// Teacher profiles remembered on this workstation (name, surname, code), stored enciphered.
#pragma once

#include <QString>
#include <QStringList>

class TStringCipher;

struct TTeacherProfiles {
    QStringList ProfileNames, ProfileSurnames, ProfileCodes;
    // Display list: entry 0 is the "choose your teacher" text, entry i + 1 is profile i.
    QStringList ProfileItems;
};

// The process-wide profile lists (main thread only).
TTeacherProfiles& Profiles();

// Reads the profile file into profiles; false when the file does not exist. A line that cannot be
// deciphered or has fewer than three fields ends the reading (earlier lines stay).
bool ReadProfileFile(const QString& path, const TStringCipher& cipher, const QString& chooseText,
                     TTeacherProfiles& profiles);
// Writes every profile as one enciphered line; false when there is none or the write fails.
bool WriteProfileFile(const QString& path, const TStringCipher& cipher, const TTeacherProfiles& profiles);

// The display text of a profile: name, a space, surname, " | ", code.
QString ProfileItemText(const QString& name, const QString& surname, const QString& code);

// After a successful look-up: appends the teacher, or refreshes the name and surname stored with that
// code (never a second entry for one code). The display list is kept in step; when it is empty it
// first receives chooseText as entry 0. Answers the profile's index.
qsizetype StoreTeacherProfile(TTeacherProfiles& profiles, const QString& code, const QString& name,
                              const QString& surname, const QString& chooseText);

// Writes the process-wide profiles to the profile file in DataFolder; false when there is none or
// the write fails.
bool ScriviDocProFile(const TStringCipher& cipher);
