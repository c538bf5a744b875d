// Reads a test file into the test model.
#pragma once

#include "content/TestModel.h"

#include <QString>
#include <QStringList>

class QIODevice;

// Reads Shared().TestFilePath into Test(); the alternate timing follows Shared().CandidateName.
// A missing file: false and nothing changes. Any other failure: false with the model reset.
// Sets Shared().QuestionCount (0 after a failure). CurrentQuestion is not touched.
bool LoadTestFile();

// The same from any readable device into any model. Reads at most to the end of section G.
// A file whose counts or lengths the model cannot hold, or that holds no question, is rejected as
// unreadable.
bool LoadTestFile(QIODevice& device, const QString& candidateName, TTestModel& model);
// The same; on false *reason (when given) says which field, at which byte of the device, and what
// was expected there, in English for a command line. Cleared on true.
bool LoadTestFile(QIODevice& device, const QString& candidateName, TTestModel& model, QString* reason);

// Keywords turned into numbered blanks (fill false) or blanks filled with keywords (fill true);
// the n-th keyword of the list acts on the first occurrence of its own form only.
QString KeywordBlanks(const QString& text, const QStringList& keywords, bool fill);

// The blank of keyword n: "<HI>________(n)</HI>".
QString KeywordBlank(int n);

// Every "<" to "&lt;" and every ">" to "&gt;".
QString EscapeAngles(const QString& text);
