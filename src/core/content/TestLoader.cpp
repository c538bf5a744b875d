#include "content/TestLoader.h"

#include "app/SharedState.h"
#include "content/BinaryFields.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

// A timing value: 0 untimed, > 0 seconds per weight unit, < 0 minus the seconds of the whole test.
void ApplyTimingValue(int32_t v, bool& timed, bool& whole, int32_t& testSec, int32_t& unitSec) {
    timed = v != 0;
    whole = v < 0;
    if (v < 0)
        testSec = static_cast<int32_t>(std::min<int64_t>(-int64_t(v), std::numeric_limits<int32_t>::max()));
    else
        unitSec = v;
}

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

class TTestFileReader {
public:
    TTestFileReader(QIODevice& device, TTestModel& model) : R(device), M(model) {}

    bool read() {
        return header() && choiceQuestions() && choiceOptions() && trueFalse() && orderQuestions() &&
               orderItems() && completionQuestions() && completionKeywords();
    }

private:
    bool flag(bool& value) {
        uint8_t b = 0;
        if (!R.block(&b, 1))
            return false;
        value = b != 0;
        return true;
    }

    bool header() {
        int32_t standard = 0, alternate = 0;
        uint8_t counts[4] = {0, 0, 0, 0};
        if (!(R.text(M.TestHeaderText) && R.block(&M.TestHeaderByte, 1) && R.block(&standard, 4) &&
              R.block(&alternate, 4) && R.text(M.AltTimingKey) && flag(M.FreeNavigation) &&
              flag(M.ShowResult) && flag(M.KeywordsCaseSensitive) && R.text(M.TestClass) &&
              R.text(M.TestSubject) && R.text(M.TestTeacher) && R.block(counts, 4)))
            return false;
        // The blocks hold little-endian int32s copied as they are.
        standard = qFromLittleEndian<qint32>(&standard);
        alternate = qFromLittleEndian<qint32>(&alternate);
        ApplyTimingValue(standard, M.Timed, M.WholeTestTimed, M.TestTimeSec, M.TimeUnitSec);
        ApplyTimingValue(alternate, M.AltTimed, M.AltWholeTestTimed, M.AltTestTimeSec, M.AltTimeUnitSec);

        const int total = counts[0] + counts[1] + counts[2] + counts[3];
        if (total > MaxQuestions)
            return false;
        M.ChoiceCount = counts[0];
        M.TrueFalseCount = counts[1];
        M.OrderCount = counts[2];
        M.TxtCount = counts[3];
        M.QuestionCount = static_cast<uint8_t>(total);

        uint8_t order[2 * MaxQuestions] = {};
        uint8_t answerOrder[MaxOptions * MaxQuestions] = {};
        uint8_t permutation[MaxItems * MaxQuestions] = {};
        if (!(R.block(order, sizeof order) && R.block(answerOrder, sizeof answerOrder) &&
              R.block(permutation, sizeof permutation)))
            return false;
        for (int k = 1; k <= MaxQuestions; ++k)
            M.QuestionOrder[k] = {order[2 * (k - 1)], order[2 * (k - 1) + 1]};
        for (int i = 1; i <= MaxQuestions; ++i) {
            for (int s = 1; s <= MaxOptions; ++s)
                M.AnswerOrder[i][s] = answerOrder[MaxOptions * (i - 1) + s - 1];
            for (int j = 1; j <= MaxItems; ++j)
                M.ItemPermutation[i][j] = permutation[MaxItems * (i - 1) + j - 1];
        }
        for (int k = 1; k <= M.QuestionCount; ++k)
            if (!TableIndexValid(M, M.QuestionOrder[k]))
                return false;
        return true;
    }

    bool choiceQuestions() {
        for (int i = 1; i <= M.ChoiceCount; ++i) {
            TDomandaInclEscl& q = M.ChoiceQuestions[i];
            uint8_t inclus = 0;
            if (!(R.text(q.Titolo) && R.byte(inclus) && R.byte(q.NumRisp) && R.byte(q.Peso) &&
                  R.optionalText(q.Testo) && R.picture(q.Immag)))
                return false;
            if (q.NumRisp > MaxOptions)
                return false;
            q.Inclus = inclus != 0;
            if (q.Inclus)
                ++M.MultiChoiceCount;
        }
        return true;
    }

