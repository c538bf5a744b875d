/*
 * Builds the four question pages as frames of named child widgets: each constructor creates its
 * panels and controls with object names (and tags through NameControl), then arranges them with
 * box layouts, and each ApplyTexts takes its captions and accessible names from the text table.
 * NewTextBox wraps one THtmlText in a frameless, vertically scrolling box for the pages' text
 * areas. TPageEI and TPageORD place their rows by hand instead of with layouts. Their event
 * filters, installed on the row panels, rerun LayoutRows with the stored row count on every
 * resize, so a count given once through LayoutRows holds through later resizes.
 */
#include "QuestionPages.h"

#include "Pictures.h"
#include "Style.h"
#include "UiText.h"
#include "Widgets.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// Row s takes its letter from here for object names and captions; for example, row 2 gives "C",
// "PanelRispIE_C" and the caption "C)".
const QChar Letters[] = {u'A', u'B', u'C', u'D', u'E'};

// A bare frame whose object name lets style sheets and look-ups by name find it.
QFrame* NewPanel(const QString& name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}
} // namespace

// The text control is handed back through text and the scroll box is returned. The tag goes to the
// box, not to the text. Boxes start with the unselected frame style, and each page switches its
// question-text box to the selected one.
QScrollArea* NewTextBox(const QString& boxName, THtmlText** text, const QString& textName, int tag,
                        QWidget* parent) {
    auto* box = new QScrollArea(parent);
    NameControl(box, boxName, tag);
    // A resizable widget follows the viewport's width, so with horizontal scrolling off, long text
    // wraps and scrolls only vertically.
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFrameShape(QFrame::NoFrame);
    // The viewport fills no background of its own, so the box's styled frame shows behind the
    // text.
    box->viewport()->setAutoFillBackground(false);
    *text = new THtmlText(textName);
    // The scroll box reparents the text control and owns it from here on.
    box->setWidget(*text);
    SetStyleName(box, QStringLiteral("framedscrollboxUnsel"));
    return box;
}

// --- TPageEI

