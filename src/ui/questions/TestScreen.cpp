#include "questions/TestScreen.h"

#include "cards/OverlayPanels.h"
#include "look/Announce.h"
#include "look/Pictures.h"
#include "look/LookStyle.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "look/Zoom.h"
#include "base/SharedState.h"
#include "content/DisplayMarkup.h"
#include "content/TestModel.h"
#include "run/AnswersFile.h"
#include "settings/SettingsFiles.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include "dialogs/Dialogs.h"
#include <QPointer>

namespace {
QLabel* NewLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
constexpr int NavHeight = 84;
constexpr int PictureZoomMs = 300;

// The zoom level is the student's own, like the language: a one-line file in the data folder.
QString ZoomFilePath() {
    const QString folder = Shared().DataFolder;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("TavrinCL_Zoom.inf");
}

int StoredZoom() {
    const QString path = ZoomFilePath();
    const std::optional<QString> line = path.isEmpty() ? std::nullopt : ReadFirstLine(path);
    bool ok = false;
    const int percent = line ? line->trimmed().toInt(&ok) : 0;
    return ok ? QuestionZoom::Nearest(percent) : 100;
}

// What the zoom enlarges: texts, labels, keyword boxes, the rows' grid and captioned markers. A part
// marked "zoomFixed" keeps its size with all it holds.
bool FollowsZoom(QWidget* w, const QWidget* root) {
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        if (p->property("zoomFixed").toBool())
            return false;
    return qobject_cast<QLabel*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<TMarkerButton*>(w);
}

// The font a widget had before any zoom is kept on it, so steps never add up rounding.
void ZoomFont(QWidget* w, qreal zoom) {
    QVariant base = w->property("zoomBaseFont");
    if (!base.isValid()) {
        base = w->font();
        w->setProperty("zoomBaseFont", base);
    }
    QFont f = base.value<QFont>();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * zoom);
    else if (f.pixelSize() > 0)
        f.setPixelSize(qRound(f.pixelSize() * zoom));
    if (f != w->font())
        w->setFont(f);
}
} // namespace

