// The exchange workers against the fake class server, with a fake window on this (main) thread.
#include "FakeClassServer.h"
#include "TestSupport.h"

#include "base/SharedState.h"
#include "content/TestFileWriter.h"
#include "content/TestJson.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "net/ServerThread.h"
#include "service/Texts.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TSession = TFakeClassServer::TSession;

QByteArray SmallTestBytes() {
    const char* json = R"({"FreeNavigation": true, "Questions": [
        {"Kind": 2, "Peso": 1, "Testo": "Il sole è una stella.", "Vera": true},
        {"Kind": 2, "Peso": 1, "Testo": "La luna è un pianeta.", "Vera": false}]})";
    auto model = std::make_unique<TTestModel>();
    QString error;
    EXPECT_TRUE(TestModelFromJson(QJsonDocument::fromJson(json).object(), *model, error)) << error.toStdString();
    return TestFileBytes(*model);
}

std::string ErrorLine(int index) {
    return "AB12CD34#ERROR#" + CurrentTexts()->NetErrorText[size_t(index)].toStdString();
}

QStringList FilesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

class Worker : public ::testing::Test {
protected:
    TTestFolders folders;
    TClientConnection client;
    TFakeServerHost host;

    void SetUp() override { client.setHost(QStringLiteral("127.0.0.1")); }

    void TearDown() override {
        EXPECT_TRUE(TServerThread::ShutdownAll(3000));
        EXPECT_EQ(TServerThread::LiveCount(), 0);
        EXPECT_FALSE(host.offMainThread);
    }

    TServerThread* Start(TServerAction action) { return TServerThread::Create(&client, action, &host, &host); }

    // Opens the link from the test itself, as an earlier CONN worker would have.
    void Open(const TFakeClassServer& server) {
        client.setPort(server.port());
        ASSERT_NE(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusCannotConnect);
    }

    bool AllEnded(int ms = 5000) { return QTest::qWaitFor([] { return TServerThread::LiveCount() == 0; }, ms); }
};

// Answers CONN with "OK" and hands every other line to the test.
TFakeClassServer::THandler AfterConn(std::function<void(TSession&, const std::string& word)> rest) {
    return [rest](TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (w == "CONN")
            s.send("OK\n");
        else if (rest)
            rest(s, w);
    };
}

} // namespace

TEST(ProgressPercent, RoundsHalvesToEven) {
    const struct {
        int answered, count, percent;
    } cases[] = {{0, 0, 0}, {3, 0, 0}, {0, 5, 0}, {1, 8, 12}, {3, 8, 38}, {1, 3, 33}, {2, 3, 67}, {1, 2, 50}, {8, 8, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeProgressPercent(c.answered, c.count), c.percent) << c.answered << "/" << c.count;
}

TEST_F(Worker, ConnAnsweredWithTestdispDoesNotPoll) {
    TFakeClassServer server([](TSession& s, const std::string&) { s.send("TESTDISP\r\n"); });
    client.setPort(server.port());
    Start(TServerAction::CONN);
    ASSERT_TRUE(host.waitFor(QStringLiteral("HideBusy"), 5000));
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(host.calls, QStringList({"AggiornaLabel(1,1)", "HideBusy", "AggiornaLabel(1,1)"}));
    EXPECT_EQ(server.lines(), std::vector<std::string>{"AB12CD34#CONN"});
    EXPECT_FALSE(Shared().OfflineMode.load());
    EXPECT_TRUE(client.isOpen());
}

TEST_F(Worker, ConnPollsEverySecondUntilTestdisp) {
    // "TESTDISP " is not the word; then one silent pass, one other reply, and the word.
    std::atomic<int> asks{0};
    TFakeClassServer server([&](TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (w == "CONN")
            s.send("TESTDISP \n");
        else if (w == "ASKIFREADYTEST") {
            const int n = ++asks;
            if (n == 2)
                s.send("WAIT\n");
            else if (n == 3)
                s.send("TESTDISP\n");
        }
    });
    client.setPort(server.port());
    Start(TServerAction::CONN);
    ASSERT_TRUE(host.waitFor(QStringLiteral("HideBusy"), 8000));
    EXPECT_EQ(host.calls, QStringList({"AggiornaLabel(1,0)", "HideBusy", "AggiornaLabel(1,1)"}));
    const auto log = server.log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].line, "AB12CD34#CONN");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(log[i].line, "AB12CD34#ASKIFREADYTEST");
        EXPECT_TRUE(log[i].crlf);
    }
    for (size_t i = 2; i < 4; ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(log[i].at - log[i - 1].at).count();
        EXPECT_GE(gap, 950) << i;
        EXPECT_LE(gap, 2900) << i; // 1 to 1.5 s; room for a loaded machine, yet not a second pause
    }
}

