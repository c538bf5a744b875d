// The test screen: header strip, question strip, instruction line, the question pages, the
// navigation bar with time and answer button, and the question's picture in the bottom-right corner.
#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVariantAnimation;
class TPageCOM;
class TPageEI;
class TPageORD;
class TPageVF;
struct TTextTable;

class TTestScreen : public QFrame {
    Q_OBJECT
public:
    explicit TTestScreen(QWidget* parent = nullptr);

    void ApplyTexts(const TTextTable& t, int language);
    // The window's sheet, taken when a part of the screen is first shown or the background over
    // it is hidden (see ApplyWindowStyle).
    void ApplyStyle();

    // The time controls as a test opens: shown only when timed, captioned for the timing mode.
    void ShowTimingControls(bool timed, bool wholeTestTimed);
    // The question strip: shown, and enabled only when the test allows free navigation.
    void ShowQuestionStrip(bool freeNavigation);
    // The picture panel back to its square: side = navigation bar height, at the right end, level
    // with the bar's top.
    void PlacePictureSquare();

    QFrame* LayoutTestInfo;
    QLabel* LabelMateria;
    QLabel* LabelNomeDoc;
    QLabel* LabelNomeStu;
    QLabel* LabelClasse;
    QLabel* ImageConn;
    QPushButton* ButtonMobileChiudi;
    QTableWidget* TMSFMXGridDomande;
    QFrame* PanelTextIstruz;
    QLabel* ImageTextIstruz;
    QLabel* StaticTextIstruz;
    QStackedWidget* PageControlDomande;
    TPageEI* TabSheetEI;
    TPageVF* TabSheetVF;
    TPageORD* TabSheetORD;
    TPageCOM* TabSheetCOM;
    QFrame* PanelNav;
    QLabel* LabelFissoTempo;
    QLabel* LabelTempo;
    QProgressBar* TMSFMXLEDBarTempo;
    QPushButton* BitBtnRispondi;
    QVariantAnimation* ColorAnimationTempo;
    QFrame* PanelIMG;
    QLabel* ImageIMG;

    // The connection picture of the header: 0 DISCONN, 1 CONN.
    void ShowConnPicture(int index);
    int ConnPictureIndex() const { return FConnPicture; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FConnPicture = 0;
};
