// The four pages of the question area, one per kind of question: choices (single and multiple),
// true or false, ordering and matching, completion with keywords.
#pragma once

#include <QFrame>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTableView;
class THtmlText;
class TMarkerButton;
class TSwitch;
struct TTextTable;

// A scroll box around one text control: the frame styles of a question's text boxes apply to it.
QScrollArea* NewTextBox(const QString& boxName, THtmlText** text, const QString& textName, int tag, QWidget* parent);

// Kinds 0 and 1: the question text and five option rows with a marker column.
class TPageEI : public QFrame {
    Q_OBJECT
public:
    explicit TPageEI(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t);
    // The option rows share the answer panel's height: height / n − 5 each, 5 apart; markers,
    // labels and switches follow their rows. Rows beyond n keep their place but are not shown.
    void LayoutRows(int n);
    int RowCount() const { return FRows; }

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FRows = 5;
};

// Kind 2: the statement and the two markers.
class TPageVF : public QFrame {
    Q_OBJECT
public:
    explicit TPageVF(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t);

    QScrollArea* PanelPropVF;
    THtmlText* HTMLTextPropVF;
    QFrame* PanelVF;
    TMarkerButton* RadioButtonV;
    TMarkerButton* RadioButtonF;
};

// Kinds 3 and 4: the question text, row numbers, the fixed left column and the grid of rows the
// student drags (item text, and the item number in a practically invisible second column).
class TPageORD : public QFrame {
    Q_OBJECT
public:
    explicit TPageORD(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t, int language);
    // Row numbers and left items take the left column's height / n; grid rows the grid's height / n.
    void LayoutRows(int n);
    int RowCount() const { return FRows; }

    QFrame* PanelDomOrd;
    THtmlText* HTMLTextDomORD;
    QFrame* PanelNumeriOrd;
    std::array<QLabel*, 10> StaticTextOrd{};
    QFrame* PanelAbb;
    std::array<THtmlText*, 10> HTMLTextItemOrdA{};
    QTableView* TMSFMXGridAO;
    QStandardItemModel* GridAOModel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FRows = 10;
};

// Kind 5: the question text, the completion text, and the keyword column.
class TPageCOM : public QFrame {
    Q_OBJECT
public:
    explicit TPageCOM(QWidget* parent = nullptr);
    void ApplyTexts(const TTextTable& t);

    QFrame* PanelTextCOM;
    QScrollArea* PanelDomCOM;
    THtmlText* HTMLTextDomCOM;
    QScrollArea* PanelTestoCOM;
    THtmlText* HTMLTextTestoCOM;
    QFrame* VertScrollBoxParole;
    std::array<QLabel*, 5> LabelParolaChiave{};
    std::array<QLineEdit*, 5> EditParolaCOM{};
    QPushButton* BitBtnInserisci;
};
