#include "content/DisplayMarkup.h"

#include "content/PictureStore.h"
#include "content/TestModel.h"

#include <QCache>
#include <QXmlStreamReader>

#include <mutex>

namespace {

const QString StartMarker = QStringLiteral("[[START FORMULA]]");
const QString EndMarker = QStringLiteral("[[END FORMULA]]");

// Guards of the conversion. Two noncharacters that no text carries (and that are removed from the
// input first) stand where the guard strings "&&$$%%§§**" and "**§§%%$$&&" would, so a text that
// happens to contain those strings cannot smuggle a tag through.
const QChar GuardOpen(0xFDD0);
const QChar GuardClose(0xFDD1);

QStringView Trimmed32(QStringView text) {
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
    eq.Document = Trimmed32(QStringView(text).mid(bodyFrom, end - bodyFrom)).toString();
    return eq;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Hexadecimal digits to bytes up to the first pair that is not two digits; line feeds are passed
// over (the picture text of an equation is wrapped). Straight from the text: no lowered or Latin-1
// copy on the way.
QByteArray HexBytes(QStringView hex, bool skipLineFeeds) {
    QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
    char* out = bytes.data();
    const char16_t* c = hex.utf16();
    const char16_t* const end = c + hex.size();
    int high = -1;
    for (; c != end; ++c) {
        if (skipLineFeeds && *c == u'\n')
            continue;
        const int v = HexValue(*c);
        if (v < 0)
            break;
        if (high < 0) {
            high = v;
        } else {
            *out++ = char(high * 16 + v);
            high = -1;
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// The hexadecimal picture text of an equation document, as a view into the document, without
// handing the digits to the XML reader. The first "<immagine>...</immagine>" holding only digits and
// line feeds is taken when the reader, given the document with that text swapped for a mark, answers
// the mark: then it is the element the reader would pick, and its text reads the same to the reader.
// Otherwise found is false.
QStringView PlainFormulaPicture(QStringView document, bool& found) {
    found = false;
    static const QString mark(QChar(0xFDD2));
    const QLatin1StringView open("<immagine>"), close("</immagine>");
    const qsizetype from = document.indexOf(open);
    const qsizetype to = from < 0 ? -1 : document.indexOf(close, from + open.size());
    if (to < 0 || document.contains(mark))
        return {};
    const QStringView content = document.mid(from + open.size(), to - from - open.size());
    for (const QChar c : content)
        if (HexValue(c.unicode()) < 0 && c != u'\n')
            return {};
    const QString skeleton = document.first(from + open.size()) + mark + document.mid(to);
    if (FormulaPictureText(skeleton) != mark)
        return {};
    found = true;
    return content;
}

// A decoded picture as the store keeps it: premultiplied, ready to be drawn. Not a picture: null.
QImage StoredPicture(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull() || picture.format() == QImage::Format_ARGB32_Premultiplied)
        return picture;
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture of an equation document, decoded once from the bytes of its text.
QImage DecodeEquationPicture(QStringView document) {
    bool plain = false;
    const QStringView hex = PlainFormulaPicture(document, plain);
    if (plain)
        return StoredPicture(HexBytes(hex, true));
    return StoredPicture(HexBytes(FormulaPictureText(document.toString()), true));
}

// Pictures decoded lately, by their whole equation document: comparing the text costs far less than
// decoding the picture again. Each remembers the showing that last used it, so that a question shown
// keeps its own pictures and the next one's decoded ahead, not those of every question before.
struct TDecodedPicture {
    QImage Picture;
    quint64 Used = 0;
};

struct TDecodedPictures {
    std::mutex Lock;
    QCache<QString, TDecodedPicture> Pictures{48};
    quint64 Showing = 0;
};

TDecodedPictures& Decoded() {
    static TDecodedPictures decoded;
    return decoded;
}

QImage EquationPicture(QStringView document) {
    const QString key = document.toString();
    TDecodedPictures& d = Decoded();
    {
        const std::lock_guard lock(d.Lock);
        if (TDecodedPicture* known = d.Pictures.object(key)) {
            known->Used = d.Showing;
            return known->Picture;
        }
    }
    const QImage picture = DecodeEquationPicture(document);
    const std::lock_guard lock(d.Lock);
    d.Pictures.insert(key, new TDecodedPicture{picture, d.Showing});
    return picture;
}

// Each equation of a text, as PrepareDisplayText finds them; false from each stops the walk.
template <typename TVisit> void ForEachEquation(const QString& text, TVisit visit) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(StartMarker, from);
        const qsizetype end = start < 0 ? -1 : text.indexOf(EndMarker, start + 1);
        if (end < 0)
            return;
        const qsizetype bodyFrom = start + StartMarker.size();
        const QStringView document = Trimmed32(QStringView(text).mid(bodyFrom, end - bodyFrom));
        if (document.isEmpty() || !visit(start, end + EndMarker.size(), document))
            return;
        from = end + EndMarker.size();
    }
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
    const QByteArray bytes = HexBytes(hex, false);
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

void RegisterFormulaPictures(const QStringList& list, TPictureStore& store) {
    // An undecodable picture still takes its name so later equations keep their numbers.
    for (qsizetype k = 1; k < list.size(); ++k)
        store.add(StoredPicture(HexBytes(list.at(k), false)));
}

QString PrepareDisplayText(const QString& text, TPictureStore& store) {
    // ExtractFormulas and RegisterFormulaPictures in one pass over the text: each picture is decoded
    // from its place in the text, with no copy of its hexadecimal text on the way.
    QString replaced;
    qsizetype from = 0;
    ForEachEquation(text, [&](qsizetype start, qsizetype end, QStringView document) {
        replaced += QStringView(text).mid(from, start - from);
        replaced += QStringLiteral("<IMG src=\"EQUA_") + QString::number(store.EquationCount()) +
                    QStringLiteral("\">");
        store.add(EquationPicture(document));
        from = end;
        return true;
    });
    if (from == 0)
        return ToDisplayMarkup(text);
    replaced += QStringView(text).mid(from);
    return ToDisplayMarkup(replaced);
}

void DecodeQuestionPicturesAhead(const TTestModel& test, int k) {
    if (k < 1 || k > test.QuestionCount || k > MaxQuestions)
        return;
    const TQuestionSlot slot = test.QuestionOrder[k];
    const int i = slot.Index;
    if (i < 1 || i > MaxQuestions)
        return;
    QList<const QString*> texts;
    switch (slot.Kind & 0x7F) {
    case KindSingleChoice:
    case KindMultiChoice:
        texts << &test.ChoiceQuestions[i].Testo;
        for (int a = 1; a <= std::min<int>(test.ChoiceQuestions[i].NumRisp, MaxOptions); ++a)
            texts << &test.ChoiceAnswers[i][a].Testo;
        break;
    case KindTrueFalse:
        texts << &test.TrueFalseQuestions[i].Testo;
        break;
    case KindOrdering:
    case KindMatching:
        texts << &test.OrderQuestions[i].Testo;
        for (int j = 1; j <= std::min<int>(test.OrderQuestions[i].NItemsOrd, MaxItems); ++j)
            texts << &test.OrderItemsShown[i][j].Item_A << &test.OrderItemsShown[i][j].Item_B;
        break;
    case KindCompletion:
        texts << &test.CompletionQuestions[i].Testo << &test.CompletionQuestions[i].TestoComp;
        break;
    default:
        break;
    }
    for (const QString* text : texts)
        ForEachEquation(*text, [](qsizetype, qsizetype, QStringView document) {
            EquationPicture(document);
            return true;
        });
}

void ForgetDecodedPictures() {
    TDecodedPictures& d = Decoded();
    const std::lock_guard lock(d.Lock);
    d.Pictures.clear();
}

QString PrepareItemDisplayText(const QString& text, TPictureStore& store) {
    return BreaksToSlashes(PrepareDisplayText(text, store));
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

quint64 StartPictureShowing() {
    TDecodedPictures& d = Decoded();
    const std::lock_guard lock(d.Lock);
    return ++d.Showing;
}

void KeepPicturesUsedSince(quint64 showing) {
    TDecodedPictures& d = Decoded();
    const std::lock_guard lock(d.Lock);
    const QList<QString> keys = d.Pictures.keys();
    for (const QString& key : keys)
        if (const TDecodedPicture* p = d.Pictures.object(key); p && p->Used < showing)
            d.Pictures.remove(key);
}

int DecodedPictureCount() {
    TDecodedPictures& d = Decoded();
    const std::lock_guard lock(d.Lock);
    return int(d.Pictures.size());
}
