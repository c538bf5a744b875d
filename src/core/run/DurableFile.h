// Replacing a file so that neither a killed process nor a power cut can leave it half written.
#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to a new file in the folder of path, flushes it to the disk, renames it over path
// and flushes the folder, so that true means the new content is on the disk under its name.
// The new file is 0600 (its owner alone reads it), whatever the file it replaces allowed.
// On false the previous file, if any, is as it was and no temporary file is left behind (except
// when only the last step, flushing the folder, fails: the new file is then in place but may not
// survive a power cut). Temporary files that earlier saves of the same path left behind when they
// were killed are removed first.
bool ReplaceFileDurably(const QString& path, const QByteArray& bytes);
