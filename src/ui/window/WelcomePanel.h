// The welcome panel: connection status, the test request and the side menu of service functions.
#pragma once

#include "net/ServerThreadHost.h"

#include <QFrame>

// What the student can ask for on the welcome panel: the test, and the entries of the side menu.
enum class TWelcomeAction { TestRequest, Info, Recovery, ServerAddressByHand, ServerAddressByQR, ClearFiles };

class QLabel;
class QPushButton;
class TTileButton;
struct TTextTable;

class TWelcomePanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int CollapsedWidth = 278;
    static constexpr int ExpandedWidth = 420;

    explicit TWelcomePanel(QWidget* parent = nullptr);

    void ApplyTexts(const TTextTable& t, int language);

    // Opens or closes the side menu; the panel widens to make room for it.
    void ButtonExpandClick();
    bool MenuExpanded() const { return FMenuExpanded; }
    void SetMenuExpanded(bool expanded);
    // Picture index of ButtonExpand: 0 "Tools", 1 "Hide".
    int ExpandPictureIndex() const { return FMenuExpanded ? 1 : 0; }

    // The connection picture by index: 0 DISCONN, 1 CONN, 2 LOCAL, 3 REMOTE, 4 NOCONN.
    void ShowConnectPicture(int index);
    int ConnectPictureIndex() const { return FConnectPicture; }

    // The reason line under the status line, in the language in force.
    void SetConnectProblem(TConnectProblem problem);
    TConnectProblem ConnectProblem() const { return FProblem; }

    // Each menu caption looks enabled or disabled as its button is.
    void SyncMenuCaptions();

    // The panel's height for its width.
    int PreferredHeight() const;

    // The status line ("connecting to ...", "connected to ...") and the prompt under it.
    void SetStatusLine(const QString& text);
    void SetPrompt(const QString& text);

    // A button of the panel on or off; a menu entry's caption looks as its button.
    void SetActionEnabled(TWelcomeAction action, bool enabled);
    bool ActionEnabled(TWelcomeAction action) const;

Q_SIGNALS:
    void Resized();
    void TestRequested();
    void InfoRequested();
    void RecoveryRequested();
    void ServerAddressByHandRequested();
    void ServerAddressByQRRequested();
    void ClearFilesRequested();

private:
    void ApplyReasonText();
    QPushButton* Button(TWelcomeAction action) const;

    QLabel* TMSFMXImageConnect;
    QLabel* LabelFixWaitConn;
    QLabel* LabelConnReason;
    QLabel* LabelFixInfo;
    QPushButton* ButtonRichiedi;
    QPushButton* ButtonExpand;
    QFrame* PanelMenu;
    TTileButton* ButtonInfoWel;
    TTileButton* ButtonRiinvia;
    TTileButton* ButtonChangeLocalIP;
    TTileButton* ButtonQRScan;
    TTileButton* ButtonClearFiles;
    QLabel* LabelInfo;
    QLabel* LabelRiinvia;
    QLabel* LabelChangeIP;
    QLabel* LabelQRScan;
    QLabel* LabelClearFiles;

    bool FMenuExpanded = false;
    int FConnectPicture = 0;
    TConnectProblem FProblem = TConnectProblem::None;
    QFrame* FMain;
};