TTestScreen::TTestScreen(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("LayoutTestScreen"));
    FRun = std::make_unique<TTestRun>(Test(), Shared(), *FWarningShown, [] { return SaveAnswersFile(); });

    // Header strip: subject, teacher, class, student, connection.
    LayoutTestInfo = new QFrame(this);
    LayoutTestInfo->setObjectName(QStringLiteral("LayoutTestInfo"));
    SetSurface(LayoutTestInfo, TSurface::InfoBar);
    LabelMateria = NewLabel(QStringLiteral("LabelMateria"), LayoutTestInfo);
    SetFontDelta(LabelMateria, 2, true);
    LabelNomeDoc = NewLabel(QStringLiteral("LabelNomeDoc"), LayoutTestInfo);
    LabelClasse = NewLabel(QStringLiteral("LabelClasse"), LayoutTestInfo);
    LabelNomeStu = NewLabel(QStringLiteral("LabelNomeStu"), LayoutTestInfo);
    SetFontDelta(LabelNomeStu, 0, true);
    ImageConn = NewLabel(QStringLiteral("ImageConn"), LayoutTestInfo);
    ImageConn->setFixedSize(32, 32);
    ButtonMobileChiudi = new QPushButton(LayoutTestInfo);
    NameControl(ButtonMobileChiudi, QStringLiteral("ButtonMobileChiudi"));
    ButtonMobileChiudi->setProperty("flat", true);
    ButtonMobileChiudi->setIcon(PictureIcon(QStringLiteral("close")));
    auto* info = new QHBoxLayout(LayoutTestInfo);
    info->setContentsMargins(16, 8, 16, 10);
    info->setSpacing(18);
    info->addWidget(LabelMateria);
    info->addWidget(LabelNomeDoc);
    info->addWidget(LabelClasse);
    info->addStretch(1);
    info->addWidget(LabelNomeStu);
    info->addWidget(ImageConn);
    info->addWidget(ButtonMobileChiudi);

    // The question strip: one row, a cell per question.
    TMSFMXGridDomande = new QTableWidget(this);
    TMSFMXGridDomande->setObjectName(QStringLiteral("TMSFMXGridDomande"));
    SetSurface(TMSFMXGridDomande, TSurface::QuestionStrip);
    // Headers hidden before the row exists: a shown header measures its captions in bold.
    TMSFMXGridDomande->horizontalHeader()->hide();
    TMSFMXGridDomande->verticalHeader()->hide();
    TMSFMXGridDomande->setRowCount(1);
    TMSFMXGridDomande->horizontalHeader()->setDefaultSectionSize(40);
    TMSFMXGridDomande->verticalHeader()->setDefaultSectionSize(34);
    // A row, the scroll bar of a long test, and 2 px above and below for the focus ring.
    TMSFMXGridDomande->setFixedHeight(34 + 14 + 4);
    // The program colours the current question itself; a click or Enter asks to move (see the
    // selection rule), the arrow keys only move the keyboard's place along the strip.
    TMSFMXGridDomande->setSelectionMode(QAbstractItemView::NoSelection);
    TMSFMXGridDomande->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TMSFMXGridDomande->setTabKeyNavigation(false);
    TMSFMXGridDomande->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TMSFMXGridDomande->setFocusPolicy(Qt::StrongFocus);

    // Instruction line.
    PanelTextIstruz = new QFrame(this);
    PanelTextIstruz->setObjectName(QStringLiteral("PanelTextIstruz"));
    SetSurface(PanelTextIstruz, TSurface::InstructionStrip);
    ImageTextIstruz = NewLabel(QStringLiteral("ImageTextIstruz"), PanelTextIstruz);
    SetLabelPicture(ImageTextIstruz, QStringLiteral("info_dark"), {24, 24});
    StaticTextIstruz = NewLabel(QStringLiteral("StaticTextIstruz"), PanelTextIstruz);
    StaticTextIstruz->setWordWrap(true);
    SetFontDelta(StaticTextIstruz, 0, true);
    auto* istr = new QHBoxLayout(PanelTextIstruz);
    istr->setContentsMargins(16, 8, 16, 8);
    istr->setSpacing(10);
    istr->addWidget(ImageTextIstruz);
    istr->addWidget(StaticTextIstruz, 1);

    // The question pages; their tab headers are never shown.
    PageControlDomande = new QStackedWidget(this);
    PageControlDomande->setObjectName(QStringLiteral("PageControlDomande"));
    TabSheetEI = new TPageEI(PageControlDomande);
    TabSheetVF = new TPageVF(PageControlDomande);
    TabSheetORD = new TPageORD(PageControlDomande);
    TabSheetCOM = new TPageCOM(PageControlDomande);
    PageControlDomande->addWidget(TabSheetEI);
    PageControlDomande->addWidget(TabSheetVF);
    PageControlDomande->addWidget(TabSheetORD);
    PageControlDomande->addWidget(TabSheetCOM);
    TabSheetNone = new QWidget(PageControlDomande);
    TabSheetNone->setObjectName(QStringLiteral("TabSheetNone"));
    PageControlDomande->addWidget(TabSheetNone);

    // Navigation bar: time caption, time, time bar, answer button; its right end is left free for
    // the picture square.
    PanelNav = new QFrame(this);
    PanelNav->setObjectName(QStringLiteral("PanelNav"));
    SetSurface(PanelNav, TSurface::NavBar);
    PanelNav->setFixedHeight(NavHeight);
    LabelFissoTempo = NewLabel(QStringLiteral("LabelFissoTempo"), PanelNav);
    SetFontDelta(LabelFissoTempo, -2);
    SetFontColor(LabelFissoTempo, Palette::LightGrey);
    LabelTempo = NewLabel(QStringLiteral("LabelTempo"), PanelNav);
    LabelTempo->setMinimumWidth(110);
    {
        QFont f = LabelTempo->font();
        f.setPointSize(16);
        f.setBold(true);
        LabelTempo->setFont(f);
    }
    TMSFMXLEDBarTempo = new QProgressBar(PanelNav);
    TMSFMXLEDBarTempo->setObjectName(QStringLiteral("TMSFMXLEDBarTempo"));
    SetSurface(TMSFMXLEDBarTempo, TSurface::Bar);
    TMSFMXLEDBarTempo->setTextVisible(false);
    TMSFMXLEDBarTempo->setRange(0, 100);
    TMSFMXLEDBarTempo->setValue(0);
    TMSFMXLEDBarTempo->setFixedHeight(14);
    // Short enough that the bar's controls fit the design width in every language; it grows with room.
    TMSFMXLEDBarTempo->setMinimumWidth(60);
    ButtonNascondiTempo = new QPushButton(PanelNav);
    NameControl(ButtonNascondiTempo, QStringLiteral("ButtonNascondiTempo"));
    ButtonNascondiTempo->setProperty("flat", true);
    ButtonNascondiTempo->setCheckable(true);
    ButtonNascondiTempo->hide();
    ButtonTasti = new QPushButton(QStringLiteral("?"), PanelNav);
    NameControl(ButtonTasti, QStringLiteral("ButtonTasti"));
    ButtonTasti->setProperty("flat", true);
    ButtonTasti->setFixedWidth(40);
    SetFontDelta(ButtonTasti, 2, true);
    ButtonZoomMeno = new QPushButton(QStringLiteral("A\u2212"), PanelNav);
    NameControl(ButtonZoomMeno, QStringLiteral("ButtonZoomMeno"));
    ButtonZoomPiu = new QPushButton(QStringLiteral("A+"), PanelNav);
    NameControl(ButtonZoomPiu, QStringLiteral("ButtonZoomPiu"));
    for (QPushButton* b : {ButtonZoomMeno, ButtonZoomPiu}) {
        b->setProperty("flat", true);
        b->setFixedWidth(40);
        SetFontDelta(b, 2, true);
    }
    BitBtnRispondi = new QPushButton(PanelNav);
    NameControl(BitBtnRispondi, QStringLiteral("BitBtnRispondi"));
    BitBtnRispondi->setIcon(PictureIcon(QStringLiteral("answer")));
    BitBtnRispondi->setIconSize({22, 22});
    BitBtnRispondi->setMinimumSize(180, 48);
    SetFontDelta(BitBtnRispondi, 2, true);
    BitBtnRispondi->setCursor(Qt::PointingHandCursor);
    auto* nav = new QHBoxLayout(PanelNav);
    nav->setContentsMargins(16, 8, NavHeight + 16, 8);
    nav->setSpacing(16);
    nav->addWidget(LabelFissoTempo);
    nav->addWidget(LabelTempo);
    nav->addWidget(TMSFMXLEDBarTempo, 1);
    nav->addWidget(ButtonNascondiTempo);
    nav->addStretch(0);
    auto* zoom = new QHBoxLayout;
    zoom->setSpacing(4);
    zoom->addWidget(ButtonZoomMeno);
    zoom->addWidget(ButtonZoomPiu);
    nav->addLayout(zoom);
    nav->addWidget(ButtonTasti);
    nav->addSpacing(20);
    nav->addWidget(BitBtnRispondi);

    ColorAnimationTempo = new QVariantAnimation(this);
    ColorAnimationTempo->setObjectName(QStringLiteral("ColorAnimationTempo"));
    ColorAnimationTempo->setDuration(1000);
    ColorAnimationTempo->setStartValue(QColor(Palette::White));
    ColorAnimationTempo->setKeyValueAt(0.5, QColor(Palette::Accent));
    ColorAnimationTempo->setEndValue(QColor(Palette::White));
    // The animation is the blink's curve; a timer of its own moves along it some 15 times a second.
    // Run by itself the animation would tick with the screen (60 times a second) and repaint the
    // time on every tick: an old lab machine would spend a share of a core on a blink.
    FBlinkTimer = new QTimer(this);
    FBlinkTimer->setObjectName(QStringLiteral("TimerBlink"));
    FBlinkTimer->setInterval(BlinkStepMs);
    connect(FBlinkTimer, &QTimer::timeout, this, [this] {
        ColorAnimationTempo->setCurrentTime(int(FBlinkClock.elapsed() % ColorAnimationTempo->duration()));
    });
    connect(ColorAnimationTempo, &QVariantAnimation::valueChanged, LabelTempo,
            [this](const QVariant& v) { SetFontColor(LabelTempo, v.value<QColor>()); });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(LayoutTestInfo);
    v->addWidget(TMSFMXGridDomande);
    v->addWidget(PanelTextIstruz);
    v->addWidget(PageControlDomande, 1);
    v->addWidget(PanelNav);

    // The picture panel floats over the bar's right end.
    PanelIMG = new QFrame(this);
    PanelIMG->setObjectName(QStringLiteral("PanelIMG"));
    SetSurface(PanelIMG, TSurface::PictureFrame);
    ImageIMG = NewLabel(QStringLiteral("ImageIMG"), PanelIMG);
    ImageIMG->setAlignment(Qt::AlignCenter);
    ImageIMG->setScaledContents(true);
    auto* img = new QVBoxLayout(PanelIMG);
    img->setContentsMargins(2, 2, 2, 2);
    img->addWidget(ImageIMG);
    PanelIMG->raise();
    ImageIMG->installEventFilter(this);
    ImageIMG->setAttribute(Qt::WA_Hover);

    // A click, or Enter on the keyboard's place, asks to open that question.
    auto ask = [this](int, int column) {
        if (TMSFMXGridDomandeSelectCell(column))
            TMSFMXGridDomandeSelectedCell(column);
    };
    connect(TMSFMXGridDomande, &QTableWidget::cellClicked, this, ask);
    connect(TMSFMXGridDomande, &QTableWidget::cellActivated, this, ask);
    connect(BitBtnRispondi, &QPushButton::clicked, this, &TTestScreen::BitBtnRispondiClick);
    connect(ButtonMobileChiudi, &QPushButton::clicked, this, &TTestScreen::CloseRequested);
    connect(ButtonNascondiTempo, &QPushButton::clicked, this, &TTestScreen::ToggleClock);
    connect(ButtonTasti, &QPushButton::clicked, this, &TTestScreen::ToggleKeySheet);
    auto* clockKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    clockKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(clockKey, &QShortcut::activated, this, &TTestScreen::ToggleClock);
    // F1 and Escape reach the sheet from any control of the window, a card's too (F1 then opens
    // nothing: the sheet is off while a card lies over the question).
    auto* sheetKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    sheetKey->setContext(Qt::WindowShortcut);
    connect(sheetKey, &QShortcut::activated, this, &TTestScreen::ToggleKeySheet);
    FSheetEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FSheetEscape->setContext(Qt::WindowShortcut);
    FSheetEscape->setEnabled(false);
    connect(FSheetEscape, &QShortcut::activated, this, [this] { CloseKeySheet(true); });
    connect(ButtonZoomMeno, &QPushButton::clicked, this, &TTestScreen::ZoomOut);
    connect(ButtonZoomPiu, &QPushButton::clicked, this, &TTestScreen::ZoomIn);
    // Ctrl+Plus as typed on any layout: with or without Shift, "=" on its key, and the keypad's.
    const std::pair<QKeyCombination, void (TTestScreen::*)()> zoomKeys[] = {
        {Qt::ControlModifier | Qt::Key_Plus, &TTestScreen::ZoomIn},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Plus, &TTestScreen::ZoomIn},
        {Qt::ControlModifier | Qt::Key_Equal, &TTestScreen::ZoomIn},
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus, &TTestScreen::ZoomIn},
        {Qt::ControlModifier | Qt::Key_Minus, &TTestScreen::ZoomOut},
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus, &TTestScreen::ZoomOut},
        {Qt::ControlModifier | Qt::Key_0, &TTestScreen::ZoomReset},
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0, &TTestScreen::ZoomReset},
    };
    for (const auto& [keys, act] : zoomKeys) {
        auto* key = new QShortcut(QKeySequence(keys), this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, act);
    }

    // The key sheet: a card over the question, closed by F1 or Escape; the time goes on under it.
    FKeySheet = new QFrame(this);
    FKeySheet->setObjectName(QStringLiteral("PanelTasti"));
    FKeySheet->setFocusPolicy(Qt::StrongFocus);
    FKeySheet->setAutoFillBackground(true);
    FKeySheet->setFrameShape(QFrame::Box);
    FKeySheet->setLineWidth(2);
    SetSurface(FKeySheet, TSurface::KeySheet);
    auto* sheetTitle = NewLabel(QStringLiteral("LabelTitTasti"), FKeySheet);
    SetFontDelta(sheetTitle, 2, true);
    auto* sheetText = NewLabel(QStringLiteral("LabelTasti"), FKeySheet);
    sheetText->setWordWrap(true);
    auto* sheet = new QVBoxLayout(FKeySheet);
    sheet->setContentsMargins(20, 16, 20, 16);
    sheet->setSpacing(10);
    sheet->addWidget(sheetTitle);
    sheet->addWidget(sheetText, 1);
    FKeySheet->hide();

    ShowConnPicture(0);
    FZoom = StoredZoom();
    ApplyZoom();
    // Ctrl+wheel over a question text zooms the whole area, as the keys do, not that text alone.
    for (QWidget* page : {static_cast<QWidget*>(TabSheetEI), static_cast<QWidget*>(TabSheetVF),
                          static_cast<QWidget*>(TabSheetORD), static_cast<QWidget*>(TabSheetCOM)})
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
            area->viewport()->installEventFilter(this);
}

