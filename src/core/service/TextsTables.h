// The three language tables, built once; the mechanism around them is in Texts.cpp.
#pragma once

#include "Texts.h"

#include <array>

// English, Italian, Portuguese, in language order.
std::array<TTextTable, LanguageCount> BuildTextTables();

// The text of the file-list error: the same in every language.
QString ListFileBadText();
