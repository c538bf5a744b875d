/*
 * Small custom controls and two helpers for naming them. NameControl stamps an object name and an
 * integer "Tag" property, which TagOf reads back in handlers. TMarkerButton and TSwitch draw
 * themselves entirely and take a click anywhere in their rectangle. TBusyIndicator turns an arc on
 * a 40 ms timer and draws nothing while stopped. TTileButton places a picture label and a wrapping
 * caption inside a push button and takes its size from that inner layout. Pictures come from
 * Picture() at the widget's device pixel ratio.
 */
#include "Widgets.h"

#include "Pictures.h"
#include "Style.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

void NameControl(QWidget* widget, const QString& name, int tag) {
    widget->setObjectName(name);
    // The tag is a dynamic property, so any widget can carry one; the confirm card's buttons use
    // 0, 1 and -1.
    widget->setProperty("Tag", tag);
}

int TagOf(const QObject* control) {
    // A null control, or one that never got a tag, gives 0, because a missing property converts to
    // int 0.
    return control ? control->property("Tag").toInt() : 0;
}

void SetLabelPicture(QLabel* label, const QString& picture, QSize size) {
    // The pixmap is rendered at the label's device pixel ratio, so it stays sharp on dense
    // screens.
    label->setPixmap(Picture(picture, size, label->devicePixelRatioF()));
    // The picture's name is kept next to the pixmap, so the label can later be asked which picture
    // it shows.
    label->setProperty("picture", picture);
}

// --- THtmlText

THtmlText::THtmlText(const QString& name, QWidget* parent) : QLabel(parent) {
    NameControl(this, name);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text only displays: links and selection do not react to mouse or keyboard.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setMargin(6);
}

// --- TMarkerButton

TMarkerButton::TMarkerButton(const QString& name, const QString& caption, int tag, QWidget* parent)
    : QRadioButton(caption, parent), FCaptionColor(Palette::Unselected) {
    NameControl(this, name, tag);
    // Not auto-exclusive, so several markers under one parent can be on together; any grouping is
    // left to whoever sets them.
    setAutoExclusive(false);
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
}

void TMarkerButton::SetMarkerBitmap(const QString& bitmapName) {
    // Repaints only when the name actually changes, so setting the same bitmap again costs
    // nothing.
    if (FBitmap == bitmapName)
        return;
    FBitmap = bitmapName;
    update();
}

void TMarkerButton::SetCaptionColor(const QColor& color) {
    FCaptionColor = color;
    update();
}

QSize TMarkerButton::sizeHint() const {
    const QFontMetrics fm(font());
    // The marker square's side is the font height plus 8. The width adds an 8 px gap, the
    // caption's advance and 8 px after it. For example, font height 16 and a 50 px caption give
    // side 24 and a hint of 24+8+50+8 = 90 by 28.
    const int side = fm.height() + 8;
    return {side + 8 + fm.horizontalAdvance(text()) + 8, side + 4};
}

QSize TMarkerButton::minimumSizeHint() const {
    // Minimum equals the hint, so a layout never squeezes the caption until it clips.
    return sizeHint();
}

bool TMarkerButton::hitButton(const QPoint& pos) const {
    // Any point of the widget counts, caption included, not only the marker area.
    return rect().contains(pos);
}

void TMarkerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    // The square shrinks with a short widget, keeping 1 px above and below; a side of 0 or less
    // skips the picture.
    const int side = qMin(fm.height() + 8, height() - 2);
    const QRect box(2, (height() - side) / 2, side, side);
    // The "ItemBlind" marker draws no picture, leaving only the caption.
    if (FBitmap != QStringLiteral("ItemBlind") && side > 0)
        p.drawPixmap(box, Picture(FBitmap, box.size(), devicePixelRatioF()));
    // A fully transparent caption colour hides the caption; a disabled button draws it grey
    // whatever its colour.
    if (FCaptionColor.alpha() > 0) {
        p.setPen(isEnabled() ? FCaptionColor : Palette::Grey);
        QFont f = font();
        f.setBold(FBitmap == QStringLiteral("ItemON"));
        p.setFont(f);
        p.drawText(QRect(box.right() + 8, 0, width() - box.right() - 8, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    // Painting is fully custom, so the focus ring is drawn here as a dotted accent outline.
    if (hasFocus()) {
        p.setPen(QPen(Palette::Accent, 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 6, 6);
    }
}

// --- TSwitch

TSwitch::TSwitch(const QString& name, int tag, QWidget* parent) : QCheckBox(parent) {
    NameControl(this, name, tag);
    setCursor(Qt::PointingHandCursor);
}

QSize TSwitch::sizeHint() const {
    // The track is the font height plus 6 high and twice that wide, with 4 px spare each way for
    // the focus ring. Font height 16 gives h = 22 and a hint of 48 by 26.
    const int h = QFontMetrics(font()).height() + 6;
    return {h * 2 + 4, h + 4};
}

bool TSwitch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void TSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    // The height is capped by the real widget height, so a squeezed switch still fits, centred.
    const int h = qMin(hint.height() - 4, height() - 4);
    const int w = h * 2;
    const QRectF track((width() - w) / 2.0, (height() - h) / 2.0, w, h);
    QColor ground = isChecked() ? Palette::Accent : Palette::BarGround;
    if (!isEnabled())
        ground = ground.lighter(130);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(track, h / 2.0, h / 2.0);
    // The knob sits 3 px inside the track, so its diameter is h − 6; checked puts it at the right
    // end.
    const qreal knob = h - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Palette::White);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(Palette::Accent.darker(130), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), h / 2.0 + 2, h / 2.0 + 2);
    }
}

