// demo-class-server: a small class server for trying the client on one machine or a classroom LAN.
//
//   demo-class-server --test prova.qvty [--port 6573] [--listen 127.0.0.1] [--code 0A1B2C3D]
//                     [--answers-dir answers] [--not-available-for 10] [--refuse-clear] [--refuse-stop]
//
// The test file is read once at start and checked with the client's own loader: a file the client
// would refuse is refused here, with the reason, before any student waits for it. Every line
// received is printed with the time and the client's address, control characters escaped. The
// test is announced (TESTDISP) once --not-available-for seconds have passed; ASKTEST gets
// "TEST#<size>#<code>" and the bytes of the file; SENDANSW is stored as
// <answers-dir>/<code>_<client id>.qvry and answered RECANSW; CLEAR and STOP are allowed unless
// refused by the options. One thread per client.
#include "content/TestLoader.h"

#include <asio.hpp>

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using asio::ip::tcp;

// One rule for the exit status, said in --help.
constexpr int ExitCannotUse = 1;   // the command line is well formed, but what it names cannot be used here
constexpr int ExitCommandLine = 2; // the command line itself is wrong

// A client line longer than this without a line end ends its link.
constexpr size_t MaxLineBytes = 65536;

struct TOptions {
    QString testPath;
    QByteArray testBytes; // as checked at start: what is handed out
    int questionCount = 0;
    QString code;
    QString answersDir; // absolute
    int notAvailableFor = 0;
    bool refuseClear = false;
    bool refuseStop = false;
};

TOptions Opt;
const auto StartTime = std::chrono::steady_clock::now();
std::mutex PrintLock;
std::mutex AnswersDirLock;
std::atomic<int> NextClient{1};

void Print(const std::string& who, const std::string& text) {
    std::lock_guard l(PrintLock);
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    std::printf("%s %s %s\n", now.constData(), who.c_str(), text.c_str());
    std::fflush(stdout);
}

void Hex(std::string& out, const char* form, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, form, value);
    out += buffer;
}

// Bytes from a client as they may reach the teacher's terminal: control characters (C0, DEL, C1),
// the bidirectional overrides, bytes that are not UTF-8 and the backslash itself become escapes, so
// nothing a client sends can move the cursor, recolour or hide text.
std::string Printable(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = b[i];
        if (c < 0x80) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else if (c < 0x20 || c == 0x7F)
                Hex(out, "\\x%02X", c);
            else
                out += char(c);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence: its length, the range of its second byte, its first bits.
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF, cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool ok = len > 0 && i + len <= n && b[i + 1] >= lo && b[i + 1] <= hi;
        for (size_t k = 1; ok && k < len; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        if (!ok) {
            Hex(out, "\\x%02X", c);
            ++i;
            continue;
        }
        const bool hidden =
            (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        if (hidden)
            Hex(out, "\\u%04X", cp);
        else
            out.append(bytes, i, len);
        i += len;
    }
    return out;
}

bool TestAvailable() {
    if (Opt.testBytes.isEmpty())
        return false;
    const auto elapsed = std::chrono::steady_clock::now() - StartTime;
    return elapsed >= std::chrono::seconds(Opt.notAvailableFor);
}

bool IsHexCode(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return re.match(s).hasMatch();
}

std::optional<qint64> ParseSize(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,10}$"));
    if (!re.match(s).hasMatch())
        return std::nullopt;
    const qint64 v = s.toLongLong();
    if (v > 0x7FFFFFFF)
        return std::nullopt;
    return v;
}

// Only letters and digits of a client id go into a file name.
QString SafeId(const QString& id) {
    QString out;
    for (const QChar c : id)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
    return out.left(32).isEmpty() ? QStringLiteral("unknown") : out.left(32);
}

class TClient {
public:
    explicit TClient(tcp::socket socket) : FSocket(std::move(socket)) {
        asio::error_code ec;
        const auto ep = FSocket.remote_endpoint(ec);
        FWho = "#" + std::to_string(NextClient++) + " " +
               (ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port()));
        FSocket.set_option(tcp::no_delay(true), ec);
    }

    void Serve() {
        Print(FWho, "connected");
        asio::error_code ec;
        for (;;) {
            const size_t n = asio::read_until(FSocket, asio::dynamic_buffer(FIn, MaxLineBytes), '\n', ec);
            if (ec == asio::error::not_found) {
                Print(FWho, "a line of more than " + std::to_string(MaxLineBytes) +
                                " bytes without a line end: link closed");
                return;
            }
            if (ec) {
                Print(FWho, ec == asio::error::eof ? "closed" : "link lost: " + ec.message());
                return;
            }
            std::string line = FIn.substr(0, n - 1);
            FIn.erase(0, n);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Print(FWho, "<- " + Printable(line));
            if (!Handle(QString::fromUtf8(line.data(), qsizetype(line.size()))))
                return;
        }
    }

