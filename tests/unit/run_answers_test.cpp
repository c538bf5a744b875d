/*
 * Checks the answers file, which holds in order a finished flag, the current question, the date, a
 * header byte, the candidate's name and the client id, and then the tables of question states,
 * choice marks, true/false answers, arrangements and keywords. Each text is stored as a 4-byte
 * little-endian byte count followed by two bytes per character. WriteAnswers and ReadAnswers are
 * driven through memory buffers, while SaveAnswersFile and ReadAnswersFile go to disk through the
 * paths in the shared state. ReadAnswers reports how many of its eleven items it took. It refuses
 * values that do not fit the loaded test, and leaves the refused item and every later one as
 * loaded. The one-number-per-line time history file is checked in both directions.
 */
#include "base/SharedState.h"
#include "content/TestModel.h"
#include "run/AnswersFile.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every slot gets a value that depends on its index, so a shifted or dropped record shows up:
// question 4 gets Done 0, Confirmed 0, ElapsedMs 3993 and LimitMs 12000, and each arrangement row
// runs from 10 down to 1.
void FillAnswers(TTestModel& m) {
    for (int k = 1; k <= MaxQuestions; ++k)
        m.QuestionStates[k] = {uint8_t(k % 2), uint8_t(k % 3 == 0), {0, 0}, k * 1000 - 7, k * 3000};
    for (int q = 1; q <= MaxQuestions; ++q) {
        for (int s = 1; s <= MaxOptions; ++s)
            m.ChoiceMarks[q][s] = uint8_t((q + s) % 2);
        m.TrueFalseAnswers[q] = uint8_t(q % 2);
        for (int j = 1; j <= MaxItems; ++j)
            m.OrderAnswers[q][j] = uint8_t(MaxItems + 1 - j);
    }
    // Only the first and last keyword slots are set, one with a non-ASCII letter and markup
    // characters, so both ends of the table and text stored as it is are covered.
    m.KeywordAnswers[1][1].Parola = QStringLiteral("Roma");
    m.KeywordAnswers[200][5].Parola = QStringLiteral("città <b>");
}

// The question states are compared field by field, which leaves out the two bytes between
// Confirmed and ElapsedMs; the other tables compare whole.
void ExpectSameAnswers(const TTestModel& a, const TTestModel& b) {
    for (int k = 1; k <= MaxQuestions; ++k) {
        EXPECT_EQ(a.QuestionStates[k].Done, b.QuestionStates[k].Done);
        EXPECT_EQ(a.QuestionStates[k].Confirmed, b.QuestionStates[k].Confirmed);
        EXPECT_EQ(a.QuestionStates[k].ElapsedMs, b.QuestionStates[k].ElapsedMs);
        EXPECT_EQ(a.QuestionStates[k].LimitMs, b.QuestionStates[k].LimitMs);
    }
    EXPECT_EQ(a.ChoiceMarks, b.ChoiceMarks);
    EXPECT_EQ(a.TrueFalseAnswers, b.TrueFalseAnswers);
    EXPECT_EQ(a.OrderAnswers, b.OrderAnswers);
    for (int q = 1; q <= MaxQuestions; ++q)
        for (int j = 1; j <= MaxKeywords; ++j)
            EXPECT_EQ(a.KeywordAnswers[q][j].Parola, b.KeywordAnswers[q][j].Parola);
}

// If the write fails, the EXPECT fails the calling test, and the bytes written up to then are
// still returned.
QByteArray AnswersBytes(const TAnswersHead& head, const TTestModel& m) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteAnswers(buffer, head, m));
    return bytes;
}

// A loaded test as the reader sees it: only the counts matter.
std::unique_ptr<TTestModel> LoadedModel(uint8_t questionCount = MaxQuestions) {
    // A fresh model holds the load values, with true/false 1 and arrangements 1 to 10, as a test
    // just opened would.
    auto m = std::make_unique<TTestModel>();
    m->QuestionCount = questionCount;
    return m;
}

