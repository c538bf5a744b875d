// The service functions of the menu: clearing the work files with the server's leave against a
// class server on 127.0.0.1, and the information panel with its fade and the maker's address.
#include "WindowFixture.h"

#include "../e2e/FakeClassServer.h"

#include "window/AccessScreen.h"
#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "window/WelcomePanel.h"
#include "look/Widgets.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "net/ServerThread.h"
#include "service/ClearFiles.h"

#include <QDir>
#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <mutex>

namespace {

// Counts the lines the fake server received whose command, as CommandOf reads it, equals the given
// one; the clearing test compares this before and after each click to see whether exactly one
// CLEAR arrived.
int Count(const TFakeClassServer& server, const std::string& command) {
    int n = 0;
    for (const std::string& line : server.lines())
        if (CommandOf(line) == command)
            ++n;
    return n;
}

// The fade running on a widget, if any.
const QPropertyAnimation* Fade(const QWidget* w) {
    // The fade is looked up as a child named "fade" of the widget's graphics effect; a widget with
    // no effect gives nullptr, which lets the caller assert that a fade exists at all.
    const QGraphicsEffect* effect = w->graphicsEffect();
    return effect ? effect->findChild<QPropertyAnimation*>(QStringLiteral("fade")) : nullptr;
}

// An empty subclass that gives these tests their own suite name over the shared window fixture.
class TServicesTest : public TWindowFixture {};

TEST_F(TServicesTest, ClearingAsksTheServerThenTheStudent) {
    // Each case sets the server's reply, may delete the work folder while the question is open,
    // answers it, then checks the boxes shown and which files survive; the two text fields are
    // pointers to members, so the expected text is read from the current table Tx() when checked.
    struct {
        const char* Name;
        const char* Reply;        // to CI#CLEAR; nullptr: silence
        bool RemoveWorkFolder;    // by hand, before the student confirms
        TDialogResult Answer;     // to the question, when it comes
        QString TTextTable::*Ask; // the question, nullptr when none comes
        TDialogKind FinalKind;
        QString TTextTable::*Final; // the last box, nullptr when none comes after the question
        bool FilesGone;
    } const cases[] = {
        {"allowed and confirmed", "CLEAR\n", false, TDialogResult::Ok, &TTextTable::MsgAskDeleteTempFiles,
         TDialogKind::Information, &TTextTable::MsgTempFilesDeleted, true},
        {"allowed and cancelled", "CLEAR\n", false, TDialogResult::Cancel, &TTextTable::MsgAskDeleteTempFiles,
         TDialogKind::Information, nullptr, false},
        {"allowed, work folder gone before confirming", "CLEAR\n", true, TDialogResult::Ok,
         &TTextTable::MsgAskDeleteTempFiles, TDialogKind::Error, &TTextTable::MsgDeleteNotEnabled, false},
        {"refused", "NOCLEAR\n", false, TDialogResult::Ok, nullptr, TDialogKind::Warning,
         &TTextTable::MsgDeleteNotEnabled, false},
        {"no answer", nullptr, false, TDialogResult::Ok, nullptr, TDialogKind::Warning,
         &TTextTable::MsgDeleteNotEnabled, false},
    };

    // reply is changed by the loop for each case and read by the server's handler, so both sides
    // take this lock.
    std::mutex replyLock;
    const char* reply = nullptr;
    // CONN and ASKIFREADYTEST get answers so the window can count itself connected; CLEAR gets the
    // case's reply, and a null reply sends nothing, which is the "no answer" case.
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN") {
            s.send("OK\n");
        } else if (c == "ASKIFREADYTEST") {
            s.send("TESTDISP\n");
        } else if (c == "CLEAR") {
            std::lock_guard l(replyLock);
            if (reply)
                s.send(reply);
        }
    });
    ASSERT_TRUE(server.listening());
    TFormDom& w = Open(0);
    w.show();
    Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
    Shared().ServerPort.set(QString::number(server.port()));
    auto* clear = WelcomeControl<QPushButton>(QStringLiteral("ButtonClearFiles"));

    // Until the window counts itself connected there is nobody to ask: the link is open here, so a
    // request started anyway would reach the server.
    w.Client()->setHost(QStringLiteral("127.0.0.1"));
    w.Client()->setPort(server.port());
    ASSERT_EQ(ConnectToServer(*w.Client(), Shared().ClientId.get()), StatusOk);
    ASSERT_FALSE(Shared().IsConnected);
    EXPECT_FALSE(clear->isEnabled());
    // Equal live counts before and after the direct handler call show that no server thread was
    // started while the window is not connected.
    const int workers = TServerThread::LiveCount();
    w.ButtonClearFilesClick();
    EXPECT_EQ(TServerThread::LiveCount(), workers);
    // The wait gives a request that was sent anyway time to reach the server before the count is
    // checked.
    QTest::qWait(300);
    EXPECT_EQ(Count(server, "CLEAR"), 0);

    // The real connection runs here; ButtonRichiedi turning enabled, within 5 s, is taken as the
    // sign that the window now counts itself connected.
    w.LaunchConnThread();
    QTRY_VERIFY_WITH_TIMEOUT(Find(QStringLiteral("ButtonRichiedi"))->isEnabled(), 5000);
    ASSERT_TRUE(clear->isEnabled());

    const TSharedState& s = Shared();
    // Files directly in the work folder should go; the history file, a file in a subfolder of the
    // work folder and the data file must stay.
    const QStringList workFiles = {s.WorkFolder + QStringLiteral("1A2B3C4D.qvty"),
                                   s.WorkFolder + QStringLiteral("1A2B3C4D.qvry"),
                                   s.WorkFolder + QStringLiteral("prova_en.qvty")};
    const QStringList keptFiles = {s.HistoryFolder + QStringLiteral("1A2B3C4D.qvhy"),
                                   s.WorkFolder + QStringLiteral("sub/inner.qvty"),
                                   s.DataFolder + QStringLiteral("TavrinCL_IDStud.inf")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            std::lock_guard l(replyLock);
            reply = c.Reply;
        }
        // Files are written again on every pass because the previous case may have deleted them or
        // the whole work folder.
        for (const QString& f : workFiles + keptFiles) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
            ASSERT_TRUE(WriteWholeFile(f, "x"));
        }
        // Both counts are taken before the click so each case checks for exactly one new request
        // and one new box.
        const int asked = Count(server, "CLEAR");
        const size_t before = FDialogs.Shown().size();

        clear->click();
        // The first box is the question when the server allows clearing, or else the warning.
        QTRY_COMPARE_WITH_TIMEOUT(FDialogs.Shown().size(), before + 1, 5000);
        EXPECT_EQ(Count(server, "CLEAR"), asked + 1);

        if (c.Ask) {
            const TShownBox& ask = *FDialogs.Last();
            EXPECT_EQ(ask.Kind, TDialogKind::Warning);
            EXPECT_EQ(ask.Text, Tx().*c.Ask);
            EXPECT_EQ(ask.Buttons, TDialogButtons::OkCancel);
            // Cancel as the default means a stray Enter leaves the files alone.
            EXPECT_EQ(ask.DefaultButton, TDialogResult::Cancel);
            // Nothing goes before the student says so.
            for (const QString& f : workFiles)
                EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
            if (c.RemoveWorkFolder) {
                ASSERT_TRUE(QDir(s.WorkFolder).removeRecursively());
            }
            FDialogs.AnswerMessage(c.Answer);
        }
        // Worked counts: confirmed gives before+2, cancelled before+1; refused has no question, so
        // before+1 is the warning already seen at the first wait.
        const size_t expected = before + (c.Ask ? 1 : 0) + (c.Final ? 1 : 0);
        // A short wait lets any box that should not come show up before the count is checked.
        QTest::qWait(50);
        EXPECT_EQ(FDialogs.Shown().size(), expected);
        if (c.Final) {
            const TShownBox& last = *FDialogs.Last();
            EXPECT_EQ(last.Kind, c.FinalKind);
            EXPECT_EQ(last.Text, Tx().*c.Final);
            EXPECT_EQ(last.Buttons, TDialogButtons::Ok);
            FDialogs.AnswerMessageDefault();
        }
        // Every box is answered, so none stays open to block the next case.
        EXPECT_EQ(FDialogs.OpenCount(), 0);

        for (const QString& f : workFiles)
            EXPECT_EQ(QFileInfo::exists(f), !c.FilesGone && !c.RemoveWorkFolder) << f.toStdString();
        for (const QString& f : keptFiles) {
            // Kept files inside a removed work folder went with it, so they are not checked.
            if (c.RemoveWorkFolder && f.startsWith(s.WorkFolder))
                continue;
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        }
        // The work folder is recreated for the next case.
        QDir().mkpath(s.WorkFolder);
    }
}

