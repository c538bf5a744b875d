// Controls the window needs beyond Qt's own: rich question texts, answer markers with named
// bitmaps, on/off switches, a busy indicator, picture tiles captioned by a separate label.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>

#include "content/PictureStore.h"

class QScrollArea;

// A text control that shows the question markup: rich text, equation pictures by name. In a scroll
// box it takes the whole height of its text and the box scrolls; on its own it scrolls itself.
class THtmlText : public QTextBrowser {
    Q_OBJECT
public:
    explicit THtmlText(const QString& name, QWidget* parent = nullptr);

    // Shows prepared display markup; the pictures it names are taken from the store as it is now.
    void SetMarkup(const QString& markup, const TPictureStore* store = nullptr);
    const QString& Markup() const { return FMarkup; }
    // The text as a screen reader says it: no tags, no pictures, blanks collapsed.
    QString PlainText() const;

    // Inside a scroll box: no scroll bars of its own, height for width from the document.
    void SetScrollsWithBox(bool inBox);
    // On its own: the height the layout gives it follows the text up to this bound.
    void SetMaxTextHeight(int height);
    // The height the whole text needs at the current width.
    int TextHeight() const;
    // A short text stands in the middle of the control's height (cells of a column).
    void SetCentredVertically(bool centred);
    // Equation pictures at this multiple of their own size (the question area's zoom), drawn sharp.
    void SetPictureZoom(qreal zoom);
    qreal PictureZoom() const { return FPictureZoom; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int DocumentHeight(int width) const;
    void UpdateCentre();
    QScrollArea* Box() const;
    void TellBox();

    QString FMarkup;
    TPictureStore FPictures;
    // Heights of the text at widths other than the shown one, by text width, with the font they hold for.
    mutable QHash<int, std::pair<QFont, int>> FHeights;
    bool FInBox = false;
    bool FCentred = false;
    int FMaxTextHeight = QWIDGETSIZE_MAX;
    qreal FPictureZoom = 1.0;
};

// A choice marker that shows one of the named bitmaps "ItemON", "ItemOFF", "ItemBlind" and a
// caption in a colour set by program. Checking is left to the program (no auto-exclusion); a click
// only reports itself.
class TMarkerButton : public QRadioButton {
    Q_OBJECT
public:
    TMarkerButton(const QString& name, const QString& caption, int tag, QWidget* parent = nullptr);

    void SetMarkerBitmap(const QString& bitmapName);
    QString MarkerBitmap() const { return FBitmap; }
    void SetCaptionColor(const QColor& color);
    QColor CaptionColor() const { return FCaptionColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    // A click does not check or clear by itself: the page decides (a chosen marker stays chosen).
    void nextCheckState() override {}
    // Arrow keys move to the previous or next marker of the same panel and choose it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FBitmap = QStringLiteral("ItemOFF");
    QColor FCaptionColor;
};

// An on/off switch (several answers).
class TSwitch : public QCheckBox {
    Q_OBJECT
public:
    TSwitch(const QString& name, int tag, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

// A spinning arc shown while the program waits on the network.
class TBusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TBusyIndicator(const QString& name, QWidget* parent = nullptr);
    void SetRunning(bool running);
    bool IsRunning() const { return FTimer.isActive(); }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer FTimer;
    int FAngle = 0;
};

// A button whose caption is a separate label beside or under its picture. The label and the
// picture pass clicks on to the button; the button speaks the label's text.
class TTileButton : public QPushButton {
    Q_OBJECT
public:
    enum TArrangement { PictureLeft, PictureAbove };
    TTileButton(const QString& name, const QString& imageName, const QString& labelName, const QString& picture,
                TArrangement arrangement, int pictureSide, QWidget* parent = nullptr);

    QLabel* Image() const { return FImage; }
    QLabel* Caption() const { return FCaption; }
    // Sets the label's text and the button's accessible name together.
    void SetCaption(const QString& text);
    void SetPicture(const QString& picture);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return sizePolicy().hasHeightForWidth(); }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* FImage;
    QLabel* FCaption;
    int FSide;
};

// Sets objectName, accessible name and a dynamic "Tag", as the window's controls carry them.
void NameControl(QWidget* widget, const QString& name, int tag = 0);
int TagOf(const QObject* control);
// A picture for a label at the widget's pixel ratio.
void SetLabelPicture(QLabel* label, const QString& picture, QSize size);
