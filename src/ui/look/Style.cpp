#include "look/Style.h"

#include <algorithm>

#include <QApplication>
#include <QList>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QStyle>
#include <QWidget>

namespace {
const char* const StyleNameProperty = "styleName";

// The window's sheet in sections, in the order its rules stand. Each part of the window carries the
// sections whose rules can match its controls: every control is matched against every rule of its
// part's sheet when it is polished. Dark surfaces carry white text, the light test screen dark
// text; orange marks what acts. "@Name" stands for the colour of that name in the palette, so the
// sheet and the list of pairs that are checked for contrast cannot drift apart.
const char16_t SheetLabels[] = uR"QSS(
QLabel { color: @Ink; }
QToolTip { color: @White; background: @DarkGround; border: 1px solid @Accent; }
)QSS";

const char16_t SheetBoxes[] = uR"QSS(
/* Message and input boxes: plain words on the buttons, room for a name or an address. */
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QMessageBox, QInputDialog { background: @BoxGround; }
QInputDialog QLabel, QMessageBox QLabel { color: @Ink; }
QDialogButtonBox QPushButton { min-width: 90px; }
)QSS";

// A focused control shows a 2 px ring, dark on the light grounds; the dark surfaces turn it white.
const char16_t SheetControls[] = uR"QSS(
/* Buttons: orange for what moves the student on, grey for the alternatives. */
QPushButton {
    color: @White; background: @Accent; border: 2px solid @Accent; border-radius: 8px;
    padding: 7px 16px; outline: none;
}
QPushButton:hover { background: @AccentHover; border-color: @AccentHover; }
QPushButton:pressed { background: @AccentPressed; border-color: @AccentPressed; }
QPushButton:focus { border-color: @RingOnLight; }
QPushButton:disabled { background: @DisabledButton; border-color: @DisabledButton; color: @DisabledButtonInk; }
QPushButton[secondary="true"] { background: @Secondary; border-color: @Secondary; }
QPushButton[secondary="true"]:hover { background: @SecondaryHover; border-color: @SecondaryHover; }
QPushButton[secondary="true"]:focus { border-color: @RingOnLight; }
QPushButton[secondary="true"]:disabled { background: @DisabledButton; border-color: @DisabledButton; }
QPushButton[flat="true"] { background: transparent; border: 2px solid transparent; padding: 4px; }
QPushButton[flat="true"]:hover { background: rgba(255, 255, 255, 26); }
QPushButton[flat="true"]:focus { border-color: @RingOnLight; }
QPushButton[flat="true"]:disabled { background: transparent; }

QLineEdit, QComboBox {
    color: @Ink; background: @White; border: 1px solid #BABABA; border-radius: 6px;
    padding: 5px 8px; selection-background-color: @Accent; selection-color: @White;
}
QLineEdit:focus, QComboBox:focus { border: 2px solid @Accent; padding: 4px 7px; }
QLineEdit:disabled, QComboBox:disabled { color: @DisabledInk; background: @LightGrey; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox QAbstractItemView {
    color: @Ink; background: @White; selection-background-color: @Accent; selection-color: @White;
    outline: none;
}
)QSS";

