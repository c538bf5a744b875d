// The one window of the client. It holds every screen as a panel of its own class, owns the
// connection, the cipher and the timers, and routes between the screens and the server workers.
// Handlers are named after their control and event, or after their task.
#pragma once

#include "net/ServerThreadHost.h"
#include "run/TestRun.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class TAccessScreen;
class TClientConnection;
class TConfirmPanel;
class TExamGuard;
class TExamNoticePanel;
class TInfoPanel;
class TOverlayPanel;
class TQrPanel;
class TQrScan;
class TRemoteAccessThread;
class TResultPanel;
class TSendPanel;
class TServerThread;
class TStringCipher;
class TTestScreen;
class TUpdateControl;
class TWarningPanel;
class TWelcomePanel;
enum class TWelcomeAction;

// A screen or card of the window made on first use: at start the window builds only what the access
// screen shows. make builds the widget; setUp, which may use the widget through this holder again,
// wires it into the window.
template <class T>
class TOnDemand {
public:
    TOnDemand(std::function<T*()> make, std::function<void(T*)> setUp)
        : FMake(std::move(make)), FSetUp(std::move(setUp)) {}
    T* get() const {
        if (!FMade) {
            FMade = FMake();
            FSetUp(FMade);
        }
        return FMade;
    }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
    // The widget, or nullptr while nothing has asked for it (nothing is made here).
    T* IfMade() const { return FMade; }

private:
    std::function<T*()> FMake;
    std::function<void(T*)> FSetUp;
    mutable T* FMade = nullptr;
};

class TFormDom : public QWidget, public IServerThreadHost {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1000;
    static constexpr int DesignHeight = 700;

    explicit TFormDom(QWidget* parent = nullptr);
    ~TFormDom() override;

    // Exam mode (before the window is first shown): full screen, no closing during a test, leaves
    // noticed (see TExamGuard). Off, the window is exactly as without it, but for one thing: a new
    // test removes the leave log an earlier exam-mode run of it left (see TestOpened).
    void SetExamMode(bool on);
    TExamGuard* Exam() const { return FExam; }

    // --- life cycle
    void FormShow();
    void PanelAccessResize();
    void ButtonExpandClick();
    bool MenuExpanded() const;
    void Chiudi();
    void ButtonMobileChiudiClick();

    // --- texts and languages
    void MostraTestiControlli();
    void ComboBoxLangChange();
    // The version line of the information panel.
    QString VersionLine() const;

    // --- teacher profiles
    bool LeggiDocProFile();

    // --- access, connection and test request
    void ButtonAccessModeClick(int tag);
    void StartTeacherAccess();
    void LaunchConnThread();
    void ButtonRichiediClick();

    // --- timer events (tests call them directly)
    void TimerKeepAlive();
    void TimerDomandaTimer();
    void TimerRispondiTimer();
    void TimerSalvaTempTimer();

    // --- the test: opening its screen, the end, the result and the sending panel
    void ButtonProvaClick();
    void Inizializza(int ndom);
    void ShowDomanda();
    void MostraValutazione();
    void ShowControlliEsito();
    void ButtonInviaClick();

    // --- recovery of a test on this workstation
    void ButtonRiinviaClick();
    void Riinvia();
    void RecoveryPerformFromStart(); // the test from the start, under the name typed now
    void RecoveryFinish();           // on from the first untreated question, earlier answers kept
    void RecoveryResend();           // the answers as they are, sent again
    void RecoveryPerformAgain();     // unreadable answers: from question 1, under the name read
    void Riesegui();
    void AssegnaTempiMax();

    // --- the services (each in a file of its own: FormDomLookUp, FormDomUpdate, QrScan, FormDomServices)
    void StartTeacherLookUp();       // the teacher look-up worker
    bool LookUpRunning() const;
    void ClearServiceFiles();        // deletes the work files, once the student agrees
    void AggiornaExecute();          // the update check (Ctrl+8)
    void ButtonInfoWelClick();       // the information panel
    void ButtonChangeLocalIPClick(); // the server address typed by hand
    void ButtonQRScanClick();        // the server address read from a QR code
    void ButtonClearFilesClick();    // asks the server's leave to delete the work files
    void CreateScanManager();        // the QR decoder and the events that switch the camera off

    // --- IServerThreadHost (main thread)
    void ServerHideBusy() override;
    void AggiornaLabel(bool isConn, bool isDisp) override;
    void ServerConnectProblem(TConnectProblem problem) override;
    void ServerTestAlreadyPerformed() override;
    void ServerTestReceptionFailed() override;
    void ServerTestNotOnServer() override;
    void ServerTestWrongFormat() override;
    void ServerOpenTestScreen(bool resumed) override;
    void ServerSendAttempt(int attempt) override;
    void ServerSendOutcome(bool delivered) override;
    void ServerClearOutcome(bool allowed) override;
    void ServerCloseOutcome(bool allowed, bool disconnectFailed) override;

