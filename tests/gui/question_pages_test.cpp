// The question pages driven directly with small test models: what each kind of question shows for
// the stored answer, what the controls store back, the layout of the rows, the hover zoom, the
// shared text box with its equation pictures, keyboard and screen-reader names.
#include "OrderRows.h"
#include "SampleTests.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "look/Widgets.h"
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"
#include "content/TestLoader.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// --- Models built in code, as the loader leaves them.

void Place(TTestModel& m, int k, int i, uint8_t kind) {
    // Position k in the running order gets question number i of the given kind. QuestionCount only
    // grows: placing at 2 and then again at 1 leaves the count at 2.
    m.QuestionOrder[k] = {static_cast<uint8_t>(i), kind};
    m.QuestionCount = static_cast<uint8_t>(qMax(int(m.QuestionCount), k));
}

// Fills choice question i. NumRisp is the number of options given, and each option text goes to a
// 1-based slot. order[s] is the option number shown in slot s+1, so {2, 3, 1} shows option 2
// first.
void SetChoice(TTestModel& m, int i, const QString& text, const QStringList& options, const std::vector<int>& order) {
    m.ChoiceQuestions[i].Testo = text;
    m.ChoiceQuestions[i].NumRisp = static_cast<uint8_t>(options.size());
    for (int a = 1; a <= options.size(); ++a)
        m.ChoiceAnswers[i][a].Testo = options.at(a - 1);
    // Every entry of order is written, even past NumRisp: tests pass {1, 2, 3, 4, 5} with three
    // options, and slots 4 and 5 still get numbers.
    for (size_t s = 0; s < order.size(); ++s)
        m.AnswerOrder[i][s + 1] = static_cast<uint8_t>(order[s]);
}

// marks must hold at least five values, one per slot; at() throws on a shorter vector, so a short
// case table fails loudly.
void SetMarks(TTestModel& m, int i, const std::vector<int>& marks) {
    for (int s = 1; s <= 5; ++s)
        m.ChoiceMarks[i][s] = static_cast<uint8_t>(marks.at(s - 1));
}

// Reads the five stored marks back as ints so they compare directly with the vectors in the case
// tables.
std::vector<int> Marks(const TTestModel& m, int i) {
    return {m.ChoiceMarks[i][1], m.ChoiceMarks[i][2], m.ChoiceMarks[i][3], m.ChoiceMarks[i][4], m.ChoiceMarks[i][5]};
}

// Item_B of shown row j is Item_B of the author's item permutation[j].
void SetOrder(TTestModel& m, int i, const QStringList& itemsA, const QStringList& itemsB,
              const std::vector<int>& permutation) {
    // The row count comes from itemsB. itemsA may be empty, as it is for ordering questions, and
    // value() then gives an empty left item for every row.
    const int n = static_cast<int>(itemsB.size());
    m.OrderQuestions[i].Testo = QStringLiteral("Put them in order.");
    m.OrderQuestions[i].NItemsOrd = static_cast<uint8_t>(n);
    for (int j = 1; j <= n; ++j) {
        m.OrderItems[i][j] = {itemsA.value(j - 1), false, itemsB.at(j - 1), false};
        // permutation.at throws if it is shorter than itemsB, so every shown row has a source
        // item.
        m.ItemPermutation[i][j] = static_cast<uint8_t>(permutation.at(j - 1));
    }
    // This second pass has to wait until the first has filled all n items. A shown row reads the
    // item its permutation names, and that item can lie further down: with {2, 3, 1}, shown row 1
    // takes Item_B of item 2.
    for (int j = 1; j <= n; ++j) {
        // The left item stays in its own row; only the right items are permuted.
        m.OrderItemsShown[i][j].Item_A = m.OrderItems[i][j].Item_A;
        m.OrderItemsShown[i][j].Item_B = m.OrderItems[i][m.ItemPermutation[i][j]].Item_B;
    }
}

// TestoComp with its expected keywords highlighted, turned into numbered blanks as on loading.
void SetCompletion(TTestModel& m, int i, const QString& testoComp, const QStringList& keywords) {
    m.CompletionQuestions[i].Testo = QStringLiteral("Complete the text.");
    m.CompletionQuestions[i].NParoleCOM = static_cast<uint8_t>(keywords.size());
    for (int j = 1; j <= keywords.size(); ++j)
        m.CompletionKeywords[i][j].Parola = keywords.at(j - 1);
    // The model holds the converted text, as the page receives it after loading; the completion
    // tests compare against that form.
    m.CompletionQuestions[i].TestoComp = KeywordBlanks(testoComp, keywords, false);
}

// --- Fixture: a page on its own, at the size the question area has in a 1000 x 700 window.

class TQuestionPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Language 0 is loaded before every test; the accessible-name test switches to 1 and back.
        LoadLanguageTexts(0);
        // The constructor leaves some answer tables unset; a reset gives every one its start value.
        ResetTestModel(*FModel);
    }

    // Each call replaces FPage, which deletes the page opened before, so a reference from an
    // earlier Open must not be used afterwards. EXPECT is used rather than ASSERT because gtest's
    // ASSERT macros only work in functions returning void.
    template <typename P> P& Open(QSize size = {1000, 460}) {
        auto* page = new P;
        FPage.reset(page);
        // The page gets the window ground before it is shown, so colours read from it match the
        // running application.
        ApplyWindowGround(page);
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        return *page;
    }

    void Show(TQuestionPage& page, int k) {
        // The store is emptied first, so the equation names of each question start again at
        // EQUA_0. The picture test between true/false questions depends on this.
        FStore.clear();
        page.CaricaDomanda(*FModel, k, FStore);
        // Lets layout and deferred updates run, so geometry read right after Show is the final
        // one.
        QCoreApplication::processEvents();
    }

    TTestModel& M() { return *FModel; }

    std::unique_ptr<TTestModel> FModel = std::make_unique<TTestModel>();
    TPictureStore FStore;
    // Held as QWidget so any page type can be kept by Open.
    std::unique_ptr<QWidget> FPage;
};

const QColor Transparent(0, 0, 0, 0);
const QColor Grey = QColor::fromRgba(0xFF696969);
// The accent darkened to read as text on the light ground.
const QColor Orange = QColor::fromRgba(0xFFBC4017);
// Indexed by the Looks entries of a case: 0 for a slot beyond NumRisp, 1 for an unchosen option, 2
// for the chosen one.
const char* const Frames[] = {"framedscrollboxInvis", "framedscrollboxUnsel", "framedscrollboxSel"};
// Caption colours in the same order: unused slots get a transparent caption, so their letter does
// not show.
const QColor Captions[] = {Transparent, Grey, Orange};

// --- Choices (kinds 0 and 1)

struct TChoiceCase {
    const char* Name;
    uint8_t Kind;
    int NumRisp;
    // What the model stores. It can differ from Chosen: a never-answered single choice stores all
    // zeros but shows A checked.
    std::vector<int> Marks;
    std::vector<int> Chosen; // marker or switch checked, by slot
    std::vector<int> Looks;  // index of the look table, by slot
};