    bool choiceOptions() {
        for (int i = 1; i <= M.ChoiceCount; ++i) {
            const int n = M.ChoiceQuestions[i].NumRisp;
            for (int a = 1; a <= n; ++a) {
                TRispostaInclEscl& option = M.ChoiceAnswers[i][a];
                uint8_t esatta = 0;
                if (!(R.byte(esatta) && R.optionalText(option.Testo)))
                    return false;
                option.Esatta = esatta != 0;
            }
            // The display slots in use must name options of this question.
            for (int s = 1; s <= n; ++s)
                if (M.AnswerOrder[i][s] < 1 || M.AnswerOrder[i][s] > n)
                    return false;
        }
        return true;
    }

    bool trueFalse() {
        for (int i = 1; i <= M.TrueFalseCount; ++i) {
            TPropVeroFalso& q = M.TrueFalseQuestions[i];
            uint8_t vera = 0;
            if (!(R.text(q.Titolo) && R.byte(vera) && R.byte(q.Peso) && R.optionalText(q.Testo) &&
                  R.picture(q.Immag)))
                return false;
            q.Vera = vera != 0;
        }
        return true;
    }

    bool orderQuestions() {
        for (int i = 1; i <= M.OrderCount; ++i) {
            TDomandaOrdinam& q = M.OrderQuestions[i];
            uint8_t abbin = 0;
            if (!(R.text(q.Titolo) && R.byte(abbin) && R.byte(q.NItemsOrd) && R.byte(q.Peso) &&
                  R.optionalText(q.Testo) && R.picture(q.Immag)))
                return false;
            if (q.NItemsOrd > MaxItems)
                return false;
            q.Abbin = abbin != 0;
        }
        return true;
    }

    bool orderItems() {
        for (int i = 1; i <= M.OrderCount; ++i) {
            const int n = M.OrderQuestions[i].NItemsOrd;
            for (int j = 1; j <= n; ++j) {
                TItemOrdinam& item = M.OrderItems[i][j];
                if (!(R.optionalText(item.Item_A) && R.optionalText(item.Item_B)))
                    return false;
            }
            for (int j = 1; j <= n; ++j) {
                const int from = M.ItemPermutation[i][j];
                if (from < 1 || from > n)
                    return false;
                M.OrderItemsShown[i][j].Item_A = M.OrderItems[i][j].Item_A;
                M.OrderItemsShown[i][j].Item_B = M.OrderItems[i][from].Item_B;
            }
        }
        return true;
    }

    bool completionQuestions() {
        for (int i = 1; i <= M.TxtCount; ++i) {
            TDomandaComplet& q = M.CompletionQuestions[i];
            if (!(R.text(q.Titolo) && R.byte(q.Peso) && R.byte(q.NParoleCOM) && R.optionalText(q.Testo) &&
                  R.optionalText(q.TestoComp) && R.picture(q.Immag)))
                return false;
            if (q.NParoleCOM > MaxKeywords)
                return false;
        }
        return true;
    }

    bool completionKeywords() {
        for (int i = 1; i <= M.TxtCount; ++i) {
            TDomandaComplet& q = M.CompletionQuestions[i];
            QStringList words;
            for (int j = 1; j <= q.NParoleCOM; ++j) {
                TParolaComplet& keyword = M.CompletionKeywords[i][j];
                if (!(R.text(keyword.Parola) && R.word(keyword.Posiz)))
                    return false;
                words.append(keyword.Parola);
            }
            q.TestoComp = KeywordBlanks(q.TestoComp, words, false);
        }
        return true;
    }

    TFieldReader R;
    TTestModel& M;
};

} // namespace

bool LoadTestFile(QIODevice& device, const QString& candidateName, TTestModel& model) {
    ResetTestModel(model);
    if (!TTestFileReader(device, model).read()) {
        ResetTestModel(model);
        return false;
    }
    model.UseAltTiming = NameSelectsAltTiming(candidateName, model.AltTimingKey);
    if (model.UseAltTiming) {
        model.Timed = model.AltTimed;
        model.WholeTestTimed = model.AltWholeTestTimed;
        model.TimeUnitSec = model.AltTimeUnitSec;
        model.TestTimeSec = model.AltTestTimeSec;
    }
    AssignTimeLimits(model);
    model.ScCount = static_cast<uint8_t>(model.ChoiceCount - model.MultiChoiceCount + model.TrueFalseCount);
    model.McCount = static_cast<uint8_t>(model.MultiChoiceCount + model.OrderCount);
    return true;
}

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

QString KeywordBlank(int n) {
    return QStringLiteral("<HI>________(") + QString::number(n) + QStringLiteral(")</HI>");
}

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

QString EscapeAngles(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return result;
}
