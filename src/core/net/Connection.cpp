/*
 * Implements a blocking TCP client on one asio io_context, which is driven by whichever thread
 * holds IoLock. Each I/O method takes IoLock, starts one asynchronous operation and runs the
 * context through Wait until that operation's handler has run. close(), interruptWaits() and
 * shutdown() from other threads only bump counters under StateLock and stop the context. The
 * waiting operation therefore notices the request, cancels itself and releases IoLock, and only
 * then does close() shut the socket. Received bytes collect in In, from which readLine splits
 * LF-ended lines and which readSome drains first. lockExchange and unlockExchange form a separate
 * per-thread recursive lock that shutdown() releases.
 */
#include "net/Connection.h"

#include <asio.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Four groups of decimal digits: taken as decimal (the system resolver would read "010" as octal).
std::optional<asio::ip::address_v4> DottedDecimal(const QString& host) {
    static const QRegularExpression re(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"));
    const QRegularExpressionMatch m = re.match(host);
    if (!m.hasMatch())
        return std::nullopt;
    asio::ip::address_v4::bytes_type bytes{};
    for (int i = 0; i < 4; ++i) {
        const QString group = m.captured(i + 1);
        if (group.size() > 10)
            return std::nullopt;
        bool ok = false;
        const qulonglong v = group.toULongLong(&ok);
        if (!ok || v > 255)
            return std::nullopt;
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(v);
    }
    return asio::ip::address_v4(bytes);
}

} // namespace

struct TClientConnection::TImpl {
    // Settings.
    mutable std::mutex SettingsLock;
    QString Host;
    quint16 Port = 0;

    // Requests from other threads, and whether the link is open.
    mutable std::mutex StateLock;
    // Counters rather than flags: an operation compares them with the marks it took at its start,
    // so an interrupt made before the operation began does not abort it.
    uint64_t CloseRequests = 0;
    uint64_t InterruptRequests = 0;
    bool Open = false;
    // Set only when the link failed by itself; cleared by close() and by a successful connect().
    bool Lost = false;
    std::atomic<bool> ShutDown{false};

    // Everything below is touched only with IoLock held.
    std::mutex IoLock;
    asio::io_context Io;
    std::optional<asio::ip::tcp::socket> Socket;
    // Equal to CloseRequests unless a close is still pending.
    uint64_t ClosesApplied = 0;
    std::vector<char> In; // received, not yet read: In[InHead .. end)
    size_t InHead = 0;
    // Lets readLine resume its LF search where the last search stopped instead of scanning the
    // buffered bytes again.
    size_t ScanFrom = 0;    // In[InHead .. ScanFrom) holds no LF
    bool SkipToLf = false;  // the rest of a line that was too long is still to come
    std::array<char, 65536> Chunk{};

    // Exchange lock.
    std::mutex ExLock;
    std::condition_variable ExCv;
    // Depth 0 means the exchange lock is free; ExOwner is meaningful only while the depth is
    // positive.
    std::thread::id ExOwner;
    int ExDepth = 0;

    enum class TWait : uint8_t { Done, TimedOut, Aborted };

    struct TMarks {
        uint64_t closes = 0;
        uint64_t interrupts = 0;
    };

    TMarks Marks() const {
        std::lock_guard l(StateLock);
        return {CloseRequests, InterruptRequests};
    }

    bool CloseRequested(const TMarks& m) const {
        std::lock_guard l(StateLock);
        // A shutdown counts as a close for every operation, whatever the marks.
        return CloseRequests != m.closes || ShutDown.load();
    }

    bool Interrupted(const TMarks& m) const {
        std::lock_guard l(StateLock);
        return InterruptRequests != m.interrupts;
    }

    // IoLock held: closes the socket if a close() arrived since the last one applied.
    void ApplyPendingClose() {
        uint64_t requested;
        {
            std::lock_guard l(StateLock);
            requested = CloseRequests;
        }
        // For example, two close() calls before this runs give requested 2 against 0 applied: the
        // socket is closed once and ClosesApplied becomes 2.
        if (requested != ClosesApplied) {
            ClosesApplied = requested;
            CloseSocketLocked();
        }
    }

    // IoLock held: the link failed by itself (end of stream, reset, a failed write).
    // A close() already on its way wins: that link was closed on purpose.
    void LoseSocketLocked() {
        CloseSocketLocked();
        std::lock_guard l(StateLock);
        // If a close() raced with the failure, CloseRequests is ahead of ClosesApplied and Lost
        // stays false.
        Lost = CloseRequests == ClosesApplied;
    }

