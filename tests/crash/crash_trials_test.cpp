// Crash trials: the crash driver answers a test through the real window and is killed with SIGKILL
// at random moments, often in the middle of a save. After each kill the answers file must read
// whole and hold the state the driver announced last, or the one before when the save in course
// had not landed: never a torn file, never an older state (a confirmed answer lost). Some trials
// then resume the test through the recovery against a class server and check the screen reopens
// where the file says. QORV_CRASH_TRIALS sets the count (80 by default), QORV_CRASH_SEED the seed.
#include "CrashState.h"

#include "../e2e/FakeClassServer.h"
#include "../gui/WindowFixture.h"

#include "cards/OverlayPanels.h"
#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "questions/TestScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "content/TestFileWriter.h"
#include "content/TestLoader.h"
#include "run/AnswersFile.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 8; // 48 questions

int TrialCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QORV_CRASH_TRIALS", &ok);
    return ok && n > 0 ? n : 80;
}

// What the driver printed up to its death.
struct TAnnounced {
    QList<QByteArray> Wants{"-"}; // the trial removed the file before starting it
    bool LastSaved = true;
    QByteArray Unexpected; // a line that is neither an announcement nor a save
};

TAnnounced Parse(const QByteArray& output) {
    TAnnounced a;
    const QList<QByteArray> lines = output.split('\n');
    // The last element follows the last line end: empty, or a line the kill cut short.
    for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        if (line.startsWith("want ")) {
            a.Wants.append(line.split(' ').value(1));
            a.LastSaved = false;
        } else if (line.startsWith("saved ")) {
            a.LastSaved = true;
        } else if (line != "ready" && a.Unexpected.isEmpty()) {
            a.Unexpected = line;
        }
    }
    return a;
}

class TCrashTrials : public TWindowFixture {
protected:
    void SetUp() override {
        FServer = std::make_unique<TFakeClassServer>([](TFakeClassServer::TSession& s, const std::string& line) {
            if (CommandOf(line) == "CONN")
                s.send("TESTDISP\n");
        });
        ASSERT_TRUE(FServer->listening());
        Shared().TestCode.set(CrashTestCode);
        RecomputeTestFilePaths();
        ASSERT_TRUE(SaveTestFile(Shared().TestFilePath.get(), *CrashTest(Rounds)));
        FAnswers = Shared().AnswersFilePath.get();
    }

