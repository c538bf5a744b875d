// Lines split at "#": the fields of a server reply and of every other delimited text follow the same
// rules, so one table serves both routines.
#pragma once

#include <QStringList>

struct TSplitCase {
    const char* text;
    QStringList fields;
};

inline const TSplitCase SplitCases[] = {
    {"", {}},
    {"TEST#98#0A1B2C3D", {"TEST", "98", "0A1B2C3D"}},
    {"A#", {"A", ""}},
    {"#A", {"", "A"}},
    {"#", {"", ""}},
    {"A##B", {"A", "", "B"}},
    {" a b # c ", {" a b ", " c "}},
    {"\"x#y\"#z", {"x#y", "z"}},
    {"\"say \"\"hi\"\"\"#2", {"say \"hi\"", "2"}},
    {"\"open", {"open"}},
    {"\"open#end", {"open#end"}},
    {"\"ab\"cd#e", {"ab", "cd", "e"}},
};
