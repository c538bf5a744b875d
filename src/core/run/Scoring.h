// The summary of a finished test: counters by family, computed on the workstation only.
#pragma once

#include "content/TestModel.h"

#include <cstdint>

struct TTestResult {
    uint8_t ScCorrect = 0;    // single choice and true/false answered correctly
    uint8_t McTotal = 0;      // multiple choice, ordering, matching totally correct
    uint8_t McPartial = 0;    // ... partially correct
    uint8_t TxtTotal = 0;     // completion totally correct
    uint8_t TxtPartial = 0;   // ... partially correct
    uint8_t SkippedTotal = 0; // not confirmed, any kind

    bool operator==(const TTestResult&) const = default;
};

// The smallest integer not below n / 2.
int HalfRoundedUp(int n);

TTestResult ScoreTest(const TTestModel& model);
// Scores Test() into LastTestResult().
void ScoreTest();
// The counters of the last scoring; they keep their values until the next one.
TTestResult& LastTestResult();

// Done = 1 on every used position; Confirmed is not touched.
void MarkAllTreated(TTestModel& model);
void MarkAllTreated();