    // IoLock held.
    void CloseSocketLocked() {
        if (Socket) {
            asio::error_code ignored;
            Socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            Socket->close(ignored);
            Socket.reset();
        }
        {
            std::lock_guard l(StateLock);
            Open = false;
        }
        // Dropping the buffered input with the socket keeps a later connection from reading the
        // old link's bytes.
        DropInput();
    }

    void DropInput() {
        In.clear();
        InHead = 0;
        ScanFrom = 0;
        SkipToLf = false;
    }

    // IoLock held, one operation started whose handler sets done. Runs the io_context until the
    // handler has run, the deadline passes, or a close (or, with abortOnInterrupt, an interrupt)
    // arrives; in the last two cases the operation is cancelled and its handler still runs here,
    // so nothing it refers to outlives this call.
    TWait Wait(bool& done, const std::optional<TClock::time_point>& deadline, bool abortOnInterrupt,
               const TMarks& marks, const std::function<void()>& cancel) {
        TWait outcome = TWait::Done;
        while (!done) {
            // restart() comes before the look at the requests, so a stop() from close() or
            // interruptWaits() made after the look makes run_one() return at once.
            Io.restart();
            if (CloseRequested(marks) || (abortOnInterrupt && Interrupted(marks))) {
                outcome = TWait::Aborted;
                break;
            }
            if (deadline) {
                if (TClock::now() >= *deadline) {
                    outcome = TWait::TimedOut;
                    break;
                }
                // Returns after one handler, at the deadline, or when stopped; the loop then
                // checks again.
                Io.run_one_until(*deadline);
            } else {
                Io.run_one();
            }
        }
        if (!done) {
            // asio still calls a cancelled operation's handler, with an error, so this loop ends
            // without a deadline. restart() clears a stop() that may still be pending.
            cancel();
            while (!done) {
                Io.restart();
                Io.run_one();
            }
        }
        return outcome;
    }

    // IoLock held: one read from the socket into In. Returns Done (bytes or an error in ec).
    TWait ReadMore(const std::optional<TClock::time_point>& deadline, const TMarks& marks, asio::error_code& ec) {
        if (!Socket) {
            ec = asio::error::not_connected;
            return TWait::Done;
        }
        bool done = false;
        size_t got = 0;
        Socket->async_read_some(asio::buffer(Chunk), [&](const asio::error_code& e, size_t n) {
            ec = e;
            got = n;
            done = true;
        });
        const TWait w = Wait(done, deadline, true, marks, [this] {
            asio::error_code ignored;
            Socket->cancel(ignored);
        });
        // Bytes that arrived are kept whatever else happened.
        if (got > 0) {
            // If everything buffered was read, the vector is simply emptied. Otherwise, once more
            // than 1 MiB has been read and that read prefix is over half the vector (for example
            // InHead 1.5 MiB of 2 MiB), the prefix is erased and ScanFrom is shifted with it.
            if (InHead > 0 && InHead == In.size()) {
                In.clear();
                InHead = 0;
                ScanFrom = 0;
            } else if (InHead > (1u << 20) && InHead * 2 > In.size()) {
                In.erase(In.begin(), In.begin() + static_cast<std::ptrdiff_t>(InHead));
                ScanFrom -= InHead;
                InHead = 0;
            }
            In.insert(In.end(), Chunk.data(), Chunk.data() + got);
            // Arrived bytes count as success; an error that came with them shows up on the next
            // read.
            ec = {};
        }
        return w;
    }

    size_t Buffered() const { return In.size() - InHead; }

    void Consume(size_t n) {
        InHead += n;
        // ScanFrom never falls behind InHead.
        if (ScanFrom < InHead)
            ScanFrom = InHead;
        if (InHead == In.size()) {
            In.clear();
            InHead = 0;
            ScanFrom = 0;
        }
    }

    bool IsOpenLocked() const {
        std::lock_guard l(StateLock);
        return Open && !ShutDown.load();
    }

    // stop() makes a run_one() on the thread holding IoLock return, so Wait gets to look at the
    // requests.
    void Kick() { Io.stop(); }
};

TClientConnection::TClientConnection() : FImpl(std::make_unique<TImpl>()) {}

