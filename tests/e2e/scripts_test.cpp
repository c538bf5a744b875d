// The project's own scripts, through the functions they define: how test.sh counts a ctest run (under
// Xvfb, and the threaded group), the fuzz targets and the package checks, and sums them up; and the
// package list of setup.sh.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>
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

// The Xvfb step and the threaded step of test.sh with xvfb-run and ctest replaced by stand-ins: a run
// that gives no result line is a failure, and so is one that finds no test or skips every one (the
// group must hold tests); a skipped test is counted apart from the passed ones and named with its
// reason in the summary line.
TEST(TestScript, CtestStepsCountOnlyARealResult) {
    QTemporaryDir stubs;
    ASSERT_TRUE(stubs.isValid());
    // xvfb-run fails as told, or runs the command after its options, as the real one does.
    ASSERT_TRUE(WriteScript(stubs.filePath(QStringLiteral("xvfb-run")), R"(#!/bin/sh
if [ -n "$STUB_XVFB_FAILS" ]; then echo "xvfb-run: error: Xvfb failed to start" >&2; exit 1; fi
while [ "$1" != env ]; do shift; done
exec "$@"
)"));
    // ctest prints what it is told and writes its JUnit file where asked.
    ASSERT_TRUE(WriteScript(stubs.filePath(QStringLiteral("ctest")), R"(#!/bin/sh
printf '%b' "$STUB_CTEST_OUT"
while [ $# -gt 0 ]; do
  if [ "$1" = --output-junit ]; then printf '%b' "$STUB_CTEST_JUNIT" >"$2"; fi
  shift
done
exit "$STUB_CTEST_RC"
)"));
    // What ctest prints and records for a run of three tests of which the first was skipped.
    const char* const skippedOut = "1/3 Test #1: Qr.NoCamera ...***Skipped   0.01 sec\n"
                                   "100% tests passed, 0 tests failed out of 3\n\n"
                                   "The following tests did not run:\n\t  1 - Qr.NoCamera (Skipped)\n";
    const char* const skippedJunit =
        "<testsuite tests=\"3\" skipped=\"1\">\n"
        "\t<testcase name=\"Qr.NoCamera\" classname=\"Qr.NoCamera\" time=\"0.01\" status=\"notrun\">\n"
        "\t\t<skipped message=\"SKIP_REGULAR_EXPRESSION_MATCHED\"/>\n"
        "\t\t<system-out>Running main()\n[ RUN      ] Qr.NoCamera\n/src/qr_test.cpp:207: Skipped\n"
        "this machine has a camera &amp; a &lt;lens&gt;\n\n[  SKIPPED ] Qr.NoCamera (0 ms)\n</system-out>\n"
        "\t</testcase>\n"
        "\t</testcase>\n</testsuite>\n";
    const struct {
        const char* name;
        bool xvfbFails;
        const char* ctestOut;
        int ctestRc;
        const char* junit;
        const char* totals; // status passed failed skipped
        const char* summary;
    } cases[] = {
        {"xvfb-run cannot start the server", true, "", 0, "", "1 0 0 0", "0 passed, 0 failed, 0 skipped"},
        {"ctest prints no result", false, "Test project /x\n", 0, "", "1 0 0 0", "0 passed, 0 failed, 0 skipped"},
        {"ctest killed halfway", false, "Test project /x\n1/3 Test #1: a ... Passed\n", 137, "", "1 0 0 0",
         "0 passed, 0 failed, 0 skipped"},
        {"no test found", false, "Test project /x\nNo tests were found!!!\n", 0, "", "1 0 0 0",
         "0 passed, 0 failed, 0 skipped"},
        {"no test found, told to be an error", false, "Test project /x\nNo tests were found!!!\n", 8, "", "1 0 0 0",
         "0 passed, 0 failed, 0 skipped"},
        {"every test skipped", false,
         "100% tests passed, 0 tests failed out of 1\n\n"
         "The following tests did not run:\n\t  1 - Qr.NoCamera (Skipped)\n",
         0, skippedJunit, "1 0 0 1",
         "0 passed, 0 failed, 1 skipped: Qr.NoCamera (this machine has a camera & a <lens>)"},
        {"every test passed", false, "100% tests passed, 0 tests failed out of 3\n", 0, "", "0 3 0 0",
         "3 passed, 0 failed, 0 skipped"},
        {"one test failed", false, "67% tests passed, 1 tests failed out of 3\n", 8, "", "1 2 1 0",
         "2 passed, 1 failed, 0 skipped"},
        {"passed, but ctest ended in error", false, "100% tests passed, 0 tests failed out of 3\n", 8, "", "1 3 0 0",
         "3 passed, 0 failed, 0 skipped"},
        {"a skipped test, with its reason", false, skippedOut, 0, skippedJunit, "0 2 0 1",
         "2 passed, 0 failed, 1 skipped: Qr.NoCamera (this machine has a camera & a <lens>)"},
        {"two skipped beside a failure, one reason not recorded", false,
         "50% tests passed, 2 tests failed out of 5\n\nThe following tests did not run:\n"
         "\t  1 - Qr.NoCamera (Skipped)\n\t  2 - threaded:Net.Later (Skipped)\n\n"
         "The following tests FAILED:\n\t  3 - Net.Broken (Failed)\n\t  4 - Net.Gone (Not Run)\n",
         8, skippedJunit, "1 1 2 2",
         "1 passed, 2 failed, 2 skipped: Qr.NoCamera (this machine has a camera & a <lens>); "
         "threaded:Net.Later (no reason given)"},
    };
    // The Xvfb group, and the threaded tests of the TSan build as test.sh picks them.
    const QString steps[] = {QStringLiteral("run_xvfb_ctest build/none"),
                             QStringLiteral("run_ctest build/none threaded -R '^threaded:'")};
    for (const auto& c : cases) {
        for (const QString& step : steps) {
            if (c.xvfbFails && !step.startsWith(QStringLiteral("run_xvfb")))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + step.toStdString());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PATH"), stubs.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
            if (c.xvfbFails)
                env.insert(QStringLiteral("STUB_XVFB_FAILS"), QStringLiteral("1"));
            env.insert(QStringLiteral("STUB_CTEST_OUT"), QString::fromLatin1(c.ctestOut));
            env.insert(QStringLiteral("STUB_CTEST_RC"), QString::number(c.ctestRc));
            env.insert(QStringLiteral("STUB_CTEST_JUNIT"), QString::fromLatin1(c.junit));
            const TShellRun r = RunBash(QStringLiteral("source scripts/test.sh && %1 >/dev/null 2>&1; "
                                                       "echo \"$status $passed $failed $skipped\"; summary_line")
                                            .arg(step),
                                        env);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
            EXPECT_EQ(lines[0].toStdString(), c.totals);
            EXPECT_EQ(lines[1].toStdString(), c.summary);
        }
    }
}

// The fuzz step of test.sh over a stand-in fuzz build: it runs the targets the build lists, and a
// missing or empty list, a listed program that is not there, a crash, or a run that executed no input
// fails the run.
TEST(TestScript, FuzzStepRunsEveryTargetTheBuildLists) {
    const char* const clean = "echo 'stat::number_of_executed_units: 120'";
    const struct {
        const char* name;
        bool listed; // the build wrote its list
        std::vector<std::pair<const char*, const char*>> targets; // name, program body (nullptr: not built)
        const char* totals; // status passed failed
    } cases[] = {
        {"no list", false, {}, "1 0 0"},
        {"an empty list", true, {}, "1 0 0"},
        {"two clean targets", true, {{"fuzz_a", clean}, {"fuzz_b", clean}}, "0 2 0"},
        {"a listed target not built", true, {{"fuzz_a", clean}, {"fuzz_b", nullptr}}, "1 1 1"},
        {"undefined behaviour reported", true,
         {{"fuzz_a", "echo 'x.cpp:3:7: runtime error: signed integer overflow' >&2; exit 1"}, {"fuzz_b", clean}},
         "1 1 1"},
        {"a target that ran no input", true, {{"fuzz_a", "echo 'INFO: 0 files found'"}, {"fuzz_b", clean}}, "1 1 1"},
        {"no run counted", true, {{"fuzz_a", "echo 'stat::number_of_executed_units: 0'"}}, "1 0 1"},
        // The list is read line by line: a target reading its standard input must not eat it.
        {"a target that reads its input", true,
         {{"fuzz_a", "cat >/dev/null; echo 'stat::number_of_executed_units: 5'"}, {"fuzz_b", clean}}, "0 2 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir build;
        ASSERT_TRUE(build.isValid());
        QByteArray list;
        for (const auto& [name, body] : c.targets) {
            const QString program = build.filePath(QStringLiteral("tests/fuzz/") + QLatin1String(name));
            list += QByteArray(name) + '\t' + program.toUtf8() + '\n';
            if (body) {
                ASSERT_TRUE(QDir().mkpath(build.filePath(QStringLiteral("tests/fuzz"))));
                ASSERT_TRUE(WriteScript(program, QByteArray("#!/bin/sh\n") + body + '\n'));
            }
        }
        if (c.listed) {
            ASSERT_TRUE(WriteWholeFile(build.filePath(QStringLiteral("fuzz-targets.txt")), list));
        }
        const TShellRun r = RunBash(QStringLiteral("source scripts/test.sh && run_fuzz_targets '%1' 1 >/dev/null 2>&1; "
                                                   "echo \"$status $passed $failed\"")
                                        .arg(build.path()));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed().toStdString(), c.totals);
    }
}

// The package step of test.sh reads what check-package.sh --install printed: the package checks and
// the install check count apart; an install check this machine cannot run is skipped with its reason,
// never passed; a part that printed no outcome failed; an exit code at odds with the lines fails the run.
TEST(TestScript, PackageStepCountsEachPartByItsOutcome) {
    const char* const timing = "install check: 212 s\n"; // printed before the outcome, not one
    const struct {
        const char* name;
        std::string log;
        int rc;
        const char* totals; // status passed failed skipped
        const char* summary;
    } cases[] = {
        {"both passed", std::string(timing) + "package checks: clean\ninstall check: passed\n", 0, "0 2 0 0",
         "2 passed, 0 failed, 0 skipped"},
        {"no root here", "package checks: clean\ninstall check: skipped, it needs root (debootstrap, chroot)\n", 77,
         "0 1 0 1", "1 passed, 0 failed, 1 skipped: package install check (it needs root (debootstrap, chroot))"},
        {"the install failed", std::string(timing) + "package checks: clean\ninstall check: failed\n", 1, "1 1 1 0",
         "1 passed, 1 failed, 0 skipped"},
        {"lintian failed, installed fine", "package checks: 2 failed\ninstall check: passed\n", 1, "1 1 1 0",
         "1 passed, 1 failed, 0 skipped"},
        {"a check failed, no chroot", "package checks: 1 failed\ninstall check: skipped, chroot is not allowed here\n",
         1, "1 0 1 1", "0 passed, 1 failed, 1 skipped: package install check (chroot is not allowed here)"},
        {"the script died at once", "FAILED: lintian reports an error\n", 1, "1 0 2 0",
         "0 passed, 2 failed, 0 skipped"},
        {"the install check died halfway", std::string("package checks: clean\n== debootstrap\n") + timing, 1,
         "1 1 1 0", "1 passed, 1 failed, 0 skipped"},
        {"clean lines, failing exit code", "package checks: clean\ninstall check: passed\n", 1, "1 2 0 0",
         "2 passed, 0 failed, 0 skipped"},
        {"a skip that exits as a pass", "package checks: clean\ninstall check: skipped, no archive\n", 0, "1 1 0 1",
         "1 passed, 0 failed, 1 skipped: package install check (no archive)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("check.log"));
        ASSERT_TRUE(WriteWholeFile(log, QByteArray::fromStdString(c.log)));
        const TShellRun r = RunBash(QStringLiteral("source scripts/test.sh && tally_package_checks '%1' %2 2>/dev/null; "
                                                   "echo \"$status $passed $failed $skipped\"; summary_line")
                                        .arg(log)
                                        .arg(c.rc));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
        EXPECT_EQ(lines[0].toStdString(), c.totals);
        EXPECT_EQ(lines[1].toStdString(), c.summary);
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