TEST_F(Worker, ConnRetriesEverySecondWhileNobodyListens) {
    const uint16_t port = TFakeClassServer::FreePort();
    client.setPort(port);
    Start(TServerAction::CONN);
    ASSERT_TRUE(host.waitFor(QStringLiteral("ConnectProblem(1)"), 3000));
    QTest::qWait(1500); // at least one more refused attempt
    TFakeClassServer server([](TSession& s, const std::string&) { s.send("TESTDISP\n"); }, port);
    ASSERT_TRUE(server.listening());
    QElapsedTimer sinceListening;
    sinceListening.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.lines().empty(); }, 3000));
    EXPECT_LE(sinceListening.elapsed(), 2900); // within about one retry period, with room for a loaded machine
    ASSERT_TRUE(host.waitFor(QStringLiteral("HideBusy"), 5000));
    // The reason is raised when it changes, not at every attempt.
    EXPECT_EQ(host.calls, QStringList({"ConnectProblem(1)", "ConnectProblem(0)", "AggiornaLabel(1,1)", "HideBusy",
                                       "AggiornaLabel(1,1)"}));
}

// The server drops the link while the worker polls: the worker goes back to connecting, the window
// hears "not connected" in between, and the test is announced on the new link.
TEST_F(Worker, ConnConnectsAgainWhenTheServerDropsTheLink) {
    const struct {
        const char* name;
        bool replyFirst; // a reply, then the close: the next pass finds the link dead
    } cases[] = {{"closed on the ask", false}, {"closed after a reply", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        Shared().OfflineMode = true;
        std::mutex lock;
        TFakeClassServer::TClock::time_point closedAt{};
        TFakeClassServer server([&](TSession& s, const std::string& line) {
            const std::string w = CommandOf(line);
            if (w == "CONN") {
                s.send("OK\n");
            } else if (w == "ASKIFREADYTEST" && s.index == 0) {
                if (c.replyFirst)
                    s.send("WAIT\n");
                {
                    std::lock_guard l(lock);
                    closedAt = TFakeClassServer::TClock::now();
                }
                s.closeLink();
            } else if (w == "ASKIFREADYTEST") {
                s.send("TESTDISP\n");
            }
        });
        client.setPort(server.port());
        Start(TServerAction::CONN);
        ASSERT_TRUE(host.waitFor(QStringLiteral("HideBusy"), 8000)) << host.calls.join(' ').toStdString();
        ASSERT_TRUE(AllEnded());
        EXPECT_EQ(host.calls, QStringList({"AggiornaLabel(1,0)", "AggiornaLabel(0,0)", "AggiornaLabel(1,0)", "HideBusy",
                                           "AggiornaLabel(1,1)"}));
        const auto log = server.log();
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0].line, "AB12CD34#CONN");
        EXPECT_EQ(log[1].line, "AB12CD34#ASKIFREADYTEST");
        EXPECT_EQ(log[2].line, "AB12CD34#CONN");
        EXPECT_EQ(log[2].session, 1);
        EXPECT_EQ(log[3].line, "AB12CD34#ASKIFREADYTEST");
        EXPECT_EQ(log[3].session, 1);
        std::lock_guard l(lock);
        const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(log[2].at - closedAt).count();
        // At most one pause between passes, then an attempt at once.
        EXPECT_LE(noticed, 2900);
        RecordProperty(std::string("reconnect_ms_") + (c.replyFirst ? "after_reply" : "on_ask"), int(noticed));
        std::printf("[ reconnect ] %s: %lld ms from the close to the new CONN\n", c.name, (long long)noticed);
        EXPECT_FALSE(Shared().OfflineMode.load());
        EXPECT_TRUE(client.isOpen());
        client.close();
    }
}

