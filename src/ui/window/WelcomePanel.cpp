/*
 * Builds the welcome panel as two columns side by side: a fixed-width main column with the
 * connection picture, status line, reason line, prompt, the test request button and the menu
 * toggle, and a side menu of five tiles whose clicks are passed on as the panel's own signals.
 * Toggling the menu shows or hides that column and switches the panel's fixed width between the
 * collapsed and expanded widths, then emits Resized so the owner can place it again. Texts arrive
 * through ApplyTexts, which also refreshes the reason line. The menu state, picture index and
 * connection problem are kept in fields so that later queries report what is shown.
 */
#include "window/WelcomePanel.h"

#include "look/Pictures.h"
#include "look/Style.h"
#include "look/LookStyle.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "base/SharedState.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
// Indexed by ShowConnectPicture, so the order must match the index meanings in the header; five
// entries make 0 to 4 the only valid indices.
const char* const ConnectPictures[] = {"conn_disconn", "conn_conn", "conn_local", "conn_remote", "conn_noconn"};
// Room the expanded panel adds for the menu: 420 - 278 = 142 pixels.
constexpr int MenuWidth = TWelcomePanel::ExpandedWidth - TWelcomePanel::CollapsedWidth;
} // namespace

TWelcomePanel::TWelcomePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelWelcome"));
    SetSurface(this, TSurface::WelcomePanel);

    // The main column: connection picture, status, reason, prompt, request button, menu toggle.
    FMain = new QFrame(this);
    FMain->setObjectName(QStringLiteral("LayoutWelcomeMain"));
    FMain->setFixedWidth(CollapsedWidth);
    TMSFMXImageConnect = new QLabel(FMain);
    TMSFMXImageConnect->setObjectName(QStringLiteral("TMSFMXImageConnect"));
    TMSFMXImageConnect->setAlignment(Qt::AlignCenter);
    TMSFMXImageConnect->setFixedHeight(72);
    LabelFixWaitConn = new QLabel(FMain);
    LabelFixWaitConn->setObjectName(QStringLiteral("LabelFixWaitConn"));
    LabelFixWaitConn->setWordWrap(true);
    LabelFixWaitConn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetFontDelta(LabelFixWaitConn, 0, true);
    // The status line is shown from the start, before its first text.
    LabelFixWaitConn->setVisible(true);
    LabelConnReason = new QLabel(FMain);
    LabelConnReason->setObjectName(QStringLiteral("LabelConnReason"));
    LabelConnReason->setWordWrap(true);
    LabelConnReason->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Hidden until ApplyReasonText finds a problem with a text to show.
    LabelConnReason->setHidden(true);
    SetFontDelta(LabelConnReason, -1);
    SetFontColor(LabelConnReason, Palette::ErrorInk);
    LabelFixInfo = new QLabel(FMain);
    LabelFixInfo->setObjectName(QStringLiteral("LabelFixInfo"));
    SetFontColor(LabelFixInfo, Palette::LightGrey);
    LabelFixInfo->setWordWrap(true);
    LabelFixInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ButtonRichiedi = new QPushButton(FMain);
    NameControl(ButtonRichiedi, QStringLiteral("ButtonRichiedi"));
    ButtonRichiedi->setMinimumHeight(48);
    SetFontDelta(ButtonRichiedi, 2, true);
    ButtonRichiedi->setCursor(Qt::PointingHandCursor);
    connect(ButtonRichiedi, &QPushButton::clicked, this, &TWelcomePanel::TestRequested);
    ButtonExpand = new QPushButton(FMain);
    NameControl(ButtonExpand, QStringLiteral("ButtonExpand"));
    ButtonExpand->setProperty("flat", true);
    ButtonExpand->setIconSize({28, 28});
    ButtonExpand->setCursor(Qt::PointingHandCursor);
    connect(ButtonExpand, &QPushButton::clicked, this, &TWelcomePanel::ButtonExpandClick);

    auto* v = new QVBoxLayout(FMain);
    v->setContentsMargins(18, 16, 18, 12);
    v->setSpacing(12);
    v->addWidget(TMSFMXImageConnect);
    v->addWidget(LabelFixWaitConn);
    v->addWidget(LabelConnReason);
    v->addWidget(LabelFixInfo);
    v->addSpacing(4);
    v->addWidget(ButtonRichiedi);
    v->addWidget(ButtonExpand, 0, Qt::AlignRight);
    v->addStretch(1);

    // The side menu: one tile per service function, picture above its caption.
    PanelMenu = new QFrame(this);
    PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
    SetSurface(PanelMenu, TSurface::Menu);
    // 142 - 8 = 134 pixels, so main column, menu and the outer layout's 8-pixel right margin add
    // up to ExpandedWidth: 278 + 134 + 8 = 420.
    PanelMenu->setFixedWidth(MenuWidth - 8);
    // Builds one menu tile, styles its caption, and writes that caption into the member given by
    // address, so the Label fields point at the tiles' own captions.
    auto tile = [this](const QString& button, const QString& image, const QString& label, const QString& picture,
                       QLabel** caption) {
        auto* t = new TTileButton(button, image, label, picture, TTileButton::PictureAbove, 28, PanelMenu);
        t->setProperty("menuTile", true);
        t->Caption()->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        SetFontDelta(t->Caption(), -1);
        SetStyleName(t->Caption(), QStringLiteral("labelstyle"));
        *caption = t->Caption();
        return t;
    };
    ButtonInfoWel = tile(QStringLiteral("ButtonInfoWel"), QStringLiteral("ImageInfo"), QStringLiteral("LabelInfo"),
                         QStringLiteral("info"), &LabelInfo);
    ButtonRiinvia = tile(QStringLiteral("ButtonRiinvia"), QStringLiteral("ImageRiinvia"),
                         QStringLiteral("LabelRiinvia"), QStringLiteral("recover"), &LabelRiinvia);
    ButtonChangeLocalIP = tile(QStringLiteral("ButtonChangeLocalIP"), QStringLiteral("ImageChangeIP"),
                               QStringLiteral("LabelChangeIP"), QStringLiteral("typeip"), &LabelChangeIP);
    ButtonQRScan = tile(QStringLiteral("ButtonQRScan"), QStringLiteral("ImageQRScan"), QStringLiteral("LabelQRScan"),
                        QStringLiteral("qrscan"), &LabelQRScan);
    ButtonClearFiles = tile(QStringLiteral("ButtonClearFiles"), QStringLiteral("ImageClearFiles"),
                            QStringLiteral("LabelClearFiles"), QStringLiteral("clearfiles"), &LabelClearFiles);
    connect(ButtonInfoWel, &QPushButton::clicked, this, &TWelcomePanel::InfoRequested);
    connect(ButtonRiinvia, &QPushButton::clicked, this, &TWelcomePanel::RecoveryRequested);
    connect(ButtonChangeLocalIP, &QPushButton::clicked, this, &TWelcomePanel::ServerAddressByHandRequested);
    connect(ButtonQRScan, &QPushButton::clicked, this, &TWelcomePanel::ServerAddressByQRRequested);
    connect(ButtonClearFiles, &QPushButton::clicked, this, &TWelcomePanel::ClearFilesRequested);
    auto* m = new QVBoxLayout(PanelMenu);
    m->setContentsMargins(4, 8, 4, 8);
    m->setSpacing(4);
    // The order of this list is the top-to-bottom order of the menu.
    for (TTileButton* t : {ButtonInfoWel, ButtonRiinvia, ButtonChangeLocalIP, ButtonQRScan, ButtonClearFiles})
        m->addWidget(t);
    m->addStretch(1);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 8, 8, 8);
    h->setSpacing(0);
    h->addWidget(FMain);
    h->addWidget(PanelMenu);
    // The stretch keeps both columns at the left edge when the panel is given more width than they
    // need.
    h->addStretch(1);

    // Called rather than relying on the field's default: it also sets the toggle's icon, its
    // description and the panel's fixed width.
    SetMenuExpanded(false);
    ShowConnectPicture(0);
}

