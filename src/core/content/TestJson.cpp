/*
 * Converts a test between a JSON object and TTestModel in both directions. TestModelFromJson
 * resets the model and hands the object to TJsonSource. TJsonSource copies the header values, then
 * walks "Questions" in order: each question gets the next index of its kind's table, and {index,
 * kind} is recorded at its test position. The first problem stops the walk and leaves its text in
 * the caller's error string. Pictures are named in the source and turned into bytes by the
 * caller's resolver. TestModelToJson goes the other way for inspection, writing counts, time
 * limits and each position's question, reading every table only within its bounds and giving
 * pictures only by size.
 */
#include "content/TestJson.h"

#include <QJsonArray>

namespace {

// Reads one source object into the model it was built with. It keeps references to the model, the
// error string and the resolver, so it must not outlive them; TestModelFromJson uses it as a
// temporary.
class TJsonSource {
public:
    TJsonSource(TTestModel& model, QString& error, const TPictureResolver& pictures)
        : M(model), Error(error), Pictures(pictures) {}

    // Header values come first. Missing keys read as false, 0 or empty, except AltTimingKey, which
    // falls back to "000". UseAltTiming is not set by this reader.
    bool read(const QJsonObject& o) {
        M.TestHeaderText = o.value(QLatin1String("TestHeaderText")).toString();
        // toInt keeps the number and the cast keeps its low 8 bits, so 300 is stored as 44.
        M.TestHeaderByte = static_cast<uint8_t>(o.value(QLatin1String("TestHeaderByte")).toInt());
        M.Timed = o.value(QLatin1String("Timed")).toBool();
        M.WholeTestTimed = o.value(QLatin1String("WholeTestTimed")).toBool();
        M.TestTimeSec = o.value(QLatin1String("TestTimeSec")).toInt();
        M.TimeUnitSec = o.value(QLatin1String("TimeUnitSec")).toInt();
        M.AltTimed = o.value(QLatin1String("AltTimed")).toBool();
        M.AltWholeTestTimed = o.value(QLatin1String("AltWholeTestTimed")).toBool();
        M.AltTestTimeSec = o.value(QLatin1String("AltTestTimeSec")).toInt();
        M.AltTimeUnitSec = o.value(QLatin1String("AltTimeUnitSec")).toInt();
        M.AltTimingKey = o.value(QLatin1String("AltTimingKey")).toString(QStringLiteral("000"));
        M.FreeNavigation = o.value(QLatin1String("FreeNavigation")).toBool();
        M.ShowResult = o.value(QLatin1String("ShowResult")).toBool();
        M.KeywordsCaseSensitive = o.value(QLatin1String("KeywordsCaseSensitive")).toBool();
        M.TestClass = o.value(QLatin1String("TestClass")).toString();
        M.TestSubject = o.value(QLatin1String("TestSubject")).toString();
        M.TestTeacher = o.value(QLatin1String("TestTeacher")).toString();

        // A missing or non-array "Questions" reads as an empty array, which passes here and leaves
        // QuestionCount 0.
        const QJsonArray questions = o.value(QLatin1String("Questions")).toArray();
        if (questions.size() > MaxQuestions)
            return fail(QStringLiteral("more than %1 questions").arg(MaxQuestions));
        // k is the 1-based test position: the first array entry fills position 1, matching the
        // 1-based QuestionOrder.
        int k = 0;
        for (const QJsonValue& v : questions)
            if (!question(++k, v.toObject()))
                return false;
        // Set only once every question has passed; the size check above keeps k at most
        // MaxQuestions.
        M.QuestionCount = static_cast<uint8_t>(k);
        return true;
    }

private:
    // Records the reason and answers false, so every check can end with return fail(...).
    bool fail(const QString& why) {
        Error = why;
        return false;
    }

    // Prefixes the 1-based position, e.g. "question 3: Peso must be 1 to 5".
    bool failAt(int k, const QString& why) { return fail(QStringLiteral("question %1: %2").arg(k).arg(why)); }

