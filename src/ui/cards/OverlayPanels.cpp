/*
 * Builds the cards that are laid over other screens. TOverlayPanel stores each card's placement
 * and preferred width, reports the height it needs at a given width, and remembers which control
 * takes the keyboard first. On this base sit seven cards: confirm or skip, last-minute warning,
 * result, sending outcome, exam notice, information and QR scan. Each builds its widgets once in
 * its constructor, gets captions from ApplyTexts, and is filled by its Show calls; clicks leave as
 * signals. TDimOverlay is a mouse-transparent sibling that paints chosen parts of its parent with
 * their own background colour, faded in through a "level" property.
 */
#include "cards/OverlayPanels.h"

#include "look/Announce.h"
#include "look/Pictures.h"
#include "look/LookStyle.h"
#include "look/Style.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "base/ProgramLaunch.h"
#include "base/SharedState.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QGridLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

QLabel* NewLabel(const QString& name, QWidget* parent, bool wrap = true) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Wrapping is on by default; labels for numbers and pictures pass false.
    l->setWordWrap(wrap);
    return l;
}

QPushButton* NewButton(const QString& name, QWidget* parent, int tag = 0, bool secondary = false) {
    auto* b = new QPushButton(parent);
    NameControl(b, name, tag);
    // Marks the less prominent buttons (skip, cancel, close) through a dynamic property.
    b->setProperty("secondary", secondary);
    // Every card button is at least 120 by 44, whatever its caption.
    b->setMinimumSize(120, 44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* NewCloseButton(const QString& name, QWidget* parent) {
    // Icon only, with no text: the cards give it an accessible name and a tooltip in ApplyTexts.
    auto* b = new QPushButton(parent);
    NameControl(b, name);
    b->setProperty("flat", true);
    b->setIcon(PictureIcon(QStringLiteral("close")));
    b->setIconSize({24, 24});
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

TOverlayPanel::TOverlayPanel(const QString& name, TPlacement placement, int preferredWidth, QWidget* parent)
    : QFrame(parent), FPlacement(placement), FPreferredWidth(preferredWidth) {
    // Placement and preferred width are only stored here; SetSurface gives the card its look.
    setObjectName(name);
    SetSurface(this, TSurface::Card);
}

void TOverlayPanel::TakeKeyboard() {
    // Does nothing when no front control was set through SetKeyboardFront.
    if (FFront)
        FFront->setFocus(Qt::OtherFocusReason);
}

int TOverlayPanel::PreferredHeight(int width) const {
    // Without a layout, the widget's own size hint is all there is.
    if (!layout())
        return sizeHint().height();
    // A layout that wraps text answers for this exact width; otherwise its size hint stands. The
    // result never drops below the layout's minimum, so a label that needs 180 px at 620 px width
    // beats a minimum of 150.
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                : layout()->totalSizeHint().height();
    return qMax(h, layout()->totalMinimumSize().height());
}

// --- confirm or skip

TConfirmPanel::TConfirmPanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelConferma"), AboveNavBar, 620, parent) {
    MarkAsAlert(this);
    LabelTitConferma = NewLabel(QStringLiteral("LabelTitConferma"), this);
    LabelTitConferma->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelTitConferma, 1, true);
    LabelRispConferma = NewLabel(QStringLiteral("LabelRispConferma"), this);
    LabelRispConferma->setAlignment(Qt::AlignCenter);
    // Plain text, so a stored answer is shown literally and never read as markup.
    LabelRispConferma->setTextFormat(Qt::PlainText);
    // Hidden until ShowStoredAnswer has a non-empty line.
    LabelRispConferma->hide();
    // Tags 0, 1 and -1 stamp confirm, skip and cancel. The test flow's handler reads 0 as confirm,
    // -1 as back to the question and any other tag as skip.
    ButtonConferma = NewButton(QStringLiteral("ButtonConferma"), this, 0);
    ButtonConferma->setIcon(PictureIcon(QStringLiteral("confirm")));
    ButtonSalta = NewButton(QStringLiteral("ButtonSalta"), this, 1, true);
    ButtonSalta->setIcon(PictureIcon(QStringLiteral("skip")));
    ButtonAnnulla = NewButton(QStringLiteral("ButtonAnnulla"), this, -1, true);
    ButtonAnnulla->setIcon(PictureIcon(QStringLiteral("cancel")));
    connect(ButtonConferma, &QPushButton::clicked, this, &TConfirmPanel::Validated);
    connect(ButtonSalta, &QPushButton::clicked, this, &TConfirmPanel::Skipped);
    connect(ButtonAnnulla, &QPushButton::clicked, this, &TConfirmPanel::Cancelled);
    // TakeKeyboard puts the focus on confirm.
    SetKeyboardFront(ButtonConferma);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch(1);
    buttons->addWidget(ButtonConferma);
    buttons->addWidget(ButtonSalta);
    buttons->addWidget(ButtonAnnulla);
    buttons->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(16);
    v->addWidget(LabelTitConferma);
    v->addWidget(LabelRispConferma);
    v->addLayout(buttons);
}

void TConfirmPanel::ShowPrompt(const QString& prompt, bool cancelAllowed) {
    // Cancel is greyed rather than hidden, so the three buttons keep their places.
    ButtonAnnulla->setEnabled(cancelAllowed);
    LabelTitConferma->setText(prompt);
}

QString TConfirmPanel::Prompt() const {
    return LabelTitConferma->text();
}

void TConfirmPanel::ShowStoredAnswer(const QString& line) {
    LabelRispConferma->setText(line);
    // An empty line hides the answer row.
    LabelRispConferma->setVisible(!line.isEmpty());
    // The line also becomes confirm's accessible description, so a screen reader hears what will
    // be stored.
    ButtonConferma->setAccessibleDescription(line);
}

void TConfirmPanel::ApplyTexts(const TTextTable& t) {
    ButtonConferma->setText(t.CapValidate);
    ButtonConferma->setAccessibleName(t.CapValidate);
    ButtonSalta->setText(t.CapSkip);
    ButtonSalta->setAccessibleName(t.CapSkip);
    ButtonAnnulla->setText(t.CapCancel);
    ButtonAnnulla->setAccessibleName(t.CapCancel);
}

// --- last-minute warning

TWarningPanel::TWarningPanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelWarningGlo"), Centre, 560, parent) {
    MarkAsAlert(this);
    auto* icon = NewLabel(QStringLiteral("ImageWarnGlo"), this, false);
    icon->setAlignment(Qt::AlignCenter);
    SetLabelPicture(icon, QStringLiteral("warning"), {48, 48});
    LabelWarnGlo = NewLabel(QStringLiteral("LabelWarnGlo"), this);
    LabelWarnGlo->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelWarnGlo, 2, true);
    ButtonOKWarn = NewButton(QStringLiteral("ButtonOKWarn"), this);
    connect(ButtonOKWarn, &QPushButton::clicked, this, &TWarningPanel::Acknowledged);
    SetKeyboardFront(ButtonOKWarn);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(28, 22, 28, 22);
    v->setSpacing(16);
    v->addWidget(icon);
    v->addWidget(LabelWarnGlo);
    v->addWidget(ButtonOKWarn, 0, Qt::AlignHCenter);
}

