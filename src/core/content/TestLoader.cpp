/*
 * Loads a test from its binary file into TTestModel and, when that fails, explains which field
 * broke and why. TTestFileReader reads the header and then sections A to G in file order, each
 * kind's question fields before its rows. It checks counts and the order tables from the header as
 * soon as the values they depend on are known. Each field first records a TFieldMark, so a failure
 * can name its place, form and byte offset. LoadTestFile resets the model, runs the reader and
 * resets again on failure; on success it picks the timing set, assigns limits and derives ScCount
 * and McCount. KeywordBlanks and EscapeAngles turn highlighted completion keywords into numbered
 * blanks and back.
 */
#include "content/TestLoader.h"

#include "base/SharedState.h"
#include "content/BinaryFields.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

// A timing value: 0 untimed, > 0 seconds per weight unit, < 0 minus the seconds of the whole test.
void ApplyTimingValue(int32_t v, bool& timed, bool& whole, int32_t& testSec, int32_t& unitSec) {
    // v = 0 clears both flags and leaves both second counts as they were. v = 90 sets unitSec to
    // 90; v = -1800 sets testSec to 1800 and whole. Each call writes only one of the two second
    // counts.
    timed = v != 0;
    whole = v < 0;
    // The negation is done in 64 bits because INT32_MIN has no int32 opposite; the result is
    // clamped, so -2147483648 gives 2147483647.
    if (v < 0)
        testSec = static_cast<int32_t>(std::min<int64_t>(-int64_t(v), std::numeric_limits<int32_t>::max()));
    else
        unitSec = v;
}

// Whether a slot's index lies inside its kind's table as counted in the header. Index 0 is never
// valid. Only the low 7 bits of Kind pick the table, so 0x80 | KindTrueFalse is checked against
// TrueFalseCount.
bool TableIndexValid(const TTestModel& m, const TQuestionSlot& slot) {
    if (slot.Index == 0)
        return false;
    switch (slot.Kind & 0x7F) {
    case KindSingleChoice:
    case KindMultiChoice:
        return slot.Index <= m.ChoiceCount;
    case KindTrueFalse:
        return slot.Index <= m.TrueFalseCount;
    case KindOrdering:
    case KindMatching:
        return slot.Index <= m.OrderCount;
    case KindCompletion:
        return slot.Index <= m.TxtCount;
    default:
        return true; // no table reads it
    }
}

// Where a field of the file sits, kept as plain values while reading; only a failure turns it into words.
enum class TPlace : uint8_t {
    // Sections A to G follow the file after the header: choice questions, their options,
    // true/false statements, ordering or matching questions, their items, completion questions and
    // their keywords.
    Header,
    ChoiceQuestion,
    ChoiceOption,
    TrueFalse,
    OrderQuestion,
    OrderItem,
    Completion,
    Keyword
};
// How a field is laid out; ReadProblem uses it to decide how to re-read the field.
enum class TForm : uint8_t { Text, OptionalText, Block, Byte, Word, Picture };

// question and item are 1-based table indexes, 0 when unused. at is the byte where the field
// begins, or the byte of the offending entry when a value read whole is refused. blockSize is the
// most a Block may hold.
struct TFieldMark {
    TPlace place = TPlace::Header;
    int question = 0;
    int item = 0;
    const char* field = "";
    TForm form = TForm::Text;
    int blockSize = 0;
    qint64 at = 0;
};

