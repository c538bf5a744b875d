// The two tools a teacher tries first, run as built: the demo class server refuses a test file the
// client would refuse, and a wrong command line, each with its reason; it serves a whole test to
// the client's own protocol routines and keeps what a client sends off the teacher's terminal.
// On a classroom LAN nobody else can make it write outside its answers folder, through a link or a
// folder of theirs, nor use up its threads, descriptors or disk.
// The inspector names the field, the byte and what was expected when it refuses a file.
#include "RawFields.h"
#include "TestSupport.h"

#include "content/TestFileWriter.h"
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "run/AnswersFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both tools are driven as separate processes at the paths the build passes in through these
// macros, so every test here checks only their exit code, their output and the files they leave,
// never their internals.
const QString DemoServer = QStringLiteral(QORV_DEMO_SERVER_PATH);
const QString Inspector = QStringLiteral(QORV_INSPECT_PATH);

// A demo server that runs until the test ends.
class TDemoServer {
public:
    // Killing and then waiting means a test that stops on a failed ASSERT still leaves no server
    // behind, and the port and the answers folder are free for the next test.
    ~TDemoServer() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    // True once the start-up line is out.
    bool start(const QStringList& args) {
        // Start-up counts as done once the log shows "listening on" or the process has ended. A
        // server that refuses its arguments and exits therefore returns at once, without using up
        // the whole HangMs wait.
        FProcess.start(DemoServer, args);
        (void)QTest::qWaitFor(
            [&] {
                // Both conditions are checked on each poll. Without the NotRunning check, a server
                // that died at start would hold the test for HangMs.
                return log().contains(QLatin1String("listening on")) ||
                       FProcess.state() == QProcess::NotRunning;
            },
            HangMs);
        // The result of qWaitFor is ignored and the two conditions are checked again. A server
        // that printed its line and then died counts as not started, and so does one still silent
        // after HangMs.
        return FProcess.state() == QProcess::Running && log().contains(QLatin1String("listening on"));
    }
    // readAllStandardOutput drains Qt's buffer, so FLog keeps everything read so far, and each
    // call appends only the new output. Only standard output is collected; standard error is left
    // unread, because the channels stay separate.
    QString log() {
        FLog += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FLog;
    }
    // The start-up line is the first line the server wrote. The port, and the checks on the
    // options in force, are read from it.
    QString startLine() { return log().section(QLatin1Char('\n'), 0, 0); }
    bool running() const { return FProcess.state() == QProcess::Running; }
    // The process id lets PeakAddressSpaceKiB read this server's /proc entry while it runs.
    qint64 pid() const { return FProcess.processId(); }
    // The next start runs with no more than this much address space.
    void limitAddressSpace(rlim_t bytes) {
        // The modifier runs in the child after the fork and before exec, so the limit binds only
        // the server and never the test process. The soft and hard limits are both set to bytes.
        // The modifier stays on FProcess and applies to the following start.
        FProcess.setChildProcessModifier([bytes] {
            // With the hard limit equal to the soft one, the server cannot raise its own limit
            // again.
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    }
    quint16 port() {
        // Only the first line is searched, so an address that appears later in the log cannot be
        // taken for the listening port.
        const auto m = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(startLine());
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }
    // This waits up to HangMs and returns true as soon as the text appears anywhere in the
    // accumulated log. The log only grows, so text logged earlier still counts.
    bool logShows(const QString& text) {
        return QTest::qWaitFor([&] { return log().contains(text); }, HangMs);
    }

private:
    // One QProcess per server. The destructor ends it, so each TDemoServer owns exactly one run.
    QProcess FProcess;
    // Everything read from the server's standard output so far, kept because each read drains Qt's
    // buffer.
    QString FLog;
};

// The smallest complete test, 98 bytes: one untimed true/false statement. Offsets: the counts'
// block at 62 (its bytes at 66), QuestionOrder's at 70 (its bytes at 74), section C from 84:
// Titolo 84, Vera 88, Peso 89, Testo 90, Immag 94.
QByteArray SmallestTest() {
    // The offsets given above are the ones BadTests patches and truncates at. Changing any of
    // these builder calls moves them, and the expected reasons there stop matching.
    TRaw r;
    r.text({}).block({0}).block({0, 0, 0, 0}).block({0, 0, 0, 0}).text(QStringLiteral("000"));
    r.block({1}).block({0}).block({0}).text({}).text({}).text({});
    r.block({0, 1, 0, 0}).block({1, 2}).block({}).block({});
    r.text({}).u8(1).u8(1).i32(0).i32(0);
    return r.b;
}

// The array is taken by value, so the caller's copy stays intact. The bytes from `at` onward are
// overwritten in order, and the caller keeps at plus the count within the array. For example,
// Patched(smallest, 66, {200, 1}) makes the counts 200, 1, 0 and 0, which is 201 questions.
QByteArray Patched(QByteArray bytes, int at, std::initializer_list<uint8_t> with) {
    // at is advanced after each byte, so a list of several bytes fills consecutive positions.
    for (uint8_t b : with)
        bytes[at++] = char(b);
    return bytes;
}

// There is one question of each kind, in kind order 0 to 5. InspectorNamesEachQuestionsKind relies
// on position k holding kind k, and the six-question count appears in the demo server's start
// line.
const char* SixKinds = R"({
  "TestHeaderText": "header", "Timed": true, "TimeUnitSec": 60, "AltTimingKey": "000",
  "FreeNavigation": true, "ShowResult": true,
  "TestClass": "3B", "TestSubject": "Physics", "TestTeacher": "Rossi",
  "Questions": [
    {"Kind": 0, "Peso": 1, "Testo": "One",
     "Options": [{"Testo": "A"}, {"Testo": "B", "Esatta": true}], "AnswerOrder": [2, 1]},
    {"Kind": 1, "Peso": 1, "Testo": "Any", "Options": [{"Testo": "A", "Esatta": true}, {"Testo": "B"}]},
    {"Kind": 2, "Peso": 1, "Testo": "True?", "Vera": true},
    {"Kind": 3, "Peso": 1, "Testo": "Order", "Items": [{"Item_B": "1"}, {"Item_B": "2"}]},
    {"Kind": 4, "Peso": 1, "Testo": "Match",
     "Items": [{"Item_A": "a", "Item_B": "A"}, {"Item_A": "b", "Item_B": "B"}]},
    {"Kind": 5, "Peso": 1, "Testo": "Complete", "TestoComp": "a <HI>x</HI> b", "Keywords": ["x"]}
  ]})";

// The JSON goes through the model converter and is then serialized. A conversion error is reported
// with its message but does not stop the function, which still returns whatever TestFileBytes
// makes of the model.
QByteArray SixKindsTest() {
    // The model is passed by reference to both the converter and TestFileBytes, and it is freed on
    // return.
    auto m = std::make_unique<TTestModel>();
    QString error;
    // The error text is filled only on failure, and it is printed next to the failed expectation.
    EXPECT_TRUE(TestModelFromJson(QJsonDocument::fromJson(SixKinds).object(), *m, error))
        << error.toStdString();
    return TestFileBytes(*m);
}

// An answers file of the six-kinds test: empty date, name ROSSI, id AB12CD34. Its items start at 0,
// 1, 2, 6, 7, 21; QuestionStates at 41, ChoiceMarks at 2441.
QByteArray SixKindsAnswers() {
    // The answers are built on the model the loader makes from the test's own bytes. They
    // therefore match the test file exactly as a client would read it, and the inspector can check
    // them against that test.
    auto m = std::make_unique<TTestModel>();
    // The bytes are copied into a local array because QBuffer needs a non-const array to read
    // from.
    QByteArray test = SixKindsTest();
    QBuffer in(&test);
    in.open(QIODevice::ReadOnly);
    // An empty path is passed to the loader. Only the stream is read here.
    EXPECT_TRUE(LoadTestFile(in, QString(), *m));
    // Marking states and one choice leaves the answers with a few non-zero bytes. Most of the
    // question states stay zero, which the inspector's "answers file" case relies on.
    m->QuestionStates[1].Done = 1;
    m->QuestionStates[1].Confirmed = 1;
    // This sets the choice mark that the inspector test later corrupts at byte 2448. The corrupted
    // mark is reported there as choice question 2, slot C.
    m->ChoiceMarks[1][1] = 1;
    TAnswersHead head;
    head.TestFinished = false;
    // InspectorGivesTheReasonItRefusesAnAnswersFile reads this value back as CurrentQuestion 2.
    // Its "question beyond the test" case overwrites the same item with 50.
    head.CurrentQuestion = 2;
    // The name and the id both show up later: the name in the inspector's JSON, the id in the
    // stored file name 0A1B2C3D_AB12CD34.qvry.
    head.CandidateName = QStringLiteral("ROSSI");
    head.ClientId = QStringLiteral("AB12CD34");
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // A write failure is only reported. The returned bytes are then whatever reached the buffer.
    EXPECT_TRUE(WriteAnswers(out, head, *m));
    return bytes;
}