TTestScreen::~TTestScreen() = default;

void TTestScreen::AttachTimers(QTimer* timerDomanda, QTimer* timerRispondi) {
    FTimerDomanda = timerDomanda;
    FTimerRispondi = timerRispondi;
}

void TTestScreen::AttachCards(TConfirmPanel* conferma, TWarningPanel* warning) {
    FConferma = conferma;
    FWarning = warning;
    connect(FConferma, &TConfirmPanel::Validated, this, [this] { ButtonConfermaSaltaClick(0); });
    connect(FConferma, &TConfirmPanel::Skipped, this, [this] { ButtonConfermaSaltaClick(1); });
    connect(FConferma, &TConfirmPanel::Cancelled, this, [this] { ButtonConfermaSaltaClick(-1); });
    connect(FWarning, &TWarningPanel::Acknowledged, this, &TTestScreen::HideWarningGlo);
}

void TTestScreen::AttachWarningShown(bool* warningShown) {
    FWarningShown = warningShown ? warningShown : &FLocalWarningShown;
    FRun = std::make_unique<TTestRun>(Test(), Shared(), *FWarningShown, [] { return SaveAnswersFile(); });
}

bool TTestScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0)
            return QFrame::eventFilter(watched, event);
        if (wheel->angleDelta().y() > 0)
            ZoomIn();
        else
            ZoomOut();
        return true;
    }
    if (watched == ImageIMG) {
        if (event->type() == QEvent::Enter)
            ImageIMGMouseEnter();
        else if (event->type() == QEvent::Leave)
            ImageIMGMouseLeave();
        return QFrame::eventFilter(watched, event);
    }
    return QFrame::eventFilter(watched, event);
}

