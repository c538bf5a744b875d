// Rows of the ordering grid dragged with the mouse through Qt's real drag machinery, which needs a
// display (run under Xvfb): whatever the drop, the grid keeps exactly its rows, each once, with
// the item text and the hidden item number together; long rows stay level with their numbers.
#include "OrderRows.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "content/PictureStore.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class TDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "real drags need a display; run under xvfb-run with QT_QPA_PLATFORM=xcb";
        LoadLanguageTexts(0);
        ResetTestModel(*FModel);
        TTestModel& m = *FModel;
        m.QuestionOrder[1] = {1, KindOrdering};
        m.QuestionCount = 1;
        m.OrderQuestions[1].NItemsOrd = 4;
        for (int j = 1; j <= 4; ++j) {
            m.OrderItems[1][j].Item_B = FItems.at(j - 1);
            m.ItemPermutation[1][j] = static_cast<uint8_t>(j);
            m.OrderItemsShown[1][j].Item_B = FItems.at(j - 1);
        }
        FPage = std::make_unique<TPageORD>();
        ApplyWindowGround(FPage.get());
        FPage->resize(900, 460);
        FPage->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FPage.get()));
    }

    void ShowQuestion() {
        FStore.clear();
        FPage->CaricaDomanda(*FModel, 1, FStore);
        QCoreApplication::processEvents();
    }

    QPoint RowPoint(int row, int dy = 0) const {
        TDragRowGrid* grid = FindIn<TDragRowGrid>(FPage.get(), "TMSFMXGridAO");
        return {grid->viewport()->width() / 3, grid->rowViewportPosition(row) + grid->rowHeight(row) / 2 + dy};
    }

    // Press on a row, move far enough to start the drag, move over the target and release there.
    // The drag runs its own event loop, so the moves inside it come from timers.
    void Drag(QPoint from, QPoint to) {
        QWidget* viewport = FindIn<TDragRowGrid>(FPage.get(), "TMSFMXGridAO")->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(0, 2));
        const QPoint start = from + QPoint(QApplication::startDragDistance() * 3, 0);
        QTimer::singleShot(60, viewport, [=] { QTest::mouseMove(viewport, (start + to) / 2); });
        QTimer::singleShot(120, viewport, [=] { QTest::mouseMove(viewport, to); });
        QTimer::singleShot(180, viewport, [=] { QTest::mouseMove(viewport, to + QPoint(1, 0)); });
        QTimer::singleShot(240, viewport, [=] { QTest::mouseRelease(viewport, Qt::LeftButton, {}, to + QPoint(1, 0)); });
        // A drag that never ends would hang the run: Escape cancels it.
        QTimer::singleShot(5000, viewport, [this, viewport] {
            if (FindIn<TDragRowGrid>(FPage.get(), "TMSFMXGridAO")->DraggedRow() >= 0)
                QTest::keyClick(viewport, Qt::Key_Escape);
        });
        QTest::mouseMove(viewport, start); // starts the drag and returns when it is over
        QTest::qWait(300);
    }

    // Every row once, text and number together; answers the numbers in row order.
    std::vector<int> Rows() const {
        const QStandardItemModel* grid = GridAOModel(FPage.get());
        EXPECT_EQ(grid->columnCount(), 2);
        std::vector<int> numbers;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const int f = FPage->ItemNumberAt(r);
            EXPECT_TRUE(f >= 1 && f <= 4) << "row " << r;
            if (f >= 1 && f <= 4) {
                EXPECT_EQ(FPage->ItemMarkupAt(r), FItems.at(f - 1)) << "row " << r;
            }
            numbers.push_back(f);
        }
        return numbers;
    }

    const QStringList FItems = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                QStringLiteral("delta")};
    std::unique_ptr<TTestModel> FModel = std::make_unique<TTestModel>();
    TPictureStore FStore;
    std::unique_ptr<TPageORD> FPage;
};

