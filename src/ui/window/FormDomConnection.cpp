// The window's side of the link with the class server: the access modes, the connection, the test
// request and the outcomes the exchange workers hand over.
#include "window/FormDom.h"
#include "window/ExamGuard.h"

#include "window/AccessScreen.h"
#include "dialogs/Dialogs.h"
#include "cards/OverlayPanels.h"
#include "look/Announce.h"
#include "look/Style.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "base/SharedState.h"
#include "run/CandidateName.h"
#include "content/TestLoader.h"
#include "net/Connection.h"
#include "net/ServerThread.h"
#include "service/AddressRules.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"
#include "settings/Settings.h"
#include "settings/SettingsFiles.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {
// The placeholder offered in the address box; LaunchConnThread refuses to connect while the shared
// address still equals it.
const QString NoAddress = QStringLiteral("*.*.*.*");

// "<ClientId> connected to <address>:<port>" and the like.
QString StatusLine(const QString& pattern) {
    const TSharedState& s = Shared();
    // The pattern receives the client id and the address as its two values; the port is then
    // appended after a colon, so the line ends in "address:port".
    return FormatText(pattern, {s.ClientId, s.ServerAddress}) + QLatin1Char(':') + s.ServerPort.get();
}
} // namespace

// --- access modes

void TFormDom::ButtonAccessModeClick(int tag) {
    TSharedState& s = Shared();
    FAccess->ClearErrors();
    // Tag 0 is the school access and tag 1 the teacher access (RemoteAccess set true); tag 2 only
    // shows the not-available message, and any other tag does nothing.
    if (tag == 0 || tag == 1) {
        s.RemoteAccess = (tag == 1);
        if (tag == 1) {
            StartTeacherAccess();
            return;
        }
        // A stored address replaces the one held in memory; without the file, the current address
        // is tested as it is.
        if (const std::optional<QString> stored = ReadServerAddressFile())
            s.ServerAddress.set(*stored);
        // A valid address connects at once on the school port from the settings, with no question
        // asked.
        if (IsValidIP(s.ServerAddress)) {
            FAccess->ShowLocalError(QString());
            s.ServerPort.set(QString::number(Settings().SchoolPort));
            LaunchConnThread();
            return;
        }
        // The box answers later, so the window is tracked and the answer is dropped if the window
        // has gone meanwhile.
        const QPointer<TFormDom> self(this);
        Dialogs().AskText(Tx().QryServerIPTitle, Tx().QryServerIPPrompt, NoAddress,
                          [self](bool, const QString& text) {
                              if (!self)
                                  return;
                              TSharedState& st = Shared();
                              // Confirmed or cancelled alike: the text the box returns is used.
                              st.ServerAddress.set(text);
                              // The address is stored even when it is invalid; only the error line
                              // is shown and no connection starts.
                              if (!IsValidIP(text)) {
                                  self->FAccess->ShowLocalError(DisplayText(Tx().MsgBadServerIP));
                                  return;
                              }
                              if (!WriteServerAddressFile(text))
                                  return;
                              self->FAccess->ShowLocalError(QString());
                              st.ServerPort.set(QString::number(Settings().SchoolPort));
                              self->LaunchConnThread();
                          });
        return;
    }
    if (tag == 2)
        FAccess->ShowTrainingError(DisplayText(FeatureNotAvailableText(s.CurrentLanguage)));
}

void TFormDom::StartTeacherAccess() {
    TSharedState& s = Shared();
    // The chosen entry is 1-based over the stored profile codes: entry 2 takes codes[1]; 0 or an
    // entry past the list falls back to the typed code.
    const int k = FAccess->ChosenTeacher();
    const QStringList& codes = Profiles().ProfileCodes;
    if (k >= 1 && k - 1 < codes.size()) {
        s.TeacherAccount = codes[k - 1];
    } else {
        // The typed code is trimmed and upper-cased by the locale, so " ab12 " becomes "AB12"; a
        // blank code stops here with an error.
        s.TeacherAccount = QLocale().toUpper(FAccess->TypedTeacherCode().trimmed());
        if (s.TeacherAccount.isEmpty()) {
            FAccess->ShowRemoteError(DisplayText(Tx().MsgChooseTeacher));
            return;
        }
    }
    // The account TEST opens the example test instead of asking the look-up service for an
    // address.
    if (s.TeacherAccount != QStringLiteral("TEST")) {
        // The busy sign stays on until the look-up's completion calls ServerHideBusy.
        FAccess->ShowBusy(true);
        StartTeacherLookUp();
    } else {
        ButtonProvaClick();
    }
}

