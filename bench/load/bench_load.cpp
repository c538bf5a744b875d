// Loading a large test file against a plain read of the same file, in one run; then the growth of
// the peak memory of one load, measured in a fresh process, against the file size.
//   bench_load [benchmark options]   (the test file is generated into the temporary folder)
#include "content/TestFileWriter.h"
#include "content/TestLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

QString TestPath() { return QDir::temp().filePath(QStringLiteral("qorv_bench_load.qvty")); }

// 200 questions of every kind, each with a picture of about 200 KiB: about 40 MiB in all.
bool WriteLargeTest(const QString& path) {
    auto m = std::make_unique<TTestModel>();
    m->AltTimingKey = QStringLiteral("000");
    m->Timed = true;
    m->TimeUnitSec = 30;
    QRandomGenerator random(42);
    const auto picture = [&random] {
        QByteArray bytes(200 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    };
    const QString text = QStringLiteral("Question text with <B>markup</B> and a little length to it. ").repeated(4);
    for (int k = 1; k <= MaxQuestions; ++k) {
        const int kind = k % 6;
        if (kind <= KindMultiChoice) {
            const int i = ++m->ChoiceCount;
            m->ChoiceQuestions[i] = {QStringLiteral("t"), text, kind == 1, 5, 2, picture(), false};
            if (kind == 1)
                ++m->MultiChoiceCount;
            for (int a = 1; a <= 5; ++a) {
                m->ChoiceAnswers[i][a] = {QStringLiteral("Option %1").arg(a), a == 2, false};
                m->AnswerOrder[i][a] = uint8_t(6 - a);
            }
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        } else if (kind == KindTrueFalse) {
            const int i = ++m->TrueFalseCount;
            m->TrueFalseQuestions[i] = {QStringLiteral("t"), text, true, 1, picture(), false};
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        } else if (kind <= KindMatching) {
            const int i = ++m->OrderCount;
            m->OrderQuestions[i] = {QStringLiteral("t"), text, kind == 4, 10, 3, picture(), false};
            for (int j = 1; j <= 10; ++j) {
                m->OrderItems[i][j] = {QStringLiteral("Left %1").arg(j), false, QStringLiteral("Right %1").arg(j), false};
                m->ItemPermutation[i][j] = uint8_t(11 - j);
            }
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        } else {
            const int i = ++m->TxtCount;
            QString comp = text;
            for (int j = 1; j <= 5; ++j) {
                m->CompletionKeywords[i][j] = {QStringLiteral("word%1").arg(j), uint16_t(j)};
                comp += QStringLiteral(" <HI>word%1</HI>").arg(j);
            }
            m->CompletionQuestions[i] = {QStringLiteral("t"), text, comp, 5, 2, picture(), false, false};
            m->QuestionOrder[k] = {uint8_t(i), uint8_t(kind)};
        }
    }
    return SaveTestFile(path, *m);
}

qint64 FileSize() { return QFileInfo(TestPath()).size(); }

// The raw read: the whole file into memory, a buffer of its size (allocated once, so only the
// reading is timed; the loader must also allocate what it keeps).
void BM_PlainRead(benchmark::State& state) {
    QByteArray bytes(FileSize(), Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(TestPath());
        if (!file.open(QIODevice::ReadOnly) || file.read(bytes.data(), bytes.size()) != bytes.size()) {
            state.SkipWithError("cannot read the test file");
            return;
        }
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: the file streamed through one reused 1 MiB buffer that stays in the cache,
// keeping nothing.
void BM_StreamedRead(benchmark::State& state) {
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(TestPath());
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        qint64 total = 0;
        for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0;)
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_StreamedRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTestFile(benchmark::State& state) {
    auto model = std::make_unique<TTestModel>();
    for (auto _ : state) {
        QFile file(TestPath());
        if (!file.open(QIODevice::ReadOnly) || !LoadTestFile(file, QStringLiteral("ROSSI"), *model)) {
            state.SkipWithError("the test file does not load");
            return;
        }
        benchmark::DoNotOptimize(model->QuestionCount);
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_LoadTestFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean time of each benchmark for the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                Seconds[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Seconds;
};

// Peak resident memory of this process image (VmHWM starts afresh at exec, unlike ru_maxrss,
// which keeps the parent's peak).
long MaxRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// One load in a fresh process of this program: the growth of its peak resident memory.
int MeasurePeakMemory() {
    auto model = std::make_unique<TTestModel>();
    const long before = MaxRssKiB();
    QFile file(TestPath());
    if (!file.open(QIODevice::ReadOnly) || !LoadTestFile(file, QString(), *model))
        return 1;
    std::printf("%ld\n", MaxRssKiB() - before);
    return 0;
}

void ReportPeakMemory(const QString& program) {
    QProcess child;
    child.start(program, {QStringLiteral("--measure-peak-memory")});
    bool ok = false;
    const long grownKiB = child.waitForFinished(60000) && child.exitCode() == 0
                              ? child.readAllStandardOutput().trimmed().toLong(&ok)
                              : 0;
    if (!ok) {
        std::printf("peak memory: the measuring process failed\n");
        return;
    }
    const double fileMiB = double(FileSize()) / (1 << 20);
    const double peakMiB = double(grownKiB) / 1024;
    std::printf("peak memory growth of one load: %.1f MiB for a file of %.1f MiB (%.2f x the file size)\n",
                peakMiB, fileMiB, peakMiB / fileMiB);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--measure-peak-memory")
        return MeasurePeakMemory();
    if (!WriteLargeTest(TestPath())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(TestPath()));
        return 1;
    }
    std::printf("test file: %s, %.1f MiB\n", qPrintable(TestPath()), double(FileSize()) / (1 << 20));
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.Seconds["BM_LoadTestFile"];
    for (const char* baseline : {"BM_PlainRead", "BM_StreamedRead"}) {
        const double raw = reporter.Seconds[baseline];
        if (raw > 0 && load > 0)
        {
            std::printf("load speed / %s speed: %.2f\n", baseline, raw / load);
            if (std::string(baseline) == "BM_PlainRead")
                std::printf("ROW|loading a %.0f MiB test, speed / plain read of the file|%.1f ms vs %.1f ms|"
                            "google-benchmark mean|%.2f|-\n",
                            double(FileSize()) / (1 << 20), load, raw, raw / load); // in milliseconds
        }
    }
    ReportPeakMemory(QCoreApplication::applicationFilePath());
    QFile::remove(TestPath());
    benchmark::Shutdown();
    return 0;
}
