/*
 * Runs a test's clock and its steps without any widget. Tick adds 1000 ms to the timed record
 * (QuestionStates[0] when the whole test is timed, QuestionStates[CurrentQuestion] otherwise) and
 * answers what the window must do. ProssimaDom records a confirm or skip, saves through FSave,
 * then names the next untreated question or ends the test. Both read and write the model's records
 * and the shared state (CurrentQuestion, OfflineMode, TestFinished, AnsweredCount). Start clears
 * the flags for a new run; once EndWithScore sets FEnded, Tick only stops the timer and
 * ProssimaDom ignores calls.
 */
#include "run/TestRun.h"

#include "base/SharedState.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t TickMs = 1000;
constexpr int32_t LastMinuteMs = 60000;

// Saturates at the int32 maximum, so a clock left running never wraps to a negative elapsed time.
int32_t AddTick(int32_t elapsed) {
    return elapsed > std::numeric_limits<int32_t>::max() - TickMs ? std::numeric_limits<int32_t>::max()
                                                                   : elapsed + TickMs;
}

// Round(elapsed / limit x 100), a half to the even neighbour, kept within 0..100.
int BarValue(int64_t elapsed, int64_t limit) {
    // A zero or negative limit counts as fully used.
    if (limit <= 0)
        return 100;
    if (elapsed <= 0)
        return 0;
    // Integer rounding without floating point. Elapsed 5 of limit 8 gives 500/8 = 62 rest 4; twice
    // the rest equals the limit and 62 is even, so it stays 62. Elapsed 3 of 8 gives 37 rest 4,
    // and the odd 37 becomes 38.
    const int64_t scaled = elapsed * 100;
    int64_t q = scaled / limit;
    const int64_t twice = 2 * (scaled - q * limit);
    if (twice > limit || (twice == limit && (q % 2) != 0))
        ++q;
    return static_cast<int>(std::min<int64_t>(q, 100));
}

