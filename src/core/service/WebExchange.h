// One exchange with a web server: the teacher look-up and the update downloads. Qt Network, and the
// Kerberos, GSSAPI and proxy libraries it brings with it, live in a module of their own (qorv-web)
// beside the program, loaded when the first exchange starts: a start of the client never pays for
// them. Only QtCore types here: the core does not link Qt Network.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

struct TWebRequest {
    QUrl Url;
    bool Post = false;         // else a GET
    QByteArray Body;           // of a POST
    QByteArray ContentType;    // of the body; no header when empty
    QByteArray UserAgent;      // no header when empty
    int TransferTimeoutMs = 0; // no byte for this long ends the exchange; 0: no such limit
    int TimeLimitMs = 0;       // the whole exchange; 0: no such limit
};

// What the caller is told while the exchange runs; each is called on the calling thread and may be empty.
struct TWebHooks {
    // Each piece of the reply's body as it arrives. False ends the exchange (too large, not kept).
    std::function<bool(const QByteArray& chunk)> Chunk;
    std::function<void(qint64 received, qint64 total)> Progress;
    // Asked before the exchange and then every 50 ms: true ends it (a cancel, a thread interrupted).
    std::function<bool()> Abort;
};

struct TWebOutcome {
    // No complete reply: refused, unreachable, timed out, ended by a hook or a limit. Qt Network counts
    // an HTTP error status as one too.
    bool NetworkError = true;
    int Status = 0;             // the HTTP status; 0 when no reply came
    qint64 ContentLength = -1;  // as the reply announced it; -1 when it did not
    QByteArray ContentType;     // the Content-Type header as sent; empty when absent
};

class IWebExchange {
public:
    // Raised whenever this interface changes: a module built for another version is not used.
    static constexpr int Version = 1;

    virtual ~IWebExchange() = default;
    // Runs the exchange in an event loop of its own: call it on a worker thread (or the main thread of
    // a test), never from inside a slot that other events must not overtake.
    virtual TWebOutcome Run(const TWebRequest& request, const TWebHooks& hooks) = 0;
};

// A new exchange from the module in folder, or nullptr when the module is missing, cannot be loaded
// or is of another version: to the student that is the same as a web server that cannot be reached.
// Only that one file is tried, never a search of the library path; once loaded the module stays.
std::unique_ptr<IWebExchange> LoadWebExchange(const QString& folder);

// The folder the look-up and the update take the module from: the program's own, unless a test
// pointed them at the build's with SetWebModuleFolder (an empty folder goes back to the program's).
QString WebModuleFolder();
void SetWebModuleFolder(const QString& folder);

// The module's file name on this platform.
QString WebModuleFileName();

// What the module exports (extern "C").
using TWebExchangeVersionFn = int (*)();
using TWebExchangeCreateFn = IWebExchange* (*)();