TClientConnection::~TClientConnection() { close(); }

void TClientConnection::setHost(const QString& host) {
    std::lock_guard l(FImpl->SettingsLock);
    FImpl->Host = host;
}

void TClientConnection::setPort(quint16 port) {
    std::lock_guard l(FImpl->SettingsLock);
    FImpl->Port = port;
}

QString TClientConnection::host() const {
    std::lock_guard l(FImpl->SettingsLock);
    return FImpl->Host;
}

quint16 TClientConnection::port() const {
    std::lock_guard l(FImpl->SettingsLock);
    return FImpl->Port;
}

bool TClientConnection::isOpen() const {
    std::lock_guard l(FImpl->StateLock);
    return FImpl->Open && !FImpl->ShutDown.load();
}

bool TClientConnection::linkLost() const {
    std::lock_guard l(FImpl->StateLock);
    return FImpl->Lost;
}

void TClientConnection::close() {
    {
        std::lock_guard l(FImpl->StateLock);
        ++FImpl->CloseRequests;
        FImpl->Open = false;
        FImpl->Lost = false;
    }
    // The stop comes before taking IoLock, since the thread inside Wait holds IoLock until it sees
    // the request.
    FImpl->Kick();
    // The operation in course (if any) sees the request and returns; then the socket is ours.
    std::lock_guard io(FImpl->IoLock);
    FImpl->ApplyPendingClose();
}

void TClientConnection::interruptWaits() {
    {
        std::lock_guard l(FImpl->StateLock);
        ++FImpl->InterruptRequests;
    }
    FImpl->Kick();
}

void TClientConnection::shutdown() {
    // The flag is set first so that Wait and lockExchange treat it as a give-up. The exchange
    // waiters are then woken so they re-check it.
    FImpl->ShutDown.store(true);
    close();
    wakeExchangeWaiters();
}

bool TClientConnection::isShutDown() const { return FImpl->ShutDown.load(); }

TClientConnection::TConnectResult TClientConnection::connect() {
    TImpl& d = *FImpl;
    QString hostText;
    quint16 port;
    {
        std::lock_guard l(d.SettingsLock);
        hostText = d.Host;
        port = d.Port;
    }
    std::lock_guard io(d.IoLock);
    d.ApplyPendingClose();
    if (d.ShutDown.load())
        return TConnectResult::Failed;
    // Marks are taken after the pending close is applied, so only a close or interrupt made from
    // here on aborts this connect.
    const TImpl::TMarks marks = d.Marks();
    // Any existing link is closed: connecting always replaces the socket.
    d.CloseSocketLocked();

    // Where to connect.
    std::vector<asio::ip::tcp::endpoint> endpoints;
    if (const auto v4 = DottedDecimal(hostText)) {
        endpoints.emplace_back(*v4, port);
    } else {
        asio::ip::tcp::resolver resolver(d.Io);
        asio::error_code ec;
        bool done = false;
        resolver.async_resolve(hostText.toStdString(), std::to_string(port),
                               asio::ip::resolver_base::numeric_service,
                               [&](const asio::error_code& e, const asio::ip::tcp::resolver::results_type& r) {
                                   ec = e;
                                   for (const auto& entry : r)
                                       endpoints.push_back(entry.endpoint());
                                   done = true;
                               });
        // There is no deadline: only a close, interrupt or shutdown ends the resolve early, and it
        // then reports Failed. A resolver error or an empty result reports Unreachable.
        const TImpl::TWait w = d.Wait(done, std::nullopt, true, marks, [&] { resolver.cancel(); });
        if (w != TImpl::TWait::Done)
            return TConnectResult::Failed;
        if (ec || endpoints.empty())
            return TConnectResult::Unreachable;
    }

    d.Socket.emplace(d.Io);
    asio::error_code ec;
    bool done = false;
    asio::async_connect(*d.Socket, endpoints, [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
        ec = e;
        done = true;
    });
    const TImpl::TWait w = d.Wait(done, std::nullopt, true, marks, [&] {
        asio::error_code ignored;
        // Closing the socket aborts async_connect, whose handler then runs with an error.
        d.Socket->close(ignored);
    });
    if (w != TImpl::TWait::Done || ec) {
        d.CloseSocketLocked();
        if (w != TImpl::TWait::Done)
            return TConnectResult::Failed;
        return ec == asio::error::connection_refused ? TConnectResult::Refused : TConnectResult::Unreachable;
    }
    asio::error_code ignored;
    d.Socket->set_option(asio::ip::tcp::no_delay(true), ignored);
    d.DropInput();
    {
        std::lock_guard l(d.StateLock);
        // A close() made while connecting wins: the new socket is closed again and connect()
        // reports Failed.
        if (d.CloseRequests == marks.closes && !d.ShutDown.load()) {
            d.Open = true;
            d.Lost = false;
            return TConnectResult::Connected;
        }
    }
    d.CloseSocketLocked();
    return TConnectResult::Failed;
}