// Singular for one, so messages read "1 byte" or "4 bytes".
QString BytesText(qint64 n) {
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

// Words the place for a message: option 2 of choice question 3, field Testo, gives "section B,
// option 2 of choice question 3, Testo".
QString PlaceText(const TFieldMark& m) {
    const QString field = QString::fromLatin1(m.field);
    switch (m.place) {
    case TPlace::Header:
        return QStringLiteral("header field %1").arg(field);
    case TPlace::ChoiceQuestion:
        return QStringLiteral("section A, choice question %1, %2").arg(m.question).arg(field);
    case TPlace::ChoiceOption:
        return QStringLiteral("section B, option %1 of choice question %2, %3")
            .arg(m.item)
            .arg(m.question)
            .arg(field);
    case TPlace::TrueFalse:
        return QStringLiteral("section C, true/false statement %1, %2").arg(m.question).arg(field);
    case TPlace::OrderQuestion:
        return QStringLiteral("section D, ordering or matching question %1, %2").arg(m.question).arg(field);
    case TPlace::OrderItem:
        return QStringLiteral("section E, item %1 of ordering or matching question %2, %3")
            .arg(m.item)
            .arg(m.question)
            .arg(field);
    case TPlace::Completion:
        return QStringLiteral("section F, completion question %1, %2").arg(m.question).arg(field);
    case TPlace::Keyword:
        return QStringLiteral("section G, keyword %1 of completion question %2, %3")
            .arg(m.item)
            .arg(m.question)
            .arg(field);
    }
    // Reached only for a TPlace value outside the enum.
    return field;
}

QString FormText(const TFieldMark& m) {
    switch (m.form) {
    case TForm::Text:
        return QStringLiteral("text");
    case TForm::OptionalText:
        return QStringLiteral("optional text");
    case TForm::Block:
        return QStringLiteral("block of %1").arg(BytesText(m.blockSize));
    case TForm::Byte:
        return QStringLiteral("byte");
    case TForm::Word:
        return QStringLiteral("word");
    case TForm::Picture:
        return QStringLiteral("picture");
    }
    return {};
}

// What was wrong with the field at m.at, read again from the device. Only a device that can seek
// back says more than that the field could not be read.
QString ReadProblem(QIODevice& device, const TFieldMark& m) {
    // A sequential device cannot go back, and a failed seek leaves nothing to re-read.
    if (device.isSequential() || !device.seek(m.at))
        return QStringLiteral("the data ends there or does not fit the field");
    // left counts the bytes from the field's start to the end of the device, clamped at 0 when the
    // start lies past the end.
    const qint64 left = std::max<qint64>(0, device.size() - m.at);
    // Byte and Word are bare 1- and 2-byte values. Every other form opens with a 4-byte
    // little-endian length, which is what the checks below examine.
    const qint64 fixed = m.form == TForm::Byte ? 1 : m.form == TForm::Word ? 2 : 4;
    if (left < fixed) {
        const QString what = m.form == TForm::Byte || m.form == TForm::Word
                                 ? BytesText(fixed)
                                 : QStringLiteral("a 4-byte length");
        return QStringLiteral("the file ends with %1 left; %2 expected").arg(BytesText(left), what);
    }
    // A whole Byte or Word was present, so only the device itself can have failed.
    if (fixed < 4)
        return QStringLiteral("the device reported a read error: %1").arg(device.errorString());
    uchar b[4];
    if (device.read(reinterpret_cast<char*>(b), 4) != 4)
        return QStringLiteral("the device reported a read error: %1").arg(device.errorString());
    const int32_t n = qFromLittleEndian<qint32>(b);
    const qint64 follow = left - 4;
    switch (m.form) {
    case TForm::Text:
    case TForm::OptionalText:
        // Lengths count bytes of UTF-16 text. A negative length is refused only for Text: Text
        // with -2 fails, while OptionalText with -2 passes these checks and falls through to the
        // device error.
        if (n < 0 && m.form == TForm::Text)
            return QStringLiteral("length %1 is negative; a text's length is 0 or more").arg(n);
        if (n > 0 && n % 2 != 0)
            return QStringLiteral("length %1 is odd; a UTF-16 text has an even length").arg(n);
        if (n > follow)
            return QStringLiteral("length %1 but only %2 follow").arg(n).arg(BytesText(follow));
        break;
    case TForm::Block:
        // A Block holds 0 up to blockSize bytes; a length of 5 for a 4-byte block is refused.
        if (n < 0 || n > m.blockSize)
            return QStringLiteral("length %1; 0 to %2 expected").arg(n).arg(m.blockSize);
        if (n > follow)
            return QStringLiteral("length %1 but only %2 follow").arg(n).arg(BytesText(follow));
        break;
    case TForm::Picture: {
        // The picture length is taken as unsigned, so -1 becomes 4294967295 bytes and fails unless
        // that much follows.
        const qint64 size = static_cast<uint32_t>(n);
        if (size > follow)
            return QStringLiteral("a picture of %1 but only %2 follow")
                .arg(BytesText(size), BytesText(follow));
        break;
    }
    case TForm::Byte:
    case TForm::Word:
        break;
    }
    // Nothing was found wrong with the layout, so the device's own error is reported.
    return QStringLiteral("the device reported a read error: %1").arg(device.errorString());
}

// Uses the device twice: D for positions and re-reading, R for decoding fields. Every field
// overwrites FMark, so after a failure FMark describes the field that failed.
class TTestFileReader {
public:
    TTestFileReader(QIODevice& device, TTestModel& model) : D(device), R(device), M(model) {}

    // Sections must run in file order and stop at the first failure. Later sections loop over
    // counts read earlier, and choiceOptions and orderItems check order tables kept from the
    // header.
    bool read() {
        return header() && choiceQuestions() && choiceOptions() && trueFalse() && orderQuestions() &&
               orderItems() && completionQuestions() && completionKeywords();
    }

    // Why read() answered false: which field, at which byte, what was expected.
    QString reason() {
        // A problem found in a value read whole takes precedence; otherwise the field is re-read
        // to tell what was wrong. The result looks like "header field 9, TestClass (text) at byte
        // 40: length 7 is odd; a UTF-16 text has an even length".
        const QString problem = FProblem.isEmpty() ? ReadProblem(D, FMark) : FProblem;
        return QStringLiteral("%1 (%2) at byte %3: %4")
            .arg(PlaceText(FMark), FormText(FMark))
            .arg(FMark.at)
            .arg(problem);
    }

private:
    // The next field; cheap, as it runs for every field of every load.
    void mark(const char* field, TForm form, int blockSize = 0) {
        FMark.field = field;
        FMark.form = form;
        FMark.blockSize = blockSize;
        // The position before the read is the field's start, which ReadProblem later seeks back
        // to.
        FMark.at = D.pos();
    }
    // Set once per question or row; the field wrappers then change only the field, form and
    // offset.
    void place(TPlace p, int question, int item = 0) {
        FMark.place = p;
        FMark.question = question;
        FMark.item = item;
    }
    // A value read whole that the model cannot take; at: its byte in the file.
    bool fail(qint64 at, const QString& problem) {
        FMark.at = at;
        FProblem = problem;
        return false;
    }

    // Each wrapper marks the field before handing it to R, so the mark is in place however R
    // fails.
    bool text(const char* field, QString& v) {
        mark(field, TForm::Text);
        return R.text(v);
    }
    bool optionalText(const char* field, QString& v) {
        mark(field, TForm::OptionalText);
        return R.optionalText(v);
    }
    bool block(const char* field, void* v, int size) {
        mark(field, TForm::Block, size);
        return R.block(v, size);
    }
    bool byte(const char* field, uint8_t& v) {
        mark(field, TForm::Byte);
        return R.byte(v);
    }
    bool word(const char* field, uint16_t& v) {
        mark(field, TForm::Word);
        return R.word(v);
    }
    bool picture(const char* field, QByteArray& v) {
        mark(field, TForm::Picture);
        return R.picture(v);
    }

    // A flag is a 1-byte block; any non-zero byte reads as true.
    bool flag(const char* field, bool& value) {
        uint8_t b = 0;
        if (!block(field, &b, 1))
            return false;
        value = b != 0;
        return true;
    }

    // Reads header fields 1 to 15 in order, then checks the counts and the question order. The two
    // timing values are read into locals and applied only after all twelve opening fields have
    // been read.
    bool header() {
        int32_t standard = 0, alternate = 0;
        uint8_t counts[4] = {0, 0, 0, 0};
        place(TPlace::Header, 0);
        if (!(text("1, TestHeaderText", M.TestHeaderText) &&
              block("2, TestHeaderByte", &M.TestHeaderByte, 1) &&
              block("3, standard timing value", &standard, 4) &&
              block("4, alternate timing value", &alternate, 4) && text("5, AltTimingKey", M.AltTimingKey) &&
              flag("6, FreeNavigation", M.FreeNavigation) && flag("7, ShowResult", M.ShowResult) &&
              flag("8, KeywordsCaseSensitive", M.KeywordsCaseSensitive) &&
              text("9, TestClass", M.TestClass) && text("10, TestSubject", M.TestSubject) &&
              text("11, TestTeacher", M.TestTeacher) && block("12, KindCounts", counts, 4)))
            return false;
        // The blocks hold little-endian int32s copied as they are.
        standard = qFromLittleEndian<qint32>(&standard);
        alternate = qFromLittleEndian<qint32>(&alternate);
        ApplyTimingValue(standard, M.Timed, M.WholeTestTimed, M.TestTimeSec, M.TimeUnitSec);
        ApplyTimingValue(alternate, M.AltTimed, M.AltWholeTestTimed, M.AltTestTimeSec, M.AltTimeUnitSec);

        // A test without questions could never be ended: it is refused like any unreadable file.
        const int total = counts[0] + counts[1] + counts[2] + counts[3];
        // FMark.at still points at field 12, KindCounts, so both count errors name that field.
        if (total == 0)
            return fail(FMark.at,
                        QStringLiteral("the four counts are 0; a test holds at least one question"));
        if (total > MaxQuestions)
            return fail(FMark.at,
                        QStringLiteral("the counts %1, %2, %3 and %4 make %5 questions; at most %6 expected")
                            .arg(counts[0])
                            .arg(counts[1])
                            .arg(counts[2])
                            .arg(counts[3])
                            .arg(total)
                            .arg(MaxQuestions));
        // The counts are, in order, choice, true/false, ordering or matching, and completion
        // questions; e.g. 2, 1, 0, 3 gives QuestionCount 6.
        M.ChoiceCount = counts[0];
        M.TrueFalseCount = counts[1];
        M.OrderCount = counts[2];
        M.TxtCount = counts[3];
        M.QuestionCount = static_cast<uint8_t>(total);

        // The local buffers start zeroed. QuestionOrder takes two bytes per position, AnswerOrder
        // MaxOptions bytes per question and ItemPermutation MaxItems bytes per question.
        uint8_t order[2 * MaxQuestions] = {};
        uint8_t answerOrder[MaxOptions * MaxQuestions] = {};
        uint8_t permutation[MaxItems * MaxQuestions] = {};
        if (!block("13, QuestionOrder", order, sizeof order))
            return false;
        // The + 4 skips the block's length prefix, so these offsets point at the first data byte
        // and a bad entry's own byte can be reported.
        const qint64 orderAt = FMark.at + 4;
        if (!block("14, AnswerOrder", answerOrder, sizeof answerOrder))
            return false;
        FAnswerOrderAt = FMark.at + 4;
        if (!block("15, ItemPermutation", permutation, sizeof permutation))
            return false;
        FPermutationAt = FMark.at + 4;
        // Position k takes bytes 2(k-1) and 2(k-1)+1 as index, then kind: if the block opens with
        // 3, 0, position 1 is index 3 of kind 0.
        for (int k = 1; k <= MaxQuestions; ++k)
            M.QuestionOrder[k] = {order[2 * (k - 1)], order[2 * (k - 1) + 1]};
        // All MaxQuestions rows are copied, but only the rows of questions that exist are checked
        // later.
        for (int i = 1; i <= MaxQuestions; ++i) {
            for (int s = 1; s <= MaxOptions; ++s)
                M.AnswerOrder[i][s] = answerOrder[MaxOptions * (i - 1) + s - 1];
            for (int j = 1; j <= MaxItems; ++j)
                M.ItemPermutation[i][j] = permutation[MaxItems * (i - 1) + j - 1];
        }
        // Only positions 1..QuestionCount are checked. With ChoiceCount 2, a slot naming choice
        // question 3 fails, reported at orderAt + 2(k-1), the index byte of position k.
        for (int k = 1; k <= M.QuestionCount; ++k) {
            const TQuestionSlot& slot = M.QuestionOrder[k];
            if (!TableIndexValid(M, slot)) {
                // The failure belongs to header field 13, not to the last field read, so place and
                // mark are reset before fail sets the offset.
                place(TPlace::Header, 0);
                mark("13, QuestionOrder", TForm::Block, sizeof order);
                return fail(orderAt + 2 * (k - 1),
                            QStringLiteral("position %1 names question %2 of kind %3; 1 to %4 expected")
                                .arg(k)
                                .arg(slot.Index)
                                .arg(slot.Kind)
                                .arg(kindTableCount(slot.Kind)));
            }
        }
        return true;
    }

    // The upper bound quoted in a QuestionOrder message. An unknown kind quotes MaxQuestions,
    // since TableIndexValid refuses such a slot only when its index is 0.
    int kindTableCount(uint8_t kind) const {
        switch (kind & 0x7F) {
        case KindSingleChoice:
        case KindMultiChoice:
            return M.ChoiceCount;
        case KindTrueFalse:
            return M.TrueFalseCount;
        case KindOrdering:
        case KindMatching:
            return M.OrderCount;
        case KindCompletion:
            return M.TxtCount;
        default:
            return MaxQuestions;
        }
    }

    // Section A: Titolo, Inclus, NumRisp, Peso, Testo and Immag for each choice question.
    bool choiceQuestions() {
        for (int i = 1; i <= M.ChoiceCount; ++i) {
            TDomandaInclEscl& q = M.ChoiceQuestions[i];
            uint8_t inclus = 0;
            place(TPlace::ChoiceQuestion, i);
            if (!(text("Titolo", q.Titolo) && byte("Inclus", inclus) && byte("NumRisp", q.NumRisp)))
                return false;
            // Checked as soon as NumRisp is read, so FMark.at is that byte, and before section B
            // reads that many options.
            if (q.NumRisp > MaxOptions)
                return fail(FMark.at,
                            QStringLiteral("%1 options; at most %2 expected").arg(q.NumRisp).arg(MaxOptions));
            if (!(byte("Peso", q.Peso) && optionalText("Testo", q.Testo) && picture("Immag", q.Immag)))
                return false;
            q.Inclus = inclus != 0;
            // Counted while reading, because LoadTestFile needs it to split choice questions into
            // ScCount and McCount.
            if (q.Inclus)
                ++M.MultiChoiceCount;
        }
        return true;
    }

    // Section B: each choice question's NumRisp options in turn, each as Esatta then Testo.
    bool choiceOptions() {
        for (int i = 1; i <= M.ChoiceCount; ++i) {
            const int n = M.ChoiceQuestions[i].NumRisp;
            for (int a = 1; a <= n; ++a) {
                TRispostaInclEscl& option = M.ChoiceAnswers[i][a];
                uint8_t esatta = 0;
                place(TPlace::ChoiceOption, i, a);
                if (!(byte("Esatta", esatta) && optionalText("Testo", option.Testo)))
                    return false;
                option.Esatta = esatta != 0;
            }
            // The display slots in use must name options of this question.
            for (int s = 1; s <= n; ++s)
                if (M.AnswerOrder[i][s] < 1 || M.AnswerOrder[i][s] > n) {
                    // Only the range is checked: with n = 3, a slot naming 0 or 4 fails, reported
                    // at that slot's byte inside field 14.
                    place(TPlace::Header, 0);
                    mark("14, AnswerOrder", TForm::Block, MaxOptions * MaxQuestions);
                    return fail(FAnswerOrderAt + MaxOptions * (i - 1) + s - 1,
                                QStringLiteral(
                                    "display slot %1 of choice question %2 names option %3; 1 to %4 expected")
                                    .arg(s)
                                    .arg(i)
                                    .arg(M.AnswerOrder[i][s])
                                    .arg(n));
                }
        }
        return true;
    }

    // Section C: Titolo, Vera, Peso, Testo and Immag for each statement.
    bool trueFalse() {
        for (int i = 1; i <= M.TrueFalseCount; ++i) {
            TPropVeroFalso& q = M.TrueFalseQuestions[i];
            uint8_t vera = 0;
            place(TPlace::TrueFalse, i);
            if (!(text("Titolo", q.Titolo) && byte("Vera", vera) && byte("Peso", q.Peso) &&
                  optionalText("Testo", q.Testo) && picture("Immag", q.Immag)))
                return false;
            q.Vera = vera != 0;
        }
        return true;
    }

    // Section D has the layout of section A, with Abbin and NItemsOrd in place of Inclus and
    // NumRisp.
    bool orderQuestions() {
        for (int i = 1; i <= M.OrderCount; ++i) {
            TDomandaOrdinam& q = M.OrderQuestions[i];
            uint8_t abbin = 0;
            place(TPlace::OrderQuestion, i);
            if (!(text("Titolo", q.Titolo) && byte("Abbin", abbin) && byte("NItemsOrd", q.NItemsOrd)))
                return false;
            if (q.NItemsOrd > MaxItems)
                return fail(FMark.at,
                            QStringLiteral("%1 items; at most %2 expected").arg(q.NItemsOrd).arg(MaxItems));
            if (!(byte("Peso", q.Peso) && optionalText("Testo", q.Testo) && picture("Immag", q.Immag)))
                return false;
            q.Abbin = abbin != 0;
        }
        return true;
    }

    // Section E: Item_A then Item_B for each item, then the pairs shown on screen are built from
    // ItemPermutation.
    bool orderItems() {
        for (int i = 1; i <= M.OrderCount; ++i) {
            const int n = M.OrderQuestions[i].NItemsOrd;
            for (int j = 1; j <= n; ++j) {
                TItemOrdinam& item = M.OrderItems[i][j];
                place(TPlace::OrderItem, i, j);
                if (!(optionalText("Item_A", item.Item_A) && optionalText("Item_B", item.Item_B)))
                    return false;
            }
            for (int j = 1; j <= n; ++j) {
                // Row j shows its own Item_A beside the Item_B of item from: with ItemPermutation
                // 2, 3, 1, the rows pair A1-B2, A2-B3 and A3-B1.
                const int from = M.ItemPermutation[i][j];
                if (from < 1 || from > n) {
                    place(TPlace::Header, 0);
                    mark("15, ItemPermutation", TForm::Block, MaxItems * MaxQuestions);
                    return fail(
                        FPermutationAt + MaxItems * (i - 1) + j - 1,
                        QStringLiteral(
                            "row %1 of ordering or matching question %2 names item %3; 1 to %4 expected")
                            .arg(j)
                            .arg(i)
                            .arg(from)
                            .arg(n));
                }
                M.OrderItemsShown[i][j].Item_A = M.OrderItems[i][j].Item_A;
                M.OrderItemsShown[i][j].Item_B = M.OrderItems[i][from].Item_B;
            }
        }
        return true;
    }

    // Section F: Titolo, Peso and NParoleCOM, then Testo, TestoComp and Immag. NParoleCOM is
    // bounded before section G reads that many keywords.
    bool completionQuestions() {
        for (int i = 1; i <= M.TxtCount; ++i) {
            TDomandaComplet& q = M.CompletionQuestions[i];
            place(TPlace::Completion, i);
            if (!(text("Titolo", q.Titolo) && byte("Peso", q.Peso) && byte("NParoleCOM", q.NParoleCOM)))
                return false;
            if (q.NParoleCOM > MaxKeywords)
                return fail(
                    FMark.at,
                    QStringLiteral("%1 keywords; at most %2 expected").arg(q.NParoleCOM).arg(MaxKeywords));
            if (!(optionalText("Testo", q.Testo) && optionalText("TestoComp", q.TestoComp) &&
                  picture("Immag", q.Immag)))
                return false;
        }
        return true;
    }

    // Section G: Parola and Posiz for each keyword. Once a question's keywords are read, its
    // highlighted keywords in TestoComp are replaced with numbered blanks.
    bool completionKeywords() {
        for (int i = 1; i <= M.TxtCount; ++i) {
            TDomandaComplet& q = M.CompletionQuestions[i];
            QStringList words;
            for (int j = 1; j <= q.NParoleCOM; ++j) {
                TParolaComplet& keyword = M.CompletionKeywords[i][j];
                place(TPlace::Keyword, i, j);
                if (!(text("Parola", keyword.Parola) && word("Posiz", keyword.Posiz)))
                    return false;
                words.append(keyword.Parola);
            }
            // Keyword order sets the blank numbers: "The <HI>cat</HI> sat" with keyword cat
            // becomes "The <HI>________(1)</HI> sat".
            q.TestoComp = KeywordBlanks(q.TestoComp, words, false);
        }
        return true;
    }

    QIODevice& D;
    TFieldReader R;
    TTestModel& M;
    TFieldMark FMark;
    QString FProblem;
    // The first data byte of header fields 14 and 15, kept so that later sections can point at a
    // bad entry in them.
    qint64 FAnswerOrderAt = 0;
    qint64 FPermutationAt = 0;
};

} // namespace

