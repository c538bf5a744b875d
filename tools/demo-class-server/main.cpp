// demo-class-server: a small class server for trying the client on one machine or a classroom LAN.
//
//   demo-class-server --test prova.qvty [--port 6573] [--listen 127.0.0.1] [--code 0A1B2C3D]
//                     [--answers-dir answers] [--not-available-for 10] [--refuse-clear] [--refuse-stop]
//                     [--max-clients 500] [--max-per-address 16] [--idle-timeout 120]
//                     [--wait-timeout 14400] [--answers-budget 1G]
//
// The test file is read once at start and checked with the client's own loader: a file the client
// would refuse is refused here, with the reason, before any student waits for it. Every line
// received is printed with the time and the client's address, control characters escaped. The
// test is announced (TESTDISP) once --not-available-for seconds have passed; ASKTEST gets
// "TEST#<size>#<code>" and the bytes of the file; SENDANSW is stored as
// <answers-dir>/<code>_<client id>.qvry and answered RECANSW; CLEAR and STOP are allowed unless
// refused by the options. One thread per client, at most --max-clients of them and
// --max-per-address from one address, so that one machine on the LAN cannot hold every thread and
// descriptor of the server. A link silent for --idle-timeout seconds is closed before the server has
// answered it, or in the middle of a line or a transfer; once answered, a workstation may wait in
// silence for --wait-timeout seconds between exchanges (one showing the test request says nothing
// until the student asks).
#include "AnswersFolder.h"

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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

using asio::ip::tcp;

// One rule for the exit status, said in --help.
constexpr int ExitCannotUse = 1;   // the command line is well formed, but what it names cannot be used here
constexpr int ExitCommandLine = 2; // the command line itself is wrong

// A client line longer than this without a line end ends its link.
constexpr size_t MaxLineBytes = 65536;
// An answers file takes about ten kilobytes; 16 MiB leaves room for any, and a bigger one is refused
// before a byte of it is read.
constexpr qint64 MaxAnswersBytes = 16 << 20;
// Descriptors the server keeps for itself beside its clients' (standard streams, the listening
// socket, Qt's own).
constexpr rlim_t ReservedDescriptors = 64;

struct TOptions {
    QString testPath;
    QByteArray testBytes; // as checked at start: what is handed out
    int questionCount = 0;
    QString code;
    QString answersDir; // absolute
    int notAvailableFor = 0;
    bool refuseClear = false;
    bool refuseStop = false;
    int maxClients = 500;
    int maxPerAddress = 16;
    int idleTimeout = 120;   // seconds; 0: no limit
    int waitTimeout = 14400; // seconds; 0: no limit
};

TOptions Opt;
std::unique_ptr<TAnswersFolder> Answers;
const auto StartTime = std::chrono::steady_clock::now();
std::mutex PrintLock;
std::atomic<int> NextClient{1};
std::atomic<int> ClientsServed{0}; // connections that hold a thread now

// Connections that hold a thread now, by the address they come from; an address with none is not kept.
class TAddressCounts {
public:
    // False when the address holds its share of places already.
    bool Take(const asio::ip::address& a) {
        std::lock_guard l(FLock);
        int& n = FCounts[a];
        if (n >= Opt.maxPerAddress)
            return false;
        ++n;
        return true;
    }
    void Give(const asio::ip::address& a) {
        std::lock_guard l(FLock);
        const auto it = FCounts.find(a);
        if (it != FCounts.end() && --it->second <= 0)
            FCounts.erase(it);
    }

private:
    std::mutex FLock;
    std::map<asio::ip::address, int> FCounts;
};
TAddressCounts PerAddress;

void Print(const std::string& who, const std::string& text) {
    std::lock_guard l(PrintLock);
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    std::printf("%s %s %s\n", now.constData(), who.c_str(), text.c_str());
    std::fflush(stdout);
}

// A line said at most once a second, for what can happen thousands of times a second (a flood of
// connections, a failing accept): the terminal stays readable and the server keeps its core.
class TNote {
public:
    void Say(const std::string& text) {
        const auto now = std::chrono::steady_clock::now();
        if (FSaid && now - FLast < std::chrono::seconds(1)) {
            ++FSkipped;
            return;
        }
        Print("server", FSkipped == 0
                            ? text
                            : text + " (and " + std::to_string(FSkipped) + " more since the last note)");
        FSaid = true;
        FLast = now;
        FSkipped = 0;
    }

private:
    bool FSaid = false;
    std::chrono::steady_clock::time_point FLast;
    long FSkipped = 0;
};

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

