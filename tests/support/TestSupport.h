// Helpers shared by the test programs.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "QtTryInGTest.h"

#include <ostream>

// Texts in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A fresh shared state whose folders live in a temporary directory that is removed at the end.
class TTestFolders {
public:
    TTestFolders();
    QString root() const { return FDir.path() + QLatin1Char('/'); }

private:
    QTemporaryDir FDir;
};

QByteArray ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
