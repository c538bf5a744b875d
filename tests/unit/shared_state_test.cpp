#include "app/SharedState.h"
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
