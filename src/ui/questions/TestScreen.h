// The test screen: header strip, question strip, instruction line, the question pages, the
// navigation bar with time and answer button, and the question's picture in the bottom-right corner.
// It runs a test with a TTestRun (the rules without widgets) and puts its answers on screen; the
// window opens it and takes over at the end (result, sending) and for the server exchanges.
#pragma once

#include "content/PictureStore.h"
#include "net/ServerThreadHost.h"
#include "run/TestRun.h"

#include <QElapsedTimer>
#include <QFrame>

#include <memory>

class QLabel;
class QPropertyAnimation;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QVariantAnimation;
class TConfirmPanel;
class TDimOverlay;
class TPageCOM;
class TPageEI;
class TPageORD;
class TPageVF;
class TQuestionPage;
class TWarningPanel;
struct TTextTable;

class TTestScreen : public QFrame {
    Q_OBJECT
public:
    explicit TTestScreen(QWidget* parent = nullptr);
    ~TTestScreen() override;

    void ApplyTexts(const TTextTable& t, int language);
    // The window's timers and cards; the screen drives them while a test runs.
    void AttachTimers(QTimer* timerDomanda, QTimer* timerRispondi);
    void AttachCards(TConfirmPanel* conferma, TWarningPanel* warning);
    // The window's flag that the last-minute warning has been shown in this program run.
    void AttachWarningShown(bool* warningShown);

    // The time controls as a test opens: shown only when timed, captioned for the timing mode.
    void ShowTimingControls(bool timed, bool wholeTestTimed);
    // The question strip: shown, and enabled only when the test allows free navigation.
    void ShowQuestionStrip(bool freeNavigation);
    // The confirm/skip card or the last-minute warning lies over the question.
    bool CardOpen() const;
    // The picture panel back to its square: side = navigation bar height, at the right end, level
    // with the bar's top.
    void PlacePictureSquare();

    // --- presentation
    // Opens the screen for the loaded test at test position ndom.
    void Inizializza(int ndom);
    // Shows the question at CurrentQuestion.
    void CaricaDomanda();
    void FormResize();
    // Selects strip cell column as the program does (no answer is stored on the way).
    void SelectByProgram(int column);
    // The strip's selection rule and move (a click, or Enter on a cell).
    bool TMSFMXGridDomandeSelectCell(int column);
    void TMSFMXGridDomandeSelectedCell(int column);
    // The page of the question on screen (null for a kind without a page).
    TQuestionPage* CurrentPage() const;
    TPictureStore& Equations() { return TMSFMXBitmapContainerEq; }

    // --- flow
    void TimerDomandaTimer();
    void TimerRispondiTimer();
    void BitBtnRispondiClick();
    void ShowConfermaSalta();
    void HideConfermaSalta();
    void ButtonConfermaSaltaClick(int tag);
    void ProssimaDom(int flagConfer);
    void ShowWarningGlo();
    void HideWarningGlo();
    void ImageIMGMouseEnter();
    void ImageIMGMouseLeave();
    void ToggleClock();
    bool ClockHidden() const { return FClockHidden; }
    // The key sheet over the question, modal to this screen: no answer changes while it is open.
    // F1 or "?" opens it while nothing lies over the question; F1, Escape or "?" closes it wherever
    // the focus is, and gives the focus back.
    void ToggleKeySheet();
    QWidget* KeySheet() const { return FKeySheet; }
    bool KeySheetOpen() const;
    // The zoom of the question area (instruction, texts, options, items, keyword boxes) in percent
    // of the texts' own size, one of QuestionZoom::Steps; kept for this user between runs.
    int Zoom() const { return FZoom; }
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();

    TTestRun& Run() { return *FRun; }
    bool TestRunning() const { return FRunning; }
    // The screen is over: the result is shown (stops the flow's timers and closes the cards).
    void EndOfTest();

    // The connection picture of the header: 0 DISCONN, 1 CONN.
    void ShowConnPicture(int index);
    int ConnPictureIndex() const { return FConnPicture; }

