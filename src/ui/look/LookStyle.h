// The window's look, drawn by a style over Fusion: buttons by kind, fields, slim bars, tooltips and
// the grounds and borders of the window's surfaces. A surface takes its look from the role its code
// gives it where it is made (SetSurface), never from its object name: a renamed control keeps its look.
#pragma once

#include <QColor>
#include <QProxyStyle>

class QWidget;

// What a part of the window is, as far as its look goes.
enum class TSurface {
    None,
    Backdrop,         // the dark ground of the access screen and the welcome panel: a vertical gradient
    TitleBar,         // the access screen's title bar, an accent line under it
    AccessCard,       // a row of the access screen
    WelcomePanel,     // the welcome panel
    Menu,             // the welcome panel's side menu
    Card,             // a card over the screens, an accent line on top
    InfoBar,          // the test screen's header, an accent line under it
    InstructionStrip, // the instruction line, an accent line on its left
    NavBar,           // the test screen's navigation bar
    PictureFrame,     // the question's picture
    QuestionStrip,    // the row of question cells
    OrderingGrid,     // the rows the student orders
    OrderNumber,      // a number beside an ordering row
    KeySheet,         // the sheet of keys over the question
    KeywordColumn,    // the column of keyword fields
    Box,              // a message or input box
    CameraView,       // the QR view's picture
    WaitPanel,        // the update check's wait panel
    Bar,              // a slim progress bar: accent on its grey
};

// Gives a widget its surface role: its ground and border as the style paints them, and the colours
// of its text (and so its children's) through its palette. Called once, where the widget is made.
void SetSurface(QWidget* widget, TSurface surface);
TSurface SurfaceOf(const QWidget* widget);
// The nearest surface at or above the widget (None on the light test screen).
TSurface SurfaceUnder(const QWidget* widget);
// The solid colour the text of a surface stands on (for a gradient or a translucent card, the
// colour the contrast table checks against), and its text colour.
QColor SurfaceGround(TSurface surface);
QColor SurfaceInk(TSurface surface);

// What the style draws a control with, for the control as it stands: the focus ring of a button, a
// field, the strip, the ordering grid or the key sheet; a button's ground (transparent for a flat
// one: its surface shows) and its caption.
QColor RingColour(const QWidget* control);
QColor ButtonGround(const QWidget* button);
QColor ButtonInk(const QWidget* button);

// Installs the look for the whole program, once: the style, and the window's light ground and ink.
void InstallLook();

class TLookStyle : public QProxyStyle {
    Q_OBJECT
  public:
    TLookStyle();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

  private:
    // Draws the scroll bars of the scroll areas (see ClassicScrollBar).
    QStyle* FClassic;
};