    // An absent or empty Immag means no picture and leaves out untouched. A named picture needs a
    // resolver: when none was given, or when it answers nullopt, the question fails.
    bool picture(int k, const QJsonObject& o, QByteArray& out) {
        const QString name = o.value(QLatin1String("Immag")).toString();
        if (name.isEmpty())
            return true;
        const std::optional<QByteArray> bytes = Pictures ? Pictures(name) : std::nullopt;
        if (!bytes)
            return failAt(k, QStringLiteral("picture %1 not found").arg(name));
        out = *bytes;
        return true;
    }

    // A display order: a permutation of 1..n given as a list, or 1..n when absent.
    bool permutation(int k, const QJsonValue& v, int n, uint8_t* out, const char* what) {
        // out is filled at 1..n, so it needs n + 1 entries; entry 0 is never written. Absent means
        // the identity order, e.g. 1, 2, 3 for n = 3.
        if (v.isUndefined()) {
            for (int s = 1; s <= n; ++s)
                out[s] = static_cast<uint8_t>(s);
            return true;
        }
        // A value that is present but not an array reads as empty, so it passes only when n is 0.
        const QJsonArray a = v.toArray();
        if (a.size() != n)
            return failAt(k, QStringLiteral("%1 must list %2 numbers").arg(QLatin1String(what)).arg(n));
        // seen catches a repeated number. For n = 3, [2, 3, 1] gives out[1..3] = 2, 3, 1, while
        // [2, 2, 1] fails at the second entry and [1, 2, 4] at the third.
        bool seen[MaxItems + 1] = {};
        for (int s = 1; s <= n; ++s) {
            const int x = a.at(s - 1).toInt();
            if (x < 1 || x > n || seen[x])
                return failAt(k, QStringLiteral("%1 is not a permutation of 1..%2").arg(QLatin1String(what)).arg(n));
            seen[x] = true;
            out[s] = static_cast<uint8_t>(x);
        }
        return true;
    }