// The four-argument form without asking for a reason.
bool LoadTestFile(QIODevice& device, const QString& candidateName, TTestModel& model) {
    return LoadTestFile(device, candidateName, model, nullptr);
}

// The model is reset before reading and again on failure, so a false return leaves it reset rather
// than half filled. reason, when given, is set on failure and cleared on success.
bool LoadTestFile(QIODevice& device, const QString& candidateName, TTestModel& model, QString* reason) {
    ResetTestModel(model);
    TTestFileReader reader(device, model);
    if (!reader.read()) {
        if (reason)
            *reason = reader.reason();
        ResetTestModel(model);
        return false;
    }
    if (reason)
        reason->clear();
    // The candidate name and the file's AltTimingKey decide whether the alternate set is used;
    // when it is, its four values are copied over the standard ones.
    model.UseAltTiming = NameSelectsAltTiming(candidateName, model.AltTimingKey);
    if (model.UseAltTiming) {
        model.Timed = model.AltTimed;
        model.WholeTestTimed = model.AltWholeTestTimed;
        model.TimeUnitSec = model.AltTimeUnitSec;
        model.TestTimeSec = model.AltTestTimeSec;
    }
    // Runs after the timing set is settled, so any timing it reads is the set in force.
    AssignTimeLimits(model);
    // Single choice plus true/false, and multiple choice plus ordering or matching: 5 choice
    // questions with 2 multiple, 3 statements and 1 ordering give ScCount 6 and McCount 3.
    model.ScCount = static_cast<uint8_t>(model.ChoiceCount - model.MultiChoiceCount + model.TrueFalseCount);
    model.McCount = static_cast<uint8_t>(model.MultiChoiceCount + model.OrderCount);
    return true;
}