void TWarningPanel::ApplyTexts(const TTextTable& t) {
    // The minutes filled in are fixed at "1", since this card is the last-minute warning.
    LabelWarnGlo->setText(DisplayText(FormatText(t.MsgTestEndsIn, {QStringLiteral("1")})));
    ButtonOKWarn->setText(t.CapOK);
    ButtonOKWarn->setAccessibleName(t.CapOK);
}

QString TWarningPanel::Message() const {
    return LabelWarnGlo->text();
}

// --- result

TResultPanel::TResultPanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelEsito"), ResultTop, 600, parent) {
    LabelFixEsito = NewLabel(QStringLiteral("LabelFixEsito"), this, false);
    LabelFixEsito->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelFixEsito, 6, true);
    SetFontColor(LabelFixEsito, Palette::Accent);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    // Pairs the addresses of each caption and value field with their object names, so one loop can
    // create every row.
    struct TLine {
        QLabel** Fix;
        const char* FixName;
        QLabel** Value;
        const char* ValueName;
    };
    const TLine lines[] = {{&LabelFixRS, "LabelFixRS", &LabelRS, "LabelRS"},
                           {&LabelFixRMTot, "LabelFixRMTot", &LabelRMTot, "LabelRMTot"},
                           {&LabelFixRMParz, "LabelFixRMParz", &LabelRMParz, "LabelRMParz"},
                           {&LabelFixCOMTot, "LabelFixCOMTot", &LabelCOMTot, "LabelCOMTot"},
                           {&LabelFixCOMParz, "LabelFixCOMParz", &LabelCOMParz, "LabelCOMParz"},
                           {&LabelFixSaltate, "LabelFixSaltate", &LabelSaltate, "LabelSaltate"},
                           {&LabelFixUscite, "LabelFixUscite", &LabelUscite, "LabelUscite"},
                           {&LabelFixTempoFuori, "LabelFixTempoFuori", &LabelTempoFuori, "LabelTempoFuori"}};
    int row = 0;
    for (const TLine& line : lines) {
        *line.Fix = NewLabel(QLatin1String(line.FixName), this);
        *line.Value = NewLabel(QLatin1String(line.ValueName), this, false);
        (*line.Value)->setText(QStringLiteral("##"));
        (*line.Value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SetFontDelta(*line.Value, 2, true);
        (*line.Fix)->setBuddy(*line.Value);
        grid->addWidget(*line.Fix, row, 0);
        grid->addWidget(*line.Value, row, 1);
        ++row;
    }
    // Column 0 takes the spare width, pushing the values to the right edge.
    grid->setColumnStretch(0, 1);
    // The skipped questions stand out in yellow.
    SetFontColor(LabelFixSaltate, Palette::Warning);
    SetFontColor(LabelSaltate, Palette::Warning);
    // The leave rows stay hidden until ShowLeaves; nothing here hides them again.
    for (QLabel* l : {LabelFixUscite, LabelUscite, LabelFixTempoFuori, LabelTempoFuori})
        l->hide();
    LabelRilevato = NewLabel(QStringLiteral("LabelRilevato"), this);
    LabelRilevato->setTextFormat(Qt::PlainText);
    LabelRilevato->setWordWrap(true);
    // Plain text in warning colour, hidden while there is nothing to report.
    SetFontColor(LabelRilevato, Palette::Warning);
    LabelRilevato->hide();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(28, 20, 28, 24);
    v->setSpacing(16);
    v->addWidget(LabelFixEsito);
    v->addLayout(grid);
    v->addWidget(LabelRilevato);
}

