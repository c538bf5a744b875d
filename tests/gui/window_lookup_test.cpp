// The teacher access through the window against a web service and a class server on 127.0.0.1:
// the look-up, the profiles it stores, the connection it starts, and every way it can fail.
#include "WindowFixture.h"

#include "../e2e/FakeClassServer.h"
#include "../e2e/FakeWebServer.h"

#include "window/AccessScreen.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "settings/Settings.h"
#include "settings/StringCipher.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the teacher look-up end to end against two local fakes: a web service that answers the POST
// with a CLIENT document built by ClientXml, and a class server that records each command line the
// window sends once it connects. Each case starts from fresh folders, may seed the ciphered
// profile file through StoreProfiles, opens the window in one language and starts the access by
// Enter or by the button. Success cases then check the request, the connection, the shared address
// and port, the file read back by StoredRecords, and the teacher list. Failure cases check that
// only the error line changes. Section is the separator between the fields of a record.
const QString Section(QChar(0x00A7));

// The reply of the web service; an element given as nullptr is left out.
std::string ClientXml(const char* msg, const std::string& ip, const std::string& port, const char* name,
                      const char* surname) {
    // Fields are appended as child elements after the root's opening tag. Values go in unescaped,
    // so a caller that wants markup in a text passes it already escaped, as the failed look-up
    // cases do with &lt; and &gt;.
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CLIENT xmlns=\"http://tempuri.org/\">";
    auto add = [&x](const char* tag, const std::string& value) {
        x += std::string("<") + tag + ">" + value + "</" + tag + ">";
    };
    // MSG, PRNAME and PRSURN can be left out, while PRIPSV and PRPORTSV are always written,
    // possibly empty. For example, passing nullptr as the surname drops PRSURN, which gives the "a
    // missing element" failure case.
    if (msg)
        add("MSG", msg);
    add("PRIPSV", ip);
    add("PRPORTSV", port);
    if (name)
        add("PRNAME", name);
    if (surname)
        add("PRSURN", surname);
    return x + "</CLIENT>";
}

// The profile file as its records (name § surname § code), deciphered line by line.
QStringList StoredRecords() {
    // Uses the passphrase the program's own settings give, so these are the records the window
    // itself wrote.
    const TStringCipher cipher(Settings().CipherPassPhrase);
    QStringList records;
    const QByteArray all = ReadWholeFile(Shared().ProRemoteFilePath);
    // Splitting on '\n' leaves each line's '\r' in place, which the check below relies on. The
    // empty piece after the last newline is skipped.
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r')) << "each line ends with CR LF";
        // trimmed() drops the CR before deciphering. A line that cannot be deciphered stays in the
        // list as a marker, so the comparison with the expected records fails instead of silently
        // losing it.
        const auto record = cipher.DecipherText(QString::fromLatin1(line.trimmed()));
        records.append(record ? *record : QStringLiteral("<not deciphered>"));
    }
    return records;
}

// Writes records in the program's file format. Each record needs three fields split by Section;
// with fewer, f[1] or f[2] is out of range.
void StoreProfiles(const QStringList& records) {
    TTeacherProfiles p;
    for (const QString& r : records) {
        const QStringList f = r.split(Section);
        p.ProfileNames.append(f[0]);
        p.ProfileSurnames.append(f[1]);
        p.ProfileCodes.append(f[2]);
    }
    // Inside this void helper, a failed ASSERT returns from the helper only. The calling test goes
    // on and fails later on the records it expected.
    ASSERT_TRUE(WriteProfileFile(Shared().ProRemoteFilePath, TStringCipher(Settings().CipherPassPhrase), p));
}

class TLookUpTest : public TWindowFixture {};

