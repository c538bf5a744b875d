// The access screen: a header (busy indicator, information, example test, language) and three rows,
// one per way of reaching the class server. Its rows keep the proportions they had when the
// window was first shown.
#pragma once

#include <QFrame>
#include <QStringList>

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

    // The busy indicator while the program waits (a teacher look-up, a connection).
    void ShowBusy(bool busy);
    // The example test is offered while no class server is connected.
    void SetExampleTestAvailable(bool available);
    // The ways in (school, teacher, example test), off while a teacher look-up runs.
    void SetAccessChoicesEnabled(bool enabled);

    // The error line of each row; an empty text empties it.
    void ClearErrors();
    void ShowLocalError(const QString& text);
    void ShowRemoteError(const QString& text);
    void ShowTrainingError(const QString& text);
    // The look-up service's own words under the teacher row: plain text, never markup.
    void ShowLookUpError(const QString& text);

    // The teacher list, its first entry "choose a teacher"; it stays off until it is given. The
    // chosen entry stays where it was.
    void SetTeacherProfiles(const QStringList& items);
    // The first entry in the language in force, chosen again; false while the list is off or empty.
    bool RenameNoTeacherEntry(const QString& caption);
    // The chosen entry (0: no teacher) and the code typed beside it.
    int ChosenTeacher() const;
    QString TypedTeacherCode() const;

    // The language selector's item (see LanguageOfItem); choosing one signals LanguageChosen.
    int SelectedLanguageItem() const;
    void SelectLanguageItem(int item);

    // The header's "TEST" button is not for students: the window hides it when first shown.
    void HideTestButton();

Q_SIGNALS:
    // Tag 0 school, 1 teacher, 2 training.
    void AccessModeClicked(int tag);
    void ExampleTestRequested();
    void InfoRequested();
    void LanguageChosen();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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

    // Design heights at 700 pixels: header 70, school 180, teacher 270, training the rest.
    std::array<double, 3> FFractions{70.0 / 700.0, 180.0 / 700.0, 270.0 / 700.0};
};
