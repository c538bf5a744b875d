// What a durable save of the answers file costs against the plain writes it replaces, in one run.
// Every round saves the same answers once by each method, the order turning from round to round,
// so that the disk's moods fall on all of them alike; the medians per save are compared.
// The files go to a folder beside this program, on the disk of the build tree: /tmp may be a
// memory filesystem, where a flush costs nothing.
//   bench_save [rounds, default 300] [folder]
#include "run/AnswersFile.h"
#include "run/DurableFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// A long test near its end: 200 questions treated, an arrangement and keywords in each.
void FillAnswers(TTestModel& m, TAnswersHead& head) {
    // The head describes a test still under way at question 200, so the file carries a full set of
    // questions.
    head.TestFinished = false;
    head.CurrentQuestion = 200;
    head.TodayText = QStringLiteral("24/05/2026");
    head.CandidateName = QStringLiteral("ROSSI MARIA");
    head.ClientId = QStringLiteral("AB12CD34");
    m.QuestionCount = MaxQuestions;
    // The second field alternates by question number: k = 3, 6, 9 get 0 and every other k gets 1.
    for (int k = 1; k <= MaxQuestions; ++k)
        m.QuestionStates[k] = {1, uint8_t(k % 3 != 0), {0, 0}, 17000 + k, 60000};
    for (int q = 1; q <= MaxQuestions; ++q) {
        // One choice is marked per question; 1 + q % MaxOptions stays within 1..MaxOptions and
        // cycles as q grows.
        m.ChoiceMarks[q][1 + q % MaxOptions] = 1;
        m.TrueFalseAnswers[q] = uint8_t(q % 2);
        // Each arrangement is the reverse order, item j holding MaxItems + 1 - j.
        for (int j = 1; j <= MaxItems; ++j)
            m.OrderAnswers[q][j] = uint8_t(MaxItems + 1 - j);
    }
    // Only the first 40 questions get keywords, "parola1" up to "parola" followed by MaxKeywords.
    for (int q = 1; q <= 40; ++q)
        for (int j = 1; j <= MaxKeywords; ++j)
            m.KeywordAnswers[q][j].Parola = QStringLiteral("parola%1").arg(j);
}

// Writes the answers through WriteAnswers into memory. The QSaveFile and bare methods serialise
// again on every save, so their times include this step, which the fourth method times alone.
QByteArray Serialized(const TAnswersHead& head, const TTestModel& m) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteAnswers(buffer, head, m);
    return bytes;
}

// Short-circuits at the first failed step; QSaveFile writes to a temporary file and replaces the
// target only on commit.
bool SaveThroughQSaveFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Atomic against a killed process, nothing more: no flush to the disk at all.
bool SaveBare(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    // flush only hands Qt's buffer to the system; nothing forces the data onto the disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    // Within one filesystem, rename replaces the old file in one step, so a reader sees either the
    // old or the new answers.
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

QString FilesystemName(const QString& folder) {
    struct statfs fs {};
    // A failed statfs reports "unknown"; a type not listed below is shown as its number in hex.
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return QStringLiteral("unknown");
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC: return QStringLiteral("ext2/3/4");
    case TMPFS_MAGIC: return QStringLiteral("tmpfs");
    case XFS_SUPER_MAGIC: return QStringLiteral("xfs");
    case BTRFS_SUPER_MAGIC: return QStringLiteral("btrfs");
    case OVERLAYFS_SUPER_MAGIC: return QStringLiteral("overlay");
    default: return QStringLiteral("0x%1").arg(qulonglong(fs.f_type), 0, 16);
    }
}

// Micros holds one time per save, from the measured rounds only.
struct TMethod {
    const char* Name;
    std::function<bool()> Save;
    std::vector<double> Micros;
};