void TResultPanel::ApplyTexts(const TTextTable& t) {
    // Upper case follows the current locale's rules.
    LabelFixEsito->setText(QLocale().toUpper(t.CapResult));
    LabelFixRS->setText(t.CapResultSC);
    LabelFixRMTot->setText(t.CapResultMCTotal);
    LabelFixRMParz->setText(t.CapResultMCPartial);
    LabelFixCOMTot->setText(t.CapResultCOMTotal);
    LabelFixCOMParz->setText(t.CapResultCOMPartial);
    LabelFixSaltate->setText(t.CapResultSkipped);
    LabelFixUscite->setText(t.CapExamLeaveCount);
    LabelFixTempoFuori->setText(t.CapExamLeaveTime);
}

void TResultPanel::ShowResult(const TResultCounts& c) {
    // Each line reads "correct / count": 7 right of 10 single-choice questions gives "7 / 10".
    // Total and partial share the same count; skipped is a plain number.
    auto ratio = [](int n, int of) -> QString {
        return QString::number(n) + QStringLiteral(" / ") + QString::number(of);
    };
    LabelRS->setText(ratio(c.ScCorrect, c.ScCount));
    LabelRMTot->setText(ratio(c.McTotal, c.McCount));
    LabelRMParz->setText(ratio(c.McPartial, c.McCount));
    LabelCOMTot->setText(ratio(c.TxtTotal, c.TxtCount));
    LabelCOMParz->setText(ratio(c.TxtPartial, c.TxtCount));
    LabelSaltate->setText(QString::number(c.Skipped));
}