QStringList Entries(const QString& folder) {
    // Hidden and system entries are listed too, so a leftover temporary file of any kind changes
    // the list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// items receives how many of the eleven items ReadAnswers took, also when it fails.
bool ReadBytes(const QByteArray& bytes, TAnswersHead& head, int& items, TTestModel& m) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadAnswers(buffer, head, items, m);
}

} // namespace

TEST(AnswersFile, SizeDoesNotDependOnTheTest) {
    auto m = std::make_unique<TTestModel>();
    // The default head has an empty date, name and client id, each stored as a 4-byte length of 0.
    const QByteArray empty = AnswersBytes({}, *m);
    EXPECT_EQ(empty.size(), EmptyAnswersFileSize);
    // Unused slots hold the load values: true/false 1, arrangement 1..10.
    const qsizetype trueFalseAt = 2 + 4 + 1 + 4 + 4 + 2400 + 1000;
    // Offset 199 is the last true/false slot, and offset 200 + 9 is the tenth entry of the first
    // arrangement row; both lie outside any test.
    EXPECT_EQ(empty.at(trueFalseAt + 199), 1);
    EXPECT_EQ(empty.at(trueFalseAt + 200 + 9), 10);

    TAnswersHead head;
    head.TodayText = QStringLiteral("24/05/2026");
    head.CandidateName = QStringLiteral("ROSSI");
    m->QuestionCount = 3;
    // The two texts add two bytes per character (20 for the date and 10 for ROSSI), while
    // QuestionCount 3 adds nothing, since the tables do not shrink with the test.
    EXPECT_EQ(AnswersBytes(head, *m).size(), EmptyAnswersFileSize + 20 + 10);
}

TEST(AnswersFile, RoundTripThroughTheSharedState) {
    TTestFolders folders;
    Shared().TestCode.set(QStringLiteral("0A1B2C3D"));
    // The no-argument SaveAnswersFile and ReadAnswersFile below use the AnswersFilePath derived
    // here from the test code.
    RecomputeTestFilePaths();
    TTestModel& m = ::Test();
    ResetTestModel(m);
    m.TestHeaderByte = 5;
    m.AltTimingKey = QStringLiteral("dsa");
    m.AltTimed = true;
    m.AltTimeUnitSec = 90;
    m.TimeUnitSec = 30;
    FillAnswers(m);
    // A copy taken before saving, to compare with once the model has been reset and read back.
    const auto saved = std::make_unique<TTestModel>(m);
    Shared().TestFinished = true;
    Shared().CurrentQuestion = 17;
    Shared().TodayText.set(QStringLiteral("01/02/2026"));
    Shared().CandidateName.set(QStringLiteral("BIANCHI DSA"));
    ASSERT_TRUE(SaveAnswersFile());

    const QByteArray bytes = ReadWholeFile(Shared().AnswersFilePath);
    // Byte 0 is TestFinished and byte 1 is CurrentQuestion; the date after them takes 4 + 20
    // bytes, which puts the header byte at 26.
    EXPECT_EQ(bytes.at(0), 1);
    EXPECT_EQ(bytes.at(1), 17);
    EXPECT_EQ(bytes.at(2 + 4 + 20), 5); // TestHeaderByte after the date

    // Read back into a freshly loaded state, on another workstation.
    ResetTestModel(m);
    // A count of 20 leaves room for CurrentQuestion 17; with fewer questions the read would refuse
    // the position, as the five-question case below shows.
    m.QuestionCount = 20;
    m.AltTimingKey = QStringLiteral("dsa");
    m.AltTimed = true;
    m.AltTimeUnitSec = 90;
    m.TimeUnitSec = 30;
    m.WholeTestTimed = true;
    Shared().TestFinished = false;
    Shared().CurrentQuestion = 0;
    Shared().TodayText.set(QStringLiteral("today"));
    Shared().CandidateName.set(QString());
    // Set to another value to show that the read leaves the shared client id alone even though the
    // file holds one.
    Shared().ClientId.set(QStringLiteral("OTHER"));
    ASSERT_TRUE(ReadAnswersFile());
    EXPECT_TRUE(Shared().TestFinished);
    EXPECT_EQ(Shared().CurrentQuestion, 17);
    EXPECT_EQ(Shared().TodayText.get(), QStringLiteral("01/02/2026"));
    EXPECT_EQ(Shared().CandidateName.get(), QStringLiteral("BIANCHI DSA"));
    EXPECT_EQ(Shared().ClientId.get(), QStringLiteral("OTHER"));
    ExpectSameAnswers(m, *saved);
    // The name selects the alternate timing: Timed and the unit follow it, the rest stays.
    EXPECT_TRUE(m.Timed);
    EXPECT_EQ(m.TimeUnitSec, 90);
    EXPECT_TRUE(m.WholeTestTimed);
    EXPECT_FALSE(m.UseAltTiming);
}

