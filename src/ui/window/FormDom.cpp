#include "window/FormDom.h"

#include "window/AccessScreen.h"
#include "window/ExamGuard.h"
#include "window/FormDomUpdate.h"
#include "dialogs/Dialogs.h"
#include "cards/OverlayPanels.h"
#include "look/Pictures.h"
#include "scan/QrScan.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "look/LookStyle.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "base/SharedState.h"
#include "base/ProgramLaunch.h"
#include "net/Connection.h"
#include "net/ServerThread.h"
#include "service/RemoteAccess.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"
#include "settings/QuitPassword.h"
#include "settings/Settings.h"
#include "settings/SettingsFiles.h"
#include "settings/StringCipher.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>

namespace {
// How long the window's destruction waits for running server workers.
constexpr int WorkerShutdownMs = 3000;
} // namespace

TFormDom::TFormDom(QWidget* parent)
    : QWidget(parent),
      FWelcome([this] { return new TWelcomePanel(RectangleOverlay); },
               [this](TWelcomePanel* w) { SetUpWelcome(w); }),
      FTest([this] { return new TTestScreen(this); }, [this](TTestScreen* t) { SetUpTestScreen(t); }),
      FConferma([this] { return new TConfirmPanel(this); },
                [this](TConfirmPanel* c) {
                    SetUpCard(c);
                    c->ApplyTexts(Tx());
                }),
      FWarning([this] { return new TWarningPanel(this); },
               [this](TWarningPanel* c) {
                   SetUpCard(c);
                   c->ApplyTexts(Tx());
               }),
      FEsito([this] { return new TResultPanel(this); },
             [this](TResultPanel* c) {
                 SetUpCard(c);
                 c->ApplyTexts(Tx());
             }),
      FEsitoInvio([this] { return new TSendPanel(this); }, [this](TSendPanel* c) { SetUpSendPanel(c); }),
      FInfo([this] { return new TInfoPanel(this); },
            [this](TInfoPanel* c) {
                SetUpCard(c);
                c->ApplyTexts(Tx(), VersionLine());
            }),
      FQR([this] { return new TQrPanel(this); },
          [this](TQrPanel* c) {
              SetUpCard(c);
              c->ApplyTexts(Tx());
          }),
      FNotice([this] { return new TExamNoticePanel(this); },
              [this](TExamNoticePanel* c) {
                  SetUpCard(c);
                  c->ApplyTexts(Tx());
              }) {
    setObjectName(QStringLiteral("FormDom"));
    ApplyWindowGround(this);
    resize(DesignWidth, DesignHeight);
    FClient = std::make_unique<TClientConnection>();
    // Texts and states change many times while the window is set up: lay it out once, at the end.
    FCreating = true;
    BuildScreens();
    ConnectHandlers();
    SetDialogParentWindow(this);
    FormCreate();
    FCreating = false;
    LayoutBackdrop();
}

TFormDom::~TFormDom() {
    FormDestroy();
}

void TFormDom::SetExamMode(bool on) {
    if (!on || FExam)
        return;
    FExam = new TExamGuard(this, [this](bool make) { return make ? FNotice.get() : FNotice.IfMade(); });
    FExam->LockWindow();
    // Nothing outside the client is started for the rest of the run: no link, no installer.
    SetOutsideProgramsAllowed(false);
    // A new server address is taken in place: the client never ends by its own choice.
    FScan->SetAddressInPlace(true);
}

void TFormDom::TestOpened(bool resumed, bool example) {
    if (!example)
        FTestOpenedThisRun = true;
    if (FExam)
        FExam->TestStarted(resumed);
    else if (!resumed)
        RemoveEarlierLeaveLog(Shared().AnswersFilePath.get());
}

bool TFormDom::HoldForQuitPassword() {
    // After a test the window closes as it always did; the practice test is no test of the school's.
    if (!FExam || FTestOpenedThisRun || FQuitPasswordGiven)
        return false;
    if (QuitPasswordInForce() == TQuitPasswordSetting::None)
        return false;
    if (FAskingQuitPassword)
        return true;
    FAskingQuitPassword = true;
    const QPointer<TFormDom> self(this);
    Dialogs().AskPassword(Tx().QryQuitPasswordTitle, Tx().QryQuitPasswordPrompt,
                          [self](bool accepted, const QString& typed) {
                              if (!self)
                                  return;
                              self->FAskingQuitPassword = false;
                              if (!accepted) {
                                  ShowWarningBox(Tx().MsgQuitPasswordCancelled);
                                  return;
                              }
                              if (!QuitPasswordMatches(Settings().ExamQuitPassword, typed)) {
                                  ShowWarningBox(Tx().MsgQuitPasswordWrong);
                                  return;
                              }
                              self->FQuitPasswordGiven = true;
                              // On as any close goes: through the class server where it must.
                              self->close();
                          });
    return true;
}