TEST_F(TDragTest, EveryDropKeepsTheRowsWholeAndPutsTheDraggedRowAtTheRowDroppedOn) {
    struct TCase {
        const char* Name;
        int From;
        int To;
        int Dy; // from the target row's middle
        std::vector<int> Order;
    };
    const TCase cases[] = {
        {"last row to the top", 3, 0, 0, {4, 1, 2, 3}},
        {"first row to the bottom", 0, 3, 0, {2, 3, 4, 1}},
        {"down onto the middle of a row", 0, 2, 0, {2, 3, 1, 4}},
        {"up onto the upper half of a row", 3, 1, -8, {1, 4, 2, 3}},
        {"down onto the lower half of a row", 1, 2, 8, {1, 3, 2, 4}},
        {"onto itself", 1, 1, 10, {1, 2, 3, 4}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ShowQuestion();
        ASSERT_EQ(Rows(), (std::vector<int>{1, 2, 3, 4}));
        Drag(RowPoint(c.From), RowPoint(c.To, c.Dy));
        EXPECT_EQ(FindIn<TDragRowGrid>(FPage.get(), "TMSFMXGridAO")->DraggedRow(), -1);
        EXPECT_EQ(Rows(), c.Order);
        // What a save stores is what the grid shows.
        FPage->SalvaScelte(*FModel, 1);
        EXPECT_EQ((std::vector<int>{FModel->OrderAnswers[1][1], FModel->OrderAnswers[1][2], FModel->OrderAnswers[1][3],
                                    FModel->OrderAnswers[1][4]}),
                  c.Order);
        for (int j = 1; j <= 4; ++j)
            FModel->OrderAnswers[1][j] = static_cast<uint8_t>(j);
    }
}

// Ten matching rows whose items take two lines, on a page the size of the question area of a
// 1000 x 700 window and of a window maximised on a 1280 x 800 screen: after drags, in view and after
// scrolling, every row stays level with its number and its left item, and a save stores what the
// rows show.
TEST_F(TDragTest, LongMatchingRowsStayLevelWithTheirNumbersThroughDragsAndScrolling) {
    TTestModel& m = *FModel;
    ResetTestModel(m);
    m.QuestionOrder[1] = {1, KindMatching};
    m.QuestionCount = 1;
    m.OrderQuestions[1].Testo = QStringLiteral("Match each statement with its pair.");
    m.OrderQuestions[1].NItemsOrd = 10;
    const QStringList left = OrderRows::LongItems(QStringLiteral("Left"));
    const QStringList right = OrderRows::LongItems(QStringLiteral("Right"));
    for (int j = 1; j <= 10; ++j) {
        m.OrderItems[1][j] = {left.at(j - 1), false, right.at(j - 1), false};
        m.ItemPermutation[1][j] = static_cast<uint8_t>(11 - j);
    }
    for (int j = 1; j <= 10; ++j)
        m.OrderItemsShown[1][j] = {m.OrderItems[1][j].Item_A, false,
                                   m.OrderItems[1][m.ItemPermutation[1][j]].Item_B, false};
    const QString shots = qEnvironmentVariable("QORV_SHOTS_DIR");
    for (const QSize size : {QSize(1000, 485), QSize(1280, 585)}) {
        SCOPED_TRACE(size.width());
        FPage->resize(size);
        QTRY_COMPARE(FPage->size(), size);
        for (int j = 1; j <= 10; ++j)
            m.OrderAnswers[1][j] = static_cast<uint8_t>(j);
        ShowQuestion();
        TDragRowGrid* grid = FindIn<TDragRowGrid>(FPage.get(), "TMSFMXGridAO");
        QScrollBar* bar = grid->verticalScrollBar();
        ASSERT_TRUE(OrderRows::ItemsTakeTwoLines(*FPage));
        if (size.width() == 1000) {
            ASSERT_GT(bar->maximum(), 0) << "the rows should not fit the panel";
        }
        {
            SCOPED_TRACE("shown");
            OrderRows::ExpectRowsLevel(*FPage);
            OrderRows::ExpectItemsWhole(*FPage);
        }
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            FPage->grab().save(shots + QStringLiteral("/drag_matching_%1.png").arg(size.width()));
        }

        // Down from the first row onto the third.
        Drag(RowPoint(0), RowPoint(2));
        EXPECT_EQ(FPage->ItemNumberAt(2), 1);
        {
            SCOPED_TRACE("dragged down");
            OrderRows::ExpectRowsLevel(*FPage);
            OrderRows::ExpectItemsWhole(*FPage);
        }

        // Scrolled to the end, the last row dragged up onto the topmost row in view.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("scrolled to the end");
            OrderRows::ExpectRowsLevel(*FPage);
        }
        const int topInView = grid->rowAt(grid->rowHeight(0) / 2 + 2);
        ASSERT_GE(topInView, 0);
        const int last = FPage->ItemNumberAt(9);
        Drag(RowPoint(9), RowPoint(topInView));
        EXPECT_EQ(FPage->ItemNumberAt(topInView), last);
        {
            SCOPED_TRACE("dragged up after scrolling");
            OrderRows::ExpectRowsLevel(*FPage);
            OrderRows::ExpectItemsWhole(*FPage);
        }
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("scrolled half way");
            OrderRows::ExpectRowsLevel(*FPage);
        }

        FPage->SalvaScelte(m, 1);
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(m.OrderAnswers[1][r + 1], FPage->ItemNumberAt(r)) << "row " << r + 1;
    }
}

TEST_F(TDragTest, RepeatedDragsNeverLoseOrDoubleARow) {
    ShowQuestion();
    Drag(RowPoint(0), RowPoint(3));
    Drag(RowPoint(3), RowPoint(0));
    Drag(RowPoint(2), RowPoint(1));
    Drag(RowPoint(0), RowPoint(2, 10));
    std::vector<int> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows, (std::vector<int>{3, 2, 1, 4}));
}

} // namespace
