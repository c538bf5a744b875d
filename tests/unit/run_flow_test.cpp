// The rules of a running test driven tick by tick: time display, expiry in both modes, the last
// minute, confirming and skipping, the next question, the end online and offline, failed saves.
#include "run/TestRun.h"

#include "TestSupport.h"
#include "base/SharedState.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// n true/false questions; per-question limits from unitSec (weight 1), or a whole-test time.
void TrueFalseTest(TTestModel& m, int n, int32_t timing) {
    ResetTestModel(m);
    m.QuestionCount = static_cast<uint8_t>(n);
    m.TrueFalseCount = static_cast<uint8_t>(n);
    for (int k = 1; k <= n; ++k) {
        m.QuestionOrder[k] = {static_cast<uint8_t>(k), KindTrueFalse};
        m.TrueFalseQuestions[k].Vera = true;
        m.TrueFalseQuestions[k].Peso = 1;
    }
    m.Timed = timing != 0;
    m.WholeTestTimed = timing < 0;
    m.TestTimeSec = timing < 0 ? -timing : 0;
    m.TimeUnitSec = timing > 0 ? timing : 0;
    AssignTimeLimits(m);
}

class TRunTest : public ::testing::Test {
protected:
    // A run over a fresh model; offline unless told otherwise.
    TTestRun& Run(int n, int32_t timing, bool offline = true) {
        TrueFalseTest(FModel, n, timing);
        Shared().OfflineMode = offline;
        Shared().CurrentQuestion = 1;
        Shared().AnsweredCount = 0;
        Shared().TestFinished = false;
        FRun = std::make_unique<TTestRun>(FModel, Shared(), FWarningShown, [this] {
            ++FSaves;
            return FSaveWorks;
        });
        FRun->Start();
        return *FRun;
    }

    TTestFolders FFolders;
    TTestModel FModel;
    bool FWarningShown = false;
    bool FSaveWorks = true;
    int FSaves = 0;
    std::unique_ptr<TTestRun> FRun;
};

TEST(TimeDisplay, RemainingTimeAndBar) {
    struct TCase {
        int32_t Elapsed, Limit;
        bool Whole;
        const char* Text;
        int Bar;
    };
    const TCase cases[] = {
        {0, 60000, false, "01:00", 0},
        {60000, 60000, false, "00:00", 100},
        {59500, 60000, false, "00:00", 99},       // half a second left shows no whole second
        {500, 1000, false, "00:00", 50},          // an exact half stays on the even 50
        {30000, 40000, false, "00:10", 75},
        {1000, 8000, false, "00:07", 12},         // 12.5 goes to the even 12
        {3000, 8000, false, "00:05", 38},         // 37.5 goes to the even 38
        {0, 3723000, false, "02:03", 0},          // an hour and more: minutes modulo 60
        {0, 3723000, true, "1:02:03", 0},
        {0, 36000000, true, "10:00:00", 0},
        {61000, 60000, false, "00:00", 100},      // past its limit: never below zero, never above full
        {0, 0, false, "00:00", 100},              // no limit at all
    };
    for (const TCase& c : cases) {
        TQuestionState r;
        r.ElapsedMs = c.Elapsed;
        r.LimitMs = c.Limit;
        EXPECT_EQ(TimeDisplayOf(r, c.Whole), (TTimeDisplay{QString::fromLatin1(c.Text), c.Bar}))
            << c.Elapsed << "/" << c.Limit;
    }
}

