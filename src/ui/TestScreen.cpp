/*
 * Builds the test screen as one vertical stack: a header strip, a one-row question grid, an
 * instruction line, the stacked question pages, and a navigation bar. The picture panel is outside
 * the layout; each resize places it as a square over the bar's right end, and the bar's right
 * margin leaves that space free. The screen's style sheet is applied again whenever any of the
 * five stacked parts is shown to its parent, through the event filter. ApplyTexts sets the
 * screen's own captions and forwards the table to each page.
 */
#include "TestScreen.h"

#include "Pictures.h"
#include "QuestionPages.h"
#include "Style.h"
#include "UiText.h"
#include "Widgets.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVariantAnimation>

namespace {
// A bare label, named for style sheets and look-ups.
QLabel* NewLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
// This is the navigation bar's fixed height, the basis of its right margin and, through
// PanelNav->height(), the picture square's side.
constexpr int NavHeight = 84;
} // namespace

TTestScreen::TTestScreen(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("LayoutTestScreen"));

    // Header strip: subject, teacher, class, student, connection.
    LayoutTestInfo = new QFrame(this);
    LayoutTestInfo->setObjectName(QStringLiteral("LayoutTestInfo"));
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
    // Headers hidden before the row exists: a shown header measures its captions in bold.
    TMSFMXGridDomande->horizontalHeader()->hide();
    TMSFMXGridDomande->verticalHeader()->hide();
    // One row: columns default to 40 pixels and the row to 34. The fixed height allows 14 pixels
    // beyond the row.
    TMSFMXGridDomande->setRowCount(1);
    TMSFMXGridDomande->horizontalHeader()->setDefaultSectionSize(40);
    TMSFMXGridDomande->verticalHeader()->setDefaultSectionSize(34);
    TMSFMXGridDomande->setFixedHeight(34 + 14);
    TMSFMXGridDomande->setSelectionMode(QAbstractItemView::SingleSelection);
    TMSFMXGridDomande->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With a single row, a vertical scroll bar would have nothing to scroll.
    TMSFMXGridDomande->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TMSFMXGridDomande->setFocusPolicy(Qt::StrongFocus);

    // Instruction line.
    PanelTextIstruz = new QFrame(this);
    PanelTextIstruz->setObjectName(QStringLiteral("PanelTextIstruz"));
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
    // The order of insertion sets the stack indices: 0 EI, 1 VF, 2 ORD, 3 COM.
    PageControlDomande->addWidget(TabSheetEI);
    PageControlDomande->addWidget(TabSheetVF);
    PageControlDomande->addWidget(TabSheetORD);
    PageControlDomande->addWidget(TabSheetCOM);

    // Navigation bar: time caption, time, time bar, answer button; its right end is left free for
    // the picture square.
    PanelNav = new QFrame(this);
    PanelNav->setObjectName(QStringLiteral("PanelNav"));
    PanelNav->setFixedHeight(NavHeight);
    LabelFissoTempo = NewLabel(QStringLiteral("LabelFissoTempo"), PanelNav);
    SetFontDelta(LabelFissoTempo, -2);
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
    TMSFMXLEDBarTempo->setTextVisible(false);
    // The time bar runs from 0 to 100, starts empty and shows no text.
    TMSFMXLEDBarTempo->setRange(0, 100);
    TMSFMXLEDBarTempo->setValue(0);
    TMSFMXLEDBarTempo->setFixedHeight(14);
    TMSFMXLEDBarTempo->setMinimumWidth(160);
    BitBtnRispondi = new QPushButton(PanelNav);
    NameControl(BitBtnRispondi, QStringLiteral("BitBtnRispondi"));
    BitBtnRispondi->setIcon(PictureIcon(QStringLiteral("answer")));
    BitBtnRispondi->setIconSize({22, 22});
    BitBtnRispondi->setMinimumSize(180, 48);
    SetFontDelta(BitBtnRispondi, 2, true);
    BitBtnRispondi->setCursor(Qt::PointingHandCursor);
    auto* nav = new QHBoxLayout(PanelNav);
    // The right margin is NavHeight + 16, which is 100 pixels, leaving room for the 84-pixel
    // picture square.
    nav->setContentsMargins(16, 8, NavHeight + 16, 8);
    nav->setSpacing(16);
    nav->addWidget(LabelFissoTempo);
    nav->addWidget(LabelTempo);
    nav->addWidget(TMSFMXLEDBarTempo, 1);
    nav->addSpacing(20);
    nav->addWidget(BitBtnRispondi);

    // The animation is only set up here, not started. Each one-second cycle goes white, accent at
    // the midpoint, white again, and -1 repeats it endlessly. Every value it produces becomes
    // LabelTempo's font colour.
    ColorAnimationTempo = new QVariantAnimation(this);
    ColorAnimationTempo->setObjectName(QStringLiteral("ColorAnimationTempo"));
    ColorAnimationTempo->setDuration(1000);
    ColorAnimationTempo->setStartValue(QColor(Palette::White));
    ColorAnimationTempo->setKeyValueAt(0.5, QColor(Palette::Accent));
    ColorAnimationTempo->setEndValue(QColor(Palette::White));
    ColorAnimationTempo->setLoopCount(-1);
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
    ImageIMG = NewLabel(QStringLiteral("ImageIMG"), PanelIMG);
    ImageIMG->setAlignment(Qt::AlignCenter);
    ImageIMG->setScaledContents(true);
    auto* img = new QVBoxLayout(PanelIMG);
    img->setContentsMargins(2, 2, 2, 2);
    img->addWidget(ImageIMG);
    PanelIMG->raise();

    // The screen starts with the disconnected picture.
    ShowConnPicture(0);
    // The parts the window hides at creation. The picture panel stays shown, transparent under the
    // background, until the background gives way (the window then calls ApplyStyle).
    for (QWidget* part : {static_cast<QWidget*>(LayoutTestInfo), static_cast<QWidget*>(TMSFMXGridDomande),
                          static_cast<QWidget*>(PanelTextIstruz), static_cast<QWidget*>(PageControlDomande),
                          static_cast<QWidget*>(PanelNav)})
        part->installEventFilter(this);
}

