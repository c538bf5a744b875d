// From the click on Validate to the next question painted, in the real window running a local test
// (the durable save of the answers file included), against its baseline in the same run: a bare
// save of the same bytes plus the bare display of the next question's texts and pictures. The bare
// save is taken twice, without any flush to the disk and with the flushes of file and folder, so
// that the cost of durability shows. Every question holds five equation pictures.
// Each round opens the confirm card (untimed, its fade run to the end), then takes every figure
// once, the order turning from round to round so that the disk's moods fall on all of them alike.
// The files go to a folder beside this program, on the disk of the build tree: /tmp may be a
// memory filesystem, where a flush costs nothing.
//   bench_question_confirm [rounds, default 150, at most 190] [folder]
#include "QuestionBench.h"

#include "window/FormDom.h"
#include "questions/TestScreen.h"
#include "base/SharedState.h"
#include "run/DurableFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

using namespace QuestionBench;

namespace {

// Atomic against a killed process, nothing more: no flush to the disk at all.
bool SaveBare(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush())
        return false;
    file.close();
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

// The same with the two flushes a power cut asks for: the file's content, then the folder's entry.
bool SaveBareSynced(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || std::rename(temporary.constData(), target.constData()) != 0)
        return false;
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
    return ::close(folder) == 0 && synced;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    UseOffscreenScreen();
    QApplication app(argc, argv);
    const int warmUp = 5;
    const int rounds = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 190) : 150;
    const QString folder =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/bench_question_files");
    if (!UseFolders(folder)) {
        std::fprintf(stderr, "cannot make the folders under %s\n", qPrintable(folder));
        return 1;
    }
    const QString fsName = FilesystemName(folder);

    // As many questions as the rounds need, each with five equation pictures; untimed.
    const int questions = rounds + warmUp + 1;
    auto model = std::make_unique<TTestModel>();
    model->AltTimingKey = QStringLiteral("000");
    model->TestSubject = QStringLiteral("Mathematics");
    model->TestTeacher = QStringLiteral("Bianchi");
    model->TestClass = QStringLiteral("4A");
    model->ChoiceCount = uint8_t(questions);
    model->QuestionCount = uint8_t(questions);
    std::vector<TBareQuestion> bare(questions + 1);
    for (int k = 1; k <= questions; ++k) {
        SetFiveEquationChoice(*model, k, k);
        model->QuestionOrder[k] = {uint8_t(k), KindSingleChoice};
        bare[k] = BareChoiceQuestion(*model, k);
    }

    TWindowRun run;
    if (!run.Open(*model, QStringLiteral("0A1B2C3D"))) {
        std::fprintf(stderr, "the local test does not open\n");
        return 1;
    }
    TBareDisplay display;
    const QString answers = Shared().AnswersFilePath.get();
    const QString work = Shared().WorkFolder;
    QByteArray bytes = ReadAll(answers);

    TSeries target{"Validate click to next question painted", {}};
    TSeries targetPress{"  press: the button repainted, card still open", {}};
    TSeries targetLoad{"  release: Validate handled, save, question set", {}};
    TSeries targetPaint{"  the window painted with the next question", {}};
    TSeries baseNoSync{"baseline: bare save (no fsync) + bare display", {}};
    TSeries baseSync{"baseline: bare save + fsync file, folder + display", {}};
    TSeries durable{"alone: durable save (ReplaceFileDurably)", {}};
    TSeries bareSave{"alone: bare write+flush+rename", {}};
    TSeries bareSynced{"alone: bare save with both fsyncs", {}};
    TSeries bareDisplay{"alone: bare display (1000x700)", {}};
    TSeries buttonRepaint{"alone: Validate repainted over the dimmed question", {}};

    int next = 2;
    bool failed = false;
    const auto timed = [&failed](TSeries& series, const std::function<bool()>& work) {
        const TClock::time_point start = TClock::now();
        const bool ok = work();
        series.Micros.push_back(MicrosSince(start));
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", series.Name);
            failed = true;
        }
    };
    const std::function<void()> methods[] = {
        [&] {
            const int k = run.Current();
            QWidget* validate = run.ValidateButton();
            const TClock::time_point start = TClock::now();
            QTest::mousePress(validate, Qt::LeftButton);
            const double pressed = MicrosSince(start);
            QTest::mouseRelease(validate, Qt::LeftButton);
            const double released = MicrosSince(start);
            PaintWhole(&run.Window());
            const double painted = MicrosSince(start);
            target.Micros.push_back(painted);
            targetPress.Micros.push_back(pressed);
            targetLoad.Micros.push_back(released - pressed);
            targetPaint.Micros.push_back(painted - released);
            if (run.Current() != k + 1) {
                std::fprintf(stderr, "question %d did not follow question %d\n", k + 1, k);
                failed = true;
            }
            bytes = ReadAll(answers);
        },
        [&] {
            timed(baseNoSync, [&] {
                const bool saved = SaveBare(work + QStringLiteral("bare.qvry"), bytes);
                display.Show(bare[next]);
                return saved;
            });
        },
        [&] {
            timed(baseSync, [&] {
                const bool saved = SaveBareSynced(work + QStringLiteral("synced.qvry"), bytes);
                display.Show(bare[next]);
                return saved;
            });
        },
        [&] {
            timed(durable, [&] { return ReplaceFileDurably(work + QStringLiteral("durable.qvry"), bytes); });
        },
        [&] { timed(bareSave, [&] { return SaveBare(work + QStringLiteral("bare.qvry"), bytes); }); },
        [&] {
            timed(bareSynced, [&] { return SaveBareSynced(work + QStringLiteral("synced.qvry"), bytes); });
        },
        [&] {
            timed(bareDisplay, [&] {
                display.Show(bare[next]);
                return true;
            });
        },
    };
    const int count = int(std::size(methods));

    for (int round = -warmUp; round < rounds && !failed; ++round) {
        next = run.Current() + 1;
        if (!run.OpenConfirmCard()) {
            std::fprintf(stderr, "the confirm card does not open on question %d\n", run.Current());
            return 1;
        }
        // What a press or a release costs on screen before anything else happens: the button's own
        // repaint, which redraws the dimmed question area under the card.
        timed(buttonRepaint, [&] {
            run.ValidateButton()->repaint();
            return true;
        });
        for (int i = 0; i < count && !failed; ++i)
            methods[(i + std::max(round, 0)) % count]();
        if (round < 0)
            for (TSeries* s : {&target, &targetPress, &targetLoad, &targetPaint, &baseNoSync, &baseSync,
                               &durable, &bareSave, &bareSynced, &bareDisplay, &buttonRepaint})
                s->Micros.clear();
    }
    if (failed)
        return 1;

    std::printf(
        "Validate through the window (%dx%d, %s platform) on a local test of %d single-choice questions\n"
        "with five 200x60 equation pictures each; answers file %lld bytes in %s (%s); %d rounds after %d\n",
        run.Window().width(), run.Window().height(), qPrintable(QApplication::platformName()), questions,
        qlonglong(bytes.size()), qPrintable(QDir(work).absolutePath()), qPrintable(fsName), rounds, warmUp);
    if (fsName == QLatin1String("tmpfs"))
        std::printf("warning: a memory filesystem, flushes cost nothing here\n");
    PrintSeries({&target, &targetPress, &targetLoad, &targetPaint, &baseNoSync, &baseSync, &durable,
                 &bareSave, &bareSynced, &bareDisplay, &buttonRepaint});
    const double t = target.Median();
    std::printf("click to painted / baseline without fsync, medians: %.2f\n",
                t / baseNoSync.Median());
    std::printf("click to painted / baseline with fsync of file and folder, medians: %.2f (target at most 2.0)\n",
                t / baseSync.Median());
    std::printf("the durable save is %.0f of the %.0f microseconds; without it (a bare save instead) the "
                "click would take "
                "about %.0f, %.2f x the baseline without fsync\n",
                durable.Median(), t, t - durable.Median() + bareSave.Median(),
                (t - durable.Median() + bareSave.Median()) / baseNoSync.Median());
    PrintRow("Validate to next question painted / bare save with fsyncs + display", target, baseSync, "2.00");
    PrintRow("the same / bare save without fsync + display", target, baseNoSync, "-");
    run.Window().hide();
    QDir(folder).removeRecursively();
    return 0;
}