void TFormDom::LaunchConnThread() {
    TSharedState& s = Shared();
    if (s.ServerAddress.get() == NoAddress)
        return;
    // The address entries are usable only for the school access; the teacher access takes its
    // address from the look-up.
    const bool school = !s.RemoteAccess;
    FWelcome->SetActionEnabled(TWelcomeAction::ServerAddressByHand, school);
    FWelcome->SetActionEnabled(TWelcomeAction::ServerAddressByQR, school);
    // Picture 0 is the not-connected one, the same one AggiornaLabel shows when the link drops.
    FWelcome->ShowConnectPicture(0);
    FWelcome->show();
    FAccess->hide();
    FWelcome->SetStatusLine(StatusLine(Tx().StatusConnecting));
    FClient->setHost(s.ServerAddress);
    // A port outside 1..65535 (a bad look-up answer) becomes 0, which never connects.
    bool ok = false;
    // An empty or non-numeric port fails toUInt and also gives 0; "70000" gives 0, while "8080"
    // passes unchanged.
    const uint port = s.ServerPort.get().toUInt(&ok);
    FClient->setPort(ok && port <= 65535 ? static_cast<quint16>(port) : 0);
    FAccess->ShowBusy(true);
    // The CONN worker reports back through AggiornaLabel and ServerConnectProblem.
    StartWorker(TServerAction::CONN);
    LayoutBackdrop();
}

void TFormDom::UseServerAddress(const QString& address) {
    TSharedState& s = Shared();
    s.ServerAddress.set(address);
    // Every address set here pairs with the school port, even one that arrives during the teacher
    // access.
    s.ServerPort.set(QString::number(Settings().SchoolPort));
    if (FDestroying || s.RemoteAccess)
        return; // stored for the next school access
    if (FConnWorker) {
        // One exchange at a time: the new attempt starts once the old worker has ended.
        FWelcome->SetStatusLine(StatusLine(Tx().StatusConnecting));
        // Only one handler is attached per worker, so several addresses arriving while it stops
        // lead to a single relaunch, and that relaunch reads the latest address from the shared
        // state.
        if (!FReconnectPending) {
            FReconnectPending = true;
            connect(FConnWorker, &QObject::destroyed, this, [this] {
                FReconnectPending = false;
                if (!FDestroying)
                    LaunchConnThread();
            });
        }
        // Stop only asks the worker to end; the new attempt waits for its destroyed signal.
        FConnWorker->Stop();
        return;
    }
    // No attempt in course (and no link: the address entries are off while connected).
    if (!s.IsConnected)
        LaunchConnThread();
}

// isConn tells whether the link is up; isDisp whether a test can be requested.
void TFormDom::AggiornaLabel(bool isConn, bool isDisp) {
    TSharedState& s = Shared();
    // A lost link brings the worker back to connecting: the line says so again.
    FWelcome->SetStatusLine(StatusLine(isConn ? Tx().StatusConnected : Tx().StatusConnecting));
    // Prompt 1 is for a live link and prompt 0 for no link.
    FWelcome->SetPrompt(DisplayText(Tx().StatusPrompt[isConn ? 1 : 0]));
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, isDisp);
    FWelcome->SetActionEnabled(TWelcomeAction::ServerAddressByHand, !isConn);
    FWelcome->SetActionEnabled(TWelcomeAction::ServerAddressByQR, !isConn);
    // The example test can be chosen only without a link.
    FAccess->SetExampleTestAvailable(!isConn);
    SetExchangeControlEnabled(TWelcomeAction::ClearFiles, isConn);
    SetExchangeControlEnabled(TWelcomeAction::Recovery, isConn);
    // UseServerAddress and ButtonClearFilesClick read this flag to decide whether to connect or to
    // ask the server.
    s.IsConnected = isConn;
    // Picture 3 marks a teacher access link, 2 a school link, 0 no link.
    FWelcome->ShowConnectPicture(isConn ? (s.RemoteAccess ? 3 : 2) : 0);
    FTest->ShowConnPicture(isConn ? 1 : 0);
    // The menu captions follow their buttons.
    FWelcome->SyncMenuCaptions();
}

void TFormDom::ServerConnectProblem(TConnectProblem problem) {
    FWelcome->SetConnectProblem(problem);
}

// --- the test request

