// Shows what the client makes of a test file or an answers file, as JSON, through the client's own
// loader and scorer.
//   testfile-inspect test FILE [--name NAME]
//   testfile-inspect answers TESTFILE ANSWERSFILE
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "run/AnswersFile.h"
#include "run/Scoring.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <memory>

namespace {

void Print(const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

int Rejected(const QString& what, const QString& path) {
    std::fprintf(stderr, "testfile-inspect: %s %s is not readable\n", qPrintable(what), qPrintable(path));
    return 1;
}

bool Load(const QString& path, const QString& name, TTestModel& model) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && LoadTestFile(file, name, model);
}

int Usage(const QCommandLineParser& parser) {
    std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a test file or an answers file as the client reads it.\n"
        "  test FILE [--name NAME]      the loaded test (NAME: the candidate, for the alternate timing)\n"
        "  answers TESTFILE ANSWERSFILE  the answers file with the scoring of its test"));
    parser.addHelpOption();
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Candidate's name."),
                                        QStringLiteral("NAME"));
    parser.addOption(nameOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("test or answers"));
    if (!parser.parse(app.arguments()))
        return Usage(parser);
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    auto model = std::make_unique<TTestModel>();

    if (command == QLatin1String("test") && args.size() == 2) {
        if (!Load(args.at(1), parser.value(nameOption), *model))
            return Rejected(QStringLiteral("test file"), args.at(1));
        Print(TestModelToJson(*model));
        return 0;
    }
    if (command == QLatin1String("answers") && args.size() == 3 && !parser.isSet(nameOption)) {
        if (!Load(args.at(1), QString(), *model))
            return Rejected(QStringLiteral("test file"), args.at(1));
        TAnswersHead head;
        int items = 0;
        if (!ReadAnswersFile(args.at(2), head, items, *model))
            return Rejected(QStringLiteral("answers file"), args.at(2));
        QJsonObject o;
        o.insert(QStringLiteral("TestFinished"), head.TestFinished);
        o.insert(QStringLiteral("CurrentQuestion"), head.CurrentQuestion);
        o.insert(QStringLiteral("TodayText"), head.TodayText);
        o.insert(QStringLiteral("CandidateName"), head.CandidateName);
        QJsonArray states;
        for (int k = 1; k <= model->QuestionCount; ++k) {
            const TQuestionState& s = model->QuestionStates[k];
            states.append(QJsonObject{{QStringLiteral("Done"), s.Done},
                                      {QStringLiteral("Confirmed"), s.Confirmed},
                                      {QStringLiteral("ElapsedMs"), s.ElapsedMs},
                                      {QStringLiteral("LimitMs"), s.LimitMs}});
        }
        o.insert(QStringLiteral("QuestionStates"), states);
        const TTestResult r = ScoreTest(*model);
        o.insert(QStringLiteral("ScCorrect"), r.ScCorrect);
        o.insert(QStringLiteral("McTotal"), r.McTotal);
        o.insert(QStringLiteral("McPartial"), r.McPartial);
        o.insert(QStringLiteral("TxtTotal"), r.TxtTotal);
        o.insert(QStringLiteral("TxtPartial"), r.TxtPartial);
        o.insert(QStringLiteral("SkippedTotal"), r.SkippedTotal);
        Print(o);
        return 0;
    }
    return Usage(parser);
}