TEST_F(TServicesTest, TheInformationPanelFadesInAndClosesAtOnce) {
    TFormDom& w = Open(0);
    w.show();
    TInfoPanel* info = w.Info();
    ASSERT_TRUE(info->isHidden());

    // Every control bound to the panel opens it; a second opening starts the fade again.
    struct {
        const char* Name;
        QAbstractButton* Button;
        bool AlreadyOpen;
    } const cases[] = {
        {"info button of the access panel", Find<QPushButton>(QStringLiteral("ButtonInfoAcc")), false},
        {"info entry of the menu", WelcomeControl<QPushButton>(QStringLiteral("ButtonInfoWel")), false},
        {"again while it is open", Find<QPushButton>(QStringLiteral("ButtonInfoAcc")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // For the reopening case, the panel is first opened from the menu and left to reach full
        // opacity, so the click below must visibly restart the fade from 0.
        if (c.AlreadyOpen) {
            w.ButtonInfoWelClick();
            QTRY_COMPARE_WITH_TIMEOUT(Opacity(info), 1.0, 3000);
        }
        ASSERT_EQ(info->isHidden(), !c.AlreadyOpen);
        c.Button->click();
        EXPECT_FALSE(info->isHidden());
        // Right after the click, opacity is 0 again even when the panel was already at 1.
        EXPECT_EQ(Opacity(info), 0.0);
        const QPropertyAnimation* fade = Fade(info);
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), 500);
        EXPECT_EQ(fade->startValue().toReal(), 0.0);
        EXPECT_EQ(fade->endValue().toReal(), 1.0);
        EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::Linear);
        // The 500 ms fade has up to 3 s to reach full opacity.
        QTRY_COMPARE_WITH_TIMEOUT(Opacity(info), 1.0, 3000);
        EXPECT_GT(info->width(), 0);

        // The first two cases close the panel so the next one starts hidden; the last case leaves
        // it open, and it is closed after the loop.
        if (!c.AlreadyOpen) {
            FindIn<QPushButton>(info, "ButtonChiudiInfo")->click();
            EXPECT_TRUE(info->isHidden());
        }
    }
    FindIn<QPushButton>(info, "ButtonChiudiInfo")->click();
    EXPECT_TRUE(info->isHidden());
}

