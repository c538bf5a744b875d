#include "service/Texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Workers read texts while the student changes the language: each table they take must be one
// language throughout, never a mixture.
TEST(TextTableThreads, ReadersSeeWholeTablesWhileTheLanguageChanges) {
    QString resultOf[LanguageCount], teacherOf[LanguageCount];
    for (int language = 0; language < LanguageCount; ++language) {
        resultOf[language] = TextTableFor(language).CapResult;
        teacherOf[language] = TextTableFor(language).CapChooseTeacher;
    }
    LoadLanguageTexts(0);

    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto texts = CurrentTexts();
                int language = 0;
                while (language < LanguageCount && texts->CapResult != resultOf[language])
                    ++language;
                if (language == LanguageCount || texts->CapChooseTeacher != teacherOf[language])
                    mixed.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    // Keep changing until the readers have really run alongside.
    for (int i = 0; i < 3000 || reads.load() < 300; ++i)
        LoadLanguageTexts(i % LanguageCount);
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(mixed.load(), 0);
}
