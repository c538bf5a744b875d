// Everything that runs before the window exists: version, folders, data file names, language,
// example tests, and the single-instance rule.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

QString ReadVersionString(const QString& key);
void BuildWorkFolders(const QString& folderName, const QString& executablePath, bool portable);
bool ReadPortableSwitch(const QString& currentDir);
// The single-instance rule over a list of executable names in snapshot order.
bool IsAnotherInstanceRunning(const QString& executableName, const QStringList& processNames);
// ... and over the running processes of this machine.
bool IsAnotherInstanceRunning(const QString& executableName);
QStringList RunningProcessNames();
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