bool TClientConnection::writeAll(const char* data, qsizetype size) {
    TImpl& d = *FImpl;
    std::lock_guard io(d.IoLock);
    d.ApplyPendingClose();
    // A negative size is refused; a size of 0 succeeds without touching the socket.
    if (!d.IsOpenLocked() || !d.Socket || size < 0)
        return false;
    if (size == 0)
        return true;
    const TImpl::TMarks marks = d.Marks();
    asio::error_code ec;
    bool done = false;
    asio::async_write(*d.Socket, asio::buffer(data, static_cast<size_t>(size)),
                      [&](const asio::error_code& e, size_t) {
                          ec = e;
                          done = true;
                      });
    // A write is cut short only by a close: a half-written line would spoil the stream.
    const TImpl::TWait w = d.Wait(done, std::nullopt, false, marks, [&] {
        asio::error_code ignored;
        d.Socket->cancel(ignored);
    });
    if (w != TImpl::TWait::Done) {
        // After a cut-short write, how much was sent is unknown, so the link is closed as a
        // deliberate close, not marked Lost.
        d.CloseSocketLocked();
        return false;
    }
    if (ec) {
        d.LoseSocketLocked();
        return false;
    }
    return true;
}

TClientConnection::TReadResult TClientConnection::readLine(QByteArray& line, int timeoutMs) {
    TImpl& d = *FImpl;
    line.clear();
    std::lock_guard io(d.IoLock);
    d.ApplyPendingClose();
    std::optional<TClock::time_point> deadline;
    // A negative timeoutMs waits without limit. A timeoutMs of 0 puts the deadline at now, so
    // ReadMore times out at once and only bytes already buffered can give a line.
    if (timeoutMs >= 0)
        deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    const TImpl::TMarks marks = d.Marks();
    bool timedOut = false;
    for (;;) {
        // The rest of an over-long line is dropped up to its LF.
        if (d.SkipToLf && d.Buffered() > 0) {
            const char* begin = d.In.data() + d.InHead;
            const char* lf = static_cast<const char*>(std::memchr(begin, '\n', d.Buffered()));
            if (lf) {
                d.Consume(static_cast<size_t>(lf - begin) + 1);
                d.SkipToLf = false;
            } else {
                d.Consume(d.Buffered());
            }
        }
        if (!d.SkipToLf && d.Buffered() > 0) {
            const char* begin = d.In.data() + d.InHead;
            const char* from = d.In.data() + d.ScanFrom;
            const size_t unscanned = d.In.size() - d.ScanFrom;
            // Only bytes not yet searched are scanned.
            const char* lf = unscanned > 0 ? static_cast<const char*>(std::memchr(from, '\n', unscanned)) : nullptr;
            if (lf) {
                qsizetype len = lf - begin;
                const qsizetype total = len + 1;
                // For example, "OK\r\n" gives len 2 and total 4: the CR is dropped from the line
                // but consumed with it.
                if (len > 0 && begin[len - 1] == '\r')
                    --len;
                // The length limit applies after the CR is removed. An over-long complete line is
                // consumed, so the next call starts after it.
                if (len > MaxReplyLineLength) {
                    d.Consume(static_cast<size_t>(total));
                    return TReadResult::Failed;
                }
                line = QByteArray(begin, len);
                d.Consume(static_cast<size_t>(total));
                return TReadResult::Ok;
            }
            d.ScanFrom = d.In.size();
            // Room for the longest line and its CR: anything more cannot end well.
            if (d.Buffered() > static_cast<size_t>(MaxReplyLineLength) + 1) {
                d.Consume(d.Buffered());
                d.SkipToLf = true;
                return TReadResult::Failed;
            }
        }
        // Checked only after the bytes that arrived before the deadline were searched.
        if (timedOut)
            return TReadResult::TimedOut;
        if (!d.IsOpenLocked() || !d.Socket)
            return TReadResult::Failed;
        asio::error_code ec;
        const TImpl::TWait w = d.ReadMore(deadline, marks, ec);
        if (w == TImpl::TWait::Aborted) {
            // If the abort was a close it is applied here. An interrupt leaves the link open.
            d.ApplyPendingClose();
            return TReadResult::Failed;
        }
        if (w == TImpl::TWait::TimedOut) {
            timedOut = true; // one more look at what did arrive
            continue;
        }
        if (ec) {
            // End of stream or a broken link: the link is gone.
            d.LoseSocketLocked();
            return TReadResult::Failed;
        }
    }
}

