// What an exchange worker asks of the window. Every call is made on the main thread
// (the worker waits for it, except ServerSendAttempt, which is posted).
#pragma once

#include <cstdint>

enum class TServerAction : uint8_t { CONN = 0, REQU, CONNSEND, CLFI, REPR, DISC, SENDPERC, ALIVE };

// Why the last connection attempt failed, for the reason line of the welcome panel.
enum class TConnectProblem : uint8_t {
    None = 0,        // connected: the reason line is cleared
    NobodyListening, // the address answers, but no class server listens on the port
    Unreachable,     // the address cannot be reached (no route, time-out, bad address)
};

class IServerThreadHost {
public:
    virtual ~IServerThreadHost() = default;

    // First step of every completion: the busy indicator is stopped and hidden.
    virtual void ServerHideBusy() = 0;
    // The connection state (CONN after connecting, and at its end).
    virtual void AggiornaLabel(bool isConn, bool isDisp) = 0;
    // A connection attempt of CONN failed (or, with None, the link is up).
    virtual void ServerConnectProblem(TConnectProblem problem) = 0;
    // REQU: the answers file of this test code exists already.
    virtual void ServerTestAlreadyPerformed() = 0;
    // REQU: the header line could not be read, or the transfer failed.
    virtual void ServerTestReceptionFailed() = 0;
    // REQU: the server refused the request (header word ERROR).
    virtual void ServerTestNotOnServer() = 0;
    // REQU: the received file is not a test the loader accepts.
    virtual void ServerTestWrongFormat() = 0;
    // REQU (resumed = false) and REPR (resumed = true): the test is loaded; open the test screen.
    virtual void ServerOpenTestScreen(bool resumed) = 0;
    // CONNSEND: before each connection attempt (posted, not waited for).
    virtual void ServerSendAttempt(int attempt) = 0;
    // CONNSEND: the outcome of sending the answers.
    virtual void ServerSendOutcome(bool delivered) = 0;
    // CLFI: whether the server allowed deleting the local files.
    virtual void ServerClearOutcome(bool allowed) = 0;
    // DISC: whether closing is allowed, and whether the disconnection failed.
    virtual void ServerCloseOutcome(bool allowed, bool disconnectFailed) = 0;
};