    // Fills the next entry of the kind's table, then records that entry at position k. Kind reads
    // as -1 when absent, which the default case refuses; Peso defaults to 1 and must lie in 1..5.
    bool question(int k, const QJsonObject& o) {
        const int kind = o.value(QLatin1String("Kind")).toInt(-1);
        const int peso = o.value(QLatin1String("Peso")).toInt(1);
        const QString titolo = o.value(QLatin1String("Titolo")).toString();
        const QString testo = o.value(QLatin1String("Testo")).toString();
        if (peso < 1 || peso > 5)
            return failAt(k, QStringLiteral("Peso must be 1 to 5"));
        switch (kind) {
        case KindSingleChoice:
        case KindMultiChoice: {
            // The kind's counter is advanced first and its new value is this question's index.
            // Each choice question therefore takes the index one above the previous choice
            // question, whatever kinds lie between them.
            const int i = ++M.ChoiceCount;
            TDomandaInclEscl& q = M.ChoiceQuestions[i];
            q.Titolo = titolo;
            q.Testo = testo;
            q.Peso = static_cast<uint8_t>(peso);
            // Single and multiple choice share one table and one counter; only Inclus and
            // MultiChoiceCount tell them apart.
            q.Inclus = kind == KindMultiChoice;
            if (q.Inclus)
                ++M.MultiChoiceCount;
            const QJsonArray options = o.value(QLatin1String("Options")).toArray();
            if (options.size() > MaxOptions)
                return failAt(k, QStringLiteral("more than %1 options").arg(MaxOptions));
            // Only as many options as are listed are stored, and AnswerOrder must then be a
            // permutation of exactly that many.
            q.NumRisp = static_cast<uint8_t>(options.size());
            for (int a = 1; a <= q.NumRisp; ++a) {
                const QJsonObject option = options.at(a - 1).toObject();
                M.ChoiceAnswers[i][a].Testo = option.value(QLatin1String("Testo")).toString();
                M.ChoiceAnswers[i][a].Esatta = option.value(QLatin1String("Esatta")).toBool();
            }
            // The slot keeps the kind as given, so position k knows both the table to read and the
            // form of the question.
            M.QuestionOrder[k] = {static_cast<uint8_t>(i), static_cast<uint8_t>(kind)};
            // The display order is checked before the picture is looked up, so an order error is
            // reported even when the picture is also missing.
            return permutation(k, o.value(QLatin1String("AnswerOrder")), q.NumRisp, M.AnswerOrder[i].data(),
                               "AnswerOrder") &&
                   picture(k, o, q.Immag);
        }
        case KindTrueFalse: {
            const int i = ++M.TrueFalseCount;
            TPropVeroFalso& q = M.TrueFalseQuestions[i];
            q.Titolo = titolo;
            q.Testo = testo;
            q.Peso = static_cast<uint8_t>(peso);
            q.Vera = o.value(QLatin1String("Vera")).toBool();
            M.QuestionOrder[k] = {static_cast<uint8_t>(i), static_cast<uint8_t>(kind)};
            return picture(k, o, q.Immag);
        }
        case KindOrdering:
        case KindMatching: {
            const int i = ++M.OrderCount;
            TDomandaOrdinam& q = M.OrderQuestions[i];
            q.Titolo = titolo;
            q.Testo = testo;
            q.Peso = static_cast<uint8_t>(peso);
            // Ordering and matching share one table and one counter; Abbin marks matching.
            // OrderItemsShown is not built by this reader.
            q.Abbin = kind == KindMatching;
            const QJsonArray items = o.value(QLatin1String("Items")).toArray();
            if (items.size() > MaxItems)
                return failAt(k, QStringLiteral("more than %1 items").arg(MaxItems));
            q.NItemsOrd = static_cast<uint8_t>(items.size());
            for (int j = 1; j <= q.NItemsOrd; ++j) {
                const QJsonObject item = items.at(j - 1).toObject();
                M.OrderItems[i][j].Item_A = item.value(QLatin1String("Item_A")).toString();
                M.OrderItems[i][j].Item_B = item.value(QLatin1String("Item_B")).toString();
            }
            M.QuestionOrder[k] = {static_cast<uint8_t>(i), static_cast<uint8_t>(kind)};
            // ItemPermutation maps each row to an item and must be a permutation of 1..NItemsOrd.
            return permutation(k, o.value(QLatin1String("ItemPermutation")), q.NItemsOrd,
                               M.ItemPermutation[i].data(), "ItemPermutation") &&
                   picture(k, o, q.Immag);
        }
        case KindCompletion: {
            const int i = ++M.TxtCount;
            TDomandaComplet& q = M.CompletionQuestions[i];
            q.Titolo = titolo;
            q.Testo = testo;
            q.Peso = static_cast<uint8_t>(peso);
            // TestoComp is stored with its keywords still highlighted as <HI>word</HI>; this
            // reader does not turn them into numbered blanks as the file loader does.
            q.TestoComp = o.value(QLatin1String("TestoComp")).toString();
            const QJsonArray words = o.value(QLatin1String("Keywords")).toArray();
            if (words.size() > MaxKeywords)
                return failAt(k, QStringLiteral("more than %1 keywords").arg(MaxKeywords));
            q.NParoleCOM = static_cast<uint8_t>(words.size());
            for (int j = 1; j <= q.NParoleCOM; ++j) {
                const QJsonValue w = words.at(j - 1);
                TParolaComplet& keyword = M.CompletionKeywords[i][j];
                // A keyword is either {Parola, Posiz} or a plain string. A plain string leaves
                // Posiz as the reset model had it, and any other value reads as an empty word.
                if (w.isObject()) {
                    keyword.Parola = w.toObject().value(QLatin1String("Parola")).toString();
                    keyword.Posiz = static_cast<uint16_t>(w.toObject().value(QLatin1String("Posiz")).toInt());
                } else {
                    keyword.Parola = w.toString();
                }
                // Each keyword must appear highlighted in TestoComp. With TestoComp "a
                // <HI>cat</HI>", the keyword "cat" passes and "Cat" fails, because contains()
                // compares case-sensitively here.
                if (!q.TestoComp.contains(QStringLiteral("<HI>") + keyword.Parola + QStringLiteral("</HI>")))
                    return failAt(k, QStringLiteral("keyword %1 is not highlighted in TestoComp").arg(keyword.Parola));
            }
            M.QuestionOrder[k] = {static_cast<uint8_t>(i), static_cast<uint8_t>(kind)};
            return picture(k, o, q.Immag);
        }
        default:
            return failAt(k, QStringLiteral("Kind must be 0 to 5"));
        }
    }

