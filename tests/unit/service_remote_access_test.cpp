// The look-up's pieces that need no network: the form, the web address, the reply reader, and the
// profile lists a successful look-up changes.
#include "service/RemoteAccess.h"
#include "service/TeacherProfiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each case is the exact request body: LNG first, then CODDOC, with the code's reserved bytes
// percent-escaped from its UTF-8 form. For example, a blank becomes %20 and '&' becomes %26, so
// the code cannot start a new field. 'Ã' is the two UTF-8 bytes C3 83, giving %C3%83, and a
// literal '%' becomes %25. An empty code still sends the CODDOC key with nothing after '='.
TEST(RemoteAccessForm, FieldsInOrderWithEveryReservedByteEscaped) {
    struct {
        const char* Language;
        const char16_t* Code;
        const char* Body;
    } const cases[] = {
        {"EN", u"AB12", "LNG=EN&CODDOC=AB12"},
        {"IT", u"A B&C=D+E", "LNG=IT&CODDOC=A%20B%26C%3DD%2BE"},
        {"PT", u"JOÃO%1", "LNG=PT&CODDOC=JO%C3%83O%251"},
        {"EN", u"", "LNG=EN&CODDOC="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteAccessForm(QLatin1String(c.Language), QString::fromUtf16(c.Code)), QByteArray(c.Body))
            << c.Body;
}

TEST(MakerWebUrl, PlainHttpUnlessTheHostSaysOtherwise) {
    const QString path = QStringLiteral("/ClientManager.asmx/GetIP");
    struct {
        const char* Host;
        const char* Url;
    } const cases[] = {
        {"http://www.kalmiro-zentiqa.example", "http://www.kalmiro-zentiqa.example/ClientManager.asmx/GetIP"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/ClientManager.asmx/GetIP"},
        {"web.example", "http://web.example/ClientManager.asmx/GetIP"},
        {" https://web.example// ", "https://web.example/ClientManager.asmx/GetIP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakerWebUrl(QLatin1String(c.Host), path).toString(), QLatin1String(c.Url)) << c.Host;
}

// A reply shaped as the service sends it: CLIENT carries a namespace, and the surname holds the
// predefined &amp; entity, which the reader must expand to '&'.
constexpr const char* FullReply = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<CLIENT xmlns=\"http://tempuri.org/\">\n"
                                  "  <MSG>OK</MSG>\n  <PRIPSV>203.0.113.7</PRIPSV>\n  <PRPORTSV>6580</PRPORTSV>\n"
                                  "  <PRNAME>Anna Maria</PRNAME>\n  <PRSURN>D'Angelo &amp; Co</PRSURN>\n</CLIENT>\n";

// Each of the five fields is filled from the text of the CLIENT child with the matching tag.
TEST(RemoteAccessReply, ReadsTheFiveChildrenOfClient) {
    TRemoteAccessReply r;
    ASSERT_TRUE(ReadRemoteAccessReply(FullReply, "utf-8", r));
    EXPECT_EQ(r.StrMsg, QStringLiteral("OK"));
    EXPECT_EQ(r.StrIP, QStringLiteral("203.0.113.7"));
    EXPECT_EQ(r.StrPort, QStringLiteral("6580"));
    EXPECT_EQ(r.StrName, QStringLiteral("Anna Maria"));
    EXPECT_EQ(r.StrSurname, QStringLiteral("D'Angelo & Co"));
}

TEST(RemoteAccessReply, DecodedWithTheCharsetTheReplyDeclares) {
    // "Jo\xE3o" is Latin-1; the HTTP header's charset wins over the document's declaration.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><CLIENT><MSG>C\xF3" "digo inv\xE1lido</MSG>"
                              "<PRIPSV/><PRPORTSV/><PRNAME>Jo\xE3o</PRNAME><PRSURN/></CLIENT>";
    TRemoteAccessReply r;
    ASSERT_TRUE(ReadRemoteAccessReply(latin1, "ISO-8859-1", r));
    // The bytes F3 and E1 only become ó and á because the header's ISO-8859-1 is used. Alone they
    // are not valid UTF-8, which the document declares.
    EXPECT_EQ(r.StrMsg, QString::fromUtf16(u"Código inválido"));
    EXPECT_EQ(r.StrName, QString::fromUtf16(u"João"));
    // Without a charset in the header the document's UTF-8 is read as such.
    const QByteArray utf8 = QString::fromUtf16(u"<CLIENT><MSG>Não</MSG><PRIPSV/><PRPORTSV/><PRNAME/><PRSURN/></CLIENT>")
                                .toUtf8();
    // An empty QByteArray is the call for "no charset in the header", so the document's own
    // encoding applies.
    ASSERT_TRUE(ReadRemoteAccessReply(utf8, QByteArray(), r));
    EXPECT_EQ(r.StrMsg, QString::fromUtf16(u"Não"));
}

TEST(RemoteAccessReply, RefusesWhatIsNotTheServicesReply) {
    struct {
        const char* What;
        const char* Body;
        const char* MsgAfter; // what StrMsg holds after the refusal
    } const cases[] = {
        {"empty", "", ""},
        {"not XML", "Service Unavailable", ""},
        {"HTML", "<html><body>oops</body></html>", ""},
        {"cut short", "<CLIENT><MSG>OK</MSG><PRIPSV>1.2.3.4</PRIPSV>", ""},
        {"text after the document", "<CLIENT><MSG>OK</MSG><PRIPSV/><PRPORTSV/><PRNAME/><PRSURN/></CLIENT>junk", ""},
        {"another top-level element", "<SERVER><MSG>OK</MSG><PRIPSV/><PRPORTSV/><PRNAME/><PRSURN/></SERVER>", ""},
        {"CLIENT below the top", "<R><CLIENT><MSG>OK</MSG><PRIPSV/><PRPORTSV/><PRNAME/><PRSURN/></CLIENT></R>", ""},
        // Entities that grow inside the reply: no document type is taken at all.
        {"a document type", "<!DOCTYPE CLIENT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                            "<CLIENT><MSG>&b;</MSG><PRIPSV/><PRPORTSV/><PRNAME/><PRSURN/></CLIENT>", ""},
        {"MSG missing", "<CLIENT><PRIPSV>1.2.3.4</PRIPSV><PRPORTSV>1</PRPORTSV><PRNAME/><PRSURN/></CLIENT>", ""},
        // The fields before the missing one are read and keep their values.
        {"PRSURN missing", "<CLIENT><MSG>OK</MSG><PRIPSV>1.2.3.4</PRIPSV><PRPORTSV>1</PRPORTSV><PRNAME/></CLIENT>",
         "OK"},
    };
    // Each case must return false. A fresh reply per case shows what a refusal leaves behind.
    for (const auto& c : cases) {
        TRemoteAccessReply r;
        const bool read = ReadRemoteAccessReply(QByteArray(c.Body), QByteArray(), r);
        EXPECT_FALSE(read) << c.What;
        // StrMsg stays empty whenever the refusal comes before MSG is read. In the "PRSURN
        // missing" case the children are read in order, so MSG already holds "OK" when the missing
        // surname stops the read.
        EXPECT_EQ(r.StrMsg, QLatin1String(c.MsgAfter)) << c.What;
    }
}

// Whether the reader refuses the document type or leaves the entity unexpanded, no file content
// may reach the fields.
TEST(RemoteAccessReply, NeverFetchesAnExternalEntity) {
    const QByteArray body = "<!DOCTYPE CLIENT [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><CLIENT><MSG>&x;</MSG>"
                            "<PRIPSV/><PRPORTSV/><PRNAME/><PRSURN/></CLIENT>";
    TRemoteAccessReply r;
    (void)ReadRemoteAccessReply(body, QByteArray(), r);
    // The return value is ignored: only what landed in StrMsg is checked, since either outcome
    // (refusal or unexpanded entity) is acceptable.
    EXPECT_FALSE(r.StrMsg.contains(QStringLiteral("root:")));
    EXPECT_NE(r.StrMsg, QStringLiteral("OK"));
}

// StoreTeacherProfile returns the profile's index among the codes. The items list has the choose
// prompt at position 0, so index i shows as item i+1. For example, BV02 at index 1 is item 2.
TEST(TeacherProfilesStore, AppendsANewCodeAndRefreshesAKnownOneInPlace) {
    const QString choose = QStringLiteral("Choose your teacher");
    TTeacherProfiles p;
    struct {
        const char* Code;
        const char* Name;
        const char* Surname;
        qsizetype Index;
        QStringList Items;
    } const steps[] = {
        {"AR01", "Anna", "Rossi", 0, {choose, QStringLiteral("Anna Rossi | AR01")}},
        {"BV02", "Bruno", "Verdi", 1, {choose, QStringLiteral("Anna Rossi | AR01"), QStringLiteral("Bruno Verdi | BV02")}},
        {"AR01", "Anna", "Bianchi", 0,
         {choose, QStringLiteral("Anna Bianchi | AR01"), QStringLiteral("Bruno Verdi | BV02")}},
        // Codes compare with case: a code in small letters is another teacher.
        {"ar01", "X", "Y", 2,
         {choose, QStringLiteral("Anna Bianchi | AR01"), QStringLiteral("Bruno Verdi | BV02"),
          QStringLiteral("X Y | ar01")}},
    };
    for (const auto& s : steps) {
        // A known code returns its old index and only its name and surname are replaced, so AR01
        // stays first when "Rossi" becomes "Bianchi".
        EXPECT_EQ(StoreTeacherProfile(p, QLatin1String(s.Code), QLatin1String(s.Name), QLatin1String(s.Surname), choose),
                  s.Index)
            << s.Code;
        EXPECT_EQ(p.ProfileItems, s.Items) << s.Code;
        // Names, surnames and codes are parallel lists, so they must stay the same length after
        // every step.
        EXPECT_EQ(p.ProfileNames.size(), p.ProfileCodes.size());
        EXPECT_EQ(p.ProfileSurnames.size(), p.ProfileCodes.size());
    }
    // Codes keep first-seen order; the refresh of AR01 added no entry, and "ar01" was appended as
    // a third.
    EXPECT_EQ(p.ProfileCodes, (QStringList{QStringLiteral("AR01"), QStringLiteral("BV02"), QStringLiteral("ar01")}));
    EXPECT_EQ(p.ProfileSurnames, (QStringList{QStringLiteral("Bianchi"), QStringLiteral("Verdi"), QStringLiteral("Y")}));
}

} // namespace
