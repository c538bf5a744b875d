#include "look/LookStyle.h"

#include "look/Style.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <vector>

namespace {

const char* const SurfaceProperty = "surface";

// The window's metrics, in one place: the room around a button's caption and a field's text, border
// widths and corner radii.
namespace Metrics {
constexpr int ButtonBorder = 2;
constexpr QSize ButtonPadding{16, 7}; // left and right, top and bottom
constexpr QSize FlatPadding{4, 4};
constexpr QSize AccessTilePadding{12, 8};
constexpr int ButtonRadius = 8;
constexpr int AccessTileRadius = 12;
constexpr int BoxButtonMinWidth = 90; // a button of a message or input box, its caption's room
constexpr int FieldBorder = 1;
constexpr int FieldFocusBorder = 2;
constexpr QSize FieldPadding{8, 5};
constexpr int FieldRadius = 6;
constexpr int DropDownWidth = 26;
constexpr int BarRadius = 4;
constexpr int TextBoxRadius = 8;
} // namespace Metrics

// --- buttons

enum class TButtonKind { Accent, Secondary, Flat, AccessTile, MenuTile };

TButtonKind ButtonKind(const QWidget* w) {
    if (!w)
        return TButtonKind::Accent;
    if (w->property("accessTile").toBool())
        return TButtonKind::AccessTile;
    if (w->property("menuTile").toBool())
        return TButtonKind::MenuTile;
    if (w->property("flat").toBool())
        return TButtonKind::Flat;
    if (w->property("secondary").toBool())
        return TButtonKind::Secondary;
    return TButtonKind::Accent;
}

QSize Padding(TButtonKind kind) {
    switch (kind) {
    case TButtonKind::Flat:
    case TButtonKind::MenuTile:
        return Metrics::FlatPadding;
    case TButtonKind::AccessTile:
        return Metrics::AccessTilePadding;
    default:
        return Metrics::ButtonPadding;
    }
}

// --- surfaces

struct TSurfaceLook {
    QColor Ground;   // what the text stands on
    QColor Ink;      // its text, invalid where the text keeps its own colour
    bool Dark;       // focus rings white
    QMargins Border; // border widths
    QColor BorderColour;
    int Radius;
};

TSurfaceLook LookOf(TSurface s) {
    using namespace Palette;
    switch (s) {
    case TSurface::None:
        return {Ground, Ink, false, {}, {}, 0};
    case TSurface::Backdrop:
        return {DarkGround, White, true, {}, {}, 0};
    case TSurface::TitleBar:
        return {HeaderGround, White, true, {0, 0, 0, 3}, Accent, 0};
    case TSurface::AccessCard:
        return {PanelGround, White, true, {1, 1, 1, 1}, AccessCardBorder, 12};
    case TSurface::WelcomePanel:
        return {PanelGround, White, true, {1, 1, 1, 1}, WelcomeBorder, 14};
    case TSurface::Menu:
        return {MenuGround, White, true, {}, {}, 10};
    case TSurface::Card:
        return {CardGround, White, true, {1, 4, 1, 1}, CardBorder, 12};
    case TSurface::InfoBar:
        return {DarkGround, White, true, {0, 0, 0, 3}, Accent, 0};
    case TSurface::InstructionStrip:
        return {InstructionGround, InstructionInk, false, {5, 0, 0, 0}, Accent, 0};
    case TSurface::NavBar:
        return {DarkGround, White, true, {}, {}, 0};
    case TSurface::PictureFrame:
        return {White, {}, false, {1, 1, 1, 1}, FieldBorder, 0};
    case TSurface::QuestionStrip:
        return {Ground, {}, false, {2, 2, 2, 2}, Ground, 0};
    case TSurface::OrderingGrid:
        // A 1 px border and 1 px inside it; with the focus, a 2 px ring in the same room.
        return {White, {}, false, {2, 2, 2, 2}, FieldBorder, 6};
    case TSurface::OrderNumber:
        return {Grey, White, false, {}, {}, 6};
    case TSurface::KeySheet:
        return {White, {}, false, {2, 2, 2, 2}, FieldBorder, 8};
    case TSurface::KeywordColumn:
        return {KeywordGround, {}, false, {1, 1, 1, 1}, GridLine, 8};
    case TSurface::Box:
        return {BoxGround, Ink, false, {}, {}, 0};
    case TSurface::CameraView:
        return {CameraGround, {}, true, {}, {}, 8};
    case TSurface::WaitPanel:
        return {DarkGround, {}, true, {1, 1, 1, 1}, AccentOnDark, 8};
    case TSurface::Bar:
        return {BarGround, {}, false, {}, {}, Metrics::BarRadius};
    }
    return {Ground, Ink, false, {}, {}, 0};
}

// The frame styles of a question's text boxes, by the name the pages give them.
struct TFrameStyle {
    bool Known = false;
    QColor Ground;
    int Border = 0;
    QColor BorderColour;
};

TFrameStyle FrameStyleOf(const QWidget* w) {
    if (!w || !qobject_cast<const QAbstractScrollArea*>(w))
        return {};
    const QString name = StyleName(w);
    if (name == QLatin1String("framedscrollboxSel"))
        return {true, Palette::White, 2, Palette::Accent};
    if (name == QLatin1String("framedscrollboxUnsel"))
        return {true, Palette::White, 1, Palette::FieldBorder};
    if (name == QLatin1String("framedscrollboxInvis"))
        return {true, Palette::Transparent, 1, Palette::Transparent};
    return {};
}

bool OnDark(const QWidget* w) {
    return LookOf(SurfaceUnder(w)).Dark;
}

bool OnBackdrop(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (SurfaceOf(w) == TSurface::Backdrop)
            return true;
    return false;
}

// A rounded rectangle with its own radii at each corner (a radius smaller than the border leaves a
// square inner corner).
QPainterPath Rounded(const QRectF& r, QSizeF tl, QSizeF tr, QSizeF br, QSizeF bl) {
    auto fix = [](QSizeF s) { return QSizeF(qMax<qreal>(0, s.width()), qMax<qreal>(0, s.height())); };
    tl = fix(tl), tr = fix(tr), br = fix(br), bl = fix(bl);
    QPainterPath p;
    p.moveTo(r.left() + tl.width(), r.top());
    p.lineTo(r.right() - tr.width(), r.top());
    if (!tr.isEmpty())
        p.arcTo(QRectF(r.right() - 2 * tr.width(), r.top(), 2 * tr.width(), 2 * tr.height()), 90, -90);
    p.lineTo(r.right(), r.bottom() - br.height());
    if (!br.isEmpty())
        p.arcTo(
            QRectF(r.right() - 2 * br.width(), r.bottom() - 2 * br.height(), 2 * br.width(), 2 * br.height()),
            0, -90);
    p.lineTo(r.left() + bl.width(), r.bottom());
    if (!bl.isEmpty())
        p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl.height(), 2 * bl.width(), 2 * bl.height()), 270, -90);
    p.lineTo(r.left(), r.top() + tl.height());
    if (!tl.isEmpty())
        p.arcTo(QRectF(r.left(), r.top(), 2 * tl.width(), 2 * tl.height()), 180, -90);
    p.closeSubpath();
    return p;
}

