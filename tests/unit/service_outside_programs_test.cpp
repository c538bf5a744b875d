// The one switch for everything the client could start outside itself: with it off (exam mode), the
// maker's link, a program started by path and the update's installer start nothing and say so.
#include "TestSupport.h"
#include "base/ProgramLaunch.h"
#include "service/ClearFiles.h"
#include "service/Update.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct TRestore {
    ~TRestore() { SetOutsideProgramsAllowed(true); }
};
} // namespace

TEST(OutsidePrograms, WithTheSwitchOffNothingIsStartedAndOnEverythingIs) {
    TRestore restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString calls = dir.filePath(QStringLiteral("calls"));
    // A program that leaves a line behind when it runs.
    const QString program = dir.filePath(QStringLiteral("recorder"));
    ASSERT_TRUE(WriteWholeFile(program, "#!/bin/sh\necho started >> '" + calls.toUtf8() + "'\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QStringList opened;
    const TShellOpener previous = SetShellOpener([&opened](const QString& a) { opened << a; });
    const QString installer = dir.filePath(QStringLiteral("kalmiro-zentiqa-client_9.9.9_amd64.deb"));
    ASSERT_TRUE(WriteWholeFile(installer, "package"));

    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "off");
        SetOutsideProgramsAllowed(allowed);
        EXPECT_EQ(OutsideProgramsAllowed(), allowed);
        opened.clear();
        QFile::remove(calls);

        EXPECT_EQ(OpenAuthorUrl(QStringLiteral(" https://maker.example/ ")), allowed);
        EXPECT_EQ(opened, allowed ? QStringList{QStringLiteral("https://maker.example/")} : QStringList{});

        EXPECT_EQ(RunProgramAndWait(program, false), allowed);
        if (allowed)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(calls), 5000);
        else
            QTest::qWait(500);
        EXPECT_EQ(QFile::exists(calls), allowed);

        // The installer's starter refuses before it asks the desktop (which a program without a
        // display cannot do, so only the refusal is seen here; the display test sees the start).
        QString error;
        const bool started = DefaultInstallerStarter()(installer, error);
        if (!allowed) {
            EXPECT_FALSE(started);
            EXPECT_TRUE(error.startsWith(QStringLiteral("exam mode starts no program"))) << error.toStdString();
            EXPECT_FALSE(OpenWithShell(QStringLiteral("https://maker.example/")));
            EXPECT_FALSE(OpenFileWithShell(installer));
        }
    }
    SetShellOpener(previous);
}
