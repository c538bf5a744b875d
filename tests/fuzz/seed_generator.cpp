// Writes the seed corpus of the fuzz targets: seed_generator FOLDER (FOLDER/<target>/<seed>).
#include "FuzzSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool Put(const QString& folder, const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder + QLatin1Char('/') + target);
    QFile f(folder + QLatin1Char('/') + target + QLatin1Char('/') + name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: seed_generator FOLDER\n");
        return 2;
    }
    const QString folder = app.arguments().at(1);
    bool ok = true;
    const QString loader = QStringLiteral("fuzz_test_loader");
    ok &= Put(folder, loader, QStringLiteral("six_kinds_full"), TestFileBytes(*SampleTestSource(0)));
    ok &= Put(folder, loader, QStringLiteral("six_kinds_compact"), TestFileBytes(*SampleTestSource(0), true));
    ok &= Put(folder, loader, QStringLiteral("whole_test_equations"), TestFileBytes(*SampleTestSource(1), true));
    auto smallest = std::make_unique<TTestModel>();
    smallest->AltTimingKey = QStringLiteral("000");
    smallest->TrueFalseCount = 1;
    smallest->QuestionOrder[1] = {1, KindTrueFalse};
    ok &= Put(folder, loader, QStringLiteral("smallest"), TestFileBytes(*smallest, true));

    const QString answers = QStringLiteral("fuzz_answers_file");
    ok &= Put(folder, answers, QStringLiteral("empty"), SampleAnswers(false));
    ok &= Put(folder, answers, QStringLiteral("filled"), SampleAnswers(true));

    const QString markup = QStringLiteral("fuzz_display_markup");
    int n = 0;
    for (const QString& text : SampleMarkupTexts())
        ok &= Put(folder, markup, QStringLiteral("text_%1").arg(++n), text.toUtf8());
    ok &= Put(folder, markup, QStringLiteral("png"), SamplePng());
    return ok ? 0 : 1;
}
