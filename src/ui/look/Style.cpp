/*
 * Holds the look's table of colour pairs with the contrast each must meet, and small helpers that
 * set a widget's palette, font, look name and opacity. The look name and a button's caption colour
 * are kept as dynamic properties, "styleName" and "fontColor", which StyleName and FontColor read
 * back. SetOpacity and FadeTo share one QGraphicsOpacityEffect per widget and at most one running
 * animation named "fade" under it. Each of them stops a running fade before acting, so the most
 * recent call decides the opacity. ApplyWindowGround installs the look before it sets the window's
 * palette.
 */
#include "look/Style.h"

#include "look/LookStyle.h"

#include <algorithm>

#include <QApplication>
#include <QList>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QStyle>
#include <QWidget>

namespace {
// The dynamic property that SetStyleName writes and StyleName reads back.
const char* const StyleNameProperty = "styleName";
} // namespace

// Built once, on the first call, and returned by reference for the rest of the program. Each entry
// gives where the pair appears, its ink, its ground and the contrast it needs: normal text, large
// text or a focus ring.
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
        {"strike-out button beside an option", StrikeInk, Ground, N::Text},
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
        {"title bar, the example test's prompt", LightGrey, HeaderGround, N::Text},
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
        {"ring on the title bar", RingOnDark, HeaderGround, N::Ring},
        {"ring of the language list on the title bar", AccentOnDark, HeaderGround, N::Ring},
        {"ring of a button in the keyword column", RingOnLight, KeywordGround, N::Ring},
        {"ring of a keyword field", Accent, KeywordGround, N::Ring},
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

void ApplyWindowGround(QWidget* window) {
    InstallLook();
    // The light ground under the test screen, and the ink of its labels.
    QPalette p = window->palette();
    // All three colour groups get the same colours, so the ground does not change when the window
    // loses focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setBrush(group, role, Palette::Ground);
        p.setBrush(group, QPalette::WindowText, Palette::Ink);
    }
    window->setPalette(p);
}

void SetStyleName(QWidget* widget, const QString& name) {
    // A repeated name returns early, so the palette is not rewritten and the widget is not
    // repainted.
    if (!widget || StyleName(widget) == name)
        return;
    widget->setProperty(StyleNameProperty, name);
    // A label style is its text colour; a frame style is drawn by the style from the name (its
    // contents keep the place the name of its first showing gave them).
    if (name == QLatin1String("labelstyle") || name == QLatin1String("labeldisabstyle")) {
        // "labelstyle" gives white text and "labeldisabstyle" gives GreyOnDark; neither of them
        // gets a styled background.
        const QColor ink = name == QLatin1String("labelstyle") ? Palette::White : Palette::GreyOnDark;
        QPalette p = widget->palette();
        // Every role a label may draw in: the window text, the text (rich text, once off) and the
        // button text (a label inside a button takes the button's).
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                p.setColor(group, role, ink);
        widget->setPalette(p);
        return;
    }
    // Any other name is a frame: WA_StyledBackground makes Qt let the style paint the widget's
    // ground, and update() repaints it under the new name.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->update();
}

QString StyleName(const QWidget* widget) {
    // Gives an empty string for a null widget or one without a name.
    return widget ? widget->property(StyleNameProperty).toString() : QString();
}

void SetFontColor(QWidget* widget, const QColor& color) {
    if (!widget)
        return;
    // Three roles in all three groups, so the colour holds for plain text, rich text and button
    // text whether the widget is active, inactive or disabled.
    QPalette p = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
        p.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(p);
    // A button's caption is drawn in it too (see TLookStyle).
    widget->setProperty("fontColor", color);
}

QColor FontColor(const QWidget* widget) {
    if (!widget)
        return {};
    const QVariant v = widget->property("fontColor");
    // Without a set font colour this falls back to the palette's window text; a null widget gives
    // an invalid colour.
    return v.isValid() ? v.value<QColor>() : widget->palette().color(QPalette::WindowText);
}

namespace {
// Returns the widget's opacity effect; with create set, it makes one parented to the widget that
// starts at 1.0, so a fade from a fresh effect starts fully visible. Without create, it gives null
// when there is none.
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
        // The stopped animation stays a child until its deferred deletion; clearing its name keeps
        // the next search from finding it in place of a new fade.
        running->setObjectName(QString());
        running->stop(); // deletes itself later
    }
}
} // namespace

void SetOpacity(QWidget* widget, qreal opacity) {
    if (!widget)
        return;
    // Values are clamped: 1.5 becomes 1.0, and a widget that has no effect then gets none.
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
    // A widget without an opacity effect counts as fully opaque.
    return effect ? effect->opacity() : 1.0;
}

QPropertyAnimation* FadeTo(QWidget* widget, qreal target, int msec) {
    if (!widget)
        return nullptr;
    // The effect always exists here, even for a fade to 1.0, and it is enabled so the change is
    // visible while the fade runs.
    QGraphicsOpacityEffect* effect = OpacityEffect(widget, true);
    StopFade(effect);
    effect->setEnabled(true);
    auto* anim = new QPropertyAnimation(effect, "opacity", effect);
    anim->setObjectName(QStringLiteral("fade"));
    anim->setDuration(msec);
    // Starting from the present opacity lets a fade that interrupts another carry on from where
    // the first one stopped.
    anim->setStartValue(effect->opacity());
    anim->setEndValue(qBound<qreal>(0.0, target, 1.0));
    anim->setEasingCurve(QEasingCurve::Linear);
    // When the fade reaches its end, the effect is switched off if the target was full opacity;
    // the effect as context drops the connection if the effect is deleted.
    QObject::connect(anim, &QPropertyAnimation::finished, effect, [effect] {
        effect->setEnabled(effect->opacity() < 1.0);
    });
    // The animation deletes itself when it stops, so the returned pointer must not be kept past
    // that.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return anim;
}

void SetFontDelta(QWidget* widget, qreal deltaPoints, bool bold) {
    if (!widget)
        return;
    // The size is worked out from the application font, not from the widget's, so repeated calls
    // do not add up: with 12 pt and a delta of 2 the result is 14 pt every time. A font sized in
    // pixels reports no point size and keeps its size.
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + deltaPoints);
    // Bold is always set, so passing false also clears a bold the widget had.
    f.setBold(bold);
    widget->setFont(f);
}
