// The eight exchanges of TServerThread, each step by step, and the completion that turns an
// outcome into changes of the window. The worker's life (start, steps on the main thread, stop, end)
// is in ServerThread.cpp.
#include "net/ServerThread.h"

#include "base/ClientLog.h"
#include "base/SharedState.h"
#include "content/TestLoader.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "service/Texts.h"

#include <QFile>

#include <memory>

namespace {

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

bool TServerThread::Execute() {
    switch (FAction) {
    case TServerAction::CONN: return ExecuteConn();
    case TServerAction::REQU: return ExecuteRequ();
    case TServerAction::CONNSEND: return ExecuteConnSend();
    case TServerAction::CLFI: return ExecuteClfi();
    case TServerAction::REPR: return ExecuteRepr();
    case TServerAction::DISC: return ExecuteDisc();
    case TServerAction::SENDPERC: return ExecuteSendPerc();
    case TServerAction::ALIVE: return ExecuteAlive();
    }
    return false;
}

bool TServerThread::ConnectUntilOpen(const QString& ci) {
    FClient->close();
    FIsConn = false;
    while (!FIsConn) {
        TConnectProblem problem = TConnectProblem::None;
        {
            TExchangeGuard exchange(*FClient, -1, StopFlag());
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
                TExchangeGuard exchange(*FClient, -1, StopFlag());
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
    TExchangeGuard exchange(*FClient, -1, StopFlag());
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
    TExchangeGuard exchange(*FClient, -1, StopFlag());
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
    TExchangeGuard exchange(*FClient, ExchangeWaitMs, StopFlag());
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
        TExchangeGuard exchange(*FClient, ExchangeWaitMs, StopFlag());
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
        TExchangeGuard exchange(*FClient, ExchangeWaitMs, StopFlag());
        while (!exchange.owned()) {
            if (Stopping())
                return false;
            FClient->interruptWaits();
            exchange.retry(ExchangeWaitMs, StopFlag());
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
    TExchangeGuard exchange(*FClient, ExchangeWaitMs, StopFlag());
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