void TFormDom::ShowLeaves() {
    if (!FExam)
        return;
    const TLeaveTotals totals = FExam->TotalsFor(Shared().AnswersFilePath.get());
    const QString count = QString::number(totals.Count);
    const QString away = LeaveLengthText(totals.TotalMs);
    if (FEsito.IfMade())
        FEsito->ShowLeaves(count, away);
    if (FEsitoInvio.IfMade())
        FEsitoInvio->ShowLeaves(FormatText(Tx().MsgExamLeavesSummary, {count, away}));
    const QString noticed = NoticedText(totals.Noticed);
    if (FEsito.IfMade())
        FEsito->ShowNoticed(noticed);
    if (FEsitoInvio.IfMade())
        FEsitoInvio->ShowNoticed(noticed);
    if (noticed.isEmpty())
        return;
    // The sending panel when it is up (an alert already), else the result.
    FExam->SayNoticed([this]() -> QWidget* {
        if (FEsitoInvio.IfMade() && FEsitoInvio->isVisible())
            return FEsitoInvio->NoticedLabel();
        if (FEsito.IfMade() && FEsito->isVisible())
            return FEsito->NoticedLabel();
        return nullptr;
    }, noticed);
}

// What the access screen shows: the dark background with the access screen and the close button. The
// welcome panel (on the background), the test screen (beneath) and the cards (above) are made when
// first needed.
void TFormDom::BuildScreens() {
    RectangleOverlay = new QFrame(this);
    RectangleOverlay->setObjectName(QStringLiteral("RectangleOverlay"));
    SetSurface(RectangleOverlay, TSurface::Backdrop);
    FAccess = new TAccessScreen(RectangleOverlay);
    LayoutChiudi = new QFrame(RectangleOverlay);
    LayoutChiudi->setObjectName(QStringLiteral("LayoutChiudi"));
    auto* closeSys = new QPushButton(LayoutChiudi);
    NameControl(closeSys, QStringLiteral("ButtonMobileChiudiSys"));
    closeSys->setProperty("flat", true);
    closeSys->setIcon(PictureIcon(QStringLiteral("close")));
    closeSys->setIconSize({28, 28});
    ButtonMobileChiudiSys = closeSys;
    auto* lc = new QHBoxLayout(LayoutChiudi);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->addWidget(closeSys);

    RectangleOverlay->installEventFilter(this);

    TimerDomanda = new QTimer(this);
    TimerDomanda->setObjectName(QStringLiteral("TimerDomanda"));
    TimerAlive = new QTimer(this);
    TimerAlive->setObjectName(QStringLiteral("TimerAlive"));
    TimerRispondi = new QTimer(this);
    TimerRispondi->setObjectName(QStringLiteral("TimerRispondi"));
    TimerSalvaTemp = new QTimer(this);
    TimerSalvaTemp->setObjectName(QStringLiteral("TimerSalvaTemp"));

    ActionAggiorna = new QAction(this);
    ActionAggiorna->setObjectName(QStringLiteral("ActionAggiorna"));
    ActionAggiorna->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionAggiorna);

    FUpdate = new TUpdateControl(this);
}

void TFormDom::ConnectHandlers() {
    connect(TimerDomanda, &QTimer::timeout, this, &TFormDom::TimerDomandaTimer);
    connect(TimerAlive, &QTimer::timeout, this, &TFormDom::TimerKeepAlive);
    connect(TimerRispondi, &QTimer::timeout, this, &TFormDom::TimerRispondiTimer);
    connect(TimerSalvaTemp, &QTimer::timeout, this, &TFormDom::TimerSalvaTempTimer);
    connect(ActionAggiorna, &QAction::triggered, this, &TFormDom::AggiornaExecute);

    connect(FAccess, &TAccessScreen::AccessModeClicked, this, &TFormDom::ButtonAccessModeClick);
    connect(FAccess, &TAccessScreen::ExampleTestRequested, this, &TFormDom::ButtonProvaClick);
    connect(FAccess, &TAccessScreen::InfoRequested, this, &TFormDom::ButtonInfoWelClick);
    connect(FAccess, &TAccessScreen::LanguageChosen, this, &TFormDom::ComboBoxLangChange);

    connect(static_cast<QPushButton*>(ButtonMobileChiudiSys), &QPushButton::clicked, this,
            &TFormDom::ButtonMobileChiudiClick);
}

