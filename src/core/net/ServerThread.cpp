#include "net/ServerThread.h"

#include "base/ClientLog.h"
#include "base/SharedState.h"
#include "content/TestLoader.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "service/Texts.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMetaObject>

#include <memory>
#include <set>
#include <vector>

namespace {

// The live workers. A worker posts to its host only with this lock held and after looking at its
// stop flag, and the shutdown sets the flags with it held: after ShutdownAll nothing is posted.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::set<TServerThread*>& Registry() {
    static std::set<TServerThread*> live;
    return live;
}

// Qt's lock on an event queue and the count on a queued call sit in code the race detector does
// not see. So every call this file leaves in the main thread's queue is posted with the registry
// lock held, and takes that lock before it starts: the poster is then through with the queue and
// with the call object, for the detector too, before the main thread touches either.
template <typename F> void PostFenced(QObject* context, F fn) {
    QMetaObject::invokeMethod(
        context,
        [fn = std::move(fn)] {
            { std::lock_guard l(RegistryLock()); }
            fn();
        },
        Qt::QueuedConnection);
}

const QString WordError = QStringLiteral("ERROR");

// The class server as the log names it (an address, not an identity).
QString ServerText(const TClientConnection& client) {
    return client.host() + QLatin1Char(':') + QString::number(client.port());
}

void LogConnection(const TClientConnection& client, const QString& what) {
    LogClientEvent(QStringLiteral("connection"), ServerText(client) + QLatin1Char(' ') + what);
}

} // namespace

bool AnswersFileExists(const QString& workFolder, const QString& code) {
    const QString suffix = QStringLiteral(".qvry");
    for (const QString& stem : {TestFileStem(code), code.toLower(), code})
        if (QFile::exists(workFolder + stem + suffix))
            return true;
    return false;
}

uint8_t ComputeProgressPercent(int answered, int questionCount) {
    if (questionCount <= 0 || answered <= 0)
        return 0;
    if (answered >= questionCount)
        return 100;
    const int num = answered * 100;
    int q = num / questionCount;
    const int twiceRest = 2 * (num % questionCount);
    if (twiceRest > questionCount || (twiceRest == questionCount && (q % 2) == 1))
        ++q;
    return static_cast<uint8_t>(q);
}

TServerThread* TServerThread::Create(TClientConnection* client, TServerAction action, IServerThreadHost* host,
                                     QObject* hostContext) {
    auto* w = new TServerThread(client, action, host, hostContext);
    QObject::connect(
        w, &QThread::finished, w,
        [w] {
            {
                // Taken first thing, the lock fences the call as PostFenced does; it is held on,
                // as the deleteLater is a post to the main thread's queue as well.
                std::lock_guard l(RegistryLock());
                QMetaObject::invokeMethod(
                    w,
                    [w] {
                        std::lock_guard l(RegistryLock());
                        w->deleteLater();
                    },
                    Qt::QueuedConnection);
            }
            // ShutdownAll waits for this mark before it frees a worker: the call above is made by
            // then (our own lock orders that for the race detector too).
            std::lock_guard l(w->FWaitLock);
            w->FFinished = true;
            w->FWaitCv.notify_all();
        },
        Qt::DirectConnection);
    if (hostContext) {
        // Runs in ~QObject of the host, before it stops receiving events: from then on nothing is
        // posted to it.
        QObject::connect(
            hostContext, &QObject::destroyed, w,
            [w] {
                {
                    std::lock_guard l(RegistryLock());
                    w->FHostGone.store(true);
                }
                w->RequestStop();
            },
            Qt::DirectConnection);
    }
    w->start();
    return w;
}

TServerThread::TServerThread(TClientConnection* client, TServerAction action, IServerThreadHost* host,
                             QObject* hostContext)
    : FClient(client), FAction(action), FHost(host), FHostContext(hostContext), FSelf(this) {
    FHostGone.store(hostContext == nullptr || host == nullptr);
    std::lock_guard l(RegistryLock());
    Registry().insert(this);
}

TServerThread::~TServerThread() {
    // The queued deleteLater can be run before the thread is through with finished(): wait for
    // it, then take the lock its last slot released, before the members go.
    wait();
    { std::lock_guard l(FWaitLock); }
    std::lock_guard l(RegistryLock());
    Registry().erase(this);
}