const char16_t SheetBackground[] = uR"QSS(
/* The dark background of the access screen and the welcome panel. */
#RectangleOverlay {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @DarkGround, stop:1 @DarkerGround);
}
#RectangleOverlay QLabel { color: @White; }
#RectangleHomeHeader { background: @HeaderGround; border-bottom: 3px solid @Accent; }
#LabelAppTitle { color: @White; }
#RectangleLocal, #RectangleRemote, #RectangleTraining {
    background: @PanelGround; border: 1px solid #3C3C3C; border-radius: 12px;
}
#RectangleOverlay QLabel#LabelIstruzLocal, #RectangleOverlay QLabel#LabelIstruzRemote,
#RectangleOverlay QLabel#LabelIstruzTraini, #RectangleOverlay QLabel#LabelIstruzExamp,
#RectangleOverlay QLabel#LabelDocProfile, #RectangleOverlay QLabel#LabelDocNew,
#RectangleOverlay QLabel#LabelFixInfo { color: @LightGrey; }
#RectangleOverlay QLabel#LabelErrLocal, #RectangleOverlay QLabel#LabelErrRemote,
#RectangleOverlay QLabel#LabelErrTraini, #RectangleOverlay QLabel#LabelConnReason { color: @ErrorInk; }
#RectangleOverlay QComboBox:disabled, #RectangleOverlay QLineEdit:disabled {
    color: @DarkFieldInk; background: @DarkField; border: 1px solid #4A4A4A;
}
#RectangleOverlay QLineEdit:focus, #RectangleOverlay QComboBox:focus { border-color: @AccentOnDark; }
#RectangleOverlay QPushButton:focus, #RectangleOverlay QPushButton[secondary="true"]:focus,
#RectangleOverlay QPushButton[flat="true"]:focus { border-color: @RingOnDark; }
QPushButton[accessTile="true"] {
    background: @Accent; border: 2px solid @Accent; border-radius: 12px; padding: 8px 12px;
}
QPushButton[accessTile="true"]:hover { background: @AccentHover; border-color: @AccentHover; }
QPushButton[accessTile="true"]:pressed { background: @AccentPressed; }
QPushButton[accessTile="true"]:focus { border-color: @RingOnDark; }
QPushButton[accessTile="true"]:disabled { background: @DisabledButton; border-color: @DisabledButton; }
QPushButton[accessTile="true"] QLabel { color: @White; }

#PanelWelcome { background: @PanelGround; border: 1px solid #444444; border-radius: 14px; }
#PanelMenu { background: @MenuGround; border-radius: 10px; }
QPushButton[menuTile="true"] {
    background: transparent; border: 2px solid transparent; border-radius: 8px; padding: 4px;
}
QPushButton[menuTile="true"]:hover { background: @MenuHover; }
QPushButton[menuTile="true"]:focus { border-color: @RingOnDark; }
QPushButton[menuTile="true"]:disabled { background: transparent; }
)QSS";

const char16_t SheetLabelStyles[] = uR"QSS(
/* Named label styles of the menu entries (above the overlay's white). */
QLabel[styleName="labelstyle"], #RectangleOverlay QLabel[styleName="labelstyle"] { color: @White; }
QLabel[styleName="labeldisabstyle"], #RectangleOverlay QLabel[styleName="labeldisabstyle"] { color: @GreyOnDark; }
)QSS";

const char16_t SheetCards[] = uR"QSS(
/* Cards that lie over the screens: dark with white text; the sending progress. */
TOverlayPanel {
    background: @CardGround; border: 1px solid #505050; border-top: 4px solid @Accent;
    border-radius: 12px;
}
TOverlayPanel QLabel { color: @White; }
TOverlayPanel QLabel#LabelFixSaltate, TOverlayPanel QLabel#LabelSaltate { color: @Warning; }
TOverlayPanel QLabel#LabelFixEsito { color: @Accent; }
TOverlayPanel QPushButton:focus, TOverlayPanel QPushButton[secondary="true"]:focus,
TOverlayPanel QPushButton[flat="true"]:focus { border-color: @RingOnDark; }
#ProgressBarRiinvio { background: @BarGround; border: none; border-radius: 4px; max-height: 10px; }
#ProgressBarRiinvio::chunk { background: @Accent; border-radius: 4px; }
)QSS";