TEST(AnswersFile, ShortOrDamagedFilesFailAndKeepWhatWasRead) {
    auto m = std::make_unique<TTestModel>();
    TAnswersHead head;
    head.TodayText = QStringLiteral("01/02/2026");
    head.CandidateName = QStringLiteral("VERDI");
    head.ClientId = QStringLiteral("AB12CD34");
    head.CurrentQuestion = 9;
    FillAnswers(*m);
    const QByteArray bytes = AnswersBytes(head, *m);

    // Every cut fails; the items before the cut are read.
    const qsizetype nameEnd = 2 + 4 + 20 + 1 + 4 + 10;
    struct TCut {
        qsizetype Length;
        int Items;
    };
    // Each cut is paired with the items it completes: 1 byte gives TestFinished, 5 bytes both
    // single bytes but not the date's length, nameEnd - 1 stops inside the name after four items,
    // and one byte short of the whole file leaves only the keywords unfinished.
    for (const TCut& cut : {TCut{0, 0}, TCut{1, 1}, TCut{5, 2}, TCut{nameEnd - 1, 4}, TCut{nameEnd, 5},
                            TCut{nameEnd + 4 + 16 + 2400, 7}, TCut{bytes.size() - 1, 10}}) {
        TAnswersHead got;
        int items = -1;
        auto into = LoadedModel();
        EXPECT_FALSE(ReadBytes(bytes.left(cut.Length), got, items, *into)) << cut.Length;
        EXPECT_EQ(items, cut.Items) << cut.Length;
        // The name is item 5, so from there the head holds it even though the read failed.
        if (cut.Items >= 5) {
            EXPECT_EQ(got.CandidateName, QStringLiteral("VERDI"));
        }
    }
    // Prefixes every 97 bytes from 0 up, none of them the full length, must all fail.
    for (qsizetype n = 0; n < bytes.size(); n += 97) {
        TAnswersHead got;
        int items = 0;
        auto into = LoadedModel();
        ASSERT_FALSE(ReadBytes(bytes.left(n), got, items, *into)) << n;
    }

    // Text fields whose byte count is negative, odd or beyond the file.
    const auto withLength = [&](qsizetype at, int32_t length) {
        QByteArray b = bytes;
        // Overwrites the 4-byte little-endian length starting at at, leaving the text bytes after
        // it where they were.
        qToLittleEndian<qint32>(length, b.data() + at);
        return b;
    };
    // The last keyword has 9 characters, so its length field starts 4 + 18 bytes before the end.
    const qsizetype lastKeyword = bytes.size() - 4 - 2 * 9; // "città <b>"
    struct TBad {
        const char* Name;
        QByteArray Bytes;
    };
    // Byte counts must be even and fit in what remains, so -2, 9, 2^30, -18 and 17 are each
    // refused.
    const TBad bad[] = {
        {"negative date", withLength(2, -2)},
        {"odd name", withLength(2 + 4 + 20 + 1, 9)},
        {"name beyond the file", withLength(2 + 4 + 20 + 1, 1 << 30)},
        {"negative keyword", withLength(lastKeyword, -18)},
        {"odd keyword", withLength(lastKeyword, 17)},
    };
    for (const TBad& b : bad) {
        TAnswersHead got;
        int items = 0;
        auto into = LoadedModel();
        EXPECT_FALSE(ReadBytes(b.Bytes, got, items, *into)) << b.Name;
    }
    TAnswersHead got;
    int items = 0;
    auto into = LoadedModel();
    EXPECT_TRUE(ReadBytes(bytes, got, items, *into));
    // The whole file gives all eleven items and back exactly what FillAnswers set.
    EXPECT_EQ(items, 11);
    ExpectSameAnswers(*into, *m);
}