void TFormDom::ButtonRichiediClick() {
    // One request at a time: the button stays off while the name is asked and the test travels; the
    // failure outcomes turn it on again.
    const bool wasEnabled = FWelcome->ActionEnabled(TWelcomeAction::TestRequest);
    // The earlier state is captured first so that a cancelled name does not switch on a button
    // that was off.
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, false);
    const QPointer<TFormDom> self(this);
    // giveBack restores the button only when the request ends before reaching the server: name
    // refused or local test not loadable.
    const auto giveBack = [self, wasEnabled] {
        if (self)
            self->SetExchangeControlEnabled(TWelcomeAction::TestRequest, wasEnabled);
    };
    // self is not checked inside: AskCandidateName runs this callback only while the window still
    // exists.
    AskCandidateName([self, giveBack] {
        TSharedState& s = Shared();
        if (!s.OfflineMode) {
            // Online, the button stays off; the server outcomes below decide whether it comes
            // back.
            self->StartWorker(TServerAction::REQU);
            return;
        }
        // A local test: the files of the current test code.
        RecomputeTestFilePaths();
        if (!LoadTestFile()) {
            giveBack();
            ShowErrorBox(FormatText(Tx().MsgListFileBad, {s.TestFilePath}));
            return;
        }
        self->PrepareTestScreen();
        // Unlike ServerOpenTestScreen, no save or keep-alive timer is started for a local test.
        s.CurrentQuestion = 1;
        self->Inizializza(1);
        self->ShowDomanda();
        self->TestOpened(false);
    }, giveBack);
}

// Reads the loaded test's settings, so it must follow a successful LoadTestFile.
void TFormDom::PrepareTestScreen() {
    const TTestModel& test = Test();
    FTest->ShowTimingControls(test.Timed, test.WholeTestTimed);
    FTest->ShowQuestionStrip(test.FreeNavigation);
}

void TFormDom::TimerKeepAlive() {
    // Offline tests have no server to keep alive.
    if (!Shared().OfflineMode)
        StartWorker(TServerAction::ALIVE);
}

// --- outcomes of the exchange workers

void TFormDom::ServerHideBusy() {
    FAccess->ShowBusy(false);
}

void TFormDom::ServerTestAlreadyPerformed() {
    // A test already performed leaves the request button off, unlike the failure outcomes below,
    // which switch it on again.
    ShowWarningBox(Tx().MsgTestAlreadyPerformed);
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, false);
}

void TFormDom::ServerTestReceptionFailed() {
    ShowErrorBox(Tx().MsgTestReceiveError);
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, true);
}

void TFormDom::ServerTestNotOnServer() {
    ShowWarningBox(Tx().MsgTestNotOnServer);
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, true);
}

void TFormDom::ServerTestWrongFormat() {
    ShowErrorBox(Tx().MsgBadTestFormat);
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, true);
}

void TFormDom::ServerOpenTestScreen(bool resumed) {
    TSharedState& s = Shared();
    PrepareTestScreen();
    // A new test starts at question 1; a resumed one continues at the question held in the shared
    // state.
    if (!resumed) {
        s.CurrentQuestion = 1;
        Inizializza(1);
        ShowDomanda();
    } else {
        Inizializza(s.CurrentQuestion);
        ShowDomanda();
        // Strip columns are 0-based: question 3 is column 2, and it is selected only if the strip
        // has that cell.
        const int column = s.CurrentQuestion - 1;
        if (FTest->HasStripCell(column))
            FTest->SelectByProgram(column);
    }
    // Both timers start only for a test opened through the server.
    TimerSalvaTemp->start();
    TimerAlive->start();
    TestOpened(resumed);
}

void TFormDom::ServerSendAttempt(int attempt) {
    FEsitoInvio->ShowSendAttempt(attempt);
}

void TFormDom::ServerSendOutcome(bool delivered) {
    // The exam guard is told that sending is over whatever the outcome.
    if (FExam)
        FExam->SendingOver();
    FEsitoInvio->ShowSendingOutcome(
        delivered, DisplayText(delivered ? Tx().MsgAnswersSent
                                         : FormatText(Tx().MsgAnswersSavedLocally, {Shared().TestCode})));
}

void TFormDom::ServerClearOutcome(bool allowed) {
    if (allowed)
        ClearServiceFiles();
    else
        ShowWarningBox(Tx().MsgDeleteNotEnabled);
}

void TFormDom::ServerCloseOutcome(bool allowed, bool disconnectFailed) {
    // The leave is stored before either branch, so a refusal also resets it to false.
    Shared().ClosingAllowed = allowed;
    if (!allowed) {
        ShowWarningBox(Tx().MsgExitNotAllowed);
        return;
    }
    if (disconnectFailed) {
        // The window closes only after the warning is dismissed; the keep-alive stops first so
        // that no further exchange starts.
        const QPointer<TFormDom> self(this);
        ShowWarningBox(Tx().MsgDisconnectError, [self] {
            if (!self)
                return;
            self->TimerAlive->stop();
            self->close();
        });
        return;
    }
    close();
}
