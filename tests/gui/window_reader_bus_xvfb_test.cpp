// What a screen reader hears of what comes up on its own (the last-minute warning, a question's time
// running out, a failed save, both sending outcomes), taken from the real accessibility bus: the window
// runs on X under a session bus of its own with the AT-SPI registry, and a listener registered as a
// reader registers prints the events that reach it, with what it reads back about their source.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "cards/OverlayPanels.h"
#include "look/UiText.h"
#include "questions/TestScreen.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const LanguageNames[] = {"en", "it", "pt"};
const char* const SessionVariable = "QORV_READER_SESSION";

// --- a session of its own

// The program runs again under dbus-run-session, with a HOME and XDG_RUNTIME_DIR of its own, so that
// neither the machine's session bus nor its reader settings take part; the folder goes when it ends.
// Done before main: Qt's bridge reads the session bus address when the application starts.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

struct TPrivateSession {
    TPrivateSession() {
        if (std::getenv(SessionVariable))
            return;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find('\0', at);
            args.push_back(all.substr(at, end - at));
            at = end == std::string::npos ? all.size() : end + 1;
        }
        for (const std::string& a : args)
            if (a.rfind("--gtest_list_tests", 0) == 0)
                return; // listing the tests needs no bus
        char dir[] = "/tmp/qorv-reader-XXXXXX";
        if (!mkdtemp(dir))
            return; // the test then says the bus is missing
        const std::string runtime = std::string(dir) + "/run";
        mkdir(runtime.c_str(), 0700);
        setenv(SessionVariable, dir, 1);
        setenv("HOME", dir, 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("AT_SPI_BUS_ADDRESS");
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return;
        // A desktop whose reader is on says so on the session bus, as the launcher's status; Qt's
        // bridge turns itself on from it.
        std::vector<char*> argv{
            const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), const_cast<char*>("/bin/sh"),
            const_cast<char*>("-c"),
            const_cast<char*>("dbus-send --session --print-reply=literal --reply-timeout=10000 --dest=org.a11y.Bus "
                              "/org/a11y/bus org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
                              "string:ScreenReaderEnabled variant:boolean:true >/dev/null && exec \"$0\" \"$@\""),
            self};
        for (size_t i = 1; i < args.size(); ++i)
            argv.push_back(args[i].data());
        argv.push_back(nullptr);
        std::cout.flush();
        const pid_t child = fork();
        if (child == 0) {
            execvp(argv[0], argv.data());
            std::cerr << "dbus-run-session could not be started: " << std::strerror(errno) << std::endl;
            _exit(127);
        }
        int status = 0;
        while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        nftw(dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        _exit(child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
};
const TPrivateSession PrivateSession;

// --- the listener

// What a reader registers for to hear what comes up without the focus moving there. A reader also
// takes the showing and focus events; every change of screen brings hundreds of them, they only slow
// the listener down, and they come whether or not the moment is told.
const char* const ReaderEvents[] = {
    "object:announcement",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
};

struct TReaderEvent {
    QString Type, Role, Name, Description, Data;
    int Detail1 = 0;
    QString Line() const {
        return Type + QStringLiteral(" (%1) on ").arg(Detail1) + Role + QStringLiteral(" [name \"") + Name +
               QStringLiteral("\", description \"") + Description + QStringLiteral("\"]");
    }
};

class TReaderBus : public TWindowFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        ASSERT_TRUE(qEnvironmentVariableIsSet(SessionVariable)) << "no session bus of its own";
        QStringList args{QStringLiteral(QORV_READER_LISTENER), QCoreApplication::applicationName()};
        for (const char* e : ReaderEvents)
            args << QLatin1String(e);
        FListener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FListener.start(QStringLiteral("/usr/bin/python3"), args);
        ASSERT_TRUE(FListener.waitForStarted(10000)) << "the listener did not start: "
                                                      << FListener.errorString().toStdString();
        const QDeadlineTimer ready(30000);
        bool isReady = false;
        while (!isReady && !ready.hasExpired() && FListener.state() == QProcess::Running) {
            if (FListener.canReadLine() || FListener.waitForReadyRead(100))
                isReady = FListener.readLine().contains("\"ready\"");
        }
        ASSERT_TRUE(isReady) << "the listener did not register on the accessibility bus";
    }

    void TearDown() override {
        TWindowFixture::TearDown();
        if (FListener.state() != QProcess::NotRunning) {
            FListener.closeWriteChannel(); // it ends when its input closes
            if (!FListener.waitForFinished(5000)) {
                FListener.kill();
                FListener.waitForFinished(5000);
            }
        }
    }