// How a read or a write on a client's link ended.
enum class TIo { Done, Closed, Lost, Silent, TooLong };

// The silence a wait allows: --wait-timeout between exchanges of a link the server has answered,
// --idle-timeout anywhere else.
struct TLimit {
    int seconds; // 0: no limit
    bool betweenExchanges;
};

TLimit IdleLimit() {
    return {Opt.idleTimeout, false};
}

TLimit WaitLimit() {
    return {Opt.waitTimeout, true};
}

class TClient {
public:
    explicit TClient(tcp::socket socket) : FSocket(std::move(socket)) {
        asio::error_code ec;
        const auto ep = FSocket.remote_endpoint(ec);
        FWho = "#" + std::to_string(NextClient++) + " " +
               (ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port()));
        FSocket.set_option(tcp::no_delay(true), ec);
        // Every wait goes through poll() with the idle time-out; the socket itself never blocks.
        FSocket.native_non_blocking(true, ec);
        FFd = FSocket.native_handle();
    }

    void Serve() {
        Print(FWho, "connected");
        for (;;) {
            std::string line;
            const TIo r = ReadLine(line);
            if (r != TIo::Done) {
                SayEnd(r);
                return;
            }
            Print(FWho, "<- " + Printable(line));
            if (!Handle(QString::fromUtf8(line.data(), qsizetype(line.size()))))
                return;
        }
    }

