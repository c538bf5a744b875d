/*
 * Tests the loader of binary test files. Each file is built in one of two ways: by writing a
 * model, filled from a JSON description, through TestFileBytes, or byte by byte with TRaw. It is
 * read back with LoadTestFile from a buffer, from a sequential device that can fail partway, or
 * from the shared test file path. Every rejected file must leave the model in the reset state that
 * ExpectReset checks, so one model can be reused across many cases. The cases cover header timing
 * and the candidate-name key, every truncation, read errors, pictures held in shared blocks, the
 * bounds on counts, lengths and indexes, and keyword blanks.
 */
#include "base/SharedState.h"
#include "content/TestFileWriter.h"
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "RawFields.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// Every picture the JSON source names becomes this same solid PNG, so its byte count can be
// checked after loading.
QByteArray PngBytes(int w, int h) {
    return SolidPng(w, h, Qt::darkCyan);
}

// One question of each kind, completion first, so position 1 is completion and positions 2 to 6
// hold kinds 0 to 4. The weights 2, 3, 1, 4, 5, 1 are the ones the limits are checked against. The
// keyword "x" is listed once, though the text marks it twice.
const char* SixKinds = R"({
  "TestHeaderText": "header", "TestHeaderByte": 7,
  "Timed": true, "TimeUnitSec": 60, "AltTimed": true, "AltWholeTestTimed": true, "AltTestTimeSec": 900,
  "AltTimingKey": "dsa", "FreeNavigation": true, "ShowResult": true, "KeywordsCaseSensitive": false,
  "TestClass": "3B", "TestSubject": "Física", "TestTeacher": "Rossi",
  "Questions": [
    {"Kind": 5, "Peso": 2, "Titolo": "c", "Testo": "Complete",
     "TestoComp": "a <HI>x</HI> b <HI>y</HI> c <HI>x</HI>", "Keywords": ["y", {"Parola": "x", "Posiz": 9}]},
    {"Kind": 0, "Peso": 3, "Titolo": "t0", "Testo": "<B>Pick</B> one", "Immag": "pic",
     "Options": [{"Testo": "A"}, {"Testo": "B", "Esatta": true}, {"Testo": "C"}], "AnswerOrder": [3, 1, 2]},
    {"Kind": 1, "Peso": 1, "Testo": "Pick any", "Options": [{"Testo": "", "Esatta": true}, {"Testo": "Q"}]},
    {"Kind": 2, "Peso": 4, "Testo": "True?", "Vera": true},
    {"Kind": 3, "Peso": 5, "Testo": "Order", "Items": [{"Item_B": "1"}, {"Item_B": "2"}]},
    {"Kind": 4, "Peso": 1, "Testo": "Match", "Immag": "pic",
     "Items": [{"Item_A": "a", "Item_B": "A"}, {"Item_A": "b", "Item_B": "B"}, {"Item_A": "c", "Item_B": "C"}],
     "ItemPermutation": [3, 1, 2]}
  ]})";

// Builds the source model from SixKinds with every Immag name resolved to the 3x2 PNG. A failed
// parse is reported, but the model is still returned.
std::unique_ptr<TTestModel> SixKindsSource() {
    auto m = std::make_unique<TTestModel>();
    QString error;
    const QByteArray png = PngBytes(3, 2);
    const bool ok = TestModelFromJson(QJsonDocument::fromJson(SixKinds).object(), *m, error,
                                      [&](const QString&) { return std::optional<QByteArray>(png); });
    EXPECT_TRUE(ok) << error.toStdString();
    return m;
}

// A QBuffer is not sequential, so the loader reading it can learn the data's size. TFailingDevice
// below covers the sequential case.
bool LoadBytes(const QByteArray& bytes, TTestModel& m, const QString& name = QString()) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadTestFile(buffer, name, m);
}

