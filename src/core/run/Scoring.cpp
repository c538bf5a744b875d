/*
 * Scores a finished test by walking positions 1..QuestionCount, each mapped through QuestionOrder
 * to a kind and a question index. The stored answers are compared with the model's keys, all
 * arrays indexed from 1. The parameterless ScoreTest stores its result in the static
 * LastTestResult.
 */
#include "run/Scoring.h"

#include <QLocale>

#include <algorithm>

// 3 gives 2, 4 gives 2 and 0 gives 0.
int HalfRoundedUp(int n) { return (n + 1) / 2; }

namespace {

// Total, partial or neither for a question with m of n parts right.
void CountParts(int m, int n, uint8_t& total, uint8_t& partial) {
    // With 2 of 3 parts right the question is partial; with 1 of 3 it counts as neither. Zero of
    // zero counts as total.
    if (m == n)
        ++total;
    else if (m >= HalfRoundedUp(n))
        ++partial;
}

// For each displayed slot, AnswerOrder gives the option shown there. The slot matches when its
// mark equals whether that option is correct, so an unmarked wrong option matches too.
int MatchingSlots(const TTestModel& t, int q) {
    const int n = std::min<int>(t.ChoiceQuestions[q].NumRisp, MaxOptions);
    int m = 0;
    for (int s = 1; s <= n; ++s) {
        const int shown = t.AnswerOrder[q][s];
        const bool correct = shown >= 1 && shown <= MaxOptions && t.ChoiceAnswers[q][shown].Esatta;
        if (t.ChoiceMarks[q][s] == (correct ? 1 : 0))
            ++m;
    }
    return m;
}

} // namespace

TTestResult ScoreTest(const TTestModel& t) {
    TTestResult r;
    const QLocale locale;
    const int count = std::min<int>(t.QuestionCount, MaxQuestions);
    for (int k = 1; k <= count; ++k) {
        const bool confirmed = t.QuestionStates[k].Confirmed == 1;
        // The top bit of Kind is masked off before choosing the family.
        const int kind = t.QuestionOrder[k].Kind & 0x7F;
        const int q = t.QuestionOrder[k].Index;
        if (!confirmed)
            ++r.SkippedTotal;
        // Unconfirmed positions were already counted as skipped; an index out of range is passed
        // over without counting.
        if (q < 1 || q > MaxQuestions || !confirmed)
            continue;
        switch (kind) {
        case KindSingleChoice: {
            const int n = std::min<int>(t.ChoiceQuestions[q].NumRisp, MaxOptions);
            // Every slot must match, so marking a wrong option as well as the right one fails.
            if (MatchingSlots(t, q) == n)
                ++r.ScCorrect;
            break;
        }
        case KindMultiChoice:
            CountParts(MatchingSlots(t, q), std::min<int>(t.ChoiceQuestions[q].NumRisp, MaxOptions), r.McTotal,
                       r.McPartial);
            break;
        case KindTrueFalse:
            if (t.TrueFalseAnswers[q] == (t.TrueFalseQuestions[q].Vera ? 1 : 0))
                ++r.ScCorrect;
            break;
        case KindOrdering:
        case KindMatching: {
            const int n = std::min<int>(t.OrderQuestions[q].NItemsOrd, MaxItems);
            int m = 0;
            for (int j = 1; j <= n; ++j) {
                // The item counts as right when the answer stored at the row ItemPermutation gives
                // equals its position j.
                const int row = t.ItemPermutation[q][j];
                if (row >= 1 && row <= MaxItems && t.OrderAnswers[q][row] == j)
                    ++m;
            }
            CountParts(m, n, r.McTotal, r.McPartial);
            break;
        }
        case KindCompletion: {
            const int n = std::min<int>(t.CompletionQuestions[q].NParoleCOM, MaxKeywords);
            int m = 0;
            for (int j = 1; j <= n; ++j) {
                const QString& given = t.KeywordAnswers[q][j].Parola;
                const QString& expected = t.CompletionKeywords[q][j].Parola;
                // Without case sensitivity, both words are lowercased with the default locale
                // before comparing.
                if (t.KeywordsCaseSensitive ? given == expected
                                            : locale.toLower(given) == locale.toLower(expected))
                    ++m;
            }
            CountParts(m, n, r.TxtTotal, r.TxtPartial);
            break;
        }
        default:
            break;
        }
    }
    return r;
}

TTestResult& LastTestResult() {
    static TTestResult result;
    return result;
}

void ScoreTest() { LastTestResult() = ScoreTest(Test()); }

void MarkAllTreated(TTestModel& model) {
    const int count = std::min<int>(model.QuestionCount, MaxQuestions);
    // Only positions up to the smaller of QuestionCount and MaxQuestions are marked.
    for (int k = 1; k <= count; ++k)
        model.QuestionStates[k].Done = 1;
}

void MarkAllTreated() { MarkAllTreated(Test()); }
