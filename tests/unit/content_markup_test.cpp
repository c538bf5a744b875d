/*
 * Tests how question text becomes display markup and then Qt rich text, and how embedded equations
 * are handled. ExtractFormulas puts an IMG reference named EQUA_n in place of each formula block.
 * It returns that rewritten text first, then one hex entry per equation. RegisterFormulaPictures
 * decodes those entries into a TPictureStore, PrepareDisplayText continues numbering from the
 * store's count, and the store then gives its pictures to a QTextDocument by name. Each conversion
 * must give the same result when run twice, and must show anything it does not recognise as
 * escaped text.
 */
#include "TestSupport.h"
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"

#include <QImage>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Builds one formula block around a w by h yellow picture in upper-case hex. With brokenLines, a
// newline goes after every 40 hex characters. The position steps by 41 because each insert shifts
// the rest by one: a 100-character string gets breaks at 40 and 81, leaving lines of 40, 40 and
// 20.
QString Equation(int w, int h, bool brokenLines = false) {
    QString hex = QString::fromLatin1(SolidPng(w, h, Qt::yellow, QImage::Format_RGB32).toHex().toUpper());
    if (brokenLines)
        for (qsizetype at = 40; at < hex.size(); at += 41)
            hex.insert(at, QLatin1Char('\n'));
    return QStringLiteral("[[START FORMULA]]\n <formula><name>x</name><immagine>") + hex +
           QStringLiteral("</immagine></formula> [[END FORMULA]]");
}

} // namespace

TEST(DisplayMarkup, TagsAndBrackets) {
    struct TCase {
        const char* Text;
        const char* Expected;
    };
    // A stray angle bracket becomes an entity followed by a space, and known tags are upper-cased.
    // An unknown tag, or one with a space before its closing bracket, is escaped whole.
    const TCase cases[] = {
        {"a<b", "a&lt; b"},
        {"a> b", "a&gt;  b"},
        {"<b>x</B> <i>y</i> <u>z</U> H<sub>2</sub>O x<SuP>2</sUp>", "<B>x</B> <I>y</I> <U>z</U> H<SUB>2</SUB>O x<SUP>2</SUP>"},
        {"one<br>two</BR>three<Br>", "one<BR>two<BR>three<BR>"},
        {"<FONT color=\"#FF0000\">red</FONT> <font color=\"blue\">b</font>",
         "<FONT color=\"#FF0000\">red</FONT> <FONT color=\"blue\">b</FONT>"},
        {"<hi>key</hi>", "<HI>key</HI>"},
        {"<script>x</script>", "&lt; script&gt; x&lt; /script&gt; "},
        {"<b >x", "&lt; b &gt; x"},
        {"&amp; & &lt;", "&amp; & &lt;"},
        {"say \"hi\">", "say \"hi\">"}, // the quote-bracket pair closes tags wherever it stands
        // A text carrying the conversion's own guard strings gets no tag through them.
        {"&&$$%%\u00a7\u00a7**script**\u00a7\u00a7%%$$&&", "&&$$%%\u00a7\u00a7**script**\u00a7\u00a7%%$$&&"},
        {"**\u00a7\u00a7%%$$&<", "**\u00a7\u00a7%%$$&&lt; "},
    };
    for (const TCase& c : cases) {
        const QString once = ToDisplayMarkup(QString::fromUtf8(c.Text));
        EXPECT_EQ(once, QString::fromUtf8(c.Expected)) << c.Text;
        // A converted text, including the entities and spaces it gained, must pass through a
        // second conversion unchanged.
        EXPECT_EQ(ToDisplayMarkup(once), once) << "applied twice: " << c.Text;
    }
    // BreaksToSlashes works on converted markup, turning each BR into " // ".
    EXPECT_EQ(BreaksToSlashes(ToDisplayMarkup(QStringLiteral("first<br>second"))), QStringLiteral("first // second"));
}

