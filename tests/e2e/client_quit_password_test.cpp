// "kalmiro-zentiqa-client --make-quit-password": the real client makes the settings line from a
// password on stdin, before any window (no display is given to it), and takes none as an argument.
#include "TestSupport.h"
#include "settings/QuitPassword.h"

#include <QProcess>
#include <gtest/gtest.h>

#ifdef QORV_CLIENT_PATH
namespace {

struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

TRun MakeLine(const QByteArray& input, const QStringList& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A window could not open: without a display the xcb platform ends the program.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QORV_CLIENT_PATH), QStringList{QStringLiteral("--make-quit-password")} + extra);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(QuitPasswordCommand, ThePasswordOnStdinBecomesTheSettingsLine) {
    const TRun run = MakeLine("aula 12 — lab\n");
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    ASSERT_TRUE(run.Out.startsWith("QuitPassword=pbkdf2-sha256$")) << run.Out.toStdString();
    ASSERT_TRUE(run.Out.endsWith('\n'));
    EXPECT_EQ(run.Out.count('\n'), 1); // the line alone on stdout, ready to paste
    const QString stored = QString::fromLatin1(run.Out.mid(int(qstrlen("QuitPassword="))).trimmed());
    EXPECT_EQ(ClassifyQuitPassword(stored), TQuitPasswordSetting::Set);
    EXPECT_TRUE(QuitPasswordMatches(stored, QStringLiteral("aula 12 — lab")));
    EXPECT_FALSE(QuitPasswordMatches(stored, QStringLiteral("aula 12")));
    EXPECT_TRUE(run.Err.contains("/etc/kalmiro-zentiqa-client/QorvClient.ini"));
    // A line end from another system, and no line end at all, are the same password.
    for (const QByteArray& input : {QByteArray("aula 12 — lab\r\n"), QByteArray("aula 12 — lab")}) {
        const TRun other = MakeLine(input);
        ASSERT_EQ(other.Exit, 0);
        EXPECT_TRUE(QuitPasswordMatches(QString::fromLatin1(other.Out.mid(int(qstrlen("QuitPassword="))).trimmed()),
                                        QStringLiteral("aula 12 — lab")));
    }
}

TEST(QuitPasswordCommand, NoPasswordNoLine) {
    const struct {
        const char* Name;
        QByteArray Input;
        QStringList Extra;
    } cases[] = {
        {"nothing on stdin", {}, {}},
        {"an empty line", "\n", {}},
        {"a line over 1024 bytes", QByteArray(2000, 'a') + "\n", {}},
        {"not UTF-8", "\xff\xfe\n", {}},
        {"the password as an argument", {}, {QStringLiteral("aula12")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = MakeLine(c.Input, c.Extra);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains("nothing was made")) << run.Err.toStdString();
    }
}
#endif