// Reset values that a rejected file must leave behind.
void ExpectReset(const TTestModel& m) {
    // NItemsOrd 10, TrueFalseAnswers 1 and OrderAnswers[1][4] 4 are not zero, so a model that was
    // merely zero-filled would fail these checks.
    EXPECT_EQ(m.QuestionCount, 0);
    EXPECT_EQ(m.ChoiceCount + m.TrueFalseCount + m.OrderCount + m.TxtCount + m.MultiChoiceCount, 0);
    EXPECT_TRUE(m.TestHeaderText.isEmpty());
    EXPECT_TRUE(m.ChoiceQuestions[1].Titolo.isEmpty());
    EXPECT_TRUE(m.ChoiceQuestions[1].Immag.isEmpty());
    EXPECT_EQ(m.OrderQuestions[1].NItemsOrd, 10);
    EXPECT_EQ(m.TrueFalseAnswers[1], 1);
    EXPECT_EQ(m.OrderAnswers[1][4], 4);
}

} // namespace

TEST(TestLoader, SmallestTestIs98BytesAndLoadsThroughTheSharedPath) {
    TTestFolders folders;
    TRaw r;
    // Writes the header and the section-A blocks. Then the counts block {0, 1, 0, 0} asks for one
    // true/false question, and the order block {1, 2} puts index 1 of kind 2 at position 1,
    // followed by two empty tables.
    r.text({}).block({0}).block({0, 0, 0, 0}).block({0, 0, 0, 0}).text(QStringLiteral("000"));
    r.block({1}).block({0}).block({0}).text({}).text({}).text({});
    r.block({0, 1, 0, 0}).block({1, 2}).block({}).block({});
    r.text({}).u8(1).u8(1).i32(0).i32(0); // section C
    // Every text and block is led by a 4-byte length, and the key "000" takes 6 bytes of text. The
    // four lines above then come to 35 + 27 + 22 + 14 = 98 bytes.
    ASSERT_EQ(r.b.size(), 98);

    // The no-argument LoadTestFile reads the file for the shared test code, so the code is set and
    // the paths recomputed before the file is written there.
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    RecomputeTestFilePaths();
    ASSERT_TRUE(WriteWholeFile(Shared().TestFilePath, r.b));
    ::Test().MultiChoiceCount = 9; // left from an earlier test
    // After loading, CurrentQuestion must still be 4 and the stale MultiChoiceCount must be back
    // to 0.
    Shared().CurrentQuestion = 4;
    ASSERT_TRUE(LoadTestFile());
    const TTestModel& m = ::Test();
    EXPECT_EQ(Shared().QuestionCount, 1);
    EXPECT_EQ(Shared().CurrentQuestion, 4);
    EXPECT_EQ(m.ScCount, 1);
    EXPECT_EQ(m.McCount, 0);
    EXPECT_EQ(m.MultiChoiceCount, 0);
    EXPECT_FALSE(m.Timed);
    EXPECT_TRUE(m.FreeNavigation);
    EXPECT_TRUE(m.TrueFalseQuestions[1].Vera);
    EXPECT_EQ(m.QuestionOrder[1].Kind, KindTrueFalse);

    // A missing file answers false and leaves the loaded test alone.
    Shared().TestCode.set(QStringLiteral("FFFFFFFF"));
    RecomputeTestFilePaths();
    // The earlier test must stay loaded, both in the model and in the shared count.
    EXPECT_FALSE(LoadTestFile());
    EXPECT_EQ(::Test().QuestionCount, 1);
    EXPECT_EQ(Shared().QuestionCount, 1);
}