// The welcome panel as the window's start leaves it (see FormCreate), in the place among its siblings
// and in the focus chain it had when the window built it with the access screen.
void TFormDom::SetUpWelcome(TWelcomePanel* welcome) {
    welcome->stackUnder(LayoutChiudi);
    // Its controls go back between the access screen's and the close button in the tab order, as
    // they stood when the window made them all at once.
    QWidget* before = ButtonMobileChiudiSys->previousInFocusChain();
    while (before != this && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    QList<QWidget*> controls;
    for (QWidget* w = welcome->nextInFocusChain(); w != welcome && welcome->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus)
            controls.append(w);
    for (QWidget* control : controls) {
        QWidget::setTabOrder(before, control);
        before = control;
    }
    welcome->installEventFilter(this);
    connect(welcome, &TWelcomePanel::Resized, this, &TFormDom::LayoutBackdrop);
    connect(welcome, &TWelcomePanel::TestRequested, this, &TFormDom::ButtonRichiediClick);
    connect(welcome, &TWelcomePanel::InfoRequested, this, &TFormDom::ButtonInfoWelClick);
    connect(welcome, &TWelcomePanel::RecoveryRequested, this, &TFormDom::ButtonRiinviaClick);
    connect(welcome, &TWelcomePanel::ServerAddressByHandRequested, this, &TFormDom::ButtonChangeLocalIPClick);
    connect(welcome, &TWelcomePanel::ServerAddressByQRRequested, this, &TFormDom::ButtonQRScanClick);
    connect(welcome, &TWelcomePanel::ClearFilesRequested, this, &TFormDom::ButtonClearFilesClick);
    // FormCreate's steps 3, 7, 13 and 14 for the panel (the status line is shown from the panel's
    // start): the QR entry's caption follows its button, nothing to request or clear yet, the
    // address may be typed, the menu closed.
    welcome->SyncMenuCaptions();
    SetExchangeControlEnabled(TWelcomeAction::TestRequest, false);
    welcome->SetActionEnabled(TWelcomeAction::ServerAddressByHand, true);
    SetExchangeControlEnabled(TWelcomeAction::ClearFiles, false);
    welcome->SetMenuExpanded(false);
    SetExchangeControlEnabled(TWelcomeAction::Recovery, false);
    welcome->hide();
    welcome->ApplyTexts(Tx(), Shared().CurrentLanguage);
    welcome->SyncMenuCaptions();
}

void TFormDom::SetUpTestScreen(TTestScreen* test) {
    // Beneath the background, which hides it until a test opens.
    test->stackUnder(RectangleOverlay);
    test->AttachTimers(TimerDomanda, TimerRispondi);
    test->AttachCards(FConferma, FWarning);
    test->AttachWarningShown(&WarningShown);
    connect(test, &TTestScreen::WorkerRequested, this, &TFormDom::StartWorker);
    connect(test, &TTestScreen::TestEnded, this, &TFormDom::TestEnded);
    connect(test, &TTestScreen::CloseRequested, this, &TFormDom::ButtonMobileChiudiClick);
    test->HideAllParts();
    test->ApplyTexts(Tx(), Shared().CurrentLanguage);
    test->setGeometry(rect());
    test->show();
}

void TFormDom::SetUpCard(TOverlayPanel* card) {
    card->hide();
    card->installEventFilter(this);
}

void TFormDom::SetUpSendPanel(TSendPanel* card) {
    SetUpCard(card);
    connect(card, &TSendPanel::CloseRequested, this, &TFormDom::Chiudi);
    connect(card, &TSendPanel::ResendRequested, this, &TFormDom::ButtonInviaClick);
    card->ApplyTexts(Tx());
}

std::vector<TOverlayPanel*> TFormDom::MadeCards() const {
    std::vector<TOverlayPanel*> cards;
    for (TOverlayPanel* card : {static_cast<TOverlayPanel*>(FEsito.IfMade()),
                                static_cast<TOverlayPanel*>(FEsitoInvio.IfMade()),
                                static_cast<TOverlayPanel*>(FConferma.IfMade()),
                                static_cast<TOverlayPanel*>(FWarning.IfMade()),
                                static_cast<TOverlayPanel*>(FInfo.IfMade()), static_cast<TOverlayPanel*>(FQR.IfMade()),
                                static_cast<TOverlayPanel*>(FNotice.IfMade())})
        if (card)
            cards.push_back(card);
    return cards;
}

void TFormDom::FormCreate() {
    TSharedState& s = Shared();
    // The start-up steps in their fixed order; steps done where a part is built name that place.
    // Caption.
    setWindowTitle(s.AppCaption);
    // The tables of controls addressed by index are filled as the pages are built; the QR entry's
    // caption colour follows its button (SetUpWelcome); the test screen's parts and the overlays
    // start hidden (SetUpTestScreen, SetUpCard).
    // Timers: intervals set, all stopped.
    TimerDomanda->setInterval(1000);
    TimerAlive->setInterval(5000);
    TimerRispondi->setInterval(2000);
    TimerSalvaTemp->setInterval(30000);
    TimerDomanda->stop();
    TimerAlive->stop();
    TimerRispondi->stop();
    TimerSalvaTemp->stop();
    // Nothing to request yet (SetUpWelcome); the example test is available.
    FAccess->SetExampleTestAvailable(true);
    // No link to a class server until the student asks for one.
    s.OfflineMode = true;
    // The update command (the send panel and the test screen set up their own parts).
    ActionAggiorna->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_8));
    // The update's busy indicator stopped and out of sight (the access screen starts so).
    // The overlay layer shown (show() on a shown child would still polish and lay out its whole tree).
    if (RectangleOverlay->isHidden())
        RectangleOverlay->show();
    // Side menu closed and the welcome panel hidden (SetUpWelcome); the access screen shown.
    if (FAccess->isHidden())
        FAccess->show();
    // No question in course.
    s.CurrentQuestion = 0;
    // Texts, then the stored language in the selector (which applies it again unless Italian).
    MostraTestiControlli();
    for (int item = 0; item < 3; ++item) {
        if (LanguageOfItem(item) == s.CurrentLanguage) {
            FAccess->SelectLanguageItem(item);
            break;
        }
    }
    // QR decoder and application events.
    CreateScanManager();
    // The last-minute warning not yet given; no teacher profile to pick until they are read (the
    // access screen starts with its list off).
    WarningShown = false;
    // Cipher and workstation identity.
    FCipher = std::make_unique<TStringCipher>(Settings().CipherPassPhrase);
    EstablishIdentity(*FCipher);
    // Teacher profiles, the first entry chosen.
    if (LeggiDocProFile())
        FAccess->SetTeacherProfiles(Profiles().ProfileItems);
    // The access screen's error lines empty.
    FAccess->ClearErrors();
    // No server address known yet: the mask the status line shows.
    s.ServerAddress.set(QStringLiteral("*.*.*.*"));
    // Never smaller than the screen's work area allows.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setMinimumSize(qMin(width(), area.width()), qMin(height(), area.height()));
    }
}

