// Starts the real client executable in a throw-away home and checks what a first start leaves behind,
// that a second start keeps the identity, that a second running copy is refused, and that a library
// without the cipher stops the start.
//
// The single-instance rule looks at every process of the machine, so each start runs in a PID
// namespace of its own (with its own /proc) where the machine allows it: copies of the client
// running elsewhere, a developer's or another test run's, are then not seen.
#include "TestSupport.h"
#include "app/Startup.h"
#include "settings/StringCipher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef QORV_CLIENT_PATH
namespace {

const QString kClient = QStringLiteral(QORV_CLIENT_PATH);

QProcessEnvironment ClientEnvironment(const QString& home, bool exitWhenShown) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (exitWhenShown)
        env.insert(QStringLiteral("QORV_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QORV_EXIT_WHEN_SHOWN"));
    return env;
}

// unshare runs the command as the first process of a new PID namespace with /proc mounted for it,
// and takes it (and all it started) down when unshare itself is killed.
const QStringList kIsolation = {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                                QStringLiteral("--kill-child")};

bool MachineAllowsIsolation() {
    static const bool allowed = [] {
        QProcess p;
        p.start(QStringLiteral("unshare"), kIsolation + QStringList{QStringLiteral("true")});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return allowed;
}

bool AnotherClientRuns() { return RunningProcessNames().contains(QFileInfo(kClient).fileName()); }

// Starts program with arguments, in a namespace of its own when the machine allows it.
void StartIsolated(QProcess& p, const QString& program, const QStringList& arguments) {
    if (MachineAllowsIsolation())
        p.start(QStringLiteral("unshare"), kIsolation + QStringList{program} + arguments);
    else
        p.start(program, arguments);
}

struct TRun {
    int exitCode = -1;
    QByteArray out, err;
};

TRun Finish(QProcess& p) {
    TRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TRun RunClient(const QString& home, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    StartIsolated(p, kClient, {});
    return Finish(p);
}

TRun RunClient(const QString& home) { return RunClient(home, ClientEnvironment(home, true)); }

// In one namespace: a copy that keeps running, then a start while it runs. The result is the second
// start's.
TRun RunSecondWhileFirstRuns(const QString& home) {
    // The rule looks for the name among the processes: the second starts once the first is one.
    const QString script = QStringLiteral(R"sh(client="$1"
env -u QORV_EXIT_WHEN_SHOWN "$client" >/dev/null 2>&1 &
first=$!
i=0
until [ "$(basename "$(readlink "/proc/$first/exe")")" = "$(basename "$client")" ] || [ $i -ge 200 ]; do
  sleep 0.05; i=$((i + 1))
done
"$client"
rc=$?
kill "$first"
wait "$first"
exit "$rc"
)sh");
    QProcess p;
    p.setProcessEnvironment(ClientEnvironment(home, true));
    p.setWorkingDirectory(home);
    StartIsolated(p, QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), kClient});
    return Finish(p);
}

// Neither isolation nor a machine to ourselves: the single-instance rule would refuse our starts.
#define SKIP_WHEN_NOT_ALONE()                                                                                   \
    if (!MachineAllowsIsolation() && AnotherClientRuns())                                                        \
    GTEST_SKIP() << "another copy of the client runs on this machine, and no PID namespace of our own can be "  \
                    "made (unshare --pid --mount-proc needs root)"

} // namespace

TEST(ClientStart, FirstStartSecondStartAndSecondInstance) {
    SKIP_WHEN_NOT_ALONE();
    // Where each start has a process table of its own, a copy running outside must not matter.
    QTemporaryDir outsideHome;
    ASSERT_TRUE(outsideHome.isValid());
    QProcess outside;
    if (MachineAllowsIsolation()) {
        outside.setProcessEnvironment(ClientEnvironment(outsideHome.path(), false));
        outside.setWorkingDirectory(outsideHome.path());
        outside.start(kClient, {});
        ASSERT_TRUE(outside.waitForStarted(10000));
    }

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.path() + QStringLiteral("/share/Kalmiro Zentiqa CL/");

    const TRun first = RunClient(home.path());
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith("shown ")) << first.out.toStdString();
    EXPECT_TRUE(QDir(data + QStringLiteral("Work")).exists());
    EXPECT_TRUE(QDir(data + QStringLiteral("History")).exists());
    EXPECT_EQ(ReadWholeFile(data + QStringLiteral("TavrinCL_Lang.inf")), QByteArray("0\r\n"));

    const QByteArray idLine = ReadWholeFile(data + QStringLiteral("TavrinCL_IDStud.inf"));
    ASSERT_TRUE(idLine.endsWith("\r\n"));
    const QString stored = QString::fromLatin1(idLine.chopped(2));
    EXPECT_EQ(stored.size(), 24);
    const auto id = TStringCipher(QStringLiteral("loTveKa7!GUntE29")).DecipherText(stored);
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{8}$")).match(*id).hasMatch()) << id->toStdString();
    for (const char* example : {"prova_en.qvty", "prova_it.qvty", "prova_pt.qvty"})
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("Work/") + QLatin1String(example))) << example;

    const TRun second = RunClient(home.path());
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(ReadWholeFile(data + QStringLiteral("TavrinCL_IDStud.inf")), idLine);

    // A start while a copy keeps running must refuse and open no window.
    const TRun refused = RunSecondWhileFirstRuns(home.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Kalmiro Zentiqa CLIENT is already running.")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("shown"));

    if (outside.state() != QProcess::NotRunning) {
        outside.kill();
        outside.waitForFinished();
    }
}

// A system whose library set-up leaves out the default provider (where Triple DES lives among the
// library's cipher objects): the client needs none of them, so it starts and stores an identity that
// a later start reads.
TEST(ClientStart, LibraryWithoutItsDefaultProviderStillStarts) {
    SKIP_WHEN_NOT_ALONE();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Only the base provider: with a provider named, the library loads no other by itself.
    const QString config = home.path() + QStringLiteral("/openssl.cnf");
    ASSERT_TRUE(WriteWholeFile(config, "openssl_conf = openssl_init\n"
                                       "[openssl_init]\nproviders = provider_sect\n"
                                       "[provider_sect]\nbase = base_sect\n"
                                       "[base_sect]\nactivate = 1\n"));
    QProcessEnvironment env = ClientEnvironment(home.path(), true);
    env.insert(QStringLiteral("OPENSSL_CONF"), config);

    const TRun run = RunClient(home.path(), env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("shown ")) << run.out.toStdString();
    const QByteArray idLine =
        ReadWholeFile(home.path() + QStringLiteral("/share/Kalmiro Zentiqa CL/TavrinCL_IDStud.inf"));
    ASSERT_TRUE(idLine.endsWith("\r\n"));
    const auto id = TStringCipher(QStringLiteral("loTveKa7!GUntE29")).DecipherText(QString::fromLatin1(idLine.chopped(2)));
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{8}$")).match(*id).hasMatch()) << id->toStdString();
}
#endif
