/*
 * File, process and resource helpers that tests call directly. Each one opens its own file or
 * process and keeps nothing after the call returns. The exception is TFullDisk, which changes the
 * process's file-size limit and its SIGXFSZ handling while it lives and restores both when it is
 * destroyed.
 */
#include "TestSupport.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include "base/SharedState.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QProcess>

// FDir is a member and is built before this body runs, so root() already names an existing
// directory.
TTestFolders::TTestFolders() {
    LayOutTestFolders(root());
}

QByteArray ReadWholeFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same as an empty file does.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, not only an error on open.
    return f.write(bytes) == bytes.size();
}

TFullDisk::TFullDisk(rlim_t roomBytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // If either call fails, FActive stays false and the destructor changes nothing. sigaction is
    // skipped when getrlimit fails.
    if (::getrlimit(RLIMIT_FSIZE, &FOldLimit) != 0 || ::sigaction(SIGXFSZ, &ignore, &FOldAction) != 0)
        return;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one back.
    rlimit small = FOldLimit;
    small.rlim_cur = roomBytes;
    FActive = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    // The ignored signal is put back, so a failed setup leaves the process as it was.
    if (!FActive)
        ::sigaction(SIGXFSZ, &FOldAction, nullptr);
}

TFullDisk::~TFullDisk() {
    if (!FActive)
        return;
    ::setrlimit(RLIMIT_FSIZE, &FOldLimit);
    ::sigaction(SIGXFSZ, &FOldAction, nullptr);
}

std::optional<QString> DynamicSection(const QString& file) {
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(readelf, {QStringLiteral("-d"), file});
    // A hang fails the test, but whatever output arrived is still returned.
    EXPECT_TRUE(p.waitForFinished(30000)) << file.toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QByteArray SolidPng(int width, int height, const QColor& colour, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TToolRun RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    TToolRun r;
    // A hung tool is killed and reaped, and the default TToolRun is returned: exitCode -1 and
    // empty outputs.
    if (!p.waitForFinished(HangMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1, the same as a hang.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
