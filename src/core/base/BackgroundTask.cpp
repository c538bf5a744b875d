#include "base/BackgroundTask.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <chrono>

namespace {

// Qt's lock on an event queue and the count on a queued call sit in code the race detector does not
// see. So every call a task leaves in the main thread's queue is queued with this one lock held (one
// for all tasks: they share that queue) and takes it before it starts. The poster is then through
// with the queue and with the call, for the detector too, before the main thread touches either.
std::mutex& PostLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

// A plain thread around the task: run() returns right after the work's last act (the hand-over),
// so nothing of ours runs on it once the main thread has taken the task's lock after it.
class TBackgroundThread final : public QThread {
public:
    explicit TBackgroundThread(TBackgroundTask& task) : FTask(task) {}

protected:
    void run() override { FTask.RunWork(); }

private:
    TBackgroundTask& FTask;
};

TBackgroundTask::TBackgroundTask(QObject* owner) {
    if (owner) {
        Q_ASSERT(owner->thread() == thread());
        // Runs as the owner is destroyed, before it stops taking events: from then on nothing is
        // handed over, and the work is told to stop.
        connect(
            owner, &QObject::destroyed, this,
            [this] {
                {
                    std::lock_guard l(FLock);
                    FOwnerGone = true;
                    FStop.store(true);
                }
                FChanged.notify_all();
            },
            Qt::DirectConnection);
    }
}

TBackgroundTask::~TBackgroundTask() {
    RequestStop();
    Wait(-1);
}

bool TBackgroundTask::Start(TStep work, TStep done) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (FRunning)
        return false;
    Join(); // an earlier thread already waited for, and not yet freed
    FWork = std::move(work);
    FDone = std::move(done);
    {
        std::lock_guard l(FLock);
        FStop.store(FOwnerGone);
        FWorkReturned = false;
        FStepDone = false;
    }
    FStarted = true;
    FRunning = true;
    FThread = new TBackgroundThread(*this);
    FThread->start();
    return true;
}

void TBackgroundTask::RequestStop() {
    {
        std::lock_guard l(FLock);
        FStop.store(true);
    }
    FChanged.notify_all();
}

bool TBackgroundTask::Wait(int msec) {
    if (!FThread)
        return true;
    const QDeadlineTimer deadline(msec < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msec));
    {
        std::unique_lock l(FLock);
        const auto returned = [this] { return FWorkReturned; };
        if (msec < 0)
            FChanged.wait(l, returned);
        else if (!FChanged.wait_for(l, std::chrono::milliseconds(msec), returned))
            return false;
    }
    // The work has returned: its thread ends within a moment.
    if (!FThread->wait(deadline))
        return false;
    Join();
    return true;
}

void TBackgroundTask::Join() {
    if (!FThread)
        return;
    FThread->wait();
    // The work's last act let this lock go: taking it orders all the work did before what follows
    // here, for the race detector too (it does not see Qt's own end of a thread).
    { std::lock_guard l(FLock); }
    delete FThread;
    FThread = nullptr;
}

void TBackgroundTask::RunWork() {
    // Nothing may leave a thread as an exception.
    try {
        if (FWork)
            FWork();
    } catch (...) {
    }
    std::lock_guard l(FLock);
    FWorkReturned = true;
    FChanged.notify_all();
    PostLocked([this] { Through(); });
}

void TBackgroundTask::Through() {
    Join();
    bool deliver;
    {
        std::lock_guard l(FLock);
        deliver = !FOwnerGone;
    }
    // Moved out: done may end this task's life (its owner closing, say).
    const TStep done = std::move(FDone);
    FDone = nullptr;
    const QPointer<TBackgroundTask> alive(this);
    if (deliver && done)
        done();
    if (!alive)
        return;
    FWork = nullptr; // what it kept goes now, on this thread
    FRunning = false;
    Q_EMIT Ended();
}

void TBackgroundTask::PostLocked(TStep fn) {
    // A call still queued when the task goes is dropped by the task's destruction, which has taken
    // FLock after the work's last post.
    std::lock_guard post(PostLock());
    QMetaObject::invokeMethod(
        this,
        [fn = std::move(fn)] {
            { std::lock_guard l(PostLock()); }
            fn();
        },
        Qt::QueuedConnection);
}

bool TBackgroundTask::Sleep(int msec) {
    std::unique_lock l(FLock);
    FChanged.wait_for(l, std::chrono::milliseconds(msec), [this] { return FStop.load(); });
    return !FStop.load();
}

bool TBackgroundTask::RunOnOwner(TStep step) {
    std::unique_lock l(FLock);
    if (!DeliveryOpen())
        return false;
    FStepDone = false;
    PostLocked([this, step = std::move(step)] {
        {
            std::lock_guard l(FLock);
            // Stop is only asked on this thread: a work not told to stop still waits for this step,
            // so what it wrote is ours to read.
            if (!DeliveryOpen())
                return;
        }
        const QPointer<TBackgroundTask> alive(this);
        step();
        if (!alive)
            return; // gone with its owner inside the step: the work was told to stop and joined
        {
            std::lock_guard l(FLock);
            FStepDone = true;
        }
        FChanged.notify_all();
    });
    FChanged.wait(l, [this] { return FStepDone || FStop.load(); });
    return FStepDone && !FStop.load();
}

void TBackgroundTask::PostToOwner(TStep step) {
    std::lock_guard l(FLock);
    if (!DeliveryOpen())
        return;
    PostLocked([this, step = std::move(step)] {
        {
            std::lock_guard l(FLock);
            if (!DeliveryOpen())
                return;
        }
        step();
    });
}
