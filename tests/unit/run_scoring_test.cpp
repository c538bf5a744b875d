/*
 * Tests how ScoreTest turns a filled TTestModel into the six counters of a TTestResult. Helpers in
 * the anonymous namespace fill the 1-based arrays for one choice, ordering/matching or completion
 * question at test position 1. Each case builds a fresh model on the heap, sets the question's
 * state and compares the returned result. The last test instead works on the shared model from
 * ::Test(). It calls MarkAllTreated before the no-argument ScoreTest and reads the outcome back
 * through LastTestResult.
 */
#include "run/Scoring.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One question at test position 1.
void Choice(TTestModel& m, uint8_t kind, std::initializer_list<bool> correct, std::initializer_list<uint8_t> order,
            std::initializer_list<uint8_t> marks) {
    // NumRisp is taken from the length of the correct list. Every array here starts at index 1, so
    // index 0 is never written.
    m.QuestionCount = 1;
    m.QuestionOrder[1] = {1, kind};
    m.ChoiceQuestions[1].NumRisp = uint8_t(correct.size());
    int a = 1;
    for (bool c : correct)
        m.ChoiceAnswers[1][a++].Esatta = c;
    // AnswerOrder maps a display slot to an option in file order, and marks go by display slot. In
    // the first case, order {4,3,2,1} puts option 2 in slot 3, so the mark must be on slot 3.
    int s = 1;
    for (uint8_t o : order)
        m.AnswerOrder[1][s++] = o;
    s = 1;
    for (uint8_t x : marks)
        m.ChoiceMarks[1][s++] = x;
}

// NItemsOrd is the length of the permutation list. The permutation fills ItemPermutation and the
// answers fill OrderAnswers, both from index 1.
void Order(TTestModel& m, uint8_t kind, std::initializer_list<uint8_t> permutation, std::initializer_list<uint8_t> answers) {
    m.QuestionCount = 1;
    m.QuestionOrder[1] = {1, kind};
    m.OrderQuestions[1].NItemsOrd = uint8_t(permutation.size());
    int j = 1;
    for (uint8_t p : permutation)
        m.ItemPermutation[1][j++] = p;
    j = 1;
    for (uint8_t x : answers)
        m.OrderAnswers[1][j++] = x;
}

// given must have at least as many entries as expected, because given.at(j - 1) is read for every
// expected keyword.
void Words(TTestModel& m, bool caseSensitive, QStringList expected, QStringList given) {
    m.QuestionCount = 1;
    m.QuestionOrder[1] = {1, KindCompletion};
    m.KeywordsCaseSensitive = caseSensitive;
    m.CompletionQuestions[1].NParoleCOM = uint8_t(expected.size());
    for (int j = 1; j <= expected.size(); ++j) {
        m.CompletionKeywords[1][j].Parola = expected.at(j - 1);
        m.KeywordAnswers[1][j].Parola = given.at(j - 1);
    }
}

} // namespace

// Lets gtest print a failing TTestResult field by field. Each uint8_t is cast to int so it prints
// as a number rather than a character.
static void PrintTo(const TTestResult& r, std::ostream* os) {
    *os << "{Sc " << int(r.ScCorrect) << ", McT " << int(r.McTotal) << ", McP " << int(r.McPartial) << ", TxtT "
        << int(r.TxtTotal) << ", TxtP " << int(r.TxtPartial) << ", Skipped " << int(r.SkippedTotal) << "}";
}

// Halving with the odd case rounded up: 5 gives 3, 1 gives 1 and 0 gives 0.
TEST(Scoring, HalfRoundedUp) {
    const int expected[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {10, 5}};
    for (const auto& e : expected)
        EXPECT_EQ(HalfRoundedUp(e[0]), e[1]) << e[0];
}

