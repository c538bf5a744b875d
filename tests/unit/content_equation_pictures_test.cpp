// PrepareDisplayText decodes each equation picture straight from the text. Whatever form the equation
// document takes, it must give the markup and the pictures the step-by-step way gives (the document
// read by the XML reader, its hexadecimal text decoded).
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"
#include "content/TestModel.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Returns the PNG encoding of a one-colour ARGB32 image as lowercase hexadecimal digits, two per
// byte, since QByteArray::toHex writes lowercase. The cases use a 4x3 yellow picture and a 2x5
// blue one.
QString PngHex(QSize size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgba(10, 20, 30, 128)); // a translucent pixel: the stored form is premultiplied
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toHex());
}

// Inserts lineEnd after every 30 digits. Each insertion shifts the rest to the right, so the next
// spot is 30 + lineEnd.size() further on. For 70 digits and a line feed, the breaks land at 30 and
// 61, which leaves runs of 30, 30 and 10 digits. No break is added at the end.
QString Wrapped(QString hex, const QString& lineEnd) {
    for (qsizetype at = 30; at < hex.size(); at += 30 + lineEnd.size())
        hex.insert(at, lineEnd);
    return hex;
}

// Wraps an equation document in the start and end markers, with a space after the start and a line
// feed before the end. Every case's equation takes this form.
QString Equation(const QString& document) {
    return QStringLiteral("[[START FORMULA]] ") + document + QStringLiteral("\n[[END FORMULA]]");
}

// The reference: every equation read by the XML reader, then decoded.
QString StepByStep(const QString& text, TPictureStore& store) {
    // The first entry of the extracted list is what becomes markup. The whole list is then handed
    // to RegisterFormulaPictures, which fills the store that the prepared text is compared
    // against.
    const QStringList list = ExtractFormulas(text, store);
    const QString markup = ToDisplayMarkup(list.at(0));
    RegisterFormulaPictures(list, store);
    return markup;
}

} // namespace