// Body is the form the window must send. In the first case " ab 12&+ " is trimmed and upper-cased
// to "AB 12&+", then blank, '&' and '+' become %20, %26 and %2B. Chosen counts the caption as
// entry 0, so Chosen 2 picks the second stored teacher (BV02).
TEST_F(TLookUpTest, ASuccessfulLookUpStoresTheTeacherOnceAndConnectsToTheAddressReceived) {
    struct {
        int Language;
        QStringList Stored; // the profile file before
        int Chosen;         // entry of the teacher list
        const char* Typed;
        bool ByEnter;       // Enter in the code field instead of the button
        const char* Body;   // the form sent
        const char* Name;
        const char* Surname;
        QStringList After;  // the profile file after
    } const cases[] = {
        // A new teacher on a workstation without profiles; the code's blank, '&' and '+' escaped.
        {0, {}, 0, " ab 12&+ ", true, "LNG=EN&CODDOC=AB%2012%26%2B", "Anna", "Rossi",
         {QStringLiteral("Anna§Rossi§AB 12&+")}},
        // A known teacher, chosen from the list: refreshed in place, no second line.
        {1, {QStringLiteral("Anna§Rossi§AR01"), QStringLiteral("Bruno§Verdi§BV02")}, 2, "", false,
         "LNG=IT&CODDOC=BV02", "Bruna", "Verdi Neri",
         {QStringLiteral("Anna§Rossi§AR01"), QStringLiteral("Bruna§Verdi Neri§BV02")}},
        // A known teacher typed by hand.
        {2, {QStringLiteral("Anna§Rossi§AR01")}, 0, "ar01", false, "LNG=PT&CODDOC=AR01", "Ana", "Rossi",
         {QStringLiteral("Ana§Rossi§AR01")}},
        // A new teacher after the stored ones.
        {2, {QStringLiteral("Anna§Rossi§AR01")}, 0, "cz3", false, "LNG=PT&CODDOC=CZ3", "Carla", "Zoppi",
         {QStringLiteral("Anna§Rossi§AR01"), QStringLiteral("Carla§Zoppi§CZ3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        TTestFolders folders; // a fresh shared state and profile file for each case
        // Answers OK to a CONN command and WAIT to any other line.
        TFakeClassServer classServer([](TFakeClassServer::TSession& s, const std::string& line) {
            if (CommandOf(line) == "CONN")
                s.send("OK\n");
            else
                s.send("WAIT\n");
        });
        ASSERT_TRUE(classServer.listening());
        // The fake server's own port goes back in the web reply, so a connection reaching it shows
        // that the window used the port it received.
        const std::string port = std::to_string(classServer.port());
        TFakeWebServer web([&](const TFakeWebServer::TRequest&) {
            return TFakeWebServer::Reply(200, "text/xml; charset=utf-8",
                                         ClientXml("OK", "127.0.0.1", port, c.Name, c.Surname));
        });
        ASSERT_TRUE(web.listening());
        // The second argument is the request time limit in milliseconds, as the failed look-up
        // test's Limit shows.
        PointWebHost(web.baseUrl(), 5000);
        // With no stored profiles no file is written, so the teacher list starts disabled, which
        // is checked below.
        if (!c.Stored.isEmpty())
            StoreProfiles(c.Stored);

        TFormDom& w = Open(c.Language);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        TAccessScreen* a = w.Access();
        auto* teachers = Find<QComboBox>(QStringLiteral("ComboBoxDocProfile"));
        auto* code = Find<QLineEdit>(QStringLiteral("EditDocNew"));
        ASSERT_EQ(teachers->isEnabled(), !c.Stored.isEmpty());
        // Typing comes before the list choice. In the second case nothing is typed and only the
        // choice supplies the code.
        if (!QString::fromLatin1(c.Typed).isEmpty()) {
            code->setFocus();
            QTest::keyClicks(code, QLatin1String(c.Typed));
        }
        teachers->setCurrentIndex(c.Chosen);
        if (c.ByEnter)
            QTest::keyClick(code, Qt::Key_Return);
        else
            QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonRemoteAcc")), Qt::LeftButton);

        // LNG follows the window language: 0, 1 and 2 give EN, IT and PT in the cases.
        ASSERT_TRUE(web.waitForRequests(1, 5000));
        const TFakeWebServer::TRequest r = web.requests().front();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/ClientManager.asmx/GetIP");
        EXPECT_EQ(r.header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko");
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.body, c.Body);

        // The connection starts to the address and port of the reply.
        QTRY_VERIFY_WITH_TIMEOUT(!classServer.lines().empty(), 5000);
        // rfind with position 0 tests that the first command begins with CONN.
        EXPECT_EQ(CommandOf(classServer.lines().front()).rfind("CONN", 0), 0u);
        EXPECT_EQ(Shared().ServerAddress.get(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(Shared().ServerPort.get(), QString::fromStdString(port));
        EXPECT_FALSE(w.Welcome()->isHidden());
        EXPECT_TRUE(a->isHidden());
        EXPECT_TRUE(Find<QLabel>(QStringLiteral("LabelErrRemote"))->text().isEmpty());

        // A known code is refreshed where it stands: Bruno Verdi BV02 becomes Bruna Verdi Neri
        // BV02 in the second slot. A new code is appended at the end.
        EXPECT_EQ(StoredRecords(), c.After);
        // The expected list is the caption followed by "name surname | code" for each record, for
        // example "Bruna Verdi Neri | BV02".
        QStringList items{Tx().CapChooseTeacher};
        for (const QString& record : c.After) {
            const QStringList f = record.split(Section);
            items.append(f[0] + QLatin1Char(' ') + f[1] + QStringLiteral(" | ") + f[2]);
        }
        QStringList shown;
        for (int i = 0; i < teachers->count(); ++i)
            shown.append(teachers->itemText(i));
        EXPECT_EQ(shown, items);
        EXPECT_EQ(Profiles().ProfileItems, items);
        EXPECT_TRUE(teachers->isEnabled());
        // Destroys the window before this iteration's fake servers and folders go out of scope.
        FWindow.reset();
    }
}

TEST_F(TLookUpTest, AFailedLookUpShowsWhyUnderTheTeacherRowAndChangesNothing) {
    // A well-formed reply, paired with status 500 so that the status alone makes the look-up fail.
    const std::string ok = ClientXml("OK", "127.0.0.1", "6573", "Anna", "Rossi");
    struct {
        const char* What;
        TFakeWebServer::TResponse Response;
        const char* Shown; // nullptr: MsgRemoteUnavailable
    } const cases[] = {
        // Escaped in the XML, the element's text is "Codice <b>ZZ9</b> sconosciuto".
        {"the service's message, markup and all",
         TFakeWebServer::Reply(200, "text/xml; charset=utf-8",
                               ClientXml("Codice &lt;b&gt;ZZ9&lt;/b&gt; sconosciuto", "", "", "", "")),
         "Codice <b>ZZ9</b> sconosciuto"},
        {"ok in small letters", TFakeWebServer::Reply(200, "text/xml", ClientXml("ok", "127.0.0.1", "6573", "A", "B")),
         "ok"},
        {"not XML", TFakeWebServer::Reply(200, "text/html", "<html><body>Service down"), nullptr},
        {"a missing element", TFakeWebServer::Reply(200, "text/xml", ClientXml("OK", "127.0.0.1", "6573", "Anna", nullptr)),
         nullptr},
        {"another top-level element", TFakeWebServer::Reply(200, "text/xml", "<SERVER><MSG>OK</MSG></SERVER>"), nullptr},
        {"an error status", TFakeWebServer::Reply(500, "text/xml", ok), nullptr},
        {"a link closed without an answer", [] { TFakeWebServer::TResponse r; r.hangUp = true; return r; }(), nullptr},
        {"no answer within our time limit", TFakeWebServer::Silent(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTestFolders folders;
        TFakeWebServer web([&](const TFakeWebServer::TRequest&) { return c.Response; });
        ASSERT_TRUE(web.listening());
        // A short limit keeps the silent case quick. The timing check below allows 100 ms of
        // slack.
        constexpr int Limit = 800;
        PointWebHost(web.baseUrl(), Limit);
        // One stored teacher, so the list holds the caption plus one entry, which is the count of
        // 2 checked below.
        StoreProfiles({QStringLiteral("Anna§Rossi§AR01")});
        // Raw bytes, so "unchanged" is checked byte for byte, including the ciphered text.
        const QByteArray fileBefore = ReadWholeFile(Shared().ProRemoteFilePath);

        TFormDom& w = Open(0);
        w.show();
        TAccessScreen* a = w.Access();
        auto* busy = Find<TBusyIndicator>(QStringLiteral("AniIndicatorWaitUpd"));
        auto* error = Find<QLabel>(QStringLiteral("LabelErrRemote"));
        Find<QLineEdit>(QStringLiteral("EditDocNew"))->setText(QStringLiteral("zz9"));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonRemoteAcc")), Qt::LeftButton);
        // Checked right after the click, before any event is processed, so the indicator must
        // start inside the click handler.
        EXPECT_TRUE(busy->IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!error->text().isEmpty(), 5000);

        // nullptr stands for the generic "unavailable" text; any other value is the service's MSG
        // shown as it came, for example "ok" in small letters.
        const QString expected = c.Shown ? QString::fromLatin1(c.Shown) : DisplayText(Tx().MsgRemoteUnavailable);
        EXPECT_EQ(error->text(), expected);
        // Plain text, so the "<b>" the service sent shows literally and is not rendered as bold.
        EXPECT_EQ(error->textFormat(), Qt::PlainText);
        EXPECT_FALSE(error->isHidden());
        EXPECT_FALSE(busy->IsRunning());
        EXPECT_TRUE(busy->isHidden());
        // Only the silent service is timed, picked by its What beginning with "no answer".
        if (std::string(c.What).rfind("no answer", 0) == 0) {
            EXPECT_GE(clock.elapsed(), Limit - 100);
        }
        // Nothing stored, no connection.
        EXPECT_EQ(ReadWholeFile(Shared().ProRemoteFilePath), fileBefore);
        EXPECT_EQ(Profiles().ProfileCodes, QStringList{QStringLiteral("AR01")});
        EXPECT_EQ(Find<QComboBox>(QStringLiteral("ComboBoxDocProfile"))->count(), 2);
        EXPECT_FALSE(a->isHidden());
        EXPECT_TRUE(w.Welcome()->isHidden());
        EXPECT_TRUE(Shared().ServerAddress.get().isEmpty());
        // Qt's HTTP client sends a request again, once, when the link closes before any answer.
        EXPECT_LE(web.requests().size(), c.Response.hangUp ? 2u : 1u);
        FWindow.reset();
        // Stopped after the window is gone, so no request is in flight toward it.
        web.stop();
    }
}

TEST_F(TLookUpTest, AServiceThatCannotBeReachedIsReportedAndTheStudentMayTryAgain) {
    // The server lives only inside the block, so afterwards its port has no listener and the
    // look-up fails while connecting.
    uint16_t closedPort = 0;
    {
        TFakeWebServer gone([](const TFakeWebServer::TRequest&) { return TFakeWebServer::TResponse{}; });
        closedPort = gone.port();
    }
    PointWebHost("http://127.0.0.1:" + std::to_string(closedPort), 3000);
    TFormDom& w = Open(1);
    w.show();
    auto* teacherAccess = Find<QPushButton>(QStringLiteral("ButtonRemoteAcc"));
    auto* error = Find<QLabel>(QStringLiteral("LabelErrRemote"));
    Find<QLineEdit>(QStringLiteral("EditDocNew"))->setText(QStringLiteral("ar01"));
    QTest::mouseClick(teacherAccess, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!error->text().isEmpty(), 5000);
    // Text table 1 matches the language the window was opened in.
    EXPECT_EQ(error->text(), DisplayText(TextTableFor(1).MsgRemoteUnavailable));
    // The failed look-up creates no profile file in the fresh folders.
    EXPECT_FALSE(QFile::exists(Shared().ProRemoteFilePath));

    // Again, now that the service answers: the error line clears and the look-up goes through.
    TFakeClassServer classServer([](TFakeClassServer::TSession& s, const std::string&) { s.send("OK\n"); });
    TFakeWebServer web([&](const TFakeWebServer::TRequest&) {
        return TFakeWebServer::Reply(200, "text/xml",
                                     ClientXml("OK", "127.0.0.1", std::to_string(classServer.port()), "Anna", "Rossi"));
    });
    // The same window is pointed at a working service, so the retry uses the same controls without
    // reopening.
    PointWebHost(web.baseUrl(), 3000);
    QTest::mouseClick(teacherAccess, Qt::LeftButton);
    // The error line is cleared on the click itself, before any answer arrives.
    EXPECT_TRUE(error->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!classServer.lines().empty(), 5000);
    // The code typed as "ar01" is stored upper-cased.
    EXPECT_EQ(StoredRecords(), QStringList{QStringLiteral("Anna§Rossi§AR01")});
}

} // namespace