// The outline of a box and its border ring, at the origin. Subtracting one rounded path from
// another is most of what a box costs to draw, and the window draws the same few boxes over and
// over (some 35 on every question): they are kept, by size, border and radius.
struct TBoxShape {
    QPainterPath Outer;
    QPainterPath Ring;
};

const TBoxShape& BoxShape(const QSize& size, const QMargins& border, int radius) {
    struct TKey {
        QSize Size;
        QMargins Border;
        int Radius;
        bool operator==(const TKey&) const = default;
    };
    struct TEntry {
        TKey Key;
        TBoxShape Shape;
    };
    // Painting happens on the main thread only. A window has a few dozen sizes of box; a resize
    // brings new ones, so the oldest half goes when the list is full.
    static std::vector<TEntry> kept;
    const TKey key{size, border, radius};
    for (const TEntry& e : kept)
        if (e.Key == key)
            return e.Shape;
    if (kept.size() >= 128)
        kept.erase(kept.begin(), kept.begin() + 64);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const QSizeF rr(radius, radius);
    TBoxShape shape;
    shape.Outer = Rounded(r, rr, rr, rr, rr);
    if (!border.isNull()) {
        const QRectF in = r.adjusted(border.left(), border.top(), -border.right(), -border.bottom());
        const QPainterPath inner = Rounded(in, QSizeF(radius - border.left(), radius - border.top()),
                                           QSizeF(radius - border.right(), radius - border.top()),
                                           QSizeF(radius - border.right(), radius - border.bottom()),
                                           QSizeF(radius - border.left(), radius - border.bottom()));
        shape.Ring = shape.Outer.subtracted(inner);
    }
    kept.push_back({key, std::move(shape)});
    return kept.back().Shape;
}

