// Another program's window that takes the input focus (X11 or Wayland, as QT_QPA_PLATFORM says):
// it writes "active" once it has the focus and ends when its standard input closes, or after a
// minute at most.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {
class TFocusWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(200, 40, 40)); }
};
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TFocusWindow window;
    window.setTitle(QStringLiteral("focus-taker"));
    window.resize(320, 200);
    bool said = false;
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [&](QWindow* focus) {
        if (focus == &window && !said) {
            said = true;
            std::printf("active\n");
            std::fflush(stdout);
        }
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    window.show();
    window.requestActivate();
    return app.exec();
}
