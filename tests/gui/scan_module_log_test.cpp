// A camera module that loads but is of another kind leaves one line in the log for the school's IT.
#include "TestSupport.h"

#include "base/ClientLog.h"
#include "base/SharedState.h"
#include "scan/CameraFeed.h"

#include <QFile>
#include <QLibraryInfo>

#include <gtest/gtest.h>

TEST(TCameraModuleLog, ALibraryThatIsNotTheCameraModuleIsOneLine) {
    TTestFolders folders;
    // Qt's offscreen platform plugin under the module's name: it loads, but has no entry point of ours.
    ASSERT_TRUE(QFile::copy(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so"),
                            Shared().ProgramFolder + CameraModuleFileName()));
    EXPECT_EQ(LoadCameraFeed(Shared().ProgramFolder), nullptr);
    const QStringList lines =
        QString::fromUtf8(ReadWholeFile(ClientLogPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" module: %1 not used (another version, or an entry point missing)")
                                      .arg(CameraModuleFileName())))
        << lines[0].toStdString();
}
