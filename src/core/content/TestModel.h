// The in-memory test: question tables by kind, the test order, the header values, the counts and the
// student's answer state. One instance for the whole run (Test()); the loader replaces it at every load.
//
// Every table is indexed from 1 as the test file numbers its entries: element 0 of each dimension
// exists but is never used, so ChoiceQuestions[i], ChoiceAnswers[i][a], OrderItems[i][j],
// QuestionOrder[k] read as they are written in the file format.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

inline constexpr int MaxQuestions = 200; // in all, and per kind table
inline constexpr int MaxOptions = 5;     // per choice question
inline constexpr int MaxItems = 10;      // per ordering or matching question
inline constexpr int MaxKeywords = 5;    // per completion question

// Kind byte of QuestionOrder. Presentation and timing use the whole byte; saving and scoring the
// low seven bits. A byte above 5 is kept as read.
inline constexpr uint8_t KindSingleChoice = 0;
inline constexpr uint8_t KindMultiChoice = 1;
inline constexpr uint8_t KindTrueFalse = 2;
inline constexpr uint8_t KindOrdering = 3;
inline constexpr uint8_t KindMatching = 4;
inline constexpr uint8_t KindCompletion = 5;

// Weight of a question, 1 to 5: its time allowance in units.
using TPesoDomanda = uint8_t;

struct TDomandaInclEscl {
    QString Titolo;
    QString Testo;
    bool Inclus = false; // counts MultiChoiceCount only
    uint8_t NumRisp = 5;
    TPesoDomanda Peso = 1;
    QByteArray Immag; // a complete image file as read, empty when there is none
    bool EqLoad = false;
};

struct TRispostaInclEscl {
    QString Testo;
    bool Esatta = false;
    bool EqLoad = false;
};

struct TPropVeroFalso {
    QString Titolo;
    QString Testo;
    bool Vera = false;
    TPesoDomanda Peso = 1;
    QByteArray Immag;
    bool EqLoad = false;
};

struct TDomandaOrdinam {
    QString Titolo;
    QString Testo;
    bool Abbin = false; // matching question
    uint8_t NItemsOrd = 10;
    TPesoDomanda Peso = 1;
    QByteArray Immag;
    bool EqLoad = false;
};

struct TItemOrdinam {
    QString Item_A;
    bool EqLoad_A = false;
    QString Item_B;
    bool EqLoad_B = false;
};

struct TDomandaComplet {
    QString Titolo;
    QString Testo;
    QString TestoComp; // after loading: the text with numbered keyword blanks
    uint8_t NParoleCOM = 5;
    TPesoDomanda Peso = 1;
    QByteArray Immag;
    bool EqLoad_T = false;
    bool EqLoad_TC = false;
};

struct TParolaComplet {
    QString Parola;
    uint16_t Posiz = 0;
};

struct TSceltaCOM {
    QString Parola;
};

// Test position k shows question Index (1-based) of the table of its Kind.
struct TQuestionSlot {
    uint8_t Index = 0;
    uint8_t Kind = 0;
};

// 12 bytes, the layout of a record in the answers file.
struct TQuestionState {
    uint8_t Done = 0;
    uint8_t Confirmed = 0;
    uint8_t Reserved[2] = {0, 0};
    int32_t ElapsedMs = 0;
    int32_t LimitMs = 0;
};
static_assert(sizeof(TQuestionState) == 12);

template <typename T, int N>
using TTable = std::array<T, N + 1>; // entries 1..N

struct TTestModel {
    TTestModel();

    // Questions by kind table, options, items and keywords.
    TTable<TDomandaInclEscl, MaxQuestions> ChoiceQuestions{};
    TTable<TTable<TRispostaInclEscl, MaxOptions>, MaxQuestions> ChoiceAnswers{};
    TTable<TPropVeroFalso, MaxQuestions> TrueFalseQuestions{};
    TTable<TDomandaOrdinam, MaxQuestions> OrderQuestions{};
    TTable<TTable<TItemOrdinam, MaxItems>, MaxQuestions> OrderItems{};      // author's order
    TTable<TTable<TItemOrdinam, MaxItems>, MaxQuestions> OrderItemsShown{}; // Item_B by ItemPermutation
    TTable<TDomandaComplet, MaxQuestions> CompletionQuestions{};
    TTable<TTable<TParolaComplet, MaxKeywords>, MaxQuestions> CompletionKeywords{};

    // Test order and display orders.
    TTable<TQuestionSlot, MaxQuestions> QuestionOrder{};
    TTable<TTable<uint8_t, MaxOptions>, MaxQuestions> AnswerOrder{};   // option shown in slot s
    TTable<TTable<uint8_t, MaxItems>, MaxQuestions> ItemPermutation{}; // item whose Item_B is in row j

    // Header values. The timing values as read; UseAltTiming has already replaced the four
    // standard ones by the alternates when it is true.
    bool Timed = false;
    bool WholeTestTimed = false;
    int32_t TestTimeSec = 0;
    int32_t TimeUnitSec = 0;
    bool AltTimed = false;
    bool AltWholeTestTimed = false;
    int32_t AltTestTimeSec = 0;
    int32_t AltTimeUnitSec = 0;
    QString AltTimingKey;
    bool UseAltTiming = false;
    bool FreeNavigation = false;
    bool ShowResult = false;
    bool KeywordsCaseSensitive = false;
    QString TestClass;
    QString TestSubject;
    QString TestTeacher;
    QString TestHeaderText;
    uint8_t TestHeaderByte = 0;

    // Counts.
    uint8_t ChoiceCount = 0;
    uint8_t MultiChoiceCount = 0;
    uint8_t TrueFalseCount = 0;
    uint8_t OrderCount = 0;
    uint8_t TxtCount = 0;
    uint8_t QuestionCount = 0;
    uint8_t ScCount = 0; // kinds 0 and 2
    uint8_t McCount = 0; // kinds 1, 3 and 4

    // Answer state: by index within the kind table, QuestionStates by test position
    // (record 0 is the whole test).
    std::array<TQuestionState, MaxQuestions + 1> QuestionStates{};
    TTable<TTable<uint8_t, MaxOptions>, MaxQuestions> ChoiceMarks{}; // by display slot
    TTable<uint8_t, MaxQuestions> TrueFalseAnswers{};                // 1 true, 0 false
    TTable<TTable<uint8_t, MaxItems>, MaxQuestions> OrderAnswers{};
    TTable<TTable<TSceltaCOM, MaxKeywords>, MaxQuestions> KeywordAnswers{};
};

// The one test model of the process.
TTestModel& Test();

// Every table to its empty value, the answer state to its start values, header values and counts
// to zero / empty.
void ResetTestModel(TTestModel& model);
void ResetTestModel();

// True when the candidate's name selects the alternate timing: the key is not "000", not empty,
// and occurs in the name without regard to case.
bool NameSelectsAltTiming(const QString& candidateName, const QString& altTimingKey);

// The limit assignment: record 0 gets TestTimeSec, every used position Peso x TimeUnitSec (a kind
// above 5 keeps its limit); elapsed times of positions 1..QuestionCount to 0. Saturates at the
// int32 range instead of overflowing.
void AssignTimeLimits(TTestModel& model);
void AssignTimeLimits();

// Peso of the question at test position k (1..QuestionCount), or -1 for a kind above 5.
int QuestionWeight(const TTestModel& model, int k);