// A link to the demo server of its own, spoken to byte by byte.
class TRawLink {
public:
    explicit TRawLink(quint16 port) {
        FLink.setHost(QStringLiteral("127.0.0.1"));
        FLink.setPort(port);
        // A failed connection only clears FConnected. Every test checks connected() before it
        // trusts the link.
        FConnected = FLink.connect() == TClientConnection::TConnectResult::Connected;
    }
    bool connected() const { return FConnected; }
    // This sends raw bytes with no framing added. The caller writes the line ends, or the 4-byte
    // size after a SENDANSW line.
    bool send(const QByteArray& bytes) { return FLink.writeAll(bytes); }
    // The next line, "(closed)" when the server ended the link, "(silence)" when nothing came in time.
    QString reply(int timeoutMs = HangMs) {
        // The three results map to strings that the tests compare directly. "(silence)" means the
        // link is still open and nothing arrived within the timeout, while "(closed)" means the
        // read failed, typically because the server ended the link.
        QByteArray line;
        switch (FLink.readLine(line, timeoutMs)) {
        // The line as received. The tests compare it with words like WordTestAvailable, so a reply
        // that is not one of them fails visibly.
        case TClientConnection::TReadResult::Ok:
            return QString::fromUtf8(line);
        case TClientConnection::TReadResult::TimedOut:
            return QStringLiteral("(silence)");
        // Failed breaks out of the switch. Any result not listed also falls through to "(closed)".
        case TClientConnection::TReadResult::Failed:
            break;
        }
        return QStringLiteral("(closed)");
    }

private:
    TClientConnection FLink;
    bool FConnected = false;
};

// What comes before the bytes of an answers file: the SENDANSW line and the size again in 4 bytes.
QByteArray AnswersHead(const QString& id, qint64 size) {
    // The head is "<id>#SENDANSW#0A1B2C3D#<size>\r\n" followed by the size as 4 big-endian bytes.
    // For size 1000 the line ends with "#1000" and the bytes are 00 00 03 E8. The code is fixed,
    // so the stored file name begins 0A1B2C3D.
    QByteArray head = (id + QStringLiteral("#SENDANSW#0A1B2C3D#%1\r\n").arg(size)).toLatin1();
    char be[4];
    // The size is cut to 32 bits. Every size the tests use, up to 16 MiB plus one, fits.
    qToBigEndian(quint32(size), be);
    return head + QByteArray(be, 4);
}

// What the server first says to a workstation at another address of this machine (127.0.0.2, say)
// that sends line: its first line, "(closed)" when it ended the link first, "(no link)" when the
// connection could not be made.
QString FirstReplyFrom(const char* from, quint16 port, const QByteArray& line) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return QStringLiteral("(no link)");
    // The local port stays 0, so the system picks one when bind runs.
    sockaddr_in local{}, server{};
    local.sin_family = server.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Reads time out after HangMs in whole seconds. A server that never answers makes recv fail,
    // and the result is then "(closed)".
    const timeval limit{HangMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    QString reply = QStringLiteral("(no link)");
    // If binding, connecting or sending the whole line fails, the result stays "(no link)". A
    // short send counts as a failure too. MSG_NOSIGNAL stops a peer that has already closed from
    // raising SIGPIPE in the test process.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
        ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size()) {
        // The line is read one byte at a time, so nothing after the first newline is taken from
        // the socket.
        QByteArray in;
        char c = 0;
        // The loop stops at a newline, at end of stream, on an error or on the receive timeout.
        // Only in the first case is c a newline afterwards.
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
            in += c;
        // A line without its newline counts as "(closed)". A trailing carriage return is dropped,
        // so "OK\r\n" gives "OK".
        reply = c == '\n' ? QString::fromUtf8(in.endsWith('\r') ? in.chopped(1) : in)
                          : QStringLiteral("(closed)");
    }
    ::close(fd);
    return reply;
}

// Callers search for " connected\n" with its leading space. "disconnected" has no space before
// "connected", so closed links are not counted among the connected ones.
int LogCount(const QString& log, const QString& text) {
    return int(log.count(text));
}

// The most address space a process has taken so far, in KiB (VmPeak); 0 when it cannot be read.
qint64 PeakAddressSpaceKiB(qint64 pid) {
    // The function reads /proc/<pid>/status, which exists only on Linux and only while the process
    // lives. For a line "VmPeak:\t  123456 kB", mid(7) drops the label, trimming and splitting on
    // spaces leave "123456" first, and the result is 123456.
    const QList<QByteArray> lines = ReadWholeFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    // The first VmPeak line wins. A file without one, or an unreadable file, falls through to 0.
    for (const QByteArray& line : lines)
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong();
    // Zero stands for "could not be read". The caller asserts a positive value before it uses one.
    return 0;
}

// A folder with exactly this mode, whatever the umask.
bool MakeFolder(const QString& path, mode_t mode) {
    // mkpath creates the folder under the umask, so chmod then sets the exact mode, including the
    // sticky bit for 01777. An existing folder is accepted by mkpath and still gets the mode.
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Hands path itself (a link is not followed) to another user; false when this user may not.
bool GiveAway(const QString& path) {
    // The new owner is always a uid other than this user's: 65534, or 65533 when this user is
    // 65534. A change of owner to someone else is then really made.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    // lchown changes the path itself, so a link is handed over without touching its target. gid -1
    // keeps the group. An ordinary user is usually refused, and the caller then skips that case.
    return ::lchown(QFile::encodeName(path).constData(), other, gid_t(-1)) == 0;
}

// Each test gets a fresh temporary folder. It is removed when the fixture is destroyed, so files,
// links and answers folders never carry over to the next test.
class TeacherTools : public ::testing::Test {
protected:
    // This writes the file into the test's folder and returns its full path. A failed write fails
    // the test through EXPECT, and the path is returned anyway.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    }
    // The name only, with nothing created. Tests use it for folders the server must make itself
    // and for files that must not exist.
    QString path(const QString& name) const { return FDir.filePath(name); }

    // If creation failed, isValid is false. The tests that check it do so first.
    QTemporaryDir FDir;
};

// Files the client refuses, with the reason each tool must give for them.
struct TBadTest {
    // The name appears in SCOPED_TRACE, so a failure says which bad file it came from.
    const char* name;
    QByteArray bytes;
    // The reason each tool must print after "refused: ", word for word.
    QString reason;
};

// The same list feeds the demo server test and the inspector test. Both tools must therefore print
// the loader's reason identically.
std::vector<TBadTest> BadTests() {
    // The cases work on the 98-byte file. left(97) leaves 3 of Immag's 4 length bytes at byte 94,
    // and left(89) ends the file right at Peso.
    const QByteArray smallest = SmallestTest();
    return {
        {"text", QByteArrayLiteral("Hello, teacher\n"),
         "header field 1, TestHeaderText (text) at byte 0: length 1819043144 but only 11 bytes follow"},
        {"truncated in a length", smallest.left(97),
         "section C, true/false statement 1, Immag (picture) at byte 94: the file ends with 3 bytes left; a "
         "4-byte "
         "length expected"},
        {"truncated before a byte", smallest.left(89),
         "section C, true/false statement 1, Peso (byte) at byte 89: the file ends with 0 bytes left; 1 byte "
         "expected"},
        {"no question", Patched(smallest, 66, {0, 0, 0, 0}),
         "header field 12, KindCounts (block of 4 bytes) at byte 62: the four counts are 0; a test holds at "
         "least one "
         "question"},
        {"too many questions", Patched(smallest, 66, {200, 1}),
         "header field 12, KindCounts (block of 4 bytes) at byte 62: the counts 200, 1, 0 and 0 make 201 "
         "questions; at "
         "most 200 expected"},
        {"order names a missing question", Patched(smallest, 74, {2}),
         "header field 13, QuestionOrder (block of 400 bytes) at byte 74: position 1 names question 2 of "
         "kind 2; 1 to 1 "
         "expected"},
        {"odd text length", Patched(smallest, 84, {3}),
         "section C, true/false statement 1, Titolo (text) at byte 84: length 3 is odd; a UTF-16 text has an "
         "even "
         "length"},
        {"block longer than its field", Patched(smallest, 4, {2}),
         "header field 2, TestHeaderByte (block of 1 byte) at byte 4: length 2; 0 to 1 expected"},
        {"empty", QByteArray(), "the file is empty (0 bytes)"},
    };
}

} // namespace

