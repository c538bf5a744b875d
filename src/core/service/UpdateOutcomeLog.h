// The update check's outcome as one line of the log for the school's IT.
#pragma once

#include "service/Update.h"

void LogUpdateOutcome(const TUpdateConfig& config, const TUpdateValues& values);
