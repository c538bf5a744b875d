// A class server for the tests: listens on 127.0.0.1, records every line it receives (with the
// time and the connection it came on) and answers through a handler written by each test.
// Plain POSIX sockets with poll(), one thread per connection; stop() ends everything.
// Also a fake window (IServerThreadHost) that records the calls of the exchange workers.
#pragma once

#include "net/ServerThreadHost.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TFakeClassServer {
public:
    using TClock = std::chrono::steady_clock;

    struct TEntry {
        int session = 0;
        std::string line; // without its line end
        bool crlf = false;  // ended by CR LF
        TClock::time_point at;
    };

    // One accepted connection, as the handler sees it.
    class TSession {
    public:
        int index = 0;
        void send(const std::string& bytes) {
            size_t off = 0;
            while (off < bytes.size()) {
                const ssize_t n = ::send(FFd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                off += static_cast<size_t>(n);
            }
        }
        // Exactly n bytes (fewer if the link ends or ms pass).
        std::string readExact(size_t n, int ms = 5000) {
            const auto deadline = TClock::now() + std::chrono::milliseconds(ms);
            while (FBuffer.size() < n && !FOwner->FStop.load() && TClock::now() < deadline) {
                if (!fill(50))
                    break;
            }
            const size_t k = std::min(n, FBuffer.size());
            std::string out = FBuffer.substr(0, k);
            FBuffer.erase(0, k);
            return out;
        }
        // Sent ms from now; the connection keeps being read meanwhile.
        void sendLater(const std::string& bytes, int ms) {
            FLater.emplace_back(TClock::now() + std::chrono::milliseconds(ms), bytes);
        }
        bool serverStopping() const { return FOwner->FStop.load(); }
        void closeLink() {
            ::shutdown(FFd, SHUT_RDWR);
            FClosed = true;
        }
        bool closed() const { return FClosed; }

    private:
        friend class TFakeClassServer;
        // Reads what is there within ms; false when the link ended.
        bool fill(int ms) {
            pollfd p{FFd, POLLIN, 0};
            const int r = ::poll(&p, 1, ms);
            if (r <= 0)
                return true;
            char buf[65536];
            const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            FBuffer.append(buf, static_cast<size_t>(n));
            return true;
        }
        void sendDue() {
            const auto now = TClock::now();
            for (auto it = FLater.begin(); it != FLater.end();) {
                if (it->first <= now) {
                    send(it->second);
                    it = FLater.erase(it);
                } else {
                    ++it;
                }
            }
        }
        TFakeClassServer* FOwner = nullptr;
        std::vector<std::pair<TClock::time_point, std::string>> FLater;
        int FFd = -1;
        std::string FBuffer;
        bool FClosed = false;
    };

    using THandler = std::function<void(TSession&, const std::string& line)>;

    // port 0: an ephemeral port.
    explicit TFakeClassServer(THandler handler = {}, uint16_t port = 0) : FHandler(std::move(handler)) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0) {
            ::close(FListen);
            FListen = -1;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FAcceptor = std::thread([this] { acceptLoop(); });
    }
    ~TFakeClassServer() { stop(); }
    TFakeClassServer(const TFakeClassServer&) = delete;
    TFakeClassServer& operator=(const TFakeClassServer&) = delete;

    bool listening() const { return FListen >= 0; }
    uint16_t port() const { return FPort; }

    void stop() {
        if (FStop.exchange(true))
            return;
        if (FAcceptor.joinable())
            FAcceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard l(FLock);
            threads.swap(FThreads);
        }
        for (std::thread& t : threads)
            t.join();
        if (FListen >= 0)
            ::close(FListen);
        FListen = -1;
    }

    std::vector<TEntry> log() const {
        std::lock_guard l(FLock);
        return FLog;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const TEntry& e : log())
            out.push_back(e.line);
        return out;
    }
    int sessions() const { return FSessions.load(); }
    int endedSessions() const { return FEnded.load(); }
    // Waits (without pumping Qt events) until at least n lines arrived.
    bool waitForLines(size_t n, int ms) const {
        const auto deadline = TClock::now() + std::chrono::milliseconds(ms);
        while (TClock::now() < deadline) {
            if (log().size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return log().size() >= n;
    }

    // A port on which nobody listens (for the moment).
    static uint16_t FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

private:
    void acceptLoop() {
        while (!FStop.load()) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const int index = FSessions.fetch_add(1);
            std::lock_guard l(FLock);
            FThreads.emplace_back([this, fd, index] { serve(fd, index); });
        }
    }

    void serve(int fd, int index) {
        TSession s;
        s.index = index;
        s.FOwner = this;
        s.FFd = fd;
        while (!FStop.load() && !s.FClosed) {
            size_t lf;
            while (!s.FClosed && (lf = s.FBuffer.find('\n')) != std::string::npos) {
                TEntry e;
                e.session = index;
                e.line = s.FBuffer.substr(0, lf);
                if (!e.line.empty() && e.line.back() == '\r') {
                    e.line.pop_back();
                    e.crlf = true;
                }
                e.at = TClock::now();
                s.FBuffer.erase(0, lf + 1);
                {
                    std::lock_guard l(FLock);
                    FLog.push_back(e);
                }
                if (FHandler)
                    FHandler(s, e.line);
            }
            if (s.FClosed || !s.fill(20))
                break;
            s.sendDue();
        }
        ::close(fd);
        FEnded.fetch_add(1);
    }

    THandler FHandler;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FSessions{0};
    std::atomic<int> FEnded{0};
    std::thread FAcceptor;
    mutable std::mutex FLock;
    std::vector<std::thread> FThreads;
    std::vector<TEntry> FLog;
};

