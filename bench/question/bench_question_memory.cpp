// The memory of a whole test of 200 questions (every kind, some with a question picture, some with
// equations) walked through the real window, each question confirmed with Validate, against the
// same 200 questions shown one after the other by a bare QTextBrowser and a QLabel for the picture.
// Each walk runs in a fresh process of this program and samples its resident memory (VmRSS) and
// the heap in use (malloc) after each question is painted, with counts of the window's objects;
// the growth from question 10 to question 200 is compared with the pictures of one question.
//   bench_question_memory            (both walks, then the comparison)
//   bench_question_memory --walk window|bare   (one walk: a line per question)
#include "QuestionBench.h"

#include "window/FormDom.h"
#include "questions/QuestionPages.h"
#include "dialogs/ScriptedDialogs.h"
#include "questions/TestScreen.h"
#include "base/SharedState.h"
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVariantAnimation>

#include <cstdio>
#include <map>
#include <string>

using namespace QuestionBench;

namespace {

// Positions 1 to Questions are walked, sampled and compared. QuestionOrder is indexed by position,
// and QuestionCount stores the count as a uint8_t, so the value must fit in a byte.
constexpr int Questions = MaxQuestions;

// The variant is k * 10 + n, and the slots use n from 0 to 8, so no two equations collide.
// Question 3, for example, gets variants 30 and 31 in its text and 32 to 34 in its options, and
// none of these reaches question 4's 40.
QString Eq(int k, int n) {
    return EquationText(FormulaPicture(k * 10 + n));
}

// Every kind in turn; equations in every third question, a photograph in every fourth.
std::unique_ptr<TTestModel> WholeTest() {
    // The branches below assume the kind constants run single and multi choice, then true/false,
    // then ordering and matching, then completion. The formula kind = (k - 1) % 6 cycles through
    // them. Question 12, for example, has kind 5 (completion), carries equations because 12 % 3 ==
    // 0, and carries photo 12 % 5 = 2 because 12 % 4 == 0.
    auto m = std::make_unique<TTestModel>();
    m->AltTimingKey = QStringLiteral("000");
    m->TestSubject = QStringLiteral("Science");
    m->TestTeacher = QStringLiteral("Bianchi");
    m->TestClass = QStringLiteral("3B");
    m->ShowResult = true;
    // Five JPEGs are made once and reused by k % 5, so several questions carry the same photo
    // bytes.
    QList<QByteArray> photos;
    for (int p = 0; p < 5; ++p)
        photos << PhotoFile(640, 480, p);
    // The phrase is repeated 1 + k % 3 times, one to three copies, so the question texts vary in
    // length.
    const QString words = QStringLiteral(" with some words of explanation, <B>bold</B> where it matters");
    for (int k = 1; k <= Questions; ++k) {
        const int kind = (k - 1) % 6;
        const bool equations = k % 3 == 0;
        const QByteArray picture = k % 4 == 0 ? photos.at(k % 5) : QByteArray();
        const QString text =
            QStringLiteral("Question %1").arg(k) + words.repeated(1 + k % 3) +
            (equations ? QStringLiteral(": ") + Eq(k, 0) + QStringLiteral(" and ") + Eq(k, 1) : QString());
        if (kind <= KindMultiChoice) {
            // Each kind keeps its own 1-based counter, so the index i is local to the kind.
            // QuestionOrder[k] pairs it with the kind, which is how the position reaches the
            // stored question.
            const int i = ++m->ChoiceCount;
            if (kind == KindMultiChoice)
                ++m->MultiChoiceCount;
            m->ChoiceQuestions[i] = {
                QStringLiteral("t"), text, kind == KindMultiChoice, 5, 2, picture, false};
            // AnswerOrder reverses the options, so slot 1 on the page shows option 5. Only options
            // 1 to 3 carry an equation, with variants k*10+2 to k*10+4.
            for (int a = 1; a <= 5; ++a) {
                const QString option = QStringLiteral("Option %1 of question %2").arg(a).arg(k) +
                                       (equations && a <= 3 ? QStringLiteral(" ") + Eq(k, 1 + a) : QString());
                m->ChoiceAnswers[i][a] = {option, a == 2, false};
                m->AnswerOrder[i][a] = uint8_t(6 - a);
            }
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        } else if (kind == KindTrueFalse) {
            const int i = ++m->TrueFalseCount;
            m->TrueFalseQuestions[i] = {QStringLiteral("t"), text, true, 1, picture, false};
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        } else if (kind <= KindMatching) {
            const int i = ++m->OrderCount;
            m->OrderQuestions[i] = {QStringLiteral("t"), text, kind == KindMatching, 6, 3, picture, false};
            // ItemPermutation reverses the right-hand column, so row 1 pairs Left k.1 with Right
            // k.6. Only the right items 1 and 2 carry equations, with variants k*10+6 and k*10+7.
            for (int j = 1; j <= 6; ++j) {
                const QString right = QStringLiteral("Right %1.%2").arg(k).arg(j) +
                                      (equations && j <= 2 ? QStringLiteral(" ") + Eq(k, 5 + j) : QString());
                m->OrderItems[i][j] = {QStringLiteral("Left %1.%2").arg(k).arg(j), false, right, false};
                m->ItemPermutation[i][j] = uint8_t(7 - j);
            }
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        } else {
            const int i = ++m->TxtCount;
            // Each completion text marks three keywords with HI tags, word1 to word3. The window
            // walk types these with FillKeywords before it confirms.
            QString comp = QStringLiteral("The completion text of question %1").arg(k) + words;
            for (int j = 1; j <= 3; ++j) {
                m->CompletionKeywords[i][j] = {QStringLiteral("word%1").arg(j), uint16_t(j)};
                comp += QStringLiteral(" then <HI>word%1</HI>").arg(j);
            }
            if (equations)
                comp += QStringLiteral(" so that ") + Eq(k, 8);
            m->CompletionQuestions[i] = {QStringLiteral("t"), text, comp, 3, 2, picture, false, false};
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        }
    }
    // The count is set once every position has been filled.
    m->QuestionCount = uint8_t(Questions);
    return m;
}

// The texts of position k in the order its page shows them.
QStringList TextsOf(const TTestModel& m, int k) {
    // This function rebuilds, for the bare walk, the texts a page shows, in page order. It reads
    // the same AnswerOrder and ItemPermutation tables that WholeTest filled.
    const int i = m.QuestionOrder[k].Index;
    switch (m.QuestionOrder[k].Kind) {
    case KindSingleChoice:
    case KindMultiChoice: {
        QStringList texts{m.ChoiceQuestions[i].Testo};
        // The loop runs over slots, not over answers. Slot s shows the answer AnswerOrder[i][s],
        // so with WholeTest's tables slot 1 shows answer 5.
        for (int s = 1; s <= m.ChoiceQuestions[i].NumRisp; ++s)
            texts << m.ChoiceAnswers[i][m.AnswerOrder[i][s]].Testo;
        return texts;
    }
    case KindTrueFalse:
        return {m.TrueFalseQuestions[i].Testo};
    case KindOrdering:
    case KindMatching: {
        QStringList texts{m.OrderQuestions[i].Testo};
        for (int j = 1; j <= m.OrderQuestions[i].NItemsOrd; ++j)
            texts << m.OrderItems[i][j].Item_A << m.OrderItems[i][m.ItemPermutation[i][j]].Item_B;
        return texts;
    }
    default:
        // Every kind not matched above is treated as a completion question, which has two texts:
        // the question and the completion text.
        return {m.CompletionQuestions[i].Testo, m.CompletionQuestions[i].TestoComp};
    }
}

// This returns the question's picture file. The array is empty when the question has none, which
// is the case wherever k % 4 != 0.
QByteArray PictureOf(const TTestModel& m, int k) {
    const int i = m.QuestionOrder[k].Index;
    switch (m.QuestionOrder[k].Kind) {
    case KindSingleChoice:
    case KindMultiChoice:
        return m.ChoiceQuestions[i].Immag;
    case KindTrueFalse:
        return m.TrueFalseQuestions[i].Immag;
    case KindOrdering:
    case KindMatching:
        return m.OrderQuestions[i].Immag;
    default:
        return m.CompletionQuestions[i].Immag;
    }
}

// One sample is taken after a question is painted. The bare walk fills only RssKiB, Heap, Pictures
// and Objects; the other fields stay 0.
struct TSample {
    long RssKiB = 0;
    long long Heap = 0;
    long long Pictures = 0; // decoded bytes of the pictures of the question shown
    int Objects = 0, Animations = 0, Effects = 0, StoreCount = 0, StripCells = 0, GridRows = 0;
};

// A line holds eleven space-separated fields, led by "S" and k, which is exactly what RunWalk's
// parser expects. It is flushed at once because stdout is a pipe to the parent, and stdio buffers
// a pipe fully.
void PrintSample(int k, const TSample& s) {
    std::printf("S %d %ld %lld %lld %d %d %d %d %d %d\n", k, s.RssKiB, s.Heap, s.Pictures, s.Objects,
                s.Animations, s.Effects, s.StoreCount, s.StripCells, s.GridRows);
    std::fflush(stdout);
}

// Idle time of the event loop: queued calls, deferred deletions.
void Settle() {
    // processEvents alone does not run the deletions posted at this loop level. The explicit
    // DeferredDelete pass removes the objects queued with deleteLater before counting, so objects
    // already on their way out are not counted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int WalkWindow() {
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_question_memory_files");
    if (!UseFolders(folder))
        return 1;
    auto model = WholeTest();
    TWindowRun run;
    if (!run.Open(*model, QStringLiteral("0A1B2C3D")))
        return 1;
    model.reset(); // the window has its own copy, loaded from the file
    TTestScreen& screen = run.Screen();
    for (int k = 1; k <= Questions; ++k) {
        // Each Validate must advance exactly one position. Any other question on screen stops the
        // walk, and the parent then rejects the whole run because the exit code is 1.
        if (run.Current() != k) {
            std::fprintf(stderr, "question %d is shown instead of %d\n", run.Current(), k);
            return 1;
        }
        // The window is painted and the loop settled before sampling, so every sample is taken at
        // the same point of a question's life.
        PaintWhole(&run.Window());
        Settle();
        TSample s;
        s.RssKiB = ResidentKiB();
        s.Heap = qint64(HeapInUse());
        // Pictures adds the decoded equation images of the store to the photo label's image when
        // that label is visible. The comparison later subtracts this figure as memory that the
        // question on screen explains.
        const TPictureStore& store = screen.Equations();
        for (const QString& name : store.names())
            s.Pictures += store.picture(name).sizeInBytes();
        const auto* picture = screen.findChild<QLabel*>(QStringLiteral("ImageIMG"));
        if (picture->isVisible())
            s.Pictures += picture->pixmap().toImage().sizeInBytes();
        s.Objects = int(run.Window().findChildren<QObject*>().size());
        s.Animations = int(run.Window().findChildren<QAbstractAnimation*>().size());
        s.Effects = int(run.Window().findChildren<QGraphicsEffect*>().size());
        s.StoreCount = store.EquationCount();
        s.StripCells = screen.findChild<QTableWidget*>(QStringLiteral("TMSFMXGridDomande"))->columnCount();
        s.GridRows = screen.findChild<QTableView*>(QStringLiteral("TMSFMXGridAO"))->model()->rowCount();
        PrintSample(k, s);

        // On the completion page the keywords are typed first. Any box still open after Validate
        // fails the walk and prints that box's text.
        const auto* pages = screen.findChild<QStackedWidget*>(QStringLiteral("PageControlDomande"));
        if (pages->currentWidget() == screen.findChild<TPageCOM*>(QStringLiteral("TabSheetCOM")))
            run.FillKeywords();
        if (!run.OpenConfirmCard()) {
            std::fprintf(stderr, "the confirm card does not open on question %d\n", k);
            return 1;
        }
        run.ClickValidate();
        if (run.Dialogs().OpenCount() != 0) {
            std::fprintf(stderr, "a box is open after question %d: %s\n", k,
                         qPrintable(run.Dialogs().Last()->Text));
            return 1;
        }
    }
    // A last paint is done after the final Validate, which leaves the window on whatever follows
    // the last question.
    PaintWhole(&run.Window());
    QDir(folder).removeRecursively();
    return 0;
}

// The bare walk builds the same rich text through PrepareDisplayText and DisplayMarkupToRichText,
// one paragraph per text. A fresh store is used for each question, so only the current question's
// pictures exist in the process.
int WalkBare() {
    auto model = WholeTest();
    TBareDisplay display;
    QLabel picture;
    // The label is sized to the photos' 640 x 480 and exposed before the loop, so every paint
    // covers the same area.
    picture.resize(640, 480);
    picture.show();
    WaitExposed(&picture);
    for (int k = 1; k <= Questions; ++k) {
        TBareQuestion q;
        TPictureStore store;
        for (const QString& text : TextsOf(*model, k))
            q.RichText += QStringLiteral("<p>") + DisplayMarkupToRichText(PrepareDisplayText(text, store)) +
                          QStringLiteral("</p>");
        q.PictureNames = store.names();
        TSample s;
        for (const QString& name : q.PictureNames) {
            q.Pictures << store.picture(name);
            s.Pictures += q.Pictures.back().sizeInBytes();
        }
        // The store and the decoded-picture cache are emptied before Show, so q.Pictures holds the
        // only copies that remain.
        store.clear();
        ForgetDecodedPictures(); // a bare display keeps no picture from one question to the next
        display.Show(q);
        const QByteArray photo = PictureOf(*model, k);
        // Clearing the label when a question has no photo releases the previous question's pixmap
        // instead of leaving it shown.
        if (photo.isEmpty()) {
            picture.clear();
        } else {
            const QImage decoded = QImage::fromData(photo);
            picture.setPixmap(QPixmap::fromImage(decoded));
            s.Pictures += decoded.sizeInBytes();
        }
        PaintWhole(&picture);
        Settle();
        s.RssKiB = ResidentKiB();
        s.Heap = qint64(HeapInUse());
        // Only the browser's own objects are counted here; the label is not.
        s.Objects = int(display.Browser()->findChildren<QObject*>().size());
        PrintSample(k, s);
    }
    return 0;
}

// --- the comparison, in the parent process

std::map<int, TSample> RunWalk(const QString& which, QString& error) {
    // The program runs itself with --walk, forwards the child's stderr, and waits up to 600000 ms.
    // A timeout, a crash or a nonzero exit discards all output. Lines that are not samples are
    // skipped, and a repeated k overwrites the earlier sample. A count other than Questions sets
    // the error, but the samples are still returned.
    std::map<int, TSample> samples;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--walk"), which});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        error = QStringLiteral("the %1 walk failed").arg(which);
        return {};
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 11 || f[0] != "S")
            continue;
        TSample s;
        s.RssKiB = f[2].toLong();
        s.Heap = f[3].toLongLong();
        s.Pictures = f[4].toLongLong();
        s.Objects = f[5].toInt();
        s.Animations = f[6].toInt();
        s.Effects = f[7].toInt();
        s.StoreCount = f[8].toInt();
        s.StripCells = f[9].toInt();
        s.GridRows = f[10].toInt();
        samples[f[1].toInt()] = s;
    }
    if (int(samples.size()) != Questions)
        error = QStringLiteral("the %1 walk gave %2 samples").arg(which).arg(samples.size());
    return samples;
}

