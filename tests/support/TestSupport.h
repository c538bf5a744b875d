// Helpers shared by the test programs.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "QtTryInGTest.h"

#include <optional>
#include <ostream>

#include <signal.h>
#include <sys/resource.h>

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

// A PNG of width × height pixels of one colour, in the given pixel format.
QByteArray SolidPng(int width, int height, const QColor& colour, QImage::Format format = QImage::Format_ARGB32);

// The dynamic section of a program or library file as readelf prints it (its NEEDED lines name the
// libraries it needs); nothing when readelf is not on this machine.
std::optional<QString> DynamicSection(const QString& file);

// Upper bound of a wait that only a hang exceeds. The threaded tests run under sanitizers with as many
// jobs as cores, where a few hundred milliseconds can stretch to seconds; a tighter bound would fail on
// a loaded machine, not on a fault.
inline constexpr int HangMs = 10000;

// A command-line tool run to its end: its exit code (-1 when it crashed or hung past HangMs and was
// killed) and what it printed, as bytes and as text.
struct TToolRun {
    int exitCode = -1;
    QByteArray outBytes;
    QString out, err;
};
TToolRun RunTool(const QString& program, const QStringList& args);

// Stands in for a full disk while it lives: no file of this process grows beyond roomBytes, and a
// write past that fails (EFBIG) instead of ending the process (SIGXFSZ is ignored meanwhile).
class TFullDisk {
public:
    explicit TFullDisk(rlim_t roomBytes);
    ~TFullDisk();
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    bool active() const { return FActive; }

private:
    rlimit FOldLimit{};
    struct sigaction FOldAction {};
    bool FActive = false;
};