private:
    bool Send(const std::string& bytes) {
        asio::error_code ec;
        asio::write(FSocket, asio::buffer(bytes), ec);
        return !ec;
    }

    bool Reply(const std::string& line) {
        Print(FWho, "-> " + line);
        return Send(line + "\r\n");
    }

    // Exactly n bytes, buffered ones first.
    bool ReadExact(char* out, size_t n) {
        const size_t fromBuffer = std::min(n, FIn.size());
        std::copy_n(FIn.data(), fromBuffer, out);
        FIn.erase(0, fromBuffer);
        if (fromBuffer == n)
            return true;
        asio::error_code ec;
        asio::read(FSocket, asio::buffer(out + fromBuffer, n - fromBuffer), ec);
        return !ec;
    }

    bool Handle(const QString& line) {
        const QStringList f = line.split(QLatin1Char('#'));
        if (f.size() < 2)
            return true;
        const QString id = f.at(0);
        const QString word = f.at(1);
        if (word == QLatin1String("CONN"))
            return Reply(TestAvailable() ? "TESTDISP" : "CONNECTED");
        if (word == QLatin1String("ASKIFREADYTEST"))
            return Reply(TestAvailable() ? "TESTDISP" : "WAIT");
        if (word == QLatin1String("ASKTEST"))
            return SendTest();
        if (word == QLatin1String("SENDANSW"))
            return ReceiveAnswers(id, f);
        if (word == QLatin1String("CLEAR"))
            return Reply(Opt.refuseClear ? "NOCLEAR" : "CLEAR");
        if (word == QLatin1String("STOP"))
            return Reply(Opt.refuseStop ? "NOSTOP" : "STOP");
        if (word == QLatin1String("DISCONN")) {
            Print(FWho, "disconnected");
            return false;
        }
        return true; // READYTEST, ALIVE, STILLALIVE, ERROR: printed only
    }

    bool SendTest() {
        if (!TestAvailable())
            return Reply("ERROR");
        const QByteArray& bytes = Opt.testBytes;
        if (!Reply("TEST#" + std::to_string(bytes.size()) + "#" + Opt.code.toStdString()))
            return false;
        asio::error_code ec;
        asio::write(FSocket, asio::buffer(bytes.constData(), size_t(bytes.size())), ec);
        if (ec)
            return false;
        Print(FWho, "-> " + std::to_string(bytes.size()) + " bytes of " +
                        QFileInfo(Opt.testPath).fileName().toStdString());
        return true;
    }

    bool ReceiveAnswers(const QString& id, const QStringList& f) {
        const std::optional<qint64> size = f.size() >= 4 ? ParseSize(f.at(3)) : std::nullopt;
        if (!size || !IsHexCode(f.at(2))) {
            Print(FWho, "bad SENDANSW line: link closed");
            return false;
        }
        unsigned char be[4];
        if (!ReadExact(reinterpret_cast<char*>(be), 4))
            return false;
        const qint64 again = (qint64(be[0]) << 24) | (be[1] << 16) | (be[2] << 8) | be[3];
        if (again != *size) {
            Print(FWho, "the two sizes differ: link closed");
            return false;
        }
        // The folder is made when the first answers arrive, not at start.
        bool folder;
        {
            std::lock_guard l(AnswersDirLock);
            folder = QDir().mkpath(Opt.answersDir);
        }
        const QString path =
            QDir(Opt.answersDir)
                .filePath(f.at(2).toUpper() + QLatin1Char('_') + SafeId(id) + QStringLiteral(".qvry"));
        QSaveFile out(path);
        const bool writable = folder && out.open(QIODevice::WriteOnly);
        std::vector<char> chunk(1 << 16);
        for (qint64 left = *size; left > 0;) {
            const size_t want = size_t(std::min<qint64>(left, qint64(chunk.size())));
            if (!ReadExact(chunk.data(), want))
                return false;
            if (writable)
                out.write(chunk.data(), qint64(want));
            left -= qint64(want);
        }
        if (!writable || !out.commit()) {
            Print(FWho, folder
                            ? "answers not stored in " + path.toStdString()
                            : "answers not stored: cannot make the folder " + Opt.answersDir.toStdString());
            return Reply("NOTRECEIVED");
        }
        Print(FWho, "answers stored in " + path.toStdString());
        return Reply("RECANSW");
    }

    tcp::socket FSocket;
    std::string FIn;
    std::string FWho;
};

