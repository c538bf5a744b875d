/*
 * Checks a server address by form only: exactly three dots, every other character an ASCII digit.
 */
#include "AddressRules.h"

#include "base/TextRules.h"

bool IsValidIP(const QString& text) {
    if (CountOccurrences(QStringLiteral("."), text) != 3)
        return false;
    for (QChar ch : text)
        if (ch != QLatin1Char('.') && !(ch >= QLatin1Char('0') && ch <= QLatin1Char('9')))
            return false;
    return true;
}