// Run on one page in turn, so whatever a case leaves on the controls must be undone by the next.
TEST_F(TQuestionPagesTest, ChoicePageShowsTheStoredAnswerWithTheLookOfEachRow) {
    // The cases alternate kinds and option counts, so each one checks that the previous case's
    // panel, slots and marks have been reset.
    const TChoiceCase cases[] = {
        {"single, stored C, three options", 0, 3, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {1, 1, 2, 0, 0}},
        {"single, never answered", 0, 5, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 1, 1, 1, 1}},
        {"single, never answered, three options", 0, 3, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 1, 1, 0, 0}},
        {"multiple, B and D", 1, 5, {0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}, {1, 2, 1, 2, 1}},
        {"multiple, none, four options", 1, 4, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}},
        {"single, stored E", 0, 5, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {1, 1, 1, 1, 2}},
    };
    TPageEI& page = Open<TPageEI>();
    const QStringList five = {QStringLiteral("Mercury"), QStringLiteral("Venus"), QStringLiteral("Earth"),
                              QStringLiteral("Mars"), QStringLiteral("Jupiter")};
    for (const TChoiceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        M().QuestionOrder[1] = {1, c.Kind};
        // Takes the first NumRisp planet names; the display order is always the identity here, so
        // slot s shows five[s].
        SetChoice(M(), 1, QStringLiteral("Which planet?"), five.mid(0, c.NumRisp), {1, 2, 3, 4, 5});
        SetMarks(M(), 1, c.Marks);
        Show(page, 1);

        const bool single = c.Kind == 0;
        // A single choice uses the PanelEscl markers and a multiple choice the PanelIncl switches;
        // the other panel is disabled and also made fully transparent.
        EXPECT_EQ(FindIn<QFrame>(&page, "PanelEscl")->isEnabled(), single);
        EXPECT_EQ(FindIn<QFrame>(&page, "PanelIncl")->isEnabled(), !single);
        EXPECT_EQ(Opacity(FindIn<QFrame>(&page, "PanelEscl")), single ? 1.0 : 0.0);
        EXPECT_EQ(Opacity(FindIn<QFrame>(&page, "PanelIncl")), single ? 0.0 : 1.0);
        EXPECT_EQ(StyleName(FindIn<QScrollArea>(&page, "PanelDomEI")), QStringLiteral("framedscrollboxSel"));
        // All five slots are checked, including those past NumRisp, which must be disabled and
        // empty.
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE(s);
            const bool used = s < c.NumRisp;
            const int look = c.Looks[s];
            EXPECT_EQ(StyleName(PanelRispIE(&page, s)), QLatin1String(Frames[look]));
            EXPECT_EQ(PanelRispIE(&page, s)->isEnabled(), used);
            // Enabled by itself; the panel of the other kind is disabled as a whole.
            EXPECT_EQ(RadioButtonRisp(&page, s)->isEnabledTo(FindIn<QFrame>(&page, "PanelEscl")), used);
            EXPECT_EQ(SwitchRisp(&page, s)->isEnabledTo(FindIn<QFrame>(&page, "PanelIncl")), used);
            EXPECT_EQ(HTMLTextRispEI(&page, s)->Markup(), used ? five[s] : QString());
            if (single) {
                EXPECT_EQ(RadioButtonRisp(&page, s)->isChecked(), c.Chosen[s] == 1);
                // The marker picture follows the checked state: ItemON for the chosen slot,
                // ItemOFF otherwise.
                EXPECT_EQ(RadioButtonRisp(&page, s)->MarkerBitmap(), c.Chosen[s] ? "ItemON" : "ItemOFF");
                EXPECT_EQ(RadioButtonRisp(&page, s)->CaptionColor(), Captions[look]);
            } else {
                EXPECT_EQ(SwitchRisp(&page, s)->isChecked(), c.Chosen[s] == 1);
                EXPECT_EQ(FontColor(LabelRisp(&page, s)), Captions[look]);
            }
        }
        // Showing never changes the answer state.
        EXPECT_EQ(Marks(M(), 1), c.Marks);
    }
}

// The rows as drawn: equal, one under the other, all inside the answer panel and spread over it, each
// beside its marker, label and switch.
TEST_F(TQuestionPagesTest, OptionRowsShareTheAnswerPanel) {
    using OrderRows::BandOf;
    using OrderRows::TBand;
    // The question area of a 1000 x 700 window and of a window maximised on a 1280 x 800 screen.
    for (const QSize size : {QSize(1000, 485), QSize(1280, 585)}) {
        TPageEI& page = Open<TPageEI>(size);
        // The counts go up and then down (3, 5, then 1, 2), so a smaller count is laid out on a
        // page that has just shown more rows.
        for (int n : {3, 5, 1, 2}) {
            SCOPED_TRACE(testing::Message() << size.width() << " wide, " << n << " options");
            Place(M(), 1, 1, KindSingleChoice);
            SetChoice(M(), 1, QStringLiteral("Q"), QStringList(n, QStringLiteral("option")), {1, 2, 3, 4, 5});
            Show(page, 1);
            const TBand panel = BandOf(FindIn<QFrame>(&page, "PanelRispEI"), &page);
            const TBand first = BandOf(PanelRispIE(&page, 0), &page);
            // A collapsed row fails here at once, before the per-row checks that would otherwise
            // pass trivially on zero heights.
            ASSERT_GT(first.Height(), 20);
            // The first row starts at the panel's top, within 1 px.
            EXPECT_NEAR(first.Top, panel.Top, 1);
            TBand previous;
            for (int s = 0; s < n; ++s) {
                SCOPED_TRACE(s);
                const TBand row = BandOf(PanelRispIE(&page, s), &page);
                EXPECT_EQ(row.Height(), first.Height());
                // The row and its strike button fill the panel's width, the button inside the row's band.
                const QRect strike = ButtonBarraRisp(&page, s)->geometry();
                // QRect::right() is left + width - 1, so width - 1 means the strike button ends at
                // the panel's last pixel column.
                EXPECT_EQ(strike.right(), FindIn<QFrame>(&page, "PanelRispEI")->width() - 1);
                EXPECT_GT(strike.left(), PanelRispIE(&page, s)->geometry().right());
                // The row leaves under 40 px of the panel's width for the strike button and its
                // gap.
                EXPECT_GT(PanelRispIE(&page, s)->width(), FindIn<QFrame>(&page, "PanelRispEI")->width() - 40);
                const TBand button = BandOf(ButtonBarraRisp(&page, s), &page);
                EXPECT_GE(button.Top, row.Top);
                EXPECT_LE(button.Bottom, row.Bottom);
                if (s > 0) {
                    // Rows may touch but never overlap: each top is at or below the bottom of the
                    // row before.
                    EXPECT_GE(row.Top, previous.Bottom) << "rows overlap";
                }
                previous = row;
                // Beside its row: the marker (single) and the label (several) start level with it,
                // and they and the switch are centred inside its band.
                for (const QWidget* w : {static_cast<const QWidget*>(RadioButtonRisp(&page, s)),
                                         static_cast<const QWidget*>(LabelRisp(&page, s))}) {
                    const TBand side = BandOf(w, &page);
                    EXPECT_NEAR(side.Top, row.Top, 1) << w->objectName().toStdString();
                    const int middle = (side.Top + side.Bottom) / 2;
                    EXPECT_TRUE(middle >= row.Top && middle < row.Bottom) << w->objectName().toStdString();
                }
                const TBand label = BandOf(LabelRisp(&page, s), &page);
                const TBand switchBand = BandOf(SwitchRisp(&page, s), &page);
                // Comparing sums of top and bottom compares twice the centres, so a tolerance of 2
                // means centres within 1 px.
                EXPECT_NEAR(switchBand.Top + switchBand.Bottom, label.Top + label.Bottom, 2);
            }
            // The last row ends inside the panel, and no more than a gap between rows above its end.
            EXPECT_LE(previous.Bottom, panel.Bottom);
            // The rows spread over the panel: the last ends at most 10 px above the panel's
            // bottom.
            EXPECT_GE(previous.Bottom, panel.Bottom - 10);
        }
    }
}

