// The window's side of the update check: the state of a check in course, kept beside the window
// (found with findChild), and the small panel with the installer's download progress.
#pragma once

#include "service/Update.h"

#include <QFrame>
#include <QObject>

#include <functional>

class QProgressBar;

// A progress bar at the foot of the window while the installer downloads.
class TUpdateProgress : public QFrame {
    Q_OBJECT
public:
    explicit TUpdateProgress(QWidget* window);
    void SetProgress(qint64 received, qint64 total);
    QProgressBar* ProgressBarUpdate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
};

class TUpdateControl : public QObject {
    Q_OBJECT
public:
    // The one of this window, made on first use.
    static TUpdateControl* Of(QWidget* window);
    ~TUpdateControl() override;

    // Where the check looks and how the installer is started: the deployment's by default, the
    // tests' own when they set them.
    std::function<TUpdateConfig()> ConfigSource = CurrentUpdateConfig;
    TInstallerStarter Starter = DefaultInstallerStarter();

    bool Running() const { return FThread != nullptr; }
    // The configuration of the check in course or of the last one.
    const TUpdateConfig& Config() const { return FConfig; }
    TUpdateProgress* Progress() const { return FProgress; }

    // A new worker; the completion runs on this thread while the worker waits.
    void Start(std::function<void(const TUpdateValues&)> completion);

private:
    explicit TUpdateControl(QWidget* window);
    TUpdateConfig FConfig;
    TUpdateThread* FThread = nullptr;
    TUpdateProgress* FProgress = nullptr;
};