TEST(DisplayMarkup, EquationsAreNumberedAcrossQuestionAndOptions) {
    TPictureStore store;
    // Two equations in the question, the first with line breaks, and one in the option, so
    // numbering must carry over from one call to the next.
    const QString question = QStringLiteral("x = ") + Equation(4, 3, true) + QStringLiteral(" and ") + Equation(5, 2);
    const QString option = Equation(6, 7) + QStringLiteral(" <b>A</b>");

    const QStringList first = ExtractFormulas(question, store);
    // Entry 0 is the rewritten text; entries 1 and 2 hold the two hex strings in order.
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first.at(0), QStringLiteral("x = <IMG src=\"EQUA_0\"> and <IMG src=\"EQUA_1\">"));
    // The line breaks inside the hex are dropped on extraction.
    EXPECT_FALSE(first.at(1).contains(QLatin1Char('\n')));
    // The IMG references produced here survive a later ToDisplayMarkup pass unchanged.
    EXPECT_EQ(ToDisplayMarkup(first.at(0)), first.at(0));
    RegisterFormulaPictures(first, store);

    // Given the store instead of a number, extraction starts at the store's equation count, 2
    // here, so the option's equation becomes EQUA_2.
    EXPECT_EQ(PrepareDisplayText(option, store), QStringLiteral("<IMG src=\"EQUA_2\"> <B>A</B>"));
    ASSERT_EQ(store.EquationCount(), 3);
    EXPECT_EQ(store.names(), (QStringList{"EQUA_0", "EQUA_1", "EQUA_2"}));
    EXPECT_EQ(store.picture(QStringLiteral("EQUA_0")).size(), QSize(4, 3));
    EXPECT_EQ(store.picture(QStringLiteral("EQUA_2")).size(), QSize(6, 7));
    // The picture was built as RGB32, so an alpha channel shows that the store converts what it
    // decodes.
    EXPECT_TRUE(store.picture(QStringLiteral("EQUA_1")).hasAlphaChannel());

    QTextDocument document;
    // Pictures are added as image resources under their names, so a src of EQUA_1 finds the 5 by 2
    // picture.
    store.addToDocument(document);
    EXPECT_EQ(document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("EQUA_1"))).value<QImage>().size(),
              QSize(5, 2));
}

