// The two tools a teacher tries first, run as built: the demo class server refuses a test file the
// client would refuse, and a wrong command line, each with its reason; it serves a whole test to
// the client's own protocol routines and keeps what a client sends off the teacher's terminal.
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

#include <memory>
#include <optional>
#include <vector>

namespace {

const QString DemoServer = QStringLiteral(QORV_DEMO_SERVER_PATH);
const QString Inspector = QStringLiteral(QORV_INSPECT_PATH);

struct TRun {
    int exitCode = -1; // -1: crashed or hung
    QString out, err;
};

TRun RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForFinished(HangMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A demo server that runs until the test ends.
class TDemoServer {
public:
    ~TDemoServer() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    // True once the start-up line is out.
    bool start(const QStringList& args) {
        FProcess.start(DemoServer, args);
        (void)QTest::qWaitFor(
            [&] {
                return log().contains(QLatin1String("listening on")) ||
                       FProcess.state() == QProcess::NotRunning;
            },
            HangMs);
        return FProcess.state() == QProcess::Running && log().contains(QLatin1String("listening on"));
    }
    QString log() {
        FLog += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FLog;
    }
    QString startLine() { return log().section(QLatin1Char('\n'), 0, 0); }
    quint16 port() {
        const auto m = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(startLine());
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }
    bool logShows(const QString& text) {
        return QTest::qWaitFor([&] { return log().contains(text); }, HangMs);
    }

private:
    QProcess FProcess;
    QString FLog;
};

// The smallest complete test, 98 bytes: one untimed true/false statement. Offsets: the counts'
// block at 62 (its bytes at 66), QuestionOrder's at 70 (its bytes at 74), section C from 84:
// Titolo 84, Vera 88, Peso 89, Testo 90, Immag 94.
QByteArray SmallestTest() {
    TRaw r;
    r.text({}).block({0}).block({0, 0, 0, 0}).block({0, 0, 0, 0}).text(QStringLiteral("000"));
    r.block({1}).block({0}).block({0}).text({}).text({}).text({});
    r.block({0, 1, 0, 0}).block({1, 2}).block({}).block({});
    r.text({}).u8(1).u8(1).i32(0).i32(0);
    return r.b;
}

QByteArray Patched(QByteArray bytes, int at, std::initializer_list<uint8_t> with) {
    for (uint8_t b : with)
        bytes[at++] = char(b);
    return bytes;
}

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

QByteArray SixKindsTest() {
    auto m = std::make_unique<TTestModel>();
    QString error;
    EXPECT_TRUE(TestModelFromJson(QJsonDocument::fromJson(SixKinds).object(), *m, error))
        << error.toStdString();
    return TestFileBytes(*m);
}

// An answers file of the six-kinds test: empty date, name ROSSI, id AB12CD34. Its items start at 0,
// 1, 2, 6, 7, 21; QuestionStates at 41, ChoiceMarks at 2441.
QByteArray SixKindsAnswers() {
    auto m = std::make_unique<TTestModel>();
    QByteArray test = SixKindsTest();
    QBuffer in(&test);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(LoadTestFile(in, QString(), *m));
    m->QuestionStates[1].Done = 1;
    m->QuestionStates[1].Confirmed = 1;
    m->ChoiceMarks[1][1] = 1;
    TAnswersHead head;
    head.TestFinished = false;
    head.CurrentQuestion = 2;
    head.CandidateName = QStringLiteral("ROSSI");
    head.ClientId = QStringLiteral("AB12CD34");
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteAnswers(out, head, *m));
    return bytes;
}

class TeacherTools : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    }
    QString path(const QString& name) const { return FDir.filePath(name); }

    QTemporaryDir FDir;
};

// Files the client refuses, with the reason each tool must give for them.
struct TBadTest {
    const char* name;
    QByteArray bytes;
    QString reason;
};

