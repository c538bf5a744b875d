// The last minute's blink: the CPU time the client's process spends per second of wall time while the
// time in the navigation bar blinks, in the real window running a whole-test-timed local test in its
// last minute (the warning closed, nothing over the question), as a share of one core.
// Side by side in the same run:
//   - the same window, the blink paused where it stands: what the screen costs when nothing moves;
//   - a bare QLabel of the same font in a window of its own, its colour animated alike (the same
//     animation: 1 s, white to orange and back, looping) through its palette: the least a blink costs;
//   - the same bare label given a one-line style sheet with the colour on every frame instead, as the
//     window's blink does: what a sheet costs per frame where no other sheet is in force.
// The clock's own tick (once a second) is stopped in all three: only the blink is measured. The CPU
// time is the process's, every thread, user and system (getrusage), over the wall time of each window
// of measurement; each round takes the four in a turning order.
//   bench_blink [rounds, default 6] [seconds per figure and round, default 3]
#include "QuestionBench.h"

#include "window/FormDom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVariantAnimation>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace QuestionBench;

namespace {

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The event loop runs for the time given; the answer is the share of one core used meanwhile, in %.
double CoreShareWhile(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double cpu0 = CpuSeconds();
    const TClock::time_point start = TClock::now();
    loop.exec();
    const double wall = MicrosSince(start) / 1e6;
    return 100.0 * (CpuSeconds() - cpu0) / wall;
}

// A one-round-per-sample series of shares (stored where TSeries keeps its samples).
void PrintShareRow(const char* figure, const std::string& detail, const TSeries& s, const char* goal) {
    std::printf("ROW|%s|%s|p10-p90 %.2f-%.2f|%.2f|%s\n", figure, detail.c_str(), Percentile(s.Micros, 0.1),
                Percentile(s.Micros, 0.9), s.Median(), goal);
}

} // namespace