void TTestScreen::ApplyTexts(const TTextTable& t, int language) {
    BitBtnRispondi->setText(t.CapAnswer);
    BitBtnRispondi->setAccessibleName(t.CapAnswer);
    ButtonMobileChiudi->setAccessibleName(t.CapClose);
    TMSFMXGridDomande->setAccessibleName(UiWord(TUiWord::Questions, language));
    TabSheetEI->ApplyTexts(t);
    TabSheetVF->ApplyTexts(t);
    TabSheetORD->ApplyTexts(t, language);
    TabSheetCOM->ApplyTexts(t);
    FLanguage = language;
    TabSheetEI->SetLanguage(language);
    ApplyClockTexts();
    ApplyZoomTexts();
    ButtonTasti->setAccessibleName(UiWord(TUiWord::Keys, language));
    ButtonTasti->setToolTip(UiWord(TUiWord::Keys, language) + QStringLiteral(" (F1)"));
    FKeySheet->setAccessibleName(UiWord(TUiWord::Keys, language));
    FKeySheet->findChild<QLabel*>(QStringLiteral("LabelTitTasti"))->setText(UiWord(TUiWord::Keys, language));
    const QString lines = KeySheetLines(language).join(u'\n');
    FKeySheet->findChild<QLabel*>(QStringLiteral("LabelTasti"))->setText(lines);
    FKeySheet->setAccessibleDescription(lines);
}

void TTestScreen::ApplyClockTexts() {
    const QString caption = UiWord(FClockHidden ? TUiWord::ShowTime : TUiWord::HideTime, FLanguage);
    ButtonNascondiTempo->setText(caption);
    ButtonNascondiTempo->setAccessibleName(caption);
    ButtonNascondiTempo->setToolTip(caption + QStringLiteral(" (Ctrl+T)"));
    ButtonNascondiTempo->setChecked(FClockHidden);
}

void TTestScreen::ApplyZoomTexts() {
    const QString size = QStringLiteral(" (%1 %)").arg(FZoom);
    ButtonZoomMeno->setAccessibleName(UiWord(TUiWord::ZoomOut, FLanguage));
    ButtonZoomMeno->setToolTip(UiWord(TUiWord::ZoomOut, FLanguage) + QStringLiteral(" (Ctrl+\u2212)"));
    ButtonZoomMeno->setAccessibleDescription(UiWord(TUiWord::TextSize, FLanguage) + size);
    ButtonZoomPiu->setAccessibleName(UiWord(TUiWord::ZoomIn, FLanguage));
    ButtonZoomPiu->setToolTip(UiWord(TUiWord::ZoomIn, FLanguage) + QStringLiteral(" (Ctrl++)"));
    ButtonZoomPiu->setAccessibleDescription(UiWord(TUiWord::TextSize, FLanguage) + size);
}

void TTestScreen::SetZoom(int percent) {
    const int level = QuestionZoom::Nearest(percent);
    if (level == FZoom)
        return;
    FZoom = level;
    ApplyZoom();
    ApplyZoomTexts();
    if (const QString path = ZoomFilePath(); !path.isEmpty())
        WriteSingleLine(path, QString::number(FZoom));
}

void TTestScreen::ZoomIn() {
    SetZoom(QuestionZoom::Step(FZoom, 1));
}

void TTestScreen::ZoomOut() {
    SetZoom(QuestionZoom::Step(FZoom, -1));
}

void TTestScreen::ZoomReset() {
    SetZoom(100);
}

void TTestScreen::ApplyZoom() {
    const qreal zoom = FZoom / 100.0;
    for (QWidget* root : {static_cast<QWidget*>(PanelTextIstruz), static_cast<QWidget*>(TabSheetEI),
                          static_cast<QWidget*>(TabSheetVF), static_cast<QWidget*>(TabSheetORD),
                          static_cast<QWidget*>(TabSheetCOM)}) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!FollowsZoom(w, root))
                continue;
            ZoomFont(w, zoom);
            if (auto* text = qobject_cast<THtmlText*>(w))
                text->SetPictureZoom(zoom);
        }
        // A text in a scroll box is sized by its box: the box measures it again at once.
        for (QScrollArea* box : root->findChildren<QScrollArea*>()) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(box, &request);
        }
    }
    TabSheetORD->SetPictureZoom(zoom);
    if (FRunning)
        FormResize();
}

void TTestScreen::ApplyClockVisibility() {
    // From the last minute on (of the test, or of the question on screen) the time is always in
    // sight: the student hid it to be left in peace, not to be taken by surprise.
    const bool lastMinute = FTimed && FRun->ClockInLastMinute();
    const bool shown = FTimed && (!FClockHidden || lastMinute);
    LabelTempo->setVisible(shown);
    TMSFMXLEDBarTempo->setVisible(shown);
    ButtonNascondiTempo->setVisible(FTimed && !lastMinute);
}

void TTestScreen::ToggleClock() {
    if (!FTimed || FRun->ClockInLastMinute())
        return;
    FClockHidden = !FClockHidden;
    ApplyClockTexts();
    ApplyClockVisibility();
}

bool TTestScreen::KeySheetOpen() const {
    return !FKeySheet->isHidden();
}

void TTestScreen::ToggleKeySheet() {
    if (KeySheetOpen()) {
        CloseKeySheet(true);
        return;
    }
    // Under a card or a box it would open beneath them and take the keyboard from them.
    if (!FRunning || CardOpen() || BoxOpen())
        return;
    FFocusBeforeSheet = FocusOnScreen();
    const QRect area = PageControlDomande->isVisible() ? PageControlDomande->geometry() : rect();
    const QSize size(qMin(area.width() - 40, 640), qMin(area.height() - 20, FKeySheet->sizeHint().height() + 40));
    FKeySheet->setGeometry(QRect(QPoint(0, 0), size.expandedTo({200, 120})).translated(
        area.center() - QPoint(size.width() / 2, size.height() / 2)));
    FKeySheet->show();
    FKeySheet->setFocus(Qt::OtherFocusReason);
    // Modal to the screen: the answer controls, the answer button and the strip are off under it.
    FadeQuestionArea(true);
    FKeySheet->raise();
    PageControlDomande->setEnabled(false);
    BitBtnRispondi->setEnabled(false);
    FSheetEscape->setEnabled(true);
    UpdateStripAccess();
}

void TTestScreen::CloseKeySheet(bool giveFocusBack) {
    if (!KeySheetOpen())
        return;
    QWidget* back = FFocusBeforeSheet;
    FFocusBeforeSheet = nullptr;
    FSheetEscape->setEnabled(false);
    FKeySheet->hide();
    FadeQuestionArea(false);
    PageControlDomande->setEnabled(true);
    // The answer button stays locked while the delay after showing a question runs.
    BitBtnRispondi->setEnabled(!(FTimerRispondi && FTimerRispondi->isActive()));
    UpdateStripAccess();
    if (giveFocusBack)
        FocusQuestion(back);
}