    // Before any test: header, strip, instruction, pages, bar and picture hidden, the time bar in
    // percent.
    void HideAllParts();
    // The result takes the window: the pages, the instruction, the bar, the strip and the picture go.
    void HideQuestionArea();
    // The pages alone, under the result and sending cards.
    void HideQuestionPages();
    // The header's close button is for small touch screens only.
    void HideMobileClose();
    // Cards placed above the navigation bar keep clear of it.
    int NavBarHeight() const;
    // The strip has a cell for this column (0-based) once the test is laid out.
    bool HasStripCell(int column) const;

Q_SIGNALS:
    // An exchange with the server the flow asks for (SENDPERC after each question).
    void WorkerRequested(TServerAction action);
    // The test came to its end; the window shows the result and, online, sends the answers.
    void TestEnded(TTestEnd how, bool byTimeExpiry);
    // The header's close button was pressed.
    void CloseRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* LayoutTestInfo;
    QLabel* LabelMateria;
    QLabel* LabelNomeDoc;
    QLabel* LabelNomeStu;
    QLabel* LabelClasse;
    QLabel* ImageConn;
    QPushButton* ButtonMobileChiudi;
    QTableWidget* TMSFMXGridDomande;
    QFrame* PanelTextIstruz;
    QLabel* ImageTextIstruz;
    QLabel* StaticTextIstruz;
    QStackedWidget* PageControlDomande;
    TPageEI* TabSheetEI;
    TPageVF* TabSheetVF;
    TPageORD* TabSheetORD;
    TPageCOM* TabSheetCOM;
    QWidget* TabSheetNone; // a kind this program cannot show
    QFrame* PanelNav;
    QLabel* LabelFissoTempo;
    QLabel* LabelTempo;
    QProgressBar* TMSFMXLEDBarTempo;
    // Hides and shows the time and its bar (Ctrl+T); the time runs on either way.
    QPushButton* ButtonNascondiTempo;
    // Opens the key sheet (F1).
    QPushButton* ButtonTasti;
    // Smaller and larger question texts (Ctrl+Minus, Ctrl+Plus).
    QPushButton* ButtonZoomMeno;
    QPushButton* ButtonZoomPiu;
    QPushButton* BitBtnRispondi;
    QVariantAnimation* ColorAnimationTempo;
    QFrame* PanelIMG;
    QLabel* ImageIMG;

    // Set only while the program itself selects a strip cell.
    bool SelectingByProgram = false;

    void BuildStrip();
    // Strip cell looks: 0 not treated, 1 current, 2 confirmed, 3 skipped.
    void ColourCell(int column, int look);
    void ColourTreatedCell(int k);
    void ShowTimeDisplay();
    void ShowQuestionPicture(const QByteArray& image);
    TQuestionPage* PageFor(uint8_t kind) const;
    void StartLastMinuteBlink();
    void ShowSaveError();
    void ApplyTickOutcome(const TTickOutcome& t);
    void ApplyEnd(TTestEnd how, bool byTimeExpiry);
    void FadeQuestionArea(bool dim);
    // The strip takes clicks and keys only with free navigation and nothing over the question: a card
    // belongs to the question on screen, and moving under it would record another question. The "?"
    // button likewise opens the key sheet only with nothing over the question (and closes it).
    void UpdateStripAccess();
    // The key sheet goes when the screen changes under it (a question shown, a card, the end), or
    // when the student closes it: then the focus goes back where it was.
    void CloseKeySheet(bool giveFocusBack);
    // The control that has the keyboard on this screen, as the sheet found it when it is open.
    QWidget* FocusOnScreen() const;
    // Where the focus goes once the cards are gone: the control it came from, else the question.
    void FocusQuestion(QWidget* preferred);
    // The time and its bar: shown when timed, unless the student hid them before the last minute.
    void ApplyClockVisibility();
    void ApplyClockTexts();
    void ApplyZoomTexts();
    // The zoom onto the fonts and pictures of the question area; the page on screen lays out again.
    void ApplyZoom();

    int FConnPicture = 0;
    TPictureStore TMSFMXBitmapContainerEq;
    std::unique_ptr<TTestRun> FRun;
    bool FRunning = false;
    bool FFreeNavigation = false;
    bool FLocalWarningShown = false;
    bool* FWarningShown = &FLocalWarningShown;
    QTimer* FTimerDomanda = nullptr;
    QTimer* FTimerRispondi = nullptr;
    TConfirmPanel* FConferma = nullptr;
    TWarningPanel* FWarning = nullptr;
    TDimOverlay* FDim = nullptr; // made when a card first opens
    QWidget* FFocusBeforeCard = nullptr;
    QPropertyAnimation* FPictureZoom = nullptr;
    bool FPictureZoomed = false;
    bool FSaveErrorOpen = false;
    int FLanguage = 0;
    bool FTimed = false;
    bool FClockHidden = false;
    QFrame* FKeySheet = nullptr;
    QWidget* FFocusBeforeSheet = nullptr;
    QShortcut* FSheetEscape = nullptr; // on only while the sheet is open
    int FZoom = 100;
    // The last minute's blink: a colour step every BlinkStepMs along ColorAnimationTempo's curve.
    static constexpr int BlinkStepMs = 66;
    QTimer* FBlinkTimer = nullptr;
    QElapsedTimer FBlinkClock;
};