const char16_t SheetTestScreen[] = uR"QSS(
/* The test screen. */
#LayoutTestInfo { background: @DarkGround; border-bottom: 3px solid @Accent; }
#LayoutTestInfo QLabel { color: @White; }
#PanelTextIstruz { background: @InstructionGround; border-left: 5px solid @Accent; }
#StaticTextIstruz { color: @InstructionInk; }
#PanelNav { background: @DarkGround; }
#PanelNav QLabel { color: @White; }
#PanelNav QLabel#LabelFissoTempo { color: @LightGrey; }
#LayoutTestInfo QPushButton:focus, #LayoutTestInfo QPushButton[flat="true"]:focus,
#PanelNav QPushButton:focus, #PanelNav QPushButton[flat="true"]:focus { border-color: @RingOnDark; }
#TMSFMXLEDBarTempo { background: @BarGround; border: none; border-radius: 4px; }
#TMSFMXLEDBarTempo::chunk { background: @Accent; border-radius: 4px; }
#PanelIMG { background: @White; border: 1px solid #BABABA; }
#TMSFMXGridDomande { background: @Ground; border: 2px solid @Ground; gridline-color: @Ground; }
#TMSFMXGridDomande:focus { border-color: @RingOnLight; }
#TMSFMXGridAO {
    background: @White; border: 1px solid #BABABA; border-radius: 6px; padding: 1px; gridline-color: #D3D3D3;
    selection-background-color: @RowChosen; selection-color: @Ink;
}
#TMSFMXGridAO:focus { border: 2px solid @RingOnLight; padding: 0px; }
#StaticTextOrd_01, #StaticTextOrd_02, #StaticTextOrd_03, #StaticTextOrd_04, #StaticTextOrd_05,
#StaticTextOrd_06, #StaticTextOrd_07, #StaticTextOrd_08, #StaticTextOrd_09, #StaticTextOrd_10 {
    color: @White; background: @Grey; border-radius: 6px;
}
#PanelTasti { background: @White; border: 2px solid #BABABA; border-radius: 8px; }
#PanelTasti:focus { border-color: @RingOnLight; }
#VertScrollBoxParole { background: @KeywordGround; border: 1px solid #D3D3D3; border-radius: 8px; }
)QSS";

const char16_t SheetFrames[] = uR"QSS(
/* Frame styles of the text boxes of a question. */
QScrollArea { background: transparent; border: none; }
QScrollArea[styleName="framedscrollboxSel"] {
    background: @White; border: 2px solid @Accent; border-radius: 8px;
}
QScrollArea[styleName="framedscrollboxUnsel"] {
    background: @White; border: 1px solid #BABABA; border-radius: 8px;
}
QScrollArea[styleName="framedscrollboxInvis"] { background: transparent; border: 1px solid transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }
THtmlText { color: @Ink; background: transparent; }
)QSS";

struct TNamedColour {
    QLatin1StringView Name;
    const QColor& Colour;
};

// The palette's colours by the names the sheet uses.
const TNamedColour SheetColours[] = {
    {QLatin1StringView("Accent"), Palette::Accent},
    {QLatin1StringView("AccentHover"), Palette::AccentHover},
    {QLatin1StringView("AccentPressed"), Palette::AccentPressed},
    {QLatin1StringView("AccentOnDark"), Palette::AccentOnDark},
    {QLatin1StringView("Grey"), Palette::Grey},
    {QLatin1StringView("GreyOnDark"), Palette::GreyOnDark},
    {QLatin1StringView("LightGrey"), Palette::LightGrey},
    {QLatin1StringView("BarGround"), Palette::BarGround},
    {QLatin1StringView("Warning"), Palette::Warning},
    {QLatin1StringView("White"), Palette::White},
    {QLatin1StringView("Ink"), Palette::Ink},
    {QLatin1StringView("Ground"), Palette::Ground},
    {QLatin1StringView("BoxGround"), Palette::BoxGround},
    {QLatin1StringView("KeywordGround"), Palette::KeywordGround},
    {QLatin1StringView("InstructionInk"), Palette::InstructionInk},
    {QLatin1StringView("InstructionGround"), Palette::InstructionGround},
    {QLatin1StringView("RowChosen"), Palette::RowChosen},
    {QLatin1StringView("DisabledInk"), Palette::DisabledInk},
    {QLatin1StringView("DarkGround"), Palette::DarkGround},
    {QLatin1StringView("DarkerGround"), Palette::DarkerGround},
    {QLatin1StringView("HeaderGround"), Palette::HeaderGround},
    {QLatin1StringView("PanelGround"), Palette::PanelGround},
    {QLatin1StringView("MenuGround"), Palette::MenuGround},
    {QLatin1StringView("MenuHover"), Palette::MenuHover},
    {QLatin1StringView("CardGround"), Palette::CardGround},
    {QLatin1StringView("ErrorInk"), Palette::ErrorInk},
    {QLatin1StringView("DarkFieldInk"), Palette::DarkFieldInk},
    {QLatin1StringView("DarkField"), Palette::DarkField},
    {QLatin1StringView("Secondary"), Palette::Secondary},
    {QLatin1StringView("SecondaryHover"), Palette::SecondaryHover},
    {QLatin1StringView("DisabledButton"), Palette::DisabledButton},
    {QLatin1StringView("DisabledButtonInk"), Palette::DisabledButtonInk},
    {QLatin1StringView("RingOnLight"), Palette::RingOnLight},
    {QLatin1StringView("RingOnDark"), Palette::RingOnDark},
};

