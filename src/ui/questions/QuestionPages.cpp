/*
 * Builds the parts the question pages share: the look of a row by its state (0 not in use, 1 not
 * chosen, 2 chosen), text preparation, a scroll box around a text, and that box's hover zoom.
 * NewTextBox wraps a text control in a box that ignores the resizes it makes itself. TTextZoom
 * watches the box's Enter and Leave events and drives a height animation. TQuestionPage keeps one
 * zoom per box and reads the kind and index of a test position. Leave restores nothing until an
 * Enter has saved a height.
 */
#include "questions/QuestionPages.h"

#include "look/Style.h"
#include "look/Widgets.h"
#include "content/DisplayMarkup.h"
#include "content/TestModel.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QVariantAnimation>

// --- QuestionLook

namespace QuestionLook {

QString FrameStyle(int index) {
    static const char* const styles[] = {"framedscrollboxInvis", "framedscrollboxUnsel", "framedscrollboxSel"};
    // An index out of range is clamped, not rejected: 5 gives the chosen style, -1 the invisible
    // one.
    return QLatin1String(styles[qBound(0, index, 2)]);
}

QString MarkerBitmap(int index) {
    static const char* const bitmaps[] = {"ItemBlind", "ItemOFF", "ItemON"};
    return QLatin1String(bitmaps[qBound(0, index, 2)]);
}

QColor CaptionColor(int index) {
    switch (qBound(0, index, 2)) {
    case 0: return Palette::Transparent;
    case 1: return Palette::Unselected;
    default: return Palette::AccentText;
    }
}

QString PrepareText(const QString& text, TPictureStore& store) {
    return PrepareDisplayText(text, store);
}

QString PrepareItemText(const QString& text, TPictureStore& store) {
    return PrepareItemDisplayText(text, store);
}

QString PlainTextOf(const QString& markup) {
    // Display markup becomes rich text and is parsed as HTML. The object replacement characters
    // left by pictures are then dropped, and simplified() collapses blanks, so "a\n  b" reads "a
    // b".
    QString text = QTextDocumentFragment::fromHtml(DisplayMarkupToRichText(markup)).toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text.simplified();
}

void SetGroupTabStop(const QList<TMarkerButton*>& group) {
    TMarkerButton* stop = nullptr;
    // The last enabled checked marker wins. If none is checked, the second loop takes the first
    // enabled one. If none is enabled, every marker gets ClickFocus and Tab skips the group.
    for (TMarkerButton* m : group)
        if (m->isChecked() && m->isEnabled())
            stop = m;
    for (TMarkerButton* m : group)
        if (!stop && m->isEnabled())
            stop = m;
    for (TMarkerButton* m : group)
        m->setFocusPolicy(m == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace QuestionLook

// --- NewTextBox

namespace {
// A text just taller than its box once the scroll bar takes its width, and no taller without it,
// would have the box show and hide the bar for ever, resizing the text from inside its own resize.
// The box's answer to a resize it makes itself is the one it is already giving.
class TTextBox : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget() || event->type() != QEvent::Resize)
            return QScrollArea::eventFilter(watched, event);
        // A resize raised while this box is already handling one goes no further, so a scroll bar
        // shown or hidden by the layout cannot start the layout again.
        if (FSizing)
            return false;
        FSizing = true;
        const bool done = QScrollArea::eventFilter(watched, event);
        FSizing = false;
        return done;
    }

private:
    bool FSizing = false;
};
} // namespace

QScrollArea* NewTextBox(const QString& boxName, THtmlText** text, const QString& textName, int tag,
                        QWidget* parent) {
    auto* box = new TTextBox(parent);
    NameControl(box, boxName, tag);
    // The box sizes the text to the viewport's width; the text's height sets what scrolls.
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFrameShape(QFrame::NoFrame);
    // The text inside takes the keyboard; the box only scrolls.
    box->setFocusPolicy(Qt::NoFocus);
    box->viewport()->setAutoFillBackground(false);
    *text = new THtmlText(textName);
    (*text)->SetScrollsWithBox(true);
    box->setWidget(*text);
    SetStyleName(box, QStringLiteral("framedscrollboxUnsel"));
    return box;
}

// --- TTextZoom

TTextZoom::TTextZoom(QWidget* box, THtmlText* text, const QList<QWidget*>& raiseAlso, TMode mode, QObject* parent)
    : QObject(parent), FBox(box), FText(text), FRaiseAlso(raiseAlso), FMode(mode),
      FAnimation(new QVariantAnimation(this)) {
    FAnimation->setDuration(DurationMs);
    FAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(FAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& height) { FBox->resize(FBox->width(), height.toInt()); });
    // The filter passes every event on, so the box still gets its own Enter and Leave.
    box->installEventFilter(this);
}

bool TTextZoom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FBox) {
        if (event->type() == QEvent::Enter)
            Enter();
        else if (event->type() == QEvent::Leave)
            Leave();
    }
    return QObject::eventFilter(watched, event);
}

void TTextZoom::Enter() {
    FAnimation->stop();
    // The height is saved before any growth, in both modes, so Leave returns to the height the box
    // had on entry.
    FSavedHeight = FBox->height();
    if (FMode == BackOnLeave)
        return;
    FBox->raise();
    for (QWidget* w : FRaiseAlso)
        w->raise();
    const int textHeight = FText->TextHeight();
    if (textHeight <= FBox->height())
        return;
    auto* area = qobject_cast<QAbstractScrollArea*>(FBox);
    // Padding is the box's height minus its viewport's height. With a box of 200, a viewport of
    // 180 and a text of 300, the target is 320.
    const int padding = area ? FBox->height() - area->viewport()->height() : 0;
    int target = textHeight + padding;
    // A child is cut off at its parent's edge: the box grows no further than that.
    if (const QWidget* parent = FBox->parentWidget())
        target = qMin(target, parent->height() - FBox->y());
    if (target > FBox->height())
        AnimateTo(target);
}

void TTextZoom::Leave() {
    // Before the first Enter the saved height is -1, and leaving changes nothing.
    if (FSavedHeight < 0)
        return;
    FAnimation->stop();
    if (FMode == BackOnLeave)
        AnimateTo(FSavedHeight);
    else
        FBox->resize(FBox->width(), FSavedHeight);
}

void TTextZoom::AnimateTo(int height) {
    // The animation starts from the current height, so an interrupted grow turns back from where
    // it stopped.
    FAnimation->setStartValue(FBox->height());
    FAnimation->setEndValue(height);
    FAnimation->start();
}

// --- TQuestionPage

TTextZoom* TQuestionPage::Zoom(const QWidget* box) const {
    for (TTextZoom* z : FZooms)
        if (z->Box() == box)
            return z;
    return nullptr;
}

TTextZoom* TQuestionPage::AddZoom(QWidget* box, THtmlText* text, const QList<QWidget*>& raiseAlso,
                                  TTextZoom::TMode mode) {
    auto* zoom = new TTextZoom(box, text, raiseAlso, mode, this);
    FZooms.append(zoom);
    return zoom;
}

int TQuestionPage::KindAt(const TTestModel& model, int k) {
    // Test positions run from 1 to MaxQuestions; any other k gives -1.
    return k >= 1 && k <= MaxQuestions ? model.QuestionOrder[k].Kind : -1;
}

int TQuestionPage::IndexAt(const TTestModel& model, int k) {
    if (k < 1 || k > MaxQuestions)
        return -1;
    const int i = model.QuestionOrder[k].Index;
    // An index above MaxQuestions gives -1.
    return i <= MaxQuestions ? i : -1;
}
