// A web server for the tests: listens on 127.0.0.1, records every request it receives and answers
// each through a handler written by the test (any status, headers and body; or no answer at all,
// or a link closed without a word). One request per connection ("Connection: close"). Plain POSIX
// sockets with poll(), one thread per connection; stop() (or the destructor) ends everything.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Records and answers HTTP requests on a loopback port for tests. Each accepted connection gets
// its own session thread, which reads one request and hands it to the test's handler. The session
// then logs the request and either writes the response, waits without answering, or closes, as the
// response says. FMutex guards the request log and the session list, and waitForRequests waits on
// FArrived, which each logged request notifies. stop() raises a flag that every poll loop checks
// at least every 50 ms, then joins the acceptor, the sessions, and closes the listener. If the
// socket cannot be set up, listening() is false and no thread runs.
class TFakeWebServer {
public:
    struct TRequest {
        std::string method, target, version; // target as sent: path and query
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The first header of that name (any letter case); empty when absent.
        std::string header(const std::string& name) const {
            // A linear scan in arrival order, so with two Set-Cookie lines only the first is
            // returned.
            for (const auto& [n, v] : headers)
                if (SameWord(n, name))
                    return v;
            return {};
        }
    };

    struct TResponse {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Read the request, then say nothing until the server stops (a service that hangs).
        bool silent = false;
        // Read the request, then close the link without an answer.
        bool hangUp = false;
    };
    using THandler = std::function<TResponse(const TRequest&)>;

    // A reply with a body of the given media type (Content-Length is always added).
    static TResponse Reply(int status, const std::string& contentType, std::string body) {
        TResponse r;
        r.status = status;
        // An empty type adds no Content-Type header.
        if (!contentType.empty())
            r.headers.emplace_back("Content-Type", contentType);
        r.body = std::move(body);
        return r;
    }
    static TResponse Silent() {
        TResponse r;
        r.silent = true;
        return r;
    }

    explicit TFakeWebServer(THandler handler) : FHandler(std::move(handler)) {
        // SOCK_CLOEXEC keeps the listener from passing into any program started through exec.
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FListen < 0)
            return;
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0; // any free port
        socklen_t len = sizeof a;
        // Any failure closes the socket and leaves FListen at -1, which is what listening()
        // reports.
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(FListen);
            FListen = -1;
            return;
        }
        FPort = ntohs(a.sin_port);
        // Started only after FPort is known.
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~TFakeWebServer() { stop(); }
    TFakeWebServer(const TFakeWebServer&) = delete;
    TFakeWebServer& operator=(const TFakeWebServer&) = delete;

    bool listening() const { return FListen >= 0; }
    uint16_t port() const { return FPort; }
    // "http://127.0.0.1:<port>", a web host as the settings hold it.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }

    std::vector<TRequest> requests() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }
    // True once n requests have arrived, false after ms.
    bool waitForRequests(size_t n, int ms) {
        std::unique_lock<std::mutex> lock(FMutex);
        // The predicate is checked under the lock before any wait, so requests logged earlier
        // count: with n = 2 and two already logged, it returns true at once.
        return FArrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FRequests.size() >= n; });
    }

    void stop() {
        // exchange makes later calls return at once, so the destructor after an explicit stop()
        // does nothing.
        if (FStop.exchange(true))
            return;
        // The acceptor is joined first, so FSessions stops growing and the swap below takes every
        // session.
        if (FAcceptor.joinable())
            FAcceptor.join();
        std::vector<std::thread> sessions;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Joined outside the lock, because a session locks FMutex to log its request.
            sessions.swap(FSessions);
        }
        for (std::thread& t : sessions)
            t.join();
        if (FListen >= 0)
            ::close(FListen);
        FListen = -1;
    }