// Silence, or a reply line too long to take, is a slow server, not a dead link: polling goes on
// on the same link.
TEST_F(Worker, ConnKeepsPollingASilentServer) {
    std::atomic<int> asks{0};
    TFakeClassServer server(AfterConn([&](TSession& s, const std::string& w) {
        if (w == "ASKIFREADYTEST" && ++asks == 2)
            s.send(std::string(size_t(MaxReplyLineLength) + 100, 'x') + "\n");
    }));
    client.setPort(server.port());
    Start(TServerAction::CONN);
    ASSERT_TRUE(host.waitFor(QStringLiteral("AggiornaLabel(1,0)"), 4000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asks.load() >= 4; }, 8000));
    EXPECT_EQ(server.sessions(), 1);
    for (const auto& e : server.log())
        EXPECT_EQ(e.session, 0) << e.line;
    EXPECT_EQ(host.calls, QStringList({"AggiornaLabel(1,0)"}));
    EXPECT_TRUE(client.isOpen());
}

// The goodbye of DISC closes the link under the polling worker: that is no lost link to connect
// again, the worker ends without a word.
TEST_F(Worker, ConnDoesNotConnectAgainAfterTheGoodbye) {
    TFakeClassServer server(AfterConn({}));
    client.setPort(server.port());
    Shared().CurrentQuestion = 0;
    Start(TServerAction::CONN);
    ASSERT_TRUE(host.waitFor(QStringLiteral("AggiornaLabel(1,0)"), 4000));
    Shared().IsConnected = true;
    Start(TServerAction::DISC);
    ASSERT_TRUE(host.waitFor(QStringLiteral("CloseOutcome(1,0)"), 6000));
    ASSERT_TRUE(AllEnded());
    QTest::qWait(1500);
    EXPECT_EQ(server.sessions(), 1);
    auto lines = server.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "AB12CD34#DISCONN");
    EXPECT_EQ(host.calls, QStringList({"AggiornaLabel(1,0)", "HideBusy", "CloseOutcome(1,0)"}));
}

