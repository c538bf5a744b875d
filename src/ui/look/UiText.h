// Small text helpers of the window.
#pragma once

#include <QString>

// A text of the text table ready for a control: its CR LF line breaks become plain line feeds.
QString DisplayText(const QString& text);

// Words the screen reader speaks for controls that have no caption of their own, by language.
enum class TUiWord { Language, Menu, Questions, OrderItems };
QString UiWord(TUiWord word, int language);