void TResultPanel::ShowNoticed(const QString& line) {
    LabelRilevato->setText(line);
    // An empty line hides the row.
    LabelRilevato->setVisible(!line.isEmpty());
}

void TResultPanel::ShowLeaves(const QString& count, const QString& timeAway) {
    LabelUscite->setText(count);
    LabelTempoFuori->setText(timeAway);
    for (QLabel* l : {LabelFixUscite, LabelUscite, LabelFixTempoFuori, LabelTempoFuori})
        l->show();
}

// --- sending outcome

TSendPanel::TSendPanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelEsitoInvio"), ResultBottom, 600, parent) {
    MarkAsAlert(this);
    AniIndicatorServer = new TBusyIndicator(QStringLiteral("AniIndicatorServer"), this);
    AniIndicatorServer->setFixedSize(36, 36);
    LabelEsitoInvio = NewLabel(QStringLiteral("LabelEsitoInvio"), this);
    LabelEsitoInvio->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelEsitoInvio, 1, true);
    ProgressBarRiinvio = new QProgressBar(this);
    ProgressBarRiinvio->setObjectName(QStringLiteral("ProgressBarRiinvio"));
    SetSurface(ProgressBarRiinvio, TSurface::Bar);
    ProgressBarRiinvio->setMaximumHeight(10);
    ProgressBarRiinvio->setTextVisible(false);
    // The range 0–2 counts send attempts: ShowSending resets to 0 and ShowSendAttempt(1) fills
    // half the bar.
    ProgressBarRiinvio->setRange(0, 2);
    ButtonInvia = NewButton(QStringLiteral("ButtonInvia"), this);
    ButtonInvia->setIcon(PictureIcon(QStringLiteral("send")));
    ButtonChiudi = NewButton(QStringLiteral("ButtonChiudi"), this, 0, true);
    ButtonChiudi->setIcon(PictureIcon(QStringLiteral("close")));
    connect(ButtonInvia, &QPushButton::clicked, this, &TSendPanel::ResendRequested);
    connect(ButtonChiudi, &QPushButton::clicked, this, &TSendPanel::CloseRequested);
    // Idle until the answers go.
    AniIndicatorServer->SetRunning(false);
    AniIndicatorServer->hide();
    ProgressBarRiinvio->hide();
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(AniIndicatorServer);
    top->addWidget(LabelEsitoInvio, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch(1);
    buttons->addWidget(ButtonInvia);
    buttons->addWidget(ButtonChiudi);
    buttons->addStretch(1);
    LabelUsciteInvio = NewLabel(QStringLiteral("LabelUsciteInvio"), this);
    LabelUsciteInvio->setAlignment(Qt::AlignCenter);
    LabelUsciteInvio->hide();
    LabelRilevatoInvio = NewLabel(QStringLiteral("LabelRilevatoInvio"), this);
    LabelRilevatoInvio->setAlignment(Qt::AlignCenter);
    LabelRilevatoInvio->setTextFormat(Qt::PlainText);
    LabelRilevatoInvio->setWordWrap(true);
    SetFontColor(LabelRilevatoInvio, Palette::Warning);
    LabelRilevatoInvio->hide();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 18);
    v->setSpacing(14);
    v->addLayout(top);
    v->addWidget(LabelUsciteInvio);
    v->addWidget(LabelRilevatoInvio);
    v->addWidget(ProgressBarRiinvio);
    v->addLayout(buttons);
}