// Each bad file is handed to a server started with --port 0. It must exit with 1, name the file
// and the loader's reason on standard error, and never print "listening".
TEST_F(TeacherTools, DemoServerRefusesATestFileTheClientWouldRefuseWithTheLoadersReason) {
    ASSERT_TRUE(FDir.isValid());
    std::vector<TBadTest> cases = BadTests();
    // Opening the executable tests that it exists and is readable before its bytes are used.
    QFile self(DemoServer);
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The first 200 bytes of the server's own program are certainly not a test. The expected
    // length is whatever its first four bytes read as.
    cases.push_back(
        {"program", self.read(200),
         QStringLiteral("header field 1, TestHeaderText (text) at byte 0: length 1179403647 is odd")});
    // One bad.qvty path is rewritten for every case. Each run sees only the bytes of its own case.
    for (const TBadTest& c : cases) {
        SCOPED_TRACE(c.name);
        // The path appears inside the expected message, so it must be the exact string the server
        // was given.
        const QString test = file(QStringLiteral("bad.qvty"), c.bytes);
        const TToolRun r = RunTool(
            DemoServer, {QStringLiteral("--test"), test, QStringLiteral("--port"), QStringLiteral("0")});
        // Exit code 1 is for a file that cannot be used. Command-line mistakes give 2 in the next
        // test.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("test file %1 refused: %2").arg(test, c.reason)))
            << r.err.toStdString();
        // A refused test must stop the server before it listens. A server that printed the line
        // and then refused would fail here.
        EXPECT_FALSE(r.out.contains(QLatin1String("listening"))) << r.out.toStdString();
    }
}

// One rule for the exit status: 2 the command line is wrong, 1 what it names cannot be used.
TEST_F(TeacherTools, DemoServerSaysWhatIsWrongWithItsCommandLine) {
    // A valid test for the cases that need one, so their only error is on the command line.
    const QString good = file(QStringLiteral("good.qvty"), SmallestTest());
    struct TCase {
        QStringList args;
        // Zero means the case is not run to its end. It is started as a server, and a real
        // handshake must succeed.
        int exitCode; // 0: it must start
        const char* says;
    } cases[] = {
        {{QStringLiteral("--port"), QStringLiteral("70000")},
         2,
         "--port 70000: a port from 1 to 65535 expected"},
        {{QStringLiteral("--port"), QStringLiteral("-1")}, 2, "--port -1: a port from 1 to 65535 expected"},
        {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--test"), good,
          QStringLiteral("extra")},
         2,
         "unexpected word \"extra\""},
        {{QStringLiteral("--port"), QStringLiteral("0"), good}, 2, "unexpected word"},
        {{QStringLiteral("--tset"), good}, 2, "Unknown option 'tset'"},
        {{QStringLiteral("--code"), QStringLiteral("XYZ")},
         2,
         "--code XYZ: eight hexadecimal digits expected"},
        {{QStringLiteral("--not-available-for"), QStringLiteral("soon")}, 2, "--not-available-for soon"},
        {{QStringLiteral("--max-clients"), QStringLiteral("0")},
         2,
         "--max-clients 0: a whole number from 1 to 100000 expected"},
        {{QStringLiteral("--idle-timeout"), QStringLiteral("-1")}, 2, "--idle-timeout -1: a whole number"},
        {{QStringLiteral("--wait-timeout"), QStringLiteral("4h")}, 2, "--wait-timeout 4h: a whole number"},
        {{QStringLiteral("--max-per-address"), QStringLiteral("0")},
         2,
         "--max-per-address 0: a whole number from 1 to 100000 expected"},
        {{QStringLiteral("--answers-budget"), QStringLiteral("1T")},
         2,
         "--answers-budget 1T: a number of bytes expected, or one followed by K, M or G"},
        {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--test"),
          path(QStringLiteral("none.qvty"))},
         1,
         "refused: no such file"},
        {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
          QStringLiteral("host.invalid")},
         1,
         "--listen host.invalid: no such address or host name"},
        {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--answers-dir"), good},
         1,
         "a file is in the way of the folder"},
        {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
          QStringLiteral("localhost"), QStringLiteral("--test"), good},
         0,
         "listening on localhost (127.0.0.1:"},
    };
    // Cases with a nonzero code run to completion and are checked on their standard error. The one
    // starting case is served through TDemoServer instead.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        if (c.exitCode == 0) {
            TDemoServer server;
            ASSERT_TRUE(server.start(c.args)) << server.log().toStdString();
            EXPECT_TRUE(server.startLine().contains(QLatin1String(c.says)))
                << server.startLine().toStdString();
            TClientConnection client;
            client.setHost(QStringLiteral("localhost"));
            client.setPort(server.port());
            // ConnectToServer sends the client's id. StatusOkTestAvailable means the test given
            // with --test is announced to it.
            EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusOkTestAvailable);
            // continue skips RunTool, which would wait for a server that never exits on its own.
            continue;
        }
        // The process is run until it exits, and its code and standard error are compared.
        const TToolRun r = RunTool(DemoServer, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // --help is the only exit with 0 among these, and its text states the same exit-status rule.
    const TToolRun help = RunTool(DemoServer, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(
        help.out.contains(QLatin1String("Exit status: 0 after --help; 2 when the command line is wrong")));
}

// A whole test as the client's routines run it; the start-up line shows every option in force, the
// answers folder appears with the first answers, and what a client sends reaches the log escaped.
TEST_F(TeacherTools, DemoServerServesAWholeTestToTheClientsRoutines) {
    // The file's size appears both in the start-up line and in the TEST header, so the bytes are
    // kept.
    const QByteArray testBytes = SixKindsTest();
    const QString test = file(QStringLiteral("six.qvty"), testBytes);
    // A nested, not yet existing path. The server must create both levels, and only once the first
    // answers arrive.
    const QString answersDir = path(QStringLiteral("answers/today"));
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), test, QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--code"), QStringLiteral("0a1b2c3d"),
                              QStringLiteral("--answers-dir"), answersDir, QStringLiteral("--refuse-stop")}))
        << server.log().toStdString();
    // The expected line lists the test, its 6 questions and its size, the code in the case given,
    // that CLEAR is allowed and STOP refused, and when the answers folder is made.
    const QString start = server.startLine();
    EXPECT_TRUE(start.contains(
        QStringLiteral("; test %1 (6 questions, %2 bytes) as code 0a1b2c3d, announced at once; "
                       "CLEAR allowed, STOP refused; answers into %3 (made when the first answers arrive)")
            .arg(test)
            .arg(testBytes.size())
            .arg(answersDir)))
        << start.toStdString();
    // Nothing is made at start. The folder first appears with the answers sent further down.
    EXPECT_FALSE(QFileInfo::exists(answersDir));

    const QString ci = QStringLiteral("AB12CD34");
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    // The handshake goes first. The later requests are sent on the same connection, with the same
    // id.
    ASSERT_EQ(ConnectToServer(client, ci), StatusOkTestAvailable);
    ASSERT_TRUE(SendLine(client, ci + QStringLiteral("#ASKIFREADYTEST")));
    // The server answers ASKIFREADYTEST with WordTestAvailable, since the test was announced at
    // start.
    EXPECT_EQ(ReadReply(client), WordTestAvailable);

    const std::optional<QString> header =
        SendAndRead(client, ci + QStringLiteral("#ASKTEST"), WordTestAvailable, 0);
    ASSERT_TRUE(header.has_value());
    // The header is "TEST#<size>#<code>", with the code in lowercase as it was given on the
    // command line.
    EXPECT_EQ(*header, QStringLiteral("TEST#%1#0a1b2c3d").arg(testBytes.size()));
    // The received copy lies beside the answers folder and is compared byte for byte with what was
    // served.
    const QString received = path(QStringLiteral("0A1B2C3D.qvty"));
    // ReceiveFile reads exactly testBytes.size() bytes after the header.
    ASSERT_EQ(ReceiveFile(client, testBytes.size(), received), StatusOk);
    EXPECT_EQ(ReadWholeFile(received), testBytes);

    // An escape sequence in the name would clear the teacher's screen.
    ASSERT_TRUE(SendLine(client, ci + QStringLiteral("#READYTEST#ROSSI\x1b[2J\tMARIA\\#0")));
    // In the log, ESC appears as \x1B and the tab as \t, while a backslash is doubled. "<- " marks
    // a line that came from the client.
    EXPECT_TRUE(server.logShows(QStringLiteral("<- AB12CD34#READYTEST#ROSSI\\x1B[2J\\tMARIA\\\\#0")));
    // No raw ESC byte may reach the log at all, in this line or in any other.
    EXPECT_FALSE(server.log().contains(QLatin1Char('\x1b')));

    // The answers are read back from the folder in full and compared with what was sent.
    const QByteArray answers = SixKindsAnswers();
    // The local file the client sends from. Its name is unrelated to the stored one.
    const QString answersFile = file(QStringLiteral("0A1B2C3D.qvry"), answers);
    ASSERT_EQ(SendFile(client, ci, QStringLiteral("0A1B2C3D"), answersFile, QStringLiteral("SENDANSW")),
              StatusOk);
    EXPECT_EQ(ReadReplySkipping(client, WordTestAvailable, 2), WordAnswersReceived);
    // The stored name is the code, then the client's id: 0A1B2C3D_AB12CD34.qvry. Writing it also
    // creates answers/today.
    EXPECT_EQ(ReadWholeFile(answersDir + QStringLiteral("/0A1B2C3D_AB12CD34.qvry")), answers);

    // CLEAR is answered with WordClear. STOP is answered NOSTOP because the server was started
    // with --refuse-stop.
    EXPECT_EQ(SendAndRead(client, ci + QStringLiteral("#CLEAR"), QString(), 2),
              std::optional<QString>(WordClear));
    EXPECT_EQ(SendAndRead(client, ci + QStringLiteral("#STOP"), QString(), 2),
              std::optional<QString>(QStringLiteral("NOSTOP")));
    // The server logs the disconnect, so the line about the escaped name was not the last word of
    // this link.
    EXPECT_EQ(DisconnectFromServer(client, ci), StatusOk);
    EXPECT_TRUE(server.logShows(QStringLiteral("disconnected")));

    // A line without end is cut at 64 KiB and said so.
    TClientConnection flood;
    // A second link that never completes the handshake.
    flood.setHost(QStringLiteral("127.0.0.1"));
    flood.setPort(server.port());
    ASSERT_EQ(flood.connect(), TClientConnection::TConnectResult::Connected);
    // 70000 bytes with no line end, past the 65536-byte limit the log line states.
    EXPECT_TRUE(flood.writeAll(QByteArray(70000, 'A')));
    EXPECT_TRUE(
        server.logShows(QStringLiteral("a line of more than 65536 bytes without a line end: link closed")));
}

