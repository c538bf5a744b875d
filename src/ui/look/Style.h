// The look of the window: the colours, the named frame and label styles, opacity and fades. The
// style that draws with these colours is in LookStyle.h.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QWidget;
class QPropertyAnimation;

// Every colour the window draws text or a focus ring with, and the grounds under them. Where a
// colour of the original look read too faintly, its lightness moved until it reads (its hue kept).
namespace Palette {
inline const QColor Accent{0xD0, 0x47, 0x19};        // was 0xFFE65D2F, too faint under white text
inline const QColor AccentHover{0xD6, 0x42, 0x12};   // was 0xFFF07148
inline const QColor AccentPressed{0xC8, 0x4E, 0x25}; // 0xFFC84E25
inline const QColor AccentText{0xBC, 0x40, 0x17};    // the accent as text on the light ground
inline const QColor AccentOnDark{0xE6, 0x5D, 0x2F};  // the first accent: a field's ring on the dark grounds
inline const QColor Unselected{0x69, 0x69, 0x69};    // 0xFF696969
inline const QColor Grey{0x76, 0x76, 0x76};          // was 0xFF808080, too faint under white text
inline const QColor GreyOnDark{0x95, 0x95, 0x95};    // 0xFF808080 lightened for the dark grounds
inline const QColor LightGrey{0xD3, 0xD3, 0xD3};     // 0xFFD3D3D3
inline const QColor BarGround{0xBA, 0xBA, 0xBA};     // 0xFFBABABA
inline const QColor Confirmed{0x00, 0x00, 0x99};     // 0xFF000099
inline const QColor Skipped{0x79, 0x79, 0x00};       // was 0xFF999900, too faint under white text
inline const QColor Warning{0xFF, 0xFF, 0x00};       // 0xFFFFFF00
inline const QColor White{0xFF, 0xFF, 0xFF};
inline const QColor Black{0x00, 0x00, 0x00};
inline const QColor Transparent{0, 0, 0, 0};

// The light test screen and its boxes.
inline const QColor Ink{0x1E, 0x1E, 0x1E};
inline const QColor Ground{0xEC, 0xEC, 0xEC};
inline const QColor BoxGround{0xF4, 0xF4, 0xF4};
inline const QColor KeywordGround{0xF7, 0xF7, 0xF7};
inline const QColor InstructionInk{0x3A, 0x3A, 0x3A};
inline const QColor InstructionGround{0xFF, 0xF1, 0xEB};
inline const QColor RowChosen{0xFB, 0xD9, 0xCC};
inline const QColor DisabledInk{0x5B, 0x5B, 0x5B}; // was 0xFF808080 on the disabled fields
inline const QColor HintInk{0x69, 0x69, 0x69};     // a field's hint, in place of the text at half strength
// The dark grounds: access screen, welcome panel and menu, cards, the test screen's bars.
inline const QColor DarkGround{0x2B, 0x2B, 0x2B};
inline const QColor DarkerGround{0x19, 0x19, 0x19};
inline const QColor HeaderGround{0x14, 0x14, 0x14};
inline const QColor PanelGround{0x2E, 0x2E, 0x2E};
inline const QColor MenuGround{0x24, 0x24, 0x24};
inline const QColor MenuHover{0x3A, 0x3A, 0x3A};
inline const QColor CardGround{30, 30, 30, 246};
inline const QColor ErrorInk{0xFF, 0xD5, 0x4F};
inline const QColor DarkFieldInk{0xA3, 0xA3, 0xA3}; // was 0xFF8A8A8A on the disabled dark fields
inline const QColor DarkField{0x3A, 0x3A, 0x3A};
// Buttons.
inline const QColor Secondary{0x55, 0x55, 0x55};
inline const QColor SecondaryHover{0x66, 0x66, 0x66};
inline const QColor DisabledButton{0x46, 0x46, 0x46}; // was 0xFF5E5E5E under its grey caption
inline const QColor DisabledButtonInk{0xB4, 0xB4, 0xB4};
inline const QColor FlatHover{255, 255, 255, 26}; // a flat button under the pointer: a faint light
inline const QColor StrikeInk{0x59, 0x59, 0x59};  // the strike-out button beside an option
// Borders.
inline const QColor FieldBorder = BarGround;            // fields, text boxes, the picture
inline const QColor GridLine = LightGrey;               // the ordering grid's lines, the keyword column
inline const QColor AccessCardBorder{0x3C, 0x3C, 0x3C}; // a row of the access screen
inline const QColor WelcomeBorder{0x44, 0x44, 0x44};
inline const QColor CardBorder{0x50, 0x50, 0x50};
inline const QColor DarkFieldBorder{0x4A, 0x4A, 0x4A}; // a disabled field on the dark screen
inline const QColor CameraGround = Black;
// Focus rings: dark on the light grounds, white on the dark ones.
inline const QColor RingOnLight = Ink;
inline const QColor RingOnDark = White;
} // namespace Palette

// A colour drawn over another: text over its ground, or a focus ring beside what it touches.
enum class TContrastNeed {
    Text,      // normal text: 4.5:1
    LargeText, // 18 pt and more, or 14 pt bold: 3:1
    Ring,      // a focus ring against each side of it: 3:1
};
struct TColourPair {
    const char* Where;
    QColor Front;
    QColor Back; // a translucent ground lies over any of the window's grounds
    TContrastNeed Need;
};
// Every pair the window draws, from the colours the style and the painted controls use.
const QList<TColourPair>& ColourPairs();

// The window's own ground and ink: light grey under the test screen, dark labels; installs the
// window's style (see LookStyle.h).
void ApplyWindowGround(QWidget* window);

// Frame and label styles by name: "labelstyle", "labeldisabstyle", "framedscrollboxSel",
// "framedscrollboxUnsel", "framedscrollboxInvis". The style reads the name when it paints: a change
// costs a repaint, nothing more.
void SetStyleName(QWidget* widget, const QString& name);
QString StyleName(const QWidget* widget);

// Text colour of a label, marker or button caption, kept in the widget's palette.
void SetFontColor(QWidget* widget, const QColor& color);
QColor FontColor(const QWidget* widget);

// Opacity of a widget and its children (1 = opaque).
void SetOpacity(QWidget* widget, qreal opacity);
qreal Opacity(const QWidget* widget);
// Linear fade from the current opacity to target; the animation frees itself.
QPropertyAnimation* FadeTo(QWidget* widget, qreal target, int msec);

// Font of a widget, the application font enlarged by delta points.
void SetFontDelta(QWidget* widget, qreal deltaPoints, bool bold = false);
