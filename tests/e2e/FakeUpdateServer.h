// A maker's web server for the update tests: plain HTTP GET on 127.0.0.1, one answer per path set
// by the test, every request recorded with its User-Agent. POSIX sockets, one thread that serves
// one connection at a time (the client fetches one file after the other).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves canned HTTP replies to a client under test on a loopback port that the system picks. The
// constructor binds, then starts a single serving thread. set and remove change the answer table,
// and requests and paths read the log; all of these share one mutex with that thread. For each
// accepted connection, the request header is read, then its path and User-Agent are logged before
// the answer is looked up. The reply is then written and the write side shut. The destructor
// raises the stop flag that the poll loops and the stall wait check, then joins the thread.
class TFakeUpdateServer {
public:
    struct TAnswer {
        int status = 200;
        std::string body;
        // The body is cut after this many bytes and the link closed (an interrupted transfer).
        long cutAfter = -1;
        // After what is sent, the link stays open and silent until the server stops.
        bool stall = false;
    };
    struct TRequest {
        std::string path;
        std::string userAgent;
    };

    TFakeUpdateServer() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname reads back; if bind or
        // listen fails, FPort stays 0.
        a.sin_port = 0;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListen, 8) == 0) {
            socklen_t len = sizeof a;
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
            FPort = ntohs(a.sin_port);
        }
        // Started last, so Serve sees FListen and FPort already set.
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeUpdateServer() {
        // Set before join, since Serve and any stall wait only end by seeing this flag.
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    TFakeUpdateServer(const TFakeUpdateServer&) = delete;
    TFakeUpdateServer& operator=(const TFakeUpdateServer&) = delete;

    int port() const { return FPort; }
    std::string host() const { return "127.0.0.1:" + std::to_string(FPort); }

    // Paths not set answer 404.
    void set(const std::string& path, TAnswer answer) {
        std::lock_guard l(FLock);
        FAnswers[path] = std::move(answer);
    }
    // Status 200, no cut, no stall.
    void set(const std::string& path, const std::string& body) { set(path, TAnswer{200, body, -1}); }
    void remove(const std::string& path) {
        std::lock_guard l(FLock);
        FAnswers.erase(path);
    }
    // A copy, so the caller can inspect it while the thread keeps appending.
    std::vector<TRequest> requests() const {
        std::lock_guard l(FLock);
        return FRequests;
    }
    // In arrival order, with repeats: two fetches of "/a" give "/a" twice.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const TRequest& r : requests())
            out.push_back(r.path);
        return out;
    }

private:
    void Serve() {
        while (!FStop.load()) {
            pollfd p{FListen, POLLIN, 0};
            // The 50 ms timeout lets the loop notice FStop instead of blocking in accept.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // The next accept waits until Answer returns, including any stall.
            Answer(fd);
            ::close(fd);
        }
    }

    void Answer(int fd) {
        std::string head;
        // Only the header is read: up to the blank line, 16384 bytes, or stop; any request body is
        // ignored.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && !FStop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[1024];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Peer closed or failed: nothing is logged and nothing is sent.
            if (n <= 0)
                return;
            head.append(buf, size_t(n));
        }
        const size_t sp1 = head.find(' ');
        const size_t sp2 = head.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos)
            return;
        // For "GET /f.bin HTTP/1.1", sp1 is 3 and sp2 is 10, so the path is substr(4, 6), which is
        // "/f.bin", query included.
        TRequest request{head.substr(sp1 + 1, sp2 - sp1 - 1), {}};
        // The leading CRLF keeps the request line from matching, and the name must be in exactly
        // this letter case.
        const std::string uaKey = "\r\nUser-Agent: ";
        if (const size_t at = head.find(uaKey); at != std::string::npos)
            request.userAgent = head.substr(at + uaKey.size(), head.find("\r\n", at + 2) - at - uaKey.size());
        TAnswer answer{404, "not here", -1};
        {
            std::lock_guard l(FLock);
            // Logged under the lock even when the path has no answer.
            FRequests.push_back(request);
            if (auto it = FAnswers.find(request.path); it != FAnswers.end())
                answer = it->second;
        }
        // Any status other than 200 gets the reason "Error".
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status == 200 ? " OK" : " Error") +
                            "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        // Content-Length always gives the full body size. With a 10-byte body and cutAfter 3, the
        // client is promised 10 bytes but gets 3 before the link closes.
        reply += answer.cutAfter >= 0 ? answer.body.substr(0, size_t(answer.cutAfter)) : answer.body;
        size_t off = 0;
        while (off < reply.size()) {
            // MSG_NOSIGNAL stops a client that already closed from raising SIGPIPE; a failed send
            // just ends the writing.
            const ssize_t n = ::send(fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            off += size_t(n);
        }
        while (answer.stall && !FStop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::shutdown(fd, SHUT_WR);
    }

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    // Mutable so that the const requests() can lock it.
    mutable std::mutex FLock;
    // Keyed by the exact path as sent, query included.
    std::map<std::string, TAnswer> FAnswers;
    std::vector<TRequest> FRequests;
    std::thread FThread;
};
