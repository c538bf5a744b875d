// One exchange with the class server per worker thread.
//
// A worker is created running and frees itself when it ends. Its effects on the window go through
// IServerThreadHost on the thread of hostContext (the main thread): the steps it must wait for are
// queued there and the worker sleeps until they have run (or until it is told to stop); the
// attempt step of CONNSEND is posted without waiting. Once hostContext is destroyed, or once the
// worker is told to stop, the host is never called again.
#pragma once

#include "net/ServerThreadHost.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TClientConnection;

class TServerThread : public QThread {
    Q_OBJECT

public:
    // Starts a worker for one action at once. client must outlive the worker (see ShutdownAll).
    static TServerThread* Create(TClientConnection* client, TServerAction action, IServerThreadHost* host,
                                 QObject* hostContext);

    // For the window's destruction (main thread): shuts the connections of the live workers down
    // (blocked reads, writes and connects return), tells every live worker to stop, and waits up to
    // msec for them to end; the workers that ended are freed here. True when none is left running.
    static bool ShutdownAll(int msec);
    // Workers created and not yet freed.
    static int LiveCount();

    // How long a line that waits for no reply (ALIVE, SENDPERC, REPR) waits for the exchange in
    // course before it is dropped, and how long CLEAR and STOP wait before counting as refused.
    static constexpr int ExchangeWaitMs = 3000;

    TServerAction action() const { return FAction; }
    ~TServerThread() override;

protected:
    void run() override;

private:
    TServerThread(TClientConnection* client, TServerAction action, IServerThreadHost* host, QObject* hostContext);

    void Execute();
    void DoDialogAction();

    // Each returns true when the exchange reached its normal end (then DoDialogAction runs).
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

    // Runs step on the host's thread and waits for it; false when the worker must end now.
    template <typename F> bool RunOnHost(F step);
    // Posts step to the host's thread without waiting.
    template <typename F> void PostToHost(F step);
    // Waits msec unless told to stop; false when told to stop.
    bool WaitMs(int msec);
    bool Stopping() const { return FStop.load(); }
    void RequestStop();
    void ReportConnectProblem(TConnectProblem problem);
    // Builds the line of the given command fields (per-worker CommandFields).
    QString CommandLine(const QStringList& fields);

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

    IServerThreadHost* FHost = nullptr;
    // Posted to only with the registry lock held and FHostGone false (see Create).
    QObject* FHostContext = nullptr;
    QPointer<TServerThread> FSelf;
    TConnectProblem FLastProblem = TConnectProblem::None;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FHostGone{false};
    std::mutex FWaitLock;
    std::condition_variable FWaitCv;
    bool FStepDone = false;
    bool FFinished = false;
};

// Whether the answers file of a test code lies in the work folder: under the name the code gives
// now (capitals) or under the code in small letters, as builds before that rule wrote it.
bool AnswersFileExists(const QString& workFolder, const QString& code);

// AnsweredCount / QuestionCount x 100 to the nearest whole number, a half to the even neighbour
// (0 when no test is loaded).
uint8_t ComputeProgressPercent(int answered, int questionCount);
