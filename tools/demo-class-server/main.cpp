// demo-class-server: a small class server for trying the client on one machine or a classroom LAN.
//
//   demo-class-server --test prova.qvty [--port 6573] [--listen 127.0.0.1] [--code 0A1B2C3D]
//                     [--answers-dir answers] [--not-available-for 10] [--refuse-clear] [--refuse-stop]
//
// Every line received is printed with the time and the client's address. The test is announced
// (TESTDISP) once --not-available-for seconds have passed; ASKTEST gets "TEST#<size>#<code>" and
// the bytes of the file; SENDANSW is stored as <answers-dir>/<code>_<client id>.qvry and answered
// RECANSW; CLEAR and STOP are allowed unless refused by the options. One thread per client.
#include <asio.hpp>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using asio::ip::tcp;

struct TOptions {
    QString testPath;
    QString code;
    QString answersDir;
    int notAvailableFor = 0;
    bool refuseClear = false;
    bool refuseStop = false;
};

TOptions Opt;
const auto StartTime = std::chrono::steady_clock::now();
std::mutex PrintLock;
std::atomic<int> NextClient{1};

void Print(const std::string& who, const std::string& text) {
    std::lock_guard l(PrintLock);
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    std::printf("%s %s %s\n", now.constData(), who.c_str(), text.c_str());
    std::fflush(stdout);
}

bool TestAvailable() {
    if (Opt.testPath.isEmpty())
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
        FWho = "#" + std::to_string(NextClient++) + " " + (ec ? std::string("?") : ep.address().to_string() + ":" +
                                                                                     std::to_string(ep.port()));
        FSocket.set_option(tcp::no_delay(true), ec);
    }

    void Serve() {
        Print(FWho, "connected");
        asio::error_code ec;
        for (;;) {
            const size_t n = asio::read_until(FSocket, asio::dynamic_buffer(FIn, 65536), '\n', ec);
            if (ec) {
                Print(FWho, ec == asio::error::eof ? "closed" : "ended: " + ec.message());
                return;
            }
            std::string line = FIn.substr(0, n - 1);
            FIn.erase(0, n);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Print(FWho, "<- " + line);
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
        QFile file(Opt.testPath);
        if (!TestAvailable() || !file.open(QIODevice::ReadOnly) || file.size() > 0x7FFFFFFF)
            return Reply("ERROR");
        const qint64 size = file.size();
        if (!Reply("TEST#" + std::to_string(size) + "#" + Opt.code.toStdString()))
            return false;
        std::vector<char> chunk(1 << 16);
        for (qint64 left = size; left > 0;) {
            const qint64 got = file.read(chunk.data(), std::min<qint64>(left, qint64(chunk.size())));
            if (got <= 0)
                return false;
            asio::error_code ec;
            asio::write(FSocket, asio::buffer(chunk.data(), size_t(got)), ec);
            if (ec)
                return false;
            left -= got;
        }
        Print(FWho, "-> " + std::to_string(size) + " bytes of " + QFileInfo(Opt.testPath).fileName().toStdString());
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
        const QString path = QDir(Opt.answersDir).filePath(f.at(2).toUpper() + QLatin1Char('_') + SafeId(id) +
                                                          QStringLiteral(".qvry"));
        QSaveFile out(path);
        const bool writable = out.open(QIODevice::WriteOnly);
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
            Print(FWho, "answers not stored in " + path.toStdString());
            return Reply("NOTRECEIVED");
        }
        Print(FWho, "answers stored in " + path.toStdString());
        return Reply("RECANSW");
    }

    tcp::socket FSocket;
    std::string FIn;
    std::string FWho;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-class-server"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("A small class server for trying the client."));
    p.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (6573)."), QStringLiteral("PORT"),
                                  QStringLiteral("6573"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption test(QStringLiteral("test"), QStringLiteral("Test file to hand out."), QStringLiteral("FILE"));
    const QCommandLineOption code(QStringLiteral("code"),
                                  QStringLiteral("Test code, eight hexadecimal digits (default: the file's name when "
                                                 "it is one, otherwise 1A2B3C4D)."),
                                  QStringLiteral("CODE"));
    const QCommandLineOption answers(QStringLiteral("answers-dir"),
                                     QStringLiteral("Folder for the answers files received (answers)."),
                                     QStringLiteral("DIR"), QStringLiteral("answers"));
    const QCommandLineOption later(QStringLiteral("not-available-for"),
                                   QStringLiteral("Seconds before the test is announced (0)."), QStringLiteral("SECONDS"),
                                   QStringLiteral("0"));
    const QCommandLineOption refuseClear(QStringLiteral("refuse-clear"), QStringLiteral("Answer NOCLEAR to CLEAR."));
    const QCommandLineOption refuseStop(QStringLiteral("refuse-stop"), QStringLiteral("Answer NOSTOP to STOP."));
    p.addOptions({port, listen, test, code, answers, later, refuseClear, refuseStop});
    p.process(app);

    bool ok = false;
    const uint portNumber = p.value(port).toUInt(&ok);
    if (!ok || portNumber == 0 || portNumber > 65535) {
        std::fprintf(stderr, "bad --port\n");
        return 2;
    }
    Opt.notAvailableFor = p.value(later).toInt(&ok);
    if (!ok || Opt.notAvailableFor < 0) {
        std::fprintf(stderr, "bad --not-available-for\n");
        return 2;
    }
    Opt.testPath = p.value(test);
    if (!Opt.testPath.isEmpty() && !QFileInfo(Opt.testPath).isFile()) {
        std::fprintf(stderr, "no test file %s\n", qPrintable(Opt.testPath));
        return 2;
    }
    Opt.code = p.value(code);
    if (Opt.code.isEmpty()) {
        const QString base = QFileInfo(Opt.testPath).completeBaseName();
        Opt.code = IsHexCode(base) ? base : QStringLiteral("1A2B3C4D");
    }
    if (!IsHexCode(Opt.code)) {
        std::fprintf(stderr, "--code must be eight hexadecimal digits\n");
        return 2;
    }
    Opt.answersDir = p.value(answers);
    Opt.refuseClear = p.isSet(refuseClear);
    Opt.refuseStop = p.isSet(refuseStop);
    if (!QDir().mkpath(Opt.answersDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(Opt.answersDir));
        return 2;
    }

    asio::io_context io;
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(p.value(listen).toStdString(), ec);
    if (ec) {
        std::fprintf(stderr, "bad --listen address\n");
        return 2;
    }
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(portNumber));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "cannot listen on %s:%u: %s\n", qPrintable(p.value(listen)), portNumber, ec.message().c_str());
        return 1;
    }
    Print("server", "listening on " + p.value(listen).toStdString() + ":" + std::to_string(portNumber) +
                        (Opt.testPath.isEmpty() ? ", no test" : ", test " + Opt.testPath.toStdString() + " code " +
                                                                    Opt.code.toStdString()) +
                        ", answers in " + Opt.answersDir.toStdString());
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