TEST(EquationPictures, DecodedFromTheTextAsTheXmlReaderReadsThem) {
    // a and b differ in size, so a case that took its picture from the decoy b instead of a would
    // not compare equal to the reference.
    const QString a = PngHex({4, 3}, Qt::yellow), b = PngHex({2, 5}, Qt::blue);
    const QString aUpper = a.toUpper();
    struct TCase {
        const char* Name;
        QString Text;
        int Decoded; // pictures that must come out whole
    };
    // Decoded counts the non-null pictures the reference also gives. It is 1 where a is found
    // whole and 2 for the two equations. It is 0 where the digits are broken, the document is not
    // well-formed, the element is missing or empty, or no equation is read. Every case, whatever
    // its count, must still give the reference's markup and names.
    const TCase cases[] = {
        {"plain form", Equation(QStringLiteral("<formula><immagine>") + a + QStringLiteral("</immagine></formula>")), 1},
        {"upper case, wrapped by line feeds",
         Equation(QStringLiteral("<formula>\n <immagine>\n") + Wrapped(aUpper, QStringLiteral("\n")) +
                  QStringLiteral("\n</immagine>\n</formula>")),
         1},
        {"other children around the picture",
         Equation(QStringLiteral("<formula><name>x</name><immagine>") + a +
                  QStringLiteral("</immagine><source>a&lt;b</source></formula>")),
         1},
        {"carriage returns, which the reader turns into line feeds",
         Equation(QStringLiteral("<formula><immagine>") + Wrapped(a, QStringLiteral("\r\n")) +
                  QStringLiteral("</immagine></formula>")),
         1},
        {"a decoy in a comment before the picture",
         Equation(QStringLiteral("<formula><!-- <immagine>") + b + QStringLiteral("</immagine> --><immagine>") + a +
                  QStringLiteral("</immagine></formula>")),
         1},
        {"a decoy in a nested element before the picture",
         Equation(QStringLiteral("<formula><x><immagine>") + b + QStringLiteral("</immagine></x><immagine>") + a +
                  QStringLiteral("</immagine></formula>")),
         1},
        {"two pictures, the first one counts",
         Equation(QStringLiteral("<formula><immagine>") + a + QStringLiteral("</immagine><immagine>") + b +
                  QStringLiteral("</immagine></formula>")),
         1},
        {"a character reference inside the digits",
         Equation(QStringLiteral("<formula><immagine>") + a.left(10) + QStringLiteral("&#x41;") + a.mid(11) +
                  QStringLiteral("</immagine></formula>")),
         0},
        {"a bad pair halfway: decoding stops there",
         Equation(QStringLiteral("<formula><immagine>") + a.left(40) + QStringLiteral("zz") + a.mid(40) +
                  QStringLiteral("</immagine></formula>")),
         0},
        {"not well-formed", Equation(QStringLiteral("<formula><immagine>") + a + QStringLiteral("</immagine>")), 0},
        {"something after the top element",
         Equation(QStringLiteral("<formula><immagine>") + a + QStringLiteral("</immagine></formula><more/>")), 0},
        {"no picture element", Equation(QStringLiteral("<formula><name>x</name></formula>")), 0},
        {"empty picture element", Equation(QStringLiteral("<formula><immagine></immagine></formula>")), 0},
        {"the mark character in the document",
         Equation(QStringLiteral("<formula><name>\uFDD2</name><immagine>") + a + QStringLiteral("</immagine></formula>")),
         1},
        {"two equations among text and tags",
         QStringLiteral("<B>Given</B> ") +
             Equation(QStringLiteral("<formula><immagine>") + a + QStringLiteral("</immagine></formula>")) +
             QStringLiteral(" and <I>then</I> ") +
             Equation(QStringLiteral("<formula><immagine>") + b + QStringLiteral("</immagine></formula>")) +
             QStringLiteral(" x < y"),
         2},
        {"a blank equation stops the extraction",
         QStringLiteral("[[START FORMULA]] \n [[END FORMULA]] ") +
             Equation(QStringLiteral("<formula><immagine>") + a + QStringLiteral("</immagine></formula>")),
         0},
        {"no equation", QStringLiteral("a <B>b</B> > c"), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Two pictures in the store already: numbering goes on from them.
        TPictureStore expectedStore, store;
        // Both stores start with the same two null pictures, so the names in each must continue
        // from the same point. Being null, these two never add to the decoded count.
        for (TPictureStore* s : {&expectedStore, &store}) {
            s->add(QImage());
            s->add(QImage());
        }
        // The reference is computed first, on its own store, so nothing the prepare path adds can
        // reach it.
        const QString expected = StepByStep(c.Text, expectedStore);
        EXPECT_EQ(PrepareDisplayText(c.Text, store), expected);
        // An ASSERT here ends the whole test, not just this case, because the picture comparisons
        // below look pictures up by these names.
        ASSERT_EQ(store.names(), expectedStore.names());
        int decoded = 0;
        for (const QString& name : store.names()) {
            const QImage picture = store.picture(name);
            EXPECT_EQ(picture, expectedStore.picture(name)) << qPrintable(name);
            // Only non-null pictures are counted and checked for the premultiplied format. A
            // decode that failed in both paths therefore still passes the equality above.
            if (!picture.isNull()) {
                ++decoded;
                EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
            }
        }
        EXPECT_EQ(decoded, c.Decoded);

        // An item of an ordering or matching question: the same, with its line breaks as slashes.
        const QString item = c.Text + QStringLiteral("<br>last");
        // These are fresh stores without the two seeded pictures. The appended "<br>last" gives
        // every item a line break for BreaksToSlashes to act on.
        TPictureStore expectedItems, items;
        const QString expectedItem = BreaksToSlashes(StepByStep(item, expectedItems));
        EXPECT_EQ(PrepareItemDisplayText(item, items), expectedItem);
        ASSERT_EQ(items.names(), expectedItems.names());
        for (const QString& name : items.names())
            EXPECT_EQ(items.picture(name), expectedItems.picture(name)) << qPrintable(name);
    }
}

TEST(EquationPictures, HexToPictureReadsEitherCaseAndStopsAtTheFirstBadPair) {
    const QString hex = PngHex({3, 2}, Qt::red);
    // The size check stops the test early if the hex does not decode at all, since every later
    // line compares against whole.
    const QImage whole = HexToPicture(hex);
    ASSERT_EQ(whole.size(), QSize(3, 2));
    // Upper-case digits must decode to the same picture.
    EXPECT_EQ(HexToPicture(hex.toUpper()), whole);
    EXPECT_EQ(HexToPicture(hex + QStringLiteral("0g12")), whole); // the trailing pair "0g" ends it
    EXPECT_EQ(HexToPicture(hex + QStringLiteral("0")), whole);    // an odd digit is left over
    EXPECT_TRUE(HexToPicture(QStringLiteral("\n") + hex).isNull()); // no line feeds outside an equation
    EXPECT_TRUE(HexToPicture(hex.left(20) + QStringLiteral("\u0660") + hex.mid(21)).isNull()); // not an ASCII digit
}

// While a card is open the next question's pictures are decoded ahead: every text of its kind, each
// equation once, and what the page then prepares is what it would have decoded itself.
TEST(EquationPictures, DecodedAheadForEveryTextOfTheQuestion) {
    auto m = std::make_unique<TTestModel>();
    // Each call of eq bumps variant, so every equation carries a picture of its own width (1, 2, 3
    // and so on, all two high). No two equation texts in the model are alike.
    int variant = 0;
    const auto eq = [&variant] {
        ++variant;
        return Equation(QStringLiteral("<formula><immagine>") + PngHex({variant, 2}, Qt::green) +
                        QStringLiteral("</immagine></formula>"));
    };
    // One question of each of four kinds, each at index 1 of its table. QuestionOrder maps
    // positions 1 to 4 onto them, and the items of position 3 are held in OrderItemsShown.
    m->ChoiceCount = 1;
    m->ChoiceQuestions[1] = {};
    m->ChoiceQuestions[1].Testo = eq() + eq();
    m->ChoiceQuestions[1].NumRisp = 2;
    m->ChoiceAnswers[1][1].Testo = eq();
    m->ChoiceAnswers[1][2].Testo = QStringLiteral("no picture ") + eq();
    m->TrueFalseCount = 1;
    m->TrueFalseQuestions[1].Testo = eq();
    m->OrderCount = 1;
    m->OrderQuestions[1].Testo = eq();
    m->OrderQuestions[1].NItemsOrd = 2;
    for (int j = 1; j <= 2; ++j)
        m->OrderItemsShown[1][j] = {eq(), false, eq(), false};
    m->TxtCount = 1;
    m->CompletionQuestions[1].Testo = eq();
    m->CompletionQuestions[1].TestoComp = eq();
    m->QuestionCount = 4;
    m->QuestionOrder[1] = {1, KindMultiChoice};
    m->QuestionOrder[2] = {1, KindTrueFalse};
    m->QuestionOrder[3] = {1, KindMatching};
    m->QuestionOrder[4] = {1, KindCompletion};
    // Lists every text the page prepares for position K. Position 1's question holds two equations
    // and each of its answers one, so 4 in all; position 2 has 1, position 3 has 5 and position 4
    // has 2.
    const struct {
        int K;
        QStringList Texts;
    } cases[] = {
        {1, {m->ChoiceQuestions[1].Testo, m->ChoiceAnswers[1][1].Testo, m->ChoiceAnswers[1][2].Testo}},
        {2, {m->TrueFalseQuestions[1].Testo}},
        {3, {m->OrderQuestions[1].Testo, m->OrderItemsShown[1][1].Item_A, m->OrderItemsShown[1][1].Item_B,
             m->OrderItemsShown[1][2].Item_A, m->OrderItemsShown[1][2].Item_B}},
        {4, {m->CompletionQuestions[1].Testo, m->CompletionQuestions[1].TestoComp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.K);
        // Cleared before each position, so the count reflects only what the ahead decoding of K
        // produced.
        ForgetDecodedPictures();
        DecodeQuestionPicturesAhead(*m, c.K);
        const int equations = int(c.Texts.join(QString()).count(QStringLiteral("[[START FORMULA]]")));
        EXPECT_EQ(DecodedPictureCount(), equations);
        TPictureStore ahead, expected;
        for (const QString& text : c.Texts) {
            // Preparing every text afterwards must find all its pictures already decoded. Any
            // picture it had to decode itself would raise the count checked after the loop.
            PrepareDisplayText(text, ahead);
            StepByStep(text, expected);
        }
        EXPECT_EQ(DecodedPictureCount(), equations) << "a picture the page needs was not decoded ahead";
        ASSERT_EQ(ahead.names(), expected.names());
        for (const QString& name : ahead.names())
            EXPECT_EQ(ahead.picture(name), expected.picture(name)) << qPrintable(name);
    }
    // Past the last question, or a position the test lacks: nothing to do.
    ForgetDecodedPictures();
    // QuestionCount is 4, so 5 is past the end and 0 is no position at all.
    DecodeQuestionPicturesAhead(*m, 5);
    DecodeQuestionPicturesAhead(*m, 0);
    EXPECT_EQ(DecodedPictureCount(), 0);

    // A walk through the test as the screen does it: each question shown keeps its own pictures and
    // the next one's decoded ahead, never those of the questions before it (memory stays flat).
    ForgetDecodedPictures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.K);
        const int own = int(c.Texts.join(QString()).count(QStringLiteral("[[START FORMULA]]")));
        // StartPictureShowing returns a mark, and KeepPicturesUsedSince then keeps only the
        // pictures used since that mark. The check that follows requires these to be exactly this
        // question's own.
        const quint64 showing = StartPictureShowing();
        TPictureStore shown;
        for (const QString& text : c.Texts)
            PrepareDisplayText(text, shown);
        KeepPicturesUsedSince(showing);
        EXPECT_EQ(DecodedPictureCount(), own);
        DecodeQuestionPicturesAhead(*m, c.K + 1); // the card is open
        // cases is indexed from 0 and positions from 1, so cases[c.K] is the next position; after
        // position 4 there is none. At position 1 this gives 4 own plus 1 next, 5 in all.
        const int next = c.K < 4 ? int(cases[c.K].Texts.join(QString()).count(QStringLiteral("[[START FORMULA]]"))) : 0;
        EXPECT_EQ(DecodedPictureCount(), own + next);
    }
}
