// What a student matching by eye relies on: grid row r, number r and left item r stand side by side,
// whatever the texts, the window and the scrolling. Measured on the widgets as drawn, in the page's
// coordinates; the layout's own arithmetic is never repeated here.
#pragma once

#include "ScreenControls.h"
#include "look/Widgets.h"
#include "questions/QuestionPages.h"

#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace OrderRows {

// Top (inclusive) and bottom (exclusive) of a band of the page.
struct TBand {
    int Top = 0;
    int Bottom = 0;
    int Height() const { return Bottom - Top; }
};

inline TBand BandOf(const QWidget* w, const QWidget* page) {
    const int top = w->mapTo(page, QPoint(0, 0)).y();
    return {top, top + w->height()};
}

inline TBand GridRow(const TPageORD& page, int r) {
    const TDragRowGrid* grid = FindIn<TDragRowGrid>(&page, "TMSFMXGridAO");
    const int top = grid->viewport()->mapTo(&page, QPoint(0, grid->rowViewportPosition(r))).y();
    return {top, top + grid->rowHeight(r)};
}

// Every shown row: its number and (matching) its left item level with it within 1 px, top and
// bottom; rows one under the other; a row in view has its number and left item in view.
inline void ExpectRowsLevel(const TPageORD& page) {
    const int n = GridAOModel(&page)->rowCount();
    const QFrame* leftColumn = FindIn<QFrame>(&page, "PanelAbb");
    const bool matching = leftColumn->width() > 0;
    const TBand view = BandOf(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->viewport(), &page);
    const TBand numbers = BandOf(FindIn<QFrame>(&page, "PanelNumeriOrd"), &page);
    const TBand left = BandOf(leftColumn, &page);
    TBand previous;
    for (int r = 0; r < n; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1);
        const TBand row = GridRow(page, r);
        const TBand number = BandOf(StaticTextOrd(&page, r), &page);
        EXPECT_NEAR(number.Top, row.Top, 1);
        EXPECT_NEAR(number.Bottom, row.Bottom, 1);
        const TBand item = BandOf(HTMLTextItemOrdA(&page, r), &page);
        if (matching) {
            EXPECT_NEAR(item.Top, row.Top, 1);
            EXPECT_NEAR(item.Bottom, row.Bottom, 1);
        }
        if (r > 0) {
            EXPECT_GE(row.Top, previous.Bottom) << "rows overlap";
        }
        previous = row;
        if (row.Top >= view.Top && row.Bottom <= view.Bottom) {
            EXPECT_TRUE(number.Top >= numbers.Top && number.Bottom <= numbers.Bottom) << "number out of view";
            if (matching) {
                EXPECT_TRUE(item.Top >= left.Top && item.Bottom <= left.Bottom) << "left item out of view";
            }
        }
    }
}

// Ten items of one side of a matching question, each long enough to take two lines in its column
// in a window of 1000 x 700 as in a maximised one.
inline QStringList LongItems(const QString& side) {
    QStringList items;
    for (int j = 1; j <= 10; ++j)
        items << QStringLiteral("%1 item %2: a statement long enough to need a second line in its column, "
                                "as real matching items in a test often do")
                     .arg(side)
                     .arg(j);
    return items;
}

// Whether every item, right and (matching) left, needs at least two lines at its column's width.
inline bool ItemsTakeTwoLines(const TPageORD& page) {
    const TDragRowGrid* grid = FindIn<TDragRowGrid>(&page, "TMSFMXGridAO");
    const QFrame* leftColumn = FindIn<QFrame>(&page, "PanelAbb");
    const int twoLines = 2 * QFontMetrics(grid->font()).lineSpacing();
    for (int r = 0; r < GridAOModel(&page)->rowCount(); ++r) {
        if (GridAODelegate(&page)->HeightFor(page.ItemMarkupAt(r), grid->font(), grid->columnWidth(0)) <
            twoLines)
            return false;
        if (leftColumn->width() > 0 &&
            HTMLTextItemOrdA(&page, r)->heightForWidth(leftColumn->width()) < twoLines)
            return false;
    }
    return true;
}

// Every item shown whole: each grid row at least as tall as its item needs, each left item at
// least as tall as its text.
inline void ExpectItemsWhole(const TPageORD& page) {
    const TDragRowGrid* grid = FindIn<TDragRowGrid>(&page, "TMSFMXGridAO");
    for (int r = 0; r < GridAOModel(&page)->rowCount(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1);
        const int need =
            GridAODelegate(&page)->HeightFor(page.ItemMarkupAt(r), grid->font(), grid->columnWidth(0));
        EXPECT_GE(grid->rowHeight(r), need);
        if (FindIn<QFrame>(&page, "PanelAbb")->width() > 0) {
            const THtmlText* item = HTMLTextItemOrdA(&page, r);
            EXPECT_GE(item->height(), item->TextHeight());
        }
    }
}

} // namespace OrderRows