std::vector<TBadTest> BadTests() {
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

TEST_F(TeacherTools, DemoServerRefusesATestFileTheClientWouldRefuseWithTheLoadersReason) {
    ASSERT_TRUE(FDir.isValid());
    std::vector<TBadTest> cases = BadTests();
    QFile self(DemoServer);
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    cases.push_back(
        {"program", self.read(200),
         QStringLiteral("header field 1, TestHeaderText (text) at byte 0: length 1179403647 is odd")});
    for (const TBadTest& c : cases) {
        SCOPED_TRACE(c.name);
        const QString test = file(QStringLiteral("bad.qvty"), c.bytes);
        const TRun r = RunTool(
            DemoServer, {QStringLiteral("--test"), test, QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("test file %1 refused: %2").arg(test, c.reason)))
            << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QLatin1String("listening"))) << r.out.toStdString();
    }
}

// One rule for the exit status: 2 the command line is wrong, 1 what it names cannot be used.
TEST_F(TeacherTools, DemoServerSaysWhatIsWrongWithItsCommandLine) {
    const QString good = file(QStringLiteral("good.qvty"), SmallestTest());
    struct TCase {
        QStringList args;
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
            EXPECT_EQ(ConnectToServer(client, QStringLiteral("AB12CD34")), StatusOkTestAvailable);
            continue;
        }
        const TRun r = RunTool(DemoServer, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    const TRun help = RunTool(DemoServer, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(
        help.out.contains(QLatin1String("Exit status: 0 after --help; 2 when the command line is wrong")));
}

// A whole test as the client's routines run it; the start-up line shows every option in force, the
// answers folder appears with the first answers, and what a client sends reaches the log escaped.
TEST_F(TeacherTools, DemoServerServesAWholeTestToTheClientsRoutines) {
    const QByteArray testBytes = SixKindsTest();
    const QString test = file(QStringLiteral("six.qvty"), testBytes);
    const QString answersDir = path(QStringLiteral("answers/today"));
    TDemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--test"), test, QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--code"), QStringLiteral("0a1b2c3d"),
                              QStringLiteral("--answers-dir"), answersDir, QStringLiteral("--refuse-stop")}))
        << server.log().toStdString();
    const QString start = server.startLine();
    EXPECT_TRUE(start.contains(
        QStringLiteral("; test %1 (6 questions, %2 bytes) as code 0a1b2c3d, announced at once; "
                       "CLEAR allowed, STOP refused; answers into %3 (made when the first answers arrive)")
            .arg(test)
            .arg(testBytes.size())
            .arg(answersDir)))
        << start.toStdString();
    EXPECT_FALSE(QFileInfo::exists(answersDir));

    const QString ci = QStringLiteral("AB12CD34");
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    ASSERT_EQ(ConnectToServer(client, ci), StatusOkTestAvailable);
    ASSERT_TRUE(SendLine(client, ci + QStringLiteral("#ASKIFREADYTEST")));
    EXPECT_EQ(ReadReply(client), WordTestAvailable);

    const std::optional<QString> header =
        SendAndRead(client, ci + QStringLiteral("#ASKTEST"), WordTestAvailable, 0);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(*header, QStringLiteral("TEST#%1#0a1b2c3d").arg(testBytes.size()));
    const QString received = path(QStringLiteral("0A1B2C3D.qvty"));
    ASSERT_EQ(ReceiveFile(client, testBytes.size(), received), StatusOk);
    EXPECT_EQ(ReadWholeFile(received), testBytes);

    // An escape sequence in the name would clear the teacher's screen.
    ASSERT_TRUE(SendLine(client, ci + QStringLiteral("#READYTEST#ROSSI\x1b[2J\tMARIA\\#0")));
    EXPECT_TRUE(server.logShows(QStringLiteral("<- AB12CD34#READYTEST#ROSSI\\x1B[2J\\tMARIA\\\\#0")));
    EXPECT_FALSE(server.log().contains(QLatin1Char('\x1b')));

    const QByteArray answers = SixKindsAnswers();
    const QString answersFile = file(QStringLiteral("0A1B2C3D.qvry"), answers);
    ASSERT_EQ(SendFile(client, ci, QStringLiteral("0A1B2C3D"), answersFile, QStringLiteral("SENDANSW")),
              StatusOk);
    EXPECT_EQ(ReadReplySkipping(client, WordTestAvailable, 2), WordAnswersReceived);
    EXPECT_EQ(ReadWholeFile(answersDir + QStringLiteral("/0A1B2C3D_AB12CD34.qvry")), answers);

    EXPECT_EQ(SendAndRead(client, ci + QStringLiteral("#CLEAR"), QString(), 2),
              std::optional<QString>(WordClear));
    EXPECT_EQ(SendAndRead(client, ci + QStringLiteral("#STOP"), QString(), 2),
              std::optional<QString>(QStringLiteral("NOSTOP")));
    EXPECT_EQ(DisconnectFromServer(client, ci), StatusOk);
    EXPECT_TRUE(server.logShows(QStringLiteral("disconnected")));

    // A line without end is cut at 64 KiB and said so.
    TClientConnection flood;
    flood.setHost(QStringLiteral("127.0.0.1"));
    flood.setPort(server.port());
    ASSERT_EQ(flood.connect(), TClientConnection::TConnectResult::Connected);
    EXPECT_TRUE(flood.writeAll(QByteArray(70000, 'A')));
    EXPECT_TRUE(
        server.logShows(QStringLiteral("a line of more than 65536 bytes without a line end: link closed")));
}