    // The test as the reader of the answers takes it: loaded from its file first.
    static std::unique_ptr<TTestModel> Loaded() {
        auto m = std::make_unique<TTestModel>();
        QFile f(Shared().TestFilePath.get());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && LoadTestFile(f, CrashCandidate, *m));
        return m;
    }

    // The hash of the state in the answers file, "-" when there is none, empty when it is damaged:
    // unreadable, or bytes that are not exactly what its values write.
    QByteArray FileState(TAnswersHead& head, TTestModel& model) const {
        if (!QFile::exists(FAnswers))
            return "-";
        int items = 0;
        if (!ReadAnswersFile(FAnswers, head, items, model))
            return {};
        QByteArray again;
        QBuffer buffer(&again);
        buffer.open(QIODevice::WriteOnly);
        if (!WriteAnswers(buffer, head, model) || again != ReadWholeFile(FAnswers))
            return {};
        return StateHash(head, model);
    }

    // Only the files of the test beside it; temporary files of a killed save may stay, under names
    // no reader takes for the answers.
    int CheckWorkFolder() const {
        int temporary = 0;
        const QString answersName = CrashTestCode + QStringLiteral(".qvry");
        for (const QFileInfo& f : QDir(Shared().WorkFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString n = f.fileName();
            if (n == answersName) {
                EXPECT_TRUE(f.isFile());
            } else if (n.startsWith(answersName + u'.') && n.endsWith(QStringLiteral(".tmp"))) {
                ++temporary;
            } else {
                EXPECT_TRUE(n == CrashTestCode + QStringLiteral(".qvty") || n == CrashTestCode + QStringLiteral(".qvhy"))
                    << "unexpected file " << n.toStdString();
            }
        }
        return temporary;
    }

    // Runs the driver and kills it after `delayMs` of its work; its whole output.
    QByteArray RunAndKill(quint32 seed, const QString& mode, int delayMs) {
        QProcess p;
        // Its warnings only matter when it fails.
        p.setStandardErrorFile(FFolders.root() + QStringLiteral("driver.log"));
        p.start(QStringLiteral(QORV_CRASH_DRIVER_PATH),
                {FFolders.root(), QString::number(seed), mode});
        EXPECT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("ready\n") && p.state() == QProcess::Running && clock.elapsed() < 30000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("ready\n")) << out.toStdString();
        // The pipe is drained while waiting, so the driver never blocks on it.
        clock.restart();
        while (clock.elapsed() < delayMs && p.state() == QProcess::Running) {
            p.waitForReadyRead(std::max<int>(1, delayMs - int(clock.elapsed())));
            out += p.readAllStandardOutput();
        }
        EXPECT_EQ(p.state(), QProcess::Running) << "the driver ended by itself:\n" << out.right(2000).toStdString()
                                                << ReadWholeFile(FFolders.root() + QStringLiteral("driver.log")).right(2000).toStdString();
        p.kill();
        p.waitForFinished(10000);
        return out + p.readAllStandardOutput();
    }

    // The window connected to the server, on the welcome panel, the recovery enabled.
    TFormDom& Connected() {
        TFormDom& w = Open(0);
        w.show();
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QString::number(FServer->port()));
        w.LaunchConnThread();
        auto* recover = WelcomeControl<QPushButton>(QStringLiteral("ButtonRiinvia"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return recover->isEnabled(); }, 5000));
        return w;
    }

    // Resumes the killed test and checks the screen against the file: the first untreated question,
    // the count, the strip, the answers in the model and the one on screen.
    void Resume(const TAnswersHead& head, const TTestModel& file) {
        TFormDom& w = Connected();
        QTest::mouseClick(WelcomeControl<QPushButton>(QStringLiteral("ButtonRiinvia")), Qt::LeftButton);
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        ASSERT_TRUE(FDialogs.AnswerInput(true, CrashTestCode));
        ASSERT_TRUE(FDialogs.Last());
        ASSERT_EQ(FDialogs.Last()->Text, FormatText(Tx().MsgAskFinish, {CrashTestCode, CrashCandidate, head.TodayText}));
        FDialogs.AnswerMessage(TDialogResult::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(!FindIn<QStackedWidget>(w.TestScreen(), "PageControlDomande")->isHidden(),
                                 5000);

        const int count = file.QuestionCount;
        int first = 0, done = 0;
        for (int k = count; k >= 1; --k) {
            done += file.QuestionStates[k].Done;
            if (!file.QuestionStates[k].Done)
                first = k;
        }
        const int k = Shared().CurrentQuestion;
        EXPECT_EQ(k, first);
        EXPECT_EQ(int(Shared().AnsweredCount), done);
        EXPECT_EQ(AnswersText(::Test()), AnswersText(file));
        QTableWidget* strip = FindIn<QTableWidget>(w.TestScreen(), "TMSFMXGridDomande");
        for (int c = 1; c <= count; ++c) {
            const TQuestionState& q = file.QuestionStates[c];
            const QColor look = q.Done ? (q.Confirmed ? Palette::Confirmed : Palette::Skipped)
                                       : (c == first ? Palette::LightGrey : Palette::Grey);
            EXPECT_EQ(strip->item(0, c - 1)->background().color(), look) << "question " << c;
        }
        // The stored answer of the question on screen is what the page shows.
        const int i = file.QuestionOrder[first].Index;
        TTestScreen* t = w.TestScreen();
        switch (file.QuestionOrder[first].Kind) {
        case KindSingleChoice: {
            bool any = false;
            for (int s = 1; s <= MaxOptions; ++s)
                any = any || file.ChoiceMarks[i][s];
            for (int s = 1; s <= file.ChoiceQuestions[i].NumRisp; ++s)
                EXPECT_EQ(RadioButtonRisp(t, s - 1)->isChecked(), any ? file.ChoiceMarks[i][s] == 1 : s == 1)
                    << "row " << s;
            break;
        }
        case KindMultiChoice:
            for (int s = 1; s <= file.ChoiceQuestions[i].NumRisp; ++s)
                EXPECT_EQ(SwitchRisp(t, s - 1)->isChecked(), file.ChoiceMarks[i][s] == 1) << "row " << s;
            break;
        case KindTrueFalse:
            EXPECT_EQ(FindIn<TMarkerButton>(t, "RadioButtonV")->isChecked(), file.TrueFalseAnswers[i] == 1);
            EXPECT_EQ(FindIn<TMarkerButton>(t, "RadioButtonF")->isChecked(), file.TrueFalseAnswers[i] == 0);
            break;
        case KindOrdering:
        case KindMatching: {
            const QStandardItemModel* grid = GridAOModel(t);
            ASSERT_EQ(grid->rowCount(), file.OrderQuestions[i].NItemsOrd);
            for (int r = 0; r < grid->rowCount(); ++r)
                EXPECT_EQ(grid->index(r, 1).data().toInt(), file.OrderAnswers[i][r + 1]) << "row " << r;
            break;
        }
        default:
            break;
        }
        Shared().CurrentQuestion = 0;
        FWindow.reset();
    }

    struct TTally {
        int Torn = 0, Lost = 0, MidSave = 0, Resumed = 0, Temporary = 0;
        std::vector<std::string> Faults;
    };

    // `trials` kills of the driver in `mode` ("tight" every fourth trial when mode is "gui"); every
    // fifth trial or so whose file holds a partly performed test is resumed when `resume`.
    TTally Trials(int trials, std::mt19937& rng, const QString& mode, bool resume) {
        TTally n;
        int sinceResume = 0;
        for (int trial = 1; trial <= trials; ++trial) {
            QFile::remove(FAnswers);
            const QString m = mode == QStringLiteral("gui") && trial % 4 == 0 ? QStringLiteral("tight") : mode;
            const int delayMs = 2 + int(rng() % 299);
            const QByteArray out = RunAndKill(rng(), m, delayMs);
            const TAnnounced a = Parse(out);
            EXPECT_TRUE(a.Unexpected.isEmpty()) << "trial " << trial << ": " << a.Unexpected.toStdString();

            TAnswersHead head;
            auto file = Loaded();
            const QByteArray state = FileState(head, *file);
            const QByteArray& last = a.Wants.back();
            const bool landed = state == last;
            const bool pending = !a.LastSaved && a.Wants.size() >= 2 && state == a.Wants[a.Wants.size() - 2];
            n.MidSave += !a.LastSaved;
            if (!landed && !pending) {
                const bool lost = !state.isEmpty() && a.Wants.contains(state);
                ++(lost ? n.Lost : n.Torn);
                n.Faults.push_back("trial " + std::to_string(trial) + " (" + m.toStdString() + ", " +
                                   std::to_string(delayMs) + " ms): file " +
                                   (state.isEmpty() ? std::string("damaged") : state.toStdString()) +
                                   (lost ? " (an older state)" : "") + ", announced last " + last.toStdString() +
                                   (a.LastSaved ? " (saved)" : " (saving)"));
            }
            n.Temporary = CheckWorkFolder();

            ++sinceResume;
            int done = 0;
            for (int k = 1; k <= file->QuestionCount; ++k)
                done += file->QuestionStates[k].Done;
            if (resume && sinceResume >= 5 && state.size() > 1 && !head.TestFinished && done > 0 &&
                done < file->QuestionCount) {
                SCOPED_TRACE("resumed after trial " + std::to_string(trial));
                Resume(head, *file);
                if (HasFatalFailure())
                    return n;
                ++n.Resumed;
                sinceResume = 0;
            }
        }
        return n;
    }

    std::unique_ptr<TFakeClassServer> FServer;
    QString FAnswers;
};