int main(int argc, char** argv) {
    UseOffscreenScreen();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 100) : 6;
    const double seconds = argc > 2 ? std::clamp(QByteArray(argv[2]).toDouble(), 0.2, 60.0) : 3.0;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_blink_files");
    if (!UseFolders(folder)) {
        std::fprintf(stderr, "cannot make the folders under %s\n", qPrintable(folder));
        return 1;
    }

    // One question, the whole test timed at 62 s: two ticks bring the last minute.
    auto model = std::make_unique<TTestModel>();
    model->AltTimingKey = QStringLiteral("000");
    model->TestSubject = QStringLiteral("Mathematics");
    model->TestTeacher = QStringLiteral("Bianchi");
    model->TestClass = QStringLiteral("4A");
    model->Timed = true;
    model->WholeTestTimed = true;
    model->TestTimeSec = 62;
    model->ChoiceCount = 1;
    model->QuestionCount = 1;
    SetFiveEquationChoice(*model, 1, 1);
    model->QuestionOrder[1] = {1, KindSingleChoice};

    TWindowRun run;
    if (!run.Open(*model, QStringLiteral("0A1B2C3D"))) {
        std::fprintf(stderr, "the local test does not open\n");
        return 1;
    }
    TFormDom& window = run.Window();
    window.TimerDomandaTimer();
    window.TimerDomandaTimer();
    auto* ok = window.findChild<QAbstractButton*>(QStringLiteral("ButtonOKWarn"));
    auto* blink = window.findChild<QVariantAnimation*>(QStringLiteral("ColorAnimationTempo"));
    // The blink's own timer moves the time along the animation's curve; pausing it holds the blink.
    auto* pace = window.findChild<QTimer*>(QStringLiteral("TimerBlink"));
    if (!ok || !ok->isVisible() || !blink || !pace || !pace->isActive()) {
        std::fprintf(stderr, "the last minute did not come (warning %s, blink %s)\n", ok ? "found" : "missing",
                     blink ? "found" : "missing");
        return 1;
    }
    ok->click();
    FinishFades(&window);
    QCoreApplication::processEvents();
    auto* label = window.findChild<QLabel*>(QStringLiteral("LabelTempo"));
    auto* warning = window.findChild<QWidget*>(QStringLiteral("PanelWarningGlo"));
    if (!label || (warning && warning->isVisible())) {
        std::fprintf(stderr, "the warning did not close\n");
        return 1;
    }
    int frames = 0;
    QObject::connect(blink, &QVariantAnimation::valueChanged, [&frames] { ++frames; });

    // The bare label: the same text, font and animation, the colour through the palette.
    QWidget bareWindow;
    bareWindow.resize(label->size() + QSize(40, 20));
    bareWindow.setAutoFillBackground(true);
    QPalette dark = bareWindow.palette();
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    bareWindow.setPalette(dark);
    auto* bare = new QLabel(label->text(), &bareWindow);
    bare->setFont(label->font());
    bare->setAlignment(Qt::AlignCenter);
    bare->setGeometry(20, 10, label->width(), label->height());
    bool bareSheet = false;
    QVariantAnimation bareBlink;
    bareBlink.setDuration(blink->duration());
    bareBlink.setKeyValues(blink->keyValues());
    bareBlink.setLoopCount(-1);
    QObject::connect(&bareBlink, &QVariantAnimation::valueChanged, bare, [bare, &bareSheet](const QVariant& v) {
        if (bareSheet) {
            bare->setStyleSheet(QStringLiteral("color: %1;").arg(v.value<QColor>().name(QColor::HexArgb)));
            return;
        }
        QPalette p = bare->palette();
        p.setColor(QPalette::WindowText, v.value<QColor>());
        bare->setPalette(p);
    });
    bareWindow.show();
    WaitExposed(&bareWindow);
    bareBlink.start();
    bareBlink.pause();

    TSeries blinking{"window, blink running", {}};
    TSeries paused{"window, blink paused", {}};
    TSeries bareSeries{"bare label blinking (palette)", {}};
    TSeries bareSheetSeries{"bare label blinking (style sheet)", {}};
    TSeries blinkOwn{"blink's own (running - paused)", {}};
    TSeries frameRate{"blink frames per second", {}};
    const std::function<void()> sides[] = {
        [&] {
            pace->start();
            frames = 0;
            blinking.Micros.push_back(CoreShareWhile(seconds));
            frameRate.Micros.push_back(frames / seconds);
            pace->stop();
        },
        [&] { paused.Micros.push_back(CoreShareWhile(seconds)); },
        [&] {
            bareBlink.resume();
            bareSeries.Micros.push_back(CoreShareWhile(seconds));
            bareBlink.pause();
        },
        [&] {
            bareSheet = true;
            bareBlink.resume();
            bareSheetSeries.Micros.push_back(CoreShareWhile(seconds));
            bareBlink.pause();
            bareSheet = false;
            bare->setStyleSheet(QString());
        },
    };
    pace->stop();
    // A first pass of each, not counted: caches and the first polish of each look.
    for (const auto& side : sides)
        side();
    blinking.Micros.clear();
    paused.Micros.clear();
    bareSeries.Micros.clear();
    bareSheetSeries.Micros.clear();
    frameRate.Micros.clear();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 4; ++i)
            sides[(r + i) % 4]();
        blinkOwn.Micros.push_back(blinking.Micros.back() - paused.Micros.back());
    }

    std::printf("%d rounds of %.1f s per figure, platform %s; CPU of the process in %% of one core\n", rounds,
                seconds, qPrintable(QGuiApplication::platformName()));
    for (const TSeries* s : {&blinking, &paused, &blinkOwn, &bareSeries, &bareSheetSeries, &frameRate}) {
        std::printf("  %-34s median %6.2f  p10 %6.2f  p90 %6.2f\n", s->Name, s->Median(), Percentile(s->Micros, 0.1),
                    Percentile(s->Micros, 0.9));
    }
    char detail[400];
    std::snprintf(detail, sizeof detail,
                  "%% of a core: window in its last minute, blink on %.2f, paused %.2f (blink's own %.2f), "
                  "%.0f frames/s, %d x %.1f s, %s",
                  blinking.Median(), paused.Median(), blinkOwn.Median(), frameRate.Median(), rounds, seconds,
                  qPrintable(QGuiApplication::platformName()));
    PrintShareRow("Last minute's blink: client CPU, % of one core", detail, blinking, "1.00");
    std::snprintf(detail, sizeof detail, "%% of a core: a bare QLabel, same font and animation, palette colour");
    PrintShareRow("  bare label blinking alike (for comparison)", detail, bareSeries, "-");
    std::snprintf(detail, sizeof detail, "%% of a core: the same bare QLabel, a colour style sheet each frame");
    PrintShareRow("  bare label blinking through a style sheet", detail, bareSheetSeries, "-");
    return 0;
}