// A link planted where an answers file goes is replaced by the file; what it named stays as it was.
TEST_F(TeacherTools, DemoServerReplacesALinkAtAnAnswersFileInsteadOfWritingThroughIt) {
    // Mode 0755 passes the server's folder check, which refuses a folder others can write in. What
    // is under test is only the link at the file's name.
    const QString answersDir = path(QStringLiteral("answers"));
    ASSERT_TRUE(MakeFolder(answersDir, 0755));
    // The fake content stands for a file of the teacher's that a link could aim a write at. It
    // must come out unchanged.
    const QByteArray teachers = QByteArrayLiteral("export PATH=$HOME/bin:$PATH\n");
    const QString outside = file(QStringLiteral("bashrc"), teachers);
    const QString target = answersDir + QStringLiteral("/0A1B2C3D_AB12CD34.qvry");
    // The link has the exact name the server will give these answers.
    ASSERT_TRUE(QFile::link(outside, target));
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), file(QStringLiteral("six.qvty"), SixKindsTest()),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--code"),
                              QStringLiteral("0A1B2C3D"), QStringLiteral("--answers-dir"), answersDir}))
        << server.log().toStdString();

    const QString ci = QStringLiteral("AB12CD34");
    const QByteArray answers = SixKindsAnswers();
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    ASSERT_EQ(ConnectToServer(client, ci), StatusOkTestAvailable);
    ASSERT_EQ(SendFile(client, ci, QStringLiteral("0A1B2C3D"), file(QStringLiteral("mine.qvry"), answers),
                       QStringLiteral("SENDANSW")),
              StatusOk);
    EXPECT_EQ(ReadReplySkipping(client, WordTestAvailable, 2), WordAnswersReceived);

    // The link's target still holds its old text, so nothing was written through the link.
    EXPECT_EQ(ReadWholeFile(outside), teachers);
    // The name now holds a regular file with the answers, not the link.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadWholeFile(target), answers);
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(
        QDir(answersDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("0A1B2C3D_AB12CD34.qvry")});
}

