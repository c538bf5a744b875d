// A question text measures its height at widths other than the shown one on its own document: the
// answers must be those of a separate copy laid out at that width, the shown layout must stay as it
// was, and a new font must not be answered from heights measured before it.
#include "look/Widgets.h"
#include "content/PictureStore.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QtMath>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the height was before: the document cloned, laid out at the text width the control gives it.
int CopyHeight(THtmlText& text, int width) {
    const std::unique_ptr<QTextDocument> copy(text.document()->clone());
    QImage picture(120, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    copy->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("EQUA_0")), picture);
    copy->setTextWidth(qMax(1, width - (text.width() - text.viewport()->width())));
    return qCeil(copy->size().height()) + 2 * text.frameWidth();
}

} // namespace

TEST(HtmlTextHeight, OtherWidthsMeasureAsACopyAndLeaveTheShownLayout) {
    TPictureStore store;
    QImage picture(120, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    store.add(picture);
    THtmlText text(QStringLiteral("TextUnderTest"));
    text.SetScrollsWithBox(true);
    text.resize(500, 300);
    text.SetMarkup(QStringLiteral("A long question <B>with bold words</B> and a picture <IMG src=\"EQUA_0\"> ") +
                       QStringLiteral("that wraps over several lines when the text is narrow. ").repeated(6),
                   &store);
    text.show();
    const qreal shownWidth = text.document()->textWidth();
    const int shownHeight = qCeil(text.document()->size().height());

    for (int round = 0; round < 2; ++round) { // the second round answers from what the first measured
        for (const int width : {150, 260, 500, 900}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", round " << round);
            EXPECT_EQ(text.heightForWidth(width), CopyHeight(text, width));
            EXPECT_EQ(text.document()->textWidth(), shownWidth);
            EXPECT_EQ(qCeil(text.document()->size().height()), shownHeight);
        }
    }
    EXPECT_GT(text.heightForWidth(150), text.heightForWidth(900));

    // A larger font: the heights grow, and match a copy laid out in that font.
    const int before = text.heightForWidth(260);
    QFont font = text.font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    text.setFont(font);
    EXPECT_GT(text.heightForWidth(260), before);
    EXPECT_EQ(text.heightForWidth(260), CopyHeight(text, 260));

    // A new text forgets the old heights.
    text.SetMarkup(QStringLiteral("short"), &store);
    EXPECT_EQ(text.heightForWidth(260), CopyHeight(text, 260));
}

// Widths a little under the shown one (a scroll box asks for its width less a scroll bar) are
// answered from the shown layout while every line still fits; around the widest line, and for a
// text that wraps, they must still be those of a copy laid out at that width.
TEST(HtmlTextHeight, NarrowerWidthsMatchACopyAroundTheWidestLine) {
    TPictureStore store;
    QImage picture(120, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    store.add(picture);
    const QString texts[] = {
        QStringLiteral("Option 1: <IMG src=\"EQUA_0\"> for all x"),
        QStringLiteral("First line<BR>a second, longer line with <B>bold</B> words<BR>end"),
        QStringLiteral("A question that wraps over several lines <IMG src=\"EQUA_0\"> when it is narrow. ").repeated(4),
    };
    for (const QString& markup : texts) {
        THtmlText text(QStringLiteral("TextUnderTest"));
        text.SetScrollsWithBox(true);
        text.resize(500, 300);
        text.SetMarkup(markup, &store);
        text.show();
        const int shown = text.width();
        const int offset = text.width() - text.viewport()->width();
        const int widest = qCeil(text.document()->idealWidth()) + offset;
        for (const int width : {shown - 1, shown - 14, widest + 1, widest, widest - 1, widest - 30}) {
            SCOPED_TRACE(testing::Message() << markup.left(20).toStdString() << ", width " << width);
            EXPECT_EQ(text.heightForWidth(width), CopyHeight(text, width));
        }
    }
}