TEST_F(TQuestionPagesTest, OptionsFollowAnswerOrderAndEquationsAreNumberedInDisplayOrder) {
    TPageEI& page = Open<TPageEI>();
    Place(M(), 1, 1, KindSingleChoice);
    // Pictures of widths 10 and 11 in the question, 21 in option 1, 22 in option 2, none in option 3.
    SetChoice(M(), 1, QStringLiteral("Solve ") + Equation(10) + QStringLiteral(" and ") + Equation(11),
              {QStringLiteral("one ") + Equation(21), QStringLiteral("two ") + Equation(22), QStringLiteral("three")},
              {2, 3, 1});
    Show(page, 1);

    EXPECT_EQ(FindIn<THtmlText>(&page, "HTMLTextDomEI")->Markup(),
              QStringLiteral("Solve <IMG src=\"EQUA_0\"> and <IMG src=\"EQUA_1\">"));
    EXPECT_EQ(HTMLTextRispEI(&page, 0)->Markup(), QStringLiteral("two <IMG src=\"EQUA_2\">"));
    EXPECT_EQ(HTMLTextRispEI(&page, 1)->Markup(), QStringLiteral("three"));
    EXPECT_EQ(HTMLTextRispEI(&page, 2)->Markup(), QStringLiteral("one <IMG src=\"EQUA_3\">"));
    // The store holds exactly these four names in this order, with no leftovers from earlier
    // questions.
    ASSERT_EQ(FStore.names(), (QStringList{"EQUA_0", "EQUA_1", "EQUA_2", "EQUA_3"}));
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_0")).width(), 10);
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_1")).width(), 11);
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_2")).width(), 22);
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_3")).width(), 21);
    // The text controls resolve their references to those pictures.
    const QVariant shown = HTMLTextRispEI(&page, 2)->document()->resource(QTextDocument::ImageResource,
                                                                          QUrl(QStringLiteral("EQUA_3")));
    EXPECT_EQ(shown.value<QImage>().width(), 21);
}

TEST_F(TQuestionPagesTest, SingleChoiceClicksChangeTheLookAndSaveStoresTheChosenSlot) {
    TPageEI& page = Open<TPageEI>();
    Place(M(), 1, 1, KindSingleChoice);
    SetChoice(M(), 1, QStringLiteral("Q"), {"a", "b", "c"}, {1, 2, 3});
    Show(page, 1);

    // Never answered: A is shown and is what a save stores.
    EXPECT_EQ(page.SalvaScelte(M(), 1), TCodeSaveAns::OK);
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{1, 0, 0, 0, 0}));

    // Index 2 is the third option, C.
    QTest::mouseClick(RadioButtonRisp(&page, 2), Qt::LeftButton);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        // The clicked slot takes the chosen look (2); the other used slots take the unchosen look
        // (1).
        const int look = s == 2 ? 2 : 1;
        EXPECT_EQ(RadioButtonRisp(&page, s)->isChecked(), s == 2);
        EXPECT_EQ(RadioButtonRisp(&page, s)->MarkerBitmap(), s == 2 ? "ItemON" : "ItemOFF");
        EXPECT_EQ(RadioButtonRisp(&page, s)->CaptionColor(), Captions[look]);
        EXPECT_EQ(StyleName(PanelRispIE(&page, s)), QLatin1String(Frames[look]));
    }
    // Slots beyond NumRisp keep the unused look.
    EXPECT_EQ(StyleName(PanelRispIE(&page, 3)), QLatin1String(Frames[0]));
    // Slot index 4 is past NumRisp = 3, so its caption stays transparent after the click.
    EXPECT_EQ(RadioButtonRisp(&page, 4)->CaptionColor(), Transparent);
    // A click is not a save.
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{1, 0, 0, 0, 0}));

    // A second click on the chosen marker keeps it chosen.
    QTest::mouseClick(RadioButtonRisp(&page, 2), Qt::LeftButton);
    EXPECT_TRUE(RadioButtonRisp(&page, 2)->isChecked());
    EXPECT_EQ(RadioButtonRisp(&page, 2)->MarkerBitmap(), QStringLiteral("ItemON"));

    QTest::mouseClick(RadioButtonRisp(&page, 1), Qt::LeftButton);
    page.SalvaScelte(M(), 1);
    // The save reads the controls, so B (slot 2) is stored, not the C clicked earlier.
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{0, 1, 0, 0, 0}));

    // Shown again, the stored B comes back.
    Show(page, 1);
    EXPECT_TRUE(RadioButtonRisp(&page, 1)->isChecked());
    EXPECT_FALSE(RadioButtonRisp(&page, 0)->isChecked());
}

