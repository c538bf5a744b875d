// The rules of a running test, without a window: the time of each question or of the whole test,
// expiry, the last minute, confirming or skipping, the next question, the end online and offline,
// and the save after each step. Each operation answers what the window must do; the window does
// it (panels, pictures, workers) and nothing here touches a widget.
#pragma once

#include "content/TestModel.h"
#include "run/Scoring.h"

#include <QString>

#include <cstdint>
#include <functional>

struct TSharedState;

// The time left as the navigation bar shows it.
struct TTimeDisplay {
    QString Text; // "H:MM:SS" for the whole test, "MM:SS" for a question
    int Bar = 0;  // share of the time used, 0..100

    bool operator==(const TTimeDisplay&) const = default;
};

// The time display of one record: remaining whole seconds (truncated), hours shown only for the
// whole test; the bar rounds a half to the even neighbour. A record without a limit shows 0 left
// and a full bar.
TTimeDisplay TimeDisplayOf(const TQuestionState& record, bool wholeTest);

// How a test came to its end.
enum class TTestEnd : uint8_t {
    None,
    Offline, // scored: show the result (the result panel only if the test allows it)
    Online,  // saved and scored: show the result and the sending panel, then send the answers
};

// What the window does after a tick of the test time.
struct TTickOutcome {
    bool StopTimer = false;         // the test time stops
    bool OpenExpiredPanel = false;  // the question's time is over: confirm/skip in its expired form
    TTestEnd End = TTestEnd::None;  // the whole test's time is over
    bool SaveFailed = false;        // the answers could not be saved: the error box; the next tick tries again
    bool RefreshTime = false;       // show TimeDisplay()
    bool ShowLastMinute = false;    // the last-minute warning, once per program run
};

// What the window does after a question was confirmed or skipped.
struct TNextOutcome {
    bool Ignored = false;           // the test has ended already: nothing happened
    bool SendProgress = false;      // report the progress to the server
    bool SaveFailed = false;        // the error box; the question stays on screen, recorded
    int Next = 0;                   // the question to show (0 when none)
    TTestEnd End = TTestEnd::None;  // the test ended: stop its timers and show the result
};

class TTestRun {
public:
    using TSaver = std::function<bool()>;

    // warningShown lives as long as the program: the last-minute warning comes once per run of it.
    TTestRun(TTestModel& model, TSharedState& state, bool& warningShown, TSaver save);

    // A new run of the loaded test: nothing expired, not ended.
    void Start();

    bool TimeExpired() const { return FTimeExpired; }
    bool LastMinute() const { return FLastMinute; }
    bool Ended() const { return FEnded; }

    // The display for the question on screen (the whole test's record in whole-test mode).
    TTimeDisplay TimeDisplay() const;
    // The time on display has a minute or less left, in either mode and whether or not the warning
    // of this program run was used up: from then on the time is kept in sight.
    bool ClockInLastMinute() const;

    // One second of test time: exactly 1000 ms, whatever the clock says.
    TTickOutcome Tick();

    // The answer button: the confirm/skip panel opens in its expired form when the question's own
    // time is over.
    void AnswerPressed();

    // Confirm (flagConfer 1) or skip (0) of the question on screen.
    TNextOutcome ProssimaDom(int flagConfer);

    // The lowest untreated test position, QuestionCount + 1 when every question is treated.
    int FirstUntreated() const;
    // Questions treated so far, from the Done flags.
    int CountTreated() const;

    // Whether the student may open question k from the strip: never the current or a treated one,
    // and only in tests that allow free navigation. The program itself may select any cell.
    bool MaySelect(int k, bool byProgram) const;

private:
    bool ValidPosition(int k) const;
    // Scores the test into LastTestResult() and marks the run ended.
    void EndWithScore();

    TTestModel& FModel;
    TSharedState& FState;
    bool& FWarningShown;
    TSaver FSave;
    bool FTimeExpired = false;
    bool FLastMinute = false;
    bool FEnded = false;
};