// Refused at start when it exists, and at the first answers when it appeared meanwhile.
TEST_F(TeacherTools, DemoServerKeepsAnswersOnlyInAFolderOfTheTeachersOwn) {
    // Each case makes a folder the server must refuse. Each is tried once before the server starts
    // and once while it runs, before the first answers.
    struct TCase {
        const char* name;
        // make builds the case at the given path. Handing a folder or link to another user needs
        // privileges, so false skips that case.
        std::function<bool(const QString& dir)> make; // false: this user cannot make the case
        // Part of the reason the server must give, checked in its standard error or in its log.
        const char* says;
    } cases[] = {
        {"writable by everybody", [](const QString& d) { return MakeFolder(d, 0777); },
         "others can write in it (mode 0777)"},
        {"writable by the group", [](const QString& d) { return MakeFolder(d, 0775); },
         "others can write in it (mode 0775)"},
        {"sticky and writable by everybody, like /tmp", [](const QString& d) { return MakeFolder(d, 01777); },
         "others can write in it (mode 1777)"},
        {"another user's", [](const QString& d) { return MakeFolder(d, 0755) && GiveAway(d); },
         "it belongs to"},
        {"a link made by another user to a folder of the teacher's",
         [this](const QString& d) {
             // The real folder is the teacher's, with mode 0755. Only the link to it is another
             // user's, and that alone must make the server refuse.
             return MakeFolder(path(QStringLiteral("real")), 0755) &&
                    QFile::link(path(QStringLiteral("real")), d) && GiveAway(d);
         },
         "it is a link made by"},
    };
    // The test file and the fake teacher's file are shared by every case.
    const QString test = file(QStringLiteral("six.qvty"), SixKindsTest());
    const QByteArray teachers = QByteArrayLiteral("export PATH=$HOME/bin:$PATH\n");
    const QString outside = file(QStringLiteral("bashrc"), teachers);
    // made numbers the folders answers-0, answers-1 and so on. Earlier cases leave their folders
    // in FDir, so each case needs a new name.
    int made = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is raised even for a case that is skipped later, so the names never repeat.
        const QString dir = path(QStringLiteral("answers-%1").arg(made++));
        const QStringList args = {QStringLiteral("--test"),        test,
                                  QStringLiteral("--port"),        QStringLiteral("0"),
                                  QStringLiteral("--code"),        QStringLiteral("0A1B2C3D"),
                                  QStringLiteral("--answers-dir"), dir};
        {
            // Someone made the folder before the server started.
            if (!c.make(dir)) {
                // A skipped case is printed, not failed. The continue skips the running-server
                // half as well, so c.make is asserted only where it can succeed.
                std::printf("  (not tried: %s needs a user who may give files away)\n", c.name);
                continue;
            }
            // With the folder already bad at start, the server must exit 1, name the folder and
            // the reason, and never listen.
            const TToolRun r = RunTool(DemoServer, args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(
                r.err.contains(QStringLiteral("--answers-dir %1: %2").arg(dir, QLatin1String(c.says))))
                << r.err.toStdString();
            // A refusal at start must come before the server listens.
            EXPECT_FALSE(r.out.contains(QLatin1String("listening"))) << r.out.toStdString();
        }
        {
            // Someone made it after the start, before the first answers, with a link at the name.
            const QString later = dir + QStringLiteral("-later");
            // Started with a folder that does not exist yet, so the start-up check passes.
            TDemoServer server;
            // args.mid(0, 7) drops the last argument, the folder, and the -later path takes its
            // place.
            ASSERT_TRUE(server.start(QStringList(args.mid(0, 7)) << later)) << server.log().toStdString();
            // The bad folder appears only now, after start-up and before any answers.
            ASSERT_TRUE(c.make(later));
            const QString target = later + QStringLiteral("/0A1B2C3D_AB12CD34.qvry");
            // The link's result is ignored. In the link case, the later folder is itself a link to
            // "real", so the planted link lands in "real".
            QFile::link(outside, target);
            const QByteArray answers = SixKindsAnswers();
            // A raw link sends the SENDANSW head and bytes with no handshake, which the server
            // accepts.
            TRawLink link(server.port());
            ASSERT_TRUE(link.connected());
            ASSERT_TRUE(link.send(AnswersHead(QStringLiteral("AB12CD34"), answers.size()) + answers));
            // The server replies NOTRECEIVED and logs the same reason it gives at start-up. The
            // outside file stays as it was.
            EXPECT_EQ(link.reply(), QStringLiteral("NOTRECEIVED"));
            EXPECT_TRUE(server.logShows(QLatin1String(c.says)));
            EXPECT_EQ(ReadWholeFile(outside), teachers);
        }
    }
}

// Over --max-clients a connection is closed at once; the clients within it go on as before.
TEST_F(TeacherTools, DemoServerClosesAConnectionOverMaxClientsAtOnceWhileARealClientCompletes) {
    // The test bytes are kept to check the header's size and the received copy.
    const QByteArray testBytes = SixKindsTest();
    const QString answersDir = path(QStringLiteral("answers"));
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), file(QStringLiteral("six.qvty"), testBytes),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--code"),
                              QStringLiteral("0A1B2C3D"), QStringLiteral("--answers-dir"), answersDir,
                              QStringLiteral("--max-clients"), QStringLiteral("3")}))
        << server.log().toStdString();
    // The start-up line states the limit in force.
    EXPECT_TRUE(server.startLine().contains(QLatin1String("at most 3 clients at once")))
        << server.startLine().toStdString();

    // Two that say nothing, and a workstation.
    TRawLink idle1(server.port()), idle2(server.port());
    // The two idle links count toward the limit without saying anything.
    ASSERT_TRUE(idle1.connected() && idle2.connected());
    const QString ci = QStringLiteral("AB12CD34");
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    // The third connection is a full client, so the three links reach --max-clients 3.
    ASSERT_EQ(ConnectToServer(client, ci), StatusOkTestAvailable);
    // The wait for three " connected" lines makes sure the server counted all three before the
    // fourth arrives.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LogCount(server.log(), QStringLiteral(" connected\n")) == 3; }, HangMs));

    // The system accepts the connection at the TCP level. The server is the one that closes it.
    TRawLink extra(server.port());
    ASSERT_TRUE(extra.connected()); // the system takes it; the server closes it
    // The send result is ignored, since the server may already have closed the link.
    extra.send(QByteArrayLiteral("CD34EF56#CONN\r\n"));
    // The extra link reads "(closed)", not a reply and not silence.
    EXPECT_EQ(extra.reply(), QStringLiteral("(closed)"));
    EXPECT_TRUE(server.logShows(
        QStringLiteral("--max-clients 3 reached: a connection from 127.0.0.1 closed at once")));

    // The client that was in before the limit was reached goes on through a whole exchange.
    const std::optional<QString> header =
        SendAndRead(client, ci + QStringLiteral("#ASKTEST"), WordTestAvailable, 0);
    ASSERT_TRUE(header.has_value());
    // Here the code was given in uppercase, and the header carries it unchanged.
    EXPECT_EQ(*header, QStringLiteral("TEST#%1#0A1B2C3D").arg(testBytes.size()));
    const QString received = path(QStringLiteral("received.qvty"));
    ASSERT_EQ(ReceiveFile(client, testBytes.size(), received), StatusOk);
    EXPECT_EQ(ReadWholeFile(received), testBytes);
    const QByteArray answers = SixKindsAnswers();
    ASSERT_EQ(SendFile(client, ci, QStringLiteral("0A1B2C3D"), file(QStringLiteral("mine.qvry"), answers),
                       QStringLiteral("SENDANSW")),
              StatusOk);
    EXPECT_EQ(ReadReplySkipping(client, WordTestAvailable, 2), WordAnswersReceived);
    EXPECT_EQ(ReadWholeFile(answersDir + QStringLiteral("/0A1B2C3D_AB12CD34.qvry")), answers);
    // The count is still 3: the refused link was never logged as connected.
    EXPECT_EQ(LogCount(server.log(), QStringLiteral(" connected\n")), 3);
}