int TServerThread::LiveCount() {
    std::lock_guard l(RegistryLock());
    return static_cast<int>(Registry().size());
}

bool TServerThread::ShutdownAll(int msec) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(msec, 0));
    QDeadlineTimer deadline(std::max(msec, 0));
    std::vector<TServerThread*> live;
    std::set<TClientConnection*> clients;
    {
        std::lock_guard l(RegistryLock());
        for (TServerThread* w : Registry()) {
            w->FStop.store(true);
            live.push_back(w);
            if (w->FClient)
                clients.insert(w->FClient);
        }
    }
    for (TServerThread* w : live)
        w->RequestStop();
    // Blocked connects, reads and writes return, and waits for the exchange lock give up.
    for (TClientConnection* c : clients)
        c->shutdown();
    bool allEnded = true;
    for (TServerThread* w : live) {
        bool finished;
        {
            std::unique_lock l(w->FWaitLock);
            finished = w->FWaitCv.wait_until(l, until, [w] { return w->FFinished; });
        }
        if (finished && w->wait(deadline))
            delete w; // its own deleteLater is still queued: deleting removes it
        else
            allEnded = false;
    }
    return allEnded;
}

void TServerThread::RequestStop() {
    {
        std::lock_guard l(FWaitLock);
        FStop.store(true);
    }
    FWaitCv.notify_all();
}

bool TServerThread::WaitMs(int msec) {
    std::unique_lock l(FWaitLock);
    FWaitCv.wait_for(l, std::chrono::milliseconds(msec), [this] { return FStop.load(); });
    return !FStop.load();
}

template <typename F> bool TServerThread::RunOnHost(F step) {
    {
        std::lock_guard l(FWaitLock);
        FStepDone = false;
    }
    {
        std::lock_guard l(RegistryLock());
        if (FStop.load() || FHostGone.load())
            return false;
        PostFenced(FHostContext, [self = FSelf, step] {
            TServerThread* w = self.data();
            // The stop flag is only ever set on this thread: a worker not told to stop is still
            // waiting for this step, so its fields are ours to read.
            if (!w || w->FStop.load())
                return;
            step();
            {
                std::lock_guard l(w->FWaitLock);
                w->FStepDone = true;
            }
            w->FWaitCv.notify_all();
        });
    }
    std::unique_lock l(FWaitLock);
    FWaitCv.wait(l, [this] { return FStepDone || FStop.load(); });
    return FStepDone && !FStop.load();
}

template <typename F> void TServerThread::PostToHost(F step) {
    std::lock_guard l(RegistryLock());
    if (FStop.load() || FHostGone.load())
        return;
    PostFenced(FHostContext, [self = FSelf, step] {
        TServerThread* w = self.data();
        if (!w || w->FStop.load())
            return;
        step();
    });
}

QString TServerThread::CommandLine(const QStringList& fields) {
    CommandFields = fields;
    return BuildCommandLine(Shared().ClientId.get(), CommandFields);
}

void TServerThread::ReportConnectProblem(TConnectProblem problem) {
    if (problem == FLastProblem)
        return;
    // One line when the attempts start failing or fail otherwise, not one a second.
    switch (problem) {
    case TConnectProblem::None: LogConnection(*FClient, QStringLiteral("reached after failed attempts")); break;
    case TConnectProblem::NobodyListening:
        LogConnection(*FClient, QStringLiteral("refused (no class server answers on this port)"));
        break;
    case TConnectProblem::Unreachable:
        LogConnection(*FClient, QStringLiteral("unreachable (no route to the address, or no answer in time)"));
        break;
    }
    FLastProblem = problem;
    RunOnHost([this, problem] { FHost->ServerConnectProblem(problem); });
}

void TServerThread::run() {
    // Nothing may leave a thread as an exception.
    try {
        Execute();
    } catch (...) {
    }
}

