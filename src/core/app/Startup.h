// Everything that runs before the window exists: version, folders, data file names, language,
// example tests, and the single-instance rule.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct TVersionParse {
    bool ok = false;
    // A component outside 32 bits makes the text unreadable; within them the number cannot overflow.
    int32_t major = 0, minor = 0, release = 0, build = 0;
    int64_t number = 0;
};

QString ReadVersionString(const QString& key);
// Fills the outputs as far as the text allows (components already converted keep their values).
TVersionParse ParseVersionText(const QString& text, TVersionParse previous = {});
int CountOccurrences(const QString& part, const QString& text);
void BuildWorkFolders(const QString& folderName, const QString& executablePath, bool portable);
bool ReadPortableSwitch(const QString& currentDir);
// The single-instance rule over a list of executable names in snapshot order.
bool IsAnotherInstanceRunning(const QString& executableName, const QStringList& processNames);
// ... and over the running processes of this machine.
bool IsAnotherInstanceRunning(const QString& executableName);
QStringList RunningProcessNames();
QString ExecutableNameForPlatform();
// Splits at every delimiter (strict: blanks stay), with double-quoted fields.
void SplitDelimited(const QString& text, QChar delimiter, QStringList& list);
// The text without the blanks and control characters (codes below 33) at both ends.
QString TrimControlChars(const QString& text);
bool RunProgramAndWait(const QString& path, bool hidden);
void OpenWithShell(const QString& path);
// The word size of the running build: " - 64 bit" or " - 32 bit".
QString WordSizeText();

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