    TTestModel& M;
    QString& Error;
    const TPictureResolver& Pictures;
};

// Lists from[1..n] as JSON numbers, skipping entry 0 to match the 1-based tables; n = 0 gives an
// empty array.
QJsonArray Numbers(const uint8_t* from, int n) {
    QJsonArray a;
    for (int i = 1; i <= n; ++i)
        a.append(from[i]);
    return a;
}

// Kind and Index are always written, so a position whose index is out of range still shows what it
// held. Each loop stops at its table bound even when the stored count is larger.
QJsonObject QuestionJson(const TTestModel& m, int k) {
    const TQuestionSlot slot = m.QuestionOrder[k];
    const int i = slot.Index;
    QJsonObject o{{QStringLiteral("Kind"), slot.Kind}, {QStringLiteral("Index"), i}};
    if (i < 1 || i > MaxQuestions)
        return o;
    // Fields every kind shares; the picture is given only by its byte count.
    const auto common = [&o](const QString& titolo, const QString& testo, int peso, const QByteArray& immag) {
        o.insert(QStringLiteral("Titolo"), titolo);
        o.insert(QStringLiteral("Testo"), testo);
        o.insert(QStringLiteral("Peso"), peso);
        o.insert(QStringLiteral("ImmagBytes"), immag.size());
    };
    // Kind is matched as stored: a kind with bit 0x80 set, or any unknown kind, falls to default
    // and keeps only Kind and Index.
    switch (slot.Kind) {
    case KindSingleChoice:
    case KindMultiChoice: {
        const TDomandaInclEscl& q = m.ChoiceQuestions[i];
        common(q.Titolo, q.Testo, q.Peso, q.Immag);
        QJsonArray options;
        for (int a = 1; a <= q.NumRisp && a <= MaxOptions; ++a)
            options.append(QJsonObject{{QStringLiteral("Testo"), m.ChoiceAnswers[i][a].Testo},
                                       {QStringLiteral("Esatta"), m.ChoiceAnswers[i][a].Esatta}});
        o.insert(QStringLiteral("Options"), options);
        // Clamped to the same count as Options, so the two arrays line up.
        o.insert(QStringLiteral("AnswerOrder"), Numbers(m.AnswerOrder[i].data(), std::min<int>(q.NumRisp, MaxOptions)));
        break;
    }
    case KindTrueFalse: {
        const TPropVeroFalso& q = m.TrueFalseQuestions[i];
        common(q.Titolo, q.Testo, q.Peso, q.Immag);
        o.insert(QStringLiteral("Vera"), q.Vera);
        break;
    }
    case KindOrdering:
    case KindMatching: {
        const TDomandaOrdinam& q = m.OrderQuestions[i];
        common(q.Titolo, q.Testo, q.Peso, q.Immag);
        QJsonArray items;
        for (int j = 1; j <= q.NItemsOrd && j <= MaxItems; ++j)
            items.append(QJsonObject{{QStringLiteral("Item_A"), m.OrderItems[i][j].Item_A},
                                     {QStringLiteral("Item_B"), m.OrderItems[i][j].Item_B}});
        o.insert(QStringLiteral("Items"), items);
        o.insert(QStringLiteral("ItemPermutation"),
                 Numbers(m.ItemPermutation[i].data(), std::min<int>(q.NItemsOrd, MaxItems)));
        break;
    }
    case KindCompletion: {
        const TDomandaComplet& q = m.CompletionQuestions[i];
        common(q.Titolo, q.Testo, q.Peso, q.Immag);
        o.insert(QStringLiteral("TestoComp"), q.TestoComp);
        QJsonArray words;
        for (int j = 1; j <= q.NParoleCOM && j <= MaxKeywords; ++j)
            words.append(QJsonObject{{QStringLiteral("Parola"), m.CompletionKeywords[i][j].Parola},
                                     {QStringLiteral("Posiz"), m.CompletionKeywords[i][j].Posiz}});
        o.insert(QStringLiteral("Keywords"), words);
        break;
    }
    default:
        break;
    }
    return o;
}

} // namespace