void TServerThread::Execute() {
    bool reachedEnd = false;
    switch (FAction) {
    case TServerAction::CONN: reachedEnd = ExecuteConn(); break;
    case TServerAction::REQU: reachedEnd = ExecuteRequ(); break;
    case TServerAction::CONNSEND: reachedEnd = ExecuteConnSend(); break;
    case TServerAction::CLFI: reachedEnd = ExecuteClfi(); break;
    case TServerAction::REPR: reachedEnd = ExecuteRepr(); break;
    case TServerAction::DISC: reachedEnd = ExecuteDisc(); break;
    case TServerAction::SENDPERC: reachedEnd = ExecuteSendPerc(); break;
    case TServerAction::ALIVE: reachedEnd = ExecuteAlive(); break;
    }
    if (reachedEnd && !Stopping())
        RunOnHost([this] { DoDialogAction(); });
}

bool TServerThread::ConnectUntilOpen(const QString& ci) {
    FClient->close();
    FIsConn = false;
    while (!FIsConn) {
        TConnectProblem problem = TConnectProblem::None;
        {
            TExchangeGuard exchange(*FClient, -1, &FStop);
            if (!exchange)
                return false;
            FMsgConn = ConnectToServer(*FClient, ci, &problem);
            FIsConn = FClient->isOpen();
        }
        ReportConnectProblem(FIsConn ? TConnectProblem::None : problem);
        if (!WaitMs(1000))
            return false;
    }
    return true;
}

bool TServerThread::ExecuteConn() {
    const QString ci = Shared().ClientId.get();
    const QString line = CommandLine({QStringLiteral("ASKIFREADYTEST")});
    for (;;) {
        if (!ConnectUntilOpen(ci))
            return false;
        Shared().OfflineMode.store(false);
        FIsDisp = FMsgConn == StatusOkTestAvailable;
        if (!RunOnHost([this] { FHost->AggiornaLabel(FIsConn, FIsDisp); }))
            return false;

        bool lost = false;
        while (!FIsDisp) {
            {
                // The lock is let go between passes, so keep-alive and other lines get their turn.
                TExchangeGuard exchange(*FClient, -1, &FStop);
                if (!exchange)
                    return false;
                FIsSend = SendLine(*FClient, line);
                FMsgRead = FIsSend ? ReadReply(*FClient) : QString();
                FIsDisp = FMsgRead == WordTestAvailable;
                // A silent server leaves the link open: that is only the next pass. A link that
                // ended by itself (end of stream, reset, failed write) is dead; one closed here on
                // purpose (the goodbye of DISC) ends this worker without a word.
                if (!FIsDisp && !FClient->isOpen()) {
                    if (!FClient->linkLost())
                        return false;
                    lost = true;
                }
            }
            if (lost)
                break;
            if (!WaitMs(1000))
                return false;
        }
        if (!lost)
            return true;
        LogConnection(*FClient, QStringLiteral("lost while waiting for the test (the link ended)"));
        // Back to connecting, and the window says so.
        FIsConn = false;
        FIsDisp = false;
        if (!RunOnHost([this] { FHost->AggiornaLabel(false, false); }))
            return false;
    }
}