TEST_F(Worker, TestRequestOutcomes) {
    const QByteArray test = SmallTestBytes();
    const std::string size = std::to_string(test.size());
    const std::string bytes = test.toStdString();
    const std::string ask = "AB12CD34#ASKTEST";
    const std::string ready = "AB12CD34#READYTEST#MARIO ROSSI#0";
    const std::string lineLike = "RECANSW\nCLEAR\nSTOP\nOK\n";
    std::string tail;
    while (tail.size() < 100000)
        tail += lineLike;
    const struct {
        const char* name;
        std::string reply;
        bool closeAfter;
        bool answersExist;
        QStringList calls;
        std::vector<std::string> lines;
        bool trailerKept; // "NEXT" sent after the reply is the next line read
        std::string file = {}; // the test file a loaded test leaves
        QString answersStem = QStringLiteral("0A1B2C3D"); // the name the answers file lies under
    } cases[] = {
        {"loaded", "TESTDISP\n\nTEST#" + size + "#0A1B2C3D\n" + bytes, false, false,
         {"HideBusy", "OpenTestScreen(0)"}, {ask, ready}, true, bytes},
        // The test is read as it arrives; what follows its last section, more than any read ahead
        // takes, is still part of the file and never passes for replies.
        {"loaded, with bytes after the test", "TEST#" + std::to_string(test.size() + tail.size()) + "#0A1B2C3D\n" +
         bytes + tail, false, false, {"HideBusy", "OpenTestScreen(0)"}, {ask, ready}, true, bytes + tail},
        {"already performed", "TEST#" + size + "#0A1B2C3D\n" + bytes, false, true, {"AlreadyPerformed"}, {ask}, true},
        // Files an earlier build wrote under the code in small letters, as a server may spell it.
        {"already performed, file in small letters", "TEST#" + size + "#0a1b2c3d\n" + bytes, false, true,
         {"AlreadyPerformed"}, {ask}, true, {}, QStringLiteral("0a1b2c3d")},
        {"already performed, file in small letters, code in capitals", "TEST#" + size + "#0A1B2C3D\n" + bytes, false,
         true, {"AlreadyPerformed"}, {ask}, true, {}, QStringLiteral("0a1b2c3d")},
        {"refused by the server", "ERROR\n", false, false, {"NotOnServer"}, {ask, ErrorLine(1)}, true},
        // A refusal that announces bytes sends them: lines among them must not pass for replies.
        {"refused, with the bytes it announced", "ERROR#" + std::to_string(lineLike.size()) + "#0A1B2C3D\n" + lineLike,
         false, false, {"NotOnServer"}, {ask, ErrorLine(1)}, true},
        {"refused, with a size and no code", "ERROR#" + size + "\n" + bytes, false, false, {"NotOnServer"},
         {ask, ErrorLine(1)}, true},
        {"two fields", "TEST#" + size + "\n", false, false, {"ReceptionFailed"}, {ask, ErrorLine(1)}, false},
        {"negative size", "TEST#-98#0A1B2C3D\n", false, false, {"ReceptionFailed"}, {ask, ErrorLine(1)}, false},
        {"hexadecimal size", "TEST#$62#0A1B2C3D\n", false, false, {"ReceptionFailed"}, {ask, ErrorLine(1)}, false},
        {"size beyond 32 bits", "TEST#4294967394#0A1B2C3D\n", false, false, {"ReceptionFailed"}, {ask, ErrorLine(1)}, false},
        {"code with a path", "TEST#" + size + "#../../0A1B\n" + bytes, false, false, {"ReceptionFailed"},
         {ask, ErrorLine(1)}, true},
        {"code of seven digits", "TEST#" + size + "#0A1B2C3\n" + bytes, false, false, {"ReceptionFailed"},
         {ask, ErrorLine(1)}, true},
        {"short transfer", "TEST#" + size + "#0A1B2C3D\n" + bytes.substr(0, 40), true, false, {"WrongFormat"}, {ask}, false},
        {"wrong format", "TEST#" + size + "#0A1B2C3D\n" + std::string(test.size(), 'x'), false, false,
         {"WrongFormat"}, {ask, ErrorLine(2)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        Shared().CurrentQuestion = 0;
        Shared().CandidateName.set(QStringLiteral("MARIO ROSSI"));
        Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
        RecomputeTestFilePaths();
        QFile::remove(Shared().TestFilePath);
        QFile::remove(Shared().AnswersFilePath);
        const QString answersFile = Shared().WorkFolder + c.answersStem + QStringLiteral(".qvry");
        QFile::remove(answersFile);
        if (c.answersExist) {
            ASSERT_TRUE(WriteWholeFile(answersFile, "answers"));
        }
        Shared().TestCode.set(QString());
        const QStringList filesBefore = FilesUnder(folders.root());

        TFakeClassServer server(AfterConn([&](TSession& s, const std::string& w) {
            if (w != "ASKTEST")
                return;
            s.send(c.reply + (c.closeAfter ? "" : "NEXT\n"));
            if (c.closeAfter)
                s.closeLink();
        }));
        Open(server);
        Start(TServerAction::REQU);
        ASSERT_TRUE(AllEnded());
        ASSERT_TRUE(server.waitForLines(1 + c.lines.size(), 2000));
        EXPECT_EQ(host.calls, c.calls);
        auto lines = server.lines();
        lines.erase(lines.begin()); // CONN
        EXPECT_EQ(lines, c.lines);

        const bool loaded = c.calls.contains(QStringLiteral("OpenTestScreen(0)"));
        EXPECT_EQ(Shared().CurrentQuestion.load(), loaded ? 1 : 0);
        if (loaded) {
            EXPECT_EQ(Shared().TestCode.get(), QStringLiteral("0A1B2C3D"));
            EXPECT_EQ(ReadWholeFile(Shared().TestFilePath).toStdString(), c.file);
            EXPECT_EQ(Shared().QuestionCount.load(), 2);
        } else if (c.calls != QStringList{QStringLiteral("WrongFormat")}) {
            // Nothing was written: not the test file, and nothing outside WorkFolder.
            EXPECT_EQ(FilesUnder(folders.root()), filesBefore);
        }
        if (c.trailerKept) {
            EXPECT_EQ(ReadReply(client), QStringLiteral("NEXT"));
        }
        client.close();
        QFile::remove(answersFile);
    }
}

TEST_F(Worker, AnswersAreSentOnANewLink) {
    const struct {
        const char* reply;
        const char* outcome;
    } cases[] = {{"TESTDISP\nRECANSW\n", "SendOutcome(1)"}, {"NOTHANKS\n", "SendOutcome(0)"}};
    for (const auto& c : cases) {
        host.calls.clear();
        Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
        RecomputeTestFilePaths();
        const QByteArray answers("0123456789");
        ASSERT_TRUE(WriteWholeFile(Shared().AnswersFilePath, answers));
        std::string payload;
        std::mutex lock;
        TFakeClassServer server(AfterConn([&](TSession& s, const std::string& w) {
            if (w.rfind("SENDANSW#", 0) != 0)
                return;
            const std::string got = s.readExact(4 + 10);
            {
                std::lock_guard l(lock);
                payload = got;
            }
            s.send(c.reply);
        }));
        Open(server); // the link open before is replaced
        Start(TServerAction::CONNSEND);
        ASSERT_TRUE(host.waitFor(QString::fromLatin1(c.outcome), 6000));
        ASSERT_TRUE(AllEnded());
        EXPECT_EQ(host.calls.mid(host.calls.size() - 2), QStringList({"HideBusy", c.outcome}));
        EXPECT_EQ(host.calls.count(QStringLiteral("SendAttempt(1)")) + host.calls.count(QStringLiteral("SendAttempt(2)")), 1);
        const auto log = server.log();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[1].line, "AB12CD34#CONN");
        EXPECT_EQ(log[1].session, 1);
        EXPECT_EQ(log[2].line, "AB12CD34#SENDANSW#0A1B2C3D#10");
        EXPECT_EQ(log[2].session, 1);
        std::lock_guard l(lock);
        EXPECT_EQ(payload, std::string("\0\0\0\x0a", 4) + "0123456789");
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.endedSessions() >= 1; }, 2000)); // the old link was closed
        client.close();
    }
}

