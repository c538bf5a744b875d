// The school's quit password: the stored hash made and checked, values that are no hash, the line
// read from the admin's settings file, and the IT log's one line about a malformed value.
#include "TestSupport.h"
#include "base/ClientLog.h"
#include "settings/QuitPassword.h"
#include "settings/Settings.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {
// The least work a stored value may state: these tests make many.
constexpr int Fast = QuitPasswordMinIterations;

QString WithPart(const QString& stored, int index, const QString& part) {
    QStringList parts = stored.split(QLatin1Char('$'));
    parts[index] = part;
    return parts.join(QLatin1Char('$'));
}
} // namespace

TEST(QuitPassword, AMadeHashTakesItsPasswordAndNoOther) {
    const QString stored = MakeQuitPasswordHash(QStringLiteral("Lab 3 — esame"), Fast);
    ASSERT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$10000$"))) << stored.toStdString();
    EXPECT_EQ(ClassifyQuitPassword(stored), TQuitPasswordSetting::Set);
    EXPECT_TRUE(QuitPasswordMatches(stored, QStringLiteral("Lab 3 — esame")));
    for (const QString& wrong : {QStringLiteral("lab 3 — esame"), QStringLiteral("Lab 3 — esame "),
                                 QStringLiteral("Lab 3 - esame"), QString()})
        EXPECT_FALSE(QuitPasswordMatches(stored, wrong)) << wrong.toStdString();
    // A fresh salt each time: the same password never gives the same line.
    const QString again = MakeQuitPasswordHash(QStringLiteral("Lab 3 — esame"), Fast);
    EXPECT_NE(again, stored);
    EXPECT_TRUE(QuitPasswordMatches(again, QStringLiteral("Lab 3 — esame")));
    // The letters as another keyboard composes them are the same password.
    const QString composed = MakeQuitPasswordHash(QStringLiteral("caf\u00e9"), Fast);
    EXPECT_TRUE(QuitPasswordMatches(composed, QStringLiteral("cafe\u0301")));
    // The count the line states is the one used: the release's count by default.
    EXPECT_TRUE(MakeQuitPasswordHash(QStringLiteral("x")).startsWith(
        QStringLiteral("pbkdf2-sha256$") + QString::number(QuitPasswordIterations) + QLatin1Char('$')));
    // Nothing is made for an empty password or a count out of range.
    EXPECT_TRUE(MakeQuitPasswordHash(QString(), Fast).isEmpty());
    EXPECT_TRUE(MakeQuitPasswordHash(QStringLiteral("x"), QuitPasswordMinIterations - 1).isEmpty());
    EXPECT_TRUE(MakeQuitPasswordHash(QStringLiteral("x"), QuitPasswordMaxIterations + 1).isEmpty());
}