void TWelcomePanel::ApplyTexts(const TTextTable& t, int language) {
    ButtonRichiedi->setText(t.CapTestRequest);
    ButtonRichiedi->setAccessibleName(t.CapTestRequest);
    ButtonInfoWel->SetCaption(t.CapVersionInfo);
    ButtonRiinvia->SetCaption(t.CapRecoverTest);
    ButtonChangeLocalIP->SetCaption(t.CapTypeServerIP);
    ButtonClearFiles->SetCaption(t.CapDeleteFiles);
    ButtonQRScan->SetCaption(t.CapScanServerIP);
    // The status prompt follows the connection state the panel shows.
    LabelFixInfo->setText(DisplayText(t.StatusPrompt[Shared().IsConnected ? 1 : 0]));
    ButtonExpand->setAccessibleName(UiWord(TUiWord::Menu, language));
    ButtonExpand->setToolTip(ButtonExpand->accessibleName());
    // The reason text is taken from Tx(), not from t, so it follows whatever table Tx() returns.
    ApplyReasonText();
}

void TWelcomePanel::ButtonExpandClick() {
    SetMenuExpanded(!FMenuExpanded);
}

void TWelcomePanel::SetMenuExpanded(bool expanded) {
    FMenuExpanded = expanded;
    PanelMenu->setVisible(expanded);
    ButtonExpand->setIcon(PictureIcon(expanded ? QStringLiteral("hide") : QStringLiteral("tools")));
    ButtonExpand->setProperty("pictureIndex", ExpandPictureIndex());
    ButtonExpand->setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    // The width changes with the menu, so Resized tells the owner to lay the panel out again.
    setFixedWidth(expanded ? ExpandedWidth : CollapsedWidth);
    Q_EMIT Resized();
}

