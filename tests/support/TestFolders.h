// The folder tree of the program laid out under one root, for tests, benchmarks and the crash
// driver: a fresh shared state whose folders and data files live there. Links QtCore and the core.
#pragma once

#include <QString>

// root ends with '/'. False when a folder could not be made.
bool LayOutTestFolders(const QString& root);
