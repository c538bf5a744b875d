// The validity rule of a typed or scanned server address.
#pragma once

#include <QString>

// Exactly three dots and nothing but dots and digits (parts may be empty or above 255).
bool IsValidIP(const QString& text);