// A port whose queue of connections is full: a connect to it waits (the system retries for minutes).
// Any free port of 127.0.0.1 by default, or a given address and port (0: any free one).
class TStuckListener {
public:
    explicit TStuckListener(const char* address = "127.0.0.1", uint16_t port = 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        FOk = ::inet_pton(AF_INET, address, &a.sin_addr) == 1;
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        FOk = FOk && ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListen, 0) == 0;
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        FOk = FOk && ::connect(FFiller, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TStuckListener() {
        ::close(FFiller);
        ::close(FListen);
    }
    TStuckListener(const TStuckListener&) = delete;
    TStuckListener& operator=(const TStuckListener&) = delete;
    uint16_t port() const { return FPort; }
    bool ok() const { return FOk; }

private:
    int FListen = -1;
    int FFiller = -1;
    uint16_t FPort = 0;
    bool FOk = false;
};

// The word of a line "CI#WORD#...": what comes after the first '#' (the whole line without one).
inline std::string CommandOf(const std::string& line) {
    const size_t p = line.find('#');
    return p == std::string::npos ? line : line.substr(p + 1);
}

// The answers file that follows a "SENDANSW#code#size" line (word as CommandOf gives it): a
// 4-byte big-endian size, then that many bytes. Nothing when the size is missing, disagrees with
// the line's, exceeds limit, or the bytes stop short: the server then acknowledges nothing.
inline std::optional<std::string> ReceiveAnswersFile(TFakeClassServer::TSession& s, const std::string& word,
                                                     uint32_t limit = 16u << 20) {
    const std::string size = s.readExact(4);
    if (size.size() != 4)
        return std::nullopt;
    const uint32_t n = (uint32_t(uint8_t(size[0])) << 24) | (uint32_t(uint8_t(size[1])) << 16) |
                       (uint32_t(uint8_t(size[2])) << 8) | uint32_t(uint8_t(size[3]));
    const size_t hash = word.rfind('#');
    if (n > limit || hash == std::string::npos || word.substr(hash + 1) != std::to_string(n))
        return std::nullopt;
    std::string body = s.readExact(n);
    if (body.size() != n)
        return std::nullopt;
    return body;
}

// A class server that hands out one test: TESTDISP at once, the test on ASKTEST under code, and the
// last answers file it receives kept and acknowledged with RECANSW.
class TOneTestClass {
public:
    explicit TOneTestClass(const QByteArray& test, std::string code = "5E5E5E5E")
        : FTest(test.toStdString()), FCode(std::move(code)),
          FServer([this](TFakeClassServer::TSession& s, const std::string& line) { Handle(s, line); }) {}

