// A typed name never adds fields or lines to what the class server receives.
#include "run/CandidateName.h"

#include "TestSupport.h"
#include "net/Protocol.h"

#include <gtest/gtest.h>

TEST(CandidateName, SeparatorsAndControlsBecomeBlanksThenCapitals) {
    struct TCase {
        QString Typed, Stored;
    };
    const TCase cases[] = {
        {QStringLiteral("rossi mario"), QStringLiteral("ROSSI MARIO")},
        {QStringLiteral("rossi#100#mario"), QStringLiteral("ROSSI 100 MARIO")},
        {QStringLiteral("rossi\r\nREADYTEST"), QStringLiteral("ROSSI  READYTEST")},
        {QStringLiteral("a\tb\x01" "c\x7f" "d"), QStringLiteral("A B C D")},
        {QStringLiteral("x") + QChar(0x2028) + QStringLiteral("y"), QStringLiteral("X Y")},
        {QStringLiteral("  lópez ñ  "), QStringLiteral("  LÓPEZ Ñ  ")}, // blanks around kept, letters of any language
        {QStringLiteral("d'angelo-çelik"), QStringLiteral("D'ANGELO-ÇELIK")},
    };
    for (const TCase& c : cases) {
        const QString stored = CandidateNameFromTyped(c.Typed);
        EXPECT_EQ(stored, c.Stored) << c.Typed.toStdString();
        // On the wire: exactly the fields it was given, on one line.
        const QString line = BuildCommandLine(QStringLiteral("AB12CD34"), {QStringLiteral("READYTEST"), stored, QStringLiteral("0")});
        EXPECT_EQ(line.count(u'#'), 3) << line.toStdString();
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
    }
}
