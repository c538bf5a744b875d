// Writes a test file in the format the loader reads: for fixtures, the example builder and the
// inspector. The source is a test model as the author sees it: TestoComp holds each keyword
// highlighted as "<HI>keyword</HI>", counts and QuestionOrder say what is written.
#pragma once

#include "content/TestModel.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The signed timing value of the header for a set of timing settings.
int32_t TimingValue(bool timed, bool wholeTestTimed, int32_t testTimeSec, int32_t timeUnitSec);

// compactTables: the three order tables only as long as the counts use them (a conforming file may
// do so); otherwise at their full 400, 1000 and 2000 bytes.
bool WriteTestFile(QIODevice& device, const TTestModel& source, bool compactTables = false);
QByteArray TestFileBytes(const TTestModel& source, bool compactTables = false);
bool SaveTestFile(const QString& path, const TTestModel& source, bool compactTables = false);
