// Clearing of the client's local test files, and the opening of the maker's web address from the
// information panel.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The folders whose files the program may delete: its data folder and the work and history folders.
QStringList ProgramOwnFolders();

// Deletes every file lying directly in folder; sub-folders and their files stay. A symbolic link is
// removed as a link, whatever it points to, and is never followed. A file that cannot be deleted is
// left without notice. False when the folder does not exist, cannot be listed, is itself a link, or
// does not lie inside (or is not) one of allowedRoots, compared after resolving links and relative
// parts.
bool DeleteFilesIn(const QString& folder, const QStringList& allowedRoots);
// ... inside the program's own folders.
bool DeleteFilesIn(const QString& folder);

// Hands an address to the system shell; tests install a recorder. Returns the opener it replaced.
using TShellOpener = std::function<void(const QString& address)>;
TShellOpener SetShellOpener(TShellOpener opener);
// The maker's address, trimmed of surrounding blanks, to the opener in force; false, and nothing is
// opened, while outside programs are off (exam mode).
bool OpenAuthorUrl(const QString& authorUrl);
