// Bytes from the class server through the real link: a server on 127.0.0.1 writes them and closes,
// the client reads line after line until the link ends. Every line must come out as the framing rule
// cuts it (LF ends a line, one CR before it is dropped, a line over the limit is a failed read and
// the next line follows it), whatever the bytes and however they arrive.
#include "net/Connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

// Accepts one link at a time, writes the payload of the moment and closes. Lives until the process ends.
class TOneShotServer {
public:
    TOneShotServer() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        Check(FListen >= 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Check(::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListen, 4) == 0);
        socklen_t len = sizeof a;
        Check(::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        FPort = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    quint16 port() const { return FPort; }
    void setPayload(const QByteArray& bytes) {
        std::lock_guard l(FLock);
        FPayload = bytes;
    }

private:
    void Serve() {
        for (;;) {
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            QByteArray bytes;
            {
                std::lock_guard l(FLock);
                bytes = FPayload;
            }
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += n;
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    int FListen = -1;
    quint16 FPort = 0;
    std::mutex FLock;
    QByteArray FPayload;
};

// The input as it is (first byte even), or as runs (first byte odd): byte, 16-bit count, so that a
// small input reaches the length limit and its neighbours exactly. Room for two lines at the limit
// and some more, and runs of LF kept short: every line is read through the link, and thousands of
// empty lines would only slow the run.
constexpr qsizetype MaxRunsPayload = 2 * (MaxReplyLineLength + 2) + 4096;

QByteArray Payload(const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    if ((data[0] & 1) == 0)
        return QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray out;
    for (size_t i = 1; i + 2 < size && out.size() < MaxRunsPayload; i += 3) {
        const qsizetype count = qsizetype(data[i + 1]) << 8 | data[i + 2];
        out.append(data[i] == '\n' ? std::min<qsizetype>(count, 4) : count, char(data[i]));
    }
    return out.left(MaxRunsPayload);
}

// What the client must read from these bytes before the link ends, line after line.
class TExpectedLines {
public:
    explicit TExpectedLines(const QByteArray& bytes) : FBytes(bytes) {}
    // False when nothing more is to be read. ok false: a failed read that leaves the link open.
    bool next(bool& ok, QByteArrayView& text) {
        if (FDone)
            return false;
        const qsizetype lf = FBytes.indexOf('\n', FPos);
        if (lf < 0) {
            // An unended rest is lost with the link; past the room of a line it fails on its own first.
            FDone = true;
            ok = false;
            return FBytes.size() - FPos > MaxReplyLineLength + 1;
        }
        qsizetype len = lf - FPos;
        if (len > 0 && FBytes[lf - 1] == '\r')
            --len;
        ok = len <= MaxReplyLineLength;
        text = ok ? QByteArrayView(FBytes.constData() + FPos, len) : QByteArrayView();
        FPos = lf + 1;
        return true;
    }

private:
    const QByteArray& FBytes;
    qsizetype FPos = 0;
    bool FDone = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TOneShotServer* server = new TOneShotServer; // never freed: its thread serves to the end
    static TClientConnection* client = [] {
        auto* c = new TClientConnection;
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(server->port());
        return c;
    }();

    const QByteArray payload = Payload(data, size);
    TExpectedLines expected(payload);
    server->setPayload(payload);
    Check(client->connect() == TClientConnection::TConnectResult::Connected);
    for (;;) {
        QByteArray line;
        const TClientConnection::TReadResult r = client->readLine(line, -1);
        Check(r != TClientConnection::TReadResult::TimedOut);
        bool ok = false;
        QByteArrayView want;
        if (r == TClientConnection::TReadResult::Failed && client->linkLost()) {
            Check(!expected.next(ok, want));
            break;
        }
        Check(expected.next(ok, want));
        Check(ok == (r == TClientConnection::TReadResult::Ok) && line.size() == want.size() &&
              std::equal(want.begin(), want.end(), line.constData()));
    }
    Check(!client->isOpen());
    client->close();
    return 0;
}
