// Starting another program or opening a document or address through the desktop, and the word
// size of this build.
#pragma once

#include <QString>

// Starts the program at path and returns at once; true when it started.
bool RunProgramAndWait(const QString& path, bool hidden);
void OpenWithShell(const QString& path);
// The word size of the running build: " - 64 bit" or " - 32 bit".
QString WordSizeText();
