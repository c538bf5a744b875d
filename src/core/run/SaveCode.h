// What storing the answer shown on a question's controls reports.
#pragma once

#include <cstdint>

// KWE: a completion question has at least one keyword blank without an inserted keyword.
enum class TCodeSaveAns : uint8_t { OK = 0, KWE = 1 };
