// The protocol routines on a real loopback link against the fake class server.
#include "FakeClassServer.h"
#include "SplitCases.h"
#include "TestSupport.h"

#include "base/SharedState.h"
#include "net/Connection.h"
#include "net/Protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Server-side lines are recorded as raw bytes, so expected lines with non-ASCII text are built as
// their UTF-8 bytes for comparison.
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// A connection opened on a fresh fake server whose handler answers CONN with "OK".
struct TLink {
    // Declared before client, so the server is built first and its port is ready for the
    // constructor body; members are destroyed in reverse order, so the client goes before the
    // server.
    TFakeClassServer server;
    TClientConnection client;
    explicit TLink(TFakeClassServer::THandler handler)
        : server([h = std::move(handler)](TFakeClassServer::TSession& s, const std::string& line) {
              // CONN always gets "OK" whatever the handler does. Every other line goes to the
              // handler if one was given, so TLink({}) leaves every other line unanswered.
              if (CommandOf(line) == "CONN")
                  s.send("OK\n");
              else if (h)
                  h(s, line);
          }) {
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(server.port());
    }
    // Only StatusOk counts. Because CONN is always answered with a bare "OK", opening never
    // reports a test as available.
    bool open() { return ConnectToServer(client, QStringLiteral("AB12CD34")) == StatusOk; }
};

} // namespace

TEST(CommandLine, BuildsAndSplits) {
    // An empty command list gives an empty line, not the prefix alone.
    EXPECT_EQ(BuildCommandLine(QStringLiteral("AB12CD34"), {}), QString());
    EXPECT_EQ(BuildCommandLine(QStringLiteral("AB12CD34"), {QStringLiteral("ASKTEST")}), QStringLiteral("AB12CD34#ASKTEST"));
    // Fields are joined after the prefix with '#' and no escaping. A field that holds '#' adds a
    // separator, and an empty field leaves two in a row: "P" + {"A#B", "", "c d"} gives "P#A#B##c
    // d".
    EXPECT_EQ(BuildCommandLine(QStringLiteral("P"), {QStringLiteral("A#B"), QString(), QStringLiteral("c d")}),
              QStringLiteral("P#A#B##c d"));

    for (const TSplitCase& c : SplitCases) {
        // The list starts non-empty, so each case also checks that SplitReply replaces its output
        // rather than appending to it.
        QStringList fields{QStringLiteral("left over")};
        SplitReply(QString::fromUtf8(c.text), fields);
        EXPECT_EQ(fields, c.fields) << c.text;
    }
    // Trimming removes the tab and space in front, and the CR and the 0x01 control byte behind.
    EXPECT_EQ(TrimReply(QStringLiteral("\t RECANSW \r\x01")), QStringLiteral("RECANSW"));
    EXPECT_EQ(ToAscii7(QStringLiteral("Età ok")), QByteArray("Et? ok"));
    EXPECT_EQ(FromAscii7(QByteArray("T\xC3\xA9")), QStringLiteral("T??"));
}

// Only "TESTDISP" followed directly by a line end means a test is available. A trailing space or
// small letters give plain StatusOk. Any reply at all leaves the link open.
TEST(Protocol, ConnectStatusFollowsTheUntrimmedReply) {
    const struct {
        const char* reply;
        QString status;
    } cases[] = {
        {"TESTDISP\r\n", StatusOkTestAvailable},
        {"TESTDISP\n", StatusOkTestAvailable},
        {"TESTDISP \r\n", StatusOk},
        {"WELCOME\n", StatusOk},
        {"testdisp\n", StatusOk},
    };
    for (const auto& c : cases) {
        TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string&) { s.send(c.reply); });
        TClientConnection client;
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(server.port());
        // Starting from a non-None value shows that a successful connect writes None rather than
        // leaving the value alone.
        TConnectProblem problem = TConnectProblem::Unreachable;
        EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34"), &problem), c.status) << c.reply;
        EXPECT_EQ(problem, TConnectProblem::None);
        EXPECT_TRUE(client.isOpen());
        EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusAlreadyOpen);
        ASSERT_TRUE(server.waitForLines(1, HangMs));
        const auto log = server.log();
        // Exactly one line shows that the second connect on an open link returned
        // StatusAlreadyOpen without sending another CONN.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].line, "AB12CD34#CONN");
        EXPECT_TRUE(log[0].crlf);
    }
}