namespace {

// Six questions, two of them ordering or matching with 3 and 10 items.
std::unique_ptr<TTestModel> SixQuestionTest() {
    // QuestionCount 6 bounds CurrentQuestion, and each NItemsOrd bounds the entries of its
    // arrangement row.
    auto m = LoadedModel(6);
    m->OrderCount = 2;
    m->OrderQuestions[1].NItemsOrd = 3;
    m->OrderQuestions[2].NItemsOrd = 10;
    return m;
}

struct TSixQuestionFile {
    // With a date, name and client id of 10, 5 and 8 characters, the states start at 2 + 4 + 20 +
    // 1 + 4 + 10 + 4 + 16 = 61, and then come 2400 bytes of 12-byte records, 1000 of choice marks
    // and 200 of true/false, giving 2461, 3461 and 3661.
    static constexpr qsizetype StatesAt = 2 + 4 + 20 + 1 + 4 + 10 + 4 + 16;
    static constexpr qsizetype MarksAt = StatesAt + 2400;
    static constexpr qsizetype TrueFalseAt = MarksAt + 1000;
    static constexpr qsizetype OrderAt = TrueFalseAt + 200;

    static QByteArray Bytes() {
        auto m = SixQuestionTest();
        for (int k = 1; k <= 6; ++k)
            m->QuestionStates[k] = {1, uint8_t(k % 2), {0, 0}, k * 1000, 30000};
        m->ChoiceMarks[1][2] = 1;
        m->TrueFalseAnswers[1] = 0;
        // A permutation of the first question's three items; entries 4 to 10 of that row keep
        // their load values 4 to 10.
        const uint8_t first[] = {3, 1, 2};
        std::copy(std::begin(first), std::end(first), &m->OrderAnswers[1][1]);
        // The ten-item question runs from 10 down to 1, so its last entry, at OrderAt + 19, holds
        // 1.
        for (int j = 1; j <= MaxItems; ++j)
            m->OrderAnswers[2][j] = uint8_t(MaxItems + 1 - j);
        TAnswersHead head;
        head.CurrentQuestion = 6;
        head.TodayText = QStringLiteral("01/02/2026");
        head.CandidateName = QStringLiteral("VERDI");
        head.ClientId = QStringLiteral("AB12CD34");
        return AnswersBytes(head, *m);
    }
};

// From the item that failed on, the model holds what the loader left.
void ExpectAsLoadedFrom(int failedItem, const TTestModel& got, const TTestModel& loaded) {
    // failedItem is the refused item: 7 for the states, 8 for the choice marks, 9 for true/false
    // and 10 for the arrangements; each is checked together with every table after it.
    if (failedItem <= 7) {
        for (int k = 1; k <= MaxQuestions; ++k) {
            EXPECT_EQ(got.QuestionStates[k].Done, loaded.QuestionStates[k].Done) << k;
            EXPECT_EQ(got.QuestionStates[k].Confirmed, loaded.QuestionStates[k].Confirmed) << k;
            EXPECT_EQ(got.QuestionStates[k].ElapsedMs, loaded.QuestionStates[k].ElapsedMs) << k;
            EXPECT_EQ(got.QuestionStates[k].LimitMs, loaded.QuestionStates[k].LimitMs) << k;
        }
    }
    if (failedItem <= 8) {
        EXPECT_EQ(got.ChoiceMarks, loaded.ChoiceMarks);
    }
    if (failedItem <= 9) {
        EXPECT_EQ(got.TrueFalseAnswers, loaded.TrueFalseAnswers);
    }
    if (failedItem <= 10) {
        EXPECT_EQ(got.OrderAnswers, loaded.OrderAnswers);
    }
}

} // namespace