void TTestScreen::ApplyStyle() {
    ApplyWindowStyle(this, TSheetPart::TestScreen);
}

// A ShowToParent event from any of the five watched parts re-applies the whole screen's style.
// Showing several parts applies it once for each of them.
bool TTestScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent)
        ApplyStyle();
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
}

// Index 1 of TimeLeftCaption is used when the whole test is timed, and index 0 otherwise. The
// caption is only rewritten when timing is shown.
void TTestScreen::ShowTimingControls(bool timed, bool wholeTestTimed) {
    LabelFissoTempo->setVisible(timed);
    if (timed)
        LabelFissoTempo->setText(DisplayText(Tx().TimeLeftCaption[wholeTestTimed ? 1 : 0]));
    LabelTempo->setVisible(timed);
    TMSFMXLEDBarTempo->setVisible(timed);
}

// The strip is always shown, but it accepts input only under free navigation.
void TTestScreen::ShowQuestionStrip(bool freeNavigation) {
    TMSFMXGridDomande->setVisible(true);
    TMSFMXGridDomande->setEnabled(freeNavigation);
}

// The square's side is the bar's height, and it is placed flush right at the bar's top. For
// example, with an 84-pixel bar and a 1000-pixel screen, it sits at x 916.
void TTestScreen::PlacePictureSquare() {
    const int side = PanelNav->height();
    PanelIMG->setGeometry(width() - side, PanelNav->geometry().top(), side, side);
}

// Only index 1 shows the connected picture. Any other value stores 0 and shows the disconnected
// one.
void TTestScreen::ShowConnPicture(int index) {
    FConnPicture = index == 1 ? 1 : 0;
    SetLabelPicture(ImageConn, FConnPicture ? QStringLiteral("conn_conn") : QStringLiteral("conn_disconn"), {32, 32});
}

void TTestScreen::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The bar's place is known once the layout has run.
    layout()->activate();
    PlacePictureSquare();
}