TEST(Protocol, ConnectFailuresSayWhy) {
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(TFakeClassServer::FreePort());
    TConnectProblem problem = TConnectProblem::None;
    EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34"), &problem), StatusCannotConnect);
    EXPECT_EQ(problem, TConnectProblem::NobodyListening);
    EXPECT_FALSE(client.isOpen());

    // Something listens but drops the link instead of answering: the attempt fails, link closed.
    TFakeClassServer rude([](TFakeClassServer::TSession& s, const std::string&) { s.closeLink(); });
    client.setPort(rude.port());
    EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34"), &problem), StatusCannotConnect);
    EXPECT_EQ(problem, TConnectProblem::NobodyListening);
    EXPECT_FALSE(client.isOpen());

    // Leading zeros are decimal, as typed ("010" is ten, not eight).
    TFakeClassServer server([](TFakeClassServer::TSession& s, const std::string&) { s.send("OK\n"); });
    client.setHost(QStringLiteral("127.000.000.001"));
    client.setPort(server.port());
    EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusOk);
}

TEST(Protocol, RepliesAreTrimmedTimedAndKeptInOrder) {
    // TWO sends both reply lines in one write, so the second read must come from data buffered by
    // the first. SLOW splits one line around an 800 ms pause.
    TLink link([](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (w == "TWO")
            s.send("  FIRST \r\nSECOND\n");
        else if (w == "SLOW") {
            s.send("PAR");
            std::this_thread::sleep_for(800ms);
            s.send("TIAL\r\n");
        }
    });
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(SendLine(link.client, QStringLiteral("AB12CD34#TWO")));
    EXPECT_EQ(ReadReply(link.client), QStringLiteral("FIRST"));
    EXPECT_EQ(ReadReply(link.client), QStringLiteral("SECOND"));

    // A line that is not complete after 500 ms gives an empty reply; what came stays for the next read.
    ASSERT_TRUE(SendLine(link.client, QStringLiteral("AB12CD34#SLOW")));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ReadReply(link.client), QString());
    EXPECT_GE(t.elapsed(), 480);
    EXPECT_LT(t.elapsed(), HangMs);
    // The buffered "PAR" is joined with the later "TIAL", so the timed-out read lost nothing.
    EXPECT_EQ(ReadReplySkipping(link.client, QString(), 0), QStringLiteral("PARTIAL"));
}

// A skipped line is either an empty line or the given word (here WordTestAvailable), and at most
// two lines are looked at. Any other first line is returned trimmed, as it stands. A 700 ms
// silence before the first line is waited out, but the same silence after a skipped line gives an
// empty reply, as does 1400 ms with nothing at all.
TEST(Protocol, AnswersAreConfirmedOnlyByRecanswInTheFirstTwoLines) {
    // Script for the reply to GO: lines to send, "~" stands for 700 ms of silence.
    const struct {
        std::vector<std::string> script;
        QString expected;
    } cases[] = {
        {{"RECANSW\n"}, WordAnswersReceived},
        {{" RECANSW \r\n"}, WordAnswersReceived},
        {{"TESTDISP\n", "RECANSW\n"}, WordAnswersReceived},
        {{"\r\n", "RECANSW\n"}, WordAnswersReceived},
        {{"~", "RECANSW\n"}, WordAnswersReceived},
        {{"TESTDISP\n", "~", "RECANSW\n"}, QString()},
        {{"recansw\n"}, QStringLiteral("recansw")},
        {{"NOPE\n", "RECANSW\n"}, QStringLiteral("NOPE")},
        {{"~", "~"}, QString()},
    };
    for (const auto& c : cases) {
        TLink link([&](TFakeClassServer::TSession& s, const std::string& line) {
            if (CommandOf(line) != "GO")
                return;
            for (const std::string& part : c.script) {
                if (part == "~")
                    std::this_thread::sleep_for(700ms);
                else
                    s.send(part);
            }
        });
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(SendLine(link.client, QStringLiteral("AB12CD34#GO")));
        EXPECT_EQ(ReadReplySkipping(link.client, WordTestAvailable, 2), c.expected) << c.script.front();
    }
}

TEST(Protocol, OverlongLineIsAReadErrorAndTheNextLineStillComes) {
    TLink link([](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (w == "LONG")
            s.send(std::string(MaxReplyLineLength + 1, 'A') + "\nNEXT\n");
        else if (w == "HUGE")
            s.send(std::string(200000, 'B') + "\nAFTER\n");
        else if (w == "EXACT")
            s.send(std::string(MaxReplyLineLength, 'C') + "\r\n");
    });
    ASSERT_TRUE(link.open());
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#LONG"), QString(), 0), std::nullopt);
    EXPECT_EQ(ReadReply(link.client), QStringLiteral("NEXT"));
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#HUGE"), QString(), 0), std::nullopt);
    EXPECT_EQ(ReadReplySkipping(link.client, QString(), 0), QStringLiteral("AFTER"));
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#EXACT"), QString(), 0),
              QString(MaxReplyLineLength, QLatin1Char('C')));
    // Neither overlong line closed the link.
    EXPECT_TRUE(link.client.isOpen());
}

