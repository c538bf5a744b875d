// Work off the main thread, the one way the program does it (server exchanges, the teacher look-up,
// the update check, QR decoding).
//
// A task runs one piece of work on a thread of its own. What comes of it is handed to the thread
// that made the task (the main thread, through its event loop), and only while the task and its
// owner live. The work can be asked to stop: it looks at StopRequested(), sleeps with Sleep(), and
// a step it waits for is no longer run. Destroying the task asks it to stop and joins its thread;
// an owner keeps its task as a member (or as a child object), so the task is joined when the owner
// goes and nothing of it runs on after.
//
// Everything the work wrote before a step or its end is the main thread's to read in that step, or
// in `done`: each hand-over takes locks the race detector sees (Qt's own event queue it does not).
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;

class TBackgroundTask : public QObject {
    Q_OBJECT

public:
    using TStep = std::function<void()>;

    // owner: the object whose life bounds what is handed over (it must live on this thread);
    // nullptr: the task's own life alone. Once the owner is destroyed the work is asked to stop.
    explicit TBackgroundTask(QObject* owner = nullptr);
    // Asks the work to stop and joins its thread; what was still queued for this thread is dropped.
    ~TBackgroundTask() override;

    // Runs work on a new thread. Once it has returned and its thread is joined, done runs on this
    // thread, if the owner still lives (asked to stop or not: done can look at StopRequested()), and
    // then Ended is emitted. False, and nothing started, while an earlier run is not through.
    bool Start(TStep work, TStep done = {});

    // Started, and not through yet (its done step has not run).
    bool Running() const { return FRunning; }
    // Started at least once, and the last run is through.
    bool Finished() const { return FStarted && !FRunning; }

    // Asks the work to stop. Called on this task's thread only: a step that starts running there
    // then knows the work still waits for it.
    void RequestStop();
    bool StopRequested() const { return FStop.load(); }
    // For waits that watch a flag of their own (the connection's exchange lock, a download).
    const std::atomic<bool>* StopFlag() const { return &FStop; }

    // Waits up to msec (< 0: without limit) for the work to return, and joins its thread. True when
    // joined (or nothing runs). done still comes through the event loop. Not from a step or from
    // done, and not while the work waits for a step unless it was asked to stop.
    bool Wait(int msec = -1);

    // --- for the work, on its thread

    // Sleeps msec, or less when asked to stop; false when asked to stop.
    bool Sleep(int msec);
    // Runs step on this task's thread and waits until it has run. False, and step not run, once
    // the work is asked to stop or the owner is gone.
    bool RunOnOwner(TStep step);
    // Queues step for this task's thread without waiting; dropped once the work is asked to stop or
    // the owner is gone. step runs after the work may have moved on: it keeps what it needs.
    void PostToOwner(TStep step);

Q_SIGNALS:
    // A run is through: its thread is joined and its done step has run (or was skipped).
    void Ended();

private:
    friend class TBackgroundThread;
    // The worker thread's body.
    void RunWork();
    // This thread, once the work has returned.
    void Through();
    void Join();
    // Queues fn for this thread, fenced for the race detector; FLock is held by the caller.
    void PostLocked(TStep fn);
    bool DeliveryOpen() const { return !FStop.load() && !FOwnerGone; }

    // Main-thread state.
    QThread* FThread = nullptr;
    TStep FWork;
    TStep FDone;
    bool FStarted = false;
    bool FRunning = false;

    // Shared with the work.
    std::mutex FLock;
    std::condition_variable FChanged;
    std::atomic<bool> FStop{false};
    bool FOwnerGone = false;    // under FLock
    bool FWorkReturned = false; // under FLock
    bool FStepDone = false;     // under FLock
};