double Percentile(std::vector<double> v, double p) {
    // Sorts a copy and takes the nearest rank, rounding p × (n - 1). For example, 300 values at p
    // = 0.1 give 29.9 + 0.5 = 30.4, so index 30. Callers always pass at least one value.
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric argument reads as 0 and becomes 1 round.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 300;
    const QString folder =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QCoreApplication::applicationDirPath() + QStringLiteral("/bench_save_files");
    // Files from an earlier run are wiped first, and the folder is wiped again at the end.
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    const QString fsName = FilesystemName(folder);

    auto model = std::make_unique<TTestModel>();
    TAnswersHead head;
    FillAnswers(*model, head);
    // Each method adds its own suffix to this name, so no method overwrites another's file.
    const QString base = QDir(folder).filePath(QStringLiteral("0A1B2C3D"));
    TMethod methods[] = {
        {"durable (SaveAnswersFile)", [&] { return SaveAnswersFile(base + QStringLiteral("-durable.qvry"), head, *model); }, {}},
        {"QSaveFile write+commit", [&] {
             return SaveThroughQSaveFile(base + QStringLiteral("-qsavefile.qvry"), Serialized(head, *model));
         }, {}},
        {"bare write+flush+rename", [&] {
             return SaveBare(base + QStringLiteral("-bare.qvry"), Serialized(head, *model));
         }, {}},
        {"serialising alone", [&] { return !Serialized(head, *model).isEmpty(); }, {}},
    };
    const int count = int(std::size(methods));

    const int warmUp = 5;
    // Negative rounds warm up: they run but record nothing, all in round 0's order.
    for (int round = -warmUp; round < rounds; ++round) {
        for (int i = 0; i < count; ++i) {
            // The starting method turns each round. Round 1 with four methods runs QSaveFile,
            // bare, serialising, then durable, so no method is always first.
            TMethod& method = methods[(i + std::max(round, 0)) % count];
            const TClock::time_point start = TClock::now();
            if (!method.Save()) {
                std::fprintf(stderr, "%s failed\n", method.Name);
                return 1;
            }
            // Times the whole call, so serialising counts for every method that does it.
            const double micros = std::chrono::duration<double, std::micro>(TClock::now() - start).count();
            if (round >= 0)
                method.Micros.push_back(micros);
        }
    }

    std::printf("answers file: %lld bytes; folder %s (%s); %d saves by each method\n",
                qlonglong(Serialized(head, *model).size()), qPrintable(folder), qPrintable(fsName), rounds);
    if (fsName == QLatin1String("tmpfs"))
        std::printf("warning: a memory filesystem, flushes cost nothing here\n");
    std::printf("%-28s %10s %10s %10s   (microseconds per save)\n", "method", "median", "p10", "p90");
    for (const TMethod& m : methods)
        std::printf("%-28s %10.1f %10.1f %10.1f\n", m.Name, Percentile(m.Micros, 0.5), Percentile(m.Micros, 0.1),
                    Percentile(m.Micros, 0.9));
    const double durable = Percentile(methods[0].Micros, 0.5);
    // The durable median is compared with the two file-writing methods only, indices 1 and 2.
    for (int i = 1; i <= 2; ++i)
        std::printf("durable / %s, medians: %.2f\n", methods[i].Name, durable / Percentile(methods[i].Micros, 0.5));
    {
        std::vector<double> ratios;
        // Each ratio pairs the durable save with the QSaveFile save of the same round, so the p10
        // to p90 spread reflects noise shared within a round.
        for (size_t i = 0; i < methods[0].Micros.size(); ++i)
            ratios.push_back(methods[0].Micros[i] / methods[1].Micros[i]);
        const double qsave = Percentile(methods[1].Micros, 0.5);
        // A pipe-separated row; the last field is "-" because this figure has no target.
        std::printf("ROW|durable save of the answers file / QSaveFile|%.0f us vs %.0f us, %d rounds|"
                    "p10-p90 %.2f-%.2f|%.2f|-\n",
                    durable, qsave, rounds, Percentile(ratios, 0.1), Percentile(ratios, 0.9), durable / qsave);
    }
    QDir(folder).removeRecursively();
    return 0;
}
