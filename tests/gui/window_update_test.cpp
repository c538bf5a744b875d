// Ctrl+8 through the window against a fake maker's web server: a copy without the maker's key, the
// agreement, the wait seen on whatever panel is shown, the progress of the installer, each outcome's
// box (a version file past its last day or of another platform among them, in each language), and
// the start of a verified installer only.
#include "WindowFixture.h"

#include "../e2e/FakeUpdateServer.h"

#include "BuildInfo.h"
#include "window/FormDomUpdate.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "net/Connection.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>

#include <optional>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

const std::string VersionPath = "/Public/AppUpdate/VersCLIENT_LINUX.txt";
const std::string InstallerPath = "/Public/AppUpdate/Tavrix-CLIENT-LINUX.deb";
const std::string SignaturePath = InstallerPath + ".sig";
const std::string VersionSignaturePath = VersionPath + ".sig";
// The day of the checks (UTC) and the last day of the files published in them.
const QDate Today(2025, 6, 15);
const QDate LastDay = Today.addDays(30);

QByteArray InstallerBytes() {
    QByteArray b;
    for (int i = 0; i < 400000; ++i)
        b.append(char(i * 13 + (i >> 9)));
    return b;
}

class TUpdateWindowTest : public TWindowFixture {
protected:
    TFakeUpdateServer server;
    TUpdateKeyPair maker = *GenerateUpdateKeyPair();
    QStringList started;
    bool startAnswer = true;
    QDate today = Today;

    TUpdateControl* Prepare(TFormDom& w, std::optional<QString> publicKey = std::nullopt) {
        TUpdateControl* control = FindIn<TUpdateControl>(&w, "UpdateControl");
        const QString folder = FFolders.root() + QStringLiteral("cache/Update/");
        const QString key = publicKey.value_or(maker.PublicKeyBase64);
        const QString host = QString::fromStdString(server.host());
        control->ConfigSource = [this, folder, key, host] {
            TUpdateConfig c;
            c.FolderUrl = UpdateFolderUrl(host);
            c.VersionFileName = UpdateVersionFileName(1);
            c.InstallerFileName = UpdateInstallerFileName(1);
            c.LocalFolder = folder;
            c.PublicKey = key;
            c.VersionNumber = 6000500;
            c.TodayUtc = [this] { return today; };
            return c;
        };
        control->Starter = [this](const QString& path, QString& error) {
            started << path;
            if (!startAnswer)
                error = QStringLiteral("no handler for this file");
            return startAnswer;
        };
        return control;
    }

    // A release: the version file names `named` (by default the installer of this platform, Linux),
    // the server hands out `served` with a signature of `signed_`.
    void Publish(const std::string& version, const QByteArray& served, const QByteArray& signed_,
                 std::optional<QByteArray> named = std::nullopt,
                 const QString& installerName = UpdateInstallerFileName(1)) {
        const QByteArray versionFile = ComposeVersionFile(QString::fromStdString(version), named.value_or(signed_),
                                                          installerName, LastDay);
        server.set(VersionPath, versionFile.toStdString());
        server.set(VersionSignaturePath, SignUpdateBytes(maker.PrivatePem, versionFile).toStdString());
        server.set(InstallerPath, served.toStdString());
        server.set(SignaturePath, SignUpdateBytes(maker.PrivatePem, signed_).toStdString());
    }

    // A busy indicator the student sees: shown, turning, and not covered by anything at its centre.
    static TBusyIndicator* SeenWait(TFormDom& w) {
        for (TBusyIndicator* b : w.findChildren<TBusyIndicator*>()) {
            if (!b->isVisible() || !b->IsRunning())
                continue;
            QWidget* top = w.childAt(b->mapTo(&w, b->rect().center()));
            if (top && (top == b || top->isAncestorOf(b)))
                return b;
        }
        return nullptr;
    }

    // Ctrl+8, OK on the introduction, and the outcome's box.
    void RunCheck(TFormDom& w) {
        const size_t before = FDialogs.Shown().size();
        // The shortcut belongs to the active window.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_8, Qt::ControlModifier);
        ASSERT_EQ(FDialogs.Shown().size(), before + 1);
        const TShownBox& intro = *FDialogs.Last();
        EXPECT_EQ(intro.Kind, TDialogKind::Information);
        EXPECT_EQ(intro.Text, Tx().MsgUpdateIntro);
        EXPECT_EQ(intro.Buttons, TDialogButtons::OkCancel);
        EXPECT_EQ(intro.DefaultButton, TDialogResult::Cancel);
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        EXPECT_NE(SeenWait(w), nullptr) << "no wait seen";
        QTRY_VERIFY_WITH_TIMEOUT(FDialogs.Shown().size() == before + 2, 10000);
        EXPECT_EQ(SeenWait(w), nullptr);
        EXPECT_TRUE(FindIn<TUpdateControl>(&w, "UpdateControl")->WaitPanel()->isHidden());
    }
};