TEST(TestLoader, SixKindsRoundTripThroughWriterAndLoader) {
    const auto source = SixKindsSource();
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact tables" : "full tables");
        // Both table forms must load. The bytes appended past the end of the test must be ignored.
        QByteArray bytes = TestFileBytes(*source, compact);
        bytes.append("trailing bytes are ignored");
        auto m = std::make_unique<TTestModel>();
        ASSERT_TRUE(LoadBytes(bytes, *m, QStringLiteral("ROSSI MARIO")));

        EXPECT_EQ(m->QuestionCount, 6);
        EXPECT_EQ(m->ChoiceCount, 2);
        EXPECT_EQ(m->MultiChoiceCount, 1);
        EXPECT_EQ(m->ScCount, 2);  // kinds 0 and 2
        EXPECT_EQ(m->McCount, 3);  // kinds 1, 3 and 4
        EXPECT_EQ(m->TestHeaderByte, 7);
        EXPECT_EQ(m->TestSubject, QStringLiteral("Física"));
        // The candidate name does not contain the key "dsa", so the alternate timing is not used.
        EXPECT_FALSE(m->UseAltTiming);

        // The JSON view covers every question field; the source's own view must agree except for
        // what the loader derives.
        QJsonObject loaded = TestModelToJson(*m);
        // Position 1, the completion question, is skipped because the loader rewrites its
        // TestoComp into blanks.
        QJsonObject written = TestModelToJson(*source);
        QJsonArray lq = loaded.value(QLatin1String("Questions")).toArray();
        QJsonArray wq = written.value(QLatin1String("Questions")).toArray();
        ASSERT_EQ(lq.size(), 6);
        for (int k = 1; k < 6; ++k)
            EXPECT_EQ(lq.at(k).toObject(), wq.at(k).toObject()) << "position " << k + 1;
        // Position 2 is the single-choice question with a picture, and its ImmagBytes must equal
        // the PNG's length.
        EXPECT_EQ(lq.at(1).toObject().value(QLatin1String("ImmagBytes")).toInt(), PngBytes(3, 2).size());

        // Keywords become blanks in list order; "x" listed once leaves its second occurrence.
        EXPECT_EQ(m->CompletionQuestions[1].TestoComp,
                  QStringLiteral("a <HI>________(2)</HI> b <HI>________(1)</HI> c <HI>x</HI>"));
        // The explicit position given for the second keyword must survive the round trip.
        EXPECT_EQ(m->CompletionKeywords[1][2].Posiz, 9);

        // Matching with permutation 3, 1, 2: Item_B moves, Item_A stays in file order.
        const auto& shown = m->OrderItemsShown[2];
        // Item_B of slot j is file item ItemPermutation[j], so slot 1 takes item 3, "C".
        EXPECT_EQ(shown[1].Item_A + shown[1].Item_B, QStringLiteral("aC"));
        EXPECT_EQ(shown[2].Item_A + shown[2].Item_B, QStringLiteral("bA"));
        EXPECT_EQ(shown[3].Item_A + shown[3].Item_B, QStringLiteral("cB"));

        // Limits: Peso x 60 s at each position, record 0 untimed.
        const int pesi[] = {2, 3, 1, 4, 5, 1};
        // Record 0 holds the whole-test limit, which is zero here because the standard timing is
        // per question and the alternate one is not in use.
        EXPECT_EQ(m->QuestionStates[0].LimitMs, 0);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(m->QuestionStates[k].LimitMs, pesi[k - 1] * 60000) << "position " << k;
    }
}

