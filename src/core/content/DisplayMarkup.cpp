#include "content/DisplayMarkup.h"

#include "content/PictureStore.h"

#include <QXmlStreamReader>

namespace {

const QString StartMarker = QStringLiteral("[[START FORMULA]]");
const QString EndMarker = QStringLiteral("[[END FORMULA]]");

// Guards of the conversion. Two noncharacters that no text carries (and that are removed from the
// input first) stand where the guard strings "&&$$%%§§**" and "**§§%%$$&&" would, so a text that
// happens to contain those strings cannot smuggle a tag through.
const QChar GuardOpen(0xFDD0);
const QChar GuardClose(0xFDD1);

QString Trimmed32(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

struct TEquation {
    qsizetype Start = -1; // of the start marker
    qsizetype End = -1;   // just past the end marker
    QString Document;
};

TEquation TakeEquation(const QString& text) {
    TEquation eq;
    const qsizetype start = text.indexOf(StartMarker);
    if (start < 0)
        return eq;
    const qsizetype end = text.indexOf(EndMarker, start + 1);
    if (end < 0)
        return eq;
    const qsizetype bodyFrom = start + StartMarker.size();
    eq.Start = start;
    eq.End = end + EndMarker.size();
    eq.Document = Trimmed32(text.mid(bodyFrom, end - bodyFrom));
    return eq;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Length of the allowed tag at pos, with its rich-text form; 0 when there is none.
qsizetype RichTag(const QString& s, qsizetype pos, QString& out) {
    struct TSimple {
        const char* Markup;
        const char* Rich;
    };
    static const TSimple simple[] = {
        {"<B>", "<b>"},         {"</B>", "</b>"},     {"<I>", "<i>"},     {"</I>", "</i>"},
        {"<U>", "<u>"},         {"</U>", "</u>"},     {"<SUP>", "<sup>"}, {"</SUP>", "</sup>"},
        {"<SUB>", "<sub>"},     {"</SUB>", "</sub>"}, {"<BR>", "<br>"},   {"</FONT>", "</font>"},
        {"</HI>", "</span>"},
    };
    const QStringView rest = QStringView(s).mid(pos);
    for (const TSimple& t : simple) {
        const QLatin1String markup(t.Markup);
        if (rest.startsWith(markup, Qt::CaseInsensitive)) {
            out = QLatin1String(t.Rich);
            return markup.size();
        }
    }
    if (rest.startsWith(QLatin1String("<HI>"), Qt::CaseInsensitive)) {
        out = QStringLiteral("<span style=\"background-color:") + QLatin1String(HighlightColor) +
              QStringLiteral("\">");
        return 4;
    }
    const QLatin1String font("<FONT color=\"");
    if (rest.startsWith(font, Qt::CaseInsensitive)) {
        qsizetype i = font.size();
        while (i < rest.size() && rest.at(i) != QLatin1Char('"') && rest.at(i) != QLatin1Char('<') &&
               rest.at(i) != QLatin1Char('>'))
            ++i;
        if (i + 1 < rest.size() && rest.at(i) == QLatin1Char('"') && rest.at(i + 1) == QLatin1Char('>')) {
            out = QStringLiteral("<font color=\"") + rest.mid(font.size(), i - font.size()).toString() +
                  QStringLiteral("\">");
            return i + 2;
        }
        return 0;
    }
    const QLatin1String img("<IMG src=\"EQUA_");
    if (rest.startsWith(img, Qt::CaseInsensitive)) {
        qsizetype i = img.size();
        while (i < rest.size() && i - img.size() < 9 && rest.at(i).isDigit() && rest.at(i).unicode() < 128)
            ++i;
        if (i > img.size() && i + 1 < rest.size() && rest.at(i) == QLatin1Char('"') &&
            rest.at(i + 1) == QLatin1Char('>')) {
            out = QStringLiteral("<img src=\"EQUA_") + rest.mid(img.size(), i - img.size()).toString() +
                  QStringLiteral("\">");
            return i + 2;
        }
    }
    return 0;
}

} // namespace

QStringList ExtractFormulas(const QString& text, int equationCount) {
    QString result = text;
    QStringList pictures;
    for (TEquation eq = TakeEquation(result); !eq.Document.isEmpty(); eq = TakeEquation(result)) {
        const QString reference = QStringLiteral("<IMG src=\"EQUA_") +
                                  QString::number(qint64(pictures.size()) + equationCount) +
                                  QStringLiteral("\">");
        result.replace(eq.Start, eq.End - eq.Start, reference);
        pictures.append(FormulaPictureText(eq.Document).remove(QLatin1Char('\n')));
    }
    pictures.prepend(result);
    return pictures;
}

QStringList ExtractFormulas(const QString& text, const TPictureStore& store) {
    return ExtractFormulas(text, store.EquationCount());
}

QString ToDisplayMarkup(const QString& text) {
    const QString open(GuardOpen), close(GuardClose);
    QString s = text;
    s.remove(GuardOpen);
    s.remove(GuardClose);
    const Qt::CaseSensitivity ci = Qt::CaseInsensitive;
    s.replace(QLatin1String("</BR>"), QLatin1String("<BR>"), ci);
    for (const char* tag : {"B", "I", "U", "SUP", "SUB", "HI"}) {
        const QString t = QLatin1String(tag);
        s.replace(QLatin1Char('<') + t + QLatin1Char('>'), open + t + close, ci);
        s.replace(QLatin1String("</") + t + QLatin1Char('>'), open + QLatin1Char('/') + t + close, ci);
    }
    s.replace(QLatin1String("<BR>"), open + QLatin1String("BR") + close, ci);
    s.replace(QLatin1String("<FONT color=\""), open + QLatin1String("FONT color=\""), ci);
    s.replace(QLatin1String("\">"), QLatin1Char('"') + close);
    s.replace(QLatin1String("<IMG "), open + QLatin1String("IMG "), ci);
    s.replace(QLatin1String("</FONT>"), open + QLatin1String("/FONT") + close, ci);
    s.replace(QLatin1Char('<'), QLatin1String("&lt; "));
    s.replace(QLatin1Char('>'), QLatin1String("&gt; "));
    s.replace(GuardOpen, QLatin1Char('<'));
    s.replace(GuardClose, QLatin1Char('>'));
    return s;
}

QString BreaksToSlashes(const QString& text) {
    QString s = text;
    return s.replace(QLatin1String("<BR>"), QLatin1String(" // "), Qt::CaseInsensitive);
}

QString FormulaPictureText(const QString& document) {
    QXmlStreamReader xml(document);
    QString picture;
    bool found = false;
    int depth = 0;
    bool inFormula = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 1)
                inFormula = xml.name() == QLatin1String("formula");
            else if (depth == 2 && inFormula && !found && xml.name() == QLatin1String("immagine")) {
                picture = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                found = true;
                --depth; // readElementText consumed the end element
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    if (xml.hasError() || !found)
        return {};
    return picture;
}

QImage HexToPicture(const QString& hex) {
    const QByteArray digits = hex.toLower().toLatin1();
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        const int hi = HexValue(digits.at(i));
        const int lo = HexValue(digits.at(i + 1));
        if (hi < 0 || lo < 0)
            break;
        bytes.append(static_cast<char>(hi * 16 + lo));
    }
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

void RegisterFormulaPictures(const QStringList& list, TPictureStore& store) {
    for (qsizetype k = 1; k < list.size(); ++k) {
        const QImage picture = HexToPicture(list.at(k));
        // A copy on a transparent ground of its own size; an undecodable picture still takes its
        // name so later equations keep their numbers.
        store.add(picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

QString PrepareDisplayText(const QString& text, TPictureStore& store) {
    const QStringList list = ExtractFormulas(text, store);
    const QString markup = ToDisplayMarkup(list.at(0));
    RegisterFormulaPictures(list, store);
    return markup;
}

QString DisplayMarkupToRichText(const QString& markup) {
    QString out;
    out.reserve(markup.size() + markup.size() / 4);
    QString tag;
    for (qsizetype i = 0; i < markup.size();) {
        const QChar c = markup.at(i);
        if (c == QLatin1Char('<')) {
            if (const qsizetype n = RichTag(markup, i, tag)) {
                out += tag;
                i += n;
                continue;
            }
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}