int CommandLineWrong(const QString& what) {
    std::fprintf(stderr, "demo-class-server: %s\n(demo-class-server --help lists the options)\n",
                 qPrintable(what));
    return ExitCommandLine;
}

int CannotUse(const QString& what) {
    std::fprintf(stderr, "demo-class-server: %s\n", qPrintable(what));
    return ExitCannotUse;
}

// The test file as the client would take it: its bytes, or why the client would refuse them.
std::optional<QString> ReadTestFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened: %1").arg(file.errorString());
    // The size travels in the test header as a signed 32-bit number.
    if (file.size() > 0x7FFFFFFF)
        return QStringLiteral("%1 bytes: more than the 2147483647 the test header can announce")
            .arg(file.size());
    Opt.testBytes = file.readAll();
    if (Opt.testBytes.size() != file.size())
        return QStringLiteral("cannot be read: %1").arg(file.errorString());
    if (Opt.testBytes.isEmpty())
        return QStringLiteral("the file is empty (0 bytes)");
    QBuffer buffer(&Opt.testBytes);
    buffer.open(QIODevice::ReadOnly);
    auto model = std::make_unique<TTestModel>();
    QString reason;
    if (!LoadTestFile(buffer, QString(), *model, &reason)) {
        Opt.testBytes.clear();
        return reason;
    }
    Opt.questionCount = model->QuestionCount;
    return std::nullopt;
}