TEST(TestLoader, TimingFromHeaderAndCandidateName) {
    struct TCase {
        const char* Name;
        int32_t Standard, Alternate;
        const char* Key;
        const char* Candidate;
        bool Timed, Whole, UseAlt;
        int32_t Limit0, Limit1; // question 1 weighs 3
    };
    const int32_t minInt = std::numeric_limits<int32_t>::min();
    const int32_t maxInt = std::numeric_limits<int32_t>::max();
    // A negative value times the whole test for its magnitude in seconds, stored in record 0:
    // -3600 gives 3600000 ms. A positive value is seconds per unit of weight: 60 at weight 3 gives
    // 180000 ms for question 1. Zero means untimed. The alternate value replaces the standard one
    // only when the key is neither empty nor "000" and the candidate name contains it in any case.
    // Products too large for an int32 stop at its maximum.
    const TCase cases[] = {
        {"whole test", -3600, 0, "000", "ROSSI", true, true, false, 3600000, 0},
        {"per question", 60, 0, "000", "ROSSI", true, false, false, 0, 180000},
        {"untimed", 0, 60, "000", "DSA ROSSI", false, false, false, 0, 0},
        {"key 000 never applies", 60, -100, "000", "000", true, false, false, 0, 180000},
        {"key in other case applies", 60, -100, "dsa", "ROSSI DSA", true, true, true, 100000, 0},
        {"alternate per question", -100, 10, "Dsa", "dsa", true, false, true, 0, 30000},
        {"key not in name", 60, -100, "dsa", "ROSSI", true, false, false, 0, 180000},
        {"empty key never applies", 60, -100, "", "ROSSI", true, false, false, 0, 180000},
        {"empty name", 60, -100, "dsa", "", true, false, false, 0, 180000},
        {"extreme values saturate", maxInt, minInt, "x", "X", true, true, true, maxInt, 0},
        {"extreme unit saturates", maxInt, 0, "000", "", true, false, false, 0, maxInt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto source = std::make_unique<TTestModel>();
        source->TrueFalseCount = 1;
        source->TrueFalseQuestions[1].Peso = 3;
        source->QuestionOrder[1] = {1, KindTrueFalse};
        source->AltTimingKey = QLatin1String(c.Key);
        QByteArray bytes = TestFileBytes(*source);
        // Timing values go in raw, at their fixed header offsets after the empty header text.
        const int at = 4 + 5 + 4;
        // Overwritten in place, little-endian, over whatever TestFileBytes wrote there.
        qToLittleEndian<qint32>(c.Standard, bytes.data() + at);
        qToLittleEndian<qint32>(c.Alternate, bytes.data() + at + 8);

        auto m = std::make_unique<TTestModel>();
        ASSERT_TRUE(LoadBytes(bytes, *m, QLatin1String(c.Candidate)));
        EXPECT_EQ(m->Timed, c.Timed);
        EXPECT_EQ(m->WholeTestTimed, c.Whole);
        EXPECT_EQ(m->UseAltTiming, c.UseAlt);
        EXPECT_EQ(m->QuestionStates[0].LimitMs, c.Limit0);
        EXPECT_EQ(m->QuestionStates[1].LimitMs, c.Limit1);
    }
}

TEST(TestLoader, EveryTruncationIsRejectedAndLeavesTheModelReset) {
    const auto source = SixKindsSource();
    const QByteArray bytes = TestFileBytes(*source, true);
    auto m = std::make_unique<TTestModel>();
    // Every prefix, from empty up to one byte short, must be rejected. The first accepted cut is
    // reported and ends the loop, so one bad cut gives a single failure.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        if (LoadBytes(bytes.left(n), *m)) {
            ADD_FAILURE() << "a file cut at " << n << " of " << bytes.size() << " bytes was accepted";
            break;
        }
    }
    // The same model went through every rejection, so it must be reset now, and it must still load
    // the full file.
    ExpectReset(*m);
    ASSERT_TRUE(LoadBytes(bytes, *m));
}