TEST_F(TRunTest, AQuestionOfSixtySecondsExpiresAtTheSixtyFirstTick) {
    TTestRun& run = Run(2, 60);
    EXPECT_EQ(run.TimeDisplay().Text, QStringLiteral("01:00"));
    for (int tick = 1; tick <= 60; ++tick) {
        const TTickOutcome t = run.Tick();
        ASSERT_TRUE(t.RefreshTime) << tick;
        ASSERT_FALSE(t.StopTimer || t.OpenExpiredPanel || t.ShowLastMinute) << tick;
    }
    EXPECT_EQ(run.TimeDisplay().Text, QStringLiteral("00:00"));
    EXPECT_FALSE(run.TimeExpired());
    const TTickOutcome t = run.Tick();
    EXPECT_TRUE(t.StopTimer);
    EXPECT_TRUE(t.OpenExpiredPanel);
    EXPECT_EQ(t.End, TTestEnd::None);
    EXPECT_TRUE(run.TimeExpired());
    EXPECT_EQ(FModel.QuestionStates[1].ElapsedMs, 61000);
    EXPECT_EQ(FModel.QuestionStates[0].ElapsedMs, 0); // the whole test is not counted in this mode
    EXPECT_FALSE(run.LastMinute());

    // The next question starts with its own time.
    const TNextOutcome next = run.ProssimaDom(1);
    EXPECT_EQ(next.Next, 2);
    Shared().CurrentQuestion = 2;
    run.AnswerPressed();
    EXPECT_FALSE(run.TimeExpired());
    EXPECT_EQ(run.TimeDisplay().Text, QStringLiteral("01:00"));
}

TEST_F(TRunTest, TheAnswerButtonOpensTheExpiredFormOnlyWhenTheQuestionsOwnTimeIsOver) {
    struct TCase {
        int32_t Timing, Elapsed;
        bool Expired;
    };
    // Untimed: never; whole-test mode: a question's own time stays 0 against a limit of 0.
    for (const TCase c : {TCase{0, 5000, false}, TCase{10, 10000, false}, TCase{10, 11000, true},
                          TCase{-100, 0, false}}) {
        TTestRun& run = Run(1, c.Timing);
        FModel.QuestionStates[1].ElapsedMs = c.Elapsed;
        run.AnswerPressed();
        EXPECT_EQ(run.TimeExpired(), c.Expired) << c.Timing << " " << c.Elapsed;
    }
}

TEST_F(TRunTest, WholeTestLastMinuteWarnsOnceAtTheFirstTickWithinAMinute) {
    struct TCase {
        int32_t Seconds;
        int WarnAtTick; // 1-based
    };
    for (const TCase c : {TCase{60, 1}, TCase{30, 1}, TCase{61, 1}, TCase{62, 2}, TCase{90, 30}}) {
        FWarningShown = false;
        TTestRun& run = Run(3, -c.Seconds);
        int warnedAt = 0, warnings = 0;
        for (int tick = 1; tick <= c.Seconds; ++tick) {
            const TTickOutcome t = run.Tick();
            ASSERT_EQ(t.End, TTestEnd::None) << c.Seconds << " tick " << tick;
            if (t.ShowLastMinute) {
                ++warnings;
                warnedAt = warnedAt ? warnedAt : tick;
            }
        }
        EXPECT_EQ(warnedAt, c.WarnAtTick) << c.Seconds;
        EXPECT_EQ(warnings, 1) << c.Seconds;
        EXPECT_TRUE(run.LastMinute());
    }
    // Never a second time in the same program run, even for another test.
    TTestRun& again = Run(1, -30);
    EXPECT_FALSE(again.Tick().ShowLastMinute);
    // Per-question mode never warns.
    FWarningShown = false;
    TTestRun& perQuestion = Run(1, 30);
    for (int tick = 0; tick < 30; ++tick)
        EXPECT_FALSE(perQuestion.Tick().ShowLastMinute);
}

