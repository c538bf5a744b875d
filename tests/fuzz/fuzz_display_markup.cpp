// Question texts from anywhere: equations cut out, markup made safe, pictures decoded.
#include "content/DisplayMarkup.h"

#include <QRegularExpression>

#include <cstdlib>

namespace {

// Every '<' of the rich text starts one of the tags it may carry.
bool OnlyAllowedTags(const QString& rich) {
    static const QRegularExpression tag(QStringLiteral(
        "(?:</?(?:b|i|u|sup|sub)>|<br>|</font>|</span>|<span style=\"background-color:#[0-9A-F]{6}\">|"
        "<font color=\"[^\"<>]*\">|<img src=\"EQUA_[0-9]+\">)"));
    for (qsizetype at = rich.indexOf(QLatin1Char('<')); at >= 0; at = rich.indexOf(QLatin1Char('<'), at + 1))
        if (!tag.match(rich, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QStringList list = ExtractFormulas(text, 3);
    if (list.isEmpty())
        abort();
    const QString markup = ToDisplayMarkup(list.at(0));
    if (ToDisplayMarkup(markup) != markup)
        abort();
    if (!OnlyAllowedTags(DisplayMarkupToRichText(markup)))
        abort();
    BreaksToSlashes(markup);
    for (qsizetype k = 1; k < list.size(); ++k)
        HexToPicture(list.at(k));
    // The raw bytes as a picture, through the hexadecimal path.
    HexToPicture(QString::fromLatin1(bytes.toHex()));
    return 0;
}
