#include "look/Widgets.h"

#include "look/Pictures.h"
#include "look/Style.h"
#include "look/Zoom.h"

#include "content/DisplayMarkup.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <memory>

void NameControl(QWidget* widget, const QString& name, int tag) {
    widget->setObjectName(name);
    widget->setProperty("Tag", tag);
}

int TagOf(const QObject* control) {
    return control ? control->property("Tag").toInt() : 0;
}

void SetLabelPicture(QLabel* label, const QString& picture, QSize size) {
    label->setPixmap(Picture(picture, size, label->devicePixelRatioF()));
    label->setProperty("picture", picture);
}

// --- tile parts

namespace {

// The picture and the caption of a tile are parts of its button: a click lands on the button (they
// let mouse events through), and a screen reader or other assistive tool that finds one of them by
// its name and presses it presses the button.
class TAccessibleTilePart : public QAccessibleWidget {
public:
    explicit TAccessibleTilePart(QWidget* part) : QAccessibleWidget(part, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (auto* label = qobject_cast<QLabel*>(widget()); label && !label->text().isEmpty())
                return label->text();
            // The picture can be pressed too: it says what its button says.
            if (auto* button = qobject_cast<QAbstractButton*>(widget()->parentWidget())) {
                const QString name = button->accessibleName();
                return name.isEmpty() ? button->text() : name;
            }
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction())
            return;
        if (auto* button = qobject_cast<QAbstractButton*>(widget()->parentWidget()); button && button->isEnabled())
            button->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A choice marker pressed or toggled by an assistive tool does what a click does: the page's click
// handler keeps one marker of a group chosen and colours the option (Qt's own toggle would leave
// two chosen and skip the page).
class TAccessibleMarker : public QAccessibleWidget {
public:
    explicit TAccessibleMarker(QAbstractButton* marker) : QAccessibleWidget(marker, QAccessible::RadioButton) {}

    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = Button()->accessibleName();
            return name.isEmpty() ? Button()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override {
        if ((name == pressAction() || name == toggleAction()) && Button()->isEnabled())
            Button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* AccessiblePartsFactory(const QString& className, QObject* object) {
    if (!object)
        return nullptr;
    if (className == QLatin1String("TMarkerButton"))
        return new TAccessibleMarker(static_cast<QAbstractButton*>(object));
    if (className != QLatin1String("QLabel") || !object->property("tilePart").toBool())
        return nullptr;
    return new TAccessibleTilePart(static_cast<QWidget*>(object));
}

// Installed once, by the first tile or marker made.
void InstallAccessibleParts() {
    static const bool installed = [] {
        QAccessible::installFactory(AccessiblePartsFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// --- THtmlText

namespace {
// A broken equation keeps its place empty: a blank instead of Qt's "missing picture" icon.
QImage PictureOrBlank(const QImage& picture) {
    if (!picture.isNull())
        return picture;
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}
} // namespace

THtmlText::THtmlText(const QString& name, QWidget* parent) : QTextBrowser(parent) {
    NameControl(this, name);
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(6);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void THtmlText::SetMarkup(const QString& markup, const TPictureStore* store) {
    FMarkup = markup;
    FPictures = store ? *store : TPictureStore();
    FHeights.clear();
    // clear() also drops the pictures the document cached for the text before: names repeat from
    // question to question.
    document()->clear();
    if (!markup.isEmpty())
        setHtml(DisplayMarkupToRichText(markup));
    setAccessibleName(PlainText());
    UpdateCentre();
    TellBox();
}

QString THtmlText::PlainText() const {
    QString text = toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text.simplified();
}

void THtmlText::SetScrollsWithBox(bool inBox) {
    FInBox = inBox;
    setVerticalScrollBarPolicy(inBox ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateGeometry();
}

void THtmlText::SetMaxTextHeight(int height) {
    FMaxTextHeight = qMax(0, height);
    updateGeometry();
}

void THtmlText::SetCentredVertically(bool centred) {
    FCentred = centred;
    if (!centred)
        setViewportMargins(0, 0, 0, 0);
    UpdateCentre();
}

void THtmlText::UpdateCentre() {
    if (!FCentred)
        return;
    const int text = qCeil(document()->size().height());
    setViewportMargins(0, qMax(0, (height() - 2 * frameWidth() - text) / 2), 0, 0);
}

void THtmlText::changeEvent(QEvent* event) {
    // A new font or style lays the text out anew: heights measured before no longer hold.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FHeights.clear();
    QTextBrowser::changeEvent(event);
}

void THtmlText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    UpdateCentre();
}

int THtmlText::TextHeight() const {
    return DocumentHeight(width());
}

int THtmlText::DocumentHeight(int width) const {
    QTextDocument* doc = document();
    const int frame = 2 * frameWidth();
    // The text is laid out at the viewport's width: the control's less its frame and scroll bar.
    const qreal textWidth = qMax(1, width - (this->width() - viewport()->width()));
    if (qFuzzyCompare(doc->textWidth(), textWidth))
        return qCeil(doc->size().height()) + frame;
    // Layouts ask for the same few widths again and again: each is measured once per text.
    const int key = qRound(textWidth);
    if (const auto known = FHeights.constFind(key); known != FHeights.cend() && known->first == doc->defaultFont())
        return known->second + frame;
    doc->size(); // the shown layout brought up to date first, telling the control as usual
    // A narrower width that still holds the widest line breaks every line where the shown width
    // does: the height is the shown one. Scroll boxes ask for their width less a scroll bar on every
    // text, and a measure there and back costs two layouts. Not so with frames that hold text (a
    // table sizes its columns by the width); the importer leaves an empty one by each picture.
    const QList<QTextFrame*> frames = doc->rootFrame()->childFrames();
    const bool plainFlow = std::all_of(frames.cbegin(), frames.cend(),
                                       [](const QTextFrame* f) { return f->firstPosition() > f->lastPosition(); });
    if (plainFlow && textWidth <= doc->textWidth() && doc->idealWidth() <= textWidth)
        return qCeil(doc->size().height()) + frame;
    // Another width is measured on the shown document itself, laid out there and back with its
    // signals held, so that neither the control nor its scroll bars see the passing width.
    int height = 0;
    {
        const QSignalBlocker holdDocument(doc);
        const QSignalBlocker holdLayout(doc->documentLayout());
        const qreal shown = doc->textWidth();
        doc->setTextWidth(textWidth);
        height = qCeil(doc->size().height());
        doc->setTextWidth(shown);
    }
    FHeights.insert(key, {doc->defaultFont(), height});
    return height + frame;
}

int THtmlText::heightForWidth(int width) const {
    const int height = DocumentHeight(width);
    return FInBox ? height : qMin(height, qMax(FMaxTextHeight, minimumHeight()));
}

QSize THtmlText::sizeHint() const {
    const int w = qMax(width(), 100);
    return {w, heightForWidth(w)};
}

QSize THtmlText::minimumSizeHint() const {
    return {20, FInBox ? 0 : qMin(fontMetrics().height() + 12, FMaxTextHeight)};
}

QVariant THtmlText::loadResource(int type, const QUrl& name) {
    // No other resource is ever fetched, and a name the store lacks stays empty. The document keeps
    // what this answers until the next text: a pixmap, so the text's every layout and paint draws it
    // as it is instead of converting the picture again.
    if (type != QTextDocument::ImageResource)
        return {};
    const QImage picture = PictureOrBlank(FPictures.picture(name.toString()));
    if (qFuzzyCompare(FPictureZoom, 1.0))
        return QPixmap::fromImage(picture);
    return QuestionZoom::ZoomedPicture(picture, FPictureZoom, devicePixelRatioF());
}

void THtmlText::SetPictureZoom(qreal zoom) {
    if (qFuzzyCompare(FPictureZoom, zoom))
        return;
    FPictureZoom = zoom;
    // The shown text keeps its formats (a struck option stays struck): only its pictures are
    // replaced, and the text is laid out again around their new size.
    QTextDocument* doc = document();
    for (const QString& name : FPictures.names())
        doc->addResource(QTextDocument::ImageResource, QUrl(name), loadResource(QTextDocument::ImageResource, QUrl(name)));
    doc->markContentsDirty(0, doc->characterCount());
    FHeights.clear();
    UpdateCentre();
    TellBox();
}

QScrollArea* THtmlText::Box() const {
    QWidget* viewport = parentWidget();
    auto* box = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    return box && box->widget() == this ? box : nullptr;
}

void THtmlText::TellBox() {
    updateGeometry();
    QScrollArea* box = Box();
    // Asking the box costs a pass over its style: only when the text's height has to change.
    if (!box || height() == qMax(box->viewport()->height(), TextHeight()))
        return;
    // The box sizes its text at once, so the height is right before the next paint.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(box, &request);
}

void THtmlText::keyPressEvent(QKeyEvent* event) {
    QScrollArea* box = FInBox ? Box() : nullptr;
    if (!box || event->modifiers() != Qt::NoModifier) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    // The box holds the scroll bar: the keys that scroll a text scroll the box.
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
    case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
    case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
    case Qt::Key_Home: action = QAbstractSlider::SliderToMinimum; break;
    case Qt::Key_End: action = QAbstractSlider::SliderToMaximum; break;
    default: QTextBrowser::keyPressEvent(event); return;
    }
    box->verticalScrollBar()->triggerAction(action);
    event->accept();
}

void THtmlText::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    if (!hasFocus())
        return;
    // A plain line: a dotted, smoothed one costs more than the text itself.
    QPainter p(viewport());
    p.setPen(QPen(Palette::Accent.darker(130), 2));
    p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

// --- TMarkerButton

TMarkerButton::TMarkerButton(const QString& name, const QString& caption, int tag, QWidget* parent)
    : QRadioButton(caption, parent), FCaptionColor(Palette::Unselected) {
    NameControl(this, name, tag);
    setAutoExclusive(false);
    setAccessibleName(caption);
    InstallAccessibleParts();
    setCursor(Qt::PointingHandCursor);
}

void TMarkerButton::SetMarkerBitmap(const QString& bitmapName) {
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
    const int side = fm.height() + 8;
    return {side + 8 + fm.horizontalAdvance(text()) + 8, side + 4};
}

QSize TMarkerButton::minimumSizeHint() const {
    return sizeHint();
}

bool TMarkerButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void TMarkerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int side = qMin(fm.height() + 8, height() - 2);
    const QRect box(2, (height() - side) / 2, side, side);
    if (FBitmap != QStringLiteral("ItemBlind") && side > 0) {
        p.setOpacity(isEnabled() ? 1.0 : 0.35);
        p.drawPixmap(box, Picture(FBitmap, box.size(), devicePixelRatioF()));
        p.setOpacity(1.0);
    }
    if (FCaptionColor.alpha() > 0) {
        p.setPen(isEnabled() ? FCaptionColor : Palette::DisabledInk);
        QFont f = font();
        f.setBold(FBitmap == QStringLiteral("ItemON"));
        p.setFont(f);
        p.drawText(QRect(box.right() + 8, 0, width() - box.right() - 8, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (hasFocus()) {
        // A solid ring: the accent already says "chosen", and a dotted line is easy to miss.
        p.setPen(QPen(Palette::RingOnLight, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void TMarkerButton::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: step = 1; break;
    default: break;
    }
    if (step == 0 || !parentWidget() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    // The group is the markers of this panel that can be used, in reading order.
    QList<TMarkerButton*> group;
    for (TMarkerButton* m : parentWidget()->findChildren<TMarkerButton*>(Qt::FindDirectChildrenOnly))
        if (m->isEnabled() && !m->isHidden())
            group.append(m);
    std::sort(group.begin(), group.end(), [](const TMarkerButton* a, const TMarkerButton* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    const qsizetype next = group.indexOf(this) + step;
    if (next >= 0 && next < group.size()) {
        group.at(next)->setFocus(Qt::TabFocusReason);
        group.at(next)->click();
    }
    event->accept();
}

// --- TSwitch

TSwitch::TSwitch(const QString& name, int tag, QWidget* parent) : QCheckBox(parent) {
    NameControl(this, name, tag);
    setCursor(Qt::PointingHandCursor);
}

QSize TSwitch::sizeHint() const {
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
    const int h = qMin(hint.height() - 4, height() - 4);
    const int w = h * 2;
    const QRectF track((width() - w) / 2.0, (height() - h) / 2.0, w, h);
    QColor ground = isChecked() ? Palette::Accent : Palette::BarGround;
    if (!isEnabled())
        ground = ground.lighter(130);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(track, h / 2.0, h / 2.0);
    const qreal knob = h - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Palette::White);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        // Outside the track, dark against both the orange and the grey of it.
        p.setPen(QPen(Palette::RingOnLight, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), h / 2.0 + 2, h / 2.0 + 2);
    }
}

// --- TBusyIndicator

TBusyIndicator::TBusyIndicator(const QString& name, QWidget* parent) : QWidget(parent) {
    NameControl(this, name);
    FTimer.setInterval(40);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FAngle = (FAngle + 12) % 360;
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBusyIndicator::SetRunning(bool running) {
    if (running)
        FTimer.start();
    else
        FTimer.stop();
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
    p.drawArc(r, -FAngle * 16, 100 * 16);
}

// --- TTileButton

TTileButton::TTileButton(const QString& name, const QString& imageName, const QString& labelName,
                         const QString& picture, TArrangement arrangement, int pictureSide, QWidget* parent)
    : QPushButton(parent), FImage(new QLabel(this)), FCaption(new QLabel(this)), FSide(pictureSide) {
    NameControl(this, name);
    FImage->setObjectName(imageName);
    FCaption->setObjectName(labelName);
    InstallAccessibleParts();
    for (QLabel* l : {FImage, FCaption}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setFocusPolicy(Qt::NoFocus);
        l->setProperty("tilePart", true);
    }
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setFixedSize(pictureSide, pictureSide);
    FCaption->setWordWrap(true);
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
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}
