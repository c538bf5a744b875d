/*
 * Serialises a test model into the binary test file through TFieldWriter: a header of texts,
 * timings, flags and counts, then three order tables, then each kind of question followed by its
 * answers, items or keywords. The order of the writes is the file layout and must match the loader
 * field by field. Model arrays are 1-based and written from index 1 up to their counts.
 */
#include "content/TestFileWriter.h"

#include "content/BinaryFields.h"

#include <QBuffer>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

// Untimed gives 0; a whole-test limit is stored negated (600 s becomes -600); otherwise the
// positive seconds per unit.
int32_t TimingValue(bool timed, bool wholeTestTimed, int32_t testTimeSec, int32_t timeUnitSec) {
    if (!timed)
        return 0;
    return wholeTestTimed ? -testTimeSec : timeUnitSec;
}

bool WriteTestFile(QIODevice& device, const TTestModel& m, bool compactTables) {
    TFieldWriter w(device);
    const int questions = m.ChoiceCount + m.TrueFalseCount + m.OrderCount + m.TxtCount;

    w.text(m.TestHeaderText);
    w.block(&m.TestHeaderByte, 1);
    // Built little-endian in a buffer so the bytes do not depend on the host's byte order.
    uchar timing[4];
    qToLittleEndian<qint32>(TimingValue(m.Timed, m.WholeTestTimed, m.TestTimeSec, m.TimeUnitSec), timing);
    w.block(timing, 4);
    qToLittleEndian<qint32>(TimingValue(m.AltTimed, m.AltWholeTestTimed, m.AltTestTimeSec, m.AltTimeUnitSec),
                            timing);
    w.block(timing, 4);
    w.text(m.AltTimingKey);
    const uint8_t flags[3] = {m.FreeNavigation, m.ShowResult, m.KeywordsCaseSensitive};
    // Each flag is its own one-byte block, not a single three-byte one.
    for (uint8_t f : flags)
        w.block(&f, 1);
    w.text(m.TestClass);
    w.text(m.TestSubject);
    w.text(m.TestTeacher);
    const uint8_t counts[4] = {m.ChoiceCount, m.TrueFalseCount, m.OrderCount, m.TxtCount};
    w.block(counts, 4);

    // Zero-filled so entries past the counts are written as 0.
    uint8_t order[2 * MaxQuestions] = {};
    uint8_t answerOrder[MaxOptions * MaxQuestions] = {};
    uint8_t permutation[MaxItems * MaxQuestions] = {};
    for (int k = 1; k <= MaxQuestions; ++k) {
        // Question k takes two bytes, index then kind: k = 3 lands at bytes 4 and 5.
        order[2 * (k - 1)] = m.QuestionOrder[k].Index;
        order[2 * (k - 1) + 1] = m.QuestionOrder[k].Kind;
    }
    for (int i = 1; i <= MaxQuestions; ++i) {
        for (int s = 1; s <= MaxOptions; ++s)
            answerOrder[MaxOptions * (i - 1) + s - 1] = m.AnswerOrder[i][s];
        for (int j = 1; j <= MaxItems; ++j)
            permutation[MaxItems * (i - 1) + j - 1] = m.ItemPermutation[i][j];
    }
    // With compactTables, 3 questions give an order table of 6 bytes; a size over the full table
    // is capped at the full size.
    const auto used = [compactTables](int size, int full) { return compactTables ? std::min(size, full) : full; };
    w.block(order, used(2 * questions, sizeof order));
    w.block(answerOrder, used(MaxOptions * m.ChoiceCount, sizeof answerOrder));
    w.block(permutation, used(MaxItems * m.OrderCount, sizeof permutation));

    // All questions of a kind come first, then all their answers; the loader needs the counts and
    // NumRisp written here to know how many follow.
    for (int i = 1; i <= m.ChoiceCount; ++i) {
        const TDomandaInclEscl& q = m.ChoiceQuestions[i];
        w.text(q.Titolo);
        w.byte(q.Inclus);
        w.byte(q.NumRisp);
        w.byte(q.Peso);
        w.text(q.Testo);
        w.picture(q.Immag);
    }
    for (int i = 1; i <= m.ChoiceCount; ++i)
        for (int a = 1; a <= m.ChoiceQuestions[i].NumRisp && a <= MaxOptions; ++a) {
            w.byte(m.ChoiceAnswers[i][a].Esatta);
            w.text(m.ChoiceAnswers[i][a].Testo);
        }
    for (int i = 1; i <= m.TrueFalseCount; ++i) {
        const TPropVeroFalso& q = m.TrueFalseQuestions[i];
        w.text(q.Titolo);
        w.byte(q.Vera);
        w.byte(q.Peso);
        w.text(q.Testo);
        w.picture(q.Immag);
    }
    for (int i = 1; i <= m.OrderCount; ++i) {
        const TDomandaOrdinam& q = m.OrderQuestions[i];
        w.text(q.Titolo);
        w.byte(q.Abbin);
        w.byte(q.NItemsOrd);
        w.byte(q.Peso);
        w.text(q.Testo);
        w.picture(q.Immag);
    }
    for (int i = 1; i <= m.OrderCount; ++i)
        for (int j = 1; j <= m.OrderQuestions[i].NItemsOrd && j <= MaxItems; ++j) {
            w.text(m.OrderItems[i][j].Item_A);
            w.text(m.OrderItems[i][j].Item_B);
        }
    for (int i = 1; i <= m.TxtCount; ++i) {
        const TDomandaComplet& q = m.CompletionQuestions[i];
        w.text(q.Titolo);
        w.byte(q.Peso);
        w.byte(q.NParoleCOM);
        w.text(q.Testo);
        w.text(q.TestoComp);
        w.picture(q.Immag);
    }
    for (int i = 1; i <= m.TxtCount; ++i)
        for (int j = 1; j <= m.CompletionQuestions[i].NParoleCOM && j <= MaxKeywords; ++j) {
            w.text(m.CompletionKeywords[i][j].Parola);
            // The keyword's position is written as a 16-bit word after its text.
            w.word(m.CompletionKeywords[i][j].Posiz);
        }
    // Every field is written even after a failure; ok() is checked once at the end.
    return w.ok();
}

QByteArray TestFileBytes(const TTestModel& source, bool compactTables) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteTestFile(buffer, source, compactTables);
    return bytes;
}

bool SaveTestFile(const QString& path, const TTestModel& source, bool compactTables) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile writes to a temporary file, so cancelling or failing to commit leaves any existing
    // file at path unchanged.
    if (!WriteTestFile(file, source, compactTables)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
