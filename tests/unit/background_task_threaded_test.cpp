// The one way work runs off the main thread: what comes of it reaches the main thread, and only
// while the owner lives; a stop ends its sleeps and the steps it waits for; an owner that goes
// joins it. Every case is told by what happened, never by how long it took.
#include "TestSupport.h"
#include "base/BackgroundTask.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Longer than any test may take: a sleep this long only ends early because a stop was asked.
constexpr int ForeverMs = 10 * HangMs;

bool OnMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool Through(const TBackgroundTask& task) {
    return QTest::qWaitFor([&] { return task.Finished(); }, HangMs);
}

} // namespace

TEST(BackgroundTask, HandsEachStepAndTheOutcomeToTheMainThread) {
    QObject owner;
    TBackgroundTask task(&owner);
    QSignalSpy ended(&task, &TBackgroundTask::Ended);
    QSemaphore go;
    std::atomic<bool> workOnMain{true}, stepRan{false}, secondWorkRan{false};
    bool stepOnMain = false, postOnMain = false, doneOnMain = false, stepAnswered = false;
    QStringList order;
    int written = 0, seenInStep = 0, seenInDone = 0;

    ASSERT_TRUE(task.Start(
        [&] {
            workOnMain = OnMainThread();
            written = 7;
            // Read by the step while the work waits for it.
            stepAnswered = task.RunOnOwner([&] {
                stepOnMain = OnMainThread();
                seenInStep = written;
                order << QStringLiteral("step");
            });
            written = 42;
            task.PostToOwner([&] {
                postOnMain = OnMainThread();
                order << QStringLiteral("post");
            });
            go.acquire(); // held until the second start has been refused
        },
        [&] {
            doneOnMain = OnMainThread();
            seenInDone = written;
            order << QStringLiteral("done");
        }));
    EXPECT_TRUE(task.Running());
    // One run at a time: a second start while this one runs is refused and its work never runs.
    EXPECT_FALSE(task.Start([&] { secondWorkRan = true; }));
    go.release();
    ASSERT_TRUE(Through(task));

    EXPECT_FALSE(workOnMain.load());
    EXPECT_TRUE(stepAnswered);
    EXPECT_TRUE(stepOnMain);
    EXPECT_TRUE(postOnMain);
    EXPECT_TRUE(doneOnMain);
    EXPECT_EQ(seenInStep, 7);
    EXPECT_EQ(seenInDone, 42);
    EXPECT_EQ(order, QStringList({"step", "post", "done"}));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(task.Running());
    EXPECT_FALSE(secondWorkRan.load());

    // Through, the task takes the next run.
    bool again = false;
    ASSERT_TRUE(task.Start([] {}, [&] { again = OnMainThread(); }));
    ASSERT_TRUE(Through(task));
    EXPECT_TRUE(again);
    EXPECT_EQ(ended.count(), 2);
}

// Tasks share the main thread's queue: every step of several tasks posting at once arrives, with
// what each work wrote before it (the race detector's run checks the hand-over).
TEST(BackgroundTask, StepsOfSeveralTasksAtOnceAllArrive) {
    constexpr int Tasks = 4, Steps = 200;
    QObject owner;
    std::vector<std::unique_ptr<TBackgroundTask>> tasks;
    std::vector<int> written(Tasks, 0);
    int arrived = 0, wrong = 0;
    for (int t = 0; t < Tasks; ++t) {
        tasks.push_back(std::make_unique<TBackgroundTask>(&owner));
        TBackgroundTask* task = tasks.back().get();
        ASSERT_TRUE(task->Start([&, task, t] {
            for (int i = 1; i <= Steps; ++i) {
                written[size_t(t)] = i;
                task->PostToOwner([&] { ++arrived; });
                if (i % 50 == 0) // now and then a step waited for, reading what the work wrote
                    task->RunOnOwner([&, t, i] { wrong += written[size_t(t)] != i; });
            }
        }));
    }
    for (const auto& task : tasks)
        ASSERT_TRUE(Through(*task));
    EXPECT_EQ(arrived, Tasks * Steps);
    EXPECT_EQ(wrong, 0);
}

