// The four pages of the question area, one per kind of question: choices (single and multiple),
// true or false, ordering and matching, completion with keywords. Each page shows the question at a
// test position from the test model, puts the stored answer on its controls and stores back what
// the controls show.
#pragma once

#include "content/PictureStore.h"
#include "run/SaveCode.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QVariantAnimation;
class THtmlText;
class TMarkerButton;
class TSwitch;
struct TTestModel;
struct TTextTable;

// A scroll box around one text control: the frame styles of a question's text boxes apply to it.
QScrollArea* NewTextBox(const QString& boxName, THtmlText** text, const QString& textName, int tag, QWidget* parent);

// Hover zoom of one text. GrowOnEnter (scroll boxes): entering brings the box to the front, saves
// its height and, when the text is taller than the box, grows the box to show it whole; leaving
// gives the saved height back at once. BackOnLeave (a text on its own): entering saves its height,
// leaving animates back to it; it is never enlarged.
class TTextZoom : public QObject {
    Q_OBJECT
public:
    enum TMode { GrowOnEnter, BackOnLeave };
    static constexpr int DurationMs = 500;

    TTextZoom(QWidget* box, THtmlText* text, const QList<QWidget*>& raiseAlso, TMode mode, QObject* parent);

    QWidget* Box() const { return FBox; }
    // The height saved when the pointer last entered; -1 before that.
    int SavedHeight() const { return FSavedHeight; }
    QVariantAnimation* Animation() const { return FAnimation; }

    void Enter();
    void Leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AnimateTo(int height);

    QWidget* FBox;
    THtmlText* FText;
    QList<QWidget*> FRaiseAlso;
    TMode FMode;
    int FSavedHeight = -1;
    QVariantAnimation* FAnimation;
};

// What every page offers the test screen.
class TQuestionPage : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

    // Shows the question at test position k: its texts prepared in display order into the store
    // (each text's equations registered before the next text is prepared), the stored answer put on
    // the controls, the rows laid out. The caller has emptied the store.
    virtual void CaricaDomanda(TTestModel& model, int k, TPictureStore& store) = 0;
    // Stores what the controls show into the answer state of position k.
    virtual TCodeSaveAns SalvaScelte(TTestModel& model, int k) = 0;
    // The page's share of the window's resize handler.
    virtual void FormResize() {}
    // The control the keyboard starts on when the question is shown: where it answers. That
    // control carries the question's text as its accessible description.
    virtual QWidget* FirstFocus() const = 0;

    // The hover zoom of a text box or text of this page, or nullptr.
    TTextZoom* Zoom(const QWidget* box) const;

protected:
    TTextZoom* AddZoom(QWidget* box, THtmlText* text, const QList<QWidget*>& raiseAlso, TTextZoom::TMode mode);
    // The kind byte of position k, whole (presentation reads it so); -1 outside the test order.
    static int KindAt(const TTestModel& model, int k);
    // The index of position k in its kind table; -1 when k or the index is outside the tables.
    static int IndexAt(const TTestModel& model, int k);
    // The same for the question last shown.
    int ShownKind() const { return FModel ? KindAt(*FModel, FK) : -1; }
    int ShownIndex() const { return FModel ? IndexAt(*FModel, FK) : -1; }

    TTestModel* FModel = nullptr;
    int FK = 0;

private:
    QList<TTextZoom*> FZooms;
};

// Kinds 0 and 1: the question text and five option rows with a marker column.
class TPageEI : public TQuestionPage {
    Q_OBJECT
public:
    explicit TPageEI(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t);

    void CaricaDomanda(TTestModel& model, int k, TPictureStore& store) override;
    TCodeSaveAns SalvaScelte(TTestModel& model, int k) override;
    void FormResize() override;
    QWidget* FirstFocus() const override;

    // Click of marker or switch `tag` (1..5), by the kind of the question shown: the look of the
    // answer controls only, never the answer state.
    void ColoraVoce(int tag);
    // The markers go blind while the confirm panel is open over a multiple-choice question.
    void ShowBlindMarkers();