TPageEI::TPageEI(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TabSheetEI"));
    // The question text carries tag 0, and the option rows below take tags 1 to 5.
    PanelDomEI = NewTextBox(QStringLiteral("PanelDomEI"), &HTMLTextDomEI, QStringLiteral("HTMLTextDomEI"), 0, this);
    SetStyleName(PanelDomEI, QStringLiteral("framedscrollboxSel"));

    // The marker column is 120 pixels wide and holds two panels, PanelEscl and PanelIncl, which
    // cover the same area. The event filter gives both of them the column's full rectangle, so
    // each marker set lines up with the option rows.
    auto* markers = NewPanel(QStringLiteral("LayoutMarkersEI"), this);
    markers->setFixedWidth(120);
    PanelEscl = NewPanel(QStringLiteral("PanelEscl"), markers);
    PanelIncl = NewPanel(QStringLiteral("PanelIncl"), markers);
    PanelRispEI = NewPanel(QStringLiteral("PanelRispEI"), this);
    // For each of the five rows: an option text box, a lettered marker, a letter label and a
    // switch. All four share tag s + 1, so row A is tag 1.
    for (int s = 0; s < 5; ++s) {
        const QString letter(Letters[s]);
        PanelRispIE[s] = NewTextBox(QStringLiteral("PanelRispIE_") + letter, &HTMLTextRispEI[s],
                                    QStringLiteral("HTMLTextRispEI_") + letter, s + 1, PanelRispEI);
        RadioButtonRisp[s] =
            new TMarkerButton(QStringLiteral("RadioButtonRisp") + letter, letter + u')', s + 1, PanelEscl);
        LabelRisp[s] = new QLabel(letter + u')', PanelIncl);
        LabelRisp[s]->setObjectName(QStringLiteral("LabelRisp") + letter);
        LabelRisp[s]->setAlignment(Qt::AlignCenter);
        SetFontDelta(LabelRisp[s], 0, true);
        SwitchRisp[s] = new TSwitch(QStringLiteral("SwitchRisp") + letter, s + 1, PanelIncl);
        SwitchRisp[s]->setAccessibleName(letter + u')');
    }
    // These two panels have no layouts, so their children are positioned only by LayoutRows. Their
    // resizes must reach this page's filter.
    markers->installEventFilter(this);
    PanelRispEI->installEventFilter(this);

    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    answers->addWidget(markers);
    answers->addWidget(PanelRispEI, 1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(12);
    v->addWidget(PanelDomEI, 2);
    v->addLayout(answers, 3);
}

// The choices page takes nothing from the text table: its letters are fixed in Letters.
void TPageEI::ApplyTexts(const TTextTable&) {}

// n is clamped to 1..5 and stored for later resizes. The option boxes always run through all five
// rows, so rows past n land beyond the panel's bottom edge. For example, a 400-pixel panel with n
// = 4 gives rows 95 high at y 0, 100, 200 and 300, and row 4 falls at 400, outside the panel. Each
// label is 40 wide, and each switch sits at x 44, centred vertically in its cell.
void TPageEI::LayoutRows(int n) {
    FRows = qBound(1, n, 5);
    const int w = PanelRispEI->width();
    // When the panel is shorter than 5 pixels per row, this is negative; the qMax below keeps the
    // box height at 0.
    const int rowHeight = PanelRispEI->height() / FRows - 5;
    // Marker cells divide the marker column's height, not the answer panel's, and have no gap
    // between them.
    const int cell = PanelEscl->parentWidget()->height() / FRows;
    const int markerWidth = PanelEscl->parentWidget()->width();
    for (int s = 0; s < 5; ++s) {
        PanelRispIE[s]->setGeometry(0, s * (rowHeight + 5), w, qMax(0, rowHeight));
        RadioButtonRisp[s]->setGeometry(0, s * cell, markerWidth, cell);
        LabelRisp[s]->setGeometry(0, s * cell, 40, cell);
        const QSize sw = SwitchRisp[s]->sizeHint();
        SwitchRisp[s]->setGeometry(44, s * cell + (cell - sw.height()) / 2, sw.width(), sw.height());
    }
}

// On a resize of the marker column, both overlapping marker panels take its full size; a resize of
// either watched widget re-places the rows with the stored count. The event is never consumed.
bool TPageEI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched != PanelRispEI) {
            const QRect r(QPoint(0, 0), static_cast<QWidget*>(watched)->size());
            PanelEscl->setGeometry(r);
            PanelIncl->setGeometry(r);
        }
        LayoutRows(FRows);
    }
    return QFrame::eventFilter(watched, event);
}

// --- TPageVF

TPageVF::TPageVF(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TabSheetVF"));
    PanelPropVF =
        NewTextBox(QStringLiteral("PanelPropVF"), &HTMLTextPropVF, QStringLiteral("HTMLTextPropVF"), 0, this);
    SetStyleName(PanelPropVF, QStringLiteral("framedscrollboxSel"));
    PanelVF = NewPanel(QStringLiteral("PanelVF"), this);
    // The true marker carries tag 1 and the false marker tag 0.
    RadioButtonV = new TMarkerButton(QStringLiteral("RadioButtonV"), QString(), 1, PanelVF);
    RadioButtonF = new TMarkerButton(QStringLiteral("RadioButtonF"), QString(), 0, PanelVF);
    // Both markers use a font 4 points larger and bold, and are at least 48 pixels tall.
    for (TMarkerButton* b : {RadioButtonV, RadioButtonF}) {
        SetFontDelta(b, 4, true);
        b->setMinimumHeight(48);
    }
    // Equal stretches on both sides centre the two markers, with 60 pixels between them.
    auto* h = new QHBoxLayout(PanelVF);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(RadioButtonV);
    h->addSpacing(60);
    h->addWidget(RadioButtonF);
    h->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(16);
    // The statement takes three parts of the height and the markers one.
    v->addWidget(PanelPropVF, 3);
    v->addWidget(PanelVF, 1);
}

void TPageVF::ApplyTexts(const TTextTable& t) {
    RadioButtonV->setText(t.CapTrue);
    RadioButtonV->setAccessibleName(t.CapTrue);
    RadioButtonF->setText(t.CapFalse);
    RadioButtonF->setAccessibleName(t.CapFalse);
    // The captions change width, so the layout is told to measure the buttons again.
    RadioButtonV->updateGeometry();
    RadioButtonF->updateGeometry();
}

// --- TPageORD