TEST_F(TQuestionPagesTest, MultipleChoiceStoresEverySwitch) {
    TPageEI& page = Open<TPageEI>();
    Place(M(), 1, 1, KindMultiChoice);
    SetChoice(M(), 1, QStringLiteral("Q"), {"a", "b", "c", "d", "e"}, {1, 2, 3, 4, 5});
    Show(page, 1);

    // Indexes 1 and 3 are B and D; each switch toggles on its own.
    QTest::mouseClick(SwitchRisp(&page, 1), Qt::LeftButton);
    QTest::mouseClick(SwitchRisp(&page, 3), Qt::LeftButton);
    EXPECT_EQ(StyleName(PanelRispIE(&page, 1)), QStringLiteral("framedscrollboxSel"));
    EXPECT_EQ(FontColor(LabelRisp(&page, 3)), Orange);
    EXPECT_EQ(StyleName(PanelRispIE(&page, 2)), QStringLiteral("framedscrollboxUnsel"));
    // Still all zeros: the switches change only the look until a save.
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{0, 0, 0, 0, 0}));
    page.SalvaScelte(M(), 1);
    // One mark per checked switch, in slot order.
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{0, 1, 0, 1, 0}));

    // Space toggles the focused switch as a click does.
    SwitchRisp(&page, 1)->setFocus();
    QTest::keyClick(SwitchRisp(&page, 1), Qt::Key_Space);
    // A second click turns D's switch off again, so with B toggled by Space both are off.
    QTest::mouseClick(SwitchRisp(&page, 3), Qt::LeftButton);
    EXPECT_EQ(StyleName(PanelRispIE(&page, 1)), QStringLiteral("framedscrollboxUnsel"));
    EXPECT_EQ(FontColor(LabelRisp(&page, 1)), Grey);
    page.SalvaScelte(M(), 1);
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(TQuestionPagesTest, SavingReadsTheLowSevenBitsOfTheKindWhileClicksReadTheWholeByte) {
    TPageEI& page = Open<TPageEI>();
    Place(M(), 1, 1, KindSingleChoice);
    SetChoice(M(), 1, QStringLiteral("Q"), {"a", "b", "c"}, {1, 2, 3});
    Show(page, 1);
    // 0x80 keeps only zeros in its low seven bits, which is the single-choice kind, while the
    // whole byte is not 0.
    M().QuestionOrder[1].Kind = 0x80; // the page still shows the single-choice question
    // The click path reads the whole byte, so it does not treat this as single choice, and the
    // third marker stays unchecked.
    page.ColoraVoce(3);
    EXPECT_FALSE(RadioButtonRisp(&page, 2)->isChecked());
    page.SalvaScelte(M(), 1);
    // The save masks the kind down to single choice and reads the markers as Show left them, with
    // A checked, so A is stored.
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{1, 0, 0, 0, 0}));
    // A position of another kind stores nothing.
    Place(M(), 2, 1, KindTrueFalse);
    // The marks are cleared first, so any write by the save below would show.
    SetMarks(M(), 1, {0, 0, 0, 0, 0});
    // Saving on a page of the wrong kind still reports OK, and it writes no marks.
    EXPECT_EQ(page.SalvaScelte(M(), 2), TCodeSaveAns::OK);
    EXPECT_EQ(Marks(M(), 1), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(TQuestionPagesTest, BlindMarkersWhileTheConfirmPanelIsOpen) {
    TPageEI& page = Open<TPageEI>();
    Place(M(), 1, 1, KindMultiChoice);
    SetChoice(M(), 1, QStringLiteral("Q"), {"a", "b"}, {1, 2});
    Show(page, 1);
    // Every marker then shows the ItemBlind picture with a transparent caption, whether or not it
    // is in use.
    page.ShowBlindMarkers();
    for (TMarkerButton* marker : RadioButtonsRisp(&page)) {
        EXPECT_EQ(marker->MarkerBitmap(), QStringLiteral("ItemBlind"));
        EXPECT_EQ(marker->CaptionColor(), Transparent);
    }
}

// --- True or false (kind 2)

TEST_F(TQuestionPagesTest, TrueFalseDefaultsToTrueAndAClickOnFalseStoresZero) {
    TPageVF& page = Open<TPageVF>();
    // Loads the captions of the language in force before the question is shown.
    page.ApplyTexts(Tx());
    Place(M(), 1, 1, KindTrueFalse);
    M().TrueFalseQuestions[1].Testo = QStringLiteral("Water is <b>wet</b>.");
    Show(page, 1);

    // The statement's markup comes out with upper-case tags: <b> becomes <B>.
    EXPECT_EQ(FindIn<THtmlText>(&page, "HTMLTextPropVF")->Markup(), QStringLiteral("Water is <B>wet</B>."));
    // With nothing clicked, true is shown checked and its statement panel takes the chosen look.
    EXPECT_TRUE(FindIn<TMarkerButton>(&page, "RadioButtonV")->isChecked());
    EXPECT_FALSE(FindIn<TMarkerButton>(&page, "RadioButtonF")->isChecked());
    EXPECT_EQ(FindIn<TMarkerButton>(&page, "RadioButtonV")->MarkerBitmap(), QStringLiteral("ItemON"));
    EXPECT_EQ(FindIn<TMarkerButton>(&page, "RadioButtonF")->CaptionColor(), Grey);
    EXPECT_EQ(StyleName(FindIn<QScrollArea>(&page, "PanelPropVF")), QStringLiteral("framedscrollboxSel"));

    QTest::mouseClick(FindIn<TMarkerButton>(&page, "RadioButtonF"), Qt::LeftButton);
    EXPECT_TRUE(FindIn<TMarkerButton>(&page, "RadioButtonF")->isChecked());
    EXPECT_FALSE(FindIn<TMarkerButton>(&page, "RadioButtonV")->isChecked());
    EXPECT_EQ(FindIn<TMarkerButton>(&page, "RadioButtonF")->MarkerBitmap(), QStringLiteral("ItemON"));
    EXPECT_EQ(FindIn<TMarkerButton>(&page, "RadioButtonF")->CaptionColor(), Orange);
    EXPECT_EQ(FindIn<TMarkerButton>(&page, "RadioButtonV")->MarkerBitmap(), QStringLiteral("ItemOFF"));
    // Choosing false gives the statement panel the unchosen look.
    EXPECT_EQ(StyleName(FindIn<QScrollArea>(&page, "PanelPropVF")), QStringLiteral("framedscrollboxUnsel"));
    // Still 1 after the click: a click does not store.
    EXPECT_EQ(M().TrueFalseAnswers[1], 1);
    // Clicking false again keeps it checked.
    QTest::mouseClick(FindIn<TMarkerButton>(&page, "RadioButtonF"), Qt::LeftButton);
    EXPECT_TRUE(FindIn<TMarkerButton>(&page, "RadioButtonF")->isChecked());

    page.SalvaScelte(M(), 1);
    // The save stores 0 for false.
    EXPECT_EQ(M().TrueFalseAnswers[1], 0);
    Show(page, 1);
    EXPECT_TRUE(FindIn<TMarkerButton>(&page, "RadioButtonF")->isChecked());
    EXPECT_FALSE(FindIn<TMarkerButton>(&page, "RadioButtonV")->isChecked());
    // Shown again from the stored 0, false is checked, and the panel keeps the unchosen look it
    // had after the click.
    EXPECT_EQ(StyleName(FindIn<QScrollArea>(&page, "PanelPropVF")), QStringLiteral("framedscrollboxUnsel"));
    EXPECT_EQ(FindIn<TMarkerButton>(&page, "RadioButtonV")->CaptionColor(), Grey);
}

// --- Ordering and matching (kinds 3 and 4)

QStringList GridTexts(const TPageORD& page) {
    QStringList texts;
    for (int r = 0; r < GridAOModel(&page)->rowCount(); ++r)
        texts << page.ItemMarkupAt(r);
    return texts;
}

// The item numbers the rows carry, top to bottom. Each row is numbered by its position in the
// shown items, not by the author's item.
std::vector<int> GridNumbers(const TPageORD& page) {
    std::vector<int> numbers;
    for (int r = 0; r < GridAOModel(&page)->rowCount(); ++r)
        numbers.push_back(page.ItemNumberAt(r));
    return numbers;
}

TEST_F(TQuestionPagesTest, OrderingShowsThePermutationAndStoresTheRowsAsMoved) {
    TPageORD& page = Open<TPageORD>();
    Place(M(), 1, 1, KindOrdering);
    SetOrder(M(), 1, {}, {"first", "second", "third"}, {2, 3, 1});
    Show(page, 1);

    // Permutation {2, 3, 1} shows the second, third and first author items, yet the rows are
    // numbered 1, 2, 3 as shown.
    EXPECT_EQ(GridTexts(page), (QStringList{"second", "third", "first"}));
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{1, 2, 3}));
    // An ordering question has no left column: PanelAbb takes zero width.
    EXPECT_EQ(FindIn<QFrame>(&page, "PanelAbb")->width(), 0);

    // MoveRow reports success for a real move. Moving row 2 to the top turns the numbers 1, 2, 3
    // into 3, 1, 2.
    ASSERT_TRUE(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->MoveRow(2, 0));
    EXPECT_EQ(GridTexts(page), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(M().OrderAnswers[1][1], 1); // not stored before the save
    page.SalvaScelte(M(), 1);
    // The save stores the row numbers top to bottom, which is the order the student made.
    EXPECT_EQ((std::vector<int>{M().OrderAnswers[1][1], M().OrderAnswers[1][2], M().OrderAnswers[1][3]}),
              (std::vector<int>{3, 1, 2}));

    // Shown again from the stored answer.
    Show(page, 1);
    EXPECT_EQ(GridTexts(page), (QStringList{"first", "second", "third"}));
    // Shown again, the grid follows the stored answer rather than the start order.
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{3, 1, 2}));
}

