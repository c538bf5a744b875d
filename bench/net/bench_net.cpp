// Two numbers of the server link, each beside its baseline in the same run:
// 1. a 40 MiB test received through a REQU exchange over loopback, against a raw socket copy of the
//    same bytes into a file (and the routines of the exchange alone, without loading the test);
// 2. the processor time of a client that waits for a test that never becomes available
//    (a CONN worker polling), over a shorter run, extrapolated to 60 s.
//   bench_net [wait seconds, default 10] [rounds of the transfer, default 15]
// The transfer figures are medians of the rounds, each round running the three one after another;
// the spread is that of the ratio over the rounds.
#include "base/SharedState.h"
#include "content/TestFileWriter.h"
#include "content/TestLoader.h"
#include "content/TestJson.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "net/ServerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// A blocking one-thread-per-connection server on 127.0.0.1; the handler gets each line.
class TServer {
public:
    using THandler = std::function<void(int fd, const std::string& line)>;
    explicit TServer(THandler h) : FHandler(std::move(h)) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Value-initialising leaves sin_port at 0, which is what lets the kernel choose the port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 8);
        // getsockname reads back the port the kernel chose, in network byte order, so ntohs is
        // needed before it is stored.
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FAcceptor = std::thread([this] {
            for (;;) {
                const int fd = ::accept(FListen, nullptr, nullptr);
                if (fd < 0)
                    return;
                // The fd is recorded under the lock before its thread starts, so the destructor
                // can shut down every connection it has to join.
                std::lock_guard l(FLock);
                FFds.push_back(fd);
                FThreads.emplace_back([this, fd] { Serve(fd); });
            }
        });
    }
    // Order matters here. Shutting down and closing the listening socket makes accept return
    // negative, so the acceptor exits. Joining it first means no fd or thread is added afterwards.
    // Shutting down each connection makes a blocked recv return 0, so every Serve returns.
    // Descriptors are closed only after the joins, so no thread still uses them.
    ~TServer() {
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FAcceptor.join();
        std::lock_guard l(FLock);
        for (int fd : FFds)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : FThreads)
            t.join();
        for (int fd : FFds)
            ::close(fd);
    }
    uint16_t port() const { return FPort; }

    // Loops over partial sends until all n bytes are gone. MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE, and any error or zero return just stops quietly.
    static void SendAll(int fd, const char* p, size_t n) {
        while (n > 0) {
            const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0)
                return;
            p += k;
            n -= size_t(k);
        }
    }

private:
    // Collects bytes across recv calls and hands the handler one line at a time, on this
    // connection's thread, without the '\n' or a trailing '\r'. For example, "X#GO\r\nA" yields
    // "X#GO", and "A" waits for more data. It returns when the peer closes or recv fails.
    void Serve(int fd) {
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            buffer.append(chunk, size_t(n));
            size_t lf;
            while ((lf = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, lf);
                buffer.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                FHandler(fd, line);
            }
        }
    }

    THandler FHandler;
    int FListen = -1;
    uint16_t FPort = 0;
    std::thread FAcceptor;
    // Guards FFds and FThreads, which the acceptor thread and the destructor both touch.
    std::mutex FLock;
    std::vector<int> FFds;
    std::vector<std::thread> FThreads;
};

// Returns the text after the first '#', or the whole line if there is none. For example,
// "AB12CD34#ASKTEST" gives "ASKTEST", "CONN" stays "CONN", and "a#b#c" gives "b#c".
std::string WordOf(const std::string& line) {
    const size_t p = line.find('#');
    return p == std::string::npos ? line : line.substr(p + 1);
}

// 40 true/false statements with a 1 MiB picture each.
QByteArray LargeTest() {
    QJsonArray questions;
    for (int i = 0; i < 40; ++i)
        questions.append(QJsonObject{{"Kind", 2}, {"Peso", 1}, {"Testo", "Statement"}, {"Vera", true}, {"Immag", "p"}});
    QByteArray picture(1 << 20, Qt::Uninitialized);
    // 1 << 20 bytes are 262144 quint32 words, so the fixed seed 7 fills the whole picture with the
    // same bytes on every run.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    auto model = std::make_unique<TTestModel>();
    QString error;
    // The callback hands the same 1 MiB picture for every reference to "p", so 40 questions give
    // about 40 MiB. On failure the empty result makes main exit with 1.
    if (!TestModelFromJson(QJsonObject{{"Questions", questions}}, *model, error,
                           [&](const QString&) { return std::optional<QByteArray>(picture); })) {
        std::fprintf(stderr, "cannot build the test: %s\n", qPrintable(error));
        return {};
    }
    return TestFileBytes(*model);
}

