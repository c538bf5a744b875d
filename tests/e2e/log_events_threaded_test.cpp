// Each kind of failure the school's IT looks for leaves one line in the log, from the code that
// meets it: a class server nobody answers for, a link that ends, answers not delivered, a refused
// save, an update check, a module that is missing or broken.
#include "FakeClassServer.h"
#include "TestSupport.h"

#include "base/ClientLog.h"
#include "base/ProgramModule.h"
#include "base/SharedState.h"
#include "net/Connection.h"
#include "net/ServerThread.h"
#include "run/AnswersFile.h"
#include "service/Update.h"
#include "service/WebExchange.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using TSession = TFakeClassServer::TSession;

QStringList LogLines() {
    return QString::fromUtf8(ReadWholeFile(ClientLogPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What a case leaves for the check: the expected line after its time stamp, as a pattern.
using TCase = std::function<QString()>;

QString NobodyAnswers() {
    // Something takes the link and drops it: no class server answers. Three attempts, one line.
    TFakeClassServer server([](TSession& s, const std::string&) { s.closeLink(); });
    TClientConnection client;
    TFakeServerHost host;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    TServerThread::Create(&client, TServerAction::CONN, &host, &host);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.lines().size() >= 3; }, HangMs));
    EXPECT_TRUE(TServerThread::ShutdownAll(3000));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("ConnectProblem(1)")));
    return QStringLiteral("connection: 127\\.0\\.0\\.1:%1 refused \\(.+\\)").arg(server.port());
}

QString LinkEnds() {
    // The first link ends while the client waits for the test; the second is told the test is there.
    TFakeClassServer server([](TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (s.index == 0 && w == "CONN")
            s.send("OK\n");
        else if (s.index == 0)
            s.closeLink();
        else
            s.send("TESTDISP\n");
    });
    TClientConnection client;
    TFakeServerHost host;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    TServerThread::Create(&client, TServerAction::CONN, &host, &host);
    EXPECT_TRUE(host.waitFor(QStringLiteral("HideBusy"), HangMs));
    EXPECT_TRUE(TServerThread::ShutdownAll(3000));
    return QStringLiteral("connection: 127\\.0\\.0\\.1:%1 lost .+").arg(server.port());
}

QString AnswersNotDelivered() {
    TClientConnection client;
    TFakeServerHost host;
    const uint16_t port = TFakeClassServer::FreePort();
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    RecomputeTestFilePaths();
    TServerThread::Create(&client, TServerAction::CONNSEND, &host, &host);
    EXPECT_TRUE(host.waitFor(QStringLiteral("SendOutcome(0)"), HangMs));
    EXPECT_TRUE(TServerThread::ShutdownAll(3000));
    return QStringLiteral("sending: answers of test 0A1B2C3D not delivered to 127\\.0\\.0\\.1:%1 \\(no connection\\).*")
        .arg(port);
}

QString SaveRefused() {
    auto model = std::make_unique<TTestModel>();
    EXPECT_FALSE(SaveAnswersFile(Shared().WorkFolder + QStringLiteral("gone/0A1B2C3D.qvry"), {}, *model));
    return QStringLiteral("save: answers file 0A1B2C3D\\.qvry refused \\(No such file or directory\\)");
}

QString UpdateChecked() {
    TUpdateConfig config;
    config.FolderUrl = QStringLiteral("http://127.0.0.1:9/Public/AppUpdate/");
    config.VersionFileName = UpdateVersionFileName(1);
    config.InstallerFileName = UpdateInstallerFileName(1);
    config.LocalFolder = Shared().TempFolder + QStringLiteral("update/");
    config.PublicKey.clear(); // a copy without a key: the check ends before any download
    QObject owner;
    bool done = false;
    auto thread = std::make_unique<TUpdateThread>(config, &owner, [&](const TUpdateValues&) { done = true; });
    thread->Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, HangMs));
    thread.reset();
    return QStringLiteral("update: version file from http://127\\.0\\.0\\.1:9/Public/AppUpdate/ not taken \\(no valid "
                          "update key .+\\)");
}

QString ModuleMissing() {
    EXPECT_EQ(LoadProgramModule(Shared().ProgramFolder, QStringLiteral("qorv-none.so")), nullptr);
    return QStringLiteral("module: qorv-none\\.so not loaded \\(no such file .+\\)");
}

QString ModuleBroken() {
    EXPECT_TRUE(WriteWholeFile(Shared().ProgramFolder + QStringLiteral("qorv-broken.so"), "not a library"));
    EXPECT_EQ(LoadProgramModule(Shared().ProgramFolder, QStringLiteral("qorv-broken.so")), nullptr);
    // The loader's reason, without the folder's path.
    return QStringLiteral("module: qorv-broken\\.so not loaded \\([^/]+\\)");
}

QString ModuleOfAnotherKind() {
    // A library that loads but is not the web module: Qt's offscreen platform plugin under its name.
    EXPECT_TRUE(QFile::copy(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so"),
                            Shared().ProgramFolder + WebModuleFileName()));
    EXPECT_EQ(LoadWebExchange(Shared().ProgramFolder), nullptr);
    return QStringLiteral("module: %1 not used \\(another version, or an entry point missing\\)")
        .arg(QRegularExpression::escape(WebModuleFileName()));
}

} // namespace

TEST(ClientLogEvents, EachKindOfFailureLeavesOneLine) {
    const struct {
        const char* name;
        TCase run;
    } cases[] = {
        {"no class server answers, tried again and again", NobodyAnswers},
        {"the link ends", LinkEnds},
        {"answers not delivered", AnswersNotDelivered},
        {"a refused save", SaveRefused},
        {"an update check", UpdateChecked},
        {"a module missing", ModuleMissing},
        {"a module broken", ModuleBroken},
        {"a library that is not the module", ModuleOfAnotherKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestFolders folders;
        Shared().CandidateName.set(QStringLiteral("MARIO ROSSI"));
        const QString expected = c.run();
        const QStringList lines = LogLines();
        EXPECT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        if (lines.size() != 1)
            continue;
        const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ") + expected + QLatin1Char('$'));
        EXPECT_TRUE(form.match(lines[0]).hasMatch()) << lines[0].toStdString();
    }
}

TEST(ClientLogEvents, ASaveRefusedAgainAndAgainIsOneLineUntilItWorks) {
    TTestFolders folders;
    auto model = std::make_unique<TTestModel>();
    const QString folder = Shared().WorkFolder + QStringLiteral("later/");
    const QString path = folder + QStringLiteral("0A1B2C3D.qvry");
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_FALSE(SaveAnswersFile(path, {}, *model));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(SaveAnswersFile(path, {}, *model));
    EXPECT_TRUE(SaveAnswersFile(path, {}, *model));
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("save: answers file 0A1B2C3D.qvry refused")));
    EXPECT_TRUE(lines[1].endsWith(QLatin1String("save: answers file 0A1B2C3D.qvry saved again")));
}