TEST_F(TQuestionPagesTest, AMovedRowIsTakenOutAndPutAtTheTargetRowWithBothCells) {
    struct TMove {
        const char* Name;
        // Rows are 0-based; From is taken out first and then put in at To.
        int From, To;
        std::vector<int> Order; // item numbers after the move
    };
    // For example, down onto a row, 0 to 2: removing 1 from {1, 2, 3, 4} leaves {2, 3, 4}, and
    // putting it at index 2 gives {2, 3, 1, 4}. Past the end, 1 to 4 with four rows, leaves the
    // order as it was.
    const TMove moves[] = {
        {"last to the top", 3, 0, {4, 1, 2, 3}},   {"first to the bottom", 0, 3, {2, 3, 4, 1}},
        {"down onto a row", 0, 2, {2, 3, 1, 4}},   {"up onto a row", 3, 1, {1, 4, 2, 3}},
        {"onto itself", 1, 1, {1, 2, 3, 4}},       {"past the end", 1, 4, {1, 2, 3, 4}},
    };
    TPageORD& page = Open<TPageORD>();
    Place(M(), 1, 1, KindOrdering);
    const QStringList items = {"w", "x", "y", "z"};
    SetOrder(M(), 1, {}, items, {1, 2, 3, 4});
    for (const TMove& m : moves) {
        SCOPED_TRACE(m.Name);
        // Show is called again for every move, so each one starts from 1, 2, 3, 4.
        Show(page, 1);
        FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->MoveRow(m.From, m.To);
        EXPECT_EQ(GridNumbers(page), m.Order);
        // A move never adds or drops a row or a column.
        ASSERT_EQ(GridAOModel(&page)->rowCount(), 4);
        ASSERT_EQ(GridAOModel(&page)->columnCount(), 2);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(page.ItemMarkupAt(r), items.at(m.Order[r] - 1)); // the text went with its number
    }
}

TEST_F(TQuestionPagesTest, AltArrowsMoveTheCurrentRowAndDropsLandOnTheRowUnderThePointer) {
    TPageORD& page = Open<TPageORD>();
    // The focus checks below need an active window, and key clicks only reach the focused widget.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    Place(M(), 1, 1, KindOrdering);
    SetOrder(M(), 1, {}, {"a", "b", "c"}, {1, 2, 3});
    Show(page, 1);
    TDragRowGrid* grid = FindIn<TDragRowGrid>(&page, "TMSFMXGridAO");
    // On an ordering page, the grid is where the keyboard starts.
    EXPECT_EQ(page.FirstFocus(), grid);
    grid->setFocus();
    grid->setCurrentIndex(GridAOModel(&page)->index(2, 0));
    // Alt+Up moves the current row (number 3) up one, and the current index follows it to row 1.
    QTest::keyClick(grid, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::keyClick(grid, Qt::Key_Up, Qt::AltModifier);
    // A third Alt+Up on row 0 does nothing; the order stays {3, 1, 2}.
    QTest::keyClick(grid, Qt::Key_Up, Qt::AltModifier); // already at the top
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{3, 1, 2}));
    QTest::keyClick(grid, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{1, 3, 2}));
    // A plain arrow only moves the current row.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(GridNumbers(page), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // Tab leaves the grid instead of walking its cells.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), grid);

    const int rowH = grid->rowHeight(0);
    // A point above the viewport drops on row 0. A point anywhere inside a row, even its first
    // pixel (rowH + 1), drops on that row. A point below the last row drops on the last row, 2
    // here.
    EXPECT_EQ(grid->DropRowAt({10, -5}), 0);
    EXPECT_EQ(grid->DropRowAt({10, rowH + rowH / 2}), 1);
    EXPECT_EQ(grid->DropRowAt({10, rowH + 1}), 1);
    EXPECT_EQ(grid->DropRowAt({10, 3 * rowH + 40}), 2);
}

TEST_F(TQuestionPagesTest, MatchingSplitsTheWidthAndNumbersEquationsRowByRow) {
    TPageORD& page = Open<TPageORD>();
    Place(M(), 1, 1, KindMatching);
    // The second and third arguments give the left items and the right items. With {2, 3, 1},
    // shown row 1 pairs France with Rome.
    SetOrder(M(), 1, {QStringLiteral("France ") + Equation(11), "Italy", "Spain"},
             {"Paris", QStringLiteral("Rome<br>") + Equation(12), "Madrid"}, {2, 3, 1});
    M().OrderQuestions[1].Testo = QStringLiteral("Match ") + Equation(10);
    Show(page, 1);

    // Question, then row 1: left item, right item (file item 2), then rows 2 and 3.
    EXPECT_EQ(HTMLTextItemOrdA(&page, 0)->Markup(), QStringLiteral("France <IMG src=\"EQUA_1\">"));
    // In the grid text, the line break of Rome's item becomes " // ".
    EXPECT_EQ(GridTexts(page),
              (QStringList{"Rome // <IMG src=\"EQUA_2\">", "Madrid", "Paris"}));
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_0")).width(), 10);
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_1")).width(), 11);
    EXPECT_EQ(FStore.picture(QStringLiteral("EQUA_2")).width(), 12);
    EXPECT_EQ(HTMLTextItemOrdA(&page, 1)->Markup(), QStringLiteral("Italy"));

    // Numbers, left items and grid side by side across the question's width, the two item columns
    // equally wide.
    const QRect numbers = FindIn<QFrame>(&page, "PanelNumeriOrd")->geometry();
    const QRect left = FindIn<QFrame>(&page, "PanelAbb")->geometry();
    const QRect grid = FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->geometry();
    // Numbers, left items and grid sit left to right, and the grid ends at the last pixel column
    // of the question panel.
    EXPECT_GT(left.left(), numbers.right());
    EXPECT_GT(grid.left(), left.right());
    EXPECT_EQ(grid.right(), FindIn<QFrame>(&page, "PanelDomOrd")->width() - 1);
    EXPECT_NEAR(left.width(), grid.width(), 1);
    // Column 1 holds the hidden item number at zero width; column 0 fills the whole viewport.
    EXPECT_EQ(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->columnWidth(1), 0);
    EXPECT_EQ(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->columnWidth(0),
              FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->viewport()->width());

    // Short items: equal rows that fill the grid and end inside it, each level with its number and
    // left item.
    OrderRows::ExpectRowsLevel(page);
    const OrderRows::TBand view =
        OrderRows::BandOf(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->viewport(), &page);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->rowHeight(r),
                  FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->rowHeight(0));
    const OrderRows::TBand last = OrderRows::GridRow(page, 2);
    EXPECT_LE(last.Bottom, view.Bottom);
    // The last row ends no more than 3 px above the viewport's bottom, so the short rows fill the
    // grid.
    EXPECT_GE(last.Bottom, view.Bottom - 3);
    // Short rows fit without scrolling.
    EXPECT_EQ(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->verticalScrollBar()->maximum(), 0);
    // There are ten number labels. Only the first three, one per row, are visible, and the left
    // items past row 3 stay empty.
    for (int j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Opacity(StaticTextOrd(&page, j)), j < 3 ? 1.0 : 0.0);
        if (j >= 3) {
            EXPECT_TRUE(HTMLTextItemOrdA(&page, j)->Markup().isEmpty());
        }
    }

    // An ordering question shown next gives the left column up.
    Place(M(), 2, 2, KindOrdering);
    SetOrder(M(), 2, {}, {"x", "y"}, {1, 2});
    Show(page, 2);
    EXPECT_EQ(FindIn<QFrame>(&page, "PanelAbb")->width(), 0);
    EXPECT_TRUE(HTMLTextItemOrdA(&page, 0)->Markup().isEmpty());
    // Number label 3 (index 2) hides, because the new question has two rows.
    EXPECT_EQ(Opacity(StaticTextOrd(&page, 2)), 0.0);
}