TEST_F(Worker, AnswersNotSentAfterTwoAttempts) {
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    RecomputeTestFilePaths();
    ASSERT_TRUE(WriteWholeFile(Shared().AnswersFilePath, "x"));
    client.setPort(TFakeClassServer::FreePort());
    QElapsedTimer t;
    t.start();
    Start(TServerAction::CONNSEND);
    ASSERT_TRUE(host.waitFor(QStringLiteral("SendOutcome(0)"), 6000));
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_EQ(host.calls.filter(QStringLiteral("SendAttempt")).size(), 2);
    EXPECT_EQ(host.calls.last(), QStringLiteral("SendOutcome(0)"));
}

TEST_F(Worker, ClearAndStopNeedTheServersWord) {
    const struct {
        TServerAction action;
        const char* reply; // nullptr: silence
        int currentQuestion;
        bool connected;
        std::vector<std::string> lines;
        const char* outcome;
        bool closingAllowed;
    } cases[] = {
        {TServerAction::CLFI, "CLEAR\n", 0, true, {"AB12CD34#CLEAR"}, "ClearOutcome(1)", false},
        {TServerAction::CLFI, "NOCLEAR\n", 0, true, {"AB12CD34#CLEAR"}, "ClearOutcome(0)", false},
        {TServerAction::CLFI, nullptr, 0, true, {"AB12CD34#CLEAR"}, "ClearOutcome(0)", false},
        {TServerAction::DISC, "STOP\n", 3, true, {"AB12CD34#STOP", "AB12CD34#DISCONN"}, "CloseOutcome(1,0)", true},
        {TServerAction::DISC, "NOSTOP\n", 3, true, {"AB12CD34#STOP"}, "CloseOutcome(0,0)", false},
        {TServerAction::DISC, nullptr, 0, true, {"AB12CD34#DISCONN"}, "CloseOutcome(1,0)", true},
        {TServerAction::DISC, nullptr, 0, false, {}, "CloseOutcome(1,0)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        host.calls.clear();
        Shared().ClosingAllowed = false;
        Shared().CurrentQuestion = uint8_t(c.currentQuestion);
        Shared().IsConnected = c.connected;
        TFakeClassServer server(AfterConn([&](TSession& s, const std::string& w) {
            if ((w == "CLEAR" || w == "STOP") && c.reply)
                s.send(c.reply);
        }));
        Open(server);
        Start(c.action);
        ASSERT_TRUE(host.waitFor(QString::fromLatin1(c.outcome), 4000));
        ASSERT_TRUE(AllEnded());
        EXPECT_EQ(host.calls, QStringList({"HideBusy", c.outcome}));
        ASSERT_TRUE(server.waitForLines(1 + c.lines.size(), 2000));
        auto lines = server.lines();
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(Shared().ClosingAllowed.load(), c.closingAllowed);
        client.close();
    }

    // Leave to close, but the link was already gone: the disconnection failed.
    host.calls.clear();
    Shared().CurrentQuestion = 0;
    Shared().IsConnected = true;
    Start(TServerAction::DISC);
    ASSERT_TRUE(host.waitFor(QStringLiteral("CloseOutcome(1,1)"), 4000));
}

TEST_F(Worker, ProgressAndKeepAliveLines) {
    TFakeClassServer server(AfterConn({}));
    Open(server);
    Shared().CandidateName.set(QStringLiteral("NICOLÒ"));
    Shared().QuestionCount = 3;
    Shared().AnsweredCount = 1;
    Start(TServerAction::REPR);
    ASSERT_TRUE(host.waitFor(QStringLiteral("OpenTestScreen(1)"), 3000));
    ASSERT_TRUE(AllEnded());
    Shared().QuestionCount = 8;
    Shared().AnsweredCount = 3;
    Start(TServerAction::SENDPERC);
    ASSERT_TRUE(AllEnded());
    Start(TServerAction::ALIVE);
    ASSERT_TRUE(AllEnded());
    ASSERT_TRUE(server.waitForLines(4, 2000));
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"AB12CD34#CONN", "AB12CD34#READYTEST#NICOLÒ#33",
                                                         "AB12CD34#ALIVE#38", "AB12CD34#STILLALIVE"}));
    EXPECT_EQ(Shared().ProgressPercent.load(), 38);
    EXPECT_EQ(host.calls, QStringList({"HideBusy", "OpenTestScreen(1)", "HideBusy", "HideBusy"}));
}