TEST_F(TRunTest, TheClockIsInItsLastMinuteInBothModesAndOnEveryRun) {
    struct TCase {
        int32_t Timing, Elapsed; // Elapsed on the record shown: the whole test's or question 1's
        bool WarningUsed;        // the once-per-program warning came in an earlier run
        bool LastMinute;
    };
    const TCase cases[] = {
        {0, 0, false, false},       // untimed
        {90, 29000, false, false},  // a question with 61 s left
        {90, 30000, false, true},   // 60 s left
        {30, 0, false, true},       // a question of less than a minute
        {90, 30000, true, true},
        {-120, 59000, false, false},
        {-120, 60000, false, true},
        {-120, 60000, true, true},  // a second run: no warning, the clock still in its last minute
    };
    for (const TCase& c : cases) {
        FWarningShown = c.WarningUsed;
        TTestRun& run = Run(2, c.Timing);
        FModel.QuestionStates[c.Timing < 0 ? 0 : 1].ElapsedMs = c.Elapsed;
        EXPECT_EQ(run.ClockInLastMinute(), c.LastMinute) << c.Timing << " " << c.Elapsed << " " << c.WarningUsed;
    }
    // Ticking into it without the warning of the program run.
    FWarningShown = true;
    TTestRun& whole = Run(1, -62);
    EXPECT_FALSE(whole.Tick().ShowLastMinute);
    EXPECT_FALSE(whole.ClockInLastMinute());
    EXPECT_FALSE(whole.Tick().ShowLastMinute);
    EXPECT_TRUE(whole.ClockInLastMinute());
    // A question's last minute is its own: the next question starts with its whole time.
    TTestRun& perQuestion = Run(2, 62);
    perQuestion.Tick();
    EXPECT_FALSE(perQuestion.ClockInLastMinute());
    perQuestion.Tick();
    EXPECT_TRUE(perQuestion.ClockInLastMinute());
    ASSERT_EQ(perQuestion.ProssimaDom(1).Next, 2);
    Shared().CurrentQuestion = 2;
    EXPECT_FALSE(perQuestion.ClockInLastMinute());
}

TEST_F(TRunTest, WholeTestExpiryEndsOfflineWithTheResultAndOnlineWithTheAnswersSaved) {
    for (const bool offline : {true, false}) {
        FSaves = 0;
        TTestRun& run = Run(3, -5, offline);
        FModel.QuestionStates[1].Done = 1;
        FModel.QuestionStates[1].Confirmed = 1;
        for (int tick = 1; tick <= 5; ++tick)
            ASSERT_EQ(run.Tick().End, TTestEnd::None);
        EXPECT_EQ(run.TimeDisplay().Text, QStringLiteral("0:00:00"));
        const TTickOutcome t = run.Tick();
        EXPECT_TRUE(t.StopTimer);
        EXPECT_FALSE(t.RefreshTime);
        EXPECT_EQ(t.End, offline ? TTestEnd::Offline : TTestEnd::Online);
        EXPECT_TRUE(run.Ended());
        // Two questions never treated count as skipped.
        EXPECT_EQ(LastTestResult().SkippedTotal, 2);
        if (offline) {
            EXPECT_EQ(FSaves, 0);
            EXPECT_FALSE(Shared().TestFinished);
            EXPECT_EQ(FModel.QuestionStates[2].Done, 0);
        } else {
            EXPECT_EQ(FSaves, 1);
            EXPECT_TRUE(Shared().TestFinished);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(FModel.QuestionStates[k].Done, 1) << k;
            EXPECT_EQ(FModel.QuestionStates[2].Confirmed, 0);
            EXPECT_EQ(FModel.QuestionStates[4].Done, 0); // beyond the test
        }
        // Nothing more happens once the test has ended.
        EXPECT_TRUE(run.ProssimaDom(1).Ignored);
        EXPECT_TRUE(run.Tick().StopTimer);
    }
}

TEST_F(TRunTest, AFailedSaveAtWholeTestExpiryIsTriedAgainAtEveryTick) {
    TTestRun& run = Run(2, -1, false);
    FSaveWorks = false;
    run.Tick();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const TTickOutcome t = run.Tick();
        EXPECT_TRUE(t.SaveFailed);
        EXPECT_FALSE(t.StopTimer);
        EXPECT_EQ(t.End, TTestEnd::None);
        EXPECT_FALSE(run.Ended());
    }
    EXPECT_EQ(FSaves, 3);
    FSaveWorks = true;
    EXPECT_EQ(run.Tick().End, TTestEnd::Online);
}

