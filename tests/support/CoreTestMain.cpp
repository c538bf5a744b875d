// GoogleTest main for tests of the core: a QCoreApplication, no window.
#include "PooledThreads.h"
#include "service/WebExchange.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        // The look-up and the update downloads run the real web module, from the build.
        SetWebModuleFolder(QStringLiteral(QORV_WEB_MODULE_DIR));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    WaitForPooledThreadsToEnd();
    return result;
}