// Long items make the rows taller than their share of the panel: the rows scroll, and numbers and
// left items go with them, through keyboard moves, scrolling by the bar and by the wheel over the
// left column.
TEST_F(TQuestionPagesTest, LongItemsStayLevelWithTheirNumbersWhenMovedAndScrolled) {
    // The question area of a 1000 x 700 window and of a window maximised on a 1280 x 800 screen.
    for (const QSize size : {QSize(1000, 485), QSize(1280, 585)}) {
        SCOPED_TRACE(size.width());
        TPageORD& page = Open<TPageORD>(size);
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        Place(M(), 1, 1, KindMatching);
        // Ten long left and right items. The scrambled permutation pairs each left item with a
        // right item from another row.
        SetOrder(M(), 1, OrderRows::LongItems(QStringLiteral("Left")),
                 OrderRows::LongItems(QStringLiteral("Right")), {3, 1, 2, 10, 4, 9, 5, 8, 6, 7});
        Show(page, 1);
        TDragRowGrid* grid = FindIn<TDragRowGrid>(&page, "TMSFMXGridAO");
        QScrollBar* bar = grid->verticalScrollBar();
        ASSERT_TRUE(OrderRows::ItemsTakeTwoLines(page));
        // At 1000 wide the rows must overflow the grid. At 1280 they may fit, so a scroll there is
        // not required.
        if (size.width() == 1000) {
            ASSERT_GT(bar->maximum(), 0) << "the rows should not fit the panel";
        }
        {
            SCOPED_TRACE("shown");
            OrderRows::ExpectRowsLevel(page);
            OrderRows::ExpectItemsWhole(page);
        }

        // The first row taken to the bottom by the keyboard: the grid follows it.
        grid->setFocus();
        grid->setCurrentIndex(GridAOModel(&page)->index(0, 0));
        // Nine Alt+Down steps take row 0 to row 9, giving {2, ..., 10, 1}.
        for (int step = 0; step < 9; ++step)
            QTest::keyClick(grid, Qt::Key_Down, Qt::AltModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(GridNumbers(page), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
        // The grid scrolls to keep the moved row in view; at the last row, that means the end.
        EXPECT_EQ(bar->value(), bar->maximum());
        {
            SCOPED_TRACE("moved to the bottom");
            OrderRows::ExpectRowsLevel(page);
            OrderRows::ExpectItemsWhole(page);
        }
        QTest::keyClick(grid, Qt::Key_Up, Qt::AltModifier);
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("moved up one");
            OrderRows::ExpectRowsLevel(page);
        }

        // The list is built once before the loop, with bar->maximum() read at that moment.
        for (const int value : {0, bar->maximum() / 2, bar->maximum()}) {
            SCOPED_TRACE(testing::Message() << "scrolled to " << value);
            bar->setValue(value);
            QCoreApplication::processEvents();
            OrderRows::ExpectRowsLevel(page);
        }

        // The wheel over a left item scrolls every column.
        if (bar->maximum() > 0) {
            bar->setValue(0);
            QWidget* target = HTMLTextItemOrdA(&page, 1)->viewport();
            const QPointF at(10, 10);
            // An angle delta of (0, -120) is one wheel notch downward. It is sent to a left item's
            // viewport, not to the grid.
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
            QCoreApplication::processEvents();
            EXPECT_GT(bar->value(), 0);
            SCOPED_TRACE("wheel over the left column");
            OrderRows::ExpectRowsLevel(page);
        }

        // What a save stores is what stands in the rows.
        page.SalvaScelte(M(), 1);
        std::vector<int> stored;
        for (int r = 1; r <= 10; ++r)
            stored.push_back(M().OrderAnswers[1][r]);
        // The save stores the numbers the rows show, whatever the earlier moves and scrolling did.
        EXPECT_EQ(stored, GridNumbers(page));
        const QString dir = qEnvironmentVariable("QORV_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            page.grab().save(dir + QStringLiteral("/question_ord_%1.png").arg(size.width()));
        }
        // The model goes back to its start values, so the second size starts from the author's
        // order. Open also builds a fresh page.
        ResetTestModel(M());
    }
}

TEST_F(TQuestionPagesTest, GridItemsAreNeitherEditableNorDropTargets) {
    TPageORD& page = Open<TPageORD>();
    Place(M(), 1, 1, KindOrdering);
    SetOrder(M(), 1, {}, {"a", "b"}, {2, 1});
    Show(page, 1);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            // Every cell can be dragged, but no cell is a drop target or editable, so a drop can
            // only reorder rows.
            const Qt::ItemFlags flags = GridAOModel(&page)->item(r, c)->flags();
            EXPECT_TRUE(flags & Qt::ItemIsDragEnabled);
            EXPECT_FALSE(flags & Qt::ItemIsDropEnabled);
            EXPECT_FALSE(flags & Qt::ItemIsEditable);
        }
    // Drops insert rather than overwrite, and InternalMove keeps drags within the grid.
    EXPECT_FALSE(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->dragDropOverwriteMode());
    EXPECT_EQ(FindIn<TDragRowGrid>(&page, "TMSFMXGridAO")->dragDropMode(), QAbstractItemView::InternalMove);
}

// --- Completion (kind 5)

TEST_F(TQuestionPagesTest, KeywordsAreTrimmedJoinedAndAnEmptyBoxMeansKwe) {
    TPageCOM& page = Open<TPageCOM>();
    Place(M(), 1, 1, KindCompletion);
    SetCompletion(M(), 1, QStringLiteral("<HI>g</HI> pulls, <HI>free fall</HI> follows, <HI>mass</HI> stays."),
                  {"g", "free fall", "mass"});
    Show(page, 1);
    // KWE is returned while a keyword is still empty; here none has been inserted yet.
    EXPECT_EQ(page.SalvaScelte(M(), 1), TCodeSaveAns::KWE);

    // Leading and trailing white space is trimmed on insert. Each inner space becomes an
    // underscore, so "free  fall" becomes "free__fall".
    EditParolaCOM(&page, 0)->setText(QStringLiteral("  gravity\t"));
    EditParolaCOM(&page, 1)->setText(QStringLiteral("free  fall"));
    QTest::mouseClick(FindIn<QPushButton>(&page, "BitBtnInserisci"), Qt::LeftButton);
    EXPECT_EQ(M().KeywordAnswers[1][1].Parola, QStringLiteral("gravity"));
    EXPECT_EQ(M().KeywordAnswers[1][2].Parola, QStringLiteral("free__fall"));
    EXPECT_EQ(M().KeywordAnswers[1][3].Parola, QString());
    // An uninserted keyword shows as a numbered blank, "________(3)", in its place in the text.
    EXPECT_EQ(
        FindIn<THtmlText>(&page, "HTMLTextTestoCOM")->Markup(),
        QStringLiteral("<HI>gravity</HI> pulls, <HI>free__fall</HI> follows, <HI>________(3)</HI> stays."));
    // With keyword 3 still empty, the save still reports KWE.
    EXPECT_EQ(page.SalvaScelte(M(), 1), TCodeSaveAns::KWE);
    // The boxes keep their text.
    EXPECT_EQ(EditParolaCOM(&page, 0)->text(), QStringLiteral("  gravity\t"));

    // The keyword is stored as typed, while the text shows the < escaped as &lt;.
    EditParolaCOM(&page, 2)->setText(QStringLiteral("a<b"));
    page.BitBtnInserisciClick();
    EXPECT_EQ(M().KeywordAnswers[1][3].Parola, QStringLiteral("a<b"));
    EXPECT_TRUE(FindIn<THtmlText>(&page, "HTMLTextTestoCOM")
                    ->Markup()
                    .endsWith(QStringLiteral("<HI>a&lt;b</HI> stays.")));
    // With all three keywords filled, the save reports OK.
    EXPECT_EQ(page.SalvaScelte(M(), 1), TCodeSaveAns::OK);

    // Every click reads every box: an emptied box clears its keyword.
    EditParolaCOM(&page, 0)->clear();
    page.BitBtnInserisciClick();
    EXPECT_EQ(M().KeywordAnswers[1][1].Parola, QString());
    EXPECT_EQ(page.SalvaScelte(M(), 1), TCodeSaveAns::KWE);
}

