// Exam mode never ends the client by its own choice: a new server address (typed or read from a QR
// code) takes effect in place and a connection attempt in course moves to it; closing before a test
// asks for the school's quit password where one is set; nothing is downloaded for an update and the
// maker's link is shown as text. Outside exam mode all of it is as before.
#include "WindowFixture.h"
#include "../e2e/FakeClassServer.h"

#include "cards/OverlayPanels.h"
#include "base/ProgramLaunch.h"
#include "scan/QrScan.h"
#include "settings/QuitPassword.h"
#include "settings/SettingsFiles.h"
#include "window/WelcomePanel.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class TExamCloseTest : public TWindowFixture {
protected:
    void SetUp() override { SetOutsideProgramsAllowed(true); }
    void TearDown() override {
        if (FWindow)
            FindIn<TQrScan>(FWindow.get(), "QrScan")->WaitForDecoding();
        TWindowFixture::TearDown();
        SetOutsideProgramsAllowed(true);
    }
    // The admin's settings file, as the program reads it at start.
    void Settle(const QByteArray& examSection, uint16_t schoolPort = 6573) {
        ASSERT_TRUE(WriteWholeFile(FIniDir.filePath(QStringLiteral("QorvClient.ini")),
                                   "[Network]\nSchoolPort=" + QByteArray::number(schoolPort) + "\n[Exam]\n" +
                                       examSection + "\n"));
        LoadSettings(FIniDir.path() + QLatin1Char('/'));
    }
    TFormDom& OpenShown(bool exam) {
        TFormDom& w = Open(0);
        w.SetExamMode(exam);
        w.show();
        return w;
    }
    bool Closed() const { return !FWindow->isVisible(); }
};

} // namespace

TEST_F(TExamCloseTest, BeforeATestTheQuitPasswordIsAskedUntilTheRightOneIsTyped) {
    const QString stored = MakeQuitPasswordHash(QStringLiteral("aula 12"), QuitPasswordMinIterations);
    Settle("QuitPassword=" + stored.toLatin1());
    OpenShown(true);

    // Wrong, then cancelled: the window stays, with a word each time.
    const struct {
        bool Accepted;
        QString Typed;
        QString Told;
    } refusals[] = {{true, QStringLiteral("aula 13"), Tx().MsgQuitPasswordWrong},
                    {true, QString(), Tx().MsgQuitPasswordWrong},
                    {false, QString(), Tx().MsgQuitPasswordCancelled}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Typed.toStdString());
        EXPECT_FALSE(FWindow->close());
        ASSERT_EQ(FDialogs.OpenCount(), 1);
        ASSERT_TRUE(FDialogs.Last()->IsPassword);
        EXPECT_EQ(FDialogs.Last()->Title, Tx().QryQuitPasswordTitle);
        // A second request while the box is open opens no second box.
        EXPECT_FALSE(FWindow->close());
        EXPECT_EQ(FDialogs.OpenCount(), 1);
        ASSERT_TRUE(FDialogs.AnswerInput(r.Accepted, r.Typed));
        EXPECT_FALSE(Closed());
        ASSERT_NE(FDialogs.Last(), nullptr);
        EXPECT_EQ(FDialogs.Last()->Kind, TDialogKind::Warning);
        EXPECT_EQ(FDialogs.Last()->Text, r.Told);
        FDialogs.AnswerMessage(TDialogResult::Ok);
    }
    EXPECT_FALSE(FWindow->close());
    ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("aula 12")));
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FDialogs.OpenCount(), 0);
}

TEST_F(TExamCloseTest, WithoutAPasswordOrOutsideExamModeTheWindowClosesAsBefore) {
    const QString stored = MakeQuitPasswordHash(QStringLiteral("aula 12"), QuitPasswordMinIterations);
    const struct {
        const char* Name;
        QByteArray Exam;
        bool ExamMode;
        bool Asks;
    } cases[] = {
        {"exam mode, no password", "Lockdown=1", true, false},
        {"exam mode, an empty password line", "QuitPassword=", true, false},
        {"exam mode, a password", "QuitPassword=" + stored.toLatin1(), true, true},
        {"exam mode, a malformed password line", "QuitPassword=aula 12", true, true},
        {"no exam mode, a password", "QuitPassword=" + stored.toLatin1(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Settle(c.Exam);
        OpenShown(c.ExamMode);
        EXPECT_EQ(FWindow->close(), !c.Asks);
        EXPECT_EQ(Closed(), !c.Asks);
        EXPECT_EQ(FDialogs.OpenCount(), c.Asks ? 1 : 0);
        if (c.Asks) {
            // A malformed line takes no password, not even the text it holds.
            ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("aula 12")));
            EXPECT_EQ(Closed(), c.Exam.contains("pbkdf2"));
            FDialogs.AnswerMessage(TDialogResult::Ok);
        }
        FWindow.reset();
        SetOutsideProgramsAllowed(true);
    }
}

