// The example tests that ship with the client, as built next to it.
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"
#include "content/TestLoader.h"
#include "run/Scoring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <set>

// Loads each shipped example from ../bin beside the test binary under one candidate name. It
// checks the settings and every question, fills in the right answers, and scores the test.
TEST(ExampleTests, EachIsACompleteShuffledTestOfEveryKind) {
    std::vector<int> kindsOfFirst;
    for (const char* code : {"prova_en", "prova_it", "prova_pt"}) {
        SCOPED_TRACE(code);
        const QString path = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("../bin/") + QLatin1String(code) + QStringLiteral(".qvty"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing " << path.toStdString();
        auto m = std::make_unique<TTestModel>();
        ASSERT_TRUE(LoadTestFile(file, QStringLiteral("ROSSI MARIA"), *m));

        // The settings all three examples share: free navigation, the result shown, the key "000",
        // and timing per question rather than for the whole test.
        EXPECT_TRUE(m->FreeNavigation);
        EXPECT_TRUE(m->ShowResult);
        EXPECT_EQ(m->AltTimingKey, QStringLiteral("000"));
        EXPECT_TRUE(m->Timed && !m->WholeTestTimed);

        std::vector<int> kinds;
        int equations = 0, pictures = 0;
        bool shuffledOptions = false, shuffledItems = false;
        for (int k = 1; k <= m->QuestionCount; ++k) {
            const TQuestionSlot slot = m->QuestionOrder[k];
            const int q = slot.Index;
            kinds.push_back(slot.Kind);
            EXPECT_GT(m->QuestionStates[k].LimitMs, 0);
            EXPECT_LE(m->QuestionStates[k].LimitMs, 120000);
            TPictureStore store;
            QByteArray immag;
            QStringList texts;
            // Both kinds up to KindMultiChoice read the choice tables. The kinds after true/false
            // up to KindMatching read the order tables, so the two kinds of each pair share a
            // branch.
            if (slot.Kind <= KindMultiChoice) {
                immag = m->ChoiceQuestions[q].Immag;
                texts << m->ChoiceQuestions[q].Testo;
                for (int s = 1; s <= m->ChoiceQuestions[q].NumRisp; ++s) {
                    // AnswerOrder gives the option shown in slot s. Any slot holding a different
                    // option shows that the options were shuffled.
                    const int option = m->AnswerOrder[q][s];
                    texts << m->ChoiceAnswers[q][option].Testo;
                    shuffledOptions |= option != s;
                    // A right answer exists and is stored by display slot.
                    m->ChoiceMarks[q][s] = m->ChoiceAnswers[q][option].Esatta;
                }
            } else if (slot.Kind == KindTrueFalse) {
                immag = m->TrueFalseQuestions[q].Immag;
                texts << m->TrueFalseQuestions[q].Testo;
                m->TrueFalseAnswers[q] = m->TrueFalseQuestions[q].Vera;
            } else if (slot.Kind <= KindMatching) {
                immag = m->OrderQuestions[q].Immag;
                texts << m->OrderQuestions[q].Testo;
                for (int j = 1; j <= m->OrderQuestions[q].NItemsOrd; ++j) {
                    shuffledItems |= m->ItemPermutation[q][j] != j;
                    // Each item's answer goes at its permuted position, so the answers filled in
                    // here form the arrangement ScoreTest must count as right.
                    m->OrderAnswers[q][m->ItemPermutation[q][j]] = uint8_t(j);
                }
            } else {
                immag = m->CompletionQuestions[q].Immag;
                texts << m->CompletionQuestions[q].Testo;
                // The text to complete must hold the blank of its last keyword.
                EXPECT_TRUE(m->CompletionQuestions[q].TestoComp.contains(KeywordBlank(m->CompletionQuestions[q].NParoleCOM)));
                // Stored as a student's typing is stored: a blank inside becomes "_". A keyword
                // of two words could then never be answered right.
                for (int j = 1; j <= m->CompletionQuestions[q].NParoleCOM; ++j)
                    m->KeywordAnswers[q][j].Parola =
                        QString(m->CompletionKeywords[q][j].Parola).replace(QLatin1Char(' '), QLatin1Char('_')).toUpper();
            }
            for (const QString& text : texts)
                EXPECT_FALSE(PrepareDisplayText(text, store).contains(QLatin1String("&lt;"))) << text.toStdString();
            for (const QString& name : store.names())
                EXPECT_FALSE(store.picture(name).isNull()) << name.toStdString();
            equations += store.EquationCount();
            if (!immag.isEmpty()) {
                EXPECT_FALSE(QImage::fromData(immag).isNull());
                ++pictures;
            }
            // Every position is marked done and confirmed so that the scoring below counts it.
            m->QuestionStates[k].Done = m->QuestionStates[k].Confirmed = 1;
        }
        // All six kinds must appear. Across the test there must be at least two equations and one
        // picture, and both the options and the items must have been shuffled.
        EXPECT_EQ(std::set<int>(kinds.begin(), kinds.end()), (std::set<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_GE(equations, 2);
        EXPECT_GE(pictures, 1);
        EXPECT_TRUE(shuffledOptions);
        EXPECT_TRUE(shuffledItems);
        const TTestResult r = ScoreTest(*m);
        // With every answer filled in right, the result must equal the one built from the model's
        // own counts.
        EXPECT_EQ(r, (TTestResult{m->ScCount, m->McCount, 0, m->TxtCount, 0, 0}));
        // The three languages carry the same test.
        if (kindsOfFirst.empty())
            kindsOfFirst = kinds;
        // Each language's kinds must come in the same order as the first language's.
        EXPECT_EQ(kinds, kindsOfFirst);
    }
}