TEST_F(TQuestionPagesTest, CompletionShownAgainShowsInsertedKeywordsAndEmptyBoxes) {
    TPageCOM& page = Open<TPageCOM>();
    Place(M(), 1, 1, KindCompletion);
    SetCompletion(M(), 1, QStringLiteral("<HI>one</HI>, <HI>two</HI>, <HI>three</HI>"), {"one", "two", "three"});
    Show(page, 1);
    EditParolaCOM(&page, 0)->setText(QStringLiteral("uno"));
    EditParolaCOM(&page, 2)->setText(QStringLiteral("tre"));
    // Keywords 1 and 3 are stored; box 2 stays empty.
    page.BitBtnInserisciClick();

    Show(page, 1);
    // Shown again, stored keywords fill their places in the text and the missing one is the blank
    // "(2)".
    EXPECT_EQ(FindIn<THtmlText>(&page, "HTMLTextTestoCOM")->Markup(),
              QStringLiteral("<HI>uno</HI>, <HI>________(2)</HI>, <HI>tre</HI>"));
    // The boxes come back empty, even for keywords already inserted.
    for (QLineEdit* edit : EditsParolaCOM(&page))
        EXPECT_TRUE(edit->text().isEmpty());
    // The first box has the keyboard focus, and it is also what FirstFocus gives.
    EXPECT_EQ(page.focusWidget(), EditParolaCOM(&page, 0));
    EXPECT_EQ(page.FirstFocus(), EditParolaCOM(&page, 0));
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        // Only the first NParoleCOM boxes are enabled and visible; boxes 4 and 5 and their labels
        // are hidden.
        EXPECT_EQ(EditParolaCOM(&page, j)->isEnabled(), j < 3);
        EXPECT_EQ(Opacity(EditParolaCOM(&page, j)), j < 3 ? 1.0 : 0.0);
        EXPECT_EQ(Opacity(LabelParolaChiave(&page, j)), j < 3 ? 1.0 : 0.0);
    }
}

TEST_F(TQuestionPagesTest, CompletionTextIsConvertedInTheModelOnce) {
    TPageCOM& page = Open<TPageCOM>();
    Place(M(), 1, 1, KindCompletion);
    SetCompletion(M(), 1, QStringLiteral("<b>Bold</b> a<c <HI>key</HI>"), {"key"});
    Show(page, 1);
    const QString once = M().CompletionQuestions[1].TestoComp;
    // Conversion upper-cases tags, escapes a stray < (with a space after it) and puts a numbered
    // blank in place of each keyword.
    EXPECT_EQ(once, QStringLiteral("<B>Bold</B> a&lt; c <HI>________(1)</HI>"));
    // A second Show leaves the already converted text as it is, and the page shows that same text.
    Show(page, 1);
    EXPECT_EQ(M().CompletionQuestions[1].TestoComp, once);
    EXPECT_EQ(FindIn<THtmlText>(&page, "HTMLTextTestoCOM")->Markup(), once);
}

// --- The shared text box

