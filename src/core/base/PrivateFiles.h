// The student's data is the student's alone: on a workstation shared by several accounts, its folders
// are 0700 and its files 0600, whatever the umask or an earlier copy allowed.
#pragma once

#include <QFileDevice>
#include <QString>

class QSaveFile;

inline constexpr QFileDevice::Permissions PrivateFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr unsigned PrivateFileMode = 0600;
inline constexpr unsigned PrivateFolderMode = 0700;

// Opens file for writing so that what it commits is 0600: left alone, QSaveFile gives the new file
// the permissions of the one it replaces, or 0666 less the umask.
bool OpenPrivately(QSaveFile& file);

// Makes the folder (its parent must exist) with mode 0700, or, when it is there already, takes from a
// folder of this user what its group and the others may do. A link in its place is not followed and
// another user's folder is not touched. Empty when the folder is private; otherwise why not, in a few
// words for the IT log.
QString MakePrivateFolder(const QString& folder);