// An address, or a host name with exactly one IPv4 address (the client's school access speaks IPv4).
std::optional<asio::ip::address> ListenAddress(const QString& text, QString& problem) {
    asio::error_code ec;
    const asio::ip::address literal = asio::ip::make_address(text.toStdString(), ec);
    if (!ec)
        return literal;
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(tcp::v4(), text.toStdString(), "", ec);
    if (ec) {
        problem = QStringLiteral("--listen %1: no such address or host name (%2)")
                      .arg(text, QString::fromStdString(ec.message()));
        return std::nullopt;
    }
    std::vector<asio::ip::address> found;
    for (const auto& entry : results)
        if (std::find(found.begin(), found.end(), entry.endpoint().address()) == found.end())
            found.push_back(entry.endpoint().address());
    if (found.size() == 1)
        return found.front();
    QStringList names;
    for (const auto& a : found)
        names << QString::fromStdString(a.to_string());
    problem = found.empty()
                  ? QStringLiteral("--listen %1: the name has no IPv4 address").arg(text)
                  : QStringLiteral("--listen %1: the name has %2 IPv4 addresses (%3); give one of them")
                        .arg(text)
                        .arg(found.size())
                        .arg(names.join(QStringLiteral(", ")));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-class-server"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "A small class server for trying the client. It prints every line it receives and serves\n"
        "until it is stopped (Ctrl+C). The test file is read once at start and checked with the\n"
        "client's own loader; a file the client would refuse is refused here.\n"
        "Exit status: 0 after --help; 2 when the command line is wrong (an unknown option, an extra\n"
        "word, a value of the wrong form or out of range); 1 when it names something that cannot be\n"
        "used (a test file the client would refuse, an address or port that cannot be listened on)."));
    p.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port, 1 to 65535, or 0 for any free port (6573)."),
                                  QStringLiteral("PORT"), QStringLiteral("6573"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral(
            "Address to listen on, or a host name with one IPv4 address (127.0.0.1; 0.0.0.0 for the LAN)."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption test(
        QStringLiteral("test"),
        QStringLiteral("Test file to hand out; without it ASKTEST is answered ERROR."),
        QStringLiteral("FILE"));
    const QCommandLineOption code(
        QStringLiteral("code"),
        QStringLiteral("Test code, eight hexadecimal digits (default: the file's name when "
                       "it is one, otherwise 1A2B3C4D)."),
        QStringLiteral("CODE"));
    const QCommandLineOption answers(
        QStringLiteral("answers-dir"),
        QStringLiteral("Folder for the answers files received, made when the first "
                       "arrives (answers)."),
        QStringLiteral("DIR"), QStringLiteral("answers"));
    const QCommandLineOption later(QStringLiteral("not-available-for"),
                                   QStringLiteral("Seconds before the test is announced (0)."),
                                   QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption refuseClear(QStringLiteral("refuse-clear"),
                                         QStringLiteral("Answer NOCLEAR to CLEAR."));
    const QCommandLineOption refuseStop(QStringLiteral("refuse-stop"),
                                        QStringLiteral("Answer NOSTOP to STOP."));
    p.addOptions({port, listen, test, code, answers, later, refuseClear, refuseStop});
    if (!p.parse(app.arguments()))
        return CommandLineWrong(p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(p.helpText()));
        return 0;
    }
    if (!p.positionalArguments().isEmpty())
        return CommandLineWrong(
            QStringLiteral("unexpected word \"%1\": every value follows its option, as in --test FILE")
                .arg(p.positionalArguments().first()));

    bool ok = false;
    const uint portNumber = p.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        return CommandLineWrong(
            QStringLiteral("--port %1: a port from 1 to 65535 expected, or 0 for any free port")
                .arg(p.value(port)));
    Opt.notAvailableFor = p.value(later).toInt(&ok);
    if (!ok || Opt.notAvailableFor < 0)
        return CommandLineWrong(
            QStringLiteral("--not-available-for %1: a whole number of seconds, 0 or more, expected")
                .arg(p.value(later)));
    Opt.testPath = p.value(test);
    Opt.code = p.value(code);
    if (Opt.code.isEmpty()) {
        const QString base = QFileInfo(Opt.testPath).completeBaseName();
        Opt.code = IsHexCode(base) ? base.toUpper() : QStringLiteral("1A2B3C4D");
    }
    if (!IsHexCode(Opt.code))
        return CommandLineWrong(QStringLiteral("--code %1: eight hexadecimal digits expected").arg(Opt.code));
    Opt.answersDir = QFileInfo(p.value(answers)).absoluteFilePath();
    Opt.refuseClear = p.isSet(refuseClear);
    Opt.refuseStop = p.isSet(refuseStop);

    if (p.isSet(test)) {
        if (const auto problem = ReadTestFile(Opt.testPath))
            return CannotUse(QStringLiteral("test file %1 refused: %2").arg(Opt.testPath, *problem));
    }
    if (QFileInfo(Opt.answersDir).exists() && !QFileInfo(Opt.answersDir).isDir())
        return CannotUse(
            QStringLiteral("--answers-dir %1: a file is in the way of the folder").arg(Opt.answersDir));
    QString problem;
    const std::optional<asio::ip::address> address = ListenAddress(p.value(listen), problem);
    if (!address)
        return CannotUse(problem);

    asio::io_context io;
    asio::error_code ec;
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(*address, static_cast<unsigned short>(portNumber));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return CannotUse(QStringLiteral("cannot listen on %1:%2: %3")
                             .arg(QString::fromStdString(address->to_string()))
                             .arg(portNumber)
                             .arg(QString::fromStdString(ec.message())));

    // Every option in force, on the one line a teacher reads first.
    const tcp::endpoint bound = acceptor.local_endpoint(ec);
    std::string where = bound.address().to_string() + ":" + std::to_string(bound.port());
    if (p.value(listen) != QString::fromStdString(bound.address().to_string()))
        where = p.value(listen).toStdString() + " (" + where + ")";
    std::string line = "listening on " + where;
    if (Opt.testBytes.isEmpty()) {
        line += "; no test: ASKTEST is answered ERROR";
    } else {
        line +=
            "; test " + Opt.testPath.toStdString() + " (" + std::to_string(Opt.questionCount) +
            " questions, " + std::to_string(Opt.testBytes.size()) + " bytes) as code " +
            Opt.code.toStdString() +
            (Opt.notAvailableFor > 0 ? ", announced " + std::to_string(Opt.notAvailableFor) + " s after start"
                                     : ", announced at once");
    }
    line += std::string("; CLEAR ") + (Opt.refuseClear ? "refused" : "allowed") + ", STOP " +
            (Opt.refuseStop ? "refused" : "allowed");
    line += "; answers into " + Opt.answersDir.toStdString() +
            (QFileInfo(Opt.answersDir).isDir() ? "" : " (made when the first answers arrive)");
    Print("server", line);

    for (;;) {
        tcp::socket socket(io);
        acceptor.accept(socket, ec);
        if (ec) {
            Print("server", "accept failed: " + ec.message());
            continue;
        }
        std::thread([s = std::move(socket)]() mutable {
            TClient client(std::move(s));
            client.Serve();
        }).detach();
    }
}