// A ground and a border within rect: the ground fills the rounded outline, the border lies inside
// it (its inner corners rounded by what is left of the radius).
void DrawBox(QPainter* p, const QRect& rect, const QBrush& ground, const QMargins& border,
             const QColor& borderColour, int radius, const QColor& topColour = QColor()) {
    const bool hasGround = ground.style() != Qt::NoBrush && ground.color().alpha() != 0;
    const bool hasBorder = !border.isNull() && borderColour.isValid() && borderColour.alpha() != 0;
    if (!hasGround && !hasBorder)
        return;
    p->save();
    const TBoxShape& shape = BoxShape(rect.size(), hasBorder ? border : QMargins(), radius);
    // Whole pixels only: the shape drawn moved is the shape drawn in place, pixel for pixel. A
    // gradient ground is laid over the box's own rectangle wherever the box stands.
    p->translate(rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing, radius > 0);
    p->setPen(Qt::NoPen);
    if (hasGround)
        p->fillPath(shape.Outer, ground);
    if (hasBorder) {
        p->fillPath(shape.Ring, borderColour);
        if (topColour.isValid()) {
            // The top border in its own colour, down to where the side borders begin.
            p->setClipRect(QRectF(0, 0, rect.width(), border.top() + radius / 4.0));
            p->fillPath(shape.Ring, topColour);
        }
    }
    p->restore();
}

QBrush BackdropBrush() {
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, Palette::DarkGround);
    g.setColorAt(1, Palette::DarkerGround);
    return QBrush(g);
}

void SetAllGroups(QPalette& p, QPalette::ColorRole role, const QBrush& brush) {
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(g, role, brush);
}

// What a surface's text and ground are in its palette: children inherit them.
void GiveSurfacePalette(QWidget* w, TSurface s) {
    const TSurfaceLook look = LookOf(s);
    QPalette p = w->palette();
    if (s == TSurface::Backdrop) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            SetAllGroups(p, role, BackdropBrush());
    } else if (s != TSurface::Bar) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            SetAllGroups(p, role, look.Ground);
    }
    // Labels draw plain text in the window text colour and rich text in the text colour once off.
    if (look.Ink.isValid())
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            SetAllGroups(p, role, look.Ink);
    if (s == TSurface::OrderingGrid) {
        SetAllGroups(p, QPalette::Highlight, Palette::RowChosen);
        SetAllGroups(p, QPalette::HighlightedText, Palette::Ink);
    }
    w->setPalette(p);
}

