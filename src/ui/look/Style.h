// The look of the window: the colours, the one style sheet, the named frame and label styles,
// opacity and fades.
#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QPropertyAnimation;

namespace Palette {
inline const QColor Accent{0xE6, 0x5D, 0x2F};        // 0xFFE65D2F
inline const QColor Unselected{0x69, 0x69, 0x69};    // 0xFF696969
inline const QColor Grey{0x80, 0x80, 0x80};          // 0xFF808080
inline const QColor LightGrey{0xD3, 0xD3, 0xD3};     // 0xFFD3D3D3
inline const QColor BarGround{0xBA, 0xBA, 0xBA};     // 0xFFBABABA
inline const QColor Confirmed{0x00, 0x00, 0x99};     // 0xFF000099
inline const QColor Skipped{0x99, 0x99, 0x00};       // 0xFF999900
inline const QColor Warning{0xFF, 0xFF, 0x00};       // 0xFFFFFF00
inline const QColor White{0xFF, 0xFF, 0xFF};
inline const QColor Black{0x00, 0x00, 0x00};
inline const QColor Transparent{0, 0, 0, 0};
} // namespace Palette

// The window's style sheet (rules keyed by object name and by the "styleName" property), whole.
QString WindowStyleSheet();
// The parts of the window that carry the sheet, each with the rules that can match its controls.
enum class TSheetPart {
    Background, // the dark background: access screen, welcome panel and menu
    Cards,      // the cards over the screens
    TestScreen,
    Boxes, // message and input boxes
};
QString WindowStyleSheet(TSheetPart part);
// Gives a part of the window its sheet, once. Parts hidden at start take it when they are first
// shown: polishing a few hundred hidden controls under a sheet costs more than everything else
// the window does before it is seen.
void ApplyWindowStyle(QWidget* part, TSheetPart which);
// The window's own ground, as the sheet gave it: light grey under the test screen.
void ApplyWindowGround(QWidget* window);

// Frame and label styles by name: "labelstyle", "labeldisabstyle", "framedscrollboxSel",
// "framedscrollboxUnsel", "framedscrollboxInvis". Re-polishes so the sheet applies at once.
void SetStyleName(QWidget* widget, const QString& name);
QString StyleName(const QWidget* widget);

// Text colour of a label or marker, kept in the widget's palette.
void SetFontColor(QWidget* widget, const QColor& color);
QColor FontColor(const QWidget* widget);

// Opacity of a widget and its children (1 = opaque).
void SetOpacity(QWidget* widget, qreal opacity);
qreal Opacity(const QWidget* widget);
// Linear fade from the current opacity to target; the animation frees itself.
QPropertyAnimation* FadeTo(QWidget* widget, qreal target, int msec);

// Font of a widget, the application font enlarged by delta points.
void SetFontDelta(QWidget* widget, qreal deltaPoints, bool bold = false);