private:
    static bool SameWord(const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // The cast to unsigned char keeps tolower within its defined input range.
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    static std::string Trim(const std::string& s) {
        // "  text/plain \r" gives "text/plain", and a value of only blanks gives an empty string.
        const size_t b = s.find_first_not_of(" \t");
        const size_t e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    static const char* Reason(int status) {
        switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Codes not listed still get a reason word, as in "HTTP/1.1 418 Status".
        default: return "Status";
        }
    }

    void AcceptLoop() {
        while (!FStop.load()) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> lock(FMutex);
            // Stored under the lock that stop() takes when it swaps the list out.
            FSessions.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Appends what arrives within ms to buffer; false when the link ended or the server stops.
    bool Fill(int fd, std::string& buffer, int ms) {
        pollfd p{fd, POLLIN, 0};
        // A timeout returns true while running, so callers keep waiting; only close, error, or
        // stop returns false.
        if (::poll(&p, 1, ms) <= 0)
            return !FStop.load();
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    void Serve(int fd) {
        std::string in;
        size_t headerEnd = std::string::npos;
        // Reading ends at the blank line, at 64 KiB, on stop, or when the link ends.
        while (!FStop.load() && (headerEnd = in.find("\r\n\r\n")) == std::string::npos && in.size() < 65536)
            if (!Fill(fd, in, 50))
                break;
        // Without a whole header, the connection is closed with nothing logged.
        if (headerEnd == std::string::npos) {
            ::close(fd);
            return;
        }
        TRequest request;
        size_t lineStart = 0;
        bool first = true;
        while (lineStart < headerEnd) {
            size_t lineEnd = in.find("\r\n", lineStart);
            const std::string line = in.substr(lineStart, lineEnd - lineStart);
            // Every line ends in a CRLF found before headerEnd, so the next start skips those two
            // bytes.
            lineStart = lineEnd + 2;
            if (first) {
                first = false;
                // s1 is the first space and s2 the last: "GET /a?b=1 HTTP/1.1" gives GET, "/a?b=1"
                // and HTTP/1.1. With only one space, the target is empty.
                const size_t s1 = line.find(' '), s2 = line.rfind(' ');
                request.method = line.substr(0, s1);
                request.target = s1 == s2 ? std::string() : line.substr(s1 + 1, s2 - s1 - 1);
                request.version = line.substr(s2 + 1);
                continue;
            }
            const size_t colon = line.find(':');
            // Lines without a colon are dropped; the name keeps its case as sent.
            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }
        const std::string lengthText = request.header("Content-Length");
        // Without Content-Length, the length is 0 and no body is waited for.
        const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
        // Bytes already read past the blank line start the body.
        std::string body = in.substr(headerEnd + 4);
        while (!FStop.load() && body.size() < length)
            if (!Fill(fd, body, 50))
                break;
        // Extra bytes past the length are dropped; a link that ended early leaves the body
        // shorter.
        request.body = body.substr(0, length);

        // Runs on the session thread before logging, so several sessions may call the handler at
        // once. waitForRequests only returns after the handler has returned.
        const TResponse response = FHandler(request);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.push_back(request);
        }
        FArrived.notify_all();

        // Reads and discards input until the client closes or the server stops.
        if (response.silent) {
            std::string ignored;
            while (!FStop.load() && Fill(fd, ignored, 50)) {
            }
        } else if (!response.hangUp) {
            std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
            for (const auto& [n, v] : response.headers)
                out += n + ": " + v + "\r\n";
            out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += response.body;
            size_t off = 0;
            // Also stops on stop(), so a client that does not read cannot hold up the join.
            while (off < out.size() && !FStop.load()) {
                const ssize_t n = ::send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                off += static_cast<size_t>(n);
            }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    THandler FHandler;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAcceptor;
    mutable std::mutex FMutex;
    std::condition_variable FArrived;
    // Guarded by FMutex; only the acceptor adds to it, and stop() empties it.
    std::vector<std::thread> FSessions;
    std::vector<TRequest> FRequests;
};
