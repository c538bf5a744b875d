#include "base/SharedState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(SharedState, TestFilePathsFollowTheTestCode) {
    TTestFolders folders;
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    RecomputeTestFilePaths();
    const QString work = Shared().WorkFolder;
    EXPECT_EQ(Shared().TestFilePath.get(), work + QStringLiteral("0A1B2C3D.qvty"));
    EXPECT_EQ(Shared().AnswersFilePath.get(), work + QStringLiteral("0A1B2C3D.qvry"));
    EXPECT_EQ(Shared().HistoryFilePath.get(), work + QStringLiteral("0A1B2C3D.qvhy"));
    EXPECT_EQ(Shared().ServerAddress.get(), QStringLiteral("*.*.*.*"));
    EXPECT_TRUE(Shared().OfflineMode.load());
}

TEST(SharedState, AServersCodeNamesItsFilesInCapitalsOtherCodesAsTheyAre) {
    TTestFolders folders;
    const struct {
        const char* Code;
        const char* Stem;
    } cases[] = {
        {"1a2b3c4d", "1A2B3C4D"}, // as a server may send it: the recovery types it in capitals
        {"1A2b3C4d", "1A2B3C4D"},
        {"prova_it", "prova_it"}, // the example tests keep their own names
        {"1a2b3c4", "1a2b3c4"},
        {"1a2b3c4d\n", "1a2b3c4d\n"}, // not a server's code: nothing is changed in it
    };
    for (const auto& c : cases) {
        Shared().TestCode.set(QString::fromLatin1(c.Code));
        RecomputeTestFilePaths();
        EXPECT_EQ(Shared().AnswersFilePath.get(), Shared().WorkFolder + QLatin1String(c.Stem) + QStringLiteral(".qvry"))
            << c.Code;
        // The code itself is kept as the server wrote it: it goes back to the server with the answers.
        EXPECT_EQ(Shared().TestCode.get(), QString::fromLatin1(c.Code));
    }
}