    // The option rows share the answer panel's height: height / n − 5 each, 5 apart; markers,
    // labels and switches follow their rows. Rows beyond n keep their place but are not shown.
    void LayoutRows(int n);
    int RowCount() const { return FRows; }

    // Striking an option out is a reading aid: the row is drawn struck through and dimmed, and can
    // still be chosen. It is kept in memory for this test only and never reaches the answer state.
    // A struck option that is chosen keeps its text at full strength, struck through: it is what
    // Validate stores, not an option gone.
    void ToggleStrike(int slot);
    bool Struck(int slot) const;
    void ClearStrikes();
    void SetLanguage(int language);
    // The options on (the chosen marker, or the switches on) as Validate would store them, by their
    // letters, each struck one said so: "A) (struck out)", "B), D)"; the word for none when no
    // switch is on. Empty for a question of another kind.
    QString AnswerOnScreen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* PanelDomEI;
    THtmlText* HTMLTextDomEI;
    QFrame* PanelRispEI;
    std::array<QScrollArea*, 5> PanelRispIE{};
    std::array<THtmlText*, 5> HTMLTextRispEI{};
    QFrame* PanelEscl;
    std::array<TMarkerButton*, 5> RadioButtonRisp{};
    QFrame* PanelIncl;
    std::array<TSwitch*, 5> SwitchRisp{};
    std::array<QLabel*, 5> LabelRisp{};
    std::array<QPushButton*, 5> ButtonBarraRisp{};

    void CaricaScelte(const TTestModel& model, int kind, int i);
    void NameOptions();
    void ShowStrikes();
    // Option s (1..5) is on as the page shows it: its marker chosen, or its switch on.
    bool OnScreen(int slot) const;

    int FRows = 5;
    int FLanguage = 0;
    // Struck options: question index × 8 + display slot.
    QSet<int> FStruck;
};

// Kind 2: the statement and the two markers.
class TPageVF : public TQuestionPage {
    Q_OBJECT
public:
    explicit TPageVF(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t);

    void CaricaDomanda(TTestModel& model, int k, TPictureStore& store) override;
    TCodeSaveAns SalvaScelte(TTestModel& model, int k) override;
    QWidget* FirstFocus() const override;

    // Click of RadioButtonV (tag 1) or RadioButtonF (tag 0).
    void ColoraVoce(int tag);

private:
    QScrollArea* PanelPropVF;
    THtmlText* HTMLTextPropVF;
    QFrame* PanelVF;
    TMarkerButton* RadioButtonV;
    TMarkerButton* RadioButtonF;
};

// The grid of rows the student drags. A drag, or Alt+Up / Alt+Down on the current row, takes the row
// out whole (all its cells) and puts it at the row it is dropped on; nothing else ever changes the
// rows. Qt's own move of a drop would insert beside the row under the pointer and remove the source
// afterwards; this keeps one rule for pointer and keyboard.
class TDragRowGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDragRowGrid(QWidget* parent = nullptr);

    // Takes row `from` out and puts it at `to` (both as before the move), then makes it current.
    bool MoveRow(int from, int to);
    // The row a drop at this point of the viewport puts the dragged row at: the row under it, the
    // first above all rows, the last below them.
    int DropRowAt(const QPoint& viewportPos) const;
    // The row being dragged, -1 when none.
    int DraggedRow() const { return FDragRow; }

Q_SIGNALS:
    void RowMoved(int from, int to);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int FDragRow = -1;
    int FDropRow = -1;
};

// Draws a grid cell's display markup (MarkupRole) with its equation pictures.
class TMarkupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int MarkupRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void SetPictures(const TPictureStore& store) { FPictures = store; }
    // Pictures at this multiple of their own size, for a device of this pixel ratio (the zoom).
    void SetPictureZoom(qreal zoom, qreal devicePixelRatio);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height a cell's markup needs at a width.
    int HeightFor(const QString& markup, const QFont& font, int width) const;

private:
    void Fill(QTextDocument& doc, const QString& markup, const QFont& font, int width) const;

    TPictureStore FPictures;
    qreal FZoom = 1.0;
    qreal FRatio = 1.0;
};