void TWelcomePanel::ShowConnectPicture(int index) {
    // An index outside 0 to 4 is ignored: both the picture and FConnectPicture keep their previous
    // values.
    if (index < 0 || index > 4)
        return;
    FConnectPicture = index;
    SetLabelPicture(TMSFMXImageConnect, QLatin1String(ConnectPictures[index]), {64, 64});
}

void TWelcomePanel::SetConnectProblem(TConnectProblem problem) {
    FProblem = problem;
    ApplyReasonText();
    // Showing or hiding the reason line changes the panel's height.
    Q_EMIT Resized();
}

void TWelcomePanel::ApplyReasonText() {
    const TTextTable& t = Tx();
    QString text;
    // Any other problem, None included, leaves the text empty, and the empty text hides the line
    // below.
    if (FProblem == TConnectProblem::NobodyListening)
        text = t.ReasonNoServer;
    else if (FProblem == TConnectProblem::Unreachable)
        text = t.ReasonUnreachable;
    LabelConnReason->setText(DisplayText(text));
    LabelConnReason->setHidden(text.isEmpty());
}

void TWelcomePanel::SyncMenuCaptions() {
    // The same caption styling SetActionEnabled applies, for buttons enabled or disabled without
    // going through it.
    for (TTileButton* b : {ButtonInfoWel, ButtonRiinvia, ButtonChangeLocalIP, ButtonQRScan, ButtonClearFiles})
        SetStyleName(b->Caption(), b->isEnabled() ? QStringLiteral("labelstyle") : QStringLiteral("labeldisabstyle"));
}

int TWelcomePanel::PreferredHeight() const {
    // The outer layout leaves 8 pixels above and below both columns.
    int h = FMain->layout()->totalHeightForWidth(CollapsedWidth) + 16;
    if (FMenuExpanded)
        h = qMax(h, PanelMenu->layout()->totalHeightForWidth(PanelMenu->width()) + 16);
    // Never less than 200: a main column needing 150 gives 150 + 16 = 166, raised to 200.
    return qMax(h, 200);
}

void TWelcomePanel::SetStatusLine(const QString& text) {
    LabelFixWaitConn->setText(text);
}

void TWelcomePanel::SetPrompt(const QString& text) {
    LabelFixInfo->setText(text);
}

QPushButton* TWelcomePanel::Button(TWelcomeAction action) const {
    switch (action) {
    case TWelcomeAction::TestRequest:
        return ButtonRichiedi;
    case TWelcomeAction::Info:
        return ButtonInfoWel;
    case TWelcomeAction::Recovery:
        return ButtonRiinvia;
    case TWelcomeAction::ServerAddressByHand:
        return ButtonChangeLocalIP;
    case TWelcomeAction::ServerAddressByQR:
        return ButtonQRScan;
    case TWelcomeAction::ClearFiles:
        return ButtonClearFiles;
    }
    // Reached only for a value outside the listed actions; the test request button is returned
    // then.
    return ButtonRichiedi;
}

void TWelcomePanel::SetActionEnabled(TWelcomeAction action, bool enabled) {
    QPushButton* button = Button(action);
    button->setEnabled(enabled);
    // Only menu tiles have a caption; ButtonRichiedi is a plain button, so the cast fails and only
    // its enabled state changes.
    if (auto* tile = qobject_cast<TTileButton*>(button))
        SetStyleName(tile->Caption(), enabled ? QStringLiteral("labelstyle") : QStringLiteral("labeldisabstyle"));
}

bool TWelcomePanel::ActionEnabled(TWelcomeAction action) const {
    return Button(action)->isEnabled();
}