// Values that later index a table, or are flags and times, are refused when they do not fit the
// loaded test; the refused item leaves the model as loaded, the items before it are taken.
TEST(AnswersFile, ValuesOutOfRangeAreRefused) {
    using F = TSixQuestionFile;
    const QByteArray valid = F::Bytes();
    struct TCase {
        const char* Name;
        qsizetype At;
        uint8_t Value;
        int ItemsRead; // -1: accepted
    };
    // A state record is 12 bytes, with Confirmed at +1 and the top bytes of the little-endian
    // ElapsedMs and LimitMs at +7 and +11, so 0x80 or 0xFF there makes the value negative;
    // arrangement rows are 10 bytes. The accepted cases mark the limits: unused entries and rows
    // need only a value from 1 to 10, so a row beyond the test holding 10 twice is taken, while
    // the used entries must be a permutation of the question's items.
    const TCase cases[] = {
        {"TestFinished 2", 0, 2, 0},
        {"CurrentQuestion 0", 1, 0, 1},
        {"CurrentQuestion past the count", 1, 7, 1},
        {"CurrentQuestion past every table", 1, 255, 1},
        {"Done 2", F::StatesAt, 2, 6},
        {"Confirmed 2 in a record beyond the test", F::StatesAt + 12 * 199 + 1, 2, 6},
        {"negative ElapsedMs", F::StatesAt + 12 * 2 + 7, 0x80, 6},
        {"negative LimitMs", F::StatesAt + 12 * 5 + 11, 0xFF, 6},
        {"choice mark 2", F::MarksAt + 1, 2, 7},
        {"true/false 2 in a slot beyond the test", F::TrueFalseAt + 199, 2, 8},
        {"arrangement entry 0", F::OrderAt, 0, 9},
        {"arrangement entry past the question's items", F::OrderAt, 4, 9},
        {"arrangement entry twice", F::OrderAt + 1, 3, 9},
        {"unused row of a used question past 10", F::OrderAt + 5, 11, 9},
        {"ten-item question entry 11", F::OrderAt + 10 + 9, 11, 9},
        {"question beyond the test, entry 0", F::OrderAt + 10 * 199 + 9, 0, 9},
        {"CurrentQuestion 1", 1, 1, -1},
        {"unused row of a used question naming another row", F::OrderAt + 5, 1, -1},
        {"question beyond the test naming another row", F::OrderAt + 10 * 199, 10, -1},
    };
    const auto loaded = SixQuestionTest();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = valid;
        // Keeps out a case that would write the byte already there and so prove nothing.
        ASSERT_NE(uint8_t(bytes.at(c.At)), c.Value);
        bytes[c.At] = char(c.Value);
        auto m = std::make_unique<TTestModel>(*loaded);
        TAnswersHead head;
        int items = -1;
        const bool ok = ReadBytes(bytes, head, items, *m);
        if (c.ItemsRead < 0) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(items, 11);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(items, c.ItemsRead);
        // ItemsRead + 1 is the refused item, and it and every later table must hold what was
        // loaded.
        ExpectAsLoadedFrom(c.ItemsRead + 1, *m, *loaded);
        // With the first or second item refused, the head keeps its defaults: no position and not
        // finished.
        if (c.ItemsRead < 2) {
            EXPECT_EQ(head.CurrentQuestion, 0);
            EXPECT_FALSE(head.TestFinished);
        }
    }

    TAnswersHead head;
    int items = 0;
    auto m = std::make_unique<TTestModel>(*loaded);
    ASSERT_TRUE(ReadBytes(valid, head, items, *m));
    // Against the six-question test the unchanged file is taken whole, arrangements included.
    EXPECT_EQ(head.CurrentQuestion, 6);
    EXPECT_EQ(m->OrderAnswers[1][1], 3);
    EXPECT_EQ(m->OrderAnswers[2][1], 10);
    // The same file against a test of five questions: its CurrentQuestion is no longer one of them.
    m = std::make_unique<TTestModel>(*loaded);
    m->QuestionCount = 5;
    EXPECT_FALSE(ReadBytes(valid, head, items, *m));
    // A model that holds no test can only hold the position to its tables.
    for (const auto& [position, accepted] : {std::pair{200, true}, std::pair{201, false}, std::pair{0, false}}) {
        QByteArray bytes = valid;
        // With QuestionCount 0 the position is held only to the 200 table slots: 200 is taken,
        // while 201 and 0 are refused.
        bytes[1] = char(position);
        m = LoadedModel(0);
        EXPECT_EQ(ReadBytes(bytes, head, items, *m), accepted) << position;
    }
    // Or against a test whose first ordering question has two items.
    m = std::make_unique<TTestModel>(*loaded);
    m->OrderQuestions[1].NItemsOrd = 2;
    EXPECT_FALSE(ReadBytes(valid, head, items, *m));
    // Entry 3 of the first row no longer fits two items, so the arrangements, item 10, are refused
    // after nine items were taken.
    EXPECT_EQ(items, 9);
}

