// What the crash driver and the crash trials share: the test they run, and the answer state in a
// compact text whose hash the driver announces before each save and the trials compare after a kill.
#pragma once

#include "../gui/SampleTests.h"

#include "content/TestModel.h"
#include "run/AnswersFile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>

inline const QString CrashTestCode = QStringLiteral("0C0A0F0E");
inline const QString CrashCandidate = QStringLiteral("ROSSI MARIO");

// `rounds` copies of the six kinds one after the other: many questions, so saves come often.
inline std::unique_ptr<TTestModel> CrashTest(int rounds) {
    const auto six = SixKinds(0);
    auto m = SixKinds(0);
    for (int r = 0; r < rounds; ++r) {
        const int c = 2 * r, o = 2 * r;
        for (int d = 1; d <= 2; ++d) {
            m->ChoiceQuestions[c + d] = six->ChoiceQuestions[d];
            m->ChoiceAnswers[c + d] = six->ChoiceAnswers[d];
            m->AnswerOrder[c + d] = six->AnswerOrder[d];
            m->OrderQuestions[o + d] = six->OrderQuestions[d];
            m->OrderItems[o + d] = six->OrderItems[d];
            m->ItemPermutation[o + d] = six->ItemPermutation[d];
        }
        m->TrueFalseQuestions[r + 1] = six->TrueFalseQuestions[1];
        m->CompletionQuestions[r + 1] = six->CompletionQuestions[1];
        m->CompletionKeywords[r + 1] = six->CompletionKeywords[1];
        const TQuestionSlot slots[] = {{uint8_t(c + 1), KindSingleChoice}, {uint8_t(c + 2), KindMultiChoice},
                                       {uint8_t(r + 1), KindTrueFalse},    {uint8_t(o + 1), KindOrdering},
                                       {uint8_t(o + 2), KindMatching},     {uint8_t(r + 1), KindCompletion}};
        for (int k = 0; k < 6; ++k)
            m->QuestionOrder[6 * r + k + 1] = slots[k];
    }
    m->ChoiceCount = uint8_t(2 * rounds);
    m->MultiChoiceCount = uint8_t(rounds);
    m->TrueFalseCount = uint8_t(rounds);
    m->OrderCount = uint8_t(2 * rounds);
    m->TxtCount = uint8_t(rounds);
    m->QuestionCount = uint8_t(6 * rounds);
    return m;
}

// The answers of a model: treated/confirmed flags and every answer table the test uses.
inline QString AnswersText(const TTestModel& m) {
    QString t;
    for (int k = 1; k <= m.QuestionCount; ++k)
        t += QString::number(m.QuestionStates[k].Done) + QString::number(m.QuestionStates[k].Confirmed);
    t += u'|';
    for (int q = 1; q <= m.ChoiceCount; ++q)
        for (int s = 1; s <= MaxOptions; ++s)
            t += QString::number(m.ChoiceMarks[q][s]);
    t += u'|';
    for (int q = 1; q <= m.TrueFalseCount; ++q)
        t += QString::number(m.TrueFalseAnswers[q]);
    t += u'|';
    for (int q = 1; q <= m.OrderCount; ++q)
        for (int j = 1; j <= MaxItems; ++j)
            t += QString::number(m.OrderAnswers[q][j], 16);
    for (int q = 1; q <= m.TxtCount; ++q)
        for (int j = 1; j <= MaxKeywords; ++j)
            t += u'|' + m.KeywordAnswers[q][j].Parola;
    return t;
}

// The whole state a save writes: the head values that belong to the run, the times, the answers.
inline QString StateText(const TAnswersHead& head, const TTestModel& m) {
    QString t = QString::number(head.TestFinished) + u'/' + QString::number(head.CurrentQuestion) + u'/' +
                head.CandidateName + u'/';
    for (int k = 0; k <= m.QuestionCount; ++k)
        t += QString::number(m.QuestionStates[k].ElapsedMs) + u',' + QString::number(m.QuestionStates[k].LimitMs) + u';';
    return t + u'/' + AnswersText(m);
}

inline QByteArray StateHash(const TAnswersHead& head, const TTestModel& m) {
    return QCryptographicHash::hash(StateText(head, m).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
}