// --- TBusyIndicator

TBusyIndicator::TBusyIndicator(const QString& name, QWidget* parent) : QWidget(parent) {
    NameControl(this, name);
    // Each 40 ms tick adds 12 degrees: 30 ticks, or 1.2 s, make one full turn.
    FTimer.setInterval(40);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FAngle = (FAngle + 12) % 360;
        update();
    });
    // Clicks pass through to whatever lies beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBusyIndicator::SetRunning(bool running) {
    if (running)
        FTimer.start();
    else
        FTimer.stop();
    // Repainting after a stop clears the arc, since paintEvent draws nothing while the timer is
    // idle.
    update();
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
    if (!FTimer.isActive())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height()) - 6;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(255, 255, 255, 60), 4));
    p.drawEllipse(r);
    p.setPen(QPen(Palette::Accent, 4, Qt::SolidLine, Qt::RoundCap));
    // A faint full ring, then a 100-degree accent arc whose start moves with FAngle; Qt angles are
    // in sixteenths of a degree.
    p.drawArc(r, -FAngle * 16, 100 * 16);
}

// --- TTileButton

TTileButton::TTileButton(const QString& name, const QString& imageName, const QString& labelName,
                         const QString& picture, TArrangement arrangement, int pictureSide, QWidget* parent)
    : QPushButton(parent), FImage(new QLabel(this)), FCaption(new QLabel(this)), FSide(pictureSide) {
    NameControl(this, name);
    FImage->setObjectName(imageName);
    FCaption->setObjectName(labelName);
    for (QLabel* l : {FImage, FCaption}) {
        // The labels ignore mouse and focus, so the button itself receives every click and all
        // keyboard input.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setFocusPolicy(Qt::NoFocus);
    }
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setFixedSize(pictureSide, pictureSide);
    FCaption->setWordWrap(true);
    // An empty picture name leaves the image label blank.
    SetPicture(picture);
    QBoxLayout* box = nullptr;
    if (arrangement == PictureLeft) {
        box = new QHBoxLayout(this);
        FCaption->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        box->addWidget(FImage, 0, Qt::AlignVCenter);
        box->addWidget(FCaption, 1);
    } else {
        box = new QVBoxLayout(this);
        FCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        box->addWidget(FImage, 0, Qt::AlignHCenter);
        box->addWidget(FCaption, 1);
    }
    box->setContentsMargins(8, 6, 8, 6);
    box->setSpacing(8);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a wrapping caption grow the tile as its width shrinks; heightForWidth
    // asks the layout.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void TTileButton::SetCaption(const QString& text) {
    FCaption->setText(text);
    setAccessibleName(text);
    updateGeometry();
}

void TTileButton::SetPicture(const QString& picture) {
    if (!picture.isEmpty())
        SetLabelPicture(FImage, picture, {FSide, FSide});
}

QSize TTileButton::sizeHint() const {
    // With a layout, the hints come from the picture and caption it holds.
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

QSize TTileButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
}

void TTileButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A white picture does not grey out by itself: it fades with its button.
    if (event->type() == QEvent::EnabledChange)
        SetOpacity(FImage, isEnabled() ? 1.0 : 0.4);
}

int TTileButton::heightForWidth(int width) const {
    // -1 means no height preference, the Qt convention when there is no layout.
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}