void TSendPanel::ApplyTexts(const TTextTable& t) {
    ButtonInvia->setText(t.CapSend);
    ButtonInvia->setAccessibleName(t.CapSend);
    ButtonChiudi->setText(t.CapClose);
    ButtonChiudi->setAccessibleName(t.CapClose);
}

void TSendPanel::ShowSending(const QString& status, bool countAttempts) {
    // Both buttons go while the answers are on their way, so nothing can be pressed mid-send.
    ButtonInvia->hide();
    ButtonChiudi->hide();
    SetFontColor(LabelEsitoInvio, Palette::GreyOnDark);
    LabelEsitoInvio->setText(status);
    AniIndicatorServer->setEnabled(true);
    AniIndicatorServer->show();
    AniIndicatorServer->SetRunning(true);
    // The attempt bar appears only when attempts are counted; otherwise it keeps its last
    // visibility.
    if (countAttempts) {
        ProgressBarRiinvio->show();
        ProgressBarRiinvio->setValue(ProgressBarRiinvio->minimum());
    }
}

void TSendPanel::ShowSendAttempt(int attempt) {
    ProgressBarRiinvio->setValue(attempt);
}

void TSendPanel::ShowSendingOutcome(bool delivered, const QString& line) {
    // Delivered means white text and only Close. A failure gives warning colour and shows Send
    // again next to Close.
    SetFontColor(LabelEsitoInvio, delivered ? Palette::White : Palette::Warning);
    ButtonChiudi->show();
    ButtonInvia->setVisible(!delivered);
    LabelEsitoInvio->setText(line);
    // The spinner stops and is disabled along with hiding, so it neither draws nor ticks.
    AniIndicatorServer->SetRunning(false);
    AniIndicatorServer->hide();
    AniIndicatorServer->setEnabled(false);
    ProgressBarRiinvio->hide();
    // The outcome is spoken without waiting for the focus change below.
    AnnounceToReader(this, LabelEsitoInvio->text());
    // The keyboard, and a reader that says an alert as the focus enters it, go to what comes next.
    (delivered ? ButtonChiudi : ButtonInvia)->setFocus(Qt::OtherFocusReason);
}

void TSendPanel::ShowLeaves(const QString& line) {
    LabelUsciteInvio->setText(line);
    // Once shown, the leave line stays until the card itself goes.
    LabelUsciteInvio->show();
}

void TSendPanel::ShowNoticed(const QString& line) {
    LabelRilevatoInvio->setText(line);
    LabelRilevatoInvio->setVisible(!line.isEmpty());
}

// --- exam notice

TExamNoticePanel::TExamNoticePanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelAvviso"), Top, 640, parent) {
    MarkAsAlert(this);
    LabelAvviso = NewLabel(QStringLiteral("LabelAvviso"), this);
    LabelAvviso->setAlignment(Qt::AlignCenter);
    LabelAvviso->setTextFormat(Qt::PlainText);
    SetFontDelta(LabelAvviso, 1, true);
    ButtonOKAvviso = NewButton(QStringLiteral("ButtonOKAvviso"), this);
    // OK only hides the card; no signal leaves it.
    connect(ButtonOKAvviso, &QPushButton::clicked, this, &QWidget::hide);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(24, 14, 24, 14);
    h->setSpacing(16);
    h->addWidget(LabelAvviso, 1);
    h->addWidget(ButtonOKAvviso);
}

void TExamNoticePanel::ApplyTexts(const TTextTable& t) {
    ButtonOKAvviso->setText(t.CapOK);
    ButtonOKAvviso->setAccessibleName(t.CapOK);
}

