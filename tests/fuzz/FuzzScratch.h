// A scratch folder for the fuzz targets that read files: in memory when the system has one, removed
// when the run ends normally.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

inline const QString& ScratchFolder() {
    static const QString base = [] {
        const QString shm = QStringLiteral("/dev/shm");
        return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    }();
    static const QTemporaryDir dir(base + QStringLiteral("/qorv-fuzz-XXXXXX"));
    static const QString path = dir.isValid() ? dir.path() + QLatin1Char('/') : QString();
    if (path.isEmpty())
        abort();
    return path;
}

// Writes the bytes as the whole file; aborts when it cannot (the run would test nothing).
inline QString ScratchFile(const QString& name, const QByteArray& bytes) {
    const QString path = ScratchFolder() + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        abort();
    return path;
}