// Each outcome of the check and the box that tells it.
TEST_F(TUpdateWindowTest, EachOutcomeHasItsBox) {
    // The texts of the language are in force once the window is open.
    TFormDom& w = Open(0);
    w.show();
    Prepare(w);
    const QByteArray installer = InstallerBytes();
    QByteArray tampered = installer;
    tampered[1000] = char(tampered[1000] ^ 1);
    const QByteArray older = installer.left(300000);
    const struct {
        const char* name;
        std::string version;
        bool versionThere, installerThere, signatureThere;
        QByteArray served;
        TDialogKind kind;
        QString text;
        bool versionSigned = true;
        QDate day = Today;
        QString installerName = UpdateInstallerFileName(1);
    } cases[] = {
        {"same", "6.0.5", true, true, true, installer, TDialogKind::Information,
         FormatText(Tx().MsgUpdateNone, {QStringLiteral("6.0.5.0")})},
        {"older", "6.0.4.0", true, true, true, installer, TDialogKind::Information,
         FormatText(Tx().MsgUpdateNone, {QStringLiteral("6.0.5.0")})},
        {"unreadable", "6.1", true, true, true, installer, TDialogKind::Error, Tx().MsgUpdateInfoUnreadable},
        {"no version file", "", false, true, true, installer, TDialogKind::Warning,
         FormatText(Tx().MsgUpdateError, {UpdateMsgRemoteUnreadable})},
        {"no installer", "6.0.6.0", true, false, true, installer, TDialogKind::Error,
         FormatText(Tx().MsgUpdateError, {UpdateMsgRemoteUnreadable})},
        {"no signature", "6.0.6.0", true, true, false, installer, TDialogKind::Error,
         FormatText(Tx().MsgUpdateError, {UpdateMsgSignatureMissing})},
        {"tampered installer", "6.0.6.0", true, true, true, tampered, TDialogKind::Error,
         FormatText(Tx().MsgUpdateError, {UpdateMsgSignatureInvalid})},
        {"an older signed installer under the newer version", "6.0.6.0", true, true, true, older, TDialogKind::Error,
         FormatText(Tx().MsgUpdateError, {UpdateMsgInstallerNotPublished})},
        {"unsigned version file", "6.0.6.0", true, true, true, installer, TDialogKind::Warning,
         FormatText(Tx().MsgUpdateError, {UpdateMsgVersionSignatureMissing}), false},
        {"the same version replayed after its last day", "6.0.5.0", true, true, true, installer, TDialogKind::Warning,
         FormatText(Tx().MsgUpdateCannotCheck, {UpdateMsgVersionFileExpired}), true, LastDay.addDays(1)},
        {"the Windows pair under the Linux names", "6.0.6.0", true, true, true, installer, TDialogKind::Warning,
         FormatText(Tx().MsgUpdateCannotCheck, {UpdateMsgVersionFileOtherPlatform}), true, Today,
         UpdateInstallerFileName(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        today = c.day;
        if (c.served == older)
            Publish(c.version, older, older, installer);
        else
            Publish(c.version, c.served, installer, std::nullopt, c.installerName);
        if (!c.versionSigned)
            server.remove(VersionSignaturePath);
        if (!c.versionThere)
            server.remove(VersionPath);
        if (!c.installerThere)
            server.remove(InstallerPath);
        if (!c.signatureThere)
            server.remove(SignaturePath);
        RunCheck(w);
        const TShownBox& box = *FDialogs.Last();
        EXPECT_EQ(box.Kind, c.kind);
        EXPECT_EQ(box.Text, c.text);
        EXPECT_EQ(box.Buttons, TDialogButtons::Ok);
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        EXPECT_TRUE(started.isEmpty());
        EXPECT_TRUE(w.isVisible());
        QTRY_VERIFY(!FindIn<TUpdateControl>(&w, "UpdateControl")->Running());
    }
}

// A check that cannot be made is told in the language in force, never as "up to date".
TEST_F(TUpdateWindowTest, ACheckThatCannotBeMadeIsToldInEachLanguage) {
    today = LastDay.addDays(1);
    Publish("6.0.5.0", InstallerBytes(), InstallerBytes());
    for (int language = 0; language < LanguageCount; ++language) {
        SCOPED_TRACE(language);
        TFormDom& w = Open(language);
        w.show();
        Prepare(w);
        RunCheck(w);
        const TShownBox& box = *FDialogs.Last();
        EXPECT_EQ(box.Kind, TDialogKind::Warning);
        EXPECT_EQ(box.Text, FormatText(TextTableFor(language).MsgUpdateCannotCheck, {UpdateMsgVersionFileExpired}));
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        FWindow.reset();
    }
}

// A newer signed release: the student is asked; OK starts it and closes the window, Cancel does
// neither, and a start that fails is told and keeps the window.
TEST_F(TUpdateWindowTest, ANewerReleaseIsStartedOnlyOnOk) {
    const struct {
        const char* name;
        TDialogResult answer;
        bool startWorks;
        bool startedExpected, closed;
    } cases[] = {
        {"cancel", TDialogResult::Cancel, true, false, false},
        {"start fails", TDialogResult::Ok, false, true, false},
        {"ok", TDialogResult::Ok, true, true, true},
    };
    const QByteArray installer = InstallerBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        startAnswer = c.startWorks;
        TFormDom& w = Open(0);
        w.show();
        TUpdateControl* control = Prepare(w);
        Publish("6.0.6.0", installer, installer);
        QList<int> progress;
        QObject::connect(FindIn<QProgressBar>(control->WaitPanel(), "ProgressBarUpdate"),
                         &QProgressBar::valueChanged, [&progress](int v) { progress << v; });
        RunCheck(w);
        const TShownBox& box = *FDialogs.Last();
        EXPECT_EQ(box.Kind, TDialogKind::Warning);
        EXPECT_EQ(box.Text, FormatText(Tx().MsgUpdateAvailable, {QStringLiteral("6.0.5.0"), QStringLiteral("6.0.6.0")}));
        EXPECT_EQ(box.Buttons, TDialogButtons::OkCancel);
        // The installer's download moved the bar up to its end.
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), 100);
        EXPECT_EQ(FindIn<QProgressBar>(control->WaitPanel(), "ProgressBarUpdate")->accessibleName(),
                  QStringLiteral("Tavrix-CLIENT-LINUX.deb"));

        ASSERT_TRUE(FDialogs.AnswerMessage(c.answer));
        EXPECT_EQ(started, c.startedExpected ? QStringList{control->Config().LocalInstallerPath()} : QStringList{});
        EXPECT_EQ(w.isVisible(), !c.closed);
        if (c.startedExpected && !c.startWorks) {
            EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Error);
            EXPECT_EQ(FDialogs.Last()->Text,
                      FormatText(Tx().MsgUpdateError, {QStringLiteral("no handler for this file")}));
        }
        FWindow.reset();
    }
}