// A field's colours: white with dark text, or grey when off (darker on the dark screen).
void GiveFieldPalette(QWidget* w) {
    const bool dark = OnBackdrop(w);
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Text, Palette::Ink);
        p.setColor(g, QPalette::ButtonText, Palette::Ink);
        p.setColor(g, QPalette::Base, Palette::White);
        p.setColor(g, QPalette::PlaceholderText, Palette::HintInk);
    }
    const QColor offInk = dark ? Palette::DarkFieldInk : Palette::DisabledInk;
    p.setColor(QPalette::Disabled, QPalette::Text, offInk);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, offInk);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, offInk);
    p.setColor(QPalette::Disabled, QPalette::Base, dark ? Palette::DarkField : Palette::LightGrey);
    SetAllGroups(p, QPalette::Highlight, Palette::Accent);
    SetAllGroups(p, QPalette::HighlightedText, Palette::White);
    w->setPalette(p);
}

// A scroll bar of a scroll area (the keyword column, a text box) is drawn in the classic way, with no
// groove of its own: the column's ground shows through.
bool ClassicScrollBar(const QWidget* w) {
    return qobject_cast<const QScrollBar*>(w) && w->parentWidget() &&
           qobject_cast<const QScrollArea*>(w->parentWidget()->parentWidget());
}

bool IsField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w);
}

// A field's panel: the border thicker and in the accent while it has the focus.
void DrawField(QPainter* p, const QStyleOption* opt, const QWidget* w) {
    const bool enabled = opt->state & QStyle::State_Enabled;
    const bool focus = enabled && (opt->state & QStyle::State_HasFocus);
    const bool dark = OnBackdrop(w);
    QColor ground = Palette::White, border = Palette::FieldBorder;
    int width = Metrics::FieldBorder;
    if (!enabled) {
        ground = dark ? Palette::DarkField : Palette::LightGrey;
        border = dark ? Palette::DarkFieldBorder : Palette::FieldBorder;
    } else if (focus) {
        border = dark ? Palette::AccentOnDark : Palette::Accent;
        width = Metrics::FieldFocusBorder;
    }
    DrawBox(p, opt->rect, ground, QMargins(width, width, width, width), border, Metrics::FieldRadius);
}

QRect FieldContents(const QRect& r) {
    const int b = Metrics::FieldBorder;
    return r.adjusted(b + Metrics::FieldPadding.width(), b + Metrics::FieldPadding.height(),
                      -b - Metrics::FieldPadding.width(), -b - Metrics::FieldPadding.height());
}

struct TButtonColours {
    QColor Ground, Border;
};

QColor Ring(const QWidget* w, TButtonKind kind) {
    return kind == TButtonKind::AccessTile || kind == TButtonKind::MenuTile || OnDark(w)
               ? Palette::RingOnDark
               : Palette::RingOnLight;
}

// A button's fill and border: orange for what moves the student on, grey for the alternatives,
// nothing for a flat one; the border turns into the focus ring.
TButtonColours ButtonColours(TButtonKind kind, QStyle::State state, const QWidget* w) {
    const bool enabled = state & QStyle::State_Enabled;
    const bool hover = enabled && (state & QStyle::State_MouseOver);
    const bool pressed = enabled && (state & QStyle::State_Sunken);
    const bool focus = enabled && (state & QStyle::State_HasFocus);
    QColor ground, border;
    switch (kind) {
    case TButtonKind::Accent:
    case TButtonKind::AccessTile:
        ground = pressed ? Palette::AccentPressed : hover ? Palette::AccentHover : Palette::Accent;
        border = kind == TButtonKind::AccessTile && !hover ? Palette::Accent : ground;
        break;
    case TButtonKind::Secondary:
        ground = hover ? Palette::SecondaryHover : Palette::Secondary;
        border = ground;
        break;
    case TButtonKind::Flat:
        ground = hover ? Palette::FlatHover : Palette::Transparent;
        border = Palette::Transparent;
        break;
    case TButtonKind::MenuTile:
        ground = hover ? Palette::MenuHover : Palette::Transparent;
        border = Palette::Transparent;
        break;
    }
    if (!enabled) {
        const bool clear = kind == TButtonKind::Flat || kind == TButtonKind::MenuTile;
        ground = clear ? Palette::Transparent : Palette::DisabledButton;
        border = ground;
    } else if (focus) {
        border = Ring(w, kind);
    }
    return {ground, border};
}

