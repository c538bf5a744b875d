// The project's own scripts, through the functions they define: how test.sh counts a ctest run under
// Xvfb, and the package list of setup.sh.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString SourceRoot() { return QDir(QStringLiteral(QORV_TEST_DATA_DIR "/../..")).absolutePath(); }

struct TShellRun {
    int exitCode = -1;
    QString out, err;
};

// Runs a bash script in the source tree.
TShellRun RunBash(const QString& script, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(SourceRoot());
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    TShellRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool WriteScript(const QString& path, const QByteArray& text) {
    if (!WriteWholeFile(path, text))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// The Xvfb step of test.sh with xvfb-run and ctest replaced by stand-ins: a run that gives no result
// line is a failure, except ctest finding no test with the label.
TEST(TestScript, XvfbStepCountsOnlyARealResult) {
    QTemporaryDir stubs;
    ASSERT_TRUE(stubs.isValid());
    // xvfb-run fails as told, or runs the command after its options, as the real one does.
    ASSERT_TRUE(WriteScript(stubs.filePath(QStringLiteral("xvfb-run")), R"(#!/bin/sh
if [ -n "$STUB_XVFB_FAILS" ]; then echo "xvfb-run: error: Xvfb failed to start" >&2; exit 1; fi
while [ "$1" != env ]; do shift; done
exec "$@"
)"));
    ASSERT_TRUE(WriteScript(stubs.filePath(QStringLiteral("ctest")), R"(#!/bin/sh
printf '%b' "$STUB_CTEST_OUT"
exit "$STUB_CTEST_RC"
)"));
    const struct {
        const char* name;
        bool xvfbFails;
        const char* ctestOut;
        int ctestRc;
        const char* totals; // status passed failed
    } cases[] = {
        {"xvfb-run cannot start the server", true, "", 0, "1 0 0"},
        {"ctest prints no result", false, "Test project /x\n", 0, "1 0 0"},
        {"ctest killed halfway", false, "Test project /x\n1/3 Test #1: a ... Passed\n", 137, "1 0 0"},
        {"no test with the label", false, "Test project /x\nNo tests were found!!!\n", 0, "0 0 0"},
        {"every test passed", false, "100% tests passed, 0 tests failed out of 3\n", 0, "0 3 0"},
        {"one test failed", false, "67% tests passed, 1 tests failed out of 3\n", 8, "1 2 1"},
        {"passed, but ctest ended in error", false, "100% tests passed, 0 tests failed out of 3\n", 8, "1 3 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), stubs.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        if (c.xvfbFails)
            env.insert(QStringLiteral("STUB_XVFB_FAILS"), QStringLiteral("1"));
        env.insert(QStringLiteral("STUB_CTEST_OUT"), QString::fromLatin1(c.ctestOut));
        env.insert(QStringLiteral("STUB_CTEST_RC"), QString::number(c.ctestRc));
        const TShellRun r = RunBash(QStringLiteral("source scripts/test.sh && run_xvfb_ctest build/none >/dev/null "
                                                   "2>&1; echo \"$status $passed $failed\""),
                                    env);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed().toStdString(), c.totals);
    }
}

// A name that another package only provides is never installed to dpkg, and sends every run of
// setup.sh to the archive. Once setup.sh has run, each listed name is an installed package.
TEST(SetupScript, EveryListedNameIsAnInstalledPackage) {
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-query")).isEmpty())
        GTEST_SKIP() << "no dpkg on this system";
    const TShellRun listed = RunBash(QStringLiteral("source scripts/setup.sh && printf '%s\\n' \"${PACKAGES[@]}\""));
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_GT(listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 20);
    const TShellRun missing = RunBash(QStringLiteral("source scripts/setup.sh && not_installed \"${PACKAGES[@]}\""));
    ASSERT_EQ(missing.exitCode, 0) << missing.err.toStdString();
    EXPECT_EQ(missing.out.toStdString(), "") << "not installed under these names (run scripts/setup.sh)";
}