TEST(Protocol, LinesTravelInTheirRoutinesEncoding) {
    TLink link([](TFakeClassServer::TSession& s, const std::string& line) {
        // The rfind(..., 0) == 0 test is a prefix match, so any command starting with "ASK" is
        // answered.
        if (CommandOf(line).rfind("ASK", 0) == 0)
            s.send("Perché\n");
    });
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(SendLine(link.client, QStringLiteral("AB12CD34#READYTEST#NICOLÒ ÉMILE#50")));
    // Written as 7-bit ASCII, read as UTF-8.
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#ASK#NICOLÒ"), QString(), 1), QStringLiteral("Perché"));
    ASSERT_TRUE(link.server.waitForLines(3, HangMs));
    const auto lines = link.server.lines();
    // Index 0 is CONN. SendLine wrote the accented names as UTF-8 bytes, unlike SendAndRead's line
    // at index 2.
    EXPECT_EQ(lines[1], Utf8(QStringLiteral("AB12CD34#READYTEST#NICOLÒ ÉMILE#50")));
    EXPECT_EQ(lines[2], "AB12CD34#ASK#NICOL?");
}

TEST(Protocol, AnswersFileGoesWithTwoSizes) {
    TTestFolders folders;
    const QString path = Shared().WorkFolder + QStringLiteral("0A1B2C3D.qvry");
    std::string received;
    std::mutex lock;
    TLink link([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (w.rfind("SENDANSW#", 0) != 0)
            return;
        // The size is taken from the last '#' field of the command. The handler then reads the
        // 4-byte length prefix plus that many bytes.
        const size_t size = std::stoul(w.substr(w.rfind('#') + 1));
        const std::string bytes = s.readExact(4 + size);
        std::lock_guard l(lock);
        received = bytes;
    });
    ASSERT_TRUE(link.open());
    EXPECT_EQ(SendFile(link.client, QStringLiteral("AB12CD34"), QStringLiteral("0A1B2C3D"), path, QStringLiteral("SENDANSW")),
              StatusNoSuchFile);

    // The cases are an empty file, one whose explicit length of 6 keeps the embedded NUL and 0xFF
    // byte, and one larger than 65535 bytes.
    for (const QByteArray& content : {QByteArray(), QByteArray("\x01\x00\xFFxyz", 6), QByteArray(70000, 'q')}) {
        ASSERT_TRUE(WriteWholeFile(path, content));
        const size_t before = link.server.lines().size();
        EXPECT_EQ(SendFile(link.client, QStringLiteral("AB12CD34"), QStringLiteral("0A1B2C3D"), path,
                           QStringLiteral("SENDANSW")),
                  StatusOk);
        ASSERT_TRUE(link.server.waitForLines(before + 1, HangMs));
        EXPECT_EQ(link.server.lines().back(), "AB12CD34#SENDANSW#0A1B2C3D#" + std::to_string(content.size()));
        const uint32_t n = uint32_t(content.size());
        // The prefix is the length in big-endian order. For 70000 (0x00011170) it is the bytes 00
        // 01 11 70.
        const std::string expected = std::string{char(n >> 24), char((n >> 16) & 0xFF), char((n >> 8) & 0xFF),
                                                 char(n & 0xFF)} + content.toStdString();
        // The server thread fills received under the lock, so the test polls under the same lock
        // until the bytes match.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            std::lock_guard l(lock);
            return received == expected;
        }, HangMs));
    }
}

