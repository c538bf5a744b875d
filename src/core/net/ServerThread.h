// One exchange with the class server per worker.
//
// The life of a worker is a TBackgroundTask's: created running, it frees itself once through. Its
// effects on the window go through IServerThreadHost on the thread of hostContext (the main
// thread): the steps it must wait for run there while the worker waits (or until it is told to
// stop); the attempt step of CONNSEND is posted without waiting; DoDialogAction runs there once the
// exchange has reached its end. Once hostContext is destroyed, or once the worker is told to stop,
// the host is never called again. A worker is a child of hostContext: a host that goes joins it.
//
// The eight actions themselves (ServerActions.cpp) only run the exchange and record its outcome.
#pragma once

#include "base/BackgroundTask.h"
#include "net/ServerThreadHost.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class TClientConnection;

class TServerThread : public QObject {
    Q_OBJECT

public:
    // Starts a worker for one action at once. client must outlive the worker (see ShutdownAll).
    static TServerThread* Create(TClientConnection* client, TServerAction action, IServerThreadHost* host,
                                 QObject* hostContext);

    // For the window's destruction (main thread): shuts the connections of the live workers down
    // (blocked reads, writes and connects return), tells every live worker to stop, and waits up to
    // msec for them to end; the workers that ended are freed here, the others are left to the
    // process (their host no longer waits for them). True when none is left running.
    static bool ShutdownAll(int msec);
    // Workers created and not yet freed.
    static int LiveCount();

    // How long a line that waits for no reply (ALIVE, SENDPERC, REPR) waits for the exchange in
    // course before it is dropped, and how long CLEAR and STOP wait before counting as refused.
    static constexpr int ExchangeWaitMs = 3000;

    // Main thread: asks this worker to end now. The link is closed, so a connect, a read or a wait
    // for the exchange lock in course gives up; the worker ends without its outcome and frees itself
    // as usual. The window uses it to leave a server address for another.
    void Stop();

    TServerAction action() const { return FAction; }
    ~TServerThread() override;

private:
    TServerThread(TClientConnection* client, TServerAction action, IServerThreadHost* host, QObject* hostContext);

    // --- the exchange (ServerActions.cpp), on the worker thread

    // True when the exchange reached its normal end (then DoDialogAction runs).
    bool Execute();
    // On the main thread, once Execute has returned true.
    void DoDialogAction();

    // Each returns true when the exchange reached its normal end.
    bool ExecuteConn();
    // Closes the link, then tries to connect every second until it is open; false when told to stop.
    bool ConnectUntilOpen(const QString& ci);
    bool ExecuteRequ();
    bool ExecuteConnSend();
    bool ExecuteClfi();
    bool ExecuteRepr();
    bool ExecuteDisc();
    bool ExecuteSendPerc();
    bool ExecuteAlive();
    // A line that waits for no reply.
    bool SendSingleLine(const QStringList& fields);
    void ReportConnectProblem(TConnectProblem problem);
    // Builds the line of the given command fields (per-worker CommandFields).
    QString CommandLine(const QStringList& fields);

    // --- the worker's life, through its task

    // Runs step on the host's thread and waits for it; false when the worker must end now.
    bool RunOnHost(std::function<void()> step);
    // Posts step to the host's thread without waiting.
    void PostToHost(std::function<void()> step);
    // Waits msec unless told to stop; false when told to stop.
    bool WaitMs(int msec) { return FTask.Sleep(msec); }
    bool Stopping() const { return FTask.StopRequested(); }
    const std::atomic<bool>* StopFlag() const { return FTask.StopFlag(); }

    TClientConnection* FClient = nullptr;
    TServerAction FAction = TServerAction::CONN;
    QString FMsgConn;
    QString FMsgRead;
    int32_t FszStm = 0;
    bool FIsConn = false;
    bool FIsSend = false;
    bool FIsDisp = false;
    bool FIsStop = false;
    bool FIsClear = false;

    // Each worker keeps its own field lists: workers never share them.
    QStringList CommandFields;
    QStringList ReplyFields;

    // nullptr when there is no host to call.
    IServerThreadHost* FHost = nullptr;
    TConnectProblem FLastProblem = TConnectProblem::None;
    bool FReachedEnd = false;
    // Last: stopped and joined before the fields above go.
    TBackgroundTask FTask;
};

// Whether the answers file of a test code lies in the work folder: under the name the code gives
// now (capitals) or under the code in small letters, as builds before that rule wrote it.
bool AnswersFileExists(const QString& workFolder, const QString& code);

// AnsweredCount / QuestionCount x 100 to the nearest whole number, a half to the even neighbour
// (0 when no test is loaded).
uint8_t ComputeProgressPercent(int answered, int questionCount);