TEST(QuitPassword, ValuesThatAreNoHashMatchNothing) {
    const QString good = MakeQuitPasswordHash(QStringLiteral("secret"), Fast);
    ASSERT_FALSE(good.isEmpty());
    const QString salt = good.split(QLatin1Char('$'))[2];
    const QString hash = good.split(QLatin1Char('$'))[3];
    struct TCase {
        const char* Name;
        QString Stored;
        TQuitPasswordSetting Kind;
    };
    const TCase cases[] = {
        {"empty", QString(), TQuitPasswordSetting::None},
        {"blanks", QStringLiteral("  \t "), TQuitPasswordSetting::None},
        {"the password itself", QStringLiteral("secret"), TQuitPasswordSetting::Malformed},
        {"another scheme", WithPart(good, 0, QStringLiteral("pbkdf2-sha1")), TQuitPasswordSetting::Malformed},
        {"a part missing", QStringLiteral("pbkdf2-sha256$10000$") + salt, TQuitPasswordSetting::Malformed},
        {"a part more", good + QStringLiteral("$x"), TQuitPasswordSetting::Malformed},
        {"count not a number", WithPart(good, 1, QStringLiteral("many")), TQuitPasswordSetting::Malformed},
        {"count with a sign", WithPart(good, 1, QStringLiteral("+10000")), TQuitPasswordSetting::Malformed},
        {"count with a leading zero", WithPart(good, 1, QStringLiteral("010000")), TQuitPasswordSetting::Malformed},
        {"count too small", WithPart(good, 1, QStringLiteral("1000")), TQuitPasswordSetting::Malformed},
        {"count too large", WithPart(good, 1, QStringLiteral("900000000")), TQuitPasswordSetting::Malformed},
        {"count past int", WithPart(good, 1, QStringLiteral("99999999999")), TQuitPasswordSetting::Malformed},
        {"salt not base64", WithPart(good, 2, QStringLiteral("not*base64")), TQuitPasswordSetting::Malformed},
        {"salt empty", WithPart(good, 2, QString()), TQuitPasswordSetting::Malformed},
        {"salt too short", WithPart(good, 2, QStringLiteral("AAAA")), TQuitPasswordSetting::Malformed},
        {"hash cut short", WithPart(good, 3, hash.left(20)), TQuitPasswordSetting::Malformed},
        {"hash of 31 bytes", WithPart(good, 3, QString::fromLatin1(QByteArray(31, 'x').toBase64())),
         TQuitPasswordSetting::Malformed},
        {"hash with a blank inside", WithPart(good, 3, hash.left(10) + QLatin1Char(' ') + hash.mid(10)),
         TQuitPasswordSetting::Malformed},
        {"the good line", good, TQuitPasswordSetting::Set},
        {"the good line with blanks around", QStringLiteral("  ") + good + QStringLiteral(" "),
         TQuitPasswordSetting::Set},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ClassifyQuitPassword(c.Stored), c.Kind);
        EXPECT_EQ(QuitPasswordMatches(c.Stored, QStringLiteral("secret")), c.Kind == TQuitPasswordSetting::Set);
        // No value that is not a hash takes the empty password either.
        EXPECT_FALSE(QuitPasswordMatches(c.Stored, QString()));
    }
}

TEST(QuitPassword, TheLineIsReadFromTheSettingsFileAndAMalformedOneIsLoggedOnce) {
    TTestFolders folders;
    const QString ini = folders.root() + QStringLiteral("QorvClient.ini");
    const QString good = MakeQuitPasswordHash(QStringLiteral("secret"), Fast);
    // As the admin pastes it, a '+', '/' and '=' of base64 included; and as QSettings writes it.
    ASSERT_TRUE(WriteWholeFile(ini, "[Exam]\nQuitPassword=" + good.toLatin1() + "\n"));
    LoadSettings(folders.root());
    EXPECT_EQ(Settings().ExamQuitPassword, good);
    EXPECT_EQ(QuitPasswordInForce(), TQuitPasswordSetting::Set);
    {
        QSettings written(ini, QSettings::IniFormat);
        written.setValue(QStringLiteral("Exam/QuitPassword"), good);
    }
    LoadSettings(folders.root());
    EXPECT_TRUE(QuitPasswordMatches(Settings().ExamQuitPassword, QStringLiteral("secret")));

    // A comma makes QSettings read a list: it is still one malformed value, never its first part.
    ASSERT_TRUE(WriteWholeFile(ini, "[Exam]\nQuitPassword=" + good.toLatin1() + ",x\n"));
    LoadSettings(folders.root());
    EXPECT_EQ(Settings().ExamQuitPassword, good + QStringLiteral(",x"));
    EXPECT_EQ(ClassifyQuitPassword(Settings().ExamQuitPassword), TQuitPasswordSetting::Malformed);

    ASSERT_TRUE(WriteWholeFile(ini, "[Exam]\nQuitPassword=secret\n"));
    LoadSettings(folders.root());
    EXPECT_EQ(QuitPasswordInForce(), TQuitPasswordSetting::Malformed);
    EXPECT_EQ(QuitPasswordInForce(), TQuitPasswordSetting::Malformed);
    const QList<QByteArray> lines = ReadWholeFile(ClientLogPath()).split('\n');
    int told = 0;
    for (const QByteArray& line : lines) {
        if (line.contains("QuitPassword")) {
            ++told;
            EXPECT_FALSE(line.contains("secret")) << line.toStdString(); // the value itself stays out
        }
    }
    EXPECT_EQ(told, 1);

    // A file without the line leaves no password from before.
    ASSERT_TRUE(WriteWholeFile(ini, "[Exam]\nLockdown=1\n"));
    LoadSettings(folders.root());
    EXPECT_EQ(QuitPasswordInForce(), TQuitPasswordSetting::None);
}
