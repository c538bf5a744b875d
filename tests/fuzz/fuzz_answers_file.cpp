// Answers files from anywhere, read against a loaded test: rejected, or read into a state that
// scores and writes back to a file that reads back to the same bytes.
#include "FuzzSamples.h"
#include "run/Scoring.h"

#include <cstdlib>

namespace {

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
    if (!Read(bytes, head, *model))
        return 0;
    ScoreTest(*model);
    const QByteArray once = Write(head, *model);
    TAnswersHead again;
    *model = LoadedTest();
    if (!Read(once, again, *model) || Write(again, *model) != once)
        abort();
    return 0;
}