namespace {

// A device that delivers a given number of bytes and then fails; sequential, so its size is unknown.
class TFailingDevice : public QIODevice {
public:
    // Opens itself read-only at once, so it can be handed straight to LoadTestFile.
    TFailingDevice(QByteArray data, qint64 failAt) : FData(std::move(data)), FFailAt(failAt) {
        open(QIODevice::ReadOnly);
    }
    // Being sequential, the device gives the loader no size to learn from.
    bool isSequential() const override { return true; }

protected:
    // Hands out at most max bytes, never past FFailAt or past the data's end, and returns -1, a
    // read error, at either limit. With 100 bytes and FFailAt 99, the reader gets 99 bytes and
    // then the error.
    qint64 readData(char* out, qint64 max) override {
        if (FPos >= FFailAt)
            return -1;
        const qint64 n = std::min({max, FFailAt - FPos, qint64(FData.size()) - FPos});
        if (n <= 0)
            return -1;
        memcpy(out, FData.constData() + FPos, n);
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    // The number of bytes delivered before every further read fails.
    qint64 FFailAt;
    qint64 FPos = 0;
};

} // namespace

TEST(TestLoader, ReadsFromSequentialDevicesAndStopsOnAReadError) {
    const auto source = SixKindsSource();
    // A device that fails only past the last byte loads the test. One that fails a byte early is
    // rejected, and the model is reset.
    const QByteArray bytes = TestFileBytes(*source);
    auto m = std::make_unique<TTestModel>();
    TFailingDevice whole(bytes, bytes.size());
    EXPECT_TRUE(LoadTestFile(whole, QString(), *m));
    EXPECT_EQ(m->QuestionCount, 6);
    TFailingDevice broken(bytes, bytes.size() - 1);
    EXPECT_FALSE(LoadTestFile(broken, QString(), *m));
    ExpectReset(*m);

    // A huge picture length on a device of unknown size fails at the end of the data.
    TRaw r;
    r.text({}).block({0}).block({0, 0, 0, 0}).block({0, 0, 0, 0}).text(QStringLiteral("000"));
    r.block({0}).block({0}).block({0}).text({}).text({}).text({});
    r.block({0, 1, 0, 0}).block({1, 2}).block({}).block({});
    r.text({}).u8(1).u8(1).i32(0).i32(-16); // picture of 4 GiB - 16 bytes
    TFailingDevice huge(r.b + QByteArray(100, 'x'), r.b.size() + 100);
    EXPECT_FALSE(LoadTestFile(huge, QString(), *m));
}

// Pictures share a few large blocks: each must read back exactly, end in the zero a QByteArray
// keeps after its data, stay apart from its neighbours when changed, and outlive the model.
TEST(TestLoader, PicturesInSharedBlocksAreExactSeparateAndOutliveTheModel) {
    // Sizes that fill a block, spill into a larger one, and (34 MiB) exceed the largest block.
    const std::vector<qsizetype> sizes = {(1 << 20) + 3, (1 << 20) + 5, 7, 3 << 20, (1 << 20) - 1, 34 << 20, 11};
    std::vector<QByteArray> pictures;
    QJsonArray questions;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Random bytes seeded by index, so each picture differs from the others and stays the same
        // on every run.
        QByteArray p(sizes[i], Qt::Uninitialized);
        QRandomGenerator gen(quint32(i + 1));
        for (char& c : p)
            c = char(gen.bounded(256));
        pictures.push_back(p);
        // Each question names its picture by index, and the callback below maps that index back
        // into pictures.
        questions.append(QJsonObject{{"Kind", 2}, {"Testo", "s"}, {"Immag", QString::number(i)}});
    }
    auto source = std::make_unique<TTestModel>();
    QString error;
    ASSERT_TRUE(TestModelFromJson(QJsonObject{{"Questions", questions}}, *source, error, [&](const QString& name) {
        return std::optional<QByteArray>(pictures.at(size_t(name.toInt())));
    })) << error.toStdString();
    const QByteArray bytes = TestFileBytes(*source);
    // The source is freed before loading, so nothing loaded can rest on its storage.
    source.reset();

    for (const bool sequential : {false, true}) {
        SCOPED_TRACE(sequential ? "sequential device" : "file-like device");
        auto m = std::make_unique<TTestModel>();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // Both devices are built on every pass, but only the one the pass names is read.
        TFailingDevice stream(bytes, bytes.size());
        ASSERT_TRUE(sequential ? LoadTestFile(stream, QString(), *m) : LoadTestFile(buffer, QString(), *m));
        for (size_t i = 0; i < sizes.size(); ++i) {
            const QByteArray& p = m->TrueFalseQuestions[int(i) + 1].Immag;
            ASSERT_EQ(p.size(), sizes[i]) << "picture " << i;
            EXPECT_TRUE(p == pictures[i]) << "picture " << i;
            // Reads the byte just past the data, which must be the terminating zero.
            EXPECT_EQ(p.constData()[p.size()], '\0') << "picture " << i;
        }
        // Changing and growing a copy must detach it: the model's picture and its neighbour in the
        // block stay as loaded.
        QByteArray changed = m->TrueFalseQuestions[1].Immag;
        changed[0] = char(~changed[0]);
        changed.append("tail");
        EXPECT_TRUE(m->TrueFalseQuestions[1].Immag == pictures[0]);
        EXPECT_TRUE(m->TrueFalseQuestions[2].Immag == pictures[1]);

        QByteArray kept = m->TrueFalseQuestions[2].Immag;
        // The copy taken before the model is freed must still hold picture 1's bytes.
        m.reset();
        EXPECT_TRUE(kept == pictures[1]);
        // Now its block's only holder: growing it must not disturb what it holds.
        kept.append(QByteArray(3 << 20, 'x'));
        EXPECT_TRUE(kept.left(pictures[1].size()) == pictures[1]);
        EXPECT_EQ(kept.size(), pictures[1].size() + (3 << 20));
    }
}

