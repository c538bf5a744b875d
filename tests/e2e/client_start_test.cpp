// Starts the real client executable in a throw-away home and checks what a first start leaves behind,
// that a second start keeps the identity, and that a second running copy is refused.
#include "TestSupport.h"
#include "settings/StringCipher.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef QORV_CLIENT_PATH
namespace {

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

struct TRun {
    int exitCode = -1;
    QByteArray out, err;
};

TRun RunClient(const QString& home) {
    QProcess p;
    p.setProcessEnvironment(ClientEnvironment(home, true));
    p.setWorkingDirectory(home);
    p.start(QStringLiteral(QORV_CLIENT_PATH), {});
    TRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

TEST(ClientStart, FirstStartSecondStartAndSecondInstance) {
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

    // A copy that keeps running; the next start must refuse and open no window.
    QProcess running;
    running.setProcessEnvironment(ClientEnvironment(home.path(), false));
    running.start(QStringLiteral(QORV_CLIENT_PATH), {});
    ASSERT_TRUE(running.waitForStarted(10000));
    const TRun refused = RunClient(home.path());
    running.kill();
    running.waitForFinished();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Kalmiro Zentiqa CLIENT is already running.")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("shown"));
}
#endif