TEST_F(TServicesTest, TheBrandOpensTheMakersAddress) {
    struct {
        // The second case shows that surrounding blanks and CR LF are stripped from the stored
        // address before it is opened.
        QString AuthorUrl, Opened;
    } const cases[] = {
        {QStringLiteral("https://www.example.org/"), QStringLiteral("https://www.example.org/")},
        {QStringLiteral("  https://www.example.org/kalmiro \r\n"), QStringLiteral("https://www.example.org/kalmiro")},
    };
    QStringList opened;
    // The shell opener is swapped for one that only records addresses, so nothing is launched; the
    // old one is restored at the end.
    const TShellOpener previous = SetShellOpener([&opened](const QString& a) { opened << a; });
    TFormDom& w = Open(0);
    w.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AuthorUrl.toStdString());
        Shared().AuthorUrl = c.AuthorUrl;
        opened.clear();
        // Opened and closed more than once: one click still opens the address once.
        for (int i = 0; i < 2; ++i) {
            w.ButtonInfoWelClick();
            FindIn<QPushButton>(w.Info(), "ButtonChiudiInfo")->click();
        }
        w.ButtonInfoWelClick();
        FindIn<QPushButton>(w.Info(), "ImageBrand")->click();
        // Exactly one entry is expected: two entries would mean the brand's click was connected
        // again on each opening.
        EXPECT_EQ(opened, QStringList{c.Opened});
        EXPECT_FALSE(w.Info()->isHidden()); // the panel stays until closed
        FindIn<QPushButton>(w.Info(), "ButtonChiudiInfo")->click();
    }
    // Restored so later tests get the opener they had before.
    SetShellOpener(previous);
}

} // namespace
