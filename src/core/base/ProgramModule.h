// The program's own run-time modules (the camera, the web exchanges): libraries beside the program
// that are loaded only when their part is first used, so that the libraries they bring are no part
// of the start.
#pragma once

#include <QString>

class QLibrary;

// The module file fileName in folder, loaded once and never unloaded (objects of its own may still be
// in use or waiting to be deleted, and nothing of it is torn down at exit); nullptr when the folder is
// empty, the file is missing or it cannot be loaded. Only that file: never a search of the library path.
QLibrary* LoadProgramModule(const QString& folder, const QString& fileName);
