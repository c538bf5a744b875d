// Showing a question with five equation pictures on its page, against a bare QTextBrowser showing
// the same rich text with the same pictures, in one run. Both are top-level widgets of 1000 x 700,
// painted whole after each question. Two questions take turns, as consecutive questions differ;
// the order of the methods turns from round to round.
//   bench_question_show [rounds, default 300] [folder for page.png and bare.png, to look at both]
#include "QuestionBench.h"

#include "questions/QuestionPages.h"
#include "look/Style.h"
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"
#include "service/Texts.h"

#include <QApplication>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <functional>

using namespace QuestionBench;

int main(int argc, char** argv) {
    UseOffscreenScreen();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 300;
    LoadLanguageTexts(0);

    auto model = std::make_unique<TTestModel>();
    model->ChoiceCount = 2;
    model->QuestionCount = 2;
    for (int k = 1; k <= 2; ++k) {
        SetFiveEquationChoice(*model, k, k);
        model->QuestionOrder[k] = {uint8_t(k), KindSingleChoice};
    }
    const TBareQuestion bare[] = {BareChoiceQuestion(*model, 1), BareChoiceQuestion(*model, 2)};

    // The page as the test screen has it: on the window's ground, in its style.
    TPageEI page;
    ApplyWindowGround(&page);
    page.resize(1000, 700);
    page.show();
    if (!WaitExposed(&page)) {
        std::fprintf(stderr, "the page is not shown\n");
        return 1;
    }
    TBareDisplay display;
    TPictureStore store;

    TSeries pageWhole{"page: CaricaDomanda + paint", {}};
    TSeries pageLoad{"  of which CaricaDomanda", {}};
    TSeries barePictures{"bare QTextBrowser: rich text + pictures + paint", {}};
    TSeries bareLoad{"  of which setHtml with the pictures", {}};
    TSeries prepare{"  of which preparing the texts (PrepareDisplayText)", {}};
    TSeries bareDecoding{"bare QTextBrowser, pictures decoded from hex too", {}};

    int shown = 0;
    const std::function<bool()> methods[] = {
        [&] {
            // Each show decodes its pictures, as a question shown for the first time does.
            ForgetDecodedPictures();
            const TClock::time_point start = TClock::now();
            store.clear();
            page.CaricaDomanda(*model, shown + 1, store);
            const double loaded = MicrosSince(start);
            PaintWhole(&page);
            pageWhole.Micros.push_back(MicrosSince(start));
            pageLoad.Micros.push_back(loaded);
            return store.EquationCount() == 5;
        },
        [&] {
            const TClock::time_point start = TClock::now();
            display.Show(bare[shown]);
            barePictures.Micros.push_back(MicrosSince(start));
            return true;
        },
        [&] {
            const TClock::time_point start = TClock::now();
            display.ShowDecoding(bare[shown]);
            bareDecoding.Micros.push_back(MicrosSince(start));
            return true;
        },
    };
    const int count = int(std::size(methods));

    // The baseline's setHtml alone, timed apart from its paint on a round of its own.
    const auto timeBareLoad = [&] {
        QTextDocument* doc = display.Browser()->document();
        const TClock::time_point start = TClock::now();
        doc->clear();
        for (qsizetype n = 0; n < bare[shown].PictureNames.size(); ++n)
            doc->addResource(QTextDocument::ImageResource, QUrl(bare[shown].PictureNames.at(n)),
                             bare[shown].Pictures.at(n));
        display.Browser()->setHtml(bare[shown].RichText);
        bareLoad.Micros.push_back(MicrosSince(start));
        PaintWhole(display.Browser());
    };

    // The four texts prepared as the page prepares them: equations parsed, pictures decoded.
    const auto timePrepare = [&] {
        const TTestModel& m = *model;
        const int i = shown + 1;
        TPictureStore scratch;
        ForgetDecodedPictures();
        const TClock::time_point start = TClock::now();
        QString markup = PrepareDisplayText(m.ChoiceQuestions[i].Testo, scratch);
        for (int s = 1; s <= m.ChoiceQuestions[i].NumRisp; ++s)
            markup += PrepareDisplayText(m.ChoiceAnswers[i][m.AnswerOrder[i][s]].Testo, scratch);
        prepare.Micros.push_back(MicrosSince(start));
        return scratch.EquationCount() == 5 && !markup.isEmpty();
    };

    const int warmUp = 10;
    for (int round = -warmUp; round < rounds; ++round) {
        shown = (round + warmUp) % 2;
        for (int i = 0; i < count; ++i) {
            const int m = (i + std::max(round, 0)) % count;
            if (!methods[m]()) {
                std::fprintf(stderr, "the page did not register the five equation pictures\n");
                return 1;
            }
        }
        timeBareLoad();
        if (!timePrepare()) {
            std::fprintf(stderr, "the texts do not hold five equation pictures\n");
            return 1;
        }
        if (round < 0)
            for (TSeries* s : {&pageWhole, &pageLoad, &prepare, &barePictures, &bareLoad, &bareDecoding})
                s->Micros.clear();
    }

    // The baseline really shows the pictures: a name it could not resolve would be an empty box.
    const QImage resolved = display.Browser()
                                ->document()
                                ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("EQUA_4")))
                                .value<QImage>();
    if (resolved.size() != QSize(200, 60)) {
        std::fprintf(stderr, "the bare display lacks its pictures\n");
        return 1;
    }

    if (argc > 2) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (!page.grab().save(folder + QStringLiteral("/page.png")) ||
            !display.Browser()->grab().save(folder + QStringLiteral("/bare.png"))) {
            std::fprintf(stderr, "cannot save the pictures into %s\n", qPrintable(folder));
            return 1;
        }
    }

    qsizetype pngBytes = 0;
    for (const QString& hex : bare[0].PictureHex)
        pngBytes += hex.size() / 2;
    std::printf(
        "showing a single-choice question with five equation pictures (200x60 PNG, %lld bytes for the "
        "five),\n"
        "two such questions in turn; widgets 1000x700 on the %s platform; %d rounds after %d to warm up\n",
        qlonglong(pngBytes), qPrintable(QApplication::platformName()), rounds, warmUp);
    PrintSeries({&pageWhole, &pageLoad, &prepare, &barePictures, &bareLoad, &bareDecoding});
    const double target = pageWhole.Median();
    std::printf("page / bare QTextBrowser, medians: %.2f\n",
                target / barePictures.Median());
    std::printf("page / bare QTextBrowser decoding the pictures too, medians: %.2f (target at most 1.3)\n",
                target / bareDecoding.Median());
    PrintRow("question with 5 equation pictures shown / bare QTextBrowser decoding them", pageWhole, bareDecoding,
             "1.30");
    PrintRow("the same / bare QTextBrowser, pictures decoded beforehand", pageWhole, barePictures, "-");
    return 0;
}
