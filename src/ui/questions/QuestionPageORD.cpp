// Kinds 3 and 4: ordering and matching, with the grid of rows the student drags.
#include "questions/QuestionPages.h"

#include "look/Style.h"
#include "look/LookStyle.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "look/Zoom.h"
#include "content/DisplayMarkup.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QUrl>
#include <QtMath>

#include <algorithm>

using namespace QuestionLook;

namespace {
constexpr int RowSpacing = 8; // between row numbers, left column and grid

QFrame* NewPanel(const QString& name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}
} // namespace

// --- TDragRowGrid

TDragRowGrid::TDragRowGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    // The row a drop lands on is marked by paintEvent, by the one rule of DropRowAt.
    setDropIndicatorShown(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid, as everywhere on the screen; the arrows move inside it.
    setTabKeyNavigation(false);
    setWordWrap(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool TDragRowGrid::MoveRow(int from, int to) {
    auto* rows = qobject_cast<QStandardItemModel*>(model());
    const int n = rows ? rows->rowCount() : 0;
    if (from < 0 || to < 0 || from >= n || to >= n)
        return false;
    if (from != to) {
        // The items themselves move: every cell of the row, with all its data.
        const QList<QStandardItem*> cells = rows->takeRow(from);
        rows->insertRow(to, cells);
    }
    selectionModel()->setCurrentIndex(rows->index(to, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (from != to)
        Q_EMIT RowMoved(from, to);
    return true;
}

int TDragRowGrid::DropRowAt(const QPoint& viewportPos) const {
    const int n = model() ? model()->rowCount() : 0;
    if (n == 0)
        return -1;
    const int row = rowAt(viewportPos.y());
    if (row >= 0)
        return row;
    return viewportPos.y() < rowViewportPosition(0) ? 0 : n - 1;
}

void TDragRowGrid::startDrag(Qt::DropActions) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return;
    FDragRow = current.row();
    QModelIndexList cells;
    for (int c = 0; c < model()->columnCount(); ++c)
        cells.append(model()->index(FDragRow, c));
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(cells));
    const QRect rowRect = QRect(0, rowViewportPosition(FDragRow), viewport()->width(), rowHeight(FDragRow))
                              .intersected(viewport()->rect());
    if (!rowRect.isEmpty()) {
        drag->setPixmap(viewport()->grab(rowRect));
        drag->setHotSpot(QPoint(24, rowRect.height() / 2));
    }
    // The drop moves the row itself (dropEvent); nothing is removed when the drag returns.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    FDragRow = -1;
    FDropRow = -1;
    viewport()->update();
}

void TDragRowGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this || FDragRow < 0) {
        event->ignore();
        return;
    }
    setState(DraggingState);
    FDropRow = DropRowAt(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    viewport()->update();
}

void TDragRowGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this || FDragRow < 0) {
        event->ignore();
        return;
    }
    QTableView::dragMoveEvent(event); // scrolls near the edges
    FDropRow = DropRowAt(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    viewport()->update();
}

void TDragRowGrid::dragLeaveEvent(QDragLeaveEvent* event) {
    QTableView::dragLeaveEvent(event);
    FDropRow = -1;
    viewport()->update();
}

void TDragRowGrid::dropEvent(QDropEvent* event) {
    if (event->source() != this || FDragRow < 0) {
        event->ignore();
        return;
    }
    MoveRow(FDragRow, DropRowAt(event->position().toPoint()));
    event->setDropAction(Qt::MoveAction);
    event->accept();
    FDropRow = -1;
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void TDragRowGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            MoveRow(current.row(), current.row() + (key == Qt::Key_Up ? -1 : 1));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDragRowGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (FDragRow < 0 || FDropRow < 0 || FDropRow == FDragRow)
        return;
    // Where the row will stand: under the target row when it moves down, over it when it moves up.
    QPainter p(viewport());
    const int top = rowViewportPosition(FDropRow);
    const int y = FDropRow > FDragRow ? top + rowHeight(FDropRow) - 2 : top + 1;
    p.setPen(QPen(Palette::Accent, 3));
    p.drawLine(0, y, viewport()->width(), y);
}

// --- TMarkupDelegate

