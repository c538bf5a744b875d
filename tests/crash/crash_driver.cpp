// Runs a test through the real window, offscreen, for ever, so that the crash trials can kill it at
// any moment. Before each save it prints "want <hash> <what>": the hash of the answer state the save
// is about to write (StateHash); after it "saved <n>". "want -" announces the removal of the answers
// file that starts each run of the test. Output is flushed line by line: a line printed is a line the
// trials will read, even after a SIGKILL.
//
//   crash_driver <root folder> <seed> gui|tight|inplace
//
// gui: answers with the mouse and keyboard as a student would, choices drawn from the seed; after
// each save the file is read back and must hold exactly the state announced ("mismatch" otherwise,
// exit 3), so the announcements can be trusted. tight: the same saver called back to back with
// random states, so that most kills land inside a save. inplace: as tight, but the file is
// rewritten where it lies, as a careless saver would: the trials must see it torn.
#include "CrashState.h"

#include "window/FormDom.h"
#include "cards/OverlayPanels.h"
#include "dialogs/ScriptedDialogs.h"
#include "questions/TestScreen.h"
#include "questions/QuestionPages.h"
#include "base/SharedState.h"
#include "TestFolders.h"
#include "content/TestLoader.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

long GSaves = 0;

void Say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void Fail(const QByteArray& why, int code) {
    Say(why);
    std::exit(code);
}

void Want(const QByteArray& hash, const QByteArray& what) { Say("want " + hash + ' ' + what); }
void Saved() { Say("saved " + QByteArray::number(++GSaves)); }

void SetUpFolders(const QString& root) {
    LayOutTestFolders(root);
    Shared().TestCode.set(CrashTestCode);
    RecomputeTestFilePaths();
}

// The test as any reader loads it: the load values are where every answer starts.
std::unique_ptr<TTestModel> LoadedTest() {
    auto m = std::make_unique<TTestModel>();
    QFile f(Shared().TestFilePath.get());
    if (!f.open(QIODevice::ReadOnly) || !LoadTestFile(f, CrashCandidate, *m))
        Fail("no test file", 2);
    return m;
}

// A fresh run starts without answers.
void FreshStart() {
    Want("-", "fresh");
    QFile::remove(Shared().AnswersFilePath.get());
    Saved();
}

class TGuiRun {
public:
    TGuiRun(TScriptedDialogs& dialogs, std::mt19937& rng) : FDialogs(dialogs), FRng(rng) {}

    void Run(int cycle) {
        FreshStart();
        FExpected = LoadedTest();
        FWindow = std::make_unique<TFormDom>();
        FWindow->show();
        FWindow->ButtonRichiediClick();
        if (!FDialogs.AnswerInput(true, QStringLiteral("Rossi Mario")) || Shared().CurrentQuestion != 1)
            Fail("the test did not open", 2);
        // Time plays no part here: the timers must not change what a save writes.
        for (const char* name : {"TimerDomanda", "TimerRispondi"}) {
            auto* timer = FWindow->findChild<QTimer*>(QLatin1String(name));
            if (!timer)
                Fail(QByteArray("no timer ") + name, 2);
            timer->setInterval(3600 * 1000);
        }
        TAnswersHead head;
        head.CandidateName = CrashCandidate;
        const int count = FExpected->QuestionCount;
        for (int k = 1; k <= count; ++k) {
            if (Shared().CurrentQuestion != k)
                Fail("on question " + QByteArray::number(int(Shared().CurrentQuestion)) + " instead of " +
                         QByteArray::number(k), 2);
            const bool confirm = Draw(4) != 0;
            AnswerOnScreen(k, confirm);
            FExpected->QuestionStates[k].Done = 1;
            FExpected->QuestionStates[k].Confirmed = confirm ? 1 : 0;
            head.CurrentQuestion = uint8_t(k); // the save comes before the step to the next question
            head.TestFinished = k == count;
            const QByteArray what = 'c' + QByteArray::number(cycle) + 'q' + QByteArray::number(k) + (confirm ? 'C' : 'S');
            Want(StateHash(head, *FExpected), what);
            Press(confirm);
            Saved();
            CheckSaved(head);
            QCoreApplication::processEvents();
        }
        if (!FWindow->Esito()->isVisible())
            Fail("no result at the end", 2);
        Shared().CurrentQuestion = 0;
        FWindow.reset();
    }

private:
    int Draw(int n) { return int(FRng() % uint32_t(n)); }

