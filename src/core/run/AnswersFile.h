// The answers file (.qvry) and the time history file (.qvhy) of a test.
#pragma once

#include "content/TestModel.h"

#include <QString>

#include <cstdint>

class QIODevice;

// Size of an answers file whose texts are all empty.
inline constexpr qint64 EmptyAnswersFileSize = 9615;

// The values of the answers file that are not in the test model.
struct TAnswersHead {
    bool TestFinished = false;
    uint8_t CurrentQuestion = 0;
    QString TodayText;
    uint8_t TestHeaderByte = 0;
    QString CandidateName;
    QString ClientId;
};

bool WriteAnswers(QIODevice& device, const TAnswersHead& head, const TTestModel& model);
// Replaces the file durably (ReplaceFileDurably): true once the new file is on the disk; on false
// the previous file is whole.
bool SaveAnswersFile(const QString& path, const TAnswersHead& head, const TTestModel& model);
// From the shared state and Test() to Shared().AnswersFilePath.
bool SaveAnswersFile();

// Reads the items in file order; items read before a failure keep their values (itemsRead tells
// how many of the 11 items were read whole). TestHeaderByte and ClientId are read into head but
// are not meant to be used. After the name, a name that selects the alternate timing sets Timed
// and TimeUnitSec of the model from their alternates.
// The model holds the loaded test: an item whose values do not fit it fails like a short read and
// leaves its part of the model as it was. Flags (TestFinished, Done, Confirmed, ChoiceMarks,
// TrueFalseAnswers) are 0 or 1; CurrentQuestion is 1..QuestionCount (1..200 for a model that holds
// no test, QuestionCount 0); times are not negative; the first NItemsOrd entries of OrderAnswers of
// each of the OrderCount questions are a permutation of 1..NItemsOrd, every other entry 1..10.
bool ReadAnswers(QIODevice& device, TAnswersHead& head, int& itemsRead, TTestModel& model);
bool ReadAnswersFile(const QString& path, TAnswersHead& head, int& itemsRead, TTestModel& model);
// Into the shared state (TestFinished, CurrentQuestion, TodayText, CandidateName) and Test().
bool ReadAnswersFile();

// Elapsed times, one decimal line each with CR LF: record 0 alone in whole-test mode, otherwise
// records 1..QuestionCount.
bool SaveHistoryFile(const QString& path, const TTestModel& model);
bool SaveHistoryFile();
// Fails on a line that is not a number, or is negative or beyond int32; the lines before it are kept.
bool ReadHistoryFile(const QString& path, TTestModel& model);
bool ReadHistoryFile();
