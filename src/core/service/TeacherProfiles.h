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