    // --- the screens and the window's parts (each made when first asked for)
    TAccessScreen* Access() const { return FAccess; }
    TWelcomePanel* Welcome() const { return FWelcome; }
    TTestScreen* TestScreen() const { return FTest; }
    TConfirmPanel* Conferma() const { return FConferma; }
    TWarningPanel* WarningGlo() const { return FWarning; }
    TResultPanel* Esito() const { return FEsito; }
    TSendPanel* EsitoInvio() const { return FEsitoInvio; }
    TInfoPanel* Info() const { return FInfo; }
    TQrPanel* QRCode() const { return FQR; }
    TExamNoticePanel* ExamNotice() const { return FNotice; }
    QFrame* Overlay() const { return RectangleOverlay; }
    TClientConnection* Client() const { return FClient.get(); }

    // The last-minute warning comes once per program run.
    bool WarningShown = false;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void BuildScreens();
    void ConnectHandlers();
    void LayoutOverlays();
    void LayoutBackdrop();
    // Wiring of the parts made on first use.
    void SetUpWelcome(TWelcomePanel* welcome);
    void SetUpTestScreen(TTestScreen* test);
    void SetUpCard(TOverlayPanel* card);
    void SetUpSendPanel(TSendPanel* card);
    // The cards that exist, in the order they are raised.
    std::vector<TOverlayPanel*> MadeCards() const;
    // With an open connection and no leave from the server, closing goes through the server.
    bool MustAskServerToClose() const;
    void StartWorker(TServerAction action);
    // The time controls and the question strip as a test screen opens.
    void PrepareTestScreen();
    // Asks the candidate's name; named runs once it is stored, none when the box gave no name.
    void AskCandidateName(std::function<void()> named, std::function<void()> none = {});
    // The test screen reached the end of the test.
    void TestEnded(TTestEnd how, bool byTimeExpiry);
    // A test opened on the screen (exam mode watches it); example is the practice test. A new one
    // outside exam mode removes the leave log of an earlier run, so a recovery in exam mode later
    // never counts its lines.
    void TestOpened(bool resumed, bool example = false);
    // Exam mode, before any test of this run: when the school set a quit password, the close waits
    // for it (true) while a box asks; the right one closes the window again.
    bool HoldForQuitPassword();
    // Exam mode: a new server address takes effect in place, the connection in course moves to it.
    void UseServerAddress(const QString& address);
    // The leaves of the test window on the result and sending panels (exam mode only).
    void ShowLeaves();
    // Stops a look-up in course and waits for its thread (the window is closing).
    void EndTeacherLookUp();
    // Controls that start an exchange or load a test keep the state they were last given, but
    // stay off while an exchange that can load a test or delete files runs.
    void SetExchangeControlEnabled(TWelcomeAction control, bool enabled);
    void ApplyExchangeControls();

    // How the window holds its parts: what it keeps for its whole life is its child, made before it is
    // first shown and held by a plain pointer set once; what is made on first use is a TOnDemand; what
    // it owns and is no child of it is a std::unique_ptr. It never looks up its own parts (findChild):
    // the object names are for tests and the accessibility tree.
    std::unique_ptr<TClientConnection> FClient;
    std::unique_ptr<TStringCipher> FCipher;
    TServerThread* ServerThread = nullptr;        // the last worker started; never read
    QPointer<TServerThread> FConnWorker;          // the connection worker (CONN) in course
    bool FReconnectPending = false;               // a new CONN starts once the old one has ended
    bool FDestroying = false;                     // FormDestroy began: no worker is started any more
    // Exam mode's quit password: whether a real test opened in this run, a box is asking, the right
    // password was given.
    bool FTestOpenedThisRun = false;
    bool FAskingQuitPassword = false;
    bool FQuitPasswordGiven = false;
    std::unique_ptr<TRemoteAccessThread> FLookUp; // the look-up in course
    int FLoadingExchanges = 0;                    // REQU, REPR and CLFI workers still running
    std::map<TWelcomeAction, bool> FWantedEnabled;
    bool FShownOnce = false;
    bool FCreating = false; // set while the constructor runs: no layout until it is through

    QTimer* TimerDomanda = nullptr;
    QTimer* TimerAlive = nullptr;
    QTimer* TimerRispondi = nullptr;
    QTimer* TimerSalvaTemp = nullptr;
    QAction* ActionAggiorna = nullptr;
    TQrScan* FScan = nullptr; // goes first as the window closes (FormDestroy)
    TUpdateControl* FUpdate = nullptr;

    QFrame* RectangleOverlay = nullptr;
    QFrame* LayoutChiudi = nullptr;
    QWidget* ButtonMobileChiudiSys = nullptr;
    TAccessScreen* FAccess = nullptr;
    // Made when first needed: the welcome panel, on the background where the access screen gives
    // way to it, the test screen, under that background, and the cards over everything.
    TOnDemand<TWelcomePanel> FWelcome;
    TOnDemand<TTestScreen> FTest;
    TOnDemand<TConfirmPanel> FConferma;
    TOnDemand<TWarningPanel> FWarning;
    TOnDemand<TResultPanel> FEsito;
    TOnDemand<TSendPanel> FEsitoInvio;
    TOnDemand<TInfoPanel> FInfo;
    TOnDemand<TQrPanel> FQR;
    TOnDemand<TExamNoticePanel> FNotice;
    TExamGuard* FExam = nullptr; // exam mode only: set by SetExamMode
};