void TFormDom::FormShow() {
    ButtonMobileChiudiSys->hide();
    if (TTestScreen* test = FTest.IfMade())
        test->HideMobileClose();
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (height() > area.height() || width() > area.width())
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    FAccess->TakeLayoutFractions();
    FAccess->HideTestButton();
}

void TFormDom::FormDestroy() {
    FDestroying = true;
    for (QTimer* t : {TimerDomanda, TimerAlive, TimerRispondi, TimerSalvaTemp})
        t->stop();
    // The scan watches this window's events: it goes while the window is still whole, not from
    // inside the destruction of its widgets, which sends events of its own.
    delete FScan;
    FScan = nullptr;
    // No worker may touch the window or the connection once they are gone.
    EndTeacherLookUp();
    FClient->close();
    if (!TServerThread::ShutdownAll(WorkerShutdownMs)) {
        // A worker still runs: it keeps the connection object, which is left to the process.
        (void)FClient.release();
    }
    SetDialogParentWindow(nullptr);
}

void TFormDom::PanelAccessResize() {
    FAccess->PanelAccessResize();
}

void TFormDom::ButtonExpandClick() {
    FWelcome->ButtonExpandClick();
}

bool TFormDom::MenuExpanded() const {
    return FWelcome.IfMade() && FWelcome->MenuExpanded();
}

void TFormDom::Chiudi() {
    close();
}