namespace {

// One question of the given kind, with knobs for every count, length and index the loader checks.
struct TKnobs {
    uint8_t Kind = KindSingleChoice;
    // Written in order as the four-byte counts block. The cases use index 0 for the choice kinds,
    // 1 for true/false, 2 for ordering and matching, and 3 for completion.
    uint8_t Counts[4] = {1, 0, 0, 0};
    // First byte of the order block: the table index of position 1.
    uint8_t Index = 1;
    int Options = 2;  // NumRisp, and options written
    int Items = 2;    // NItemsOrd
    int Keywords = 1; // NParoleCOM
    // Source of the answer order and item permutation tables; each table takes its first used
    // entries.
    std::vector<uint8_t> Order = {2, 1, 3, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int32_t TitoloLength = 0;  // of the first question, bytes that follow when >= 0
    int32_t TestoLength = 2;   // optional text of the first question
    int32_t PictureLength = 0; // taken as unsigned
    // Length written for the header byte block, followed by that many zero bytes. A length of 1
    // fits its field.
    int HeaderByteBlock = 1;
    // Length of the order block. Its first two bytes are Index and Kind, and the rest are zero.
    int OrderBlock = 2;
    // Bytes appended at the very end, where a picture's data would be read from.
    int TrailingBytes = 0;
};

// Writes the same header as the smallest test, with the knobs placed in the counts and order
// blocks. It then writes the two tables and the body of the one question, in the layout of its
// kind.
QByteArray OneQuestion(const TKnobs& k) {
    TRaw r;
    r.text({}).i32(k.HeaderByteBlock).b.append(QByteArray(k.HeaderByteBlock, '\0'));
    r.block({0, 0, 0, 0}).block({0, 0, 0, 0}).text(QStringLiteral("000"));
    r.block({0}).block({0}).block({0}).text({}).text({}).text({});
    r.i32(4);
    for (uint8_t c : k.Counts)
        r.u8(c);
    r.i32(k.OrderBlock);
    for (int i = 0; i < k.OrderBlock; ++i)
        r.u8(i == 0 ? k.Index : i == 1 ? k.Kind : 0);
    // Writes a table as its used count followed by that many entries of Order.
    const auto table = [&](int used) {
        r.i32(used);
        for (int i = 0; i < used; ++i)
            r.u8(k.Order[i]);
    };
    const auto question = [&] {
        r.i32(k.TitoloLength);
        if (k.TitoloLength > 0) // a few bytes at most: the long cases must run short
            r.b.append(QByteArray(std::min(k.TitoloLength, 8), 'T'));
    };
    // TestoLength bytes follow only when the length is positive, and completion also writes its
    // text to complete. The picture length is written with no picture bytes after it.
    const auto tail = [&](const QString& testoComp = QString()) {
        r.i32(k.TestoLength);
        if (k.TestoLength > 0)
            r.b.append(QByteArray(k.TestoLength, 'a'));
        if (!testoComp.isNull())
            r.text(testoComp);
        r.i32(k.PictureLength);
    };
    // The layout follows the low seven bits of the kind, so 0x85 is written as a kind 5 question
    // while its order entry keeps 0x85.
    switch (k.Kind & 0x7F) {
    case KindSingleChoice:
    case KindMultiChoice:
        table(k.Options);
        table(0);
        question();
        r.u8(0).u8(uint8_t(k.Options)).u8(1);
        tail();
        for (int a = 0; a < k.Options; ++a)
            r.u8(a == 0).text(QStringLiteral("o"));
        break;
    case KindOrdering:
    case KindMatching:
        table(0);
        table(k.Items);
        question();
        r.u8(1).u8(uint8_t(k.Items)).u8(1);
        tail();
        for (int j = 0; j < k.Items; ++j)
            r.text(QStringLiteral("a")).text(QStringLiteral("b"));
        break;
    case KindCompletion:
        table(0);
        table(0);
        question();
        r.u8(1).u8(uint8_t(k.Keywords));
        tail(QStringLiteral("<HI>w</HI>"));
        for (int j = 0; j < k.Keywords; ++j)
            r.text(QStringLiteral("w")).u16(0);
        break;
    default: // true/false carries the odd kinds in these cases
        table(0);
        table(0);
        question();
        r.u8(1).u8(1);
        tail();
        break;
    }
    r.b.append(QByteArray(k.TrailingBytes, 'z'));
    return r.b;
}

void trueFalse(TKnobs& k) {
    // Moves the single question from the first count to the true/false count.
    k.Kind = KindTrueFalse;
    k.Counts[0] = 0;
    k.Counts[1] = 1;
}

} // namespace

TEST(TestLoader, CountsAndLengthsBeyondTheModelAreRejected) {
    const auto with = [](auto change) {
        TKnobs k;
        change(k);
        return k;
    };
    struct TCase {
        const char* Name;
        TKnobs Knobs;
        bool Accepted;
    };
    // The cases accept up to 5 options, 10 items and 5 keywords, and 1 to 200 questions (150 + 51
    // = 201 fails). The order block may be up to 400 bytes, and indexes run from 1 to the table's
    // count. Required texts must have an even, non-negative length within the file. A picture's
    // length, read unsigned, must fit in the remaining bytes: 64 passes against 64 trailing bytes
    // and fails against 63.
    const TCase cases[] = {
        {"well formed", {}, true},
        {"five options", with([](TKnobs& k) { k.Options = 5; }), true},
        {"no option at all", with([](TKnobs& k) { k.Options = 0; }), true},
        {"six options", with([](TKnobs& k) { k.Options = 6; k.Order = {1, 2, 3, 4, 5, 6}; }), false},
        {"no question at all: a test that could never end", with([](TKnobs& k) { k.Counts[0] = 0; }), false},
        {"more than 200 questions", with([](TKnobs& k) { k.Counts[0] = 150; k.Counts[1] = 51; }), false},
        {"ten items", with([](TKnobs& k) { k.Kind = KindOrdering; k.Counts[0] = 0; k.Counts[2] = 1; k.Items = 10; }), true},
        {"eleven items", with([](TKnobs& k) { k.Kind = KindMatching; k.Counts[0] = 0; k.Counts[2] = 1; k.Items = 11; }), false},
        {"five keywords", with([](TKnobs& k) { k.Kind = KindCompletion; k.Counts[0] = 0; k.Counts[3] = 1; k.Keywords = 5; }), true},
        {"six keywords", with([](TKnobs& k) { k.Kind = KindCompletion; k.Counts[0] = 0; k.Counts[3] = 1; k.Keywords = 6; }), false},
        {"header byte block longer than its field", with([](TKnobs& k) { k.HeaderByteBlock = 2; }), false},
        {"order block longer than its field", with([](TKnobs& k) { k.OrderBlock = 402; }), false},
        {"order block of full size", with([](TKnobs& k) { k.OrderBlock = 400; }), true},
        {"order index 0", with([](TKnobs& k) { k.Index = 0; }), false},
        {"order index beyond its table", with([](TKnobs& k) { k.Index = 2; }), false},
        {"index beyond a table by the low seven bits", with([](TKnobs& k) { k.Kind = 0x85; k.Counts[0] = 0; k.Counts[1] = 1; }), false},
        {"kind above 5 is kept", with([](TKnobs& k) { trueFalse(k); k.Kind = 9; }), true},
        {"answer order naming no option", with([](TKnobs& k) { k.Order = {1, 3}; }), false},
        {"item permutation with 0", with([](TKnobs& k) { k.Kind = KindOrdering; k.Counts[0] = 0; k.Counts[2] = 1; k.Order = {0, 1}; }), false},
        {"required text with negative length", with([](TKnobs& k) { trueFalse(k); k.TitoloLength = -2; }), false},
        {"required text with odd length", with([](TKnobs& k) { trueFalse(k); k.TitoloLength = 3; }), false},
        {"required text longer than the file", with([](TKnobs& k) { trueFalse(k); k.TitoloLength = 1 << 30; }), false},
        {"optional text with negative length is empty", with([](TKnobs& k) { trueFalse(k); k.TestoLength = -6; }), true},
        {"optional text with odd length", with([](TKnobs& k) { trueFalse(k); k.TestoLength = 5; }), false},
        {"picture longer than the file", with([](TKnobs& k) { trueFalse(k); k.PictureLength = 64; k.TrailingBytes = 63; }), false},
        {"picture of 4 GiB", with([](TKnobs& k) { trueFalse(k); k.PictureLength = -1; }), false},
        {"picture that fits", with([](TKnobs& k) { trueFalse(k); k.PictureLength = 64; k.TrailingBytes = 64; }), true},
    };
    // One model serves all cases, so each rejection must undo what the previous accepted case
    // loaded.
    auto m = std::make_unique<TTestModel>();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LoadBytes(OneQuestion(c.Knobs), *m), c.Accepted);
        if (!c.Accepted)
            ExpectReset(*m);
    }
    // The odd kind is kept as read and keeps its (reset) limit.
    TKnobs odd = with([](TKnobs& k) { trueFalse(k); k.Kind = 9; });
    ASSERT_TRUE(LoadBytes(OneQuestion(odd), *m));
    EXPECT_EQ(m->QuestionOrder[1].Kind, 9);
    // The limit stays 0 for the odd kind, which is the reset value.
    EXPECT_EQ(m->QuestionStates[1].LimitMs, 0);
    // A negative optional length gives an empty text.
    ASSERT_TRUE(LoadBytes(OneQuestion(with([](TKnobs& k) { trueFalse(k); k.TestoLength = -6; })), *m));
    EXPECT_TRUE(m->TrueFalseQuestions[1].Testo.isEmpty());
}

