// The recovery of a test on this workstation: finish a partly performed test, perform one from the
// start, or send a completed one again; and the test screen reopened for it through the server.
#include "window/FormDom.h"

#include "dialogs/Dialogs.h"
#include "questions/TestScreen.h"
#include "base/SharedState.h"
#include "content/TestLoader.h"
#include "net/Connection.h"
#include "run/AnswersFile.h"
#include "run/CandidateName.h"
#include "service/Texts.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString CodePlaceholder = QStringLiteral("********");

// A test code is 8 hexadecimal digits in capitals.
bool IsTestCode(const QString& code) {
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}$"));
    return form.match(code).hasMatch();
}

// The candidate as the dialogs name them: without the key that selects the alternate timing.
QString NameWithoutTimingKey() {
    QString name = Shared().CandidateName.get();
    const QString key = Test().AltTimingKey;
    if (!key.isEmpty())
        name.remove(key, Qt::CaseSensitive);
    return name;
}

// The time history counts when the test in force is timed.
bool HistoryApplies() {
    const TTestModel& test = Test();
    return ((!test.UseAltTiming && test.Timed) || (test.UseAltTiming && test.AltTimed)) &&
           QFileInfo::exists(Shared().HistoryFilePath.get());
}

} // namespace

void TFormDom::ButtonRiinviaClick() {
    const QPointer<TFormDom> self(this);
    AskOkCancel(TDialogKind::Information, Tx().MsgRecoverIntro, TDialogResult::Cancel, [self] {
        if (!self)
            return;
        TSharedState& s = Shared();
        s.TestCode.set(QString());
        Dialogs().AskText(Tx().QryCodeTitle, Tx().QryCodePrompt, CodePlaceholder,
                          [self](bool accepted, const QString& text) {
                              if (!self || !accepted || text.trimmed().isEmpty() || text == CodePlaceholder)
                                  return;
                              const QString code = QLocale().toUpper(text);
                              Shared().TestCode.set(code);
                              if (!IsTestCode(code)) {
                                  ShowWarningBox(Tx().MsgBadTestCode);
                                  return;
                              }
                              self->Riinvia();
                          });
    });
}

void TFormDom::Riinvia() {
    TSharedState& s = Shared();
    const QString code = s.TestCode.get();
    RecomputeTestFilePaths();
    if (!LoadTestFile()) {
        ShowWarningBox(FormatText(Tx().MsgTestCodeUnavailable, {code}));
        return;
    }
    const QPointer<TFormDom> self(this);
    if (!QFileInfo::exists(s.AnswersFilePath.get())) {
        AskOkCancel(TDialogKind::Warning, FormatText(Tx().MsgAskPerformTest, {code}), TDialogResult::Cancel, [self] {
            if (self)
                self->RecoveryPerformFromStart();
        });
        return;
    }
    if (!ReadAnswersFile()) {
        AskOkCancel(TDialogKind::Warning, FormatText(Tx().MsgAnswersUnreadable, {code}), TDialogResult::Ok, [self] {
            if (self)
                self->RecoveryPerformAgain();
        });
        return;
    }
    const QStringList values = {code, NameWithoutTimingKey(), s.TodayText.get()};
    if (s.TestFinished) {
        AskOkCancel(TDialogKind::Information, FormatText(Tx().MsgAskResend, values), TDialogResult::Cancel, [self] {
            if (self)
                self->RecoveryResend();
        });
        return;
    }
    AskOkCancel(TDialogKind::Information, FormatText(Tx().MsgAskFinish, values), TDialogResult::Cancel, [self] {
        if (self)
            self->RecoveryFinish();
    });
}

// The test from the start, under the name typed now.
void TFormDom::RecoveryPerformFromStart() {
    const QPointer<TFormDom> self(this);
    AskCandidateName([self] {
        TSharedState& s = Shared();
        // The test was loaded under the name held before; a name that changes the timing loads it
        // again, so the limits are the ones this student is given.
        if (NameSelectsAltTiming(s.CandidateName, Test().AltTimingKey) != Test().UseAltTiming && !LoadTestFile()) {
            ShowWarningBox(FormatText(Tx().MsgTestCodeUnavailable, {s.TestCode.get()}));
            return;
        }
        if (HistoryApplies()) {
            self->AssegnaTempiMax();
            (void)ReadHistoryFile();
        }
        s.CurrentQuestion = 1;
        self->PrepareTestScreen();
        self->Riesegui();
    });
}

// On from the first untreated question, with every earlier answer.
void TFormDom::RecoveryFinish() {
    TSharedState& s = Shared();
    if (HistoryApplies())
        (void)ReadHistoryFile();
    TTestModel& test = Test();
    const int count = test.QuestionCount;
    int first = 0, treated = 0;
    for (int k = 1; k <= count; ++k) {
        if (test.QuestionStates[k].Done)
            ++treated;
        else if (!first)
            first = k;
    }
    // Every question treated yet not marked finished: the last one reopens, and its confirm ends
    // the test.
    s.CurrentQuestion = static_cast<uint8_t>(first ? first : count);
    s.AnsweredCount = static_cast<uint8_t>(treated);
    PrepareTestScreen();
    Riesegui();
}

// The answers as they are, sent again; nothing is scored.
void TFormDom::RecoveryResend() {
    ShowControlliEsito();
    StartWorker(TServerAction::CONNSEND);
}

// After answers that could not be read, from question 1, under the name read.
void TFormDom::RecoveryPerformAgain() {
    Shared().CurrentQuestion = 1;
    PrepareTestScreen();
    Riesegui();
}

void TFormDom::Riesegui() {
    if (FClient && FClient->isOpen())
        StartWorker(TServerAction::REPR);
}

void TFormDom::AssegnaTempiMax() {
    AssignTimeLimits(Test());
}