TEST_F(TRunTest, ConfirmAndSkipRecordTheQuestionAndMoveToTheFirstUntreated) {
    TTestRun& run = Run(4, 0, false);
    // Question 3 was treated out of order (through the strip).
    FModel.QuestionStates[3].Done = 1;
    FModel.QuestionStates[3].Confirmed = 1;
    Shared().AnsweredCount = 1;

    TNextOutcome out = run.ProssimaDom(0);
    EXPECT_TRUE(out.SendProgress);
    EXPECT_EQ(out.Next, 2);
    EXPECT_EQ(FModel.QuestionStates[1].Done, 1);
    EXPECT_EQ(FModel.QuestionStates[1].Confirmed, 0);
    EXPECT_EQ(Shared().AnsweredCount, 2);
    EXPECT_EQ(FSaves, 1);

    Shared().CurrentQuestion = 2;
    out = run.ProssimaDom(1);
    EXPECT_EQ(out.Next, 4); // 3 is passed over
    Shared().CurrentQuestion = 4;
    out = run.ProssimaDom(1);
    EXPECT_EQ(out.Next, 0);
    EXPECT_EQ(out.End, TTestEnd::Online);
    EXPECT_TRUE(Shared().TestFinished);
    EXPECT_EQ(Shared().AnsweredCount, 4);
    EXPECT_EQ(LastTestResult().SkippedTotal, 1);
    EXPECT_EQ(LastTestResult().ScCorrect, 3); // every answer left at "true", and true is right
}

TEST_F(TRunTest, AFailedSaveKeepsTheQuestionRecordedAndOnScreen) {
    TTestRun& run = Run(2, 0, true);
    FSaveWorks = false;
    TNextOutcome out = run.ProssimaDom(1);
    EXPECT_TRUE(out.SaveFailed);
    EXPECT_FALSE(out.SendProgress); // offline: nothing reported
    EXPECT_EQ(out.Next, 0);
    EXPECT_EQ(out.End, TTestEnd::None);
    EXPECT_EQ(FModel.QuestionStates[1].Done, 1);
    EXPECT_EQ(Shared().AnsweredCount, 1);
    // The same step again repeats everything, counting stays within the test.
    out = run.ProssimaDom(0);
    EXPECT_TRUE(out.SaveFailed);
    EXPECT_EQ(FModel.QuestionStates[1].Confirmed, 0);
    out = run.ProssimaDom(0);
    EXPECT_EQ(Shared().AnsweredCount, 2);
    FSaveWorks = true;
    out = run.ProssimaDom(1);
    EXPECT_EQ(out.Next, 2);
}

TEST_F(TRunTest, TwoHundredQuestionsAllTreatedEndTheTest) {
    TTestRun& run = Run(200, 0, true);
    for (int k = 1; k <= 200; ++k) {
        Shared().CurrentQuestion = static_cast<uint8_t>(k);
        const TNextOutcome out = run.ProssimaDom(k % 2);
        if (k < 200) {
            ASSERT_EQ(out.Next, k + 1);
        } else {
            EXPECT_EQ(out.End, TTestEnd::Offline);
        }
    }
    EXPECT_EQ(run.FirstUntreated(), 201);
    EXPECT_EQ(run.CountTreated(), 200);
    EXPECT_EQ(LastTestResult().SkippedTotal, 100);
}

TEST_F(TRunTest, TheStripOpensOnlyUntreatedOtherQuestionsWhenNavigationIsFree) {
    TTestRun& run = Run(3, 0);
    FModel.QuestionStates[2].Done = 1;
    struct TCase {
        bool Free;
        int K;
        bool ByProgram, Allowed;
    };
    const TCase cases[] = {
        {false, 3, false, false}, {true, 3, false, true},  {true, 1, false, false}, // current
        {true, 2, false, false},  {true, 4, false, false}, {false, 2, true, true},  // by program: always
    };
    for (const TCase& c : cases) {
        FModel.FreeNavigation = c.Free;
        EXPECT_EQ(run.MaySelect(c.K, c.ByProgram), c.Allowed) << c.Free << " " << c.K << " " << c.ByProgram;
    }
}

} // namespace