// White captions, grey when off; a caption given its own colour keeps it.
QColor CaptionInk(const QWidget* w, bool enabled) {
    const QVariant own = w ? w->property("fontColor") : QVariant();
    if (own.isValid())
        return own.value<QColor>();
    return enabled ? Palette::White : Palette::DisabledButtonInk;
}

} // namespace

QColor RingColour(const QWidget* control) {
    if (qobject_cast<const QPushButton*>(control))
        return Ring(control, ButtonKind(control));
    if (IsField(control))
        return OnBackdrop(control) ? Palette::AccentOnDark : Palette::Accent;
    return Palette::RingOnLight;
}

QColor ButtonGround(const QWidget* button) {
    return ButtonColours(ButtonKind(button),
                         button && button->isEnabled() ? QStyle::State_Enabled : QStyle::State_None, button)
        .Ground;
}

QColor ButtonInk(const QWidget* button) {
    return CaptionInk(button, button && button->isEnabled());
}

void SetSurface(QWidget* widget, TSurface surface) {
    if (!widget)
        return;
    // The window, or a box shown before it, brings the style in.
    InstallLook();
    widget->setProperty(SurfaceProperty, int(surface));
    widget->setAttribute(Qt::WA_StyledBackground, surface != TSurface::Bar);
    GiveSurfacePalette(widget, surface);
    // A scroll area's ground and border are painted under its view, which lets them show through
    // its rounded corners.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->setAutoFillBackground(false);
    // A frame measures its border again: its contents lie inside it.
    if (auto* frame = qobject_cast<QFrame*>(widget))
        frame->setFrameStyle(frame->frameStyle());
}

TSurface SurfaceOf(const QWidget* widget) {
    if (!widget)
        return TSurface::None;
    const QVariant v = widget->property(SurfaceProperty);
    return v.isValid() ? TSurface(v.toInt()) : TSurface::None;
}

TSurface SurfaceUnder(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (const TSurface s = SurfaceOf(widget); s != TSurface::None && s != TSurface::Bar)
            return s;
    return TSurface::None;
}

QColor SurfaceGround(TSurface surface) {
    return LookOf(surface).Ground;
}

QColor SurfaceInk(TSurface surface) {
    return LookOf(surface).Ink;
}

void InstallLook() {
    if (qobject_cast<TLookStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new TLookStyle);
    QPalette tip = QToolTip::palette();
    SetAllGroups(tip, QPalette::ToolTipBase, Palette::DarkGround);
    SetAllGroups(tip, QPalette::ToolTipText, Palette::White);
    SetAllGroups(tip, QPalette::Window, Palette::DarkGround);
    SetAllGroups(tip, QPalette::WindowText, Palette::White);
    QToolTip::setPalette(tip);
}

// --- the style

// Draws the classic scroll bars: bevels from the Windows style, with the window's own metrics and
// arrows.
class TClassicBars : public QProxyStyle {
  public:
    explicit TClassicBars(const QStyle* look)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))), FLook(look) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        return FLook->pixelMetric(metric, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        FLook->drawPrimitive(element, option, painter, widget);
    }

  private:
    const QStyle* FLook;
};

TLookStyle::TLookStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), FClassic(new TClassicBars(this)) {
    setObjectName(QStringLiteral("look"));
    FClassic->setParent(this);
}

void TLookStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (IsField(widget)) {
        GiveFieldPalette(widget);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QPalette p = combo->view()->palette();
            SetAllGroups(p, QPalette::Text, Palette::Ink);
            SetAllGroups(p, QPalette::Base, Palette::White);
            SetAllGroups(p, QPalette::Highlight, Palette::Accent);
            SetAllGroups(p, QPalette::HighlightedText, Palette::White);
            combo->view()->setPalette(p);
        }
    }
    if (widget->inherits("THtmlText")) {
        // Its words in the ink, over whatever box it lies in.
        QPalette p = widget->palette();
        SetAllGroups(p, QPalette::Text, Palette::Ink);
        SetAllGroups(p, QPalette::Base, Palette::Transparent);
        widget->setPalette(p);
    } else if (qobject_cast<QScrollArea*>(widget) && SurfaceOf(widget) == TSurface::None &&
               !FrameStyleOf(widget).Known) {
        // A plain scroll area shows what lies under it.
        QPalette p = widget->palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            SetAllGroups(p, role, Palette::Transparent);
        widget->setPalette(p);
    }
    // What a scroll area holds is as clear as the area.
    if (QWidget* view = widget->parentWidget()) {
        const auto* area = qobject_cast<QScrollArea*>(view->parentWidget());
        if (area && area->viewport() == view)
            widget->setAutoFillBackground(false);
    }
    if (qobject_cast<QPushButton*>(widget) || IsField(widget))
        widget->setAttribute(Qt::WA_Hover);
}

void TLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    switch (element) {
    case PE_Widget: {
        const TSurface s = SurfaceOf(widget);
        if (s != TSurface::None) {
            const TSurfaceLook look = LookOf(s);
            QColor border = look.BorderColour;
            QMargins width = look.Border;
            // The strip, the ordering grid and the key sheet show the focus as their border (the
            // grid's 1 px border then takes the 1 px inside it too).
            const bool ringed =
                s == TSurface::QuestionStrip || s == TSurface::KeySheet || s == TSurface::OrderingGrid;
            if (ringed && (option->state & State_HasFocus))
                border = Palette::RingOnLight;
            else if (s == TSurface::OrderingGrid)
                width = QMargins(1, 1, 1, 1);
            const QBrush ground = s == TSurface::Backdrop ? BackdropBrush() : QBrush(look.Ground);
            DrawBox(painter, option->rect, ground, width, border, look.Radius,
                    s == TSurface::Card ? Palette::Accent : QColor());
            return;
        }
        if (const TFrameStyle f = FrameStyleOf(widget); f.Known) {
            DrawBox(painter, option->rect, f.Ground, QMargins(f.Border, f.Border, f.Border, f.Border),
                    f.BorderColour, Metrics::TextBoxRadius);
            return;
        }
        break;
    }
    case PE_PanelLineEdit:
        if (IsField(widget) || !widget) {
            DrawField(painter, option, widget);
            return;
        }
        break;
    case PE_FrameLineEdit:
        return;
    case PE_FrameFocusRect:
        // A button shows its focus as its border; the list of a combo box marks its entry by the
        // entry's colour alone. (The ordering grid keeps Fusion's mark on its current row.)
        if (qobject_cast<const QPushButton*>(widget) ||
            (qobject_cast<const QAbstractItemView*>(widget) && widget->parentWidget() &&
             widget->parentWidget()->inherits("QComboBoxPrivateContainer")))
            return;
        break;
    case PE_PanelTipLabel:
        DrawBox(painter, option->rect, Palette::DarkGround, QMargins(1, 1, 1, 1), Palette::Accent, 0);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TLookStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
    case CE_ShapedFrame:
        // A surface or a framed text box draws its border with its ground.
        if (SurfaceOf(widget) != TSurface::None || FrameStyleOf(widget).Known)
            return;
        break;
    case CE_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawControl(CE_PushButtonBevel, button, painter, widget);
            QStyleOptionButton label(*button);
            label.rect = subElementRect(SE_PushButtonContents, button, widget);
            drawControl(CE_PushButtonLabel, &label, painter, widget);
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const TButtonKind kind = ButtonKind(widget);
            const TButtonColours c = ButtonColours(kind, button->state, widget);
            const int b = Metrics::ButtonBorder;
            DrawBox(painter, button->rect, c.Ground, QMargins(b, b, b, b), c.Border,
                    kind == TButtonKind::AccessTile ? Metrics::AccessTileRadius : Metrics::ButtonRadius);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton label(*button);
            // White captions, grey when off; a caption given its own colour keeps it.
            SetAllGroups(label.palette, QPalette::ButtonText,
                         CaptionInk(widget, button->state & State_Enabled));
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_ComboBoxLabel:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // The flag at the left of the room, the text 6 px after it.
            QRect room = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
            painter->save();
            painter->setClipRect(room);
            if (!combo->currentIcon.isNull()) {
                const QIcon::Mode mode = combo->state & State_Enabled ? QIcon::Normal : QIcon::Disabled;
                const QPixmap pixmap =
                    combo->currentIcon.pixmap(combo->iconSize, painter->device()->devicePixelRatio(), mode);
                const QRect icon =
                    alignedRect(combo->direction, Qt::AlignLeft | Qt::AlignVCenter, combo->iconSize, room);
                drawItemPixmap(painter, icon, Qt::AlignCenter, pixmap);
                room.translate(combo->direction == Qt::RightToLeft ? -(combo->iconSize.width() + 6)
                                                                   : combo->iconSize.width() + 6,
                               0);
            }
            if (!combo->currentText.isEmpty() && !combo->editable)
                drawItemText(painter, room, int(combo->textAlignment), combo->palette,
                             combo->state & State_Enabled, combo->currentText, QPalette::Text);
            painter->restore();
            return;
        }
        break;
    case CE_ProgressBarGroove:
        if (SurfaceOf(widget) == TSurface::Bar) {
            DrawBox(painter, option->rect, Palette::BarGround, {}, {}, Metrics::BarRadius);
            return;
        }
        break;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
            bar && SurfaceOf(widget) == TSurface::Bar) {
            const qint64 span = qint64(bar->maximum) - bar->minimum;
            if (span > 0 && bar->progress > bar->minimum) {
                const qint64 done = qint64(bar->progress) - bar->minimum;
                const int width = int(done * bar->rect.width() / span);
                DrawBox(painter, QRect(bar->rect.x(), bar->rect.y(), width, bar->rect.height()),
                        Palette::Accent, {}, {}, Metrics::BarRadius);
            }
            return;
        }
        break;
    case CE_ProgressBarLabel:
        if (SurfaceOf(widget) == TSurface::Bar)
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TLookStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (control == CC_ScrollBar && FClassic && ClassicScrollBar(widget)) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // The arrows and the handle as bevels over a clear ground.
            QStyleOptionSlider clear(*bar);
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
                SetAllGroups(clear.palette, role, Palette::Transparent);
            const std::pair<SubControl, ControlElement> parts[] = {{SC_ScrollBarSubLine, CE_ScrollBarSubLine},
                                                                   {SC_ScrollBarAddLine, CE_ScrollBarAddLine},
                                                                   {SC_ScrollBarSlider, CE_ScrollBarSlider}};
            for (const auto& [sub, element] : parts) {
                if (!(bar->subControls & sub))
                    continue;
                QStyleOptionSlider part(clear);
                part.rect = FClassic->subControlRect(CC_ScrollBar, &clear, sub, widget);
                if (!part.rect.isValid())
                    continue;
                if (!(bar->activeSubControls & sub))
                    part.state &= ~(State_Sunken | State_MouseOver);
                FClassic->drawControl(element, &part, painter, widget);
            }
            return;
        }
    }
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // A field with no arrow: the list opens on a click or the arrow keys.
            DrawField(painter, combo, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect TLookStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    switch (element) {
    case SE_PushButtonContents:
    case SE_PushButtonFocusRect: {
        const QSize pad = Padding(ButtonKind(widget));
        const int b = Metrics::ButtonBorder;
        return option->rect.adjusted(b + pad.width(), b + pad.height(), -b - pad.width(), -b - pad.height());
    }
    case SE_LineEditContents:
        if (IsField(widget) || !widget)
            return FieldContents(option->rect);
        break;
    case SE_ShapedFrameContents:
        // A surface framed all round keeps its contents inside its border; the bars with an accent
        // line on one side lay theirs over the whole of them, the line included.
        if (const TSurface s = SurfaceOf(widget); s != TSurface::None && LookOf(s).Border.top() > 0)
            return option->rect.marginsRemoved(LookOf(s).Border);
        if (const TFrameStyle f = FrameStyleOf(widget); f.Known)
            return option->rect.adjusted(f.Border, f.Border, -f.Border, -f.Border);
        break;
    case SE_FrameContents:
        // A styled panel (the scroll areas) keeps its contents inside its border.
        if (const TSurface s = SurfaceOf(widget); s != TSurface::None)
            return option->rect.marginsRemoved(LookOf(s).Border);
        if (qobject_cast<const QScrollArea*>(widget))
            return option->rect;
        break;
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
        if (SurfaceOf(widget) == TSurface::Bar)
            return option->rect;
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect TLookStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const {
    if (control == CC_ScrollBar && FClassic && ClassicScrollBar(widget))
        return FClassic->subControlRect(control, option, sub, widget);
    if (control == CC_ComboBox) {
        const QRect r = option->rect;
        const int b = Metrics::FieldBorder;
        // The drop-down stands at the right inside the border, as high as the room inside it.
        const QRect dropDown(r.right() - b - Metrics::DropDownWidth + 1, r.top() + b, Metrics::DropDownWidth,
                             r.height() - 2 * b);
        switch (sub) {
        case SC_ComboBoxArrow:
            return dropDown;
        case SC_ComboBoxEditField:
            return FieldContents(r).adjusted(0, 0, -Metrics::DropDownWidth, 0);
        case SC_ComboBoxFrame:
            return r;
        case SC_ComboBoxListBoxPopup:
            return r;
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QSize TLookStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    switch (type) {
    case CT_PushButton: {
        const QSize pad = Padding(ButtonKind(widget));
        const int b = Metrics::ButtonBorder;
        QSize s = size + QSize(2 * (pad.width() + b), 2 * (pad.height() + b));
        if (widget && qobject_cast<const QDialogButtonBox*>(widget->parentWidget()))
            s.setWidth(qMax(s.width(), Metrics::BoxButtonMinWidth + 2 * (pad.width() + b)));
        return s;
    }
    case CT_LineEdit: {
        const int b = Metrics::FieldBorder;
        return size +
               QSize(2 * (b + Metrics::FieldPadding.width()), 2 * (b + Metrics::FieldPadding.height()));
    }
    case CT_ComboBox: {
        const int b = Metrics::FieldBorder;
        // The drop-down's room beside the text, and the 2 px the window's lists have always had.
        return size + QSize(2 * (b + Metrics::FieldPadding.width()) + Metrics::DropDownWidth + 2,
                            2 * (b + Metrics::FieldPadding.height()));
    }
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QStyle::SubControl TLookStyle::hitTestComplexControl(ComplexControl control,
                                                     const QStyleOptionComplex* option, const QPoint& pos,
                                                     const QWidget* widget) const {
    if (control == CC_ScrollBar && FClassic && ClassicScrollBar(widget))
        return FClassic->hitTestComplexControl(control, option, pos, widget);
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}

int TLookStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    case PM_ToolTipLabelFrameWidth:
        // Its 1 px border and 1 px inside it.
        return 2;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int TLookStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
        // Plain words on the buttons of the boxes.
        return 0;
    case SH_Table_GridLineColor:
        if (const TSurface s = SurfaceOf(widget); s == TSurface::QuestionStrip)
            return int(Palette::Ground.rgba());
        else if (s == TSurface::OrderingGrid)
            return int(Palette::GridLine.rgba());
        break;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
