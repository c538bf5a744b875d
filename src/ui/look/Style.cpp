#include "look/Style.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStyle>
#include <QWidget>

namespace {
const char* const StyleNameProperty = "styleName";

// The window's sheet in sections, in the order its rules stand. Each part of the window carries the
// sections whose rules can match its controls: every control is matched against every rule of its
// part's sheet when it is polished. Dark surfaces carry white text, the light test screen dark
// text; orange marks what acts.
const char16_t SheetLabels[] = uR"QSS(
QLabel { color: #1E1E1E; }
QToolTip { color: #FFFFFF; background: #2B2B2B; border: 1px solid #E65D2F; }
)QSS";

const char16_t SheetBoxes[] = uR"QSS(
/* Message and input boxes: plain words on the buttons, room for a name or an address. */
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QMessageBox, QInputDialog { background: #F4F4F4; }
QInputDialog QLabel, QMessageBox QLabel { color: #1E1E1E; }
QDialogButtonBox QPushButton { min-width: 90px; }
)QSS";

const char16_t SheetControls[] = uR"QSS(
/* Buttons: orange for what moves the student on, grey for the alternatives. */
QPushButton {
    color: #FFFFFF; background: #E65D2F; border: 2px solid #E65D2F; border-radius: 8px;
    padding: 7px 16px;
}
QPushButton:hover { background: #F07148; border-color: #F07148; }
QPushButton:pressed { background: #C84E25; border-color: #C84E25; }
QPushButton:focus { border-color: #FFD3C2; }
QPushButton:disabled { background: #5E5E5E; border-color: #5E5E5E; color: #B4B4B4; }
QPushButton[secondary="true"] { background: #555555; border-color: #555555; }
QPushButton[secondary="true"]:hover { background: #666666; border-color: #666666; }
QPushButton[secondary="true"]:focus { border-color: #FFD3C2; }
QPushButton[flat="true"] { background: transparent; border: 2px solid transparent; padding: 4px; }
QPushButton[flat="true"]:hover { background: rgba(255, 255, 255, 26); }
QPushButton[flat="true"]:focus { border-color: #E65D2F; }
QPushButton[flat="true"]:disabled { background: transparent; }

QLineEdit, QComboBox {
    color: #1E1E1E; background: #FFFFFF; border: 1px solid #BABABA; border-radius: 6px;
    padding: 5px 8px; selection-background-color: #E65D2F;
}
QLineEdit:focus, QComboBox:focus { border: 2px solid #E65D2F; }
QLineEdit:disabled, QComboBox:disabled { color: #808080; background: #D3D3D3; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox QAbstractItemView {
    color: #1E1E1E; background: #FFFFFF; selection-background-color: #E65D2F; selection-color: #FFFFFF;
    outline: none;
}
)QSS";

const char16_t SheetBackground[] = uR"QSS(
/* The dark background of the access screen and the welcome panel. */
#RectangleOverlay {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2B2B2B, stop:1 #191919);
}
#RectangleOverlay QLabel { color: #FFFFFF; }
#RectangleHomeHeader { background: #141414; border-bottom: 3px solid #E65D2F; }
#LabelAppTitle { color: #FFFFFF; }
#RectangleLocal, #RectangleRemote, #RectangleTraining {
    background: #2E2E2E; border: 1px solid #3C3C3C; border-radius: 12px;
}
#RectangleOverlay QLabel#LabelIstruzLocal, #RectangleOverlay QLabel#LabelIstruzRemote,
#RectangleOverlay QLabel#LabelIstruzTraini, #RectangleOverlay QLabel#LabelIstruzExamp,
#RectangleOverlay QLabel#LabelDocProfile, #RectangleOverlay QLabel#LabelDocNew,
#RectangleOverlay QLabel#LabelFixInfo { color: #D3D3D3; }
#RectangleOverlay QLabel#LabelErrLocal, #RectangleOverlay QLabel#LabelErrRemote,
#RectangleOverlay QLabel#LabelErrTraini, #RectangleOverlay QLabel#LabelConnReason { color: #FFD54F; }
#RectangleOverlay QComboBox:disabled, #RectangleOverlay QLineEdit:disabled {
    color: #8A8A8A; background: #3A3A3A; border: 1px solid #4A4A4A;
}
QPushButton[accessTile="true"] {
    background: #E65D2F; border: 2px solid #E65D2F; border-radius: 12px; padding: 8px 12px;
}
QPushButton[accessTile="true"]:hover { background: #F07148; border-color: #F07148; }
QPushButton[accessTile="true"]:pressed { background: #C84E25; }
QPushButton[accessTile="true"]:focus { border-color: #FFFFFF; }
QPushButton[accessTile="true"]:disabled { background: #5E5E5E; border-color: #5E5E5E; }
QPushButton[accessTile="true"] QLabel { color: #FFFFFF; }

#PanelWelcome { background: #2E2E2E; border: 1px solid #444444; border-radius: 14px; }
#PanelMenu { background: #242424; border-radius: 10px; }
QPushButton[menuTile="true"] {
    background: transparent; border: 2px solid transparent; border-radius: 8px; padding: 4px;
}
QPushButton[menuTile="true"]:hover { background: #3A3A3A; }
QPushButton[menuTile="true"]:focus { border-color: #E65D2F; }
QPushButton[menuTile="true"]:disabled { background: transparent; }
)QSS";

const char16_t SheetLabelStyles[] = uR"QSS(
/* Named label styles of the menu entries (above the overlay's white). */
QLabel[styleName="labelstyle"], #RectangleOverlay QLabel[styleName="labelstyle"] { color: #FFFFFF; }
QLabel[styleName="labeldisabstyle"], #RectangleOverlay QLabel[styleName="labeldisabstyle"] { color: #808080; }
)QSS";

const char16_t SheetCards[] = uR"QSS(
/* Cards that lie over the screens: dark with white text; the sending progress. */
TOverlayPanel {
    background: rgba(30, 30, 30, 246); border: 1px solid #505050; border-top: 4px solid #E65D2F;
    border-radius: 12px;
}
TOverlayPanel QLabel { color: #FFFFFF; }
TOverlayPanel QLabel#LabelFixSaltate, TOverlayPanel QLabel#LabelSaltate { color: #FFFF00; }
TOverlayPanel QLabel#LabelFixEsito { color: #E65D2F; }
#ProgressBarRiinvio { background: #BABABA; border: none; border-radius: 4px; max-height: 10px; }
#ProgressBarRiinvio::chunk { background: #E65D2F; border-radius: 4px; }
)QSS";

const char16_t SheetTestScreen[] = uR"QSS(
/* The test screen. */
#LayoutTestInfo { background: #2B2B2B; border-bottom: 3px solid #E65D2F; }
#LayoutTestInfo QLabel { color: #FFFFFF; }
#PanelTextIstruz { background: #FFF1EB; border-left: 5px solid #E65D2F; }
#StaticTextIstruz { color: #3A3A3A; }
#PanelNav { background: #2B2B2B; }
#PanelNav QLabel { color: #FFFFFF; }
#PanelNav QLabel#LabelFissoTempo { color: #D3D3D3; }
#TMSFMXLEDBarTempo { background: #BABABA; border: none; border-radius: 4px; }
#TMSFMXLEDBarTempo::chunk { background: #E65D2F; border-radius: 4px; }
#PanelIMG { background: #FFFFFF; border: 1px solid #BABABA; }
#TMSFMXGridDomande { background: #ECECEC; border: none; gridline-color: #ECECEC; }
#TMSFMXGridAO {
    background: #FFFFFF; border: 1px solid #BABABA; border-radius: 6px; gridline-color: #D3D3D3;
    selection-background-color: #FBD9CC; selection-color: #1E1E1E;
}
#StaticTextOrd_01, #StaticTextOrd_02, #StaticTextOrd_03, #StaticTextOrd_04, #StaticTextOrd_05,
#StaticTextOrd_06, #StaticTextOrd_07, #StaticTextOrd_08, #StaticTextOrd_09, #StaticTextOrd_10 {
    color: #FFFFFF; background: #808080; border-radius: 6px;
}
#VertScrollBoxParole { background: #F7F7F7; border: 1px solid #D3D3D3; border-radius: 8px; }
)QSS";

const char16_t SheetFrames[] = uR"QSS(
/* Frame styles of the text boxes of a question. */
QScrollArea { background: transparent; border: none; }
QScrollArea[styleName="framedscrollboxSel"] {
    background: #FFFFFF; border: 2px solid #E65D2F; border-radius: 8px;
}
QScrollArea[styleName="framedscrollboxUnsel"] {
    background: #FFFFFF; border: 1px solid #BABABA; border-radius: 8px;
}
QScrollArea[styleName="framedscrollboxInvis"] { background: transparent; border: 1px solid transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }
THtmlText { color: #1E1E1E; background: transparent; }
)QSS";

QString JoinSheet(std::initializer_list<const char16_t*> sections) {
    QString sheet;
    for (const char16_t* section : sections)
        sheet += QString::fromUtf16(section) + QLatin1Char('\n');
    return sheet;
}

} // namespace

QString WindowStyleSheet() {
    return JoinSheet({SheetLabels, SheetBoxes, SheetControls, SheetBackground, SheetLabelStyles, SheetCards,
                      SheetTestScreen, SheetFrames});
}

QString WindowStyleSheet(TSheetPart part) {
    switch (part) {
    case TSheetPart::Background:
        return JoinSheet({SheetLabels, SheetControls, SheetBackground, SheetLabelStyles});
    case TSheetPart::Cards:
        return JoinSheet({SheetLabels, SheetControls, SheetLabelStyles, SheetCards, SheetFrames});
    case TSheetPart::TestScreen:
        return JoinSheet({SheetLabels, SheetControls, SheetLabelStyles, SheetTestScreen, SheetFrames});
    case TSheetPart::Boxes:
        return JoinSheet({SheetLabels, SheetBoxes, SheetControls});
    }
    return WindowStyleSheet();
}

void ApplyWindowStyle(QWidget* part, TSheetPart which) {
    if (part && part->styleSheet().isEmpty())
        part->setStyleSheet(WindowStyleSheet(which));
}

void ApplyWindowGround(QWidget* window) {
    // What a sheet's "background" gives a widget: the window, base and button roles of every group.
    const QColor ground(0xEC, 0xEC, 0xEC);
    QPalette p = window->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setBrush(group, role, ground);
    }
    window->setPalette(p);
}

void SetStyleName(QWidget* widget, const QString& name) {
    if (!widget || StyleName(widget) == name)
        return;
    widget->setProperty(StyleNameProperty, name);
    // A widget not polished yet takes the sheet with the new name when it is first polished.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString StyleName(const QWidget* widget) {
    return widget ? widget->property(StyleNameProperty).toString() : QString();
}

void SetFontColor(QWidget* widget, const QColor& color) {
    if (!widget)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
    // A colour set by program wins over the sheet's colour for this widget.
    widget->setProperty("fontColor", color);
    widget->setStyleSheet(color.alpha() == 0 ? QStringLiteral("color: transparent;")
                                             : QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

QColor FontColor(const QWidget* widget) {
    if (!widget)
        return {};
    const QVariant v = widget->property("fontColor");
    return v.isValid() ? v.value<QColor>() : widget->palette().color(QPalette::WindowText);
}

namespace {
QGraphicsOpacityEffect* OpacityEffect(QWidget* widget, bool create) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect && create) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1.0);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

// A fade still running would carry on past a later opacity: the newest one wins.
void StopFade(QGraphicsOpacityEffect* effect) {
    if (auto* running = effect->findChild<QPropertyAnimation*>(QStringLiteral("fade"), Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        running->stop(); // deletes itself later
    }
}
} // namespace

void SetOpacity(QWidget* widget, qreal opacity) {
    if (!widget)
        return;
    opacity = qBound<qreal>(0.0, opacity, 1.0);
    QGraphicsOpacityEffect* effect = OpacityEffect(widget, opacity < 1.0);
    if (!effect)
        return;
    StopFade(effect);
    effect->setOpacity(opacity);
    // At full opacity the effect only costs an off-screen pass.
    effect->setEnabled(opacity < 1.0);
}

qreal Opacity(const QWidget* widget) {
    if (!widget)
        return 1.0;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QPropertyAnimation* FadeTo(QWidget* widget, qreal target, int msec) {
    if (!widget)
        return nullptr;
    QGraphicsOpacityEffect* effect = OpacityEffect(widget, true);
    StopFade(effect);
    effect->setEnabled(true);
    auto* anim = new QPropertyAnimation(effect, "opacity", effect);
    anim->setObjectName(QStringLiteral("fade"));
    anim->setDuration(msec);
    anim->setStartValue(effect->opacity());
    anim->setEndValue(qBound<qreal>(0.0, target, 1.0));
    anim->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(anim, &QPropertyAnimation::finished, effect, [effect] {
        effect->setEnabled(effect->opacity() < 1.0);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return anim;
}

void SetFontDelta(QWidget* widget, qreal deltaPoints, bool bold) {
    if (!widget)
        return;
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + deltaPoints);
    f.setBold(bold);
    widget->setFont(f);
}