bool TFormDom::MustAskServerToClose() const {
    const TSharedState& s = Shared();
    return FClient && FClient->isOpen() && !s.ClosingAllowed && !s.OfflineMode;
}

void TFormDom::ButtonMobileChiudiClick() {
    if (FExam && FExam->RefuseClose())
        return;
    if (HoldForQuitPassword())
        return;
    if (MustAskServerToClose())
        StartWorker(TServerAction::DISC);
}

void TFormDom::closeEvent(QCloseEvent* event) {
    // Exam mode first: while a test is in course no close goes anywhere, not even to the server.
    if (FExam && FExam->RefuseClose()) {
        event->ignore();
        return;
    }
    // Then, before any test, the school's quit password where one is set.
    if (HoldForQuitPassword()) {
        event->ignore();
        return;
    }
    if (MustAskServerToClose()) {
        // The DISC exchange closes the window again once the server allows it.
        event->ignore();
        StartWorker(TServerAction::DISC);
        return;
    }
    event->accept();
}

void TFormDom::StartWorker(TServerAction action) {
    ServerThread = TServerThread::Create(FClient.get(), action, this, this);
    if (action == TServerAction::CONN)
        FConnWorker = ServerThread;
    // One exchange that can load a test or delete files at a time: the controls that would start
    // another stay off until this one has ended. A worker is freed on this thread once it is through
    // (its outcome has run by then), never before this connection is made.
    // Exam mode lets the window close once the answers are sent or saved; a sending worker that ends
    // without its outcome step ends the wait as well.
    if (FExam && action == TServerAction::CONNSEND)
        connect(ServerThread, &QObject::destroyed, FExam, &TExamGuard::SendingOver);
    if (action == TServerAction::REQU || action == TServerAction::REPR || action == TServerAction::CLFI) {
        ++FLoadingExchanges;
        ApplyExchangeControls();
        connect(ServerThread, &QObject::destroyed, this, [this] {
            --FLoadingExchanges;
            ApplyExchangeControls();
        });
    }
}

void TFormDom::SetExchangeControlEnabled(TWelcomeAction control, bool enabled) {
    FWantedEnabled[control] = enabled;
    FWelcome->SetActionEnabled(control, enabled && FLoadingExchanges == 0);
}

void TFormDom::ApplyExchangeControls() {
    TWelcomePanel* welcome = FWelcome.IfMade();
    if (!welcome)
        return;
    for (const auto& [control, wanted] : FWantedEnabled)
        welcome->SetActionEnabled(control, wanted && FLoadingExchanges == 0);
    welcome->SyncMenuCaptions();
}

void TFormDom::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TFormDom::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutBackdrop();
}