// Resets the model before reading. On false, error holds the reason and the model keeps what was
// filled before the failing question.
bool TestModelFromJson(const QJsonObject& source, TTestModel& model, QString& error,
                       const TPictureResolver& pictures) {
    ResetTestModel(model);
    error.clear();
    return TJsonSource(model, error, pictures).read(source);
}

// Writes Timed and the other timing values as the model holds them, together with UseAltTiming.
// The Alt... timing values and TestHeaderByte are not written.
QJsonObject TestModelToJson(const TTestModel& m) {
    QJsonObject o;
    o.insert(QStringLiteral("Timed"), m.Timed);
    o.insert(QStringLiteral("WholeTestTimed"), m.WholeTestTimed);
    o.insert(QStringLiteral("TestTimeSec"), m.TestTimeSec);
    o.insert(QStringLiteral("TimeUnitSec"), m.TimeUnitSec);
    o.insert(QStringLiteral("UseAltTiming"), m.UseAltTiming);
    o.insert(QStringLiteral("AltTimingKey"), m.AltTimingKey);
    o.insert(QStringLiteral("FreeNavigation"), m.FreeNavigation);
    o.insert(QStringLiteral("ShowResult"), m.ShowResult);
    o.insert(QStringLiteral("KeywordsCaseSensitive"), m.KeywordsCaseSensitive);
    o.insert(QStringLiteral("TestClass"), m.TestClass);
    o.insert(QStringLiteral("TestSubject"), m.TestSubject);
    o.insert(QStringLiteral("TestTeacher"), m.TestTeacher);
    o.insert(QStringLiteral("TestHeaderText"), m.TestHeaderText);
    o.insert(QStringLiteral("QuestionCount"), m.QuestionCount);
    o.insert(QStringLiteral("ChoiceCount"), m.ChoiceCount);
    o.insert(QStringLiteral("MultiChoiceCount"), m.MultiChoiceCount);
    o.insert(QStringLiteral("TrueFalseCount"), m.TrueFalseCount);
    o.insert(QStringLiteral("OrderCount"), m.OrderCount);
    o.insert(QStringLiteral("TxtCount"), m.TxtCount);
    o.insert(QStringLiteral("ScCount"), m.ScCount);
    o.insert(QStringLiteral("McCount"), m.McCount);
    QJsonArray limits;
    QJsonArray questions;
    // count bounds both loops, so a QuestionCount above MaxQuestions cannot index past the tables.
    const int count = std::min<int>(m.QuestionCount, MaxQuestions);
    // LimitMs starts at position 0, giving count + 1 entries: a 3-question test lists 4 limits.
    for (int k = 0; k <= count; ++k)
        limits.append(m.QuestionStates[k].LimitMs);
    for (int k = 1; k <= count; ++k)
        questions.append(QuestionJson(m, k));
    o.insert(QStringLiteral("LimitMs"), limits);
    o.insert(QStringLiteral("Questions"), questions);
    return o;
}
