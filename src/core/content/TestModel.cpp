/*
 * Holds the single test model of the process and the operations on it that are not loading. Reset
 * copies a static empty instance over the model. Alternate timing is chosen by matching a key
 * inside the candidate's name. Time limits are computed from question weights. QuestionWeight goes
 * from a test position through QuestionOrder to the kind table that holds the question, so
 * AssignTimeLimits only gives meaningful limits once QuestionOrder, QuestionCount and the header
 * timing values are filled in.
 */
#include "content/TestModel.h"

#include <algorithm>
#include <limits>

namespace {

// Clamps instead of wrapping: for example, a TestTimeSec of 3,000,000 gives 3,000,000,000 ms,
// which becomes 2147483647.
int32_t SaturatedMs(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

const TTestModel& EmptyModel() {
    static const TTestModel empty;
    return empty;
}

} // namespace

TTestModel::TTestModel() {
    // The start answer of every true/false question is 1 (true), and every ordering answer row
    // starts as the identity, row[j] == j, including the unused element 0.
    TrueFalseAnswers.fill(1);
    for (auto& row : OrderAnswers)
        for (int j = 0; j <= MaxItems; ++j)
            row[j] = static_cast<uint8_t>(j);
}

TTestModel& Test() {
    static TTestModel model;
    return model;
}

void ResetTestModel(TTestModel& model) {
    // Copying from a ready empty model keeps this off the stack and gives every question a new,
    // empty picture.
    model = EmptyModel();
}

void ResetTestModel() { ResetTestModel(Test()); }

bool NameSelectsAltTiming(const QString& candidateName, const QString& altTimingKey) {
    // A key of "000" switches the alternate timing off just as an empty key does.
    if (altTimingKey.isEmpty() || altTimingKey == QLatin1String("000"))
        return false;
    return candidateName.contains(altTimingKey, Qt::CaseInsensitive);
}

int QuestionWeight(const TTestModel& model, int k) {
    if (k < 1 || k > MaxQuestions)
        return -1;
    const TQuestionSlot slot = model.QuestionOrder[k];
    const int i = slot.Index;
    if (i < 1 || i > MaxQuestions)
        return -1;
    switch (slot.Kind) {
    case KindSingleChoice:
    case KindMultiChoice:
        return model.ChoiceQuestions[i].Peso;
    case KindTrueFalse:
        return model.TrueFalseQuestions[i].Peso;
    case KindOrdering:
    case KindMatching:
        return model.OrderQuestions[i].Peso;
    case KindCompletion:
        return model.CompletionQuestions[i].Peso;
    default:
        return -1;
    }
}

void AssignTimeLimits(TTestModel& model) {
    // The product is formed in 64 bits before clamping, so a large header value cannot overflow
    // int32.
    model.QuestionStates[0].LimitMs = SaturatedMs(int64_t(model.TestTimeSec) * 1000);
    // QuestionCount is a byte and can reach 255, so it is capped to the table size.
    const int count = std::min<int>(model.QuestionCount, MaxQuestions);
    for (int k = 1; k <= count; ++k) {
        TQuestionState& state = model.QuestionStates[k];
        const int peso = QuestionWeight(model, k);
        // For example, Peso 3 with TimeUnitSec 20 gives 60000 ms. A kind above 5 (weight -1) keeps
        // its old limit, but its elapsed time is still reset.
        if (peso >= 0)
            state.LimitMs = SaturatedMs(int64_t(peso) * model.TimeUnitSec * 1000);
        state.ElapsedMs = 0;
    }
}

void AssignTimeLimits() { AssignTimeLimits(Test()); }