TEST_F(TExamCloseTest, ANewServerAddressTakesEffectInPlaceAndTheAttemptInCourseMovesToIt) {
    std::atomic<int> conns{0};
    TFakeClassServer server([&](TFakeClassServer::TSession& s, const std::string& line) {
        const std::string c = CommandOf(line);
        if (c == "CONN") {
            ++conns;
            s.send("OK\n");
        } else if (c == "ASKIFREADYTEST") {
            s.send("WAIT\n");
        }
    });
    ASSERT_TRUE(server.listening());
    const struct {
        const char* Name;
        bool ExamMode;
        bool Scanned;
    } cases[] = {{"typed, exam mode", true, false}, {"scanned, exam mode", true, true},
                 {"typed, no exam mode", false, false}, {"scanned, no exam mode", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // 127.0.0.2 on the class server's port (only the address differs) does not answer: the
        // attempt waits there.
        TStuckListener stuck("127.0.0.2", server.port());
        ASSERT_TRUE(stuck.ok());
        Settle("Lockdown=0", server.port());
        ASSERT_TRUE(WriteServerAddressFile(QStringLiteral("127.0.0.2")));
        Shared().IsConnected = false;
        TFormDom& w = OpenShown(c.ExamMode);
        w.ButtonAccessModeClick(0);
        ASSERT_FALSE(w.Welcome()->isHidden());
        QTest::qWait(300);
        ASSERT_EQ(conns.load(), 0);
        ASSERT_TRUE(FindIn<QPushButton>(w.Welcome(), "ButtonChangeLocalIP")->isEnabled());

        TQrScan* scan = FindIn<TQrScan>(&w, "QrScan");
        if (c.Scanned) {
            scan->SetDecoder([](const QImage&) {
                return TQrDecodeResult{TQrDecodeStatus::Found, QStringLiteral("127.0.0.1")};
            });
            scan->OpenView();
            QImage frame(64, 64, QImage::Format_RGB32);
            frame.fill(Qt::white);
            scan->CameraComponentQRCodeSampleBufferReady(frame);
            QTRY_VERIFY(scan->DecodesStarted() == 1);
            scan->WaitForDecoding();
            QCoreApplication::processEvents();
        } else {
            w.ButtonChangeLocalIPClick();
            ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("127.0.0.1")));
        }
        ASSERT_NE(FDialogs.Last(), nullptr);
        EXPECT_EQ(FDialogs.Last()->Text, c.ExamMode ? Tx().MsgExamServerIPInForce : Tx().MsgServerIPModified);
        EXPECT_EQ(ReadServerAddressFile().value_or(QString()), QStringLiteral("127.0.0.1"));
        FDialogs.AnswerMessage(TDialogResult::Ok);
        EXPECT_EQ(Closed(), !c.ExamMode);
        if (c.ExamMode) {
            // The attempt that waited on the old address gave way: the new one reaches the server.
            QTRY_VERIFY_WITH_TIMEOUT(conns.load() == 1, 5000);
            const QString connected = FormatText(Tx().StatusConnected, {Shared().ClientId, QStringLiteral("127.0.0.1")}) +
                                      QLatin1Char(':') + QString::number(server.port());
            QTRY_COMPARE_WITH_TIMEOUT(FindIn<QLabel>(w.Welcome(), "LabelFixWaitConn")->text(), connected, 5000);
            EXPECT_TRUE(Shared().IsConnected);
            EXPECT_EQ(Shared().ServerAddress.get(), QStringLiteral("127.0.0.1"));
            EXPECT_TRUE(!c.Scanned || w.QRCode()->isHidden());
        } else {
            QTest::qWait(300);
            EXPECT_EQ(conns.load(), 0);
        }
        FWindow.reset();
        conns = 0;
        SetOutsideProgramsAllowed(true);
    }
}

TEST_F(TExamCloseTest, InExamModeTheUpdateFetchesNothingAndTheMakersLinkIsText) {
    Shared().AuthorUrl = QStringLiteral("https://maker.example/");
    for (const bool exam : {false, true}) {
        SCOPED_TRACE(exam ? "exam mode" : "no exam mode");
        Settle("Lockdown=0");
        TFormDom& w = OpenShown(exam);
        w.ButtonInfoWelClick();
        auto* brand = FindIn<QPushButton>(w.Info(), "ImageBrand");
        auto* link = FindIn<QLabel>(w.Info(), "LabelAuthorLink");
        EXPECT_EQ(brand->isEnabled(), !exam);
        EXPECT_EQ(link->isVisibleTo(w.Info()), exam);
        if (exam) {
            EXPECT_EQ(link->text(), FormatText(Tx().MsgExamLinkOff, {Shared().AuthorUrl}));
            EXPECT_EQ(link->textFormat(), Qt::PlainText);
        }
        ASSERT_TRUE(Action("ActionAggiorna"));
        Action("ActionAggiorna")->trigger();
        ASSERT_NE(FDialogs.Last(), nullptr);
        // Without exam mode the check goes on as before (here: this copy has no maker's key, or asks first).
        EXPECT_EQ(FDialogs.Last()->Text == Tx().MsgExamUpdateOff, exam);
        while (FDialogs.OpenCount() > 0)
            FDialogs.AnswerMessage(TDialogResult::Cancel);
        // Nothing was started: the wait panel of a check is never made.
        if (exam) {
            EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("PanelUpdateWait")), nullptr);
        }
        FWindow.reset();
        SetOutsideProgramsAllowed(true);
    }
}