quint32 Seed() {
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QORV_CRASH_SEED", &seeded));
    return seeded ? seed : QRandomGenerator::global()->generate();
}

TEST_F(TCrashTrials, AKillAtAnyMomentLeavesTheAnnouncedStateWhole) {
    const int trials = TrialCount();
    const quint32 seed = Seed();
    std::cout << "crash trials: " << trials << " with QORV_CRASH_SEED=" << seed << std::endl;
    std::mt19937 rng(seed);
    QElapsedTimer clock;
    clock.start();
    const TTally n = Trials(trials, rng, QStringLiteral("gui"), true);
    std::cout << trials << " trials, " << n.Torn << " torn, " << n.Lost << " lost (" << n.MidSave
              << " killed between announcing a state and saving it, " << n.Resumed << " resumed, " << n.Temporary
              << " temporary files left) in " << clock.elapsed() / 1000.0 << " s" << std::endl;
    for (const std::string& f : n.Faults)
        ADD_FAILURE() << f;
    EXPECT_EQ(n.Torn, 0);
    EXPECT_EQ(n.Lost, 0);
    // The trials must have hit what they are for.
    EXPECT_GT(n.MidSave, 0);
    if (trials >= 10) {
        EXPECT_GT(n.Resumed, 0);
    }
}

// The trials see a fault when there is one: a file rewritten in place is caught torn.
TEST_F(TCrashTrials, ASaveInPlaceIsCaughtTorn) {
    const quint32 seed = Seed();
    std::mt19937 rng(seed);
    const TTally n = Trials(12, rng, QStringLiteral("inplace"), false);
    std::cout << "in place: 12 trials, " << n.Torn << " torn (QORV_CRASH_SEED=" << seed << ")" << std::endl;
    EXPECT_GT(n.Torn, 0);
    EXPECT_EQ(n.Lost, 0);
}

} // namespace