QWidget* TTestScreen::FocusOnScreen() const {
    if (KeySheetOpen())
        return FFocusBeforeSheet;
    QWidget* focus = focusWidget();
    return focus && isAncestorOf(focus) && focus != FKeySheet ? focus : nullptr;
}

void TTestScreen::FocusQuestion(QWidget* preferred) {
    if (preferred && preferred->isVisible() && preferred->isEnabled() && isAncestorOf(preferred)) {
        preferred->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (TQuestionPage* page = FRunning ? CurrentPage() : nullptr; page && page->FirstFocus())
        page->FirstFocus()->setFocus(Qt::OtherFocusReason);
}

void TTestScreen::ShowTimingControls(bool timed, bool wholeTestTimed) {
    LabelFissoTempo->setVisible(timed);
    if (timed)
        LabelFissoTempo->setText(DisplayText(Tx().TimeLeftCaption[wholeTestTimed ? 1 : 0]));
    FTimed = timed;
    ApplyClockVisibility();
}

void TTestScreen::ShowQuestionStrip(bool freeNavigation) {
    FFreeNavigation = freeNavigation;
    TMSFMXGridDomande->setVisible(true);
    UpdateStripAccess();
}

bool TTestScreen::CardOpen() const {
    return (FConferma && !FConferma->isHidden()) || (FWarning && !FWarning->isHidden());
}

void TTestScreen::UpdateStripAccess() {
    const bool covered = CardOpen() || KeySheetOpen();
    TMSFMXGridDomande->setEnabled(FFreeNavigation && !covered);
    ButtonTasti->setEnabled(KeySheetOpen() || (FRunning && !CardOpen()));
}

void TTestScreen::PlacePictureSquare() {
    const int side = PanelNav->height();
    PanelIMG->setGeometry(width() - side, PanelNav->geometry().top(), side, side);
}

void TTestScreen::ShowConnPicture(int index) {
    FConnPicture = index == 1 ? 1 : 0;
    SetLabelPicture(ImageConn, FConnPicture ? QStringLiteral("conn_conn") : QStringLiteral("conn_disconn"), {32, 32});
}

void TTestScreen::HideAllParts() {
    ImageTextIstruz->hide();
    PanelTextIstruz->hide();
    PanelNav->hide();
    PageControlDomande->hide();
    LayoutTestInfo->hide();
    TMSFMXGridDomande->hide();
    ButtonMobileChiudi->hide();
    SelectingByProgram = false;
    PanelIMG->setEnabled(false);
    SetOpacity(PanelIMG, 0.0);
    TMSFMXLEDBarTempo->setMaximum(100);
}

void TTestScreen::HideQuestionArea() {
    PageControlDomande->hide();
    PanelTextIstruz->hide();
    PanelNav->hide();
    TMSFMXGridDomande->hide();
    PanelIMG->setEnabled(false);
    SetOpacity(PanelIMG, 0.0);
}

void TTestScreen::HideQuestionPages() {
    PageControlDomande->hide();
}

void TTestScreen::HideMobileClose() {
    ButtonMobileChiudi->hide();
}

int TTestScreen::NavBarHeight() const {
    return PanelNav->height();
}

bool TTestScreen::HasStripCell(int column) const {
    return column >= 0 && column < TMSFMXGridDomande->columnCount();
}

void TTestScreen::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The bar's place is known once the layout has run.
    layout()->activate();
    if (FRunning)
        FormResize();
    else
        PlacePictureSquare();
}

// --- presentation

TQuestionPage* TTestScreen::PageFor(uint8_t kind) const {
    switch (kind) {
    case KindSingleChoice:
    case KindMultiChoice:
        return TabSheetEI;
    case KindTrueFalse:
        return TabSheetVF;
    case KindOrdering:
    case KindMatching:
        return TabSheetORD;
    case KindCompletion:
        return TabSheetCOM;
    default:
        return nullptr;
    }
}

TQuestionPage* TTestScreen::CurrentPage() const {
    const int k = Shared().CurrentQuestion;
    if (k < 1 || k > MaxQuestions)
        return nullptr;
    return PageFor(Test().QuestionOrder[k].Kind);
}

void TTestScreen::Inizializza(int ndom) {
    TSharedState& s = Shared();
    TTestModel& test = Test();
    FRun->Start();
    FRunning = true;
    // A new test starts with the time in sight and no option struck.
    FClockHidden = false;
    ApplyClockTexts();
    ApplyClockVisibility();
    TabSheetEI->ClearStrikes();
    // The tick of a new run starts with its first question (see CaricaDomanda).
    if (FTimerDomanda)
        FTimerDomanda->stop();
    // The test screen's parts in sight (the window hides the access screen).
    PanelNav->show();
    PageControlDomande->show();
    LayoutTestInfo->show();
    layout()->activate();
    // The picture at its own size, in its square.
    FPictureZoomed = false;
    PlacePictureSquare();
    // The instruction, the question pages and the Answer button shown whole and usable.
    PanelTextIstruz->show();
    ImageTextIstruz->hide();
    SetOpacity(PanelTextIstruz, 1.0);
    SetOpacity(PageControlDomande, 1.0);
    SetOpacity(BitBtnRispondi, 1.0);
    PageControlDomande->setEnabled(true);
    // Captions; the alternate-timing key is no business of the student's.
    QString name = s.CandidateName.get();
    if (!test.AltTimingKey.isEmpty())
        name.remove(test.AltTimingKey, Qt::CaseSensitive);
    LabelNomeStu->setText(name + QStringLiteral(" (") + s.ClientId.get() + QLatin1Char(')'));
    LabelNomeDoc->setText(Tx().CapTeacherPrefix + test.TestTeacher);
    LabelClasse->setText(Tx().CapClassPrefix + test.TestClass);
    LabelMateria->setText(Tx().CapTestOf + test.TestSubject);
    // The strip of question numbers.
    BuildStrip();
    // The picture area usable, the test in course, and the strip's access rules applied.
    PanelIMG->setEnabled(true);
    SetOpacity(PanelIMG, 1.0);
    s.TestFinished = false;
    UpdateStripAccess();
    // The first question to show: the one asked for, inside the test.
    s.CurrentQuestion = static_cast<uint8_t>(qBound(1, ndom, qMax(1, int(test.QuestionCount))));
    // The selection shows the question; showing it a second time would change nothing.
    SelectByProgram(s.CurrentQuestion - 1);
}