TEST_F(Worker, KeepAliveWaitsForTheExchangeInCourse) {
    TFakeClassServer server(AfterConn([](TSession& s, const std::string& w) {
        if (w == "CLEAR")
            s.sendLater("CLEAR\n", 400);
    }));
    Open(server);
    Shared().QuestionCount = 2;
    Shared().AnsweredCount = 1;
    Start(TServerAction::CLFI);
    ASSERT_TRUE(server.waitForLines(2, 2000));
    Start(TServerAction::ALIVE);
    Start(TServerAction::SENDPERC);
    ASSERT_TRUE(host.waitFor(QStringLiteral("ClearOutcome(1)"), 4000));
    ASSERT_TRUE(AllEnded());
    ASSERT_TRUE(server.waitForLines(4, 2000));
    const auto log = server.log();
    EXPECT_EQ(log[1].line, "AB12CD34#CLEAR");
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(log[i].line == "AB12CD34#STILLALIVE" || log[i].line == "AB12CD34#ALIVE#50") << log[i].line;
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(log[i].at - log[1].at).count(), 380);
    }
}

// A keep-alive line that waits out the exchange in course (3 s) is dropped (next test): so both lines
// on the server, once both workers have ended, say that neither waited out a pass of the poll.
TEST_F(Worker, PollingLetsKeepAliveLinesThrough) {
    TFakeClassServer server(AfterConn({}));
    client.setPort(server.port());
    Start(TServerAction::CONN);
    ASSERT_TRUE(host.waitFor(QStringLiteral("AggiornaLabel(1,0)"), 4000));
    Start(TServerAction::ALIVE);
    Start(TServerAction::ALIVE);
    ASSERT_TRUE(QTest::qWaitFor([] { return TServerThread::LiveCount() == 1; }, 10000)); // the poll goes on
    // Closing the link ends the server's session once it has read every line sent.
    ASSERT_TRUE(TServerThread::ShutdownAll(3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.endedSessions() == 1; }, 5000));
    const auto lines = server.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "AB12CD34#STILLALIVE"), 2);
    for (const auto& e : server.log())
        EXPECT_TRUE(e.line == "AB12CD34#CONN" || e.line == "AB12CD34#ASKIFREADYTEST" || e.line == "AB12CD34#STILLALIVE")
            << e.line;
}