void TExamNoticePanel::ShowNotice(const QString& text) {
    LabelAvviso->setText(text);
    show();
    // Raised above its siblings so it is not drawn under other cards.
    raise();
    // Announced, because the notice appears without taking the focus.
    AnnounceToReader(this, text);
}

// --- information

TInfoPanel::TInfoPanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelInfo"), Centre, 520, parent) {
    ImageBrand = new QPushButton(this);
    NameControl(ImageBrand, QStringLiteral("ImageBrand"));
    ImageBrand->setProperty("flat", true);
    ImageBrand->setIcon(PictureIcon(QStringLiteral("brand")));
    ImageBrand->setIconSize({96, 96});
    ImageBrand->setCursor(Qt::PointingHandCursor);
    LabelInfoComp = NewLabel(QStringLiteral("LabelInfoComp"), this);
    LabelInfoComp->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelInfoComp, 5, true);
    LabelVersion = NewLabel(QStringLiteral("LabelVersion"), this);
    LabelVersion->setAlignment(Qt::AlignCenter);
    LabelComments = NewLabel(QStringLiteral("LabelComments"), this);
    LabelComments->setAlignment(Qt::AlignCenter);
    LabelCopyright = NewLabel(QStringLiteral("LabelCopyright"), this);
    LabelCopyright->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelCopyright, -2);
    LabelAuthorLink = NewLabel(QStringLiteral("LabelAuthorLink"), this);
    LabelAuthorLink->setAlignment(Qt::AlignCenter);
    LabelAuthorLink->setTextFormat(Qt::PlainText);
    LabelAuthorLink->hide();
    ButtonChiudiInfo = NewCloseButton(QStringLiteral("ButtonChiudiInfo"), this);
    connect(ButtonChiudiInfo, &QPushButton::clicked, this, &TInfoPanel::CloseRequested);
    connect(ImageBrand, &QPushButton::clicked, this, &TInfoPanel::AuthorPageRequested);
    SetKeyboardFront(ButtonChiudiInfo);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 12, 24, 24);
    v->setSpacing(10);
    v->addWidget(ButtonChiudiInfo, 0, Qt::AlignRight);
    v->addWidget(ImageBrand, 0, Qt::AlignHCenter);
    v->addWidget(LabelInfoComp);
    v->addWidget(LabelVersion);
    v->addWidget(LabelComments);
    v->addWidget(LabelAuthorLink);
    v->addSpacing(8);
    v->addWidget(LabelCopyright);
}

