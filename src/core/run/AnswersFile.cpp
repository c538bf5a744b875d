#include "run/AnswersFile.h"

#include "base/ClientLog.h"
#include "base/PrivateFiles.h"
#include "base/SharedState.h"
#include "content/BinaryFields.h"
#include "run/DurableFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <utility>

namespace {

constexpr int StatesBlockSize = 12 * MaxQuestions;
constexpr int MarksBlockSize = MaxOptions * MaxQuestions;
constexpr int OrderBlockSize = MaxItems * MaxQuestions;

bool IsFlag(uint8_t v) { return v <= 1; }

// A refused save is written to the log once, not at every retry of the same failure (the whole-test
// timer retries every second); a save that works after one is written too.
void LogSaveOutcome(const QString& path, bool saved, int error) {
    static std::mutex lock;
    static QString failedPath, failedReason;
    const QString file = QFileInfo(path).fileName();
    const std::lock_guard guard(lock);
    if (saved) {
        if (path == failedPath)
            LogClientEvent(QStringLiteral("save"), QStringLiteral("answers file %1 saved again").arg(file));
        failedPath.clear();
        failedReason.clear();
        return;
    }
    const QString reason = error != 0 ? qt_error_string(error) : QStringLiteral("not written");
    if (path == failedPath && reason == failedReason)
        return;
    failedPath = path;
    failedReason = reason;
    LogClientEvent(QStringLiteral("save"),
                   QStringLiteral("answers file %1 refused (%2)").arg(file, reason));
}

bool AllFlags(const uint8_t* bytes, int count) { return std::all_of(bytes, bytes + count, IsFlag); }

// The screen reopens at this position of the test. A model that holds no test (a file decoded for
// its own sake) can only be held to its tables.
bool IsQuestionOf(const TTestModel& m, int k) {
    const int last = m.QuestionCount == 0 ? MaxQuestions : std::min<int>(m.QuestionCount, MaxQuestions);
    return k >= 1 && k <= last;
}

bool StatesInRange(const uchar* states) {
    for (int k = 1; k <= MaxQuestions; ++k) {
        const uchar* at = states + 12 * (k - 1);
        if (!IsFlag(at[0]) || !IsFlag(at[1]) || qFromLittleEndian<qint32>(at + 4) < 0 ||
            qFromLittleEndian<qint32>(at + 8) < 0)
            return false;
    }
    return true;
}

// Each entry names a row of the question's shown items. The rows a question uses hold each of its
// items once; the rows it does not use, and the questions the test does not have, keep their load
// values, which are rows too.
bool OrderInRange(const TTestModel& m, const uint8_t* order) {
    const int used = std::min<int>(m.OrderCount, MaxQuestions);
    for (int q = 1; q <= MaxQuestions; ++q) {
        const uint8_t* rows = order + MaxItems * (q - 1);
        const int n = q <= used ? std::min<int>(m.OrderQuestions[q].NItemsOrd, MaxItems) : 0;
        bool seen[MaxItems + 1] = {};
        for (int j = 0; j < MaxItems; ++j) {
            const int f = rows[j];
            const int last = j < n ? n : MaxItems;
            if (f < 1 || f > last || (j < n && std::exchange(seen[f], true)))
                return false;
        }
    }
    return true;
}

bool CommitWhole(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!OpenPrivately(file))
        return false;
    if (!write(file) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool WriteAnswers(QIODevice& device, const TAnswersHead& head, const TTestModel& m) {
    TFieldWriter w(device);
    w.byte(head.TestFinished ? 1 : 0);
    w.byte(head.CurrentQuestion);
    w.text(head.TodayText);
    w.byte(head.TestHeaderByte);
    w.text(head.CandidateName);
    w.text(head.ClientId);

    uchar states[StatesBlockSize] = {};
    for (int k = 1; k <= MaxQuestions; ++k) {
        uchar* at = states + 12 * (k - 1);
        at[0] = m.QuestionStates[k].Done;
        at[1] = m.QuestionStates[k].Confirmed;
        qToLittleEndian<qint32>(m.QuestionStates[k].ElapsedMs, at + 4);
        qToLittleEndian<qint32>(m.QuestionStates[k].LimitMs, at + 8);
    }
    w.raw(states, sizeof states);
    for (int q = 1; q <= MaxQuestions; ++q)
        w.raw(&m.ChoiceMarks[q][1], MaxOptions);
    w.raw(&m.TrueFalseAnswers[1], MaxQuestions);
    for (int q = 1; q <= MaxQuestions; ++q)
        w.raw(&m.OrderAnswers[q][1], MaxItems);
    for (int q = 1; q <= MaxQuestions; ++q)
        for (int j = 1; j <= MaxKeywords; ++j)
            w.text(m.KeywordAnswers[q][j].Parola);
    return w.ok();
}

bool SaveAnswersFile(const QString& path, const TAnswersHead& head, const TTestModel& model) {
    // The answers are the student's work: a save that returns true must survive a power cut.
    QByteArray bytes;
    bytes.reserve(EmptyAnswersFileSize + 1024);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    errno = 0;
    const bool saved = WriteAnswers(buffer, head, model) && ReplaceFileDurably(path, bytes);
    LogSaveOutcome(path, saved, errno);
    return saved;
}

bool SaveAnswersFile() {
    const TSharedState& s = Shared();
    TAnswersHead head;
    head.TestFinished = s.TestFinished;
    head.CurrentQuestion = s.CurrentQuestion;
    head.TodayText = s.TodayText.get();
    head.TestHeaderByte = Test().TestHeaderByte;
    head.CandidateName = s.CandidateName.get();
    head.ClientId = s.ClientId.get();
    return SaveAnswersFile(s.AnswersFilePath.get(), head, Test());
}

bool ReadAnswers(QIODevice& device, TAnswersHead& head, int& itemsRead, TTestModel& m) {
    // Every item is checked before it is taken: a value that fails leaves the model as it was
    // (the load values) and ends the reading like a short file.
    TFieldReader r(device);
    itemsRead = 0;
    uint8_t finished = 0;
    if (!r.byte(finished) || !IsFlag(finished))
        return false;
    head.TestFinished = finished != 0;
    ++itemsRead;
    uint8_t current = 0;
    if (!r.byte(current) || !IsQuestionOf(m, current))
        return false;
    head.CurrentQuestion = current;
    ++itemsRead;
    if (!r.text(head.TodayText))
        return false;
    ++itemsRead;
    if (!r.byte(head.TestHeaderByte))
        return false;
    ++itemsRead;
    if (!r.text(head.CandidateName))
        return false;
    ++itemsRead;
    if (NameSelectsAltTiming(head.CandidateName, m.AltTimingKey)) {
        m.Timed = m.AltTimed;
        m.TimeUnitSec = m.AltTimeUnitSec;
    }
    if (!r.text(head.ClientId))
        return false;
    ++itemsRead;

    uchar states[StatesBlockSize];
    if (!r.raw(reinterpret_cast<char*>(states), sizeof states) || !StatesInRange(states))
        return false;
    for (int k = 1; k <= MaxQuestions; ++k) {
        const uchar* at = states + 12 * (k - 1);
        TQuestionState& state = m.QuestionStates[k];
        state.Done = at[0];
        state.Confirmed = at[1];
        state.ElapsedMs = qFromLittleEndian<qint32>(at + 4);
        state.LimitMs = qFromLittleEndian<qint32>(at + 8);
    }
    ++itemsRead;
    uint8_t marks[MarksBlockSize];
    if (!r.raw(reinterpret_cast<char*>(marks), sizeof marks) || !AllFlags(marks, sizeof marks))
        return false;
    for (int q = 1; q <= MaxQuestions; ++q)
        std::copy_n(marks + MaxOptions * (q - 1), MaxOptions, &m.ChoiceMarks[q][1]);
    ++itemsRead;
    uint8_t trueFalse[MaxQuestions];
    if (!r.raw(reinterpret_cast<char*>(trueFalse), sizeof trueFalse) || !AllFlags(trueFalse, sizeof trueFalse))
        return false;
    std::copy_n(trueFalse, MaxQuestions, &m.TrueFalseAnswers[1]);
    ++itemsRead;
    uint8_t order[OrderBlockSize];
    if (!r.raw(reinterpret_cast<char*>(order), sizeof order) || !OrderInRange(m, order))
        return false;
    for (int q = 1; q <= MaxQuestions; ++q)
        std::copy_n(order + MaxItems * (q - 1), MaxItems, &m.OrderAnswers[q][1]);
    ++itemsRead;
    for (int q = 1; q <= MaxQuestions; ++q)
        for (int j = 1; j <= MaxKeywords; ++j)
            if (!r.text(m.KeywordAnswers[q][j].Parola))
                return false;
    ++itemsRead;
    return true;
}

bool ReadAnswersFile(const QString& path, TAnswersHead& head, int& itemsRead, TTestModel& model) {
    itemsRead = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadAnswers(file, head, itemsRead, model);
}

bool ReadAnswersFile() {
    TSharedState& s = Shared();
    TAnswersHead head;
    int itemsRead = 0;
    const bool ok = ReadAnswersFile(s.AnswersFilePath.get(), head, itemsRead, Test());
    // Items read before a failure keep the values read; the workstation keeps its own ClientId.
    if (itemsRead >= 1)
        s.TestFinished = head.TestFinished;
    if (itemsRead >= 2)
        s.CurrentQuestion = head.CurrentQuestion;
    if (itemsRead >= 3)
        s.TodayText.set(head.TodayText);
    if (itemsRead >= 5)
        s.CandidateName.set(head.CandidateName);
    return ok;
}

bool SaveHistoryFile(const QString& path, const TTestModel& m) {
    QByteArray text;
    const auto line = [&text](int32_t v) { text += QByteArray::number(v) + "\r\n"; };
    if (m.WholeTestTimed)
        line(m.QuestionStates[0].ElapsedMs);
    else
        for (int k = 1; k <= std::min<int>(m.QuestionCount, MaxQuestions); ++k)
            line(m.QuestionStates[k].ElapsedMs);
    // Atomic, without waiting for the folder to reach the disk: it is rewritten every 30 s, so a
    // power cut costs at most the last rewrite, 30 s of counted time, never an answer.
    return CommitWhole(path, [&](QIODevice& d) { return d.write(text) == text.size(); });
}

bool SaveHistoryFile() { return SaveHistoryFile(Shared().HistoryFilePath.get(), Test()); }

bool ReadHistoryFile(const QString& path, TTestModel& m) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const int lines = m.WholeTestTimed ? 1 : MaxQuestions;
    for (int n = 1; n <= lines && !file.atEnd(); ++n) {
        // No number needs more than a few characters; a longer line is not one.
        const QByteArray line = file.readLine(64).trimmed();
        bool ok = false;
        const int32_t value = line.toInt(&ok); // refuses what int32 cannot hold
        if (!ok || value < 0)
            return false;
        m.QuestionStates[m.WholeTestTimed ? 0 : n].ElapsedMs = value;
    }
    return true;
}

bool ReadHistoryFile() { return ReadHistoryFile(Shared().HistoryFilePath.get(), Test()); }