qsizetype TClientConnection::readSome(char* buffer, qsizetype maxSize, int timeoutMs) {
    TImpl& d = *FImpl;
    if (maxSize <= 0)
        return -1;
    std::lock_guard io(d.IoLock);
    d.ApplyPendingClose();
    // Buffered bytes are returned first and without waiting, even when the link is already closed.
    if (d.Buffered() > 0) {
        const size_t n = std::min(d.Buffered(), static_cast<size_t>(maxSize));
        std::memcpy(buffer, d.In.data() + d.InHead, n);
        d.Consume(n);
        return static_cast<qsizetype>(n);
    }
    if (!d.IsOpenLocked() || !d.Socket)
        return -1;
    std::optional<TClock::time_point> deadline;
    if (timeoutMs >= 0)
        deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    const TImpl::TMarks marks = d.Marks();
    // Straight into the caller's buffer: large transfers are not copied twice.
    asio::error_code ec;
    bool done = false;
    size_t got = 0;
    d.Socket->async_read_some(asio::buffer(buffer, static_cast<size_t>(maxSize)),
                              [&](const asio::error_code& e, size_t n) {
                                  ec = e;
                                  got = n;
                                  done = true;
                              });
    const TImpl::TWait w = d.Wait(done, deadline, true, marks, [&] {
        asio::error_code ignored;
        d.Socket->cancel(ignored);
    });
    // Bytes that arrived are returned even when the wait timed out or was aborted.
    if (got > 0)
        return static_cast<qsizetype>(got);
    // 0 means a timeout; -1 means a failure or a closed link.
    if (w == TImpl::TWait::TimedOut)
        return 0;
    if (w == TImpl::TWait::Aborted) {
        d.ApplyPendingClose();
        return -1;
    }
    if (ec)
        d.LoseSocketLocked();
    return -1;
}

void TClientConnection::discardInput() {
    std::lock_guard io(FImpl->IoLock);
    FImpl->DropInput();
}

bool TClientConnection::lockExchange(int waitMs, const std::atomic<bool>* stop) {
    TImpl& d = *FImpl;
    std::unique_lock l(d.ExLock);
    const std::thread::id me = std::this_thread::get_id();
    // The owning thread may lock again; each lock needs its own unlockExchange().
    if (d.ExDepth > 0 && d.ExOwner == me) {
        ++d.ExDepth;
        return true;
    }
    // The caller's stop flag is only checked when the condition variable wakes or the wait ends.
    auto giveUp = [&] { return d.ShutDown.load() || (stop && stop->load()); };
    auto ready = [&] { return d.ExDepth == 0 || giveUp(); };
    if (waitMs < 0)
        d.ExCv.wait(l, ready);
    else
        d.ExCv.wait_for(l, std::chrono::milliseconds(waitMs), ready);
    // Also covers wait_for returning at its timeout while the lock is still held.
    if (d.ExDepth != 0 || giveUp())
        return false;
    d.ExOwner = me;
    d.ExDepth = 1;
    return true;
}

void TClientConnection::unlockExchange() {
    TImpl& d = *FImpl;
    std::lock_guard l(d.ExLock);
    // Only the owner's unlock counts; waiters are woken when the depth returns to 0.
    if (d.ExDepth > 0 && d.ExOwner == std::this_thread::get_id() && --d.ExDepth == 0) {
        d.ExOwner = {};
        d.ExCv.notify_all();
    }
}

void TClientConnection::wakeExchangeWaiters() {
    std::lock_guard l(FImpl->ExLock);
    // Waiters re-check their predicate, so a shutdown or a set stop flag makes them give up.
    FImpl->ExCv.notify_all();
}