TPageORD::TPageORD(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TabSheetORD"));
    PanelDomOrd = NewPanel(QStringLiteral("PanelDomOrd"), this);
    HTMLTextDomORD = new THtmlText(QStringLiteral("HTMLTextDomORD"), PanelDomOrd);
    HTMLTextDomORD->setMinimumHeight(90);
    PanelNumeriOrd = NewPanel(QStringLiteral("PanelNumeriOrd"), PanelDomOrd);
    PanelNumeriOrd->setFixedWidth(40);
    PanelAbb = NewPanel(QStringLiteral("PanelAbb"), PanelDomOrd);
    // The left item column starts at zero width and takes no room in the row layout.
    PanelAbb->setFixedWidth(0);
    // Ten rows. Object names use a two-digit number and captions the plain one; for example, j = 0
    // gives "StaticTextOrd_01" and shows "1".
    for (int j = 0; j < 10; ++j) {
        const QString number = QStringLiteral("%1").arg(j + 1, 2, 10, QLatin1Char('0'));
        StaticTextOrd[j] = new QLabel(QString::number(j + 1), PanelNumeriOrd);
        StaticTextOrd[j]->setObjectName(QStringLiteral("StaticTextOrd_") + number);
        StaticTextOrd[j]->setAlignment(Qt::AlignCenter);
        HTMLTextItemOrdA[j] = new THtmlText(QStringLiteral("HTMLTextItemOrdA_") + number, PanelAbb);
        HTMLTextItemOrdA[j]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The grid model starts empty with two columns. Column 1 is kept at zero width here and again
    // in LayoutRows.
    GridAOModel = new QStandardItemModel(0, 2, this);
    TMSFMXGridAO = new QTableView(PanelDomOrd);
    TMSFMXGridAO->setObjectName(QStringLiteral("TMSFMXGridAO"));
    TMSFMXGridAO->horizontalHeader()->hide();
    TMSFMXGridAO->verticalHeader()->hide();
    TMSFMXGridAO->setModel(GridAOModel);
    TMSFMXGridAO->setSelectionBehavior(QAbstractItemView::SelectRows);
    TMSFMXGridAO->setSelectionMode(QAbstractItemView::SingleSelection);
    TMSFMXGridAO->setDragEnabled(true);
    TMSFMXGridAO->setAcceptDrops(true);
    TMSFMXGridAO->setDropIndicatorShown(true);
    // Rows move only within the grid. With overwrite mode off, a dropped row is inserted between
    // rows instead of replacing the row it lands on.
    TMSFMXGridAO->setDragDropMode(QAbstractItemView::InternalMove);
    TMSFMXGridAO->setDragDropOverwriteMode(false);
    TMSFMXGridAO->setDefaultDropAction(Qt::MoveAction);
    TMSFMXGridAO->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TMSFMXGridAO->setWordWrap(true);
    TMSFMXGridAO->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TMSFMXGridAO->setColumnWidth(1, 0);
    // The left column and the grid are positioned by LayoutRows, so their resizes are watched.
    PanelAbb->installEventFilter(this);
    TMSFMXGridAO->installEventFilter(this);

    auto* rows = new QHBoxLayout;
    rows->setSpacing(8);
    rows->addWidget(PanelNumeriOrd);
    rows->addWidget(PanelAbb);
    rows->addWidget(TMSFMXGridAO, 1);
    auto* inner = new QVBoxLayout(PanelDomOrd);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    inner->addWidget(HTMLTextDomORD);
    inner->addLayout(rows, 1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->addWidget(PanelDomOrd);
}

// The only text this page takes is the grid's accessible name, in the given language.
void TPageORD::ApplyTexts(const TTextTable&, int language) {
    TMSFMXGridAO->setAccessibleName(UiWord(TUiWord::OrderItems, language));
}

// n is clamped to 1..10 and stored. Numbers and left items share PanelAbb's height / n, and the
// numbers are inset 2 pixels on each side. Grid rows instead divide the viewport by the model's
// own row count: a 300-pixel viewport with 4 rows gives 75 each. An empty model skips the division
// entirely.
void TPageORD::LayoutRows(int n) {
    FRows = qBound(1, n, 10);
    const int cell = PanelAbb->height() / FRows;
    for (int j = 0; j < 10; ++j) {
        StaticTextOrd[j]->setGeometry(2, j * cell + 2, PanelNumeriOrd->width() - 4, qMax(0, cell - 4));
        HTMLTextItemOrdA[j]->setGeometry(0, j * cell, PanelAbb->width(), cell);
    }
    const int rowCount = GridAOModel->rowCount();
    if (rowCount > 0) {
        const int gridRow = TMSFMXGridAO->viewport()->height() / rowCount;
        for (int r = 0; r < rowCount; ++r)
            TMSFMXGridAO->setRowHeight(r, gridRow);
    }
    // Column 0 takes the viewport's whole width, and column 1 stays at zero.
    TMSFMXGridAO->setColumnWidth(1, 0);
    TMSFMXGridAO->setColumnWidth(0, TMSFMXGridAO->viewport()->width());
}

// A resize of the left column or of the grid re-places everything with the stored row count.
bool TPageORD::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        LayoutRows(FRows);
    return QFrame::eventFilter(watched, event);
}

// --- TPageCOM

TPageCOM::TPageCOM(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TabSheetCOM"));
    PanelTextCOM = NewPanel(QStringLiteral("PanelTextCOM"), this);
    // The question text is tag 0 and the completion text tag 1. They split the text column 2 to 3.
    PanelDomCOM =
        NewTextBox(QStringLiteral("PanelDomCOM"), &HTMLTextDomCOM, QStringLiteral("HTMLTextDomCOM"), 0, PanelTextCOM);
    PanelTestoCOM = NewTextBox(QStringLiteral("PanelTestoCOM"), &HTMLTextTestoCOM,
                               QStringLiteral("HTMLTextTestoCOM"), 1, PanelTextCOM);
    SetStyleName(PanelDomCOM, QStringLiteral("framedscrollboxSel"));
    auto* texts = new QVBoxLayout(PanelTextCOM);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(12);
    texts->addWidget(PanelDomCOM, 2);
    texts->addWidget(PanelTestoCOM, 3);

    // The keyword column has a fixed width of 240 pixels.
    VertScrollBoxParole = NewPanel(QStringLiteral("VertScrollBoxParole"), this);
    VertScrollBoxParole->setFixedWidth(240);
    auto* words = new QVBoxLayout(VertScrollBoxParole);
    words->setContentsMargins(12, 12, 12, 12);
    words->setSpacing(4);
    // Five label and edit pairs, tagged 1 to 5. Each edit accepts up to 100 characters, and each
    // label's buddy gives its edit the focus through the label's mnemonic.
    for (int j = 0; j < 5; ++j) {
        LabelParolaChiave[j] = new QLabel(VertScrollBoxParole);
        LabelParolaChiave[j]->setObjectName(QStringLiteral("LabelParolaChiave%1").arg(j + 1));
        EditParolaCOM[j] = new QLineEdit(VertScrollBoxParole);
        NameControl(EditParolaCOM[j], QStringLiteral("EditParolaCOM%1").arg(j + 1), j + 1);
        EditParolaCOM[j]->setMaxLength(100);
        LabelParolaChiave[j]->setBuddy(EditParolaCOM[j]);
        words->addWidget(LabelParolaChiave[j]);
        words->addWidget(EditParolaCOM[j]);
        words->addSpacing(6);
    }
    words->addStretch(1);
    // The stretch above keeps the insert button at the column's foot.
    BitBtnInserisci = new QPushButton(VertScrollBoxParole);
    NameControl(BitBtnInserisci, QStringLiteral("BitBtnInserisci"));
    BitBtnInserisci->setIcon(PictureIcon(QStringLiteral("insert")));
    BitBtnInserisci->setCursor(Qt::PointingHandCursor);
    words->addWidget(BitBtnInserisci);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    h->addWidget(PanelTextCOM, 1);
    h->addWidget(VertScrollBoxParole);
}

// Each keyword caption is the table's word plus its number, as in "<CapKeyword> 3", and the same
// string serves as the edit's accessible name.
void TPageCOM::ApplyTexts(const TTextTable& t) {
    for (int j = 0; j < 5; ++j) {
        const QString caption = t.CapKeyword + QLatin1Char(' ') + QString::number(j + 1);
        LabelParolaChiave[j]->setText(caption);
        EditParolaCOM[j]->setAccessibleName(caption);
    }
    BitBtnInserisci->setText(t.CapInsert);
    BitBtnInserisci->setAccessibleName(t.CapInsert);
}
