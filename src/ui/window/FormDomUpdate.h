// The window's side of the update check: the state of a check in course, a part of the window for
// its whole life, and the small panel that shows the wait and the installer's download.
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
    // The bar speaks the name of the file it counts.
    void NameDownload(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    TBusyIndicator* AniIndicatorWaitUpd;
    QProgressBar* ProgressBarUpdate;
};

class TUpdateControl : public QObject {
    Q_OBJECT
public:
    // A child of window, which shows the wait panel once a check asks for it.
    explicit TUpdateControl(QWidget* window);
    ~TUpdateControl() override;

    // Where the check looks and how the installer is started: the deployment's by default, the
    // tests' own when they set them.
    std::function<TUpdateConfig()> ConfigSource = CurrentUpdateConfig;
    TInstallerStarter Starter = DefaultInstallerStarter();

    bool Running() const { return FThread != nullptr; }
    // The configuration of the check in course or of the last one.
    const TUpdateConfig& Config() const { return FConfig; }
    TUpdateWaitPanel* WaitPanel();

    // A new worker for the configuration; the completion runs on this thread while the worker waits.
    void Start(TUpdateConfig config, std::function<void(const TUpdateValues&)> completion);

private:
    QWidget* FWindow;
    TUpdateConfig FConfig;
    TUpdateThread* FThread = nullptr;
    TUpdateWaitPanel* FWait = nullptr;
};
