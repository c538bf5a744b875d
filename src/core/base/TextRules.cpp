#include "base/TextRules.h"

#include <algorithm>
#include <limits>

int CountOccurrences(const QString& part, const QString& text) {
    if (part.isEmpty())
        return 0;
    int n = 0;
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + part.size()))
        ++n;
    return n;
}

TVersionParse ParseVersionText(const QString& text, TVersionParse out) {
    const int dots = CountOccurrences(QStringLiteral("."), text);
    out.ok = false;
    if (dots != 2 && dots != 3)
        return out;
    const QStringList parts = text.split(QLatin1Char('.'));
    int32_t* targets[] = {&out.major, &out.minor, &out.release, &out.build};
    for (int i = 0; i < parts.size(); ++i) {
        // Digits only: the number conversion alone would also take a sign and surrounding blanks,
        // and a "-1.0.0" published on the web would pass for a version.
        const QString& part = parts[i];
        const bool digits = !part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        bool ok = false;
        const int value = digits ? part.toInt(&ok, 10) : 0;
        if (!ok)
            return out;
        *targets[i] = value;
    }
    if (dots == 2)
        out.build = 0;
    out.number =
        int64_t{out.major} * 1000000 + int64_t{out.minor} * 10000 + int64_t{out.release} * 100 + out.build;
    out.ok = true;
    return out;
}

void SplitDelimited(const QString& text, QChar delimiter, QStringList& list) {
    list.clear();
    const QChar quote(u'"');
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QString field;
        if (text.at(i) == quote) {
            // A quoted field runs to its closing quote; two quotes inside stand for one. What follows
            // the closing quote up to the next delimiter is a field of its own.
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        field += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i) != delimiter)
                ++i;
            field = text.mid(start, i - start);
        }
        list.append(field);
        if (i < n && text.at(i) == delimiter) {
            ++i;
            if (i == n)
                list.append(QString()); // a trailing delimiter gives a last empty field
        }
    }
}

QString TrimControlChars(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() < 33)
        ++b;
    while (e > b && text.at(e - 1).unicode() < 33)
        --e;
    return text.mid(b, e - b);
}