void TTestScreen::BuildStrip() {
    TSharedState& s = Shared();
    const TTestModel& test = Test();
    const int count = qMin<int>(test.QuestionCount, MaxQuestions);
    TMSFMXGridDomande->clear();
    TMSFMXGridDomande->setRowCount(1);
    TMSFMXGridDomande->setColumnCount(count);
    int answered = 0;
    for (int k = 1; k <= count; ++k) {
        auto* cell = new QTableWidgetItem(QString::number(k));
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setFlags(Qt::ItemIsEnabled);
        TMSFMXGridDomande->setItem(0, k - 1, cell);
        if (test.QuestionStates[k].Done) {
            ++answered;
            ColourTreatedCell(k);
        } else {
            ColourCell(k - 1, 0);
        }
    }
    s.AnsweredCount = static_cast<uint8_t>(answered);
}

void TTestScreen::ColourCell(int column, int look) {
    QTableWidgetItem* cell = TMSFMXGridDomande->item(0, column);
    if (!cell)
        return;
    static const QColor grounds[] = {Palette::Grey, Palette::LightGrey, Palette::Confirmed, Palette::Skipped};
    look = qBound(0, look, 3);
    cell->setBackground(grounds[look]);
    cell->setForeground(look == 1 ? Palette::Black : Palette::White);
    QFont f = TMSFMXGridDomande->font();
    f.setBold(look == 1);
    cell->setFont(f);
    cell->setData(Qt::UserRole, look);
    cell->setData(Qt::AccessibleTextRole, StripCellText(column + 1, look, FLanguage));
}

void TTestScreen::ColourTreatedCell(int k) {
    ColourCell(k - 1, Test().QuestionStates[k].Confirmed ? 2 : 3);
}

void TTestScreen::SelectByProgram(int column) {
    SelectingByProgram = true;
    if (TMSFMXGridDomandeSelectCell(column))
        TMSFMXGridDomandeSelectedCell(column);
    SelectingByProgram = false;
}

bool TTestScreen::TMSFMXGridDomandeSelectCell(int column) {
    // The strip is off under a card; a click or key that still gets through is refused here.
    if (!SelectingByProgram && (CardOpen() || BoxOpen()))
        return false;
    return FRun->MaySelect(column + 1, SelectingByProgram);
}

void TTestScreen::TMSFMXGridDomandeSelectedCell(int column) {
    TSharedState& s = Shared();
    const int count = qMin<int>(Test().QuestionCount, MaxQuestions);
    if (column < 0 || column >= count)
        return;
    TMSFMXGridDomande->setUpdatesEnabled(false);
    const int current = s.CurrentQuestion;
    if (current >= 1 && current <= count) {
        if (!SelectingByProgram) {
            if (TQuestionPage* page = CurrentPage())
                (void)page->SalvaScelte(Test(), current);
        }
        if (!Test().QuestionStates[current].Done)
            ColourCell(current - 1, 0);
    }
    s.CurrentQuestion = static_cast<uint8_t>(column + 1);
    ColourCell(column, 1);
    TMSFMXGridDomande->setCurrentCell(0, column, QItemSelectionModel::NoUpdate);
    TMSFMXGridDomande->scrollToItem(TMSFMXGridDomande->item(0, column));
    TMSFMXGridDomande->setUpdatesEnabled(true);
    CaricaDomanda();
}