// Pads to at least two digits; a larger value is shown whole.
QString TwoDigits(int64_t v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

TTimeDisplay TimeDisplayOf(const TQuestionState& record, bool wholeTest) {
    // Truncated toward zero, as the seconds a student still has; never shown below zero.
    const int64_t remaining = std::max<int64_t>(0, (int64_t(record.LimitMs) - record.ElapsedMs) / 1000);
    // For example, LimitMs 90500 and ElapsedMs 0 leave 90 s, shown as "01:30", or "0:01:30" for
    // the whole test.
    const int64_t hours = remaining / 3600;
    const int64_t minutes = (remaining % 3600) / 60;
    const int64_t seconds = remaining % 60;
    TTimeDisplay d;
    d.Text = TwoDigits(minutes) + QLatin1Char(':') + TwoDigits(seconds);
    if (wholeTest)
        d.Text = QString::number(hours) + QLatin1Char(':') + d.Text;
    d.Bar = BarValue(record.ElapsedMs, record.LimitMs);
    return d;
}

TTestRun::TTestRun(TTestModel& model, TSharedState& state, bool& warningShown, TSaver save)
    : FModel(model), FState(state), FWarningShown(warningShown), FSave(std::move(save)) {}

void TTestRun::Start() {
    FTimeExpired = false;
    FLastMinute = false;
    FEnded = false;
}

bool TTestRun::ValidPosition(int k) const {
    // Positions start at 1 because record 0 belongs to the whole test, so k 0 is never a question
    // here.
    return k >= 1 && k <= std::min<int>(FModel.QuestionCount, MaxQuestions);
}

TTimeDisplay TTestRun::TimeDisplay() const {
    if (FModel.WholeTestTimed)
        return TimeDisplayOf(FModel.QuestionStates[0], true);
    const int k = FState.CurrentQuestion;
    // With no valid question on screen, an empty record is shown instead of reading outside the
    // records.
    return TimeDisplayOf(ValidPosition(k) ? FModel.QuestionStates[k] : TQuestionState{}, false);
}

bool TTestRun::ClockInLastMinute() const {
    if (!FModel.Timed)
        return false;
    const int k = FModel.WholeTestTimed ? 0 : int(FState.CurrentQuestion);
    if (k != 0 && !ValidPosition(k))
        return false;
    const TQuestionState& r = FModel.QuestionStates[k];
    // Computed in 64 bits, so the subtraction of two int32 values cannot overflow.
    return int64_t(r.LimitMs) - r.ElapsedMs <= LastMinuteMs;
}

TTickOutcome TTestRun::Tick() {
    TTickOutcome out;
    if (FEnded) {
        out.StopTimer = true;
        return out;
    }
    const bool whole = FModel.WholeTestTimed;
    if (whole) {
        TQuestionState& test = FModel.QuestionStates[0];
        test.ElapsedMs = AddTick(test.ElapsedMs);
        // Strictly greater: with a 60000 ms limit, the 60th tick reaches the limit and only the
        // 61st expires.
        FTimeExpired = test.ElapsedMs > test.LimitMs;
        // Set only in whole-test mode; per-question ticks leave FLastMinute as it was.
        FLastMinute = int64_t(test.LimitMs) - test.ElapsedMs <= LastMinuteMs;
    } else {
        const int k = FState.CurrentQuestion;
        // Stops the clock rather than tick a record that does not exist.
        if (!ValidPosition(k)) {
            out.StopTimer = true;
            return out;
        }
        TQuestionState& q = FModel.QuestionStates[k];
        q.ElapsedMs = AddTick(q.ElapsedMs);
        FTimeExpired = q.ElapsedMs > q.LimitMs;
    }

    if (FTimeExpired) {
        if (!whole) {
            out.StopTimer = true;
            out.OpenExpiredPanel = true;
        } else if (FState.OfflineMode) {
            out.StopTimer = true;
            EndWithScore();
            out.End = TTestEnd::Offline;
        } else {
            // Finished and all marked before the save, so the saved file already holds the ended
            // test.
            FState.TestFinished = true;
            MarkAllTreated(FModel);
            if (!FSave()) {
                // The timer keeps running: the next tick marks, saves and reports again.
                out.SaveFailed = true;
                return out;
            }
            out.StopTimer = true;
            EndWithScore();
            out.End = TTestEnd::Online;
        }
    } else {
        out.RefreshTime = true;
    }

    // A failed save returns before this point. FWarningShown outlives the run, so the warning
    // appears once per program run.
    if (FLastMinute && whole && !FWarningShown) {
        FWarningShown = true;
        out.ShowLastMinute = true;
    }
    return out;
}

void TTestRun::AnswerPressed() {
    const int k = FState.CurrentQuestion;
    const TQuestionState q = ValidPosition(k) ? FModel.QuestionStates[k] : TQuestionState{};
    // An untimed test never counts as expired, whatever its records hold.
    FTimeExpired = FModel.Timed && q.ElapsedMs > q.LimitMs;
}

TNextOutcome TTestRun::ProssimaDom(int flagConfer) {
    TNextOutcome out;
    const int k = FState.CurrentQuestion;
    // A box still open when the test ended (the keyword warning, say) must not record anything.
    if (FEnded || !ValidPosition(k)) {
        out.Ignored = true;
        return out;
    }
    out.SendProgress = !FState.OfflineMode;
    TQuestionState& q = FModel.QuestionStates[k];
    // Any nonzero flagConfer confirms.
    q.Confirmed = flagConfer ? 1 : 0;
    q.Done = 1;
    // A step repeated after a failed save counts once more, but never beyond the test.
    FState.AnsweredCount = static_cast<uint8_t>(std::min<int>(FState.AnsweredCount + 1, FModel.QuestionCount));

    const int next = FirstUntreated();
    // FirstUntreated answers count + 1 when every question up to the capped count is done.
    const bool finished = next > FModel.QuestionCount;
    FState.TestFinished = finished;
    // On failure the answer stays recorded and FEnded stays false, so the window may repeat the
    // step.
    if (!FSave()) {
        out.SaveFailed = true;
        return out;
    }
    if (!finished) {
        out.Next = next;
        return out;
    }
    EndWithScore();
    out.End = FState.OfflineMode ? TTestEnd::Offline : TTestEnd::Online;
    return out;
}

int TTestRun::FirstUntreated() const {
    const int count = std::min<int>(FModel.QuestionCount, MaxQuestions);
    // Starts at 1 to skip record 0, the whole-test record.
    for (int k = 1; k <= count; ++k)
        if (FModel.QuestionStates[k].Done == 0)
            return k;
    return count + 1;
}

int TTestRun::CountTreated() const {
    const int count = std::min<int>(FModel.QuestionCount, MaxQuestions);
    int n = 0;
    for (int k = 1; k <= count; ++k)
        n += FModel.QuestionStates[k].Done != 0;
    return n;
}

bool TTestRun::MaySelect(int k, bool byProgram) const {
    // A selection made by the program bypasses every rule, the ended state included.
    if (byProgram)
        return true;
    return FModel.FreeNavigation && !FEnded && ValidPosition(k) && FModel.QuestionStates[k].Done == 0 &&
           k != FState.CurrentQuestion;
}

void TTestRun::EndWithScore() {
    // Set before scoring, so later ticks and steps see the run as ended.
    FEnded = true;
    LastTestResult() = ScoreTest(FModel);
}