    // The window in a language, shown, once the reader hears this program: Qt's bridge reaches the bus
    // and learns what the reader listens for a moment after the application starts.
    TFormDom& OpenHeard(int language) {
        TFormDom& w = Open(language);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired())
            if (CaughtUp(200)) {
                Take();
                return w;
            }
        ADD_FAILURE() << "the reader never heard this program on the accessibility bus";
        return w;
    }

    // Whether the reader has read everything sent before now: the bus keeps one program's events in
    // order, so a new name of the probe comes after them.
    bool CaughtUp(int ms) {
        const QString name = QStringLiteral("probe %1").arg(++FProbes);
        FProbe.setAccessibleName(name);
        return WaitFor([&](const TReaderEvent& e) { return e.Name == name; }, ms);
    }

    // Before a moment: the reader has caught up, and what it heard so far is put aside. A reader
    // busy with the screen's earlier events would hear the moment late, not wrongly.
    void Settle() {
        ASSERT_TRUE(CaughtUp(60000)) << "the reader did not catch up with the program";
        Take();
    }

    // Events since the last call.
    QList<TReaderEvent> Take() { return std::exchange(FHeard, {}); }

    // Waits, serving the bus meanwhile (the reader asks the program for names), until an event heard
    // since the last Take matches.
    template <typename F> bool WaitFor(F matches, int ms) {
        const QDeadlineTimer deadline(ms);
        int checked = 0;
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (FListener.canReadLine()) {
                const QJsonObject o = QJsonDocument::fromJson(FListener.readLine()).object();
                TReaderEvent e{o.value(QLatin1String("type")).toString(), o.value(QLatin1String("role")).toString(),
                               o.value(QLatin1String("name")).toString(),
                               o.value(QLatin1String("description")).toString(),
                               o.value(QLatin1String("data")).toVariant().toString(),
                               o.value(QLatin1String("detail1")).toInt()};
                if (qEnvironmentVariableIsSet("QORV_READER_DUMP"))
                    std::cout << "  heard: " << e.Line().toStdString() << std::endl;
                FHeard << e;
            }
            for (; checked < FHeard.size(); ++checked)
                if (matches(FHeard[checked]))
                    return true;
            if (FListener.state() != QProcess::Running)
                return false;
            QThread::msleep(5);
        } while (!deadline.hasExpired());
        return false;
    }

    // What the moment raises on the bus, as a reader reads it back: an alert says its name, anything
    // else its description (object:announcement is Qt's own word for it, from 6.8 on). The card's own
    // showing and the focus moving into it do not count: they come whether or not the moment is told.
    void ExpectHeard(const QString& what, const QString& text) {
        const QString said = DisplayText(text).simplified();
        const bool heard = WaitFor(
            [&](const TReaderEvent& e) {
                const bool alert = e.Role == QLatin1String("alert");
                return (e.Type == QLatin1String("object:announcement") && e.Data == said) ||
                       (e.Type == QLatin1String("object:property-change:accessible-name") && alert &&
                        e.Name == said) ||
                       (e.Type == QLatin1String("object:property-change:accessible-description") && !alert &&
                        e.Description == said);
            },
            15000);
        QStringList lines;
        for (const TReaderEvent& e : Take())
            lines << e.Line();
        EXPECT_TRUE(heard) << what.toStdString() << ": the reader did not hear \"" << said.toStdString()
                           << "\"; it heard:\n  " << lines.join(QStringLiteral("\n  ")).toStdString();
    }

    TTestScreen* Screen() const { return FWindow->TestScreen(); }

    // The answer button, then a button of the card.
    void Answer(QPushButton* (*button)(TConfirmPanel*)) {
        FWindow->TimerRispondiTimer();
        ASSERT_TRUE(FindIn<QPushButton>(Screen(), "BitBtnRispondi")->isEnabled());
        QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        QTest::mouseClick(button(FWindow->Conferma()), Qt::LeftButton);
    }

    QProcess FListener;
    QList<TReaderEvent> FHeard;
    QWidget FProbe;
    int FProbes = 0;
};

TEST_F(TReaderBus, AReaderHearsWhatComesUpOnItsOwnInTheLanguageInForce) {
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(LanguageNames[language]);
        const TTextTable t = TextTableFor(language);

        // A question's time runs out, then the answers file cannot be written.
        {
            TFormDom& w = OpenHeard(language);
            auto model = SixKinds(5);
            OpenLocal(*model);
            ASSERT_NO_FATAL_FAILURE(Settle());
            for (int tick = 0; tick < 6; ++tick)
                w.TimerDomandaTimer();
            ASSERT_TRUE(w.Conferma()->isVisible());
            ExpectHeard(QStringLiteral("question expired"), t.ConfirmPrompt[1]);

            QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
            Shared().AnswersFilePath.set(Shared().WorkFolder + QStringLiteral("missing/folder/x.qvry"));
            ASSERT_NO_FATAL_FAILURE(Settle());
            Answer([](TConfirmPanel* c) { return FindIn<QPushButton>(c, "ButtonConferma"); });
            ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->Text == t.MsgCannotSaveAnswers);
            ExpectHeard(QStringLiteral("save failed"), t.MsgCannotSaveAnswers);
            FDialogs.AnswerMessage(TDialogResult::Ok);
            FWindow.reset();
        }

        // The last minute of a test timed as a whole.
        {
            TFormDom& w = OpenHeard(language);
            auto model = SixKinds(-62);
            OpenLocal(*model);
            ASSERT_NO_FATAL_FAILURE(Settle());
            w.TimerDomandaTimer();
            w.TimerDomandaTimer();
            ASSERT_TRUE(w.WarningGlo()->isVisible());
            ExpectHeard(QStringLiteral("last minute"), FormatText(t.MsgTestEndsIn, {QStringLiteral("1")}));
            FWindow.reset();
        }

        // Both outcomes of sending the answers.
        {
            TFormDom& w = OpenHeard(language);
            Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
            w.ShowControlliEsito();
            ASSERT_NO_FATAL_FAILURE(Settle());
            w.ServerSendOutcome(false);
            ExpectHeard(QStringLiteral("not sent"), FormatText(t.MsgAnswersSavedLocally, {QStringLiteral("1A2B3C4D")}));
            w.ServerSendOutcome(true);
            ExpectHeard(QStringLiteral("sent"), t.MsgAnswersSent);
            FWindow.reset();
        }
    }
}

} // namespace