private:
    void SayEnd(TIo r) {
        switch (r) {
        case TIo::Done:
            break;
        case TIo::Closed:
            Print(FWho, "closed");
            break;
        case TIo::Lost:
            Print(FWho, "link lost: " + std::string(std::strerror(FError)));
            break;
        case TIo::Silent:
            Print(FWho, "silent for " + std::to_string(FSilence.seconds) +
                            (FSilence.betweenExchanges ? " s between exchanges: link closed (--wait-timeout)"
                                                       : " s: link closed (--idle-timeout)"));
            break;
        case TIo::TooLong:
            Print(FWho, "a line of more than " + std::to_string(MaxLineBytes) +
                            " bytes without a line end: link closed");
            break;
        }
    }

    // Until the link can go on (Done), or the limit passed without it (Silent).
    TIo Wait(short events, TLimit limit) {
        pollfd p{FFd, events, 0};
        for (;;) {
            const int r = ::poll(&p, 1, limit.seconds > 0 ? limit.seconds * 1000 : -1);
            if (r > 0)
                return TIo::Done; // ready, or an error the next call reports
            if (r == 0) {
                FSilence = limit;
                return TIo::Silent;
            }
            if (errno != EINTR) {
                FError = errno;
                return TIo::Lost;
            }
        }
    }

    // At least one byte and at most size of them into out.
    TIo Receive(char* out, size_t size, size_t& got, TLimit limit) {
        for (;;) {
            const ssize_t n = ::recv(FFd, out, size, 0);
            if (n > 0) {
                got = size_t(n);
                return TIo::Done;
            }
            if (n == 0)
                return TIo::Closed;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                FError = errno;
                return TIo::Lost;
            }
            if (const TIo w = Wait(POLLIN, limit); w != TIo::Done)
                return w;
        }
    }

    TIo ReadLine(std::string& line) {
        for (size_t scanned = 0;;) {
            const size_t end = FIn.find('\n', scanned);
            if (end != std::string::npos && end < MaxLineBytes) {
                line = FIn.substr(0, end);
                FIn.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return TIo::Done;
            }
            if (FIn.size() >= MaxLineBytes)
                return TIo::TooLong;
            scanned = FIn.size();
            // Between exchanges a workstation the server has answered may wait long; a line begun
            // is finished at once.
            const TLimit limit = FAnswered && FIn.empty() ? WaitLimit() : IdleLimit();
            char buffer[16384];
            size_t got = 0;
            if (const TIo r = Receive(buffer, sizeof buffer, got, limit); r != TIo::Done)
                return r;
            FIn.append(buffer, got);
        }
    }

    // Exactly n bytes, buffered ones first.
    TIo ReadExact(char* out, size_t n) {
        const size_t fromBuffer = std::min(n, FIn.size());
        std::copy_n(FIn.data(), fromBuffer, out);
        FIn.erase(0, fromBuffer);
        for (size_t done = fromBuffer; done < n;) {
            size_t got = 0;
            if (const TIo r = Receive(out + done, n - done, got, IdleLimit()); r != TIo::Done)
                return r;
            done += got;
        }
        return TIo::Done;
    }

    bool ReadExactOrEnd(char* out, size_t n) {
        const TIo r = ReadExact(out, n);
        SayEnd(r);
        return r == TIo::Done;
    }

    bool Send(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(FFd, data, size, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (const TIo w = Wait(POLLOUT, IdleLimit()); w != TIo::Done) {
                    if (w == TIo::Silent)
                        Print(FWho, "took nothing of what was sent for " + std::to_string(Opt.idleTimeout) +
                                        " s: link closed (--idle-timeout)");
                    return false;
                }
                continue;
            }
            FError = errno;
            return false;
        }
        return true;
    }

    bool Reply(const std::string& line) {
        Print(FWho, "-> " + line);
        const std::string bytes = line + "\r\n";
        FAnswered = true; // it spoke the protocol: from now on it may wait between exchanges
        return Send(bytes.data(), bytes.size());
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
        if (!Send(bytes.constData(), size_t(bytes.size())))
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
        if (!ReadExactOrEnd(reinterpret_cast<char*>(be), 4))
            return false;
        const qint64 again = (qint64(be[0]) << 24) | (be[1] << 16) | (be[2] << 8) | be[3];
        if (again != *size) {
            Print(FWho, "the two sizes differ: link closed");
            return false;
        }
        const std::string name =
            QString(f.at(2).toUpper() + QLatin1Char('_') + SafeId(id) + QStringLiteral(".qvry"))
                .toStdString();
        const std::string path = Answers->Path() + "/" + name;
        // Not read at all: the link goes, rather than this thread spend minutes on the bytes.
        if (*size > MaxAnswersBytes) {
            Print(FWho, "answers of " + std::to_string(*size) +
                            " bytes refused: an answers file takes at most " +
                            std::to_string(MaxAnswersBytes) + " bytes; link closed");
            Reply("NOTRECEIVED");
            return false;
        }
        // The folder is made when the first answers arrive, not at start.
        TAnswersFolder::TFile out = Answers->Begin(name, *size);
        std::vector<char> chunk(size_t(std::min<qint64>(*size, 1 << 16)));
        for (qint64 left = *size; left > 0;) {
            const size_t want = size_t(std::min<qint64>(left, qint64(chunk.size())));
            if (!ReadExactOrEnd(chunk.data(), want))
                return false; // the unfinished file goes with out
            out.Write(chunk.data(), want);
            left -= qint64(want);
        }
        if (!out.Commit()) {
            Print(FWho, "answers not stored in " + path + ": " + out.Problem());
            return Reply("NOTRECEIVED");
        }
        Print(FWho, "answers stored in " + path);
        return Reply("RECANSW");
    }

    tcp::socket FSocket;
    int FFd = -1;
    int FError = 0;
    bool FAnswered = false;
    TLimit FSilence{0, false};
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

// "1G", "500M", "64K" or a number of bytes; K, M and G are powers of 1024.
std::optional<int64_t> ParseByteSize(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,16})([KMG]?)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const QString unit = m.captured(2).toUpper();
    const int shift = unit == QLatin1String("G")   ? 30
                      : unit == QLatin1String("M") ? 20
                      : unit == QLatin1String("K") ? 10
                                                   : 0;
    const int64_t v = m.captured(1).toLongLong();
    if (v > (int64_t(1) << 50) >> shift) // 1 PiB: more than any disk a teacher has
        return std::nullopt;
    return v << shift;
}

std::string SizeText(int64_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, "GiB"}, std::pair{20, "MiB"}, std::pair{10, "KiB"}})
        if (bytes >= (int64_t(1) << shift) && bytes % (int64_t(1) << shift) == 0)
            return std::to_string(bytes >> shift) + " " + unit;
    return std::to_string(bytes) + " bytes";
}