namespace {

// Accepts writes until more than 5000 bytes have gone through in total, then returns -1. Even an
// empty answers file is larger than that: 2400 bytes of states, 1000 of marks, 200 of true/false
// and 2000 of arrangements make 5600.
class TBrokenDevice : public QIODevice {
public:
    // Opened at construction, so WriteAnswers receives a device that is already writable.
    TBrokenDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override { return (FWritten += n) > 5000 ? -1 : n; }

private:
    qint64 FWritten = 0;
};

} // namespace

TEST(AnswersFile, AFailedWriteLeavesThePreviousFileWhole) {
    TTestFolders folders;
    auto m = std::make_unique<TTestModel>();
    TBrokenDevice device;
    EXPECT_FALSE(WriteAnswers(device, {}, *m));

    const QString path = folders.root() + QStringLiteral("answers.qvry");
    TAnswersHead head;
    head.CandidateName = QStringLiteral("FIRST");
    ASSERT_TRUE(SaveAnswersFile(path, head, *m));
    const QByteArray before = ReadWholeFile(path);
    // Listed before the failing save, to show afterwards that nothing was left beside the answers
    // file.
    const QStringList entries = Entries(folders.root());

    // The disk refuses the new file part way (the file size limit stands in for a full disk).
    head.CandidateName = QStringLiteral("SECOND");
    FillAnswers(*m);
    bool saved = true;
    {
        // The limit lasts only for this block, which is why the later save at full size succeeds.
        const TFullDisk disk(4096);
        ASSERT_TRUE(disk.active());
        saved = SaveAnswersFile(path, head, *m);
    }
    EXPECT_FALSE(saved);
    // The earlier file stays byte for byte the same, still holding FIRST as the name.
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(Entries(folders.root()), entries); // the part written is not left lying about

    // A folder that cannot exist: its parent is a file.
    EXPECT_FALSE(SaveAnswersFile(path + QStringLiteral("/inside.qvry"), head, *m));
    EXPECT_EQ(ReadWholeFile(path), before);
    ASSERT_TRUE(SaveAnswersFile(path, head, *m));
    EXPECT_NE(ReadWholeFile(path), before);
    // A successful save writes exactly what WriteAnswers produces, and the folder keeps the same
    // entries, so the new file takes the old name.
    EXPECT_EQ(ReadWholeFile(path), AnswersBytes(head, *m));
    EXPECT_EQ(Entries(folders.root()), entries);
}