// Links that stop talking, in each place a link can stop, are closed after --idle-timeout; one that
// keeps talking stays, and an answers transfer cut short leaves no file.
TEST_F(TeacherTools, DemoServerClosesALinkSilentForTheIdleTimeout) {
    // The answers folder must stay empty, since a transfer cut short may leave no file.
    const QString answersDir = path(QStringLiteral("answers"));
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), file(QStringLiteral("six.qvty"), SixKindsTest()),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--code"),
                              QStringLiteral("0A1B2C3D"), QStringLiteral("--answers-dir"), answersDir,
                              QStringLiteral("--idle-timeout"), QStringLiteral("2")}))
        << server.log().toStdString();
    // Each case stops at a different point: before any byte, mid-line, and after 100 of 1000
    // announced answer bytes.
    struct TCase {
        const char* name;
        QByteArray says;
    } cases[] = {
        {"says nothing", {}},
        {"stops in the middle of a line", QByteArrayLiteral("AB12CD34#ASKIFREA")},
        {"stops in the middle of its answers",
         AnswersHead(QStringLiteral("EF56AB12"), 1000) + QByteArray(100, 'x')},
    };
    // The links are kept alive by the vector until the test ends, so only the server can close
    // them.
    std::vector<std::unique_ptr<TRawLink>> silent;
    for (const TCase& c : cases) {
        silent.push_back(std::make_unique<TRawLink>(server.port()));
        ASSERT_TRUE(silent.back()->connected()) << c.name;
        if (!c.says.isEmpty()) {
            ASSERT_TRUE(silent.back()->send(c.says)) << c.name;
        }
    }
    // A workstation that speaks every few hundred milliseconds, as one in a test does every 5 s.
    TRawLink talking(server.port());
    ASSERT_TRUE(talking.connected());
    // Each entry stays empty until the silent link reads something other than silence.
    std::vector<QString> ended(std::size(cases));
    bool allEnded = false;
    // After all silent links are seen closed, three more rounds must be answered. That proves the
    // talking link was not closed along with them.
    int repliesAfter = 0; // replies to the talking link after the last silent one was closed
    // Each round sends two lines and reads one reply, then polls each still-open silent link for
    // 100 ms. A round lasts about 300 ms, and the loop stops after 200 rounds at most.
    for (int round = 0; round < 200 && repliesAfter < 3; ++round) {
        // STILLALIVE gets no reply of its own, or it would be the line read below instead of
        // WordTestAvailable.
        ASSERT_TRUE(talking.send(QByteArrayLiteral("AB12CD34#STILLALIVE\r\nAB12CD34#ASKIFREADYTEST\r\n")));
        ASSERT_EQ(talking.reply(), WordTestAvailable) << "round " << round;
        // Counting starts in the round after the one that first saw all links ended.
        if (allEnded)
            ++repliesAfter;
        // This becomes false below if any link is still open.
        allEnded = true;
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (ended[i].isEmpty()) {
                // Anything but silence ends a link. The expectation below requires it to be
                // "(closed)".
                const QString r = silent[i]->reply(100);
                if (r != QLatin1String("(silence)"))
                    ended[i] = r;
            }
            allEnded = allEnded && !ended[i].isEmpty();
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ended[i], QStringLiteral("(closed)")) << cases[i].name;
    // Exactly 3 shows the loop ended because the silent links closed, not because it ran out of
    // rounds.
    EXPECT_EQ(repliesAfter, 3);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // One log line per silent link, and none for the talking one.
            return LogCount(server.log(), QStringLiteral("silent for 2 s: link closed (--idle-timeout)")) ==
                   3;
        },
        HangMs))
        << server.log().toStdString();
    // A folder that was never created also lists as empty. Either way the partial 100 bytes left
    // no file.
    EXPECT_EQ(
        QDir(answersDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
}

// A workstation showing the "TEST request" button says nothing until the student asks, often
// minutes after the announcement: its link outlives --idle-timeout, while the links that were
// never answered, or that stop in the middle of a line or of their answers, are closed by it.
TEST_F(TeacherTools, DemoServerKeepsAWaitingWorkstationsLinkPastTheIdleTimeout) {
    // The same behaviour is checked under the default wait time-out and with the wait time-out
    // turned off.
    const QByteArray testBytes = SixKindsTest();
    const QString test = file(QStringLiteral("six.qvty"), testBytes);
    const struct {
        const char* name;
        QStringList args;
    } servers[] = {
        {"wait time-out by default", {QStringLiteral("--idle-timeout"), QStringLiteral("1")}},
        {"no wait time-out",
         {QStringLiteral("--idle-timeout"), QStringLiteral("1"), QStringLiteral("--wait-timeout"),
          QStringLiteral("0")}},
    };
    // A link other than the waiting workstation, and what it must see before it is closed.
    struct TOther {
        const char* name;
        QByteArray says;
        // When this is a reply and not "(closed)", the next read must then be "(closed)".
        QString firstReply; // then the link must be closed
    } const others[] = {
        {"says nothing", {}, QStringLiteral("(closed)")},
        {"says a line the server does not answer", QByteArrayLiteral("hello\r\n"),
         QStringLiteral("(closed)")},
        {"is answered, then stops in the middle of a line",
         QByteArrayLiteral("EF56AB12#CONN\r\nEF56AB12#ASKT"), WordTestAvailable},
        {"is answered, then stops in the middle of its answers",
         QByteArrayLiteral("CD34EF56#CONN\r\n") + AnswersHead(QStringLiteral("CD34EF56"), 1000) +
             QByteArray(100, 'x'),
         WordTestAvailable},
    };
    // Each server configuration gets a new server. The path "answers" is reused, and only its
    // absence of a file is checked.
    for (const auto& s : servers) {
        SCOPED_TRACE(s.name);
        const QString answersDir = path(QStringLiteral("answers"));
        TDemoServer server;
        ASSERT_TRUE(server.start(QStringList{QStringLiteral("--test"), test, QStringLiteral("--port"),
                                             QStringLiteral("0"), QStringLiteral("--code"),
                                             QStringLiteral("0A1B2C3D"), QStringLiteral("--answers-dir"),
                                             answersDir} +
                                 s.args))
            << server.log().toStdString();
        const QString ci = QStringLiteral("AB12CD34");
        TClientConnection client;
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(server.port());
        // After its handshake the workstation says nothing until the "TEST request" further down.
        ASSERT_EQ(ConnectToServer(client, ci), StatusOkTestAvailable);

        // The others start after the workstation fell silent: once the idle time-out has closed
        // them all, the workstation has been silent for longer than it.
        std::vector<std::unique_ptr<TRawLink>> links;
        // The four other links are opened only after the workstation's handshake.
        for (const TOther& o : others) {
            links.push_back(std::make_unique<TRawLink>(server.port()));
            ASSERT_TRUE(links.back()->connected()) << o.name;
            if (!o.says.isEmpty()) {
                ASSERT_TRUE(links.back()->send(o.says)) << o.name;
            }
        }
        // reply() waits up to HangMs, longer than the 1 s time-out, so each close is seen here.
        for (size_t i = 0; i < std::size(others); ++i) {
            SCOPED_TRACE(others[i].name);
            // Links never answered read "(closed)" first. The two that sent CONN first read
            // WordTestAvailable.
            EXPECT_EQ(links[i]->reply(), others[i].firstReply);
            if (others[i].firstReply != QLatin1String("(closed)")) {
                EXPECT_EQ(links[i]->reply(), QStringLiteral("(closed)"));
            }
        }
        // Exactly four closings with the 1 s reason are logged, one per other link, and none for
        // the workstation.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return LogCount(server.log(),
                                QStringLiteral("silent for 1 s: link closed (--idle-timeout)")) ==
                       int(std::size(others));
            },
            HangMs))
            << server.log().toStdString();

        // The student clicks "TEST request" now.
        const std::optional<QString> header =
            SendAndRead(client, ci + QStringLiteral("#ASKTEST"), WordTestAvailable, 0);
        // The workstation is still served after a silence longer than --idle-timeout. In the first
        // configuration this also needs the default --wait-timeout to exceed that silence.
        ASSERT_TRUE(header.has_value()) << server.log().toStdString();
        EXPECT_EQ(*header, QStringLiteral("TEST#%1#0A1B2C3D").arg(testBytes.size()));
        const QString received = path(QStringLiteral("received.qvty"));
        ASSERT_EQ(ReceiveFile(client, testBytes.size(), received), StatusOk);
        EXPECT_EQ(ReadWholeFile(received), testBytes);
        // The server survived all the closings.
        EXPECT_TRUE(server.running());
        // The answers cut short at 100 of 1000 bytes left no file for CD34EF56.
        EXPECT_FALSE(QFileInfo::exists(answersDir + QStringLiteral("/0A1B2C3D_CD34EF56.qvry")));
    }
}

// --wait-timeout bounds the silence of a link the server has answered, whatever it answered.
TEST_F(TeacherTools, DemoServerClosesAnAnsweredLinkSilentForTheWaitTimeout) {
    // --wait-timeout 1 with the default idle time-out, so only the wait time-out can close these
    // links within the test.
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), file(QStringLiteral("six.qvty"), SixKindsTest()),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--code"),
                              QStringLiteral("0A1B2C3D"), QStringLiteral("--answers-dir"),
                              path(QStringLiteral("answers")), QStringLiteral("--wait-timeout"),
                              QStringLiteral("1")}))
        << server.log().toStdString();
    // Complete answers, so the server answers them and then waits.
    const QByteArray answers = SixKindsAnswers();
    const struct {
        const char* name;
        QByteArray says;
        QString reply;
    } cases[] = {
        {"after CONN", QByteArrayLiteral("AB12CD34#CONN\r\n"), WordTestAvailable},
        {"after its answers", AnswersHead(QStringLiteral("CD34EF56"), answers.size()) + answers,
         WordAnswersReceived},
    };
    // Each case uses a new raw link. It must be answered, then closed within reply()'s HangMs
    // wait.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRawLink link(server.port());
        ASSERT_TRUE(link.connected());
        ASSERT_TRUE(link.send(c.says));
        EXPECT_EQ(link.reply(), c.reply);
        EXPECT_EQ(link.reply(), QStringLiteral("(closed)"));
    }
    // One log line per case, naming --wait-timeout and not --idle-timeout.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return LogCount(
                       server.log(),
                       QStringLiteral("silent for 1 s between exchanges: link closed (--wait-timeout)")) ==
                   int(std::size(cases));
        },
        HangMs))
        << server.log().toStdString();
}