// Each outcome callback of a test request calls done with its name, and the rest do nothing. done
// must be set before a worker is created: Exchange points it at its event loop, and main later
// replaces it.
class THost : public QObject, public IServerThreadHost {
public:
    std::function<void(const char*)> done;
    void ServerHideBusy() override {}
    void AggiornaLabel(bool, bool) override {}
    void ServerConnectProblem(TConnectProblem) override {}
    void ServerTestAlreadyPerformed() override { done("already performed"); }
    void ServerTestReceptionFailed() override { done("reception failed"); }
    void ServerTestNotOnServer() override { done("not on server"); }
    void ServerTestWrongFormat() override { done("wrong format"); }
    void ServerOpenTestScreen(bool) override { done("loaded"); }
    void ServerSendAttempt(int) override {}
    void ServerSendOutcome(bool) override {}
    void ServerClearOutcome(bool) override {}
    void ServerCloseOutcome(bool, bool) override {}
};

// Raw baseline: the same bytes read off a socket into a plain file.
double RawCopy(const QByteArray& test, const QString& path) {
    // A fresh server for each call that answers a line whose word is GO with the whole test and
    // nothing else.
    TServer server([&](int fd, const std::string& line) {
        if (WordOf(line) == "GO")
            TServer::SendAll(fd, test.constData(), size_t(test.size()));
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<char> chunk(1 << 16);
    // The clock starts before the request, so the time covers the request, the transfer, the file
    // writes and the close.
    const auto t0 = TClock::now();
    ::send(fd, "X#GO\r\n", 6, 0);
    qint64 left = test.size();
    while (left > 0) {
        // Never asks for more than what is left, so reading stops exactly at the test's end. An
        // error or early close leaves the loop with a short file.
        const ssize_t n = ::recv(fd, chunk.data(), size_t(std::min<qint64>(left, qint64(chunk.size()))), 0);
        if (n <= 0)
            break;
        out.write(chunk.data(), n);
        left -= n;
    }
    // Closing inside the timed span makes the final flush count toward the figure.
    out.close();
    const double s = Seconds(TClock::now() - t0);
    ::close(fd);
    return s;
}

// The routines of the exchange alone: ASKTEST, header, ReceiveFile.
double Routines(TServer& server, const QString& path) {
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    // Connecting happens outside the timed span, as it does in Exchange.
    ConnectToServer(client, QStringLiteral("AB12CD34"));
    // As the REQU worker finds it: no file of the last round to drop (tens of ms for 40 MiB).
    QFile::remove(path);
    const auto t0 = TClock::now();
    const auto header = SendAndRead(client, QStringLiteral("AB12CD34#ASKTEST"), QStringLiteral("TESTDISP"), 0);
    QStringList fields;
    // A missing reply gives an empty field list; then value(1) is empty and the size read is 0.
    // Otherwise the second field is taken, which in the server's "TEST#<size>#0A1B2C3D" is the
    // size.
    SplitReply(header.value_or(QString()), fields);
    const QString status = ReceiveFile(client, fields.value(1).toLongLong(), path);
    const double s = Seconds(TClock::now() - t0);
    if (status != StatusOk)
        std::fprintf(stderr, "transfer failed\n");
    return s;
}

// The whole REQU worker, up to the main-thread step that opens the test screen.
double Exchange(TServer& server, THost& host) {
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    ConnectToServer(client, QStringLiteral("AB12CD34"));
    // The test code and recomputed paths decide where the worker writes, and LoadTestFile in main
    // reads back that same file.
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    RecomputeTestFilePaths();
    QFile::remove(Shared().TestFilePath.get());
    QEventLoop loop;
    const char* outcome = "none";
    host.done = [&](const char* what) {
        outcome = what;
        loop.quit();
    };
    const auto t0 = TClock::now();
    // The worker runs off this thread, and loop.exec returns only when a host callback calls done.
    // So the time ends at whichever outcome comes first, not only at a loaded test.
    TServerThread::Create(&client, TServerAction::REQU, &host, &host);
    loop.exec();
    const double s = Seconds(TClock::now() - t0);
    if (std::string(outcome) != "loaded")
        std::fprintf(stderr, "the exchange ended with: %s\n", outcome);
    TServerThread::ShutdownAll(5000);
    return s;
}

// Minor page faults of the whole process so far. The difference around a call also counts faults
// taken by the server threads meanwhile.
long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

template <typename T>
T MedianOf(std::vector<T> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}
double Median(const std::vector<double>& v) { return MedianOf(v); }

// User plus system time of every thread in the process. For example, 1 s 200000 µs of user time
// plus 300000 µs of system time gives 1.5.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric or negative argument turns into 1 through atoi and the max.
    const int waitSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    Shared().WorkFolder = dir.path() + QLatin1Char('/');
    Shared().ClientId.set(QStringLiteral("AB12CD34"));
    Shared().CandidateName.set(QStringLiteral("BENCH"));

    const QByteArray test = LargeTest();
    if (test.isEmpty())
        return 1;
    const double mib = double(test.size()) / (1 << 20);
    const std::string header = "TEST#" + std::to_string(test.size()) + "#0A1B2C3D\r\n";
    // Answers CONN with OK, and ASKTEST with the header followed at once by the raw test bytes on
    // the same connection.
    TServer server([&](int fd, const std::string& line) {
        const std::string w = WordOf(line);
        if (w == "CONN")
            TServer::SendAll(fd, "OK\r\n", 4);
        else if (w == "ASKTEST") {
            TServer::SendAll(fd, header.data(), header.size());
            TServer::SendAll(fd, test.constData(), size_t(test.size()));
        }
    });
    THost host;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::vector<double> raw, routines, exchange, load, ratio;
    std::vector<long> rawFaults, exchangeFaults;
    // Each round runs raw, routines and exchange back to back, so the per-round ratio compares
    // runs under close conditions.
    for (int i = 0; i < rounds; ++i) {
        long f0 = MinorFaults();
        raw.push_back(RawCopy(test, dir.filePath(QStringLiteral("raw.bin"))));
        rawFaults.push_back(MinorFaults() - f0);
        routines.push_back(Routines(server, dir.filePath(QStringLiteral("routines.bin"))));
        f0 = MinorFaults();
        exchange.push_back(Exchange(server, host));
        exchangeFaults.push_back(MinorFaults() - f0);
        // The load alone, from the file the exchange left behind.
        const auto l0 = TClock::now();
        if (!LoadTestFile())
            std::fprintf(stderr, "the received test does not load again\n");
        load.push_back(Seconds(TClock::now() - l0));
        // Raw time over exchange time is the exchange's speed relative to raw: 40 ms raw and 50 ms
        // exchange give 0.80.
        ratio.push_back(raw.back() / exchange.back());
    }
    const double r = Median(raw), t = Median(routines), e = Median(exchange);
    std::printf("test of %.1f MiB over loopback (median of %d rounds)\n", mib, rounds);
    std::printf("  raw socket copy to a file      %7.1f ms  %7.0f MiB/s  %6ld page faults\n", r * 1e3, mib / r,
                MedianOf(rawFaults));
    std::printf("  ASKTEST + ReceiveFile          %7.1f ms  %7.0f MiB/s  %.2f of raw\n", t * 1e3, mib / t, r / t);
    // The ratio of each round, raw beside the exchange just after it, is the one reported.
    std::printf("  REQU worker, loaded test       %7.1f ms  %7.0f MiB/s  %.2f of raw  %6ld page faults\n", e * 1e3,
                mib / e, Median(ratio), MedianOf(exchangeFaults));
    std::printf("  of it, the load alone          %7.1f ms\n", Median(load) * 1e3);
    // A pipe-separated summary line: figure, speeds, round count, ratio range, median ratio and
    // the goal.
    std::printf("ROW|receiving a %.0f MiB test, speed / raw loopback copy|%.0f MiB/s vs %.0f MiB/s, median of %d|"
                "min-max %.2f-%.2f|%.2f|>= 0.60\n",
                mib, mib / e, mib / r, rounds, *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), Median(ratio));

    // A server that never makes the test available.
    TServer waiting([](int fd, const std::string& line) {
        // Answers every ASKIFREADYTEST with WAIT, so a polling client never gets a test.
        const std::string w = WordOf(line);
        if (w == "CONN")
            TServer::SendAll(fd, "CONNECTED\r\n", 11);
        else if (w == "ASKIFREADYTEST")
            TServer::SendAll(fd, "WAIT\r\n", 6);
    });
    TClientConnection client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(waiting.port());
    // Replaces the lambda set by Exchange, which refers to that call's loop and outcome that no
    // longer exist, so any callback now does nothing.
    host.done = [](const char*) {};
    const double cpu0 = CpuSeconds();
    const auto t0 = TClock::now();
    TServerThread::Create(&client, TServerAction::CONN, &host, &host);
    QEventLoop loop;
    QTimer::singleShot(waitSeconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    // The processor time includes the waiting server's threads, as the printed label says.
    const double cpu = CpuSeconds() - cpu0;
    const double wall = Seconds(TClock::now() - t0);
    TServerThread::ShutdownAll(3000);
    std::printf("waiting for a test that never comes, %.1f s (whole process, server included)\n", wall);
    // For example, 20 ms over 10 s of wall time is 0.200 % of one core and 120 ms for 60 s.
    std::printf("  processor time %.1f ms = %.3f %% of one core; for 60 s: %.1f ms\n", cpu * 1e3, 100 * cpu / wall,
                cpu / wall * 60 * 1e3);
    return 0;
}