    QWidget* Find(const QString& name) const {
        QWidget* w = FWindow->findChild<QWidget*>(name);
        if (!w || !w->isVisible() || !w->isEnabled())
            Fail("no usable control " + name.toUtf8(), 2);
        return w;
    }
    void Click(const QString& name) {
        QWidget* w = Find(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }

    void Press(bool confirm) {
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FWindow->TestScreen()->findChild<QPushButton*>(QStringLiteral("BitBtnRispondi")),
                          Qt::LeftButton);
        if (!FWindow->Conferma()->isVisible())
            Fail("no confirm card", 2);
        auto* button = FWindow->Conferma()->findChild<QPushButton*>(confirm ? QStringLiteral("ButtonConferma")
                                                                            : QStringLiteral("ButtonSalta"));
        if (!button)
            Fail("no confirm button", 2);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Puts a drawn answer on screen; what a confirm will store goes into the expected model. A skip
    // stores nothing, except keywords: the insert button writes them at once.
    void AnswerOnScreen(int k, bool confirm) {
        TTestModel& e = *FExpected;
        const int i = e.QuestionOrder[k].Index;
        static const char letters[] = "ABCDE";
        switch (e.QuestionOrder[k].Kind) {
        case KindSingleChoice: {
            const int n = e.ChoiceQuestions[i].NumRisp;
            const int row = 1 + Draw(n);
            Click(QStringLiteral("RadioButtonRisp") + QLatin1Char(letters[row - 1]));
            if (confirm)
                for (int s = 1; s <= MaxOptions; ++s)
                    e.ChoiceMarks[i][s] = s == row ? 1 : 0;
            break;
        }
        case KindMultiChoice: {
            const int n = e.ChoiceQuestions[i].NumRisp;
            auto marks = e.ChoiceMarks[i];
            for (int s = 1; s <= n; ++s)
                if (Draw(2)) {
                    Click(QStringLiteral("SwitchRisp") + QLatin1Char(letters[s - 1]));
                    marks[s] ^= 1;
                }
            if (confirm)
                e.ChoiceMarks[i] = marks;
            break;
        }
        case KindTrueFalse: {
            const bool yes = Draw(2);
            Click(yes ? QStringLiteral("RadioButtonV") : QStringLiteral("RadioButtonF"));
            if (confirm)
                e.TrueFalseAnswers[i] = yes ? 1 : 0;
            break;
        }
        case KindOrdering:
        case KindMatching: {
            const int n = e.OrderQuestions[i].NItemsOrd;
            std::vector<uint8_t> rows(e.OrderAnswers[i].begin() + 1, e.OrderAnswers[i].begin() + 1 + n);
            for (int moves = Draw(3); moves > 0; --moves) {
                const int from = Draw(n), to = Draw(n);
                MoveRow(from, to);
                const uint8_t item = rows[size_t(from)];
                rows.erase(rows.begin() + from);
                rows.insert(rows.begin() + to, item);
            }
            if (confirm)
                std::copy(rows.begin(), rows.end(), e.OrderAnswers[i].begin() + 1);
            break;
        }
        case KindCompletion: {
            // A confirm always has every keyword, so the keyword warning never stops the run.
            if (!confirm && Draw(2))
                break;
            static const char* words[] = {"heart", "blood", "lungs", "air", "brain"};
            const int n = e.CompletionQuestions[i].NParoleCOM;
            for (int j = 1; j <= n; ++j) {
                const QString word = QString::fromLatin1(words[Draw(5)]);
                FWindow->findChild<QLineEdit*>(QStringLiteral("EditParolaCOM%1").arg(j))->setText(word);
                e.KeywordAnswers[i][j].Parola = word;
            }
            Click(QStringLiteral("BitBtnInserisci"));
            break;
        }
        default:
            Fail("unknown kind", 2);
        }
    }

    // Row `from` of the item grid to `to` with Alt+Up / Alt+Down.
    void MoveRow(int from, int to) {
        QTableView* grid = FWindow->TestScreen()->findChild<QTableView*>(QStringLiteral("TMSFMXGridAO"));
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(from, 0));
        for (int r = from; r != to; r += (to > from ? 1 : -1))
            QTest::keyClick(grid, to > from ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
    }

    // The save just made holds the state announced: otherwise the announcements mean nothing.
    void CheckSaved(const TAnswersHead& expected) {
        auto back = LoadedTest();
        TAnswersHead head;
        int items = 0;
        if (!ReadAnswersFile(Shared().AnswersFilePath.get(), head, items, *back))
            Fail("mismatch: the file just saved does not read", 3);
        const QString want = StateText(expected, *FExpected), got = StateText(head, *back);
        if (want != got)
            Fail("mismatch: announced " + want.toUtf8() + " saved " + got.toUtf8(), 3);
    }

    TScriptedDialogs& FDialogs;
    std::mt19937& FRng;
    std::unique_ptr<TTestModel> FExpected;
    std::unique_ptr<TFormDom> FWindow;
};

// Truncates and writes in pieces, the way a save must not be made; a pause after each piece, as a
// slow disk gives, so that the kills find the file half written.
bool SaveInPlace(const QString& path, const TAnswersHead& head, const TTestModel& model) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QFile f(path);
    if (!WriteAnswers(buffer, head, model) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (qsizetype at = 0; at < bytes.size(); at += 1024) {
        if (f.write(bytes.mid(at, 1024)) < 0 || !f.flush())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// The saver back to back, each time with one question changed at random.
[[noreturn]] void TightRun(std::mt19937& rng, bool inPlace) {
    FreshStart();
    auto m = LoadedTest();
    const int count = m->QuestionCount;
    auto draw = [&rng](int n) { return int(rng() % uint32_t(n)); };
    TAnswersHead head;
    head.CandidateName = CrashCandidate;
    head.TodayText = QStringLiteral("24/05/2026");
    head.ClientId = Shared().ClientId.get();
    for (long round = 1;; ++round) {
        const int k = 1 + draw(count);
        const int i = m->QuestionOrder[k].Index;
        m->QuestionStates[k].Done = uint8_t(draw(3) != 0);
        m->QuestionStates[k].Confirmed = uint8_t(m->QuestionStates[k].Done && draw(2));
        switch (m->QuestionOrder[k].Kind) {
        case KindSingleChoice:
        case KindMultiChoice:
            for (int s = 1; s <= m->ChoiceQuestions[i].NumRisp; ++s)
                m->ChoiceMarks[i][s] = uint8_t(draw(2));
            break;
        case KindTrueFalse:
            m->TrueFalseAnswers[i] = uint8_t(draw(2));
            break;
        case KindOrdering:
        case KindMatching: {
            const int n = m->OrderQuestions[i].NItemsOrd;
            std::shuffle(m->OrderAnswers[i].begin() + 1, m->OrderAnswers[i].begin() + 1 + n, rng);
            break;
        }
        default:
            for (int j = 1; j <= m->CompletionQuestions[i].NParoleCOM; ++j)
                m->KeywordAnswers[i][j].Parola = draw(3) ? QStringLiteral("w%1").arg(round) : QString();
        }
        head.CurrentQuestion = uint8_t(1 + draw(count));
        head.TestFinished = draw(20) == 0;
        Want(StateHash(head, *m), 't' + QByteArray::number(round));
        const QString path = Shared().AnswersFilePath.get();
        if (!(inPlace ? SaveInPlace(path, head, *m) : SaveAnswersFile(path, head, *m)))
            Fail("save failed", 4);
        Saved();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: crash_driver <root folder> <seed> gui|tight|inplace\n", stderr);
        return 2;
    }
    QString root = QFile::decodeName(argv[1]);
    if (!root.endsWith(u'/'))
        root += u'/';
    SetUpFolders(root);
    std::mt19937 rng(uint32_t(std::strtoul(argv[2], nullptr, 10)));
    const QByteArray mode = argv[3];

    Profiles() = TTeacherProfiles{};
    Shared().AppCaption = QStringLiteral("Kalmiro Zentiqa CLIENT");
    Shared().ProductName = QStringLiteral("Zentiqa CLIENT");
    Shared().FileVersionText = QStringLiteral("6.0.5.0");
    Shared().CurrentLanguage = 0;
    LoadLanguageTexts(0);
    TScriptedDialogs dialogs;
    Say("ready");
    if (mode == "tight" || mode == "inplace")
        TightRun(rng, mode == "inplace");
    TGuiRun run(dialogs, rng);
    for (int cycle = 1;; ++cycle)
        run.Run(cycle);
}