bool TFormDom::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        if (watched == FWelcome.IfMade())
            QMetaObject::invokeMethod(this, &TFormDom::LayoutBackdrop, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, &TFormDom::LayoutOverlays, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Hidden panels are placed when they are shown (see eventFilter): measuring their texts costs more
// than anything else the window does at start.
void TFormDom::LayoutBackdrop() {
    if (FCreating)
        return;
    const QRect all = rect();
    if (TTestScreen* test = FTest.IfMade())
        test->setGeometry(all);
    RectangleOverlay->setGeometry(all);
    FAccess->setGeometry(RectangleOverlay->rect());
    if (FWelcome.IfMade() && !FWelcome->isHidden()) {
        const int w = FWelcome->MenuExpanded() ? TWelcomePanel::ExpandedWidth : TWelcomePanel::CollapsedWidth;
        const int h = qMin(FWelcome->PreferredHeight(), qMax(0, all.height() - 40));
        FWelcome->setGeometry((all.width() - w) / 2, qMax(20, (all.height() - h) / 2), w, h);
    }
    const QSize closeSize = LayoutChiudi->sizeHint();
    LayoutChiudi->setGeometry(all.width() - closeSize.width() - 8, 8, closeSize.width(), closeSize.height());
    LayoutOverlays();
}

void TFormDom::LayoutOverlays() {
    if (FCreating)
        return;
    const QRect all = rect();
    auto cardRect = [&all](const TOverlayPanel* p) {
        const int w = qMin(p->PreferredWidth(), all.width() - 32);
        const int h = qMin(p->PreferredHeight(w), all.height() - 32);
        return QSize(qMax(0, w), qMax(0, h));
    };
    for (TOverlayPanel* p : {static_cast<TOverlayPanel*>(FConferma.IfMade()),
                             static_cast<TOverlayPanel*>(FWarning.IfMade()), static_cast<TOverlayPanel*>(FInfo.IfMade()),
                             static_cast<TOverlayPanel*>(FQR.IfMade()), static_cast<TOverlayPanel*>(FNotice.IfMade())}) {
        if (!p || p->isHidden())
            continue;
        const QSize size = cardRect(p);
        int y = (all.height() - size.height()) / 2;
        if (p->Placement() == TOverlayPanel::AboveNavBar && FTest.IfMade())
            y = all.height() - FTest.IfMade()->NavBarHeight() - size.height() - 24;
        else if (p->Placement() == TOverlayPanel::Top)
            y = 16;
        p->setGeometry((all.width() - size.width()) / 2, qMax(16, y), size.width(), size.height());
    }
    // The result and the sending outcome stack in the middle of the window.
    const bool showResult = FEsito.IfMade() && !FEsito->isHidden();
    const bool showSend = FEsitoInvio.IfMade() && !FEsitoInvio->isHidden();
    const QSize result = showResult ? cardRect(FEsito) : QSize(0, 0);
    const QSize send = showSend ? cardRect(FEsitoInvio) : QSize(0, 0);
    const int gap = 16;
    const int total = result.height() + send.height() + (showResult && showSend ? gap : 0);
    int y = qMax(16, (all.height() - total) / 2);
    if (showResult) {
        FEsito->setGeometry((all.width() - result.width()) / 2, y, result.width(), result.height());
        y += result.height() + gap;
    }
    if (showSend)
        FEsitoInvio->setGeometry((all.width() - send.width()) / 2, y, send.width(), send.height());
    for (TOverlayPanel* card : MadeCards())
        card->raise();
}

// --- texts and languages

void TFormDom::MostraTestiControlli() {
    const TTextTable& t = Tx();
    const int language = Shared().CurrentLanguage;
    // Parts not made yet take the texts when they are.
    if (TTestScreen* test = FTest.IfMade())
        test->ApplyTexts(t, language);
    if (FConferma.IfMade())
        FConferma->ApplyTexts(t);
    FAccess->ApplyTexts(t, language);
    if (FWelcome.IfMade())
        FWelcome->ApplyTexts(t, language);
    if (FInfo.IfMade())
        FInfo->ApplyTexts(t, VersionLine());
    if (FQR.IfMade())
        FQR->ApplyTexts(t);
    if (FEsito.IfMade())
        FEsito->ApplyTexts(t);
    if (FEsitoInvio.IfMade())
        FEsitoInvio->ApplyTexts(t);
    if (FWarning.IfMade())
        FWarning->ApplyTexts(t);
    if (FNotice.IfMade())
        FNotice->ApplyTexts(t);
    ButtonMobileChiudiSys->setAccessibleName(t.CapClose);
    LayoutBackdrop();
}

QString TFormDom::VersionLine() const {
    const TSharedState& s = Shared();
    QString line = Tx().CapVersionPrefix + s.FileVersionText + WordSizeText();
    if (s.IsBetaVersion)
        line += Tx().CapBetaSuffix;
    return line;
}

void TFormDom::ComboBoxLangChange() {
    const int language = LanguageOfItem(FAccess->SelectedLanguageItem());
    Shared().CurrentLanguage = static_cast<uint8_t>(language);
    LoadLanguageTexts(language);
    MostraTestiControlli();
    if (FAccess->RenameNoTeacherEntry(Tx().CapChooseTeacher) && !Profiles().ProfileItems.isEmpty())
        Profiles().ProfileItems[0] = Tx().CapChooseTeacher;
    WriteLanguageFile(language);
}

bool TFormDom::LeggiDocProFile() {
    return ReadProfileFile(Shared().ProRemoteFilePath, *FCipher, Tx().CapChooseTeacher, Profiles());
}

// --- the server address by hand and by QR code

void TFormDom::ButtonChangeLocalIPClick() {
    FScan->ChangeServerLocalIP();
}

void TFormDom::ButtonQRScanClick() {
    FScan->ButtonQRScanClick();
}

void TFormDom::CreateScanManager() {
    // The QR decoder, the camera view and the application events that switch the camera off; a new
    // address closes the program, or in exam mode takes effect in place.
    if (FScan)
        return;
    FScan = new TQrScan(this, [this] { return FQR.get(); });
    connect(FScan, &TQrScan::AddressStored, this, [this](const QString& address) {
        if (FExam)
            UseServerAddress(address);
        else
            close();
    });
}
