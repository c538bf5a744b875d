// Controls by their object names, as the accessibility tree and an outside checker find them: the
// test screen, its pages and the cards keep their controls to themselves.
#pragma once

#include "look/Widgets.h"
#include "questions/QuestionPages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <gtest/gtest.h>

// A control inside a card, screen or page, by its object name, as a test that holds only that part
// finds it.
template <typename T = QWidget> T* FindIn(const QObject* parent, const QString& name) {
    T* w = parent ? parent->findChild<T*>(name) : nullptr;
    EXPECT_NE(w, nullptr) << "no control " << name.toStdString();
    return w;
}
template <typename T = QWidget> T* FindIn(const QObject* parent, const char* name) {
    return FindIn<T>(parent, QLatin1String(name));
}

// The rows of a page repeat their controls under one name with the row's mark: a letter for the
// options A to E, a two-digit number for the rows of an ordering, a number for the keywords. Rows
// are counted from 0 here, as the test code counts them.
namespace RowName {
inline QString Letter(const char* stem, int s, const char* sep = "") {
    return QLatin1String(stem) + QLatin1String(sep) + QChar(u'A' + s);
}
inline QString TwoDigits(const char* stem, int j) {
    return QLatin1String(stem) + QStringLiteral("_%1").arg(j + 1, 2, 10, QLatin1Char('0'));
}
inline QString Number(const char* stem, int j) {
    return QLatin1String(stem) + QString::number(j + 1);
}
} // namespace RowName

// Choices: option s (0..4).
inline TMarkerButton* RadioButtonRisp(const QObject* page, int s) {
    return FindIn<TMarkerButton>(page, RowName::Letter("RadioButtonRisp", s));
}
inline TSwitch* SwitchRisp(const QObject* page, int s) {
    return FindIn<TSwitch>(page, RowName::Letter("SwitchRisp", s));
}
inline QLabel* LabelRisp(const QObject* page, int s) {
    return FindIn<QLabel>(page, RowName::Letter("LabelRisp", s));
}
inline QPushButton* ButtonBarraRisp(const QObject* page, int s) {
    return FindIn<QPushButton>(page, RowName::Letter("ButtonBarraRisp", s));
}
inline QScrollArea* PanelRispIE(const QObject* page, int s) {
    return FindIn<QScrollArea>(page, RowName::Letter("PanelRispIE", s, "_"));
}
inline THtmlText* HTMLTextRispEI(const QObject* page, int s) {
    return FindIn<THtmlText>(page, RowName::Letter("HTMLTextRispEI", s, "_"));
}
inline QList<TMarkerButton*> RadioButtonsRisp(const QObject* page) {
    QList<TMarkerButton*> all;
    for (int s = 0; s < 5; ++s)
        all << RadioButtonRisp(page, s);
    return all;
}

// Ordering and matching: row j (0..9), the grid's model and its drawing of the items.
inline QLabel* StaticTextOrd(const QObject* page, int j) {
    return FindIn<QLabel>(page, RowName::TwoDigits("StaticTextOrd", j));
}
inline THtmlText* HTMLTextItemOrdA(const QObject* page, int j) {
    return FindIn<THtmlText>(page, RowName::TwoDigits("HTMLTextItemOrdA", j));
}
inline QStandardItemModel* GridAOModel(const QObject* page) {
    const TDragRowGrid* grid = FindIn<TDragRowGrid>(page, "TMSFMXGridAO");
    auto* model = grid ? qobject_cast<QStandardItemModel*>(grid->model()) : nullptr;
    EXPECT_NE(model, nullptr) << "no rows model";
    return model;
}
inline TMarkupDelegate* GridAODelegate(const QObject* page) {
    const TDragRowGrid* grid = FindIn<TDragRowGrid>(page, "TMSFMXGridAO");
    auto* delegate = grid ? qobject_cast<TMarkupDelegate*>(grid->itemDelegateForColumn(0)) : nullptr;
    EXPECT_NE(delegate, nullptr) << "no item drawing";
    return delegate;
}

// Completion: keyword j (0..4).
inline QLineEdit* EditParolaCOM(const QObject* page, int j) {
    return FindIn<QLineEdit>(page, RowName::Number("EditParolaCOM", j));
}
inline QLabel* LabelParolaChiave(const QObject* page, int j) {
    return FindIn<QLabel>(page, RowName::Number("LabelParolaChiave", j));
}
inline QList<QLineEdit*> EditsParolaCOM(const QObject* page) {
    QList<QLineEdit*> all;
    for (int j = 0; j < 5; ++j)
        all << EditParolaCOM(page, j);
    return all;
}
