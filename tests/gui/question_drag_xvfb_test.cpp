// Rows of the ordering grid dragged with the mouse through Qt's real drag machinery, which needs a
// display (run under Xvfb): whatever the drop, the grid keeps exactly its rows, each once, with
// the item text and the hidden item number together.
#include "QuestionPages.h"
#include "content/PictureStore.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QApplication>
#include <QGuiApplication>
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
        TDragRowGrid* grid = FPage->TMSFMXGridAO;
        return {grid->viewport()->width() / 3, grid->rowViewportPosition(row) + grid->rowHeight(row) / 2 + dy};
    }

    // Press on a row, move far enough to start the drag, move over the target and release there.
    // The drag runs its own event loop, so the moves inside it come from timers.
    void Drag(QPoint from, QPoint to) {
        QWidget* viewport = FPage->TMSFMXGridAO->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(0, 2));
        const QPoint start = from + QPoint(QApplication::startDragDistance() * 3, 0);
        QTimer::singleShot(60, viewport, [=] { QTest::mouseMove(viewport, (start + to) / 2); });
        QTimer::singleShot(120, viewport, [=] { QTest::mouseMove(viewport, to); });
        QTimer::singleShot(180, viewport, [=] { QTest::mouseMove(viewport, to + QPoint(1, 0)); });
        QTimer::singleShot(240, viewport, [=] { QTest::mouseRelease(viewport, Qt::LeftButton, {}, to + QPoint(1, 0)); });
        // A drag that never ends would hang the run: Escape cancels it.
        QTimer::singleShot(5000, viewport, [this, viewport] {
            if (FPage->TMSFMXGridAO->DraggedRow() >= 0)
                QTest::keyClick(viewport, Qt::Key_Escape);
        });
        QTest::mouseMove(viewport, start); // starts the drag and returns when it is over
        QTest::qWait(300);
    }

    // Every row once, text and number together; answers the numbers in row order.
    std::vector<int> Rows() const {
        const QStandardItemModel* grid = FPage->GridAOModel;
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
        EXPECT_EQ(FPage->TMSFMXGridAO->DraggedRow(), -1);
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