// The conversion divides by 1048576, so 3145728 bytes give 3.00.
double MiB(double bytes) {
    return bytes / (1 << 20);
}

} // namespace

int main(int argc, char** argv) {
    UseOffscreenScreen();
    // A walk paints widgets and needs a QApplication, while the parent paints nothing and only
    // runs children. An unknown walk name returns 2, which the parent treats as a failure.
    if (argc == 3 && std::string(argv[1]) == "--walk") {
        QApplication app(argc, argv);
        const std::string which = argv[2];
        return which == "window" ? WalkWindow() : which == "bare" ? WalkBare() : 2;
    }
    QCoreApplication app(argc, argv);
    QString error;
    const std::map<int, TSample> window = RunWalk(QStringLiteral("window"), error);
    // The bare walk runs only if the window walk gave no error.
    const std::map<int, TSample> bare =
        error.isEmpty() ? RunWalk(QStringLiteral("bare"), error) : std::map<int, TSample>();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The allowance is the largest decoded-picture total of any single question in the window
    // walk.
    long long allowance = 0;
    for (const auto& [k, s] : window)
        allowance = std::max(allowance, s.Pictures);
    std::printf(
        "a test of %d questions, every kind, equations (200x60 PNG) in every third, a 640x480 JPEG in every\n"
        "fourth; the window at 1000x700 confirms each question; samples after each question is painted\n",
        Questions);
    std::printf("%5s | %10s %10s %10s %8s %6s %5s | %10s %10s %10s\n", "", "window", "", "", "", "", "",
                "bare", "", "");
    std::printf("%5s | %10s %10s %10s %8s %6s %5s | %10s %10s %10s\n", "k", "VmRSS KiB", "heap KiB",
                "shown KiB", "objects", "anims", "effs", "VmRSS KiB", "heap KiB", "shown KiB");
    // The table shows question 1 and every tenth question.
    for (int k = 1; k <= Questions; ++k) {
        if (k != 1 && k % 10 != 0)
            continue;
        const TSample& w = window.at(k);
        const TSample& b = bare.at(k);
        std::printf("%5d | %10ld %10lld %10lld %8d %6d %5d | %10ld %10lld %10lld\n", k, w.RssKiB,
                    w.Heap / 1024, w.Pictures / 1024, w.Objects, w.Animations, w.Effects, b.RssKiB,
                    b.Heap / 1024, b.Pictures / 1024);
    }
    // Net of the pictures on screen: what the question shown explains is taken out, the rest must stay level.
    const auto slope = [](const std::map<int, TSample>& s, auto value) {
        // This is the least-squares slope of the value over k, from question 10 to the last:
        // (n·Σxy − Σx·Σy) / (n·Σx² − (Σx)²). A value that grows by exactly 2048 bytes per question
        // gives 2048.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int k = 10; k <= Questions; ++k) {
            const double x = k, y = value(s.at(k));
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        return (n * sxy - sx * sy) / (n * sxx - sx * sx);
    };
    const auto rssBytes = [](const TSample& t) { return t.RssKiB * 1024.0; };
    const auto heapBytes = [](const TSample& t) { return double(t.Heap); };
    // Subtracting Pictures keeps a question that shows a photo or equations from reading as
    // growth.
    const auto netHeap = [](const TSample& t) { return double(t.Heap - t.Pictures); };
    const auto netRss = [](const TSample& t) { return t.RssKiB * 1024.0 - double(t.Pictures); };
    const int span = Questions - 10;
    // The report prints the change between the endpoints, with and without pictures, and the trend
    // of both. It returns the heap trend times span, for example 100 bytes per question × 190 =
    // 19000 bytes.
    const auto report = [&](const char* name, const std::map<int, TSample>& s) {
        const TSample& a = s.at(10);
        const TSample& b = s.at(Questions);
        std::printf("%s\n", name);
        std::printf("  question 10 to %d: VmRSS %+.2f MiB (%+.2f KiB a question), heap %+.2f MiB (%+.2f KiB "
                    "a question)\n",
                    Questions, MiB(rssBytes(b) - rssBytes(a)), (rssBytes(b) - rssBytes(a)) / 1024 / span,
                    MiB(heapBytes(b) - heapBytes(a)), (heapBytes(b) - heapBytes(a)) / 1024 / span);
        std::printf("  the same less the pictures of the question shown (%.2f MiB at 10, %.2f MiB at %d): "
                    "VmRSS %+.2f MiB, "
                    "heap %+.2f MiB\n",
                    MiB(double(a.Pictures)), MiB(double(b.Pictures)), Questions, MiB(netRss(b) - netRss(a)),
                    MiB(netHeap(b) - netHeap(a)));
        const double perQuestion = slope(s, netHeap);
        std::printf("  trend over questions 10 to %d, less the pictures shown: VmRSS %+.2f KiB, heap %+.2f "
                    "KiB a question "
                    "(%+.0f KiB over the %d)\n",
                    Questions, slope(s, netRss) / 1024, perQuestion / 1024, perQuestion * span / 1024, span);
        return perQuestion * span;
    };
    const double grownWindow = report("window:", window);
    const double grownBare = report("bare:", bare);
    // A level far below one equation picture a question: less than a fifth of one question's pictures in all.
    const double bound = double(allowance) / 5;
    std::printf("pictures of one question, decoded: at most %.2f MiB; bound for the trend over %d questions: "
                "%.0f KiB\n",
                MiB(double(allowance)), span, bound / 1024);
    // The verdict depends on the window's trend alone; the bare trend is printed only to compare.
    std::printf("window trend / bare trend: %+.0f KiB against %+.0f KiB; the window's memory %s\n",
                grownWindow / 1024, grownBare / 1024,
                grownWindow <= bound ? "stays flat" : "GROWS from question to question");
    // This is a '|'-separated row giving the window trend over the bound, to compare with 1.00. A
    // trend that falls gives a negative ratio.
    std::printf("ROW|%d questions walked: memory trend less the pictures shown / bound|%+.0f KiB (bare %+.0f KiB), "
                "bound %.0f KiB|one run|%.2f|1.00\n",
                Questions, grownWindow / 1024, grownBare / 1024, bound / 1024, grownWindow / bound);
    // Equal object, animation and effect counts at both ends show that no widget piles up from one
    // question to the next.
    std::printf("window objects at question 10 and %d: %d and %d; animations %d and %d; effects %d and %d\n",
                Questions, window.at(10).Objects, window.at(Questions).Objects, window.at(10).Animations,
                window.at(Questions).Animations, window.at(10).Effects, window.at(Questions).Effects);
    return 0;
}
