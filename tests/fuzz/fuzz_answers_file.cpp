// Answers files from anywhere, read against a loaded test: rejected, or read into a state that
// scores and writes back to a file that reads back to the same bytes. Either way nothing in the
// state can index past a table of the test.
#include "FuzzSamples.h"
#include "run/Scoring.h"

#include <cstdlib>

namespace {

// Passes the sample through TestFileBytes and LoadTestFile once, in a function static, so each run
// starts from the model a real load produces; a failed load would make every run meaningless.
const TTestModel& LoadedTest() {
    static const std::unique_ptr<TTestModel> loaded = [] {
        auto m = std::make_unique<TTestModel>();
        QBuffer buffer;
        buffer.setData(TestFileBytes(*SampleTestSource()));
        buffer.open(QIODevice::ReadOnly);
        if (!LoadTestFile(buffer, QString(), *m))
            abort();
        return m;
    }();
    return *loaded;
}

// ReadAnswers reports how many items it read. The count must lie in 0 to 11, and success must
// coincide with all 11; for example, 11 items with a failed read aborts.
bool Read(const QByteArray& bytes, TAnswersHead& head, TTestModel& model) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int items = 0;
    const bool ok = ReadAnswers(buffer, head, items, model);
    if (items < 0 || items > 11 || ok != (items == 11))
        abort();
    return ok;
}

// Flags must be 0 or 1 and times must be non-negative. Order rows within a question's item count
// must hold values from 1 to that count, while later rows may hold up to MaxItems. With 3 items,
// row 2 holding 4 aborts, but row 5 holding 4 passes.
void CheckRanges(const TTestModel& m) {
    for (int k = 1; k <= MaxQuestions; ++k) {
        const TQuestionState& s = m.QuestionStates[k];
        if (s.Done > 1 || s.Confirmed > 1 || s.ElapsedMs < 0 || s.LimitMs < 0)
            abort();
    }
    for (int q = 1; q <= MaxQuestions; ++q) {
        if (m.TrueFalseAnswers[q] > 1)
            abort();
        for (int s = 1; s <= MaxOptions; ++s)
            if (m.ChoiceMarks[q][s] > 1)
                abort();
        // Entries beyond OrderCount get n of 0, yet their rows still must hold at least 1.
        const int n = q <= m.OrderCount ? m.OrderQuestions[q].NItemsOrd : 0;
        for (int j = 1; j <= MaxItems; ++j) {
            const int f = m.OrderAnswers[q][j];
            if (f < 1 || f > (j <= n ? n : MaxItems))
                abort();
        }
    }
}

QByteArray Write(const TAnswersHead& head, const TTestModel& model) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!WriteAnswers(buffer, head, model))
        abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto model = std::make_unique<TTestModel>();
    *model = LoadedTest();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TAnswersHead head;
    const bool ok = Read(bytes, head, *model);
    // The check runs before ok is tested, because a rejected read may leave the model partly
    // filled.
    CheckRanges(*model);
    if (!ok)
        return 0;
    if (head.CurrentQuestion < 1 || head.CurrentQuestion > model->QuestionCount)
        abort();
    // The state is scored, written, read into a freshly reset model and written again, and the
    // second write must equal the first byte for byte.
    ScoreTest(*model);
    const QByteArray once = Write(head, *model);
    TAnswersHead again;
    *model = LoadedTest();
    if (!Read(once, again, *model) || Write(again, *model) != once)
        abort();
    return 0;
}