// Whatever was on its way to the main thread when the owner (or the task itself) went is dropped:
// a step queued, the outcome, and a step asked for afterwards.
TEST(BackgroundTask, NothingReachesTheMainThreadOnceTheOwnerIsGone) {
    for (const bool taskGoesToo : {false, true}) {
        SCOPED_TRACE(taskGoesToo ? "the task destroyed" : "the owner destroyed, the task kept");
        auto owner = std::make_unique<QObject>();
        auto task = std::make_unique<TBackgroundTask>(owner.get());
        QSemaphore queued;
        std::atomic<bool> stepAnswered{true}, stopSeen{false};
        bool postRan = false, stepRan = false, doneRan = false;
        ASSERT_TRUE(task->Start(
            [&, t = task.get()] {
                t->PostToOwner([&] { postRan = true; });
                queued.release();
                // Only the owner's going asks this work to stop.
                while (!t->StopRequested())
                    t->Sleep(ForeverMs);
                stopSeen = true;
                stepAnswered = t->RunOnOwner([&] { stepRan = true; });
            },
            [&] { doneRan = true; }));
        queued.acquire(); // the post is in the main thread's queue, not yet run
        owner.reset();
        if (taskGoesToo)
            task.reset();
        else
            ASSERT_TRUE(Through(*task));
        QCoreApplication::processEvents();
        EXPECT_TRUE(stopSeen.load());
        EXPECT_FALSE(stepAnswered.load());
        EXPECT_FALSE(postRan);
        EXPECT_FALSE(stepRan);
        EXPECT_FALSE(doneRan);
    }
}

// A stop ends a sleep and a wait for a step; the step is then never run. The outcome still comes
// (the owner lives), and the work can say there that it was stopped.
TEST(BackgroundTask, AStopEndsItsSleepAndTheStepItWaitsFor) {
    enum TWaitOn { Sleeping, WaitingForAStep };
    for (const TWaitOn waitOn : {Sleeping, WaitingForAStep}) {
        SCOPED_TRACE(waitOn == Sleeping ? "sleeping" : "waiting for a step");
        QObject owner;
        TBackgroundTask task(&owner);
        QSemaphore waiting;
        std::atomic<bool> answered{true};
        bool stepRan = false, doneSawStop = false;
        ASSERT_TRUE(task.Start(
            [&] {
                waiting.release();
                // The main thread takes no events until the stop: the step cannot run before it.
                answered = waitOn == Sleeping ? task.Sleep(ForeverMs) : task.RunOnOwner([&] { stepRan = true; });
            },
            [&] { doneSawStop = task.StopRequested(); }));
        waiting.acquire();
        // Most likely the work waits by now, its step queued; either way the outcome must be the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        task.RequestStop();
        ASSERT_TRUE(task.Wait(HangMs));
        ASSERT_TRUE(Through(task));
        EXPECT_FALSE(answered.load());
        EXPECT_FALSE(stepRan);
        EXPECT_TRUE(doneSawStop);
    }
}

// An owner that goes takes its task with it, whether it holds the task as a member or as a child
// object: the work has returned by the time the owner is gone.
TEST(BackgroundTask, TheOwnerGoingJoinsItsTask) {
    struct TOwner : QObject {
        TBackgroundTask Task{this};
    };
    for (const bool asChild : {false, true}) {
        SCOPED_TRACE(asChild ? "a child object" : "a member");
        auto owner = std::make_unique<TOwner>();
        TBackgroundTask* task = &owner->Task;
        if (asChild) {
            task = new TBackgroundTask(owner.get());
            task->setParent(owner.get());
        }
        QSemaphore waiting;
        std::atomic<bool> returned{false};
        ASSERT_TRUE(task->Start([&, task] {
            waiting.release();
            // A step the main thread never runs: only the owner going ends this wait.
            task->RunOnOwner([] {});
            // Slow on purpose: an owner that did not join would be gone well before this ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            returned = true;
        }));
        waiting.acquire();
        owner.reset();
        EXPECT_TRUE(returned.load());
    }
}

// No exception leaves the worker: a work that throws ends like any other.
TEST(BackgroundTask, AWorkThatThrowsIsThroughAllTheSame) {
    TBackgroundTask task;
    bool done = false;
    ASSERT_TRUE(task.Start([] { throw std::runtime_error("broken"); }, [&] { done = true; }));
    ASSERT_TRUE(Through(task));
    EXPECT_TRUE(done);
}