QString SheetColour(const QColor& c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb).toUpper();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The sheet with each "@Name" written as its colour; a name the palette lacks stays as written.
QString ExpandColours(const QString& sheet) {
    QString out;
    out.reserve(sheet.size());
    qsizetype i = 0;
    while (i < sheet.size()) {
        const qsizetype at = sheet.indexOf(QLatin1Char('@'), i);
        if (at < 0) {
            out += QStringView(sheet).mid(i);
            break;
        }
        out += QStringView(sheet).mid(i, at - i);
        qsizetype end = at + 1;
        while (end < sheet.size() && sheet.at(end).isLetter())
            ++end;
        const QStringView name = QStringView(sheet).mid(at + 1, end - at - 1);
        const auto* found = std::find_if(std::begin(SheetColours), std::end(SheetColours),
                                         [name](const TNamedColour& c) { return c.Name == name; });
        if (found != std::end(SheetColours))
            out += SheetColour(found->Colour);
        else
            out += QStringView(sheet).mid(at, end - at);
        i = end;
    }
    return out;
}

QString JoinSheet(std::initializer_list<const char16_t*> sections) {
    QString sheet;
    for (const char16_t* section : sections)
        sheet += QString::fromUtf16(section) + QLatin1Char('\n');
    return ExpandColours(sheet);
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

const QList<TColourPair>& ColourPairs() {
    using namespace Palette;
    using N = TContrastNeed;
    // Captions of 14 pt bold and more (the application font is 12 pt) count as large.
    static const QList<TColourPair> pairs = {
        // The light test screen and the boxes.
        {"labels on the test screen", Ink, Ground, N::Text},
        {"question, option and keyword texts in their boxes", Ink, White, N::Text},
        {"keyword texts", Ink, KeywordGround, N::Text},
        {"message and input boxes", Ink, BoxGround, N::Text},
        {"instruction strip", InstructionInk, InstructionGround, N::Text},
        {"field", Ink, White, N::Text},
        {"field, disabled", DisabledInk, LightGrey, N::Text},
        {"field's hint", HintInk, White, N::Text},
        {"selected text and list entry", White, Accent, N::Text},
        {"ordering numbers", White, Grey, N::Text},
        {"ordering grid, chosen row", Ink, RowChosen, N::Text},
        {"option caption, not chosen", Unselected, Ground, N::Text},
        {"option caption, chosen", AccentText, Ground, N::Text},
        {"option caption, disabled", DisabledInk, Ground, N::Text},
        {"strip, untreated", White, Grey, N::Text},
        {"strip, current (bold 12 pt)", Black, LightGrey, N::Text},
        {"strip, answered", White, Confirmed, N::Text},
        {"strip, skipped", White, Skipped, N::Text},
        {"tool tip", White, DarkGround, N::Text},
        // Buttons, wherever they stand.
        {"button", White, Accent, N::Text},
        {"button, pointer over it", White, AccentHover, N::Text},
        {"button, pressed", White, AccentPressed, N::Text},
        {"secondary button", White, Secondary, N::Text},
        {"secondary button, pointer over it", White, SecondaryHover, N::Text},
        {"button, disabled (Cancel on the expired confirm card)", DisabledButtonInk, DisabledButton, N::Text},
        {"access tile (14 pt bold)", White, Accent, N::LargeText},
        {"access tile, pointer over it (14 pt bold)", White, AccentHover, N::LargeText},
        // The dark access screen, welcome panel and menu.
        {"access screen", White, DarkGround, N::Text},
        {"title bar (16 pt bold)", White, HeaderGround, N::LargeText},
        {"access cards and welcome panel", White, PanelGround, N::Text},
        {"access card instructions", LightGrey, PanelGround, N::Text},
        {"access screen errors", ErrorInk, PanelGround, N::Text},
        {"field on the dark screen, disabled", DarkFieldInk, DarkField, N::Text},
        {"menu entry", White, MenuGround, N::Text},
        {"menu entry, pointer over it", White, MenuHover, N::Text},
        {"menu entry not available", GreyOnDark, MenuGround, N::Text},
        {"welcome entry not available", GreyOnDark, PanelGround, N::Text},
        // Cards over the screens.
        {"card text, the confirm card in both its forms", White, CardGround, N::Text},
        {"skipped questions on the result", Warning, CardGround, N::Text},
        {"result title (18 pt bold)", Accent, CardGround, N::LargeText},
        {"sending panel, sending", GreyOnDark, CardGround, N::Text},
        {"sending panel, answers delivered", White, CardGround, N::Text},
        {"sending panel, answers kept here", Warning, CardGround, N::Text},
        // The test screen's dark bars.
        {"test information and navigation bars", White, DarkGround, N::Text},
        {"time caption", LightGrey, DarkGround, N::Text},
        {"last-minute time, white (26 pt)", White, DarkGround, N::LargeText},
        {"last-minute time, orange (26 pt)", Accent, DarkGround, N::LargeText},
        // Focus rings against what they touch on either side.
        {"ring of a button on the light ground", RingOnLight, Ground, N::Ring},
        {"ring of a button in a box", RingOnLight, BoxGround, N::Ring},
        {"ring of a button, inside", RingOnLight, Accent, N::Ring},
        {"ring of a flat button in an option row", RingOnLight, White, N::Ring},
        {"ring of a marker, a switch or the strip", RingOnLight, Ground, N::Ring},
        {"ring of a switch that is on, inside", RingOnLight, Accent, N::Ring},
        {"ring of a switch that is off, inside", RingOnLight, BarGround, N::Ring},
        {"ring of the ordering grid and the key sheet", RingOnLight, White, N::Ring},
        {"ring of a question text, as the text paints it", Accent.darker(130), White, N::Ring},
        {"ring on the dark bars and the access screen", RingOnDark, DarkGround, N::Ring},
        {"ring on an access card or the welcome panel", RingOnDark, PanelGround, N::Ring},
        {"ring in the menu", RingOnDark, MenuGround, N::Ring},
        {"ring in the menu, pointer over it", RingOnDark, MenuHover, N::Ring},
        {"ring on a card", RingOnDark, CardGround, N::Ring},
        {"ring of a button on the dark grounds, inside", RingOnDark, Accent, N::Ring},
        {"ring of a secondary button, inside", RingOnDark, Secondary, N::Ring},
        {"ring of a field, inside", Accent, White, N::Ring},
        {"ring of a field on the light grounds", Accent, BoxGround, N::Ring},
        {"ring of a field on the dark screen", AccentOnDark, DarkGround, N::Ring},
        {"ring of a field on an access card", AccentOnDark, PanelGround, N::Ring},
        {"ring of a field on the dark screen, inside", AccentOnDark, White, N::Ring},
    };
    return pairs;
}

namespace {
// The sheet draws a field's hint in the field's text colour at half strength, 3.3:1 on the white
// field, and sets it again each time it gives the field its colours: the hint takes its own
// colour right after (a disabled field's hint as its text).
class THintColour : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::PaletteChange)
            return false;
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field)
            return false;
        QPalette p = field->palette();
        const QColor disabled = p.color(QPalette::Disabled, QPalette::Text);
        if (p.color(QPalette::Active, QPalette::PlaceholderText) == Palette::HintInk &&
            p.color(QPalette::Disabled, QPalette::PlaceholderText) == disabled)
            return false;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, QPalette::PlaceholderText, Palette::HintInk);
        p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabled);
        field->setPalette(p);
        return false;
    }
};
} // namespace

void ApplyWindowStyle(QWidget* part, TSheetPart which) {
    if (!part || !part->styleSheet().isEmpty())
        return;
    static THintColour* const hints = [] {
        auto* h = new THintColour(qApp);
        qApp->installEventFilter(h);
        return h;
    }();
    (void)hints;
    part->setStyleSheet(WindowStyleSheet(which));
}

void ApplyWindowGround(QWidget* window) {
    // What a sheet's "background" gives a widget: the window, base and button roles of every group.
    const QColor& ground = Palette::Ground;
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
