// Exam mode on a real X server (run under Xvfb): the window covers the screen, a close request of the
// window manager's kind (WM_DELETE_WINDOW through the X server) is refused while a test is in course
// and obeyed once the result is shown, and another program's window taking the focus is recorded,
// told to the student and shown on the result panel. Alt+F4 reaches the client as a key it does not
// act on (closing on it is the window manager's), a test opened while another window has the focus
// starts a leave, and the clipboard and the selection are emptied.
#include "SampleTests.h"
#include "WindowFixture.h"
#include "cards/OverlayPanels.h"
#include "questions/TestScreen.h"
#include "window/ExamGuard.h"
#include "run/LeaveLog.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

class TExamModeX11 : public TWindowFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server; run under xvfb-run with QT_QPA_PLATFORM=xcb";
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        FX = x11->connection();
    }

    // What a window manager sends for Alt+F4 or its close button.
    void SendDeleteWindow() {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(FWindow->winId());
        event.type = Atom(FX, "WM_PROTOCOLS");
        event.data.data32[0] = Atom(FX, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(FX, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(FX);
    }

    // The window in exam mode, its room probes on an empty folder: this machine's own findings
    // would add lines to the log.
    TFormDom& OpenExam() {
        TFormDom& w = Open(0);
        w.SetExamMode(true);
        w.Exam()->SetProbes(FRoom.path(), FRoom.path(), [] { return 1; });
        return w;
    }

    // A key as the X server delivers it to the window with the focus (state: the modifiers held).
    void SendKey(xcb_keysym_t keysym, uint16_t state) {
        const xcb_setup_t* setup = xcb_get_setup(FX);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(FX, xcb_get_keyboard_mapping(FX, setup->min_keycode, uint8_t(count)), nullptr);
        ASSERT_NE(map, nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        xcb_keycode_t code = 0;
        for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
            if (syms[i] == keysym)
                code = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        free(map);
        ASSERT_NE(code, 0) << "no key of the X server gives keysym " << keysym;
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = code;
            event.root = setup->roots_len ? xcb_setup_roots_iterator(setup).data->root : XCB_NONE;
            event.event = xcb_window_t(FWindow->winId());
            event.child = XCB_NONE;
            event.same_screen = 1;
            event.state = state;
            event.time = XCB_CURRENT_TIME;
            xcb_send_event(FX, 1, event.event, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(FX);
    }

    // Another program's window, with the focus once it says so.
    void StartFocusTaker(QProcess& other) {
        other.start(QStringLiteral(QORV_FOCUS_TAKER_PATH), {});
        ASSERT_TRUE(other.waitForStarted(10000));
        QByteArray said;
        while (!said.contains("active") && other.waitForReadyRead(20000))
            said += other.readAllStandardOutput();
        ASSERT_TRUE(said.contains("active")) << "the other window never had the focus";
    }

    void Shot(const char* name) {
        const QByteArray folder = qgetenv("QORV_EXAM_SHOTS");
        if (!folder.isEmpty())
            FWindow->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QLatin1String(name)));
    }

    xcb_connection_t* FX = nullptr;
    QTemporaryDir FRoom;
};

TEST_F(TExamModeX11, CloseRefusedDuringTheTestLeavesRecordedThenClosedAfterTheResult) {
    TFormDom& w = OpenExam();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // The whole screen, without a frame.
    QTRY_COMPARE(w.geometry(), w.screen()->geometry());
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowState() & Qt::WindowFullScreen);

    auto model = SixKinds(0);
    OpenLocal(*model);
    TExamGuard* exam = w.Exam();
    ASSERT_TRUE(exam && exam->TestInCourse());

    // The window manager's close during the test: refused, the student told, the same question on.
    SendDeleteWindow();
    QTRY_VERIFY(w.ExamNotice() && w.ExamNotice()->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.ExamNotice(), "LabelAvviso")->text(), Tx().MsgExamCloseRefused);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Shared().CurrentQuestion, 1);
    EXPECT_TRUE(w.TestScreen()->TestRunning());
    FindIn<QPushButton>(w.ExamNotice(), "ButtonOKAvviso")->click();

    // Another program takes the focus, then gives it back.
    QProcess other;
    ASSERT_NO_FATAL_FAILURE(StartFocusTaker(other));
    QTRY_VERIFY(exam->Log().Away());
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    // The student comes back (what a window manager does on a click into the window).
    xcb_set_input_focus(FX, XCB_INPUT_FOCUS_PARENT, xcb_window_t(w.winId()), XCB_CURRENT_TIME);
    xcb_flush(FX);
    QTRY_VERIFY(!exam->Log().Away());
    ASSERT_EQ(exam->Log().Count(), 1);
    const TLeave leave = exam->Log().Leaves().at(0);
    EXPECT_EQ(leave.Question, 1);
    EXPECT_EQ(leave.Cause, TLeaveCause::Focus);
    ASSERT_TRUE(w.ExamNotice()->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.ExamNotice(), "LabelAvviso")->text(),
              FormatText(Tx().MsgExamLeftWindow,
                         {leave.Start.toString(QStringLiteral("HH:mm")), LeaveLengthText(leave.LengthMs)}));
    SettlePostedEvents();
    Shot("exam-notice.png");
    // One line in the log beside the answers.
    QFile log(LeaveLogPath(Shared().AnswersFilePath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), LeaveLine(leave));
    log.close();

    // To the end, every question skipped: the result shows the leave, and the close is obeyed.
    TTestScreen* screen = w.TestScreen();
    while (screen->TestRunning()) {
        w.TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(screen, "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(w.Conferma()->isVisible());
        QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
    }
    ASSERT_TRUE(w.Esito()->isVisible());
    EXPECT_TRUE(FindIn<QLabel>(w.Esito(), "LabelUscite")->isVisible());
    EXPECT_EQ(FindIn<QLabel>(w.Esito(), "LabelUscite")->text(), QStringLiteral("1"));
    EXPECT_EQ(FindIn<QLabel>(w.Esito(), "LabelTempoFuori")->text(), LeaveLengthText(leave.LengthMs));
    SettlePostedEvents();
    Shot("exam-result.png");
    SendDeleteWindow();
    QTRY_VERIFY(!w.isVisible());
}