// The files this process may open (the soft limit), raised toward the hard one first when the
// clients asked for need more: each holds its socket and, while its answers are stored, the folder
// and the new file. An open that still fails is an error of that one client, not of the server.
rlim_t DescriptorsFor(int clients) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return RLIM_INFINITY;
    const rlim_t want = 3 * rlim_t(clients) + ReservedDescriptors;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            rl = raised;
    }
    return rl.rlim_cur;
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
        "used (a test file the client would refuse, an address or port that cannot be listened on, an\n"
        "answers folder that is not yours alone, more clients than this process may open files for)."));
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
                       "arrives (answers). It must be yours and writable by you alone; each file "
                       "is renamed into place, so a link at its name is replaced, not followed."),
        QStringLiteral("DIR"), QStringLiteral("answers"));
    const QCommandLineOption later(QStringLiteral("not-available-for"),
                                   QStringLiteral("Seconds before the test is announced (0)."),
                                   QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption refuseClear(QStringLiteral("refuse-clear"),
                                         QStringLiteral("Answer NOCLEAR to CLEAR."));
    const QCommandLineOption refuseStop(QStringLiteral("refuse-stop"),
                                        QStringLiteral("Answer NOSTOP to STOP."));
    const QCommandLineOption maxClients(
        QStringLiteral("max-clients"),
        QStringLiteral("Most clients served at once, 1 to 100000; a connection over them is closed at "
                       "once (500)."),
        QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption maxPerAddress(
        QStringLiteral("max-per-address"),
        QStringLiteral("Most clients served at once from one address, 1 to 100000; a connection over "
                       "them is closed at once (16). Workstations behind one router that translates "
                       "addresses (NAT) share its address: give at least their number."),
        QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption idleTimeout(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds of silence that close a link the server has not answered yet, or one "
                       "that stops in the middle of a line or a transfer; 0 for no limit (120)."),
        QStringLiteral("SECONDS"), QStringLiteral("120"));
    const QCommandLineOption waitTimeout(
        QStringLiteral("wait-timeout"),
        QStringLiteral("Seconds a workstation the server has answered may stay silent between "
                       "exchanges, 0 for no limit (14400: four hours). One showing the test request "
                       "says nothing until the student asks; one taking a test speaks every 5 s."),
        QStringLiteral("SECONDS"), QStringLiteral("14400"));
    const QCommandLineOption answersBudget(
        QStringLiteral("answers-budget"),
        QStringLiteral("Most disk space the answers folder may take, in bytes or with K, M or G "
                       "(1G); answers that would pass it are refused, and so is any answers file "
                       "over 16 MiB."),
        QStringLiteral("SIZE"), QStringLiteral("1G"));
    p.addOptions({port, listen, test, code, answers, later, refuseClear, refuseStop, maxClients,
                  maxPerAddress, idleTimeout, waitTimeout, answersBudget});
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
    Opt.maxClients = p.value(maxClients).toInt(&ok);
    if (!ok || Opt.maxClients < 1 || Opt.maxClients > 100000)
        return CommandLineWrong(QStringLiteral("--max-clients %1: a whole number from 1 to 100000 expected")
                                    .arg(p.value(maxClients)));
    Opt.maxPerAddress = p.value(maxPerAddress).toInt(&ok);
    if (!ok || Opt.maxPerAddress < 1 || Opt.maxPerAddress > 100000)
        return CommandLineWrong(
            QStringLiteral("--max-per-address %1: a whole number from 1 to 100000 expected")
                .arg(p.value(maxPerAddress)));
    Opt.idleTimeout = p.value(idleTimeout).toInt(&ok);
    if (!ok || Opt.idleTimeout < 0 || Opt.idleTimeout > 86400)
        return CommandLineWrong(
            QStringLiteral("--idle-timeout %1: a whole number of seconds from 0 (no limit) to 86400 expected")
                .arg(p.value(idleTimeout)));
    Opt.waitTimeout = p.value(waitTimeout).toInt(&ok);
    if (!ok || Opt.waitTimeout < 0 || Opt.waitTimeout > 604800)
        return CommandLineWrong(
            QStringLiteral(
                "--wait-timeout %1: a whole number of seconds from 0 (no limit) to 604800 (a week) expected")
                .arg(p.value(waitTimeout)));
    const std::optional<int64_t> budget = ParseByteSize(p.value(answersBudget));
    if (!budget)
        return CommandLineWrong(
            QStringLiteral("--answers-budget %1: a number of bytes expected, or one followed by K, M or G")
                .arg(p.value(answersBudget)));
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
    Answers = std::make_unique<TAnswersFolder>(QFile::encodeName(Opt.answersDir).toStdString(), *budget);
    if (const auto problem = Answers->Problem())
        return CannotUse(
            QStringLiteral("--answers-dir %1: %2").arg(Opt.answersDir, QString::fromStdString(*problem)));
    std::string clientsNote;
    if (const rlim_t files = DescriptorsFor(Opt.maxClients);
        files != RLIM_INFINITY && rlim_t(Opt.maxClients) + ReservedDescriptors > files) {
        const rlim_t fit = files > ReservedDescriptors ? files - ReservedDescriptors : 0;
        if (p.isSet(maxClients) || fit == 0)
            return CannotUse(
                QStringLiteral("--max-clients %1: this process may open only %2 files (ulimit -n), "
                               "room for %3 clients")
                    .arg(Opt.maxClients)
                    .arg(qulonglong(files))
                    .arg(qulonglong(fit)));
        clientsNote = " (fewer than the usual " + std::to_string(Opt.maxClients) + ": ulimit -n allows " +
                      std::to_string(files) + " files)";
        Opt.maxClients = int(fit);
    }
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
            (QFileInfo(Opt.answersDir).isDir() ? "" : " (made when the first answers arrive)") +
            ", at most " + SizeText(MaxAnswersBytes) + " each, " + SizeText(Answers->Budget()) + " in all";
    line += "; at most " + std::to_string(Opt.maxClients) + " clients at once" + clientsNote + ", " +
            std::to_string(Opt.maxPerAddress) + " from one address; " +
            (Opt.idleTimeout > 0 ? "a silent link closed after " + std::to_string(Opt.idleTimeout) + " s"
                                 : "silent links kept") +
            (Opt.waitTimeout > 0 ? ", one answered and waiting between exchanges " +
                                       std::string(Opt.idleTimeout > 0 ? "" : "closed ") + "after " +
                                       std::to_string(Opt.waitTimeout) + " s"
             : Opt.idleTimeout > 0 ? ", one answered and waiting between exchanges kept"
                                   : "");
    Print("server", line);

    TNote full, crowded, gone, failing;
    for (;;) {
        tcp::socket socket(io);
        acceptor.accept(socket, ec);
        if (ec) {
            // Out of descriptors or memory: an accept at once would fail the same way, in a loop.
            failing.Say("accept failed: " + ec.message() + "; trying again");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const auto ep = socket.remote_endpoint(ec);
        if (ec) {
            gone.Say("a connection ended before it could be served (" + ec.message() + ")");
            continue;
        }
        const asio::ip::address from = ep.address();
        // Each socket closes here when it is refused.
        if (!PerAddress.Take(from)) {
            crowded.Say("--max-per-address " + std::to_string(Opt.maxPerAddress) +
                        " reached: a connection from " + from.to_string() + " closed at once");
            continue;
        }
        if (ClientsServed.load() >= Opt.maxClients) {
            PerAddress.Give(from);
            full.Say("--max-clients " + std::to_string(Opt.maxClients) + " reached: a connection from " +
                     from.to_string() + " closed at once");
            continue;
        }
        ++ClientsServed;
        try {
            std::thread([s = std::move(socket), from]() mutable {
                struct TSlot {
                    asio::ip::address from;
                    ~TSlot() {
                        PerAddress.Give(from);
                        --ClientsServed;
                    }
                } slot{from};
                TClient client(std::move(s));
                client.Serve();
            }).detach();
        } catch (const std::system_error& e) {
            PerAddress.Give(from);
            --ClientsServed;
            failing.Say(std::string("cannot start a thread for a connection (") + e.what() +
                        "): closed at once");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}