// Loads the test named in shared state into Test(). A missing file answers false and leaves Test()
// and the shared QuestionCount untouched. A file that will not open resets Test(). In every case
// except a missing file, the shared count is then copied from Test(), even after a failed load.
bool LoadTestFile() {
    const QString path = Shared().TestFilePath.get();
    if (!QFile::exists(path))
        return false;
    QFile file(path);
    bool ok = false;
    if (file.open(QIODevice::ReadOnly))
        ok = LoadTestFile(file, Shared().CandidateName.get(), Test());
    else
        ResetTestModel(Test());
    Shared().QuestionCount = Test().QuestionCount;
    return ok;
}

// KeywordBlank(2) gives <HI>________(2)</HI>.
QString KeywordBlank(int n) {
    return QStringLiteral("<HI>________(") + QString::number(n) + QStringLiteral(")</HI>");
}

// With fill false, highlighted keyword n becomes blank n; with fill true, blank n becomes keyword
// n, highlighted, with its angle brackets escaped. Each keyword replaces only its first match, so
// "<HI>a</HI> or <HI>a</HI>" with keywords a, a becomes blanks 1 and 2. A keyword without a match
// is skipped.
QString KeywordBlanks(const QString& text, const QStringList& keywords, bool fill) {
    QString result = text;
    for (int n = 1; n <= keywords.size(); ++n) {
        const QString blank = KeywordBlank(n);
        const QString word = keywords.at(n - 1);
        const QString from = fill ? blank : QStringLiteral("<HI>") + word + QStringLiteral("</HI>");
        const QString to = fill ? QStringLiteral("<HI>") + EscapeAngles(word) + QStringLiteral("</HI>") : blank;
        const qsizetype at = result.indexOf(from);
        if (at >= 0)
            result.replace(at, from.size(), to);
    }
    return result;
}

// Only < and > are replaced, so a keyword such as a<b is shown as text inside the <HI> markup
// rather than opening a tag.
QString EscapeAngles(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return result;
}