void TMarkupDelegate::Fill(QTextDocument& doc, const QString& markup, const QFont& font, int width) const {
    doc.setUndoRedoEnabled(false);
    doc.setDocumentMargin(4);
    doc.setDefaultFont(font);
    const bool zoomed = !qFuzzyCompare(FZoom, 1.0);
    for (const QString& name : FPictures.names()) {
        QImage picture = FPictures.picture(name);
        if (picture.isNull()) { // a broken equation keeps its place empty
            picture = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
        }
        if (zoomed)
            doc.addResource(QTextDocument::ImageResource, QUrl(name), QuestionZoom::ZoomedPicture(picture, FZoom, FRatio));
        else
            doc.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    }
    doc.setHtml(DisplayMarkupToRichText(markup));
    doc.setTextWidth(qMax(1, width));
}

void TMarkupDelegate::SetPictureZoom(qreal zoom, qreal devicePixelRatio) {
    FZoom = zoom;
    FRatio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

int TMarkupDelegate::HeightFor(const QString& markup, const QFont& font, int width) const {
    QTextDocument doc;
    Fill(doc, markup, font, width);
    return qCeil(doc.size().height());
}

void TMarkupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QString markup = index.data(MarkupRole).toString();
    if (markup.isEmpty())
        return;
    const QRect r = opt.rect;
    QTextDocument doc;
    Fill(doc, markup, opt.font, r.width());
    const qreal top = r.top() + qMax<qreal>(0, (r.height() - doc.size().height()) / 2);
    painter->save();
    painter->translate(r.left(), top);
    const QRectF clip(0, 0, r.width(), r.bottom() + 1 - top);
    painter->setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    context.palette.setColor(QPalette::Text, opt.palette.color(group, opt.state & QStyle::State_Selected
                                                                          ? QPalette::HighlightedText
                                                                          : QPalette::Text));
    context.clip = clip;
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize TMarkupDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    const int width = view ? view->columnWidth(index.column()) : option.rect.width();
    return {width, HeightFor(index.data(MarkupRole).toString(), option.font, width)};
}

// --- TPageORD