// Over --max-per-address a connection from that address is closed at once; the links within it,
// and workstations at other addresses, are served, and a place freed is taken again.
TEST_F(TeacherTools, DemoServerClosesAConnectionOverMaxPerAddressAtOnce) {
    // No --max-clients is given, so the start-up line shows the default of 500 beside the
    // per-address limit.
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), file(QStringLiteral("six.qvty"), SixKindsTest()),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--answers-dir"),
                              path(QStringLiteral("answers")), QStringLiteral("--max-per-address"),
                              QStringLiteral("2")}))
        << server.log().toStdString();
    EXPECT_TRUE(server.startLine().contains(QLatin1String("at most 500 clients at once, 2 from one address")))
        << server.startLine().toStdString();
    // The same CONN line serves every link from 127.0.0.1.
    const QByteArray conn = QByteArrayLiteral("AB12CD34#CONN\r\n");
    // Held by a pointer so it can be closed on its own later.
    auto first = std::make_unique<TRawLink>(server.port());
    TRawLink second(server.port());
    ASSERT_TRUE(first->connected() && second.connected());
    ASSERT_TRUE(first->send(conn) && second.send(conn));
    EXPECT_EQ(first->reply(), WordTestAvailable);
    EXPECT_EQ(second.reply(), WordTestAvailable);

    {
        // The scope destroys the third link at its end, freeing its socket.
        TRawLink third(server.port());
        ASSERT_TRUE(third.connected()); // the system takes it; the server closes it
        // The send result is ignored, since the server may already have closed the link.
        third.send(conn);
        EXPECT_EQ(third.reply(), QStringLiteral("(closed)"));
        EXPECT_TRUE(server.logShows(
            QStringLiteral("--max-per-address 2 reached: a connection from 127.0.0.1 closed at once")));
    }
    EXPECT_EQ(FirstReplyFrom("127.0.0.2", server.port(), QByteArrayLiteral("EF56AB12#CONN\r\n")),
              WordTestAvailable);
    // The second link, within the limit, is still answered after the refusal.
    ASSERT_TRUE(second.send(QByteArrayLiteral("AB12CD34#ASKIFREADYTEST\r\n")));
    EXPECT_EQ(second.reply(), WordTestAvailable);

    // Closing the first link frees one place for 127.0.0.1.
    first.reset();
    // Each attempt opens a new link. The retries cover the time the server takes to notice the
    // closed link and free its place.
    const bool servedAgain = QTest::qWaitFor(
        [&] {
            TRawLink link(server.port());
            return link.send(conn) && link.reply() == WordTestAvailable;
        },
        HangMs);
    EXPECT_TRUE(servedAgain) << server.log().toStdString();
}

// An answers file of the most bytes one may take is stored; one byte more is refused before its bytes.
TEST_F(TeacherTools, DemoServerRefusesAnswersOverTheSizeCapAndStoresNothing) {
    const QString answersDir = path(QStringLiteral("answers"));
    TDemoServer server;
    ASSERT_TRUE(server.start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--answers-dir"), answersDir}))
        << server.log().toStdString();
    // 16 << 20 is 16777216 bytes, 16 MiB. This is the largest answers file accepted, and the log
    // states it as the cap.
    constexpr qint64 Cap = 16 << 20;
    {
        QByteArray answers(Cap, 'a');
        // A different last byte makes a file cut by even one byte fail the comparison.
        answers[Cap - 1] = 'z';
        TRawLink link(server.port());
        ASSERT_TRUE(link.connected());
        // The size in the head equals Cap, so the server must read and store all of it.
        ASSERT_TRUE(link.send(AnswersHead(QStringLiteral("AB12CD34"), Cap) + answers));
        EXPECT_EQ(link.reply(), WordAnswersReceived);
        EXPECT_EQ(ReadWholeFile(answersDir + QStringLiteral("/0A1B2C3D_AB12CD34.qvry")), answers);
    }
    {
        TRawLink link(server.port());
        ASSERT_TRUE(link.connected());
        // Only 4096 of the announced Cap + 1 bytes are sent. The refusal must come from the size
        // in the head, before the bytes. The send result is ignored because the server may close
        // first.
        link.send(AnswersHead(QStringLiteral("CD34EF56"), Cap + 1) + QByteArray(4096, 'b'));
        const QString reply = link.reply();
        // Either reply is accepted, since the server may answer or simply close.
        EXPECT_TRUE(reply == QLatin1String("NOTRECEIVED") || reply == QLatin1String("(closed)"))
            << reply.toStdString();
        // The log states both sizes: 16777217 refused against a cap of 16777216.
        EXPECT_TRUE(server.logShows(
            QStringLiteral("answers of %1 bytes refused: an answers file takes at most %2 bytes; link closed")
                .arg(Cap + 1)
                .arg(Cap)));
    }
    // Only the file within the cap was stored. The refused answers left nothing.
    EXPECT_EQ(
        QDir(answersDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("0A1B2C3D_AB12CD34.qvry")});
}

// The files already in the folder count; new answers that would pass the budget are refused, and a
// workstation sending its answers again replaces its file within it.
TEST_F(TeacherTools, DemoServerRefusesAnswersOnceTheFolderBudgetIsSpent) {
    // Mode 0700 keeps the folder the teacher's own, so the server accepts the existing folder.
    const QString answersDir = path(QStringLiteral("answers"));
    ASSERT_TRUE(MakeFolder(answersDir, 0700));
    // The 8000-byte earlier file must count against the budget, though this server did not write
    // it.
    ASSERT_TRUE(
        WriteWholeFile(answersDir + QStringLiteral("/0A1B2C3D_EARLIER1.qvry"), QByteArray(8000, 'e')));
    const QByteArray answers = SixKindsAnswers(); // three blocks of 4 KiB on the disk
    // These bounds keep the answers within three 4 KiB blocks. With 8000 bytes taking two, one
    // answers file makes 20 KiB within 24, and a second makes 32 KiB, over it.
    ASSERT_GT(answers.size(), 8192);
    ASSERT_LE(answers.size(), 12288);
    TDemoServer server;
    // 24 KiB: the earlier file's 8 KiB and one answers file fit, a second one does not.
    ASSERT_TRUE(server.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--answers-dir"),
                              answersDir, QStringLiteral("--answers-budget"), QStringLiteral("24K")}))
        << server.log().toStdString();
    // The start-up line shows the per-file cap and the budget, in KiB.
    EXPECT_TRUE(server.startLine().contains(QLatin1String("at most 16 MiB each, 24 KiB in all")))
        << server.startLine().toStdString();
    // Each send uses a new link, which returns the server's reply to those answers.
    const auto send = [&](const QString& id) {
        TRawLink link(server.port());
        EXPECT_TRUE(link.connected() && link.send(AnswersHead(id, answers.size()) + answers));
        return link.reply();
    };
    EXPECT_EQ(send(QStringLiteral("AB12CD34")), WordAnswersReceived);
    // The second client's answers would pass the budget of 24576 bytes and are refused.
    EXPECT_EQ(send(QStringLiteral("CD34EF56")), QStringLiteral("NOTRECEIVED"));
    EXPECT_TRUE(server.logShows(QStringLiteral("the answers folder would pass its budget of 24576 bytes")));
    // AB12CD34 sending again replaces its own file. Its old share is not counted twice, so it
    // fits.
    EXPECT_EQ(send(QStringLiteral("AB12CD34")), WordAnswersReceived);
    EXPECT_EQ(
        QDir(answersDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("0A1B2C3D_AB12CD34.qvry"), QStringLiteral("0A1B2C3D_EARLIER1.qvry")}));
}

