// The candidate's name as it is stored, shown and sent to the class server.
#pragma once

#include <QString>

// The protocol has no escaping: the field separator '#', line breaks and every other control
// character of the typed text become blanks, then the text goes to capitals (the user's locale).
// Surrounding blanks are kept, as typed.
QString CandidateNameFromTyped(const QString& typed);