TEST(Scoring, OneQuestionOfEachCase) {
    struct TCase {
        const char* Name;
        std::function<void(TTestModel&)> Setup;
        bool Confirmed;
        TTestResult Expected; // Sc, McTotal, McPartial, TxtTotal, TxtPartial, Skipped
    };
    // sc(n) sets only the first counter, for single-choice answers that are correct. The other
    // five stay zero, in the order noted on Expected.
    const auto sc = [](int n) { return TTestResult{uint8_t(n), 0, 0, 0, 0, 0}; };
    const TTestResult none{};
    const TTestResult mcTotal{0, 1, 0, 0, 0, 0}, mcPartial{0, 0, 1, 0, 0, 0};
    const TTestResult txtTotal{0, 0, 0, 1, 0, 0}, txtPartial{0, 0, 0, 0, 1, 0};
    const TTestResult skipped{0, 0, 0, 0, 0, 1};
    // The partial cases sit at HalfRoundedUp of the count. For multi-choice, 4 of 5 slots and 2 of
    // 4 slots matching count as partial, while 1 of 4 counts nowhere. For completion, 1 of 2 words
    // counts as partial, while 1 of 3 counts nowhere.
    const TCase cases[] = {
        // Single choice, option 2 of 4 correct, shown in slot 3 by the display order.
        {"single: correct option marked", [](TTestModel& m) { Choice(m, 0, {0, 1, 0, 0}, {4, 3, 2, 1}, {0, 0, 1, 0}); }, true, sc(1)},
        {"single: marked in file order, not display order", [](TTestModel& m) { Choice(m, 0, {0, 1, 0, 0}, {4, 3, 2, 1}, {0, 1, 0, 0}); }, true, none},
        {"single: two marked", [](TTestModel& m) { Choice(m, 0, {0, 1, 0, 0}, {4, 3, 2, 1}, {1, 0, 1, 0}); }, true, none},
        {"single: none marked", [](TTestModel& m) { Choice(m, 0, {0, 1, 0, 0}, {4, 3, 2, 1}, {0, 0, 0, 0}); }, true, none},
        {"single: correct but skipped", [](TTestModel& m) { Choice(m, 0, {0, 1, 0, 0}, {4, 3, 2, 1}, {0, 0, 1, 0}); }, false, skipped},
        {"single: no options", [](TTestModel& m) { Choice(m, 0, {}, {}, {}); }, true, sc(1)},
        {"multi: all slots match", [](TTestModel& m) { Choice(m, 1, {1, 0, 1}, {1, 2, 3}, {1, 0, 1}); }, true, mcTotal},
        {"multi: 5 options, 1 correct, none marked", [](TTestModel& m) { Choice(m, 1, {0, 0, 1, 0, 0}, {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}); }, true, mcPartial},
        {"multi: 4 options, two matching", [](TTestModel& m) { Choice(m, 1, {1, 1, 0, 0}, {1, 2, 3, 4}, {1, 0, 1, 0}); }, true, mcPartial},
        {"multi: 4 options, one matching", [](TTestModel& m) { Choice(m, 1, {1, 1, 0, 0}, {1, 2, 3, 4}, {0, 0, 1, 0}); }, true, none},
        {"multi: one option wrong", [](TTestModel& m) { Choice(m, 1, {1}, {1}, {0}); }, true, none},
        {"multi: high bit of the kind is ignored", [](TTestModel& m) { Choice(m, 0x81, {1}, {1}, {1}); }, true, mcTotal},
        {"true/false right", [](TTestModel& m) { m.QuestionCount = 1; m.QuestionOrder[1] = {1, 2}; m.TrueFalseQuestions[1].Vera = false; m.TrueFalseAnswers[1] = 0; }, true, sc(1)},
        {"true/false wrong", [](TTestModel& m) { m.QuestionCount = 1; m.QuestionOrder[1] = {1, 2}; m.TrueFalseQuestions[1].Vera = true; m.TrueFalseAnswers[1] = 0; }, true, none},
        // Row ItemPermutation[j] shows item j: it must hold j.
        {"ordering in the author's order", [](TTestModel& m) { Order(m, 3, {3, 1, 2}, {2, 3, 1}); }, true, mcTotal},
        {"ordering: one of three right", [](TTestModel& m) { Order(m, 3, {3, 1, 2}, {2, 1, 3}); }, true, none},
        {"matching: two of three right", [](TTestModel& m) { Order(m, 4, {1, 2, 3}, {1, 3, 3}); }, true, mcPartial},
        {"ordering: no items", [](TTestModel& m) { Order(m, 3, {}, {}); }, true, mcTotal},
        {"completion: other capitals match", [](TTestModel& m) { Words(m, false, {"Roma", "Po"}, {"ROMA", "po"}); }, true, txtTotal},
        {"completion: trailing blank does not", [](TTestModel& m) { Words(m, false, {"Roma", "Po"}, {"Roma ", "Po"}); }, true, txtPartial},
        {"completion: case sensitive", [](TTestModel& m) { Words(m, true, {"Roma", "Po", "x"}, {"ROMA", "Po", "y"}); }, true, none},
        {"completion: accented capitals match", [](TTestModel& m) { Words(m, false, {"città"}, {"CITTÀ"}); }, true, txtTotal},
        {"completion: accents are not folded", [](TTestModel& m) { Words(m, false, {"città"}, {"citta"}); }, true, none},
        {"completion: skipped", [](TTestModel& m) { Words(m, false, {"a"}, {"a"}); }, false, skipped},
        {"kind above 5 only counts as skipped", [](TTestModel& m) { m.QuestionCount = 1; m.QuestionOrder[1] = {1, 9}; }, false, skipped},
        {"kind above 5 confirmed counts nowhere", [](TTestModel& m) { m.QuestionCount = 1; m.QuestionOrder[1] = {1, 9}; }, true, none},
    };
    for (const TCase& c : cases) {
        // make_unique value-initialises the model, so each case starts with zeroed arrays and
        // nothing carries over from the case before.
        auto m = std::make_unique<TTestModel>();
        c.Setup(*m);
        // Position 1 is marked treated, and the confirmed flag comes from the case. The cases show
        // that an unconfirmed question counts only as skipped, whatever its answer.
        m->QuestionStates[1] = {1, uint8_t(c.Confirmed), {0, 0}, 0, 0};
        EXPECT_EQ(ScoreTest(*m), c.Expected) << c.Name;
    }
}

TEST(Scoring, WholeTestExpiryMarksEveryPositionAndCountsTheUntreatedAsSkipped) {
    ::Test() = TTestModel();
    TTestModel& m = ::Test();
    m.QuestionCount = 3;
    for (int k = 1; k <= 3; ++k)
        m.QuestionOrder[k] = {uint8_t(k), KindTrueFalse};
    m.TrueFalseQuestions[1].Vera = true;
    m.QuestionStates[1] = {1, 1, {0, 0}, 0, 0};
    // Done is set only for positions 1 to QuestionCount (position 4 stays 0), and Confirmed is
    // left alone.
    MarkAllTreated();
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(m.QuestionStates[k].Done, 1);
    EXPECT_EQ(m.QuestionStates[4].Done, 0);
    EXPECT_EQ(m.QuestionStates[2].Confirmed, 0);
    ScoreTest();
    // Position 1 is confirmed and counts once. Positions 2 and 3 were treated only by expiry and
    // are counted as the 2 skipped.
    EXPECT_EQ(LastTestResult(), (TTestResult{1, 0, 0, 0, 0, 2}));
}