// A thread the system will not start costs that one connection, not the server: here the address
// space is cut to what the server takes after its start and a few threads' stacks more. All the
// links come from loopback, so the limit per address is set above their number.
TEST_F(TeacherTools, DemoServerOutlivesAThreadItCannotStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizers reserve large address ranges, so no limit set from the measured peak would leave
    // the server room to start.
    GTEST_SKIP() << "a sanitizer reserves more address space than any limit this test could set";
#endif
    // --max-per-address 100 keeps the 40 loopback links below that limit, so only thread creation
    // can fail.
    const QStringList args = {QStringLiteral("--test"),
                              file(QStringLiteral("six.qvty"), SixKindsTest()),
                              QStringLiteral("--port"),
                              QStringLiteral("0"),
                              QStringLiteral("--answers-dir"),
                              path(QStringLiteral("answers")),
                              QStringLiteral("--max-per-address"),
                              QStringLiteral("100")};
    // An unlimited server is measured first and ended when its scope closes. Its peak sets the
    // limit for the real run.
    qint64 peakKiB = 0;
    {
        TDemoServer measured;
        ASSERT_TRUE(measured.start(args)) << measured.log().toStdString();
        peakKiB = PeakAddressSpaceKiB(measured.pid());
    }
    // Zero means /proc could not be read, and no meaningful limit could be set from it.
    ASSERT_GT(peakKiB, 0);
    TDemoServer server;
    // The limit in bytes is the peak plus 64 MiB, in KiB, times 1024. For example, a peak of
    // 300000 KiB gives (300000 + 65536) × 1024 = 374308864 bytes.
    server.limitAddressSpace(rlim_t(peakKiB + 64 * 1024) * 1024);
    // The start must still succeed under the limit. The room left is taken up only by the
    // connections' threads.
    ASSERT_TRUE(server.start(args)) << server.log().toStdString();
    {
        std::vector<std::unique_ptr<TRawLink>> links;
        // Forty links that say nothing, kept open together.
        for (int i = 0; i < 40; ++i)
            links.push_back(std::make_unique<TRawLink>(server.port()));
        // The server logs the failed thread and keeps running, which the next line checks.
        EXPECT_TRUE(server.logShows(QStringLiteral("cannot start a thread for a connection")))
            << server.log().toStdString();
        EXPECT_TRUE(server.running());
    }
    // Once the links that hold threads are gone, a workstation is served again.
    const bool served = QTest::qWaitFor(
        [&] {
            TRawLink link(server.port());
            return link.send(QByteArrayLiteral("AB12CD34#CONN\r\n")) && link.reply() == WordTestAvailable;
        },
        HangMs);
    EXPECT_TRUE(served) << server.log().toStdString();
    EXPECT_TRUE(server.running());
}

// The inspector must give the same reasons as the demo server. It prints them as one exact line on
// standard error, prefixed "testfile-inspect: ", prints nothing on standard output, and exits with
// 1.
TEST_F(TeacherTools, InspectorGivesTheReasonItRefusesATestFile) {
    ASSERT_TRUE(FDir.isValid());
    // The extra answers case is added to the shared list for the inspector only.
    std::vector<TBadTest> cases = BadTests();
    // Read as a test, an answers file's first bytes pass for header texts and blocks up to the
    // counts, which fall in its zero-filled question states.
    cases.push_back(
        {"answers file", SixKindsAnswers(),
         "header field 12, KindCounts (block of 4 bytes) at byte 556: the four counts are 0; a test holds "
         "at least one question"});
    for (const TBadTest& c : cases) {
        SCOPED_TRACE(c.name);
        const QString test = file(QStringLiteral("bad.qvty"), c.bytes);
        // The "test" command takes one file.
        const TToolRun r = RunTool(Inspector, {QStringLiteral("test"), test});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QStringLiteral("testfile-inspect: test file %1 refused: %2\n").arg(test, c.reason));
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A missing file and a folder each get their own reason, with the same exit code of 1.
    const TToolRun missing = RunTool(Inspector, {QStringLiteral("test"), path(QStringLiteral("none.qvty"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.endsWith(QLatin1String("refused: no such file\n"))) << missing.err.toStdString();
    const TToolRun folder = RunTool(Inspector, {QStringLiteral("test"), FDir.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.err.endsWith(QLatin1String("refused: it is a folder, not a file\n")))
        << folder.err.toStdString();
}

// A valid answers file is read as JSON first, so the failing cases below differ from it only in
// the bytes they change.
TEST_F(TeacherTools, InspectorGivesTheReasonItRefusesAnAnswersFile) {
    const QByteArray testBytes = SixKindsTest();
    const QString test = file(QStringLiteral("six.qvty"), testBytes);
    const QByteArray answers = SixKindsAnswers();
    const TToolRun good =
        RunTool(Inspector, {QStringLiteral("answers"), test, file(QStringLiteral("good.qvry"), answers)});
    ASSERT_EQ(good.exitCode, 0) << good.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(good.out.toUtf8()).object();
    EXPECT_EQ(o.value(QLatin1String("CandidateName")).toString(), QStringLiteral("ROSSI"));
    // The values set by SixKindsAnswers come back under the model's field names.
    EXPECT_EQ(o.value(QLatin1String("CurrentQuestion")).toInt(), 2);

    const struct {
        const char* name;
        QByteArray bytes;
        // Each reason names the item, its number, the byte where it starts and what was expected.
        const char* reason;
    } cases[] = {
        {"truncated", answers.left(100),
         "item 7 (QuestionStates) at byte 41: the file ends with 59 bytes left; 2400 expected"},
        {"question beyond the test", Patched(answers, 1, {50}),
         "item 2 (CurrentQuestion) at byte 1: 50; a question of the test, 1 to 6, expected"},
        {"a mark that is not a flag", Patched(answers, 2441 + 7, {2}),
         "item 8 (ChoiceMarks) at byte 2441: the mark of choice question 2, slot C is 2 (byte 2448); 0 or 1 "
         "expected"},
        {"a test file given as answers", testBytes, "item 1 (TestFinished) at byte 0: 12; 0 or 1 expected"},
        {"empty", QByteArray(), "the file is empty (0 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bad = file(QStringLiteral("bad.qvry"), c.bytes);
        const TToolRun r = RunTool(Inspector, {QStringLiteral("answers"), test, bad});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QStringLiteral("testfile-inspect: answers file %1 refused: %2\n")
                             .arg(bad, QLatin1String(c.reason)));
    }
}

// Every command-line mistake exits with 2. Standard error starts with the program's prefix and the
// reason.
TEST_F(TeacherTools, InspectorSaysWhatIsWrongWithItsCommandLine) {
    const QString test = file(QStringLiteral("six.qvty"), SixKindsTest());
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{}, "no command given; test or answers expected"},
        {{QStringLiteral("show"), test}, "unknown command \"show\"; test or answers expected"},
        {{QStringLiteral("test")}, "test takes one file, 0 given"},
        {{QStringLiteral("test"), test, test}, "test takes one file, 2 given"},
        {{QStringLiteral("answers"), test}, "answers takes two files, the test and its answers, 1 given"},
        {{QStringLiteral("answers"), test, test, QStringLiteral("--name"), QStringLiteral("X")},
         "--name goes with test only"},
        {{QStringLiteral("test"), test, QStringLiteral("--nmae"), QStringLiteral("X")},
         "Unknown option 'nmae'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TToolRun r = RunTool(Inspector, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("testfile-inspect: %1").arg(QLatin1String(c.says))))
            << r.err.toStdString();
    }
}

// The model's own field names, and each kind named beside its number.
TEST_F(TeacherTools, InspectorNamesEachQuestionsKind) {
    // The six questions come out in the order SixKinds lists them, which is also kind order.
    const TToolRun r =
        RunTool(Inspector, {QStringLiteral("test"), file(QStringLiteral("six.qvty"), SixKindsTest())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray questions =
        QJsonDocument::fromJson(r.out.toUtf8()).object().value(QLatin1String("Questions")).toArray();
    ASSERT_EQ(questions.size(), 6);
    const char* names[] = {"single choice", "multiple choice", "true/false",
                           "ordering",      "matching",        "completion with keywords"};
    // Position k must hold kind k, with the name given for it beside the number.
    for (int k = 0; k < 6; ++k) {
        const QJsonObject q = questions.at(k).toObject();
        EXPECT_EQ(q.value(QLatin1String("Kind")).toInt(), k);
        EXPECT_EQ(q.value(QLatin1String("KindName")).toString(), QLatin1String(names[k]));
    }
}
