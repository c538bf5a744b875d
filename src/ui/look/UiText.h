// Small text helpers of the window.
#pragma once

#include <QString>
#include <QStringList>

// A text of the text table ready for a control: its CR LF line breaks become plain line feeds.
QString DisplayText(const QString& text);

// Words the screen reader speaks for controls that have no caption of their own, by language.
enum class TUiWord {
    Language,
    Menu,
    Questions,
    OrderItems,
    HideTime,    // the clock's button while the time is shown
    ShowTime,    // the clock's button while the time is hidden
    StrikeOut,   // an option's strike button; the letter follows
    RestoreOpt,  // the same button once the option is struck; the letter follows
    Keys,        // the "?" button and the title of the key sheet
    ZoomIn,      // the button that enlarges the question's texts
    ZoomOut,     // the button that makes them smaller again
    TextSize,    // the texts' size, said with its percent
    StruckNote,  // said after a struck option: it is struck, and may still be chosen
    StoredAnswer, // the confirm card's line before the options that Validate stores
    NoOption,    // that line when no option is on
};

// The key sheet of the test screen, one "keys: what they do" line each.
QStringList KeySheetLines(int language);
QString UiWord(TUiWord word, int language);

// A cell of the question strip as a reader says it, "Question 3, skipped": the colour alone tells a
// student who cannot see it nothing. look: 0 not treated, 1 on screen, 2 confirmed, 3 skipped.
QString StripCellText(int question, int look, int language);