    TFakeClassServer& server() { return FServer; }
    QByteArray received() const {
        std::lock_guard l(FLock);
        return FReceived;
    }

private:
    void Handle(TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN") {
            s.send("TESTDISP\n");
        } else if (c == "ASKTEST") {
            s.send("TEST#" + std::to_string(FTest.size()) + "#" + FCode + "\n" + FTest);
        } else if (c.rfind("SENDANSW#", 0) == 0) {
            const std::optional<std::string> body = ReceiveAnswersFile(s, c);
            if (!body)
                return;
            {
                std::lock_guard l(FLock);
                FReceived = QByteArray::fromStdString(*body);
            }
            s.send("RECANSW\n");
        }
    }

    const std::string FTest, FCode;
    mutable std::mutex FLock;
    QByteArray FReceived;
    TFakeClassServer FServer; // last: its threads end before the members they use go
};

// Records the calls of the exchange workers; each call must come on the main thread.
class TFakeServerHost : public QObject, public IServerThreadHost {
public:
    QStringList calls;
    bool offMainThread = false;
    std::function<void(const QString&)> onCall;

    void ServerHideBusy() override { add(QStringLiteral("HideBusy")); }
    void AggiornaLabel(bool isConn, bool isDisp) override {
        add(QStringLiteral("AggiornaLabel(%1,%2)").arg(int(isConn)).arg(int(isDisp)));
    }
    void ServerConnectProblem(TConnectProblem problem) override {
        add(QStringLiteral("ConnectProblem(%1)").arg(int(problem)));
    }
    void ServerTestAlreadyPerformed() override { add(QStringLiteral("AlreadyPerformed")); }
    void ServerTestReceptionFailed() override { add(QStringLiteral("ReceptionFailed")); }
    void ServerTestNotOnServer() override { add(QStringLiteral("NotOnServer")); }
    void ServerTestWrongFormat() override { add(QStringLiteral("WrongFormat")); }
    void ServerOpenTestScreen(bool resumed) override { add(QStringLiteral("OpenTestScreen(%1)").arg(int(resumed))); }
    void ServerSendAttempt(int attempt) override { add(QStringLiteral("SendAttempt(%1)").arg(attempt)); }
    void ServerSendOutcome(bool delivered) override { add(QStringLiteral("SendOutcome(%1)").arg(int(delivered))); }
    void ServerClearOutcome(bool allowed) override { add(QStringLiteral("ClearOutcome(%1)").arg(int(allowed))); }
    void ServerCloseOutcome(bool allowed, bool disconnectFailed) override {
        add(QStringLiteral("CloseOutcome(%1,%2)").arg(int(allowed)).arg(int(disconnectFailed)));
    }

    // Pumps events until the call is recorded (or ms pass).
    bool waitFor(const QString& call, int ms) {
        return QTest::qWaitFor([&] { return calls.contains(call); }, ms);
    }

    // From now on this host stands for a window that was destroyed: a call still made is counted
    // (from any thread), not recorded.
    void markGone() { FGone.store(true); }
    int callsAfterGone() const { return FCallsAfterGone.load(); }

private:
    std::atomic<bool> FGone{false};
    std::atomic<int> FCallsAfterGone{0};

    void add(const QString& c) {
        if (FGone.load()) {
            FCallsAfterGone.fetch_add(1);
            return;
        }
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offMainThread = true;
        calls.append(c);
        if (onCall)
            onCall(c);
    }
};
