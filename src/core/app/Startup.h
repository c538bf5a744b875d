// Everything that runs before the window exists: version, folders, data file names, language,
// example tests, and the single-instance rule.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

QString ReadVersionString(const QString& key);
void BuildWorkFolders(const QString& folderName, const QString& executablePath, bool portable);
bool ReadPortableSwitch(const QString& currentDir);
// The single-instance rule over the executable names of this user's processes in snapshot order,
// this process among them: the first of the name stands for this process.
bool IsAnotherInstanceRunning(const QString& executableName, const QStringList& processNames);
// ... and over the running processes of this machine. Only the processes of this real user count: on
// a server of thin clients every student runs a client, and another account's program named like it
// stops nobody.
bool IsAnotherInstanceRunning(const QString& executableName);
// The names of the running processes of one real user, or of this process's real user, in ascending
// process number. A process whose user cannot be read is left out.
QStringList RunningProcessNames(uint realUser);
QStringList RunningProcessNames();
// The real user on the "Uid:" line of a process's status file; nothing when the text has no such
// line or no user there.
std::optional<uint> RealUserInProcessStatus(QByteArrayView status);
QString ExecutableNameForPlatform();

// Copies the example tests from the program folder into the work folder, never overwriting.
void CopyExampleTests();

// Steps of the start-up that belong to other subsystems; whoever links them in fills these
// before InitializeProgram (the program entry does).
struct TStartupHooks {
    std::function<void()> InstallDefaultFont; // the window toolkit's default font
    std::function<void()> ComputeUpdateNames; // names and addresses of the update files
};
TStartupHooks& StartupHooks();

// The load-time initialisation, in its fixed order; runs once.
void InitializeProgram(const QString& executablePath);