TEST_F(TQuestionPagesTest, TextBoxTakesItsDocumentHeightAndTheBoxScrolls) {
    for (const QSize size : {QSize(1000, 460), QSize(1280, 560)}) {
        SCOPED_TRACE(size.width());
        TPageEI& page = Open<TPageEI>(size);
        Place(M(), 1, 1, KindSingleChoice);
        QString longText;
        // Forty lines are far taller than any box, in the question and in the first option alike.
        for (int line = 0; line < 40; ++line)
            longText += QStringLiteral("Line %1 of a long question.<BR>").arg(line);
        SetChoice(M(), 1, longText, {longText, "short"}, {1, 2});
        Show(page, 1);
        for (QScrollArea* box : {FindIn<QScrollArea>(&page, "PanelDomEI"), PanelRispIE(&page, 0)}) {
            auto* text = static_cast<THtmlText*>(box->widget());
            const int need = text->TextHeight();
            // The text's own height exceeds what the box shows. The widget is at least that tall,
            // and the box scrolls by exactly the difference.
            EXPECT_GT(need, box->viewport()->height());
            EXPECT_GE(text->height(), need);
            EXPECT_EQ(box->verticalScrollBar()->maximum(), text->height() - box->viewport()->height());
        }
        // A short text fills its box without a scroll bar.
        EXPECT_EQ(PanelRispIE(&page, 1)->verticalScrollBar()->maximum(), 0);
        // The box follows a text that changes in place, both ways.
        THtmlText* question = FindIn<THtmlText>(&page, "HTMLTextDomEI");
        // Markup set in place, with no new Show, resizes the text: it shrinks to the viewport and
        // then grows again.
        question->SetMarkup(QStringLiteral("short"));
        EXPECT_EQ(FindIn<QScrollArea>(&page, "PanelDomEI")->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(question->height(), FindIn<QScrollArea>(&page, "PanelDomEI")->viewport()->height());
        question->SetMarkup(longText);
        EXPECT_GE(question->height(), question->TextHeight());
        EXPECT_GT(FindIn<QScrollArea>(&page, "PanelDomEI")->verticalScrollBar()->maximum(), 0);
        const QString dir = qEnvironmentVariable("QORV_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            page.grab().save(dir + QStringLiteral("/question_ei_%1.png").arg(size.width()));
        }
    }
}

TEST_F(TQuestionPagesTest, TextBoxTakesThePicturesOfTheQuestionOnScreenNotOfTheOneBefore) {
    TPageVF& page = Open<TPageVF>();
    Place(M(), 1, 1, KindTrueFalse);
    Place(M(), 2, 2, KindTrueFalse);
    M().TrueFalseQuestions[1].Testo = QStringLiteral("x = ") + Equation(30);
    M().TrueFalseQuestions[2].Testo = QStringLiteral("y = ") + Equation(50);
    // Both questions name their picture EQUA_0, because Show empties the store between them.
    const QUrl name(QStringLiteral("EQUA_0"));
    const THtmlText* statement = FindIn<THtmlText>(&page, "HTMLTextPropVF");
    Show(page, 1);
    EXPECT_EQ(statement->document()->resource(QTextDocument::ImageResource, name).value<QImage>().width(), 30);
    Show(page, 2);
    // The statement resolves the name against the current question's picture (width 50), not the
    // 30-wide one of question 1.
    EXPECT_EQ(statement->document()->resource(QTextDocument::ImageResource, name).value<QImage>().width(), 50);
}

// --- Hover zoom

TEST_F(TQuestionPagesTest, HoverGrowsABoxToItsTextAndLeavingGivesTheHeightBackAtOnce) {
    TPageEI& page = Open<TPageEI>({1000, 700});
    Place(M(), 1, 1, KindSingleChoice);
    SetChoice(M(), 1, QStringLiteral("A line of the question.<BR>").repeated(14), {QStringLiteral("short"), "b"},
              {1, 2});
    Show(page, 1);
    QScrollArea* box = FindIn<QScrollArea>(&page, "PanelDomEI");
    TTextZoom* zoom = page.Zoom(box);
    ASSERT_NE(zoom, nullptr);
    const int before = box->height();
    // The frame around the viewport. The grown box needs it on top of the text height.
    const int padding = box->height() - box->viewport()->height();
    const int text = FindIn<THtmlText>(&page, "HTMLTextDomEI")->TextHeight();
    // The zoom only starts for a text that does not fit its box.
    ASSERT_GT(text, before); // the question does not fit

    // Entering the box saves its height and starts a 500 ms linear growth.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(box, &enter);
    QVariantAnimation* grow = zoom->Animation();
    EXPECT_EQ(zoom->SavedHeight(), before);
    EXPECT_EQ(grow->state(), QAbstractAnimation::Running);
    EXPECT_EQ(grow->duration(), 500);
    EXPECT_EQ(grow->easingCurve().type(), QEasingCurve::Linear);
    // The full growth fits below the box's top. Without that, the end value could be limited by
    // the edge, as in the last-row case below.
    ASSERT_LT(text + padding, page.height() - box->y());
    EXPECT_EQ(grow->endValue().toInt(), text + padding);
    QTRY_COMPARE(grow->state(), QAbstractAnimation::Stopped);
    // Once the growth ends, the box is exactly tall enough for the text plus its frame.
    EXPECT_EQ(box->height(), grow->endValue().toInt());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    // Leaving restores the saved height at once, with no animation running.
    EXPECT_EQ(box->height(), before);
    EXPECT_EQ(grow->state(), QAbstractAnimation::Stopped);

    // A text that fits does not zoom.
    QScrollArea* row = PanelRispIE(&page, 0);
    const int rowBefore = row->height();
    QApplication::sendEvent(row, &enter);
    // The first option's short text fits, so entering leaves the animation stopped and the height
    // unchanged.
    EXPECT_EQ(page.Zoom(row)->Animation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(row->height(), rowBefore);
    QApplication::sendEvent(row, &leave);

    // The last row grows no further than the answer panel's edge, where it would be cut off.
    QScrollArea* last = PanelRispIE(&page, 1);
    HTMLTextRispEI(&page, 1)->SetMarkup(QStringLiteral("A long option.<BR>").repeated(10));
    QApplication::sendEvent(last, &enter);
    // The grown box is capped so that it ends at the answer panel's bottom: panel height minus the
    // row's y.
    EXPECT_EQ(page.Zoom(last)->Animation()->endValue().toInt(),
              FindIn<QFrame>(&page, "PanelRispEI")->height() - last->y());
    QApplication::sendEvent(last, &leave);
}

TEST_F(TQuestionPagesTest, OrderingQuestionTextIsNeverEnlargedAndReturnsInHalfASecond) {
    TPageORD& page = Open<TPageORD>();
    Place(M(), 1, 1, KindOrdering);
    SetOrder(M(), 1, {}, {"a", "b"}, {1, 2});
    M().OrderQuestions[1].Testo = QString(40, u'x').append(QStringLiteral("<BR>")).repeated(30);
    Show(page, 1);
    THtmlText* text = FindIn<THtmlText>(&page, "HTMLTextDomORD");
    TTextZoom* zoom = page.Zoom(text);
    ASSERT_NE(zoom, nullptr);
    const int before = text->height();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), text->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(text, &enter);
    // The ordering question text does not grow on enter, even though its text is far longer than
    // the box.
    EXPECT_EQ(text->height(), before);
    EXPECT_EQ(zoom->Animation()->state(), QAbstractAnimation::Stopped);
    text->resize(text->width(), before - 20); // as if something had shrunk it meanwhile
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(text, &leave);
    EXPECT_EQ(zoom->Animation()->duration(), 500);
    // Leaving animates back to the height saved on enter over 500 ms, even though something has
    // shrunk the text in between.
    EXPECT_EQ(zoom->Animation()->endValue().toInt(), before);
    QTRY_COMPARE(text->height(), before);
}

// --- Keyboard and screen reader

TEST_F(TQuestionPagesTest, ArrowsMoveAndChooseInsideTheMarkersAndTabEntersAtTheChosenOne) {
    TPageEI& page = Open<TPageEI>();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    Place(M(), 1, 1, KindSingleChoice);
    SetChoice(M(), 1, QStringLiteral("Which planet?"), {"<B>Mer</B>cury", "Venus", "Earth"}, {1, 2, 3});
    SetMarks(M(), 1, {0, 1, 0, 0, 0});
    Show(page, 1);

    // The keyboard starts on the chosen marker, which also carries the question.
    EXPECT_EQ(page.FirstFocus(), RadioButtonRisp(&page, 1));
    EXPECT_EQ(RadioButtonRisp(&page, 1)->accessibleDescription(), QStringLiteral("Which planet?"));
    // From the question text, Tab enters the markers at the chosen one.
    FindIn<THtmlText>(&page, "HTMLTextDomEI")->setFocus();
    QTest::keyClick(FindIn<THtmlText>(&page, "HTMLTextDomEI"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), RadioButtonRisp(&page, 1));
    // Down moves the focus to C and chooses it at the same time; C's row takes the chosen look.
    QTest::keyClick(RadioButtonRisp(&page, 1), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), RadioButtonRisp(&page, 2));
    EXPECT_TRUE(RadioButtonRisp(&page, 2)->isChecked());
    EXPECT_FALSE(RadioButtonRisp(&page, 1)->isChecked());
    EXPECT_EQ(StyleName(PanelRispIE(&page, 2)), QStringLiteral("framedscrollboxSel"));
    // Down on C stays on C, because slots D and E are unused.
    QTest::keyClick(RadioButtonRisp(&page, 2), Qt::Key_Down); // D and E are not in use
    EXPECT_TRUE(RadioButtonRisp(&page, 2)->isChecked());
    QTest::keyClick(RadioButtonRisp(&page, 2), Qt::Key_Up);
    // Left acts like Up, so from B it reaches A.
    QTest::keyClick(RadioButtonRisp(&page, 1), Qt::Key_Left);
    EXPECT_TRUE(RadioButtonRisp(&page, 0)->isChecked());
    // Tab leaves the group rather than walking through it.
    QTest::keyClick(RadioButtonRisp(&page, 0), Qt::Key_Tab);
    EXPECT_FALSE(qobject_cast<TMarkerButton*>(QApplication::focusWidget()));

    // Names are the slot letter with the option's plain text: "<B>Mer</B>cury" is read as
    // "Mercury". Unused slots keep the bare letter.
    EXPECT_EQ(RadioButtonRisp(&page, 0)->accessibleName(), QStringLiteral("A) Mercury"));
    EXPECT_EQ(RadioButtonRisp(&page, 2)->accessibleName(), QStringLiteral("C) Earth"));
    EXPECT_EQ(RadioButtonRisp(&page, 3)->accessibleName(), QStringLiteral("D)"));
    // A switch is named like the marker in its slot.
    EXPECT_EQ(SwitchRisp(&page, 1)->accessibleName(), QStringLiteral("B) Venus"));
    EXPECT_EQ(FindIn<THtmlText>(&page, "HTMLTextDomEI")->accessibleName(), QStringLiteral("Which planet?"));
}

TEST_F(TQuestionPagesTest, EveryControlAStudentCanReachHasANameInTheLanguageInForce) {
    // The pages here are built and never shown; the names come from ApplyTexts alone.
    LoadLanguageTexts(1);
    TPageVF vf;
    vf.ApplyTexts(Tx());
    EXPECT_EQ(FindIn<TMarkerButton>(&vf, "RadioButtonV")->accessibleName(), Tx().CapTrue);
    EXPECT_EQ(FindIn<TMarkerButton>(&vf, "RadioButtonF")->accessibleName(), Tx().CapFalse);
    TPageCOM com;
    com.ApplyTexts(Tx());
    // Each box is named with the keyword caption and its 1-based number.
    EXPECT_EQ(EditParolaCOM(&com, 2)->accessibleName(), Tx().CapKeyword + QStringLiteral(" 3"));
    EXPECT_EQ(FindIn<QPushButton>(&com, "BitBtnInserisci")->accessibleName(), Tx().CapInsert);
    TPageORD ord;
    ord.ApplyTexts(Tx(), 1);
    EXPECT_EQ(FindIn<TDragRowGrid>(&ord, "TMSFMXGridAO")->accessibleName(),
              QStringLiteral("Elementi da ordinare"));
    // Back to language 0, the one each test's SetUp loads.
    LoadLanguageTexts(0);
}

} // namespace
