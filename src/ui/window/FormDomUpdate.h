// The window's side of the update check: the state of a check in course, kept beside the window
// (found with findChild), and the small panel that shows the wait and the installer's download.
#pragma once

#include "service/Update.h"

#include <QFrame>
#include <QObject>

#include <functional>

class QProgressBar;
class TBusyIndicator;

// A panel at the foot of the window, over whatever screen or panel the student has in front: the
// busy indicator from the start of the check to its outcome, and the installer's progress while it
// downloads.
class TUpdateWaitPanel : public QFrame {
    Q_OBJECT
public:
    explicit TUpdateWaitPanel(QWidget* window);
    // Shows the panel with the indicator turning and no bar yet.
    void Begin();
    void SetProgress(qint64 received, qint64 total);
    // Stops the indicator and hides the panel.
    void End();
    TBusyIndicator* AniIndicatorWaitUpd;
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
    TUpdateWaitPanel* WaitPanel() const { return FWait; }

    // A new worker for the configuration; the completion runs on this thread while the worker waits.
    void Start(TUpdateConfig config, std::function<void(const TUpdateValues&)> completion);

private:
    explicit TUpdateControl(QWidget* window);
    TUpdateConfig FConfig;
    TUpdateThread* FThread = nullptr;
    TUpdateWaitPanel* FWait = nullptr;
};
