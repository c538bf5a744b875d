// Shows what the client makes of a test file or an answers file, as JSON, through the client's own
// loader and scorer; a file the client would refuse is named with the reason.
//   testfile-inspect test FILE [--name NAME]
//   testfile-inspect answers TESTFILE ANSWERSFILE
// Exit status: 0 shown, 1 a file refused (the reason on stderr), 2 a mistake on the command line.
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "run/AnswersFile.h"
#include "run/Scoring.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The exit statuses besides 0; the help text in main states the same numbers.
constexpr int ExitRefused = 1;
constexpr int ExitUsage = 2;

// Characters that JSON lets through raw but that a terminal acts on or that reorder what follows:
// DEL, the C1 controls and the bidirectional embeddings, overrides and isolates.
bool IsHidden(char16_t c) {
    // Checks a single UTF-16 unit. The three ranges are DEL with the C1 controls (0x7F to 0x9F),
    // the embeddings and overrides (0x202A to 0x202E) and the isolates (0x2066 to 0x2069).
    // Surrogates never fall in them, so characters outside the BMP pass through unchanged.
    return (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Texts a student typed (a name, keywords) reach the teacher's terminal only as \uXXXX escapes of
// those characters. Outside strings JSON is plain ASCII, so the escapes land in strings only, where
// they read back as the same text.
QByteArray Printable(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (IsHidden(c.unicode()))
            out += QStringLiteral("\\u%1").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            out += c;
    }
    return out.toUtf8();
}

// Writes the object as indented JSON to stdout, with hidden characters escaped.
void Print(const QJsonObject& object) {
    const QByteArray text = Printable(QJsonDocument(object).toJson(QJsonDocument::Indented));
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

// The path and reason pass through Printable too, since either can carry text from the file.
// Returns ExitRefused.
int Refused(const QString& what, const QString& path, const QString& reason) {
    const QByteArray line = Printable(
        QStringLiteral("testfile-inspect: %1 %2 refused: %3\n").arg(what, path, reason).toUtf8());
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return ExitRefused;
}

// Prints the mistake, a blank line and the parser's help text on stderr, and returns ExitUsage.
int Usage(const QCommandLineParser& parser, const QString& mistake) {
    std::fprintf(stderr, "testfile-inspect: %s\n\n%s", qPrintable(mistake), qPrintable(parser.helpText()));
    return ExitUsage;
}

// Why a path cannot be read as a file at all; nullopt when it can be opened.
std::optional<QString> OpenProblem(QFile& file) {
    // Checked in this order: missing, folder, unopenable, empty. On nullopt the file is left open,
    // ready for the caller's loader.
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened: %1").arg(file.errorString());
    if (file.size() == 0)
        return QStringLiteral("the file is empty (0 bytes)");
    return std::nullopt;
}

// The loader's own reason when it refuses the file.
std::optional<QString> LoadProblem(const QString& path, const QString& name, TTestModel& model) {
    // On nullopt, model holds the loaded test. name is passed to the loader as it is, so an empty
    // name when --name is not given.
    QFile file(path);
    if (auto problem = OpenProblem(file))
        return problem;
    QString reason;
    if (!LoadTestFile(file, name, model, &reason))
        return reason;
    return std::nullopt;
}

// Kind numbers outside the known kinds are named "unknown", not refused.
QString KindName(int kind) {
    switch (kind) {
    case KindSingleChoice:
        return QStringLiteral("single choice");
    case KindMultiChoice:
        return QStringLiteral("multiple choice");
    case KindTrueFalse:
        return QStringLiteral("true/false");
    case KindOrdering:
        return QStringLiteral("ordering");
    case KindMatching:
        return QStringLiteral("matching");
    case KindCompletion:
        return QStringLiteral("completion with keywords");
    default:
        return QStringLiteral("unknown");
    }
}

// The model's JSON with the name of each question's kind beside its number. The key is not
// "kind": beside "Kind" it would differ only in letter case, which case-blind JSON readers refuse.
QJsonObject TestJsonWithKindNames(const TTestModel& model) {
    // The questions array and each question object are copies, so every changed question is put
    // back with replace. The array is then inserted again under "Questions".
    QJsonObject o = TestModelToJson(model);
    QJsonArray questions = o.value(QLatin1String("Questions")).toArray();
    for (qsizetype k = 0; k < questions.size(); ++k) {
        QJsonObject q = questions.at(k).toObject();
        q.insert(QStringLiteral("KindName"), KindName(q.value(QLatin1String("Kind")).toInt()));
        questions.replace(k, q);
    }
    o.insert(QStringLiteral("Questions"), questions);
    return o;
}

// --- why an answers file was refused ---
// ReadAnswers says only how many items it read whole; the item after them is looked at again here.

const char* const AnswersItemNames[] = {
    "TestFinished",   "CurrentQuestion", "TodayText",        "TestHeaderByte", "CandidateName", "ClientId",
    "QuestionStates", "ChoiceMarks",     "TrueFalseAnswers", "OrderAnswers",   "KeywordAnswers"};

// Walks the answers bytes again, item by item, to describe the first item ReadAnswers could not
// read whole. It holds references to the bytes and the model, so it must not outlive either of
// them.
class TAnswersDiagnosis {
public:
    TAnswersDiagnosis(const QByteArray& bytes, const TTestModel& model) : B(bytes), M(model) {}

    // item: 1..11, the first one not read whole.
    QString problem(int item) {
        // Skips items 1 to item-1 to find where item starts. If one of those cannot be skipped,
        // only the item's number and name are given.
        qint64 at = 0;
        for (int i = 1; i < item; ++i)
            if (!skip(i, at))
                return QStringLiteral("item %1 (%2) not readable")
                    .arg(item)
                    .arg(QLatin1String(AnswersItemNames[item - 1]));
        return QStringLiteral("item %1 (%2) at byte %3: %4")
            .arg(item)
            .arg(QLatin1String(AnswersItemNames[item - 1]))
            .arg(at)
            .arg(look(item, at));
    }

private:
    // Bytes per item, indexed by item-1. A 0 marks a length-prefixed text (items 3, 5 and 6) or
    // item 11, whose length varies. Item 7 takes 12 bytes for each question position.
    static constexpr int FixedSize[] = {
        1, 1, 0, 1, 0, 0, 12 * MaxQuestions, MaxOptions* MaxQuestions, MaxQuestions, MaxItems* MaxQuestions,
        0};

    // Clamped at 0, so a position past the end reads as having no bytes left.
    qint64 left(qint64 at) const { return std::max<qint64>(0, B.size() - at); }
    uint8_t u8(qint64 at) const { return static_cast<uint8_t>(B.at(at)); }
    // Reads a little-endian 32-bit value. Callers first make sure four bytes are there.
    int32_t i32(qint64 at) const { return qFromLittleEndian<qint32>(B.constData() + at); }

    // A text field at `at`: its problem, or nullopt (and `at` moved past it).
    std::optional<QString> text(qint64& at) const {
        if (left(at) < 4)
            return QStringLiteral("the file ends with %1 bytes left; a 4-byte length expected").arg(left(at));
        const int32_t n = i32(at);
        if (n < 0)
            return QStringLiteral("length %1 is negative; a text's length is 0 or more").arg(n);
        if (n % 2 != 0)
            return QStringLiteral("length %1 is odd; a UTF-16 text has an even length").arg(n);
        // left(at) is at least 4 here, so left(at) - 4 is the number of bytes after the length.
        if (n > left(at) - 4)
            return QStringLiteral("length %1 but only %2 bytes follow").arg(n).arg(left(at) - 4);
        at += 4 + n;
        return std::nullopt;
    }

    // Item 11 is the last item, so there is never a reason to skip it. A fixed item succeeds only
    // when its end is still inside the file. A text item succeeds when text finds no problem.
    bool skip(int item, qint64& at) const {
        if (item == 11)
            return false;
        if (FixedSize[item - 1] > 0) {
            at += FixedSize[item - 1];
            return at <= B.size();
        }
        return !text(at).has_value();
    }

    // A flag inside an item is named with its own byte; the item's first byte is already said.
    QString flagProblem(qint64 at, const QString& what) const {
        return QStringLiteral("%1 is %2 (byte %3); 0 or 1 expected").arg(what).arg(u8(at)).arg(at);
    }

    QString look(int item, qint64 at) const {
        const int fixed = FixedSize[item - 1];
        // A fixed item shorter than its size is reported before any of its bytes are read, so the
        // checks below stay inside the data.
        if (fixed > 0 && left(at) < fixed)
            return QStringLiteral("the file ends with %1 bytes left; %2 expected").arg(left(at)).arg(fixed);
        // A model with no questions gives MaxQuestions as the upper end of the range in the item-2
        // message.
        const int lastQuestion = M.QuestionCount == 0 ? MaxQuestions : M.QuestionCount;
        switch (item) {
        case 1:
            return QStringLiteral("%1; 0 or 1 expected").arg(u8(at));
        case 2:
            return QStringLiteral("%1; a question of the test, 1 to %2, expected")
                .arg(u8(at))
                .arg(lastQuestion);
        case 3:
        case 5:
        case 6:
            return text(at).value_or(QStringLiteral("not readable"));
        case 7:
            // Each position holds Done at byte 0, Confirmed at byte 1, and two 32-bit times at
            // bytes 4 and 8. All MaxQuestions positions are checked, not only the test's
            // questions.
            for (int k = 1; k <= MaxQuestions; ++k) {
                const qint64 r = at + 12 * (k - 1);
                if (u8(r) > 1)
                    return flagProblem(r, QStringLiteral("Done of position %1").arg(k));
                if (u8(r + 1) > 1)
                    return flagProblem(r + 1, QStringLiteral("Confirmed of position %1").arg(k));
                if (i32(r + 4) < 0 || i32(r + 8) < 0)
                    return QStringLiteral("a time of position %1 is negative (byte %2); 0 or more expected")
                        .arg(k)
                        .arg(i32(r + 4) < 0 ? r + 4 : r + 8);
            }
            break;
        case 8:
            // Byte b belongs to choice question b / MaxOptions + 1, slot 'A' + b % MaxOptions. For
            // example, b = MaxOptions + 1 is question 2, slot B.
            for (int b = 0; b < fixed; ++b)
                if (u8(at + b) > 1)
                    return flagProblem(at + b, QStringLiteral("the mark of choice question %1, slot %2")
                                                   .arg(b / MaxOptions + 1)
                                                   .arg(QChar(u'A' + b % MaxOptions)));
            break;
        case 9:
            for (int b = 0; b < fixed; ++b)
                if (u8(at + b) > 1)
                    return flagProblem(at + b,
                                       QStringLiteral("the answer of true/false statement %1").arg(b + 1));
            break;
        case 10:
            // For an ordering question of the model with n items, rows 1 to n must use each of 1
            // to n exactly once. Every other row only has to lie in 1 to MaxItems. For example,
            // with n = 3, the rows 2, 3, 2 fail at row 3.
            for (int q = 1; q <= MaxQuestions; ++q) {
                const int n = q <= M.OrderCount ? std::min<int>(M.OrderQuestions[q].NItemsOrd, MaxItems) : 0;
                bool seen[MaxItems + 1] = {};
                for (int j = 1; j <= MaxItems; ++j) {
                    const qint64 b = at + MaxItems * (q - 1) + j - 1;
                    const int f = u8(b);
                    const int last = j <= n ? n : MaxItems;
                    if (f < 1 || f > last || (j <= n && seen[f]))
                        return QStringLiteral(
                                   "row %1 of ordering or matching question %2 is %3 (byte %4); %5 expected")
                            .arg(j)
                            .arg(q)
                            .arg(f)
                            .arg(b)
                            .arg(j <= n ? QStringLiteral("each of 1 to %1 once").arg(n)
                                        : QStringLiteral("1 to %1").arg(MaxItems));
                    // f has already been checked to lie in 1 to MaxItems, so it is a valid index
                    // into seen.
                    seen[f] = true;
                }
            }
            break;
        case 11:
            // MaxKeywords texts for each question position, one after another. The first text that
            // cannot be read is reported with its starting byte.
            for (int q = 1; q <= MaxQuestions; ++q)
                for (int j = 1; j <= MaxKeywords; ++j) {
                    const qint64 start = at;
                    if (const auto p = text(at))
                        return QStringLiteral("keyword %1 of completion question %2 at byte %3: %4")
                            .arg(j)
                            .arg(q)
                            .arg(start)
                            .arg(*p);
                }
            break;
        default:
            break;
        }
        // Reached when none of the checks above finds the fault.
        return QStringLiteral("not readable");
    }

    const QByteArray& B;
    const TTestModel& M;
};

// On nullopt, head and model hold what ReadAnswers read. Otherwise the problem names the first
// item not read whole.
std::optional<QString> AnswersProblem(const QString& path, TAnswersHead& head, TTestModel& model) {
    QFile file(path);
    if (auto problem = OpenProblem(file))
        return problem;
    int items = 0;
    if (ReadAnswers(file, head, items, model))
        return std::nullopt;
    // Read again for the reason; the model's tables it needs (counts, item counts) are not touched
    // by a failed read.
    // Mapped, not read: whatever was given as an answers file, however large, costs no memory.
    const uchar* mapped = file.map(0, file.size());
    // When the file cannot be mapped, only the failing item is named.
    if (!mapped)
        return QStringLiteral("item %1 (%2) not readable")
            .arg(items + 1)
            .arg(QLatin1String(AnswersItemNames[items]));
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    return TAnswersDiagnosis(bytes, model).problem(items + 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testfile-inspect"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a test file or an answers file as the client reads it, as JSON.\n"
        "  test FILE [--name NAME]      the loaded test (NAME: the candidate, for the alternate timing)\n"
        "  answers TESTFILE ANSWERSFILE  the answers file with the scoring of its test\n"
        "Exit status: 0 shown; 1 a file the client would refuse, with the reason;\n"
        "2 a mistake on the command line."));
    parser.addHelpOption();
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Candidate's name."),
                                        QStringLiteral("NAME"));
    parser.addOption(nameOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("test or answers"));
    // parse, not process, so a mistake returns ExitUsage instead of ending the program inside the
    // parser.
    if (!parser.parse(app.arguments()))
        return Usage(parser, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return Usage(parser, QStringLiteral("no command given; test or answers expected"));
    const QString command = args.at(0);
    // The number of positional arguments after the command.
    const qsizetype files = args.size() - 1;
    auto model = std::make_unique<TTestModel>();

    if (command == QLatin1String("test")) {
        if (files != 1)
            return Usage(parser, QStringLiteral("test takes one file, %1 given").arg(files));
        if (const auto problem = LoadProblem(args.at(1), parser.value(nameOption), *model))
            return Refused(QStringLiteral("test file"), args.at(1), *problem);
        Print(TestJsonWithKindNames(*model));
        return 0;
    }
    if (command == QLatin1String("answers")) {
        if (files != 2)
            return Usage(
                parser,
                QStringLiteral("answers takes two files, the test and its answers, %1 given").arg(files));
        // An answers file carries its own candidate name, so --name is refused here.
        if (parser.isSet(nameOption))
            return Usage(parser,
                         QStringLiteral("--name goes with test only: the answers file holds the name"));
        // The test is loaded with an empty name. The answers are then read into the same model, so
        // the scoring below sees the student's answers.
        if (const auto problem = LoadProblem(args.at(1), QString(), *model))
            return Refused(QStringLiteral("test file"), args.at(1), *problem);
        TAnswersHead head;
        if (const auto problem = AnswersProblem(args.at(2), head, *model))
            return Refused(QStringLiteral("answers file"), args.at(2), *problem);
        QJsonObject o;
        o.insert(QStringLiteral("TestFinished"), head.TestFinished);
        o.insert(QStringLiteral("CurrentQuestion"), head.CurrentQuestion);
        o.insert(QStringLiteral("TodayText"), head.TodayText);
        o.insert(QStringLiteral("CandidateName"), head.CandidateName);
        QJsonArray states;
        // Question states are numbered from 1 to QuestionCount, so index 0 is not shown.
        for (int k = 1; k <= model->QuestionCount; ++k) {
            const TQuestionState& s = model->QuestionStates[k];
            states.append(QJsonObject{{QStringLiteral("Done"), s.Done},
                                      {QStringLiteral("Confirmed"), s.Confirmed},
                                      {QStringLiteral("ElapsedMs"), s.ElapsedMs},
                                      {QStringLiteral("LimitMs"), s.LimitMs}});
        }
        o.insert(QStringLiteral("QuestionStates"), states);
        // Scores the model as loaded from the test and its answers.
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
    return Usage(parser, QStringLiteral("unknown command \"%1\"; test or answers expected").arg(command));
}