// Behind an exchange that does not end (a test request waiting for its header) a keep-alive line
// gives up and is never sent, not even late.
TEST_F(Worker, KeepAliveLineDroppedBehindAStuckExchange) {
    TFakeClassServer server(AfterConn({}));
    Open(server);
    Start(TServerAction::REQU);
    ASSERT_TRUE(server.waitForLines(2, 2000));
    Start(TServerAction::ALIVE);
    ASSERT_TRUE(QTest::qWaitFor([] { return TServerThread::LiveCount() == 1; }, 10000)); // only the request waits on
    ASSERT_TRUE(TServerThread::ShutdownAll(3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.endedSessions() == 1; }, 5000));
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"AB12CD34#CONN", "AB12CD34#ASKTEST"}));
}

TEST_F(Worker, ClosingCutsATestRequestStuckOnItsHeader) {
    TFakeClassServer server(AfterConn({}));
    Open(server);
    Shared().IsConnected = true;
    Start(TServerAction::REQU);
    ASSERT_TRUE(server.waitForLines(2, 2000));
    Start(TServerAction::DISC);
    ASSERT_TRUE(host.waitFor(QStringLiteral("CloseOutcome(1,0)"), 6000));
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(host.calls, QStringList({"HideBusy", "CloseOutcome(1,0)"}));
    ASSERT_TRUE(server.waitForLines(3, 2000));
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"AB12CD34#CONN", "AB12CD34#ASKTEST", "AB12CD34#DISCONN"}));
    EXPECT_TRUE(Shared().ClosingAllowed.load());
}

