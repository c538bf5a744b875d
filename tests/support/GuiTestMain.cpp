// GoogleTest main for tests of the window: a QApplication (offscreen unless a display is asked for).
#include "PooledThreads.h"
#include "service/WebExchange.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        // The look-up and the update downloads run the real web module, from the build.
        SetWebModuleFolder(QStringLiteral(QORV_WEB_MODULE_DIR));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    WaitForPooledThreadsToEnd();
    return result;
}