TEST(HistoryFile, BothWays) {
    TTestFolders folders;
    const QString path = folders.root() + QStringLiteral("t.qvhy");
    auto m = std::make_unique<TTestModel>();
    m->QuestionCount = 3;
    // Slot 0 holds the whole-test time, and questions use slots 1 to QuestionCount.
    m->QuestionStates[0].ElapsedMs = 61000;
    m->QuestionStates[1].ElapsedMs = 1000;
    m->QuestionStates[3].ElapsedMs = 30000;

    m->WholeTestTimed = true;
    ASSERT_TRUE(SaveHistoryFile(path, *m));
    // With WholeTestTimed only the single time is written, on one line ending in CR LF.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("61000\r\n"));
    m->WholeTestTimed = false;
    ASSERT_TRUE(SaveHistoryFile(path, *m));
    // Otherwise there is one line for each question from 1 to 3, with question 2's unset time
    // written as 0.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("1000\r\n0\r\n30000\r\n"));

    auto back = std::make_unique<TTestModel>();
    ASSERT_TRUE(ReadHistoryFile(path, *back));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(back->QuestionStates[k].ElapsedMs, m->QuestionStates[k].ElapsedMs);
    // Read without WholeTestTimed, the lines go to questions 1 to 3, and slot 0 keeps the 0 of a
    // fresh model.
    EXPECT_EQ(back->QuestionStates[0].ElapsedMs, 0);

    back->WholeTestTimed = true;
    ASSERT_TRUE(ReadHistoryFile(path, *back));
    // With WholeTestTimed the first line goes to slot 0, here the 1000 written for question 1.
    EXPECT_EQ(back->QuestionStates[0].ElapsedMs, 1000);

    // A line that is not a number ends the reading with a failure; earlier lines count.
    ASSERT_TRUE(WriteWholeFile(path, "5000\r\nabc\r\n7000\r\n"));
    back->WholeTestTimed = false;
    EXPECT_FALSE(ReadHistoryFile(path, *back));
    // The 5000 before "abc" was taken; question 3 keeps the 30000 of the earlier read because the
    // reading stopped.
    EXPECT_EQ(back->QuestionStates[1].ElapsedMs, 5000);
    EXPECT_EQ(back->QuestionStates[3].ElapsedMs, 30000);
    EXPECT_FALSE(ReadHistoryFile(path + QStringLiteral(".missing"), *back));
}

TEST(HistoryFile, OnlyElapsedTimesAreTaken) {
    TTestFolders folders;
    const QString path = folders.root() + QStringLiteral("t.qvhy");
    struct TCase {
        const char* Line;
        bool Accepted;
    };
    // Only whole numbers from 0 to 2147483647 pass; negatives, values beyond the 32-bit range and
    // exponent notation are refused.
    const TCase cases[] = {
        {"0", true},           {"2147483647", true},           {"-1", false}, {"-2147483648", false},
        {"2147483648", false}, {"99999999999999999999", false}, {"1e3", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        auto m = LoadedModel(3);
        m->QuestionStates[2].ElapsedMs = 777;
        // The tested line sits between two good ones: on refusal question 2 keeps 777, and
        // question 3 keeps its 0 because the reading stopped there.
        ASSERT_TRUE(WriteWholeFile(path, QByteArray("5000\r\n") + c.Line + "\r\n7000\r\n"));
        EXPECT_EQ(ReadHistoryFile(path, *m), c.Accepted);
        EXPECT_EQ(m->QuestionStates[1].ElapsedMs, 5000);
        EXPECT_EQ(m->QuestionStates[2].ElapsedMs, c.Accepted ? QByteArray(c.Line).toInt() : 777);
        EXPECT_EQ(m->QuestionStates[3].ElapsedMs, c.Accepted ? 7000 : 0);

        m->WholeTestTimed = true;
        // The same line read as the whole-test time goes to slot 0, and a refusal leaves its 0.
        ASSERT_TRUE(WriteWholeFile(path, QByteArray(c.Line) + "\r\n"));
        EXPECT_EQ(ReadHistoryFile(path, *m), c.Accepted);
        EXPECT_EQ(m->QuestionStates[0].ElapsedMs, c.Accepted ? QByteArray(c.Line).toInt() : 0);
    }
}
