// Small text rules shared by the settings files, the texts, the protocol, the address rules and the
// update check. They depend on nothing but QtCore.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct TVersionParse {
    bool ok = false;
    // A component outside 32 bits makes the text unreadable; within them the number cannot overflow.
    int32_t major = 0, minor = 0, release = 0, build = 0;
    int64_t number = 0;
};

// Fills the outputs as far as the text allows (components already converted keep their values).
TVersionParse ParseVersionText(const QString& text, TVersionParse previous = {});
int CountOccurrences(const QString& part, const QString& text);

// Splits at every delimiter (strict: blanks stay), with double-quoted fields.
void SplitDelimited(const QString& text, QChar delimiter, QStringList& list);

// The text without the blanks and control characters (codes below 33) at both ends.
QString TrimControlChars(const QString& text);
