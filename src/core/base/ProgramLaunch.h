// Starting another program or opening a document or address through the desktop, and the word
// size of this build.
#pragma once

#include <QString>

// Whether the client may start anything outside itself: another program, or an address or a file
// handed to the desktop's handler. On unless turned off; exam mode turns it off at start for the
// whole run, so no link or installer can put a browser or a package manager over the test.
void SetOutsideProgramsAllowed(bool allowed);
bool OutsideProgramsAllowed();

// Starts the program at path and returns at once; true when it started. False, and nothing is
// started, while outside programs are off.
bool RunProgramAndWait(const QString& path, bool hidden);
// Hands an address (or a path) to the desktop's handler; true when the desktop took it. False, and
// nothing is started, while outside programs are off.
bool OpenWithShell(const QString& path);
// Opens a local file with the desktop's handler for its kind; same rule.
bool OpenFileWithShell(const QString& path);
// The word size of the running build: " - 64 bit" or " - 32 bit".
QString WordSizeText();