TEST(DisplayMarkup, BrokenEquations) {
    const QString good = Equation(2, 2);
    // Entry0 is the expected text at index 0, Pictures the number of hex entries after it, and
    // FirstDecodes whether the first of them yields a picture.
    struct TCase {
        const char* Name;
        QString Text;
        QString Entry0;
        int Pictures;
        bool FirstDecodes;
    };
    // A malformed formula still uses up a number. A blank formula, or markers out of order, leave
    // the whole text untouched with no entries, even when a good formula follows.
    const TCase cases[] = {
        {"bad XML still takes its number", QStringLiteral("[[START FORMULA]]<formula><immagine>00</formula>[[END FORMULA]] ") + good,
         QStringLiteral("<IMG src=\"EQUA_5\"> <IMG src=\"EQUA_6\">"), 2, false},
        {"no immagine element", QStringLiteral("[[START FORMULA]]<formula/>[[END FORMULA]]"),
         QStringLiteral("<IMG src=\"EQUA_5\">"), 1, false},
        {"blank equation stops the extraction", QStringLiteral("a [[START FORMULA]] \n [[END FORMULA]] ") + good,
         QStringLiteral("a [[START FORMULA]] \n [[END FORMULA]] ") + good, 0, false},
        {"start without end", QStringLiteral("[[START FORMULA]] x"), QStringLiteral("[[START FORMULA]] x"), 0, false},
        {"end before start", QStringLiteral("[[END FORMULA]] x [[START FORMULA]]"),
         QStringLiteral("[[END FORMULA]] x [[START FORMULA]]"), 0, false},
        {"numbered after the store's pictures", good, QStringLiteral("<IMG src=\"EQUA_5\">"), 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Numbering starts at 5, as if five pictures were already held.
        const QStringList list = ExtractFormulas(c.Text, 5);
        EXPECT_EQ(list.at(0), c.Entry0);
        ASSERT_EQ(list.size(), c.Pictures + 1);
        TPictureStore store;
        // A fresh store names pictures from its own count, so the first is EQUA_0 whatever number
        // the extraction gave.
        RegisterFormulaPictures(list, store);
        EXPECT_EQ(store.EquationCount(), c.Pictures);
        if (c.Pictures > 0) {
            EXPECT_EQ(!store.picture(QStringLiteral("EQUA_0")).isNull(), c.FirstDecodes);
        }
    }
    // The blank equation's markers are shown as text.
    EXPECT_EQ(ToDisplayMarkup(QStringLiteral("[[START FORMULA]] [[END FORMULA]]")),
              QStringLiteral("[[START FORMULA]] [[END FORMULA]]"));
}

TEST(DisplayMarkup, HexToPicture) {
    const QString hex = Equation(3, 3).section(QStringLiteral("<immagine>"), 1).section(QStringLiteral("</immagine>"), 0, 0);
    EXPECT_EQ(HexToPicture(hex).size(), QSize(3, 3));
    EXPECT_EQ(HexToPicture(hex.toLower()).size(), QSize(3, 3));
    // Trailing pairs that are not hex end the decoding without spoiling the bytes already read.
    EXPECT_EQ(HexToPicture(hex + QStringLiteral("zz00")).size(), QSize(3, 3)); // stops at the bad pair
    // A bad digit inside the data cuts the bytes short, so nothing decodes.
    EXPECT_TRUE(HexToPicture(hex.left(40) + QStringLiteral("g") + hex.mid(41)).isNull());
    EXPECT_TRUE(HexToPicture(QStringLiteral("48656c6c6f")).isNull()); // not a picture
    EXPECT_TRUE(HexToPicture(QString()).isNull());
    // The immagine text keeps its inner newline. It must be a direct child of a formula root;
    // otherwise the result is empty.
    EXPECT_EQ(FormulaPictureText(QStringLiteral("<formula><a/><immagine>AB\nCD</immagine></formula>")),
              QStringLiteral("AB\nCD"));
    EXPECT_EQ(FormulaPictureText(QStringLiteral("<other><immagine>AB</immagine></other>")), QString());
    EXPECT_EQ(FormulaPictureText(QStringLiteral("<formula><x><immagine>AB</immagine></x></formula>")), QString());
}

TEST(DisplayMarkup, RichTextForQt) {
    struct TCase {
        const char* Markup;
        const char* Rich;
    };
    // HI markup becomes a span whose background is HighlightColor.
    const QString span = QStringLiteral("<span style=\"background-color:") + QLatin1String(HighlightColor) + QStringLiteral("\">");
    // Tags are lower-cased for Qt. IMG passes only with an EQUA_ source and no other attribute,
    // FONT only with a colour, and anything else, even a bare closing bracket, is escaped.
    const TCase cases[] = {
        {"<B>b</B><I>i</I><U>u</U><SUP>p</SUP><SUB>s</SUB><BR>", "<b>b</b><i>i</i><u>u</u><sup>p</sup><sub>s</sub><br>"},
        {"<FONT color=\"#00FF00\">g</FONT>", "<font color=\"#00FF00\">g</font>"},
        {"<IMG src=\"EQUA_12\">", "<img src=\"EQUA_12\">"},
        {"&lt; x &gt; ", "&lt; x &gt; "},
        // Only the equation pictures are referenced; anything else shows as text.
        {"<IMG src=\"/etc/passwd\">", "&lt;IMG src=\"/etc/passwd\"&gt;"},
        {"<IMG src=\"EQUA_1\" width=\"9999\">", "&lt;IMG src=\"EQUA_1\" width=\"9999\"&gt;"},
        {"<FONT color=\"red\" size=\"99\">", "&lt;FONT color=\"red\" size=\"99\"&gt;"},
        {"say \"hi\">", "say \"hi\"&gt;"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DisplayMarkupToRichText(QString::fromUtf8(c.Markup)), QString::fromUtf8(c.Rich)) << c.Markup;
    EXPECT_EQ(DisplayMarkupToRichText(QStringLiteral("<HI>________(1)</HI>")), span + QStringLiteral("________(1)</span>"));
}
