/*
 * Replaces '#', control characters and line or paragraph separators with blanks, then capitalises
 * by the default locale.
 */
#include "run/CandidateName.h"

#include <QLocale>

QString CandidateNameFromTyped(const QString& typed) {
    QString name = typed;
    for (QChar& c : name) {
        if (c == u'#' || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return QLocale().toUpper(name);
}