void TTestScreen::CaricaDomanda() {
    TSharedState& s = Shared();
    TTestModel& test = Test();
    const int k = s.CurrentQuestion;
    if (k < 1 || k > qMin<int>(test.QuestionCount, MaxQuestions))
        return;
    // The sheet belongs to the screen it was opened on.
    CloseKeySheet(false);
    // The equation pictures of the question before go.
    TMSFMXBitmapContainerEq.clear();
    // A timed test shows its time.
    if (test.Timed)
        ShowTimeDisplay();
    // The page of the question's kind, filled with the question.
    const TQuestionSlot slot = test.QuestionOrder[k];
    const uint8_t kind = slot.Kind;
    const int i = slot.Index;
    TQuestionPage* page = PageFor(kind);
    QByteArray picture;
    if (page && i >= 1 && i <= MaxQuestions) {
        PageControlDomande->setCurrentWidget(page);
        // The pictures kept for the questions before this one go; its own stay for a return to it.
        const quint64 showing = StartPictureShowing();
        page->CaricaDomanda(test, k, TMSFMXBitmapContainerEq);
        KeepPicturesUsedSince(showing);
        switch (kind) {
        case KindSingleChoice:
        case KindMultiChoice:
            picture = test.ChoiceQuestions[i].Immag;
            break;
        case KindTrueFalse:
            picture = test.TrueFalseQuestions[i].Immag;
            break;
        case KindOrdering:
        case KindMatching:
            picture = test.OrderQuestions[i].Immag;
            break;
        default:
            picture = test.CompletionQuestions[i].Immag;
            break;
        }
    } else {
        PageControlDomande->setCurrentWidget(TabSheetNone);
    }
    // The question's picture, or none.
    ShowQuestionPicture(picture);
    // The instruction of the question's kind, with its count of answers or keywords.
    if (kind <= KindCompletion) {
        QString count;
        if (kind == KindMultiChoice && i >= 1 && i <= MaxQuestions)
            count = QString::number(test.ChoiceQuestions[i].NumRisp);
        else if (kind == KindCompletion && i >= 1 && i <= MaxQuestions)
            count = QString::number(test.CompletionQuestions[i].NParoleCOM);
        StaticTextIstruz->setText(DisplayText(FormatText(Tx().InstrQuestion[kind], {count})));
    } else {
        StaticTextIstruz->clear();
    }
    // The instruction's new text may take another line: the screen is laid out again now, not
    // two rounds of the event loop later, so no frame shows the text cut to the old height.
    PanelTextIstruz->layout()->activate();
    layout()->activate();
    // Answer waits a moment before it can be pressed; the question's own clock starts.
    BitBtnRispondi->setEnabled(false);
    if (FTimerRispondi)
        FTimerRispondi->start();
    if (FTimerDomanda) {
        // A running tick keeps its phase: start() would restart its second and drop the part
        // already gone, so quick moves between questions would stop the clock. It starts here
        // when the run opens or after a question's time ran out.
        if (!test.Timed)
            FTimerDomanda->stop();
        else if (!FTimerDomanda->isActive())
            FTimerDomanda->start();
    }
    if (page && isVisible()) {
        // Under a card (the last-minute warning left open over a Validate) the question's first
        // control gets the keyboard once the card goes, not beneath it.
        if (QWidget* first = page->FirstFocus()) {
            if (CardOpen())
                FFocusBeforeCard = first;
            else
                first->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TTestScreen::ShowQuestionPicture(const QByteArray& image) {
    QImage decoded;
    if (!image.isEmpty())
        decoded = QImage::fromData(image);
    const bool hasPicture = !image.isEmpty();
    if (hasPicture) {
        ImageIMG->setVisible(true);
        ImageIMG->setPixmap(QPixmap::fromImage(decoded)); // a stream that is no picture stays empty
    } else {
        ImageIMG->clear();
        ImageIMG->setVisible(false);
    }
    ImageIMG->setProperty("naturalSize", decoded.isNull() ? QSize() : decoded.size());
    PanelIMG->setEnabled(hasPicture);
    SetOpacity(PanelIMG, hasPicture ? 1.0 : 0.0);
    if (FPictureZoomed) {
        FPictureZoomed = false;
        if (FPictureZoom)
            FPictureZoom->stop();
        PlacePictureSquare();
    }
}

void TTestScreen::ShowTimeDisplay() {
    const TTimeDisplay d = FRun->TimeDisplay();
    LabelTempo->setText(d.Text);
    LabelTempo->setAccessibleName(DisplayText(LabelFissoTempo->text()).simplified() + QLatin1Char(' ') + d.Text);
    TMSFMXLEDBarTempo->setValue(d.Bar);
    ApplyClockVisibility();
}

void TTestScreen::FormResize() {
    if (TQuestionPage* page = CurrentPage())
        page->FormResize();
    if (!FPictureZoomed)
        PlacePictureSquare();
}

// The picture grows from the window's bottom-right corner to its own size, and back.
void TTestScreen::ImageIMGMouseEnter() {
    const QSize natural = ImageIMG->property("naturalSize").toSize();
    if (!PanelIMG->isEnabled() || !natural.isValid())
        return;
    PanelIMG->raise();
    // Never larger than the screen above the bar's bottom edge allows.
    const int bottom = PanelNav->geometry().bottom() + 1;
    const QSize size = natural.scaled(QSize(qMin(natural.width(), PanelNav->width()), qMin(natural.height(), bottom)),
                                      Qt::KeepAspectRatio);
    const QRect target(PanelNav->width() - size.width(), bottom - size.height(), size.width(), size.height());
    if (!FPictureZoom) {
        FPictureZoom = new QPropertyAnimation(PanelIMG, "geometry", this);
        FPictureZoom->setEasingCurve(QEasingCurve::Linear);
        FPictureZoom->setDuration(PictureZoomMs);
    }
    FPictureZoom->stop();
    FPictureZoom->setStartValue(PanelIMG->geometry());
    FPictureZoom->setEndValue(target);
    FPictureZoomed = true;
    FPictureZoom->start();
}

void TTestScreen::ImageIMGMouseLeave() {
    if (!FPictureZoomed || !FPictureZoom)
        return;
    const int side = PanelNav->height();
    FPictureZoom->stop();
    FPictureZoom->setStartValue(PanelIMG->geometry());
    FPictureZoom->setEndValue(QRect(PanelNav->width() - side, PanelNav->geometry().top(), side, side));
    FPictureZoomed = false;
    FPictureZoom->start();
}

// The flow of a test on its screen: the time tick, the answer button, the confirm/skip card, the
// move to the next question, the last-minute warning and the end. The rules come from TTestRun;
// this file puts their outcomes on screen.



namespace {
constexpr int FadeMs = 500;
} // namespace

void TTestScreen::ShowSaveError() {
    // The whole-test expiry tries again every second: one box at a time, not a pile of them.
    if (FSaveErrorOpen)
        return;
    FSaveErrorOpen = true;
    CloseKeySheet(true);
    AnnounceToReader(this, Tx().MsgCannotSaveAnswers);
    const QPointer<TTestScreen> self(this);
    ShowErrorBox(Tx().MsgCannotSaveAnswers, [self] {
        if (!self)
            return;
        self->FSaveErrorOpen = false;
        AnnounceToReader(self, {});
    });
}

void TTestScreen::TimerDomandaTimer() {
    if (!FRunning)
        return;
    ApplyTickOutcome(FRun->Tick());
}

void TTestScreen::ApplyTickOutcome(const TTickOutcome& t) {
    if (t.StopTimer && FTimerDomanda)
        FTimerDomanda->stop();
    if (t.SaveFailed) {
        ShowSaveError();
        return;
    }
    if (t.OpenExpiredPanel)
        ShowConfermaSalta();
    if (t.End != TTestEnd::None) {
        ApplyEnd(t.End, true);
        return;
    }
    if (t.RefreshTime)
        ShowTimeDisplay();
    if (t.ShowLastMinute) {
        ApplyClockVisibility();
        ShowWarningGlo();
        StartLastMinuteBlink();
    }
}

void TTestScreen::StartLastMinuteBlink() {
    LabelFissoTempo->clear();
    // The time fills the bar's left part, larger, blinking white and orange.
    LabelFissoTempo->hide();
    QFont f = LabelTempo->font();
    f.setPointSizeF(f.pointSizeF() + 10);
    LabelTempo->setFont(f);
    LabelTempo->setAlignment(Qt::AlignCenter);
    LabelTempo->setMinimumWidth(LabelTempo->minimumWidth() + 60);
    FBlinkClock.start();
    ColorAnimationTempo->setCurrentTime(0);
    FBlinkTimer->start();
}

void TTestScreen::TimerRispondiTimer() {
    // Under the key sheet the button stays off; closing the sheet gives it back.
    BitBtnRispondi->setEnabled(!KeySheetOpen());
    if (FTimerRispondi)
        FTimerRispondi->stop();
}

void TTestScreen::BitBtnRispondiClick() {
    if (!FRunning || BoxOpen())
        return;
    FRun->AnswerPressed();
    ShowConfermaSalta();
}

void TTestScreen::FadeQuestionArea(bool dim) {
    // One veil over the three parts looks as the parts at half opacity, but the card's repaints
    // over it do not draw the whole page again off screen.
    if (!FDim) {
        if (!dim)
            return;
        FDim = new TDimOverlay(this, {PanelTextIstruz, PageControlDomande, BitBtnRispondi});
    }
    if (dim)
        FDim->FadeTo(0.5, FadeMs);
    else
        FDim->SetLevel(0.0);
}

void TTestScreen::ShowConfermaSalta() {
    if (!FConferma)
        return;
    const bool expired = FRun->TimeExpired();
    // Cancel only while time is left; the prompt says which case it is.
    FConferma->ShowPrompt(DisplayText(Tx().ConfirmPrompt[expired ? 1 : 0]), !expired);
    // What Validate stores is said plainly, a struck option chosen too.
    const QString stored = CurrentPage() == TabSheetEI ? TabSheetEI->AnswerOnScreen() : QString();
    FConferma->ShowStoredAnswer(stored.isEmpty() ? QString() : UiWord(TUiWord::StoredAnswer, FLanguage) + u' ' + stored);
    // The question area faded and out of reach while the card is up.
    if (!FConferma->isVisible() && !(FWarning && FWarning->isVisible()))
        FFocusBeforeCard = FocusOnScreen();
    CloseKeySheet(false);
    FadeQuestionArea(true);
    BitBtnRispondi->setEnabled(false);
    PageControlDomande->setEnabled(false);
    // A multiple-choice question shows its markers blank under the card.
    const int k = Shared().CurrentQuestion;
    if (k >= 1 && k <= MaxQuestions && Test().QuestionOrder[k].Kind == KindMultiChoice)
        TabSheetEI->ShowBlindMarkers();
    // The card fades in over a picture area out of reach.
    PanelIMG->setEnabled(false);
    FConferma->setEnabled(true);
    FConferma->show();
    FConferma->raise();
    SetOpacity(FConferma, 0.0);
    FadeTo(FConferma, 1.0, FadeMs);
    // While the student reads the card, the next question's pictures are decoded, so that Validate
    // goes straight to showing it.
    QTimer::singleShot(0, this, [this] {
        if (FRunning)
            DecodeQuestionPicturesAhead(Test(), Shared().CurrentQuestion + 1);
    });
    // The card speaks first and takes the keyboard.
    FConferma->TakeKeyboard();
    UpdateStripAccess();
    // The student did not ask for this card: a reader must be told the time ran out. The card the
    // student asked for says nothing, and keeps no word of an earlier expiry.
    AnnounceToReader(FConferma, expired ? FConferma->Prompt() : QString());
}

void TTestScreen::HideConfermaSalta() {
    // The last-minute warning may lie over the card: the question stays veiled under it.
    const bool warningOpen = FWarning && !FWarning->isHidden();
    if (!warningOpen)
        FadeQuestionArea(false);
    BitBtnRispondi->setEnabled(true);
    PageControlDomande->setEnabled(true);
    PanelIMG->setEnabled(!ImageIMG->isHidden());
    if (FConferma)
        FConferma->hide();
    UpdateStripAccess();
    if (warningOpen) {
        // The warning is the screen in front; the question gets the keyboard when it goes.
        FWarning->TakeKeyboard();
        return;
    }
    FocusQuestion(FFocusBeforeCard);
    FFocusBeforeCard = nullptr;
}

void TTestScreen::ButtonConfermaSaltaClick(int tag) {
    if (!FRunning || BoxOpen())
        return;
    const bool confirm = tag == 0;
    HideConfermaSalta();
    if (tag == -1)
        return; // back to the question, its time goes on
    if (!confirm) {
        ProssimaDom(0); // a skip does not store what is on screen
        return;
    }
    TQuestionPage* page = CurrentPage();
    const TCodeSaveAns r = page ? page->SalvaScelte(Test(), Shared().CurrentQuestion) : TCodeSaveAns::OK;
    if (r == TCodeSaveAns::OK) {
        ProssimaDom(1);
        return;
    }
    const QPointer<TTestScreen> self(this);
    if (FRun->TimeExpired()) {
        ShowWarningBox(Tx().MsgKeywordsLostTimeUp);
        ProssimaDom(1);
        return;
    }
    AskOkCancel(TDialogKind::Warning, Tx().MsgKeywordsNotInserted, TDialogResult::Cancel, [self] {
        if (self)
            self->ProssimaDom(1);
    });
}

void TTestScreen::ProssimaDom(int flagConfer) {
    const int k = Shared().CurrentQuestion;
    const TNextOutcome out = FRun->ProssimaDom(flagConfer);
    if (out.Ignored)
        return;
    // The time may have run out while the keyword warning was open: that card belongs to the
    // question just recorded, not to the next one.
    if (FConferma && FConferma->isVisible())
        HideConfermaSalta();
    if (out.SendProgress)
        Q_EMIT WorkerRequested(TServerAction::SENDPERC);
    ColourTreatedCell(k);
    if (out.SaveFailed) {
        ShowSaveError();
        return;
    }
    if (out.Next > 0) {
        SelectByProgram(out.Next - 1);
        return;
    }
    if (out.End != TTestEnd::None)
        ApplyEnd(out.End, false);
}

void TTestScreen::ApplyEnd(TTestEnd how, bool byTimeExpiry) {
    EndOfTest();
    Q_EMIT TestEnded(how, byTimeExpiry);
}

void TTestScreen::EndOfTest() {
    FRunning = false;
    FBlinkTimer->stop();
    if (FTimerDomanda)
        FTimerDomanda->stop();
    if (FTimerRispondi)
        FTimerRispondi->stop();
    // A card left open would let a click record a question after the end.
    if (FConferma)
        FConferma->hide();
    if (FWarning)
        FWarning->hide();
    CloseKeySheet(false);
    UpdateStripAccess();
    FadeQuestionArea(false);
}

void TTestScreen::ShowWarningGlo() {
    if (!FWarning)
        return;
    if (!FConferma || !FConferma->isVisible())
        FFocusBeforeCard = FocusOnScreen();
    CloseKeySheet(false);
    FadeQuestionArea(true);
    FWarning->setEnabled(true);
    FWarning->show();
    FWarning->raise();
    SetOpacity(FWarning, 0.0);
    FadeTo(FWarning, 1.0, FadeMs);
    FWarning->TakeKeyboard();
    UpdateStripAccess();
    AnnounceToReader(FWarning, FWarning->Message());
}

void TTestScreen::HideWarningGlo() {
    FadeQuestionArea(false);
    BitBtnRispondi->setEnabled(true);
    PageControlDomande->setEnabled(true);
    PanelIMG->setEnabled(!ImageIMG->isHidden());
    if (FWarning)
        FWarning->hide();
    UpdateStripAccess();
    if (FConferma && FConferma->isVisible()) {
        // The warning lay over the confirm card: the card is what the student goes back to.
        FadeQuestionArea(true);
        BitBtnRispondi->setEnabled(false);
        PageControlDomande->setEnabled(false);
        FConferma->TakeKeyboard();
        return;
    }
    FocusQuestion(FFocusBeforeCard);
    FFocusBeforeCard = nullptr;
}