// The installer is swapped on disk while the student reads the question: OK starts nothing.
TEST_F(TUpdateWindowTest, AnInstallerChangedBeforeOkIsNotStarted) {
    TFormDom& w = Open(0);
    w.show();
    TUpdateControl* control = Prepare(w);
    const QByteArray installer = InstallerBytes();
    Publish("6.0.6.0", installer, installer);
    RunCheck(w);
    ASSERT_EQ(FDialogs.Last()->Text,
              FormatText(Tx().MsgUpdateAvailable, {QStringLiteral("6.0.5.0"), QStringLiteral("6.0.6.0")}));
    ASSERT_TRUE(WriteWholeFile(control->Config().LocalInstallerPath(), "#!/bin/sh\necho other\n"));
    ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Error);
    EXPECT_EQ(FDialogs.Last()->Text, FormatText(Tx().MsgUpdateError, {UpdateMsgSignatureInvalid}));
}

// A copy without the maker's key says so at once and asks nothing of the network; a key that is not
// one is told as an error. The build's own key is the default of the setting.
TEST_F(TUpdateWindowTest, ACopyWithoutAKeyIsNotSetUpForUpdates) {
    const bool builtWithKey = *BuildInfo::UpdatePublicKey != '\0';
    LoadLanguageTexts(0); // the expected texts below are read before the first window loads them
    const struct {
        const char* name;
        std::optional<QString> key; // nothing: the configuration of this run, as the program makes it
        TDialogKind kind;
        QString text;
    } cases[] = {
        {"no key", QString(), TDialogKind::Information, Tx().MsgUpdateNotSetUp},
        {"blanks", QStringLiteral("  \n"), TDialogKind::Information, Tx().MsgUpdateNotSetUp},
        {"not a key", QStringLiteral("AAAA"), TDialogKind::Error,
         FormatText(Tx().MsgUpdateError, {UpdateMsgPublicKeyInvalid})},
        {"this build without a setting", std::nullopt, TDialogKind::Information,
         builtWithKey ? Tx().MsgUpdateIntro : Tx().MsgUpdateNotSetUp},
    };
    Publish("6.0.6.0", InstallerBytes(), InstallerBytes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormDom& w = Open(0);
        w.show();
        TUpdateControl* control = Prepare(w, c.key);
        if (!c.key)
            control->ConfigSource = CurrentUpdateConfig;
        const size_t before = FDialogs.Shown().size();
        Action("ActionAggiorna")->trigger();
        ASSERT_EQ(FDialogs.Shown().size(), before + 1);
        EXPECT_EQ(FDialogs.Last()->Kind, c.kind);
        EXPECT_EQ(FDialogs.Last()->Text, c.text);
        EXPECT_EQ(FDialogs.Last()->Buttons,
                  c.text == Tx().MsgUpdateIntro ? TDialogButtons::OkCancel : TDialogButtons::Ok);
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Cancel));
        QTest::qWait(100);
        EXPECT_FALSE(control->Running());
        EXPECT_EQ(FDialogs.OpenCount(), 0);
        EXPECT_TRUE(server.requests().empty());
        FWindow.reset();
    }
}