bool TServerThread::ExecuteRequ() {
    TExchangeGuard exchange(*FClient, -1, &FStop);
    if (!exchange)
        return false;
    const std::optional<QString> reply =
        SendAndRead(*FClient, CommandLine({QStringLiteral("ASKTEST")}), WordTestAvailable, 0);
    if (!reply || Stopping())
        return false; // a failed read ends the exchange without a word
    FMsgRead = *reply;
    const auto texts = CurrentTexts();

    ReplyFields.clear();
    SplitReply(FMsgRead, ReplyFields);
    if (!ReplyFields.isEmpty() && ReplyFields.at(0) == WordError) {
        // The server refused the request. Bytes it announced still come: off the line with them, or
        // the next exchange reads them as reply lines.
        const std::optional<int32_t> size = ReplyFields.size() >= 2 ? ParseTransferSize(ReplyFields.at(1)) : std::nullopt;
        if (size)
            DiscardIncoming(*FClient, *size, 500);
        FIsSend = SendLine(*FClient, CommandLine({WordError, texts->NetErrorText[1]}));
        RunOnHost([this] { FHost->ServerTestNotOnServer(); });
        return false;
    }

    const std::optional<int32_t> size = ReplyFields.size() >= 3 ? ParseTransferSize(ReplyFields.at(1)) : std::nullopt;
    const bool codeOk = ReplyFields.size() >= 3 && IsServerTestCode(ReplyFields.at(2));
    if (!size || !codeOk) {
        // The code names files in WorkFolder: nothing but eight hexadecimal digits is taken.
        if (size)
            DiscardIncoming(*FClient, *size, 500);
        FIsSend = SendLine(*FClient, CommandLine({WordError, texts->NetErrorText[1]}));
        RunOnHost([this] { FHost->ServerTestReceptionFailed(); });
        return false;
    }
    FszStm = *size;
    Shared().TestCode.set(ReplyFields.at(2));
    RecomputeTestFilePaths();

    if (AnswersFileExists(Shared().WorkFolder, Shared().TestCode.get())) {
        // The test bytes would otherwise be read as reply lines by the next exchange.
        DiscardIncoming(*FClient, FszStm, 500);
        RunOnHost([this] { FHost->ServerTestAlreadyPerformed(); });
        return false;
    }
    const QString testPath = Shared().TestFilePath.get();
    if (QFile::exists(testPath))
        QFile::remove(testPath);
    // The test is read as it arrives, into a model of its own, instead of from the file once it is
    // written: the same bytes, without reading them back.
    auto received = std::make_unique<TTestModel>();
    bool parsed = false;
    const QString candidate = Shared().CandidateName.get();
    const QString status = ReceiveFile(*FClient, FszStm, testPath, [&](QIODevice& incoming) {
        parsed = LoadTestFile(incoming, candidate, *received);
    });
    if (Stopping())
        return false;

    bool loaded = false;
    if (status != StatusOk) {
        loaded = LoadTestFile(); // whatever the path holds, as a broken transfer always left it
    } else if (parsed) {
        Test() = std::move(*received);
        Shared().QuestionCount = Test().QuestionCount;
        loaded = true;
    } else {
        ResetTestModel(Test()); // as a load of the file that cannot be read
        Shared().QuestionCount = 0;
    }
    if (!loaded) {
        FIsSend = SendLine(*FClient, CommandLine({WordError, texts->NetErrorText[2]}));
        RunOnHost([this] { FHost->ServerTestWrongFormat(); });
        return false;
    }
    const uint8_t percent = ComputeProgressPercent(Shared().AnsweredCount.load(), Shared().QuestionCount.load());
    Shared().ProgressPercent.store(percent);
    FIsSend = SendLine(*FClient, CommandLine({QStringLiteral("READYTEST"), Shared().CandidateName.get(),
                                              QString::number(percent)}));
    return true;
}

bool TServerThread::ExecuteConnSend() {
    const QString ci = Shared().ClientId.get();
    // An open link is always replaced; closing first also ends an exchange stuck on it.
    FClient->close();
    FIsConn = false;
    TExchangeGuard exchange(*FClient, -1, &FStop);
    if (!exchange)
        return false;
    auto attempt = std::make_shared<std::atomic<int>>(1);
    while (!FIsConn && attempt->load() <= 2) {
        // The bar shows the counter as it is when the main thread gets to it.
        PostToHost([host = FHost, attempt] { host->ServerSendAttempt(attempt->load()); });
        FMsgConn = ConnectToServer(*FClient, ci);
        attempt->fetch_add(1);
        FIsConn = FClient->isOpen();
        if (!WaitMs(1000))
            return false;
    }
    if (FIsConn) {
        const QString status =
            SendFile(*FClient, ci, Shared().TestCode.get(), Shared().AnswersFilePath.get(), QStringLiteral("SENDANSW"));
        if (status == StatusOk) {
            FMsgRead = ReadReplySkipping(*FClient, WordTestAvailable, 2);
            FIsSend = FMsgRead == WordAnswersReceived;
        } else {
            FIsSend = false;
        }
    } else {
        FIsSend = false;
    }
    if (!FIsSend && !Stopping())
        LogClientEvent(QStringLiteral("sending"),
                       QStringLiteral("answers of test %1 not delivered to %2 (%3); kept in the work folder")
                           .arg(Shared().TestCode.get(), ServerText(*FClient),
                                FIsConn ? QStringLiteral("not acknowledged") : QStringLiteral("no connection")));
    return !Stopping();
}

