// The life of an exchange worker: started on its own task, steps to the host, the end of the
// program. The exchanges themselves are in ServerActions.cpp.
#include "net/ServerThread.h"

#include "net/Connection.h"

#include <QDeadlineTimer>

#include <set>
#include <vector>

namespace {

// The live workers, for the program's end. Made, freed and read on the main thread only.
std::set<TServerThread*>& Registry() {
    static std::set<TServerThread*> live;
    return live;
}

} // namespace

TServerThread* TServerThread::Create(TClientConnection* client, TServerAction action, IServerThreadHost* host,
                                     QObject* hostContext) {
    auto* w = new TServerThread(client, action, hostContext ? host : nullptr, hostContext);
    // Freed on this thread once through: its outcome has run by then.
    QObject::connect(&w->FTask, &TBackgroundTask::Ended, w, &QObject::deleteLater);
    w->FTask.Start([w] { w->FReachedEnd = w->Execute(); },
                   [w] {
                       if (w->FReachedEnd && w->FHost && !w->Stopping())
                           w->DoDialogAction();
                   });
    return w;
}

TServerThread::TServerThread(TClientConnection* client, TServerAction action, IServerThreadHost* host,
                             QObject* hostContext)
    : QObject(hostContext), FClient(client), FAction(action), FHost(host), FTask(hostContext) {
    Registry().insert(this);
}

TServerThread::~TServerThread() {
    // Joined before it leaves the count: a host that goes takes its workers with it.
    FTask.RequestStop();
    FTask.Wait();
    Registry().erase(this);
}

void TServerThread::Stop() {
    FTask.RequestStop();
    if (FClient) {
        FClient->close();
        FClient->wakeExchangeWaiters();
    }
}

int TServerThread::LiveCount() {
    return static_cast<int>(Registry().size());
}

bool TServerThread::ShutdownAll(int msec) {
    const QDeadlineTimer deadline(std::max(msec, 0));
    const std::vector<TServerThread*> live(Registry().begin(), Registry().end());
    std::set<TClientConnection*> clients;
    for (TServerThread* w : live) {
        w->FTask.RequestStop();
        if (w->FClient)
            clients.insert(w->FClient);
    }
    // Blocked connects, reads and writes return, and waits for the exchange lock give up.
    for (TClientConnection* c : clients)
        c->shutdown();
    bool allEnded = true;
    for (TServerThread* w : live) {
        if (w->FTask.Wait(static_cast<int>(deadline.remainingTime()))) {
            delete w; // what it still had queued goes with it
        } else {
            // Left to the process: the host going away does not wait for it.
            w->setParent(nullptr);
            allEnded = false;
        }
    }
    return allEnded;
}

bool TServerThread::RunOnHost(std::function<void()> step) {
    if (!FHost)
        return false;
    return FTask.RunOnOwner(std::move(step));
}

void TServerThread::PostToHost(std::function<void()> step) {
    if (FHost)
        FTask.PostToOwner(std::move(step));
}
