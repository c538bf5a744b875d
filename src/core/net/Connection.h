// The one TCP link to the class server, shared by every exchange worker of the process.
//
// Blocking calls for worker threads, built on standalone Asio: each call starts an asynchronous
// operation and runs the private io_context until it completes, its time limit passes or another
// thread cuts it short. close(), interruptWaits() and shutdown() may be called from any thread.
//
// Two locks keep the workers apart:
// - the exchange lock (recursive, per thread) is held by a worker for a whole exchange: the line it
//   sends and every reply line it waits for, so no other worker reads those replies and no other
//   line lands in the middle of it;
// - an internal I/O lock is held for one socket operation at a time (never across an exchange).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// The longest reply line accepted, without its CR LF.
inline constexpr qsizetype MaxReplyLineLength = 16384;

class TClientConnection {
public:
    TClientConnection();
    ~TClientConnection();
    TClientConnection(const TClientConnection&) = delete;
    TClientConnection& operator=(const TClientConnection&) = delete;

    void setHost(const QString& host);
    void setPort(quint16 port);
    QString host() const;
    quint16 port() const;

    bool isOpen() const;
    // The link ended on its own: the far end closed or reset it, or a write or read on it failed.
    // Not set by close() or shutdown(), and cleared by them and by the next connect(): a worker
    // tells a dead link from one closed on purpose by another exchange.
    bool linkLost() const;
    // Closes the link and drops unread data. A connect, read or write in course on another thread
    // returns at once with an error. Harmless when already closed.
    void close();
    // Makes every read waiting on the line give up now (as a failed read); the link stays open and
    // data already received stays buffered. A connect in course is abandoned.
    void interruptWaits();
    // close() for good (the program is ending): every later operation fails at once and every
    // worker waiting for the exchange lock gives up.
    void shutdown();
    bool isShutDown() const;

    // --- socket operations, for the protocol routines (worker threads) ---

    enum class TConnectResult : uint8_t { Connected, Refused, Unreachable, Failed };
    // Connects to host:port with no time limit of our own (the system's connect time-out applies).
    TConnectResult connect();
    // Writes all bytes; false on any error (the link is then closed, and lost unless closed here).
    bool writeAll(const char* data, qsizetype size);
    bool writeAll(const QByteArray& bytes) { return writeAll(bytes.constData(), bytes.size()); }

    enum class TReadResult : uint8_t { Ok, TimedOut, Failed };
    // One line ended by LF, without the LF and without a CR just before it. timeoutMs < 0: no limit.
    // A line longer than MaxReplyLineLength is a failed read; the rest of it is skipped later.
    // Bytes after the line stay buffered for the next read.
    TReadResult readLine(QByteArray& line, int timeoutMs);
    // At least one and at most maxSize bytes (buffered ones first); timeoutMs < 0: no limit.
    // Returns the count, 0 when the time ran out, -1 on error (end of stream, closed, interrupted).
    qsizetype readSome(char* buffer, qsizetype maxSize, int timeoutMs);
    // Drops the data received and not yet read.
    void discardInput();

    // --- the exchange lock ---

    // Takes the exchange lock for the calling thread (recursive). waitMs < 0: no limit. Gives up
    // (false) after waitMs, when *stop becomes true (after wakeExchangeWaiters()), or after shutdown().
    bool lockExchange(int waitMs, const std::atomic<bool>* stop = nullptr);
    void unlockExchange();
    // Wakes the workers waiting for the exchange lock so they look at their stop flags again.
    void wakeExchangeWaiters();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Holds the exchange lock for a scope.
class TExchangeGuard {
public:
    TExchangeGuard(TClientConnection& client, int waitMs, const std::atomic<bool>* stop = nullptr)
        : FClient(client), FOwned(client.lockExchange(waitMs, stop)) {}
    ~TExchangeGuard() {
        if (FOwned)
            FClient.unlockExchange();
    }
    TExchangeGuard(const TExchangeGuard&) = delete;
    TExchangeGuard& operator=(const TExchangeGuard&) = delete;
    bool owned() const { return FOwned; }
    // Tries again when not owned yet.
    bool retry(int waitMs, const std::atomic<bool>* stop = nullptr) {
        if (!FOwned)
            FOwned = FClient.lockExchange(waitMs, stop);
        return FOwned;
    }
    explicit operator bool() const { return FOwned; }

private:
    TClientConnection& FClient;
    bool FOwned;
};
