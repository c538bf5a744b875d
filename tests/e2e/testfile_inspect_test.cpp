// The inspector run as built: text typed by a student or an author (a candidate's name, a keyword)
// reaches the teacher's terminal with DEL, the C1 controls and the bidirectional embeddings,
// overrides and isolates as \uXXXX escapes, and reads back as the same text.
#include "TestSupport.h"

#include "content/TestFileWriter.h"
#include "content/TestJson.h"
#include "content/TestLoader.h"
#include "run/AnswersFile.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Inspector = QStringLiteral(QORV_INSPECT_PATH);

// One completion question whose keyword is the given text.
std::unique_ptr<TTestModel> TestWithKeyword(const QString& keyword) {
    const QJsonObject question{{QStringLiteral("Kind"), 5},
                               {QStringLiteral("Peso"), 1},
                               {QStringLiteral("Testo"), QStringLiteral("Complete")},
                               {QStringLiteral("TestoComp"), QStringLiteral("a <HI>%1</HI> b").arg(keyword)},
                               {QStringLiteral("Keywords"), QJsonArray{keyword}}};
    auto m = std::make_unique<TTestModel>();
    QString error;
    EXPECT_TRUE(TestModelFromJson(QJsonObject{{QStringLiteral("Questions"), QJsonArray{question}}}, *m, error))
        << error.toStdString();
    return m;
}

} // namespace

TEST(TestfileInspect, PrintsControlAndDirectionCharactersOfTextsAsEscapes) {
    const struct {
        char16_t c;
        bool escaped;
    } cases[] = {
        {0x007E, false}, {0x007F, true}, // DEL, as the demo server's log shows it
        {0x0080, true},  {0x0085, true}, {0x009F, true}, {0x00A0, false}, // the C1 controls
        {0x2029, false}, {0x202A, true}, {0x202E, true}, {0x202F, false}, // embeddings and overrides
        {0x2065, false}, {0x2066, true}, {0x2069, true}, {0x206A, false}, // isolates
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString hex = QString::number(c.c, 16).toUpper().rightJustified(4, u'0');
        SCOPED_TRACE("U+" + hex.toStdString());
        const QString ch(QChar(c.c));
        const QByteArray escape = "\\u" + hex.toLatin1();

        // A keyword of the test.
        const std::unique_ptr<TTestModel> source = TestWithKeyword(QStringLiteral("k") + ch + QStringLiteral("k"));
        const QString test = dir.filePath(QStringLiteral("t.qvty"));
        ASSERT_TRUE(SaveTestFile(test, *source));
        const TToolRun shown = RunTool(Inspector, {QStringLiteral("test"), test});
        ASSERT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.outBytes.contains(QByteArray("k" + escape + "k")), c.escaped);
        EXPECT_EQ(shown.outBytes.contains((QStringLiteral("k") + ch + QStringLiteral("k")).toUtf8()), !c.escaped);

        // A candidate's name in the answers to it, which reads back as it was typed.
        auto model = std::make_unique<TTestModel>();
        QByteArray testBytes = ReadWholeFile(test);
        QBuffer in(&testBytes);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(LoadTestFile(in, QString(), *model));
        TAnswersHead head;
        head.CurrentQuestion = 1;
        head.CandidateName = QStringLiteral("ROSSI") + ch + QStringLiteral("MARIO");
        const QString answers = dir.filePath(QStringLiteral("a.qvry"));
        ASSERT_TRUE(SaveAnswersFile(answers, head, *model));
        const TToolRun read = RunTool(Inspector, {QStringLiteral("answers"), test, answers});
        ASSERT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.outBytes.contains(QByteArray("ROSSI" + escape + "MARIO")), c.escaped);
        EXPECT_EQ(read.outBytes.contains(head.CandidateName.toUtf8()), !c.escaped);
        EXPECT_EQ(QJsonDocument::fromJson(read.outBytes).object().value(QLatin1String("CandidateName")).toString(),
                  head.CandidateName);
    }
}
