// The program entry: the load-time initialisation, the single-instance rule, the one window and
// the event loop.
#include "dialogs/Dialogs.h"
#include "window/FormDom.h"
#include "base/SharedState.h"
#include "app/Startup.h"
#include "service/Texts.h"
#include "settings/QuitPassword.h"
#include "settings/Settings.h"
#include "settings/StringCipher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTimer>


#include <cstdio>
#include <cstring>
#include <future>

#include <sys/stat.h>

namespace {

// "Segoe UI" 12, or the nearest family this desktop has.
void InstallDefaultFont() {
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("Segoe UI");
    for (const QString& candidate :
         {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("Open Sans"),
          QStringLiteral("DejaVu Sans")}) {
        if (families.contains(candidate)) {
            family = candidate;
            break;
        }
    }
    QFont font(family);
    font.setPointSize(12);
    QApplication::setFont(font);
}

// Ends the start with an error box (or, for the tests and the benchmark, the text on stderr).
int RefuseToStart(QApplication& app, const QString& text, bool exitWhenShown) {
    if (exitWhenShown) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return 1;
    }
    ShowErrorBox(text, [] { QCoreApplication::exit(1); });
    return app.exec();
}

// Measuring hook of the start-up benchmark: report when the window has been painted, then leave.
class TShownReporter : public QObject {
public:
    explicit TShownReporter(QElapsedTimer* clock) : FClock(clock) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            // Reported once this first paint is through, as the benchmark's bare window does.
            QTimer::singleShot(0, [clock = FClock] {
                std::printf("shown %lld\n", static_cast<long long>(clock->elapsed()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer* FClock;
    bool FDone = false;
};

} // namespace

int main(int argc, char** argv) {
    // Whatever a library writes beside the client's own files is this user's alone too; the client's
    // own writers set their modes themselves.
    ::umask(077);
    // The school's quit password for the settings file: made before any window, read from stdin.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--make-quit-password") == 0)
            return RunMakeQuitPassword(stdin, stdout, stderr);
    QElapsedTimer clock;
    clock.start();
    // The process table is read beside the start-up too; which name to look for is known once the
    // program is initialised.
    std::future<QStringList> processNames = std::async(std::launch::async, [] { return RunningProcessNames(); });
    QApplication app(argc, argv);
    const bool exitWhenShown = qEnvironmentVariableIsSet("QORV_EXIT_WHEN_SHOWN");

    StartupHooks().InstallDefaultFont = InstallDefaultFont;
    InitializeProgram(QCoreApplication::applicationFilePath());

    if (IsAnotherInstanceRunning(ExecutableNameForPlatform(), processNames.get()))
        return RefuseToStart(app, Tx().MsgAlreadyRunning, exitWhenShown);
    // Without the cipher no identity can be read or stored: every start would be a new workstation
    // to the class server.
    if (!TStringCipher::Usable())
        return RefuseToStart(app, Tx().MsgCipherUnavailable, exitWhenShown);

    // Landscape orientations only: a desktop window has no other.
    TFormDom window;
    // Exam mode: "--exam", the admin's "[Exam] Lockdown=1", or the exam session.
    window.SetExamMode(ExamModeRequested(QCoreApplication::arguments(), Settings().ExamLockdown,
                                         qgetenv("QORV_EXAM_SESSION")));
    TShownReporter reporter(&clock);
    if (exitWhenShown)
        window.installEventFilter(&reporter);
    window.show();
    return app.exec();
}
