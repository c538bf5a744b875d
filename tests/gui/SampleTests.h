// Small tests built in code for the window's tests.
#pragma once

#include "TestSupport.h"
#include "content/TestModel.h"

#include <QImage>
#include <QString>

#include <memory>

// An equation whose picture is a blue PNG of width × height pixels: the width tells pictures apart.
inline QString Equation(int width, int height = 12) {
    return QStringLiteral("[[START FORMULA]]<formula><immagine>") +
           QString::fromLatin1(SolidPng(width, height, Qt::blue).toHex()) +
           QStringLiteral("</immagine></formula>[[END FORMULA]]");
}

// One question of every kind, each with its display order shuffled; the timing is the caller's.
inline std::unique_ptr<TTestModel> SixKinds(int32_t timing) {
    auto m = std::make_unique<TTestModel>();
    m->AltTimingKey = QStringLiteral("000");
    m->TestSubject = QStringLiteral("Science");
    m->TestTeacher = QStringLiteral("Bianchi");
    m->TestClass = QStringLiteral("3B");
    m->ShowResult = true;
    m->Timed = timing != 0;
    m->WholeTestTimed = timing < 0;
    m->TestTimeSec = timing < 0 ? -timing : 0;
    m->TimeUnitSec = timing > 0 ? timing : 0;
    // 1: single choice, option 2 right, shown in row D.
    m->ChoiceCount = 2;
    m->MultiChoiceCount = 1;
    m->ChoiceQuestions[1].Testo = QStringLiteral("Which planet is <B>closest</B> to the Sun?");
    m->ChoiceQuestions[1].NumRisp = 4;
    const char* planets[] = {"Venus", "Mercury", "Mars", "Earth"};
    for (int a = 1; a <= 4; ++a)
        m->ChoiceAnswers[1][a].Testo = QString::fromLatin1(planets[a - 1]);
    m->ChoiceAnswers[1][2].Esatta = true;
    const uint8_t order1[] = {3, 1, 4, 2};
    for (int s = 1; s <= 4; ++s)
        m->AnswerOrder[1][s] = order1[s - 1];
    // 2: multiple choice, options 1 and 3 right, shown as B=3? (order 2,3,1: A=2, B=3, C=1).
    m->ChoiceQuestions[2].Testo = QStringLiteral("Which numbers are prime?");
    m->ChoiceQuestions[2].Inclus = true;
    m->ChoiceQuestions[2].NumRisp = 3;
    const char* numbers[] = {"2", "9", "11"};
    for (int a = 1; a <= 3; ++a)
        m->ChoiceAnswers[2][a].Testo = QString::fromLatin1(numbers[a - 1]);
    m->ChoiceAnswers[2][1].Esatta = true;
    m->ChoiceAnswers[2][3].Esatta = true;
    const uint8_t order2[] = {2, 3, 1};
    for (int s = 1; s <= 3; ++s)
        m->AnswerOrder[2][s] = order2[s - 1];
    // 3: true/false, false.
    m->TrueFalseCount = 1;
    m->TrueFalseQuestions[1].Testo = QStringLiteral("The Moon is a planet.");
    m->TrueFalseQuestions[1].Vera = false;
    // 4: ordering of three, shown 2, 3, 1; 5: matching of two, shown 2, 1.
    m->OrderCount = 2;
    m->OrderQuestions[1].Testo = QStringLiteral("Order from smallest to largest.");
    m->OrderQuestions[1].NItemsOrd = 3;
    const char* sizes[] = {"one", "two", "three"};
    for (int j = 1; j <= 3; ++j)
        m->OrderItems[1][j].Item_B = QString::fromLatin1(sizes[j - 1]);
    const uint8_t perm1[] = {2, 3, 1};
    for (int j = 1; j <= 3; ++j)
        m->ItemPermutation[1][j] = perm1[j - 1];
    m->OrderQuestions[2].Testo = QStringLiteral("Match the capitals.");
    m->OrderQuestions[2].Abbin = true;
    m->OrderQuestions[2].NItemsOrd = 2;
    m->OrderItems[2][1] = {QStringLiteral("Italy"), false, QStringLiteral("Rome"), false};
    m->OrderItems[2][2] = {QStringLiteral("France"), false, QStringLiteral("Paris"), false};
    m->ItemPermutation[2][1] = 2;
    m->ItemPermutation[2][2] = 1;
    // 6: completion with two keywords.
    m->TxtCount = 1;
    m->CompletionQuestions[1].Testo = QStringLiteral("Complete the sentence.");
    m->CompletionQuestions[1].TestoComp = QStringLiteral("The <HI>heart</HI> pumps <HI>blood</HI>.");
    m->CompletionQuestions[1].NParoleCOM = 2;
    m->CompletionKeywords[1][1].Parola = QStringLiteral("heart");
    m->CompletionKeywords[1][2].Parola = QStringLiteral("blood");
    m->QuestionCount = 6;
    const TQuestionSlot slots[] = {{1, KindSingleChoice}, {2, KindMultiChoice}, {1, KindTrueFalse},
                                   {1, KindOrdering},     {2, KindMatching},    {1, KindCompletion}};
    for (int k = 1; k <= 6; ++k)
        m->QuestionOrder[k] = slots[k - 1];
    return m;
}

