// Panels that lie over the screens as dark cards with white text: confirm or skip, last-minute
// warning, result, sending outcome, program information and the QR scan view.
#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>

#include <array>

class QGridLayout;
class QImage;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class TBusyIndicator;
struct TTextTable;

class TOverlayPanel : public QFrame {
    Q_OBJECT
public:
    // Where the window puts the card.
    enum TPlacement { Centre, AboveNavBar, ResultTop, ResultBottom, Top };
    TOverlayPanel(const QString& name, TPlacement placement, int preferredWidth, QWidget* parent);
    TPlacement Placement() const { return FPlacement; }
    int PreferredWidth() const { return FPreferredWidth; }
    // The card's height for a width (its content decides).
    int PreferredHeight(int width) const;
    // Gives the keyboard to the card's front control, the one that speaks first.
    void TakeKeyboard();

protected:
    void SetKeyboardFront(QWidget* front) { FFront = front; }

private:
    TPlacement FPlacement;
    int FPreferredWidth;
    QWidget* FFront = nullptr;
};

// Confirm or skip the question (Tags: confirm 0, skip 1, cancel -1).
class TConfirmPanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TConfirmPanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t);
    // The question the card asks; cancel is offered only while time is left.
    void ShowPrompt(const QString& prompt, bool cancelAllowed);
    QString Prompt() const;
    // The answer Validate stores, in a line of its own and said with the button; none: no line.
    void ShowStoredAnswer(const QString& line);

Q_SIGNALS:
    void Validated();
    void Skipped();
    void Cancelled();

private:
    QLabel* LabelTitConferma;
    QLabel* LabelRispConferma;
    QPushButton* ButtonConferma;
    QPushButton* ButtonSalta;
    QPushButton* ButtonAnnulla;
};

// The last minute of a test timed as a whole.
class TWarningPanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TWarningPanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t);
    QString Message() const;

Q_SIGNALS:
    // The student read it (OK).
    void Acknowledged();

private:
    QLabel* LabelWarnGlo;
    QPushButton* ButtonOKWarn;
};

// The counters the result card shows, each family out of its number of questions.
struct TResultCounts {
    int ScCorrect = 0, ScCount = 0;
    int McTotal = 0, McPartial = 0, McCount = 0;
    int TxtTotal = 0, TxtPartial = 0, TxtCount = 0;
    int Skipped = 0;
};

// The result summary: one caption and one value per line.
class TResultPanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TResultPanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t);
    void ShowResult(const TResultCounts& counts);
    // Exam mode only: how often and how long the student left the test window.
    void ShowLeaves(const QString& count, const QString& timeAway);
    // Exam mode only: what else was noticed ("Noticed: 2 screens"); hidden when empty.
    void ShowNoticed(const QString& line);
    QLabel* NoticedLabel() const { return LabelRilevato; }

private:
    QLabel* LabelFixEsito;
    QLabel* LabelFixRS;
    QLabel* LabelRS;
    QLabel* LabelFixRMTot;
    QLabel* LabelRMTot;
    QLabel* LabelFixRMParz;
    QLabel* LabelRMParz;
    QLabel* LabelFixCOMTot;
    QLabel* LabelCOMTot;
    QLabel* LabelFixCOMParz;
    QLabel* LabelCOMParz;
    QLabel* LabelFixSaltate;
    QLabel* LabelSaltate;
    QLabel* LabelFixUscite;
    QLabel* LabelUscite;
    QLabel* LabelFixTempoFuori;
    QLabel* LabelTempoFuori;
    QLabel* LabelRilevato;
};

// The outcome of sending the answers, with resend and close.
class TSendPanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TSendPanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t);
    // The answers on their way: the status line and the turning indicator, no buttons; a resend also
    // counts its attempts from the start.
    void ShowSending(const QString& status, bool countAttempts);
    void ShowSendAttempt(int attempt);
    // Delivered or not: the outcome line (said to a reader), close, and resend when not delivered.
    void ShowSendingOutcome(bool delivered, const QString& line);
    // Exam mode only: the line with the leaves of the test window.
    void ShowLeaves(const QString& line);
    // Exam mode only: what else was noticed; hidden when empty.
    void ShowNoticed(const QString& line);
    QLabel* NoticedLabel() const { return LabelRilevatoInvio; }

Q_SIGNALS:
    void ResendRequested();
    void CloseRequested();

private:
    QLabel* LabelEsitoInvio;
    TBusyIndicator* AniIndicatorServer;
    QProgressBar* ProgressBarRiinvio;
    QPushButton* ButtonInvia;
    QPushButton* ButtonChiudi;
    QLabel* LabelUsciteInvio;
    QLabel* LabelRilevatoInvio;
};

// Exam mode: what the student is told at the top of the window, over the test, without stopping it
// (a close refused, the time the window was left).
class TExamNoticePanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TExamNoticePanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t);
    // Shows the text and says it to a screen reader.
    void ShowNotice(const QString& text);

private:
    QLabel* LabelAvviso;
    QPushButton* ButtonOKAvviso;
};

// What the program is: brand, name, version, purpose, copyright.
class TInfoPanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TInfoPanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t, const QString& versionLine);

Q_SIGNALS:
    void CloseRequested();
    // The brand was pressed: the maker's web page.
    void AuthorPageRequested();

private:
    QPushButton* ImageBrand;
    QLabel* LabelInfoComp;
    QLabel* LabelVersion;
    QLabel* LabelComments;
    QLabel* LabelCopyright;
    // Exam mode: the maker's address as text, and why the brand opens nothing.
    QLabel* LabelAuthorLink;
    QPushButton* ButtonChiudiInfo;
};

// The camera view of the QR scan.
class TQrPanel : public TOverlayPanel {
    Q_OBJECT
public:
    explicit TQrPanel(QWidget* parent);
    void ApplyTexts(const TTextTable& t);
    // A new scan: the caption alone and no picture.
    void ClearView(const QString& caption);
    // A camera frame, scaled to the view.
    void ShowFrame(const QImage& frame);
    QString Caption() const;
    void ShowCaption(const QString& caption);

Q_SIGNALS:
    void CloseRequested();

private:
    QLabel* ImageQRCode;
    QLabel* LabelScanQRCode;
    QPushButton* ButtonCloseQRScan;
};

// A veil laid over some parts of a screen while a card is open. Each part is covered with the ground
// behind it at the veil's level, which looks exactly as the part drawn at (1 - level) opacity; a
// repaint under it then costs one translucent fill instead of drawing the whole part off screen.
// It covers its parent, takes no input and is hidden at level 0.
class TDimOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal level READ Level WRITE ApplyLevel)
public:
    // The parts lie inside parent; the veil is stacked right above the highest of them, so what the
    // parent shows above them (pictures, sheets) stays clear.
    TDimOverlay(QWidget* parent, const QList<QWidget*>& parts);
    qreal Level() const { return FLevel; }
    // Stops a fade under way.
    void SetLevel(qreal level);
    // A linear fade from the level now (an animation named "fade", a child of the veil).
    void FadeTo(qreal level, int msec);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The level itself, as the fade sets it.
    void ApplyLevel(qreal level);
    void TakeGrounds();
    QRect PartRect(const QWidget* part) const;

    QList<QPointer<QWidget>> FParts;
    QList<QColor> FGrounds;
    qreal FLevel = 0;
    QPointer<QPropertyAnimation> FFade;
};