// The program ends while workers wait: every wait ends and the window hears nothing more. No wait a
// case starts with ends by itself (the workers started behind it wait for it): every worker still
// running before the shutdown and none after is the shutdown's doing, not a deadline's.
TEST_F(Worker, ShutdownEndsEveryBlockedWait) {
    struct TCase {
        const char* name;
        std::function<void(TSession&, const std::string&)> server; // nullptr: nobody listens
        std::vector<TServerAction> actions;
        bool openFirst;
        std::function<bool(const TFakeClassServer*)> blocked;
        bool pump = true;
        bool stuckConnect = false;
        bool linkHeld = false; // the test holds the exchange lock: nothing else would free it
        std::vector<TServerAction> behind = {}; // started once the first ones wait: they wait for them
    };
    auto linesAtLeast = [](size_t n) {
        return [n](const TFakeClassServer* s) { return QTest::qWaitFor([&] { return s->lines().size() >= n; }, 4000); };
    };
    const std::string header = "TEST#100000#0A1B2C3D\n";
    const TCase cases[] = {
        {"waiting for the reply to CONN", [](TSession&, const std::string&) {}, {TServerAction::CONN}, false,
         linesAtLeast(1)},
        {"connecting to a server that accepts nobody", nullptr, {TServerAction::CONN}, false,
         [](const TFakeClassServer*) {
             QTest::qWait(300);
             return true;
         },
         true, true},
        {"between attempts while nobody listens", nullptr, {TServerAction::CONN}, false,
         [](const TFakeClassServer*) {
             QTest::qWait(1300);
             return true;
         }},
        {"polling for the test", AfterConn({}), {TServerAction::CONN}, false, linesAtLeast(2)},
        {"waiting for the test header, and a keep-alive behind it", AfterConn({}), {TServerAction::REQU}, true,
         linesAtLeast(2), true, false, false, {TServerAction::ALIVE, TServerAction::CLFI}},
        {"in the middle of the test file",
         AfterConn([&](TSession& s, const std::string& w) {
             if (w == "ASKTEST")
                 s.send(header + std::string(1000, 'x'));
         }),
         {TServerAction::REQU}, true, linesAtLeast(2)},
        {"sending answers the server does not read",
         AfterConn([](TSession& s, const std::string& w) {
             while (w.rfind("SENDANSW", 0) == 0 && !s.serverStopping())
                 std::this_thread::sleep_for(10ms);
         }),
         {TServerAction::CONNSEND}, false, linesAtLeast(2)},
        {"with the window not taking its step", [](TSession& s, const std::string&) { s.send("TESTDISP\n"); },
         {TServerAction::CONN}, false, linesAtLeast(1), false},
        {"waiting for the link another exchange holds", AfterConn({}), {TServerAction::REQU}, true,
         [](const TFakeClassServer*) {
             QTest::qWait(300);
             return true;
         },
         true, false, true},
    };
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    RecomputeTestFilePaths();
    ASSERT_TRUE(WriteWholeFile(Shared().AnswersFilePath, QByteArray(32 << 20, 'a')));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        TClientConnection link;
        link.setHost(QStringLiteral("127.0.0.1"));
        std::unique_ptr<TFakeClassServer> server;
        if (c.server)
            server = std::make_unique<TFakeClassServer>(c.server);
        TStuckListener stuck;
        link.setPort(server ? server->port() : c.stuckConnect ? stuck.port() : TFakeClassServer::FreePort());
        if (c.openFirst) {
            ASSERT_EQ(ConnectToServer(link, QStringLiteral("AB12CD34")), StatusOk);
        }
        std::unique_ptr<TExchangeGuard> held;
        if (c.linkHeld)
            held = std::make_unique<TExchangeGuard>(link, -1);
        for (TServerAction a : c.actions)
            TServerThread::Create(&link, a, &host, &host);
        ASSERT_TRUE(c.blocked(server.get()));
        for (TServerAction a : c.behind)
            TServerThread::Create(&link, a, &host, &host);
        if (c.pump)
            QTest::qWait(300);
        else
            std::this_thread::sleep_for(1500ms); // the CONN worker now waits for its step
        EXPECT_EQ(TServerThread::LiveCount(), int(c.actions.size() + c.behind.size())); // every worker still waits
        const QStringList before = host.calls;
        const bool ended = TServerThread::ShutdownAll(3000);
        EXPECT_TRUE(ended);
        held.reset();
        if (!ended)
            TServerThread::ShutdownAll(3000); // no worker left on the link about to go
        EXPECT_EQ(TServerThread::LiveCount(), 0);
        QTest::qWait(200);
        EXPECT_EQ(host.calls, before);
    }
}

// The window is destroyed while a worker has a step for it. The host outlives the window here, so a
// late call is counted instead of landing in freed memory.
TEST_F(Worker, NoCallAfterTheWindowIsGone) {
    TFakeClassServer server([](TSession& s, const std::string&) { s.send("TESTDISP\n"); });
    client.setPort(server.port());
    auto window = std::make_unique<QObject>();
    TServerThread::Create(&client, TServerAction::CONN, &host, window.get());
    ASSERT_TRUE(server.waitForLines(1, 3000));
    host.markGone();
    window.reset(); // before the worker's first step has run
    ASSERT_TRUE(QTest::qWaitFor([] { return TServerThread::LiveCount() == 0; }, 10000));
    QTest::qWait(200); // anything still queued for the main thread runs now
    EXPECT_EQ(host.callsAfterGone(), 0);
    EXPECT_TRUE(host.calls.isEmpty());
}
