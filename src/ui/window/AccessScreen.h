// The access screen: a header (busy indicator, information, example test, language) and three rows,
// one per way of reaching the class server. Its rows keep the proportions they had when the
// window was first shown.
#pragma once

#include <QFrame>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBusyIndicator;
class TTileButton;
struct TTextTable;

class TAccessScreen : public QFrame {
    Q_OBJECT
public:
    explicit TAccessScreen(QWidget* parent = nullptr);

    void ApplyTexts(const TTextTable& t, int language);

    // Takes the heights of the header and of the first two rows as fractions of the screen's height.
    void TakeLayoutFractions();
    std::array<double, 3> LayoutFractions() const { return FFractions; }
    // The resize rule: the three heights follow their fractions, the training row fills the rest.
    void PanelAccessResize();

    // The code field selects "no teacher" before it takes the focus, so a typed code wins.
    void EditDocNewCanFocus();

    QFrame* RectangleHomeHeader;
    QFrame* RectangleLocal;
    QFrame* RectangleRemote;
    QFrame* RectangleTraining;
    TBusyIndicator* AniIndicatorWaitUpd;
    QPushButton* ButtonInfoAcc;
    QPushButton* ButtonProva;
    QPushButton* ButtonTest;
    QLabel* LabelIstruzExamp;
    QComboBox* ComboBoxLang;
    QLabel* LabelAppTitle;

    TTileButton* ButtonLocalAcc;
    TTileButton* ButtonRemoteAcc;
    TTileButton* ButtonTrainiAcc;
    QLabel* LabelFixLocalAcc;
    QLabel* LabelFixRemoteAcc;
    QLabel* LabelFixTrainiAcc;
    QLabel* LabelIstruzLocal;
    QLabel* LabelIstruzRemote;
    QLabel* LabelIstruzTraini;
    QLabel* LabelErrLocal;
    QLabel* LabelErrRemote;
    QLabel* LabelErrTraini;
    QLabel* LabelDocProfile;
    QComboBox* ComboBoxDocProfile;
    QLabel* LabelDocNew;
    QLineEdit* EditDocNew;

Q_SIGNALS:
    void AccessModeClicked(int tag);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Design heights at 700 pixels: header 70, school 180, teacher 270, training the rest.
    std::array<double, 3> FFractions{70.0 / 700.0, 180.0 / 700.0, 270.0 / 700.0};
};