TEST_F(TeacherTools, InspectorGivesTheReasonItRefusesATestFile) {
    ASSERT_TRUE(FDir.isValid());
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
        const TRun r = RunTool(Inspector, {QStringLiteral("test"), test});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QStringLiteral("testfile-inspect: test file %1 refused: %2\n").arg(test, c.reason));
        EXPECT_TRUE(r.out.isEmpty());
    }
    const TRun missing = RunTool(Inspector, {QStringLiteral("test"), path(QStringLiteral("none.qvty"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.endsWith(QLatin1String("refused: no such file\n"))) << missing.err.toStdString();
    const TRun folder = RunTool(Inspector, {QStringLiteral("test"), FDir.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.err.endsWith(QLatin1String("refused: it is a folder, not a file\n")))
        << folder.err.toStdString();
}

TEST_F(TeacherTools, InspectorGivesTheReasonItRefusesAnAnswersFile) {
    const QByteArray testBytes = SixKindsTest();
    const QString test = file(QStringLiteral("six.qvty"), testBytes);
    const QByteArray answers = SixKindsAnswers();
    const TRun good =
        RunTool(Inspector, {QStringLiteral("answers"), test, file(QStringLiteral("good.qvry"), answers)});
    ASSERT_EQ(good.exitCode, 0) << good.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(good.out.toUtf8()).object();
    EXPECT_EQ(o.value(QLatin1String("CandidateName")).toString(), QStringLiteral("ROSSI"));
    EXPECT_EQ(o.value(QLatin1String("CurrentQuestion")).toInt(), 2);

    const struct {
        const char* name;
        QByteArray bytes;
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
        const TRun r = RunTool(Inspector, {QStringLiteral("answers"), test, bad});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QStringLiteral("testfile-inspect: answers file %1 refused: %2\n")
                             .arg(bad, QLatin1String(c.reason)));
    }
}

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
        const TRun r = RunTool(Inspector, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("testfile-inspect: %1").arg(QLatin1String(c.says))))
            << r.err.toStdString();
    }
}

// The model's own field names, and each kind named beside its number.
TEST_F(TeacherTools, InspectorNamesEachQuestionsKind) {
    const TRun r =
        RunTool(Inspector, {QStringLiteral("test"), file(QStringLiteral("six.qvty"), SixKindsTest())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray questions =
        QJsonDocument::fromJson(r.out.toUtf8()).object().value(QLatin1String("Questions")).toArray();
    ASSERT_EQ(questions.size(), 6);
    const char* names[] = {"single choice", "multiple choice", "true/false",
                           "ordering",      "matching",        "completion with keywords"};
    for (int k = 0; k < 6; ++k) {
        const QJsonObject q = questions.at(k).toObject();
        EXPECT_EQ(q.value(QLatin1String("Kind")).toInt(), k);
        EXPECT_EQ(q.value(QLatin1String("KindName")).toString(), QLatin1String(names[k]));
    }
}
