#include "TestSupport.h"

#include "base/SharedState.h"

#include <QDir>
#include <QFile>

TTestFolders::TTestFolders() {
    ResetSharedState();
    TSharedState& s = Shared();
    const QString r = root();
    s.ProgramFolder = r + QStringLiteral("program/");
    s.DataFolder = r + QStringLiteral("data/");
    s.WorkFolder = s.DataFolder + QStringLiteral("Work/");
    s.HistoryFolder = s.DataFolder + QStringLiteral("History/");
    s.DocFolder = s.ProgramFolder + QStringLiteral("Doc/");
    s.ResFolder = s.ProgramFolder + QStringLiteral("Res/");
    s.TempFolder = r + QStringLiteral("tmp/");
    for (const QString& d : {s.ProgramFolder, s.WorkFolder, s.HistoryFolder, s.TempFolder})
        QDir().mkpath(d);
    s.NetLocalFilePath = s.DataFolder + QStringLiteral("TavrinCL_NetLocal.inf");
    s.IdStudFilePath = s.DataFolder + QStringLiteral("TavrinCL_IDStud.inf");
    s.LangFilePath = s.DataFolder + QStringLiteral("TavrinCL_Lang.inf");
    s.ProRemoteFilePath = s.DataFolder + QStringLiteral("TavrinCL_ProRemote.inf");
    s.ClientId.set(QStringLiteral("AB12CD34"));
}

QByteArray ReadWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

TFullDisk::TFullDisk(rlim_t roomBytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::getrlimit(RLIMIT_FSIZE, &FOldLimit) != 0 || ::sigaction(SIGXFSZ, &ignore, &FOldAction) != 0)
        return;
    rlimit small = FOldLimit;
    small.rlim_cur = roomBytes;
    FActive = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (!FActive)
        ::sigaction(SIGXFSZ, &FOldAction, nullptr);
}

TFullDisk::~TFullDisk() {
    if (!FActive)
        return;
    ::setrlimit(RLIMIT_FSIZE, &FOldLimit);
    ::sigaction(SIGXFSZ, &FOldAction, nullptr);
}