TEST(TestLoader, KeywordBlanksAndEscapes) {
    struct TCase {
        const char* Text;
        QStringList Keywords;
        bool Fill;
        const char* Expected;
    };
    // Without Fill, keyword i replaces the first remaining <HI> text equal to it, with tags and
    // letters matched in exact case, by "________(i)". For keywords a then b over "b" and "a", the
    // second becomes (1) and the first (2). With Fill, blank i gets keyword i with its angle
    // brackets escaped, and unused keywords are dropped.
    const TCase cases[] = {
        {"<HI>a</HI> <HI>a</HI>", {"a", "a"}, false, "<HI>________(1)</HI> <HI>________(2)</HI>"},
        {"<HI>a</HI> <HI>a</HI>", {"a"}, false, "<HI>________(1)</HI> <HI>a</HI>"},
        {"<HI>b</HI> <HI>a</HI>", {"a", "b"}, false, "<HI>________(2)</HI> <HI>________(1)</HI>"},
        {"<hi>a</hi> <HI>A</HI>", {"a"}, false, "<hi>a</hi> <HI>A</HI>"},
        {"x <HI>________(1)</HI> <HI>________(2)</HI>", {"a<b", "c"}, true,
         "x <HI>a&lt;b</HI> <HI>c</HI>"},
        {"<HI>________(1)</HI>", {"a", "b"}, true, "<HI>a</HI>"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KeywordBlanks(QString::fromUtf8(c.Text), c.Keywords, c.Fill), QString::fromUtf8(c.Expected))
            << c.Text;
    // Only angle brackets are escaped; the ampersand is left as it is.
    EXPECT_EQ(EscapeAngles(QStringLiteral("<a>&<")), QStringLiteral("&lt;a&gt;&&lt;"));
}