TEST(Protocol, ReceivedFileIsWholeOrAbsent) {
    TTestFolders folders;
    const QString path = Shared().WorkFolder + QStringLiteral("0A1B2C3D.qvty");
    QByteArray payload(300000, '\0');
    // Multiplying the index by 7 and truncating to a char spreads every byte value through the
    // payload, newline and NUL included, so a line-oriented read would break it.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    TLink link([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string w = CommandOf(line);
        if (w == "ALL")
            s.send("HEAD\n" + payload.toStdString() + "TAIL\n");
        else if (w == "SHORT") {
            s.send(payload.left(1000).toStdString());
            s.closeLink();
        }
    });
    ASSERT_TRUE(link.open());
    // A test received before, left readable by everyone: the new one is this user's alone all the same.
    ASSERT_TRUE(WriteWholeFile(path, "earlier"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#ALL"), QString(), 0), QStringLiteral("HEAD"));
    EXPECT_EQ(ReceiveFile(link.client, payload.size(), path), StatusOk);
    EXPECT_EQ(ReadWholeFile(path), payload);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file that replaced the earlier one has permission bits 0600, even though the earlier
    // file was also readable by group and others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadReply(link.client), QStringLiteral("TAIL")); // what followed stays for the next read

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(SendLine(link.client, QStringLiteral("AB12CD34#SHORT")));
    EXPECT_EQ(ReceiveFile(link.client, payload.size(), path), StatusTransferFailed);
    // A transfer that ends short leaves no partial file at the path, and it closes the link.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(link.client.isOpen());
    EXPECT_EQ(ReceiveFile(link.client, -1, path), StatusTransferFailed);
}

TEST(Protocol, DisconnectWritesItsLineOnce) {
    TLink link({});
    ASSERT_TRUE(link.open());
    EXPECT_EQ(DisconnectFromServer(link.client, QStringLiteral("AB12CD34")), StatusOk);
    EXPECT_FALSE(link.client.isOpen());
    // A second call sends nothing (the log holds a single DISCONN) and reports
    // StatusAlreadyDisconnected.
    EXPECT_EQ(DisconnectFromServer(link.client, QStringLiteral("AB12CD34")), StatusAlreadyDisconnected);
    ASSERT_TRUE(link.server.waitForLines(2, HangMs));
    EXPECT_EQ(link.server.lines(), (std::vector<std::string>{"AB12CD34#CONN", "AB12CD34#DISCONN"}));
    EXPECT_FALSE(SendLine(link.client, QStringLiteral("AB12CD34#STILLALIVE")));
}

TEST(Connection, CloseAndInterruptCutBlockedWaitsFromAnotherThread) {
    // A server that never answers anything.
    TFakeClassServer silent;
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(silent.port());

    // Waiting without limit for the reply to CONN, then closed from another thread.
    QElapsedTimer t;
    t.start();
    std::thread closer([&] {
        std::this_thread::sleep_for(200ms);
        client.close();
    });
    EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusCannotConnect);
    closer.join();
    // The lower bound shows the connect was really blocked until the close arrived, and did not
    // fail at once.
    EXPECT_GE(t.elapsed(), 180);
    EXPECT_LT(t.elapsed(), HangMs);

    // A connect that does not come through, closed from another thread.
    TStuckListener stuck;
    client.setPort(stuck.port());
    t.restart();
    std::thread closer2([&] {
        std::this_thread::sleep_for(300ms);
        client.close();
    });
    EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusCannotConnect);
    closer2.join();
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), HangMs);

    // An interrupted read fails, the link stays open and what arrives later is still read.
    TLink link([](TFakeClassServer::TSession& s, const std::string& line) {
        if (CommandOf(line) == "LATER")
            s.send("LATE\n");
    });
    ASSERT_TRUE(link.open());
    std::thread interrupter([&] {
        std::this_thread::sleep_for(200ms);
        link.client.interruptWaits();
    });
    t.restart();
    // The handler ignores WAIT, so this read would block until interruptWaits fails it with a read
    // error (nullopt).
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#WAIT"), QString(), 0), std::nullopt);
    interrupter.join();
    EXPECT_GE(t.elapsed(), 180);
    EXPECT_LT(t.elapsed(), HangMs);
    EXPECT_TRUE(link.client.isOpen());
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#LATER"), QString(), 0), QStringLiteral("LATE"));

    // After a shutdown nothing works any more, and nothing waits.
    link.client.shutdown();
    t.restart();
    EXPECT_EQ(ConnectToServer(link.client, QStringLiteral("AB12CD34")), StatusCannotConnect);
    // After shutdown, this returns an empty reply at once rather than the nullopt of a read error.
    EXPECT_EQ(SendAndRead(link.client, QStringLiteral("AB12CD34#X"), QString(), 0), QString());
    EXPECT_LT(t.elapsed(), HangMs);
}

TEST(Connection, ExchangeLockIsPerThreadAndGivesUp) {
    TClientConnection client;
    ASSERT_TRUE(client.lockExchange(-1));
    // The lock is re-entrant for its owning thread: a second take with no wait succeeds and must
    // be matched by a second unlock.
    ASSERT_TRUE(client.lockExchange(0)); // the same thread again
    std::atomic<bool> stop{false};
    bool got = true;
    QElapsedTimer t;
    t.start();
    std::thread other([&] { got = client.lockExchange(100); });
    other.join();
    EXPECT_FALSE(got);
    EXPECT_GE(t.elapsed(), 90);

    // With no time limit, only the stop flag together with wakeExchangeWaiters makes this waiter
    // give up.
    std::thread waiter([&] { got = client.lockExchange(-1, &stop); });
    std::this_thread::sleep_for(50ms);
    stop = true;
    client.wakeExchangeWaiters();
    waiter.join();
    EXPECT_FALSE(got);

    // Two unlocks match the two takes above. Only after both does another thread get the lock
    // within 100 ms.
    client.unlockExchange();
    client.unlockExchange();
    std::thread free([&] {
        got = client.lockExchange(100);
        if (got)
            client.unlockExchange();
    });
    free.join();
    EXPECT_TRUE(got);
}
