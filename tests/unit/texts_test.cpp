/*
 * Checks the language file and the translated text tables. Each language-file case runs inside a
 * TTestFolders and reaches the file through Shared().LangFilePath, so ReadLanguageFile and
 * WriteLanguageFile are tested against its exact bytes. TextsByKey flattens a table from
 * TextTableFor into a key-to-text hash, so every language can be compared key by key with table 0,
 * the English one, and exact wordings can be looked up by key. LoadLanguageTexts is checked for
 * swapping the table behind Tx() and CurrentTexts, and FormatText for how it fills %s place
 * holders.
 */
#include "service/Texts.h"

#include "TestSupport.h"
#include "base/SharedState.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, QString> TextsByKey(const TTextTable& table) {
    QHash<QString, QString> texts;
    ForEachText(table, [&](const QString& key, const QString& text) { texts.insert(key, text); });
    return texts;
}

// Lists every percent sign with the character after it, in order of appearance, so two texts
// compare equal only when their place holders match in number, kind and order: "%s on connection
// to %s" gives ["%s", "%s"], and "100% sure" gives ["% "].
QStringList PlaceHolders(const QString& text) {
    QStringList found;
    static const QRegularExpression percent(u"%."_s);
    for (auto it = percent.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

// Each case gives the file's bytes and the language expected back: blanks around the number are
// dropped and only the first line counts, while a missing file, a code, a negative or out-of-range
// number, or an empty file all read as 0.
TEST(LanguageFile, FirstLineGivesTheLanguage) {
    struct TCase {
        const char* Name;
        std::optional<QByteArray> Content; // nothing: no file
        int Language;
    };
    const TCase cases[] = {
        {"missing", std::nullopt, 0},        {"one", "1\r\n", 1},     {"blanks around", " 2 \r\n", 2},
        {"code instead of number", "IT", 0}, {"out of range", "7", 0}, {"negative", "-1", 0},
        {"empty", "", 0},                    {"second line ignored", "2\r\n1\r\n", 2},
    };
    for (const TCase& c : cases) {
        // A TTestFolders for each case, so every case starts from its own folders and sees no file
        // written by an earlier one.
        TTestFolders folders;
        if (c.Content) {
            ASSERT_TRUE(WriteWholeFile(Shared().LangFilePath, *c.Content));
        }
        EXPECT_EQ(ReadLanguageFile(), c.Language) << c.Name;
    }
}

TEST(LanguageFile, WrittenAsOneLineAndReadBack) {
    TTestFolders folders;
    for (int language = 0; language < LanguageCount; ++language) {
        ASSERT_TRUE(WriteLanguageFile(language));
        // Stored as the number and a CR LF pair, language 2 as "2\r\n", and read back unchanged.
        EXPECT_EQ(ReadWholeFile(Shared().LangFilePath), QByteArray::number(language) + "\r\n");
        EXPECT_EQ(ReadLanguageFile(), language);
    }
    // An unknown language leaves the stored choice alone.
    EXPECT_FALSE(WriteLanguageFile(5));
    // 2 is what the loop stored last, so this shows the refused write left the file as it was.
    EXPECT_EQ(ReadLanguageFile(), 2);

    // A path inside a folder that does not exist: writing fails instead of making the folder.
    Shared().LangFilePath = folders.root() + u"no such folder/TavrinCL_Lang.inf"_s;
    EXPECT_FALSE(WriteLanguageFile(1));
}

TEST(TextTable, EveryKeyHasTheSameShapeInEveryLanguage) {
    // English is the reference; demanding over 100 keys keeps the loop from passing on an empty or
    // nearly empty table.
    const auto english = TextsByKey(TextTableFor(0));
    ASSERT_GT(english.size(), 100);
    for (int language = 0; language < LanguageCount; ++language) {
        const auto texts = TextsByKey(TextTableFor(language));
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QString& key = it.key();
            // value() gives an empty string for a key the language lacks, so a missing key fails
            // the check below just as an empty text does.
            const QString& text = texts.value(key);
            EXPECT_FALSE(text.isEmpty()) << LanguageCode(language).toStdString() << " " << key.toStdString();
            // Same place holders in the same order, and the same number of line breaks, so
            // FormatText fills a translation just as it fills the English text.
            EXPECT_EQ(PlaceHolders(text), PlaceHolders(it.value())) << key.toStdString();
            EXPECT_EQ(text.count(u"\r\n"_s), it.value().count(u"\r\n"_s)) << key.toStdString();
            // Line breaks are always CR LF pairs.
            EXPECT_EQ(text.count(u'\r'), text.count(u"\r\n"_s)) << key.toStdString();
            EXPECT_EQ(text.count(u'\n'), text.count(u"\r\n"_s)) << key.toStdString();

            // Only English texts written all in capitals are checked: %s is removed first, since
            // its lower-case s would make "THE TEST WILL END IN %s MINUTES." differ from its
            // upper-case form, and the second test skips texts with no cased letter, such as one
            // of only digits and punctuation, which equal both forms.
            QString letters = it.value();
            letters.remove(u"%s"_s);
            if (letters == letters.toUpper() && letters != letters.toLower()) {
                // The translation, with its place holders removed the same way, must then be in
                // capitals too.
                QString translated = text;
                translated.remove(u"%s"_s);
                EXPECT_EQ(translated, translated.toUpper())
                    << LanguageCode(language).toStdString() << " " << key.toStdString();
            }
        }
    }
}

TEST(TextTable, GivenTextsAreExact) {
    struct TRow {
        const char* Key;
        int Language;
        QString Text;
    };
    // Each row's text must match the table character for character, spacing and line breaks
    // included.
    const TRow rows[] = {
        {"InstrQuestion[0]", 0,
         u"SELECT, AS REQUIRED, ONLY ONE ANSWER AMONG THE FOLLOWING (NOT NECESSERLY THAT ONE SELECTED).%s"_s},
        {"InstrQuestion[5]", 0,
         u"WRITE IN THE RIGHT TEXT BOX THE %s KEYWORDS REQUESTED AND INSERT THEM INSIDE THE TEXT CLICKING ON THE "
         u"BUTTON \"INSERT\".\r\nATTENTION: THE KEYWORDS NOT INSERTED WILL NOT BE AQUIRED."_s},
        {"CapVersionPrefix", 0, u"ver.  "_s},
        {"CapScanQRCode", 0, u"Scan QR code "_s},
        {"CapStudentAccess", 0, u"STUDENT Access (TRAINIG)"_s},
        {"CapChooseTeacher", 0, u"- choice your teacher -"_s},
        {"QryCodePrompt", 0, u"Code: "_s},
        {"StatusConnecting", 0, u"%s on connection to %s"_s},
        {"MsgBadTestCode", 0,
         u"The Test\u00B4s code must be  comprised by 8 exhadecimal characters (numbers and letters from A to F)."_s},
        {"MsgAskDeleteTempFiles", 0,
         u"The temporary files of Kalmiro Zentiqa CLIENT will be completely deleted.\r\nWARNING: the Tests saved "
         u"locallyand not yet evaluated will be completely deleted.\r\nDo you want to proceed?"_s},
        {"MsgUpdateAvailable", 0,
         u"The version of Kalmiro Zentiqa CLIENT currently installed (%s) will be updated to the latest one released "
         u"by the author (%s).\r\nThe procedure could last few minutes.\r\nTo proceed click on  \"OK\", to interrupt "
         u"click on \"Cancel\"."_s},
        {"MsgKeywordsNotInserted", 0,
         u"WARNING! Some keywords have not been acquired (probably not pressing the \"Insert\" key). \r\nChoose "
         u"\"OK\" to proceed anyway or \"Cancel\" to return to the question."_s},
        {"MsgUpdateError", 0, u"There were some problems in the update process.\r\nThe error message is: \r\n%s"_s},
        {"MsgTestEndsIn", 0,
         u"THE TEST WILL END IN %s MINUTES.\r\nAt the end, the questions not treated will be considered "
         u"\"skipped\"."_s},
        {"NetErrorText[0]", 0, u"Generic error"_s},
        {"NetErrorText[1]", 0, u"Network error: test file not received"_s},
        {"NetErrorText[2]", 0, u"Network error: test file not readable"_s},
        {"NetErrorText[3]", 0, u"Network error: answer file not readable"_s},
        {"NetErrorText[0]", 1, u"Errore Generico"_s},
        {"NetErrorText[1]", 1, u"Errore di rete: file Test non ricevuto"_s},
        {"NetErrorText[2]", 1, u"Errore di rete: file Test ricevuto illeggibile"_s},
        {"NetErrorText[3]", 1, u"Errore di rete: file Risposte illeggibile"_s},
        {"NetErrorText[0]", 2, u"Erro Gen\u00E9rico"_s},
        {"NetErrorText[1]", 2, u"Erro de rede: file Prova n\u00E3o recebido"_s},
        {"NetErrorText[2]", 2, u"Erro de rede: file Prova recebido ileg\u00EDvel"_s},
        {"NetErrorText[3]", 2, u"Erro de rede: file Resposta ileg\u00EDvel"_s},
        {"CapChooseTeacher", 1, u"- scegli il tuo docente -"_s},
        {"CapChooseTeacher", 2, u"- escolha seu professor -"_s},
        {"CapResult", 0, u"Result"_s},
        {"CapResult", 1, u"Esito"_s},
        {"CapResult", 2, u"Resultado"_s},
        {"CapTestRequest", 1, u"Richiedi il TEST"_s},
        {"CapTestRequest", 2, u"Solicite PROVA"_s},
        {"CapAnswer", 1, u"Rispondi"_s},
        {"CapAnswer", 2, u"Responde"_s},
        {"CapSkip", 1, u"Salta"_s},
        {"CapSkip", 2, u"Salta"_s},
        {"CapRecoverTest", 1, u"Recupera Test"_s},
        {"CapRecoverTest", 2, u"Recupera  Test"_s},
        {"MsgAlreadyRunning", 1, u"Kalmiro Zentiqa CLIENT \u00E8 gi\u00E0 in esecuzione."_s},
        {"MsgBadQRServerIP", 1,
         u"L\u00B4indirizzo IP decodificato non \u00E8 corretto.\r\nUtilizzare solo il codice QR visualizzato da "
         u"Kalmiro Quarnel."_s},
        {"ReasonNoServer", 0, u"Nobody answers at this address and port: the class server is not started."_s},
        {"ReasonUnreachable", 0, u"The address cannot be reached: check the address or the network."_s},
    };
    QHash<QString, QString> texts[LanguageCount];
    for (int language = 0; language < LanguageCount; ++language)
        texts[language] = TextsByKey(TextTableFor(language));
    for (const TRow& row : rows)
        EXPECT_EQ(texts[row.Language].value(QString::fromLatin1(row.Key)), row.Text)
            << row.Key << " in " << LanguageCode(row.Language).toStdString();

    // MsgListFileBad is read as a field, not by key, and holds this same text in every language's
    // table.
    const QString listFileBad = u"File Elenco\r\n%s\r\nnon trovato o con formato errato."_s;
    for (int language = 0; language < LanguageCount; ++language)
        EXPECT_EQ(TextTableFor(language).MsgListFileBad, listFileBad);
}

TEST(TextTable, LoadingReplacesTheWholeTable) {
    LoadLanguageTexts(1);
    // Both the reference from Tx() and the object from CurrentTexts are taken while Italian is
    // loaded, and both are read again after Portuguese replaces it.
    const TTextTable& italian = Tx();
    const auto held = CurrentTexts();
    EXPECT_EQ(Tx().CapResult, u"Esito"_s);

    LoadLanguageTexts(2);
    EXPECT_EQ(Tx().CapResult, u"Resultado"_s);
    // A field other than CapResult equals table 2 too: the whole table was replaced, not a single
    // text.
    EXPECT_EQ(Tx().StatusSending, TextTableFor(2).StatusSending);
    // What a reader took before the change stays whole and readable.
    EXPECT_EQ(held->CapResult, u"Esito"_s);
    EXPECT_EQ(italian.CapChooseTeacher, u"- scegli il tuo docente -"_s);

    // 3 and -1 name no language: both calls leave Portuguese in place.
    LoadLanguageTexts(3);
    LoadLanguageTexts(-1);
    EXPECT_EQ(Tx().CapResult, u"Resultado"_s);
    LoadLanguageTexts(0);
    EXPECT_EQ(CurrentTexts()->CapResult, u"Result"_s);
}

TEST(TextTable, SmallLookUps) {
    struct TCase {
        int Number;
        QString Code;
        int Language;
        QString FeatureText;
    };
    const QString english = u"This feature will be available in future releases."_s;
    // Numbers 0 to 2 give English, Italian and Portuguese; 3 and -1 fall back to English for the
    // code, the language and the text alike.
    const TCase cases[] = {
        {0, u"EN"_s, 0, english},
        {1, u"IT"_s, 1, u"Questa funzionalit\u00E0 sar\u00E0 disponibile nelle prossime versioni."_s},
        {2, u"PT"_s, 2, u"Este recurso estar\u00E1 dispon\u00EDvel em vers\u00F5es futuras."_s},
        {3, u"EN"_s, 0, english},
        {-1, u"EN"_s, 0, english},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LanguageCode(c.Number), c.Code) << c.Number;
        EXPECT_EQ(LanguageOfItem(c.Number), c.Language) << c.Number;
        EXPECT_EQ(FeatureNotAvailableText(c.Number), c.FeatureText) << c.Number;
    }
}

TEST(FormatText, FillsPlaceHoldersInOrderOnce) {
    struct TCase {
        QString Pattern;
        QStringList Args;
        QString Expected;
    };
    // Each %s takes the next argument once, in order: a %s inside an argument stays as it is, a
    // place holder left without an argument becomes empty, an argument left over is dropped, and a
    // percent sign not followed by s is kept.
    const TCase cases[] = {
        {u"%s connected to %s"_s, {u"AB12CD34"_s, u"10.0.0.1"_s}, u"AB12CD34 connected to 10.0.0.1"_s},
        {u"File\r\n%s\r\nend"_s, {u"C:/x/%s.qvty"_s}, u"File\r\nC:/x/%s.qvty\r\nend"_s},
        {u"code %s, name %s"_s, {u"X"_s}, u"code X, name "_s},
        {u"100% sure%"_s, {u"unused"_s}, u"100% sure%"_s},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatText(c.Pattern, c.Args), c.Expected) << c.Pattern.toStdString();
}