// Kinds 3 and 4: the question text, row numbers, the fixed left column and the grid of rows the
// student drags (item text, and the item number in a practically invisible second column).
class TPageORD : public TQuestionPage {
    Q_OBJECT
public:
    explicit TPageORD(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t, int language);

    void CaricaDomanda(TTestModel& model, int k, TPictureStore& store) override;
    TCodeSaveAns SalvaScelte(TTestModel& model, int k) override;
    void FormResize() override;
    QWidget* FirstFocus() const override;

    // Grid rows take the grid's height / n, or more where the right or left item of a row needs it;
    // the grid then scrolls, and row j of the numbers and the left column stays level with grid row j.
    void LayoutRows(int n);
    int RowCount() const { return FRows; }

    // Striking an option out is a reading aid: the row is drawn struck through and dimmed, and can
    // still be chosen. It is kept in memory for this test only and never reaches the answer state.
    void ToggleStrike(int slot);
    bool Struck(int slot) const;
    void ClearStrikes();
    void SetLanguage(int language);
    // The zoom of the question area onto the pictures of the rows and the left column.
    void SetPictureZoom(qreal zoom);
    // Column 1 of grid row r (0-based) as a number, as saving reads it.
    int ItemNumberAt(int r) const;
    // The markup shown in grid row r (0-based).
    QString ItemMarkupAt(int r) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* PanelDomOrd;
    THtmlText* HTMLTextDomORD;
    QFrame* PanelNumeriOrd;
    std::array<QLabel*, 10> StaticTextOrd{};
    QFrame* PanelAbb;
    std::array<THtmlText*, 10> HTMLTextItemOrdA{};
    TDragRowGrid* TMSFMXGridAO;
    QStandardItemModel* GridAOModel;
    TMarkupDelegate* GridAODelegate;

    void CaricaScelte(const TTestModel& model, int kind, int i, TPictureStore& store);
    // PanelAbb's width by the kind shown: half of the rows' width for matching, 0 for ordering.
    void SizeLeftColumn();
    // Numbers and left items onto the bands of the grid's rows, at the grid's scroll offset.
    void PlaceRowColumns();

    int FRows = 10;
};

// Kind 5: the question text, the completion text, and the keyword column.
class TPageCOM : public TQuestionPage {
    Q_OBJECT
public:
    explicit TPageCOM(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t);

    void CaricaDomanda(TTestModel& model, int k, TPictureStore& store) override;
    TCodeSaveAns SalvaScelte(TTestModel& model, int k) override;
    QWidget* FirstFocus() const override;

    // Stores the typed keywords into the model last shown and shows them in the completion text.
    void BitBtnInserisciClick();

private:
    QFrame* PanelTextCOM;
    QScrollArea* PanelDomCOM;
    THtmlText* HTMLTextDomCOM;
    QScrollArea* PanelTestoCOM;
    THtmlText* HTMLTextTestoCOM;
    QScrollArea* VertScrollBoxParole;
    std::array<QLabel*, 5> LabelParolaChiave{};
    std::array<QLineEdit*, 5> EditParolaCOM{};
    QPushButton* BitBtnInserisci;

    void CaricaScelte(const TTestModel& model, int i);
    // The completion text with keywords, or the numbered blank where a keyword is empty.
    void ShowFilledText(const TTestModel& model, int i, const QStringList& keywords);

    TPictureStore FPictures;
};

// The look of a state (0: the row is not in use; 1: not chosen; 2: chosen).
namespace QuestionLook {
QString FrameStyle(int index);
QString MarkerBitmap(int index);
QColor CaptionColor(int index);
// A text prepared for a text control: equations registered in the store, display markup out.
QString PrepareText(const QString& text, TPictureStore& store);
// The same for an item of an ordering or matching question: line breaks flattened.
QString PrepareItemText(const QString& text, TPictureStore& store);
// What a screen reader says for display markup: no tags, no pictures, blanks collapsed.
QString PlainTextOf(const QString& markup);
// Tab enters a group of markers at its chosen marker (the first usable one when none is chosen);
// the arrow keys move inside the group.
void SetGroupTabStop(const QList<TMarkerButton*>& group);
} // namespace QuestionLook