// Alt+F4 is no key of the client: it reaches the window and nothing happens there (on a desktop the
// window manager turns it into the close request above). A test opened while another window has the
// focus starts with a leave. The clipboard and the selection are emptied at the start and the end.
TEST_F(TExamModeX11, AltF4IsNotTheClientsAndATestOpenedWhileAwayStartsALeave) {
    TFormDom& w = OpenExam();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    clipboard->setText(QStringLiteral("copied before"));
    clipboard->setText(QStringLiteral("selected before"), QClipboard::Selection);
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("selected before"));

    QProcess other;
    ASSERT_NO_FATAL_FAILURE(StartFocusTaker(other));
    QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
    auto model = SixKinds(0);
    OpenLocal(*model);
    TExamGuard* exam = w.Exam();
    ASSERT_TRUE(exam->Log().Away()) << "the test opened while the student was elsewhere";
    ASSERT_EQ(exam->Log().Count(), 1);
    EXPECT_EQ(exam->Log().Leaves().at(0).Cause, TLeaveCause::Focus);
    EXPECT_EQ(exam->Log().Leaves().at(0).Question, 1);
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QString());
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    xcb_set_input_focus(FX, XCB_INPUT_FOCUS_PARENT, xcb_window_t(w.winId()), XCB_CURRENT_TIME);
    xcb_flush(FX);
    QTRY_VERIFY(!exam->Log().Away());
    FindIn<QPushButton>(w.ExamNotice(), "ButtonOKAvviso")->click();

    // Alt+F4 through the X server: the key arrives, the window stays, the test goes on, nothing said.
    bool altF4Seen = false;
    struct TKeyWatch : QObject {
        bool* Seen;
        explicit TKeyWatch(bool* seen) : Seen(seen) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(e);
                *Seen = *Seen || (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier));
            }
            return false;
        }
    } watch(&altF4Seen);
    qApp->installEventFilter(&watch);
    SendKey(0xFFC1 /* XK_F4 */, XCB_MOD_MASK_1);
    QTRY_VERIFY(altF4Seen);
    qApp->removeEventFilter(&watch);
    SettlePostedEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.ExamNotice()->isVisible());
    EXPECT_TRUE(w.TestScreen()->TestRunning());
    // What the window manager makes of it: refused during the test.
    SendDeleteWindow();
    QTRY_VERIFY(w.ExamNotice()->isVisible());
    EXPECT_TRUE(w.isVisible());

    clipboard->setText(QStringLiteral("copied during"));
    clipboard->setText(QStringLiteral("selected during"), QClipboard::Selection);
    TTestScreen* screen = w.TestScreen();
    while (screen->TestRunning()) {
        w.TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(screen, "BitBtnRispondi"), Qt::LeftButton);
        QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
    }
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QString());
    SendDeleteWindow();
    QTRY_VERIFY(!w.isVisible());
}

} // namespace
