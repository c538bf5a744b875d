/*
 * Points every folder and data-file path of the shared state under one root and creates the
 * folders the program writes into. ResetSharedState runs first so nothing from an earlier test
 * survives, and the folders are set before the file paths that are built on them.
 */
#include "TestFolders.h"

#include "base/SharedState.h"

#include <QDir>

bool LayOutTestFolders(const QString& root) {
    ResetSharedState();
    TSharedState& s = Shared();
    s.ProgramFolder = root + QStringLiteral("program/");
    s.DataFolder = root + QStringLiteral("data/");
    s.WorkFolder = s.DataFolder + QStringLiteral("Work/");
    s.HistoryFolder = s.DataFolder + QStringLiteral("History/");
    s.DocFolder = s.ProgramFolder + QStringLiteral("Doc/");
    s.ResFolder = s.ProgramFolder + QStringLiteral("Res/");
    s.TempFolder = root + QStringLiteral("tmp/");
    bool made = true;
    // Putting `&& made` after mkpath keeps every mkpath running even after one fails. DataFolder
    // gets made as the parent of Work/ and History/.
    for (const QString& d : {s.ProgramFolder, s.WorkFolder, s.HistoryFolder, s.TempFolder})
        made = QDir().mkpath(d) && made;
    s.NetLocalFilePath = s.DataFolder + QStringLiteral("TavrinCL_NetLocal.inf");
    s.IdStudFilePath = s.DataFolder + QStringLiteral("TavrinCL_IDStud.inf");
    s.LangFilePath = s.DataFolder + QStringLiteral("TavrinCL_Lang.inf");
    s.ProRemoteFilePath = s.DataFolder + QStringLiteral("TavrinCL_ProRemote.inf");
    // Tests can rely on this fixed client id.
    s.ClientId.set(QStringLiteral("AB12CD34"));
    return made;
}