bool TServerThread::ExecuteClfi() {
    TExchangeGuard exchange(*FClient, ExchangeWaitMs, &FStop);
    if (Stopping())
        return false;
    if (exchange) {
        const std::optional<QString> r = SendAndRead(*FClient, CommandLine({WordClear}), QString(), 2);
        if (!r)
            return false;
        FMsgRead = *r;
    } else {
        FMsgRead.clear(); // another exchange holds the link: no leave
    }
    FIsClear = FMsgRead == WordClear;
    return true;
}

bool TServerThread::ExecuteRepr() {
    const uint8_t percent = ComputeProgressPercent(Shared().AnsweredCount.load(), Shared().QuestionCount.load());
    Shared().ProgressPercent.store(percent);
    SendSingleLine({QStringLiteral("READYTEST"), Shared().CandidateName.get(), QString::number(percent)});
    return !Stopping();
}

bool TServerThread::ExecuteDisc() {
    const TSharedState& s = Shared();
    FIsStop = true;
    if (s.CurrentQuestion.load() > 0 && !s.TestFinished.load()) {
        TExchangeGuard exchange(*FClient, ExchangeWaitMs, &FStop);
        if (Stopping())
            return false;
        if (exchange) {
            const std::optional<QString> r = SendAndRead(*FClient, CommandLine({WordStop}), QString(), 2);
            if (!r)
                return false;
            FMsgRead = *r;
        } else {
            FMsgRead.clear();
        }
        FIsStop = FMsgRead == WordStop;
    }
    if (FIsStop && s.IsConnected.load()) {
        // The goodbye waits for the exchange in course; one stuck on a read without limit (a test
        // header that never comes) is cut short, as the close would cut it anyway.
        TExchangeGuard exchange(*FClient, ExchangeWaitMs, &FStop);
        while (!exchange.owned()) {
            if (Stopping())
                return false;
            FClient->interruptWaits();
            exchange.retry(ExchangeWaitMs, &FStop);
        }
        FMsgConn = DisconnectFromServer(*FClient, Shared().ClientId.get());
    }
    return !Stopping();
}

bool TServerThread::ExecuteSendPerc() {
    const uint8_t percent = ComputeProgressPercent(Shared().AnsweredCount.load(), Shared().QuestionCount.load());
    Shared().ProgressPercent.store(percent);
    SendSingleLine({QStringLiteral("ALIVE"), QString::number(percent)});
    return !Stopping();
}

bool TServerThread::ExecuteAlive() {
    SendSingleLine({QStringLiteral("STILLALIVE")});
    return !Stopping();
}

bool TServerThread::SendSingleLine(const QStringList& fields) {
    // Waits for the exchange in course; dropped when that one is stuck (the server is silent).
    TExchangeGuard exchange(*FClient, ExchangeWaitMs, &FStop);
    if (!exchange)
        return false;
    FIsSend = SendLine(*FClient, CommandLine(fields));
    return FIsSend;
}

void TServerThread::DoDialogAction() {
    IServerThreadHost* host = FHost;
    host->ServerHideBusy();
    switch (FAction) {
    case TServerAction::CONN: host->AggiornaLabel(FIsConn, FIsDisp); break;
    case TServerAction::REQU:
        Shared().CurrentQuestion.store(1);
        host->ServerOpenTestScreen(false);
        break;
    case TServerAction::CONNSEND: host->ServerSendOutcome(FIsSend); break;
    case TServerAction::CLFI: host->ServerClearOutcome(FIsClear); break;
    case TServerAction::REPR: host->ServerOpenTestScreen(true); break;
    case TServerAction::DISC:
        Shared().ClosingAllowed.store(FIsStop);
        // May close the window: nothing is touched after it.
        host->ServerCloseOutcome(FIsStop, FIsStop && FMsgConn == StatusAlreadyDisconnected);
        break;
    case TServerAction::SENDPERC:
    case TServerAction::ALIVE: break;
    }
}