TPageORD::TPageORD(QWidget* parent) : TQuestionPage(parent) {
    setObjectName(QStringLiteral("TabSheetORD"));
    PanelDomOrd = NewPanel(QStringLiteral("PanelDomOrd"), this);
    HTMLTextDomORD = new THtmlText(QStringLiteral("HTMLTextDomORD"), PanelDomOrd);
    HTMLTextDomORD->setMinimumHeight(60);
    HTMLTextDomORD->SetMaxTextHeight(160);
    HTMLTextDomORD->setFocusPolicy(Qt::StrongFocus);
    PanelNumeriOrd = NewPanel(QStringLiteral("PanelNumeriOrd"), PanelDomOrd);
    PanelNumeriOrd->setFixedWidth(40);
    PanelAbb = NewPanel(QStringLiteral("PanelAbb"), PanelDomOrd);
    PanelAbb->setFixedWidth(0);
    for (int j = 0; j < 10; ++j) {
        const QString number = QStringLiteral("%1").arg(j + 1, 2, 10, QLatin1Char('0'));
        StaticTextOrd[j] = new QLabel(QString::number(j + 1), PanelNumeriOrd);
        StaticTextOrd[j]->setObjectName(QStringLiteral("StaticTextOrd_") + number);
        SetSurface(StaticTextOrd[j], TSurface::OrderNumber);
        StaticTextOrd[j]->setAlignment(Qt::AlignCenter);
        HTMLTextItemOrdA[j] = new THtmlText(QStringLiteral("HTMLTextItemOrdA_") + number, PanelAbb);
        HTMLTextItemOrdA[j]->SetCentredVertically(true);
    }
    GridAOModel = new QStandardItemModel(0, 2, this);
    TMSFMXGridAO = new TDragRowGrid(PanelDomOrd);
    TMSFMXGridAO->setObjectName(QStringLiteral("TMSFMXGridAO"));
    SetSurface(TMSFMXGridAO, TSurface::OrderingGrid);
    TMSFMXGridAO->horizontalHeader()->hide();
    TMSFMXGridAO->verticalHeader()->hide();
    TMSFMXGridAO->setModel(GridAOModel);
    GridAODelegate = new TMarkupDelegate(TMSFMXGridAO);
    TMSFMXGridAO->setItemDelegateForColumn(0, GridAODelegate);
    TMSFMXGridAO->setColumnWidth(1, 0);
    // The grid is the one scroller of the rows; numbers and left items follow its offset in pixels.
    TMSFMXGridAO->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(TMSFMXGridAO->verticalScrollBar(), &QScrollBar::valueChanged, this, &TPageORD::PlaceRowColumns);
    connect(TMSFMXGridAO, &TDragRowGrid::RowMoved, this, [this] {
        // Row heights follow the items that moved: lay out again, then keep the moved row in view.
        LayoutRows(FRows);
        TMSFMXGridAO->scrollTo(TMSFMXGridAO->currentIndex());
    });
    PanelAbb->installEventFilter(this);
    PanelNumeriOrd->installEventFilter(this);
    for (int j = 0; j < 10; ++j) {
        StaticTextOrd[j]->installEventFilter(this);
        HTMLTextItemOrdA[j]->viewport()->installEventFilter(this);
    }
    PanelDomOrd->installEventFilter(this);
    TMSFMXGridAO->viewport()->installEventFilter(this);
    TMSFMXGridAO->installEventFilter(this);
    AddZoom(HTMLTextDomORD, HTMLTextDomORD, {}, TTextZoom::BackOnLeave);
    setTabOrder(HTMLTextDomORD, TMSFMXGridAO);

    auto* rows = new QHBoxLayout;
    rows->setSpacing(RowSpacing);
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

void TPageORD::ApplyTexts(const TTextTable&, int language) {
    TMSFMXGridAO->setAccessibleName(UiWord(TUiWord::OrderItems, language));
}

QWidget* TPageORD::FirstFocus() const {
    return TMSFMXGridAO;
}

void TPageORD::CaricaDomanda(TTestModel& model, int k, TPictureStore& store) {
    FModel = &model;
    FK = k;
    const int i = qMax(0, IndexAt(model, k));
    HTMLTextDomORD->SetMarkup(PrepareText(model.OrderQuestions[i].Testo, store), &store);
    TMSFMXGridAO->setAccessibleDescription(HTMLTextDomORD->PlainText());
    CaricaScelte(model, KindAt(model, k), i, store);
}

void TPageORD::CaricaScelte(const TTestModel& model, int kind, int i, TPictureStore& store) {
    const int n = qBound(0, int(model.OrderQuestions[i].NItemsOrd), MaxItems);
    GridAOModel->removeRows(0, GridAOModel->rowCount());
    // Row by row, left item before right item: the equation pictures are numbered in that order.
    // Rows past n are prepared too, as the numbering of a full table of ten would have them.
    for (int j = 1; j <= MaxItems; ++j) {
        const int f = model.OrderAnswers[i][j];
        if (kind == KindMatching)
            HTMLTextItemOrdA[j - 1]->SetMarkup(PrepareItemText(model.OrderItemsShown[i][j].Item_A, store), &store);
        else
            HTMLTextItemOrdA[j - 1]->SetMarkup(QString());
        const QString itemB = f >= 1 && f <= MaxItems ? model.OrderItemsShown[i][f].Item_B : QString();
        const QString markup = PrepareItemText(itemB, store);
        if (j > n)
            continue;
        auto* text = new QStandardItem(PlainTextOf(markup));
        text->setData(markup, TMarkupDelegate::MarkupRole);
        auto* number = new QStandardItem(QString::number(f));
        // Not drop-enabled: a drop always places a row, never fills or nests into one.
        for (QStandardItem* cell : {text, number})
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        GridAOModel->appendRow({text, number});
    }
    GridAODelegate->SetPictures(store);

    // The rows.
    TMSFMXGridAO->raise();
    SizeLeftColumn();
    for (int j = 1; j <= MaxItems; ++j) {
        if (j > n)
            HTMLTextItemOrdA[j - 1]->SetMarkup(QString());
        SetOpacity(StaticTextOrd[j - 1], j <= n ? 1.0 : 0.0);
        const QString text = HTMLTextItemOrdA[j - 1]->PlainText();
        HTMLTextItemOrdA[j - 1]->setAccessibleName(text.isEmpty() ? QString() : QString::number(j) + u')' + u' ' + text);
    }
    LayoutRows(n);
    // The keyboard starts on the first row; nothing is shown selected.
    if (n > 0)
        TMSFMXGridAO->selectionModel()->setCurrentIndex(GridAOModel->index(0, 0), QItemSelectionModel::NoUpdate);
}

void TPageORD::SizeLeftColumn() {
    int width = 0;
    if (ShownKind() == KindMatching) {
        // The rows' width less the number column, split evenly between the two item columns.
        const int abbLeft = PanelNumeriOrd->width() + RowSpacing;
        width = qMax(0, (PanelDomOrd->width() - abbLeft - RowSpacing) / 2);
    }
    if (PanelAbb->width() != width || PanelAbb->minimumWidth() != width)
        PanelAbb->setFixedWidth(width);
}

TCodeSaveAns TPageORD::SalvaScelte(TTestModel& model, int k) {
    const int i = IndexAt(model, k);
    const int kind = KindAt(model, k) & 0x7F;
    if (i < 0 || (kind != KindOrdering && kind != KindMatching))
        return TCodeSaveAns::OK;
    const int n = std::min({int(model.OrderQuestions[i].NItemsOrd), MaxItems, GridAOModel->rowCount()});
    for (int r = 1; r <= n; ++r)
        model.OrderAnswers[i][r] = static_cast<uint8_t>(ItemNumberAt(r - 1));
    return TCodeSaveAns::OK;
}

void TPageORD::SetPictureZoom(qreal zoom) {
    GridAODelegate->SetPictureZoom(zoom, TMSFMXGridAO->devicePixelRatioF());
    TMSFMXGridAO->viewport()->update();
}

int TPageORD::ItemNumberAt(int r) const {
    const QStandardItem* cell = GridAOModel->item(r, 1);
    return cell ? cell->text().toInt() : 0;
}

QString TPageORD::ItemMarkupAt(int r) const {
    const QStandardItem* cell = GridAOModel->item(r, 0);
    return cell ? cell->data(TMarkupDelegate::MarkupRole).toString() : QString();
}

void TPageORD::FormResize() {
    SizeLeftColumn();
    LayoutRows(FRows);
}

void TPageORD::LayoutRows(int n) {
    FRows = qBound(1, n, 10);
    QWidget* viewport = TMSFMXGridAO->viewport();
    TMSFMXGridAO->setColumnWidth(1, 0);
    TMSFMXGridAO->setColumnWidth(0, viewport->width());
    const int rowCount = GridAOModel->rowCount();
    // Each row its share of the grid, or what the taller of its two items needs: a long item makes
    // the rows scroll rather than lose its end, and the row stays one band across every column.
    const int share = viewport->height() / qMax(1, rowCount);
    const int leftWidth = PanelAbb->width();
    for (int r = 0; r < rowCount; ++r) {
        int need = GridAODelegate->HeightFor(ItemMarkupAt(r), TMSFMXGridAO->font(), viewport->width());
        if (leftWidth > 0 && r < 10)
            need = qMax(need, HTMLTextItemOrdA[r]->heightForWidth(leftWidth));
        TMSFMXGridAO->setRowHeight(r, qMax(share, need));
    }
    // The scroll range now, not at the grid's next delayed layout: a moved row is scrolled into
    // view against the heights just set, and the columns are placed at the final offset.
    TMSFMXGridAO->doItemsLayout();
    PlaceRowColumns();
}

void TPageORD::PlaceRowColumns() {
    // Number j and left item j take the band of grid row j as it stands now, scrolled or not; the
    // two panels cut off what lies outside them, as the grid does with its rows.
    QWidget* viewport = TMSFMXGridAO->viewport();
    const int rowCount = qMin(int(GridAOModel->rowCount()), 10);
    const int share = viewport->height() / FRows;
    int top = viewport->mapTo(PanelDomOrd, QPoint(0, 0)).y();
    for (int j = 0; j < 10; ++j) {
        int height = share;
        if (j < rowCount) {
            top = viewport->mapTo(PanelDomOrd, QPoint(0, TMSFMXGridAO->rowViewportPosition(j))).y();
            height = TMSFMXGridAO->rowHeight(j);
        }
        // A 1 px inset keeps the numbers apart, level with the grid's lines.
        StaticTextOrd[j]->setGeometry(2, top - PanelNumeriOrd->y() + 1, PanelNumeriOrd->width() - 4,
                                      qMax(0, height - 2));
        HTMLTextItemOrdA[j]->setGeometry(0, top - PanelAbb->y(), PanelAbb->width(), height);
        top += height;
    }
}

bool TPageORD::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched != PanelDomOrd && watched != TMSFMXGridAO->viewport()) {
        // A number, a left item or their panels: the rows scroll together, so the wheel there
        // scrolls the grid.
        QCoreApplication::sendEvent(TMSFMXGridAO->verticalScrollBar(), event);
        return true;
    }
    // The grid and the two panels beside it move, one after the other, when the question above
    // grows (a longer text, the zoom): the numbers and left items follow the grid's rows each time.
    if (event->type() == QEvent::Move && (watched == TMSFMXGridAO || watched == PanelNumeriOrd || watched == PanelAbb)) {
        PlaceRowColumns();
        return TQuestionPage::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Resize) {
        if (watched == PanelDomOrd)
            SizeLeftColumn();
        else if (watched != PanelNumeriOrd) // as tall as the grid, whose viewport reports it
            LayoutRows(FRows);
    }
    return TQuestionPage::eventFilter(watched, event);
}