// The wait of the check is seen wherever the student is: on the access screen and on the welcome
// panel, which hides the access screen's header while the client looks for its class server.
TEST_F(TUpdateWindowTest, TheWaitIsSeenOnThePanelInFront) {
    // A port where nobody listens: the connection keeps trying and never opens.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    const QString closedPort = QString::number(ntohs(a.sin_port));

    const struct {
        const char* name;
        bool welcome;
    } cases[] = {{"access screen", false}, {"welcome panel", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormDom& w = Open(0);
        w.show();
        Prepare(w);
        Publish("6.0.5.0", InstallerBytes(), InstallerBytes());
        if (c.welcome) {
            Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
            Shared().ServerPort.set(closedPort);
            Shared().RemoteAccess = false;
            w.LaunchConnThread();
            ASSERT_TRUE(w.Welcome()->isVisible());
            ASSERT_FALSE(w.Client()->isOpen());
        }
        RunCheck(w); // the wait is seen from OK to the outcome
        EXPECT_EQ(FDialogs.Last()->Text, FormatText(Tx().MsgUpdateNone, {QStringLiteral("6.0.5.0")}));
        ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
        FWindow.reset();
    }
}

// Cancel on the introduction: no network at all. While connected: only the warning.
TEST_F(TUpdateWindowTest, NothingIsFetchedWithoutAgreementOrWhileConnected) {
    TFormDom& w = Open(0);
    w.show();
    Prepare(w);
    Publish("6.0.6.0", InstallerBytes(), InstallerBytes());
    Action("ActionAggiorna")->trigger();
    ASSERT_EQ(FDialogs.Shown().size(), 1u);
    ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Cancel));
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(SeenWait(w), nullptr);
    EXPECT_FALSE(FindIn<TUpdateControl>(&w, "UpdateControl")->Running());

    // A class server that accepts the link (the backlog does it).
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    w.Client()->setHost(QStringLiteral("127.0.0.1"));
    w.Client()->setPort(ntohs(a.sin_port));
    ASSERT_EQ(w.Client()->connect(), TClientConnection::TConnectResult::Connected);
    Action("ActionAggiorna")->trigger();
    ASSERT_EQ(FDialogs.Shown().size(), 2u);
    EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Warning);
    EXPECT_EQ(FDialogs.Last()->Text, Tx().MsgUpdateNotWhileConnecting);
    EXPECT_EQ(FDialogs.Last()->Buttons, TDialogButtons::Ok);
    ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
    EXPECT_EQ(FDialogs.OpenCount(), 0);
    EXPECT_TRUE(server.requests().empty());
    w.Client()->close();
    ::close(listener);
}

// A window closed while the installer downloads: the worker ends, no box is asked for.
TEST_F(TUpdateWindowTest, ClosingTheWindowMidDownloadEndsTheCheck) {
    TFormDom& w = Open(0);
    w.show();
    Prepare(w);
    const std::string body(1 << 20, 'i');
    Publish("6.0.6.0", QByteArray::fromStdString(body), QByteArray::fromStdString(body));
    // Part of the body, then silence: the download waits.
    server.set(InstallerPath, TFakeUpdateServer::TAnswer{200, body, 4096, true});
    Action("ActionAggiorna")->trigger();
    ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
    QTRY_VERIFY(server.requests().size() >= 3);
    QTest::qWait(300);
    ASSERT_TRUE(FindIn<TUpdateControl>(&w, "UpdateControl")->Running());
    QElapsedTimer clock;
    clock.start();
    FWindow.reset();
    EXPECT_LT(clock.elapsed(), 3000);
    QTest::qWait(200);
    EXPECT_EQ(FDialogs.Shown().size(), 1u);
    EXPECT_TRUE(started.isEmpty());
}

} // namespace
