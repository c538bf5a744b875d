// Test files from anywhere: the loader either rejects them or yields a model that stays within
// its bounds, scores, and writes back to a file that loads to the same test.
#include "content/TestFileWriter.h"
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "run/Scoring.h"

#include <QBuffer>
#include <QJsonArray>

#include <cstdlib>
#include <memory>

namespace {

QJsonObject Comparable(const TTestModel& m) {
    // TestoComp may gain blanks on a second load (a keyword highlighted twice but listed once).
    QJsonObject o = TestModelToJson(m);
    QJsonArray questions = o.value(QLatin1String("Questions")).toArray();
    for (QJsonValueRef q : questions) {
        QJsonObject x = q.toObject();
        x.remove(QLatin1String("TestoComp"));
        q = x;
    }
    o.insert(QStringLiteral("Questions"), questions);
    return o;
}

bool Load(const QByteArray& bytes, const QString& name, TTestModel& model) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadTestFile(buffer, name, model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto first = std::make_unique<TTestModel>();
    static auto second = std::make_unique<TTestModel>();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!Load(bytes, QStringLiteral("ROSSI DSA"), *first))
        return 0;
    const TTestModel& m = *first;
    if (m.QuestionCount > MaxQuestions || m.ScCount + m.McCount + m.TxtCount != m.QuestionCount)
        abort();
    ScoreTest(m);
    MarkAllTreated(*first);

    // Without the alternate timing, the test written back loads again to the same test.
    if (!Load(bytes, QString(), *first) || !Load(TestFileBytes(*first), QString(), *second))
        abort();
    if (Comparable(*first) != Comparable(*second))
        abort();
    return 0;
}