void TInfoPanel::ApplyTexts(const TTextTable& t, const QString& versionLine) {
    LabelComments->setText(t.CapSoftwareFor);
    LabelInfoComp->setText(Shared().ProductName);
    LabelCopyright->setText(Shared().LegalCopyright);
    LabelVersion->setText(versionLine);
    ButtonChiudiInfo->setAccessibleName(t.CapClose);
    ButtonChiudiInfo->setToolTip(t.CapClose);
    // The brand opens the maker's web address: the address is what it does.
    const QString url = Shared().AuthorUrl.trimmed();
    // With no address, the product name serves as the brand button's accessible name.
    ImageBrand->setAccessibleName(url.isEmpty() ? Shared().ProductName : url);
    ImageBrand->setToolTip(url);
    // Exam mode opens nothing outside the client: the brand is off, and the card says why.
    const bool linksOff = !OutsideProgramsAllowed();
    ImageBrand->setEnabled(!linksOff);
    // The cursor goes back to an arrow, so a disabled brand does not look clickable.
    ImageBrand->setCursor(linksOff ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (linksOff) {
        // The explanation carries the address, so the student can still read it.
        const QString why = FormatText(t.MsgExamLinkOff, {url});
        LabelAuthorLink->setText(why);
        ImageBrand->setToolTip(why);
        ImageBrand->setAccessibleDescription(why);
    }
    // The explanation row shows only while links are off.
    LabelAuthorLink->setVisible(linksOff);
}

// --- QR scan

TQrPanel::TQrPanel(QWidget* parent) : TOverlayPanel(QStringLiteral("PanelQRCode"), Centre, 560, parent) {
    ButtonCloseQRScan = NewCloseButton(QStringLiteral("ButtonCloseQRScan"), this);
    connect(ButtonCloseQRScan, &QPushButton::clicked, this, &TQrPanel::CloseRequested);
    ImageQRCode = NewLabel(QStringLiteral("ImageQRCode"), this, false);
    ImageQRCode->setAlignment(Qt::AlignCenter);
    // A minimum of 480 by 360 keeps the camera view usable even when the card is narrow.
    ImageQRCode->setMinimumSize(480, 360);
    SetSurface(ImageQRCode, TSurface::CameraView);
    LabelScanQRCode = NewLabel(QStringLiteral("LabelScanQRCode"), this, false);
    LabelScanQRCode->setAlignment(Qt::AlignCenter);
    SetFontDelta(LabelScanQRCode, 1, true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 10, 20, 20);
    v->setSpacing(10);
    v->addWidget(ButtonCloseQRScan, 0, Qt::AlignRight);
    v->addWidget(ImageQRCode, 1);
    v->addWidget(LabelScanQRCode);
}

void TQrPanel::ApplyTexts(const TTextTable& t) {
    LabelScanQRCode->setText(t.CapScanQRCode);
    ButtonCloseQRScan->setAccessibleName(t.CapClose);
    ButtonCloseQRScan->setToolTip(t.CapClose);
}

void TQrPanel::ClearView(const QString& caption) {
    LabelScanQRCode->setText(caption);
    // Drops the last frame, so a reopened scan does not show an old picture.
    ImageQRCode->clear();
}

void TQrPanel::ShowFrame(const QImage& frame) {
    // Scaled to the screen's pixels, not the view's logical size: a dense screen would stretch the
    // smaller picture again, and the student aims the code at a blur.
    const qreal ratio = ImageQRCode->devicePixelRatioF();
    // Fast scaling keeps per-frame cost low. For example, a 480×360 view at ratio 2 gets a 960×720
    // pixmap that displays at 480×360 logical size.
    QPixmap shown = QPixmap::fromImage(frame.scaled(ImageQRCode->contentsRect().size() * ratio,
                                                    Qt::KeepAspectRatio, Qt::FastTransformation));
    shown.setDevicePixelRatio(ratio);
    ImageQRCode->setPixmap(shown);
}

QString TQrPanel::Caption() const {
    return LabelScanQRCode->text();
}

void TQrPanel::ShowCaption(const QString& caption) {
    LabelScanQRCode->setText(caption);
}

// --- TDimOverlay

TDimOverlay::TDimOverlay(QWidget* parent, const QList<QWidget*>& parts) : QWidget(parent) {
    setObjectName(QStringLiteral("DimOverlay"));
    // The veil never takes clicks, and it has no background of its own: only the veils it paints
    // show.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Hidden until a level above 0 arrives.
    hide();
    setGeometry(parent->rect());
    // Watching the parent lets a resize of the parent resize the overlay too.
    parent->installEventFilter(this);
    // Right above the highest child of the parent that holds a part.
    const QObjectList& siblings = parent->children();
    qsizetype highest = -1;
    for (QWidget* part : parts) {
        FParts.append(part);
        // An empty colour for now; TakeGrounds fills it when the veil first rises.
        FGrounds.append(QColor());
        // A part moves on screen when it or any of its holders moves or resizes.
        for (QWidget* w = part; w && w != parent; w = w->parentWidget()) {
            w->installEventFilter(this);
            // Only the parent's direct children count when finding the highest holder of a part.
            if (w->parentWidget() == parent)
                highest = std::max(highest, siblings.indexOf(w));
        }
    }
    // Sits just under the first widget above that holder, so cards higher up stay on top. With
    // children [A, B, C] and a part inside B, it goes under C; if nothing is above, it goes to the
    // top.
    for (qsizetype i = highest + 1; i < siblings.size(); ++i)
        if (auto* above = qobject_cast<QWidget*>(siblings.at(i)); above && above != this) {
            stackUnder(above);
            return;
        }
    raise();
}

void TDimOverlay::SetLevel(qreal level) {
    // Stops any running fade and jumps straight to the level.
    if (FFade)
        FFade->stop();
    ApplyLevel(level);
}

void TDimOverlay::FadeTo(qreal level, int msec) {
    if (FFade)
        FFade->stop();
    // Animates "level" from the current value to the target clamped into 0–1. Stopping the
    // previous fade first keeps two from fighting, and DeleteWhenStopped frees each animation when
    // it ends.
    auto* fade = new QPropertyAnimation(this, "level", this);
    fade->setObjectName(QStringLiteral("fade"));
    fade->setDuration(msec);
    fade->setStartValue(FLevel);
    fade->setEndValue(qBound<qreal>(0.0, level, 1.0));
    fade->setEasingCurve(QEasingCurve::Linear);
    FFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TDimOverlay::ApplyLevel(qreal level) {
    // The level is clamped into 0–1, and an unchanged value returns early.
    level = qBound<qreal>(0.0, level, 1.0);
    if (level == FLevel)
        return;
    // Colours are sampled only on the rise from 0, so they show the parts before any veil covers
    // them.
    if (FLevel == 0)
        TakeGrounds();
    FLevel = level;
    // At 0 the overlay hides and stops painting.
    setVisible(level > 0);
    update();
}

// The colour behind each part, taken once as the veil comes: the window's own background, then each
// holder of the part drawn over it without its children, at the middle of the part.
void TDimOverlay::TakeGrounds() {
    for (qsizetype i = 0; i < FParts.size(); ++i) {
        QWidget* part = FParts.at(i);
        if (!part)
            continue;
        QList<QWidget*> holders;
        // Holders are collected from the window down, outermost first, so inner holders paint over
        // outer ones.
        for (QWidget* w = part->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            holders.prepend(w);
        QImage dot(1, 1, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        {
            QPainter painter(&dot);
            const QPoint middle = part->rect().center();
            // Each holder renders only the one pixel at the part's middle, mapped into its own
            // coordinates, onto the single pixel of dot.
            for (QWidget* w : holders)
                w->render(&painter, QPoint(), QRegion(QRect(part->mapTo(w, middle), QSize(1, 1))),
                          w->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        }
        // If nothing painted, the colour stays transparent and that part's veil is invisible.
        FGrounds[i] = dot.pixelColor(0, 0);
    }
}

QRect TDimOverlay::PartRect(const QWidget* part) const {
    // The part's origin is mapped into the parent's coordinates, where the overlay lies.
    return QRect(part->mapTo(parentWidget(), QPoint(0, 0)), part->size());
}

void TDimOverlay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (qsizetype i = 0; i < FParts.size(); ++i) {
        const QWidget* part = FParts.at(i);
        // Parts that are gone, or hidden within the parent, get no veil.
        if (!part || !part->isVisibleTo(parentWidget()))
            continue;
        const QRect r = PartRect(part).intersected(event->rect());
        if (r.isEmpty())
            continue;
        QColor veil = FGrounds.at(i);
        // Veil alpha is level times the ground's alpha: level 0.5 over an opaque ground gives
        // alpha 0.5, so the part fades toward its own background.
        veil.setAlphaF(float(FLevel * veil.alphaF()));
        painter.fillRect(r, veil);
    }
}

bool TDimOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        // A resize of the parent resizes the overlay, then falls through to repaint.
        if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // Moves, shows and hides of parts or their holders repaint only while the veil is visible.
        if (isVisible())
            update();
        break;
    default:
        break;
    }
    // Events are never swallowed; every watched widget still gets them.
    return QWidget::eventFilter(watched, event);
}
