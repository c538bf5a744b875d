/*
 * Builds the access screen: a header bar and three access rows (school, teacher, training), placed
 * by hand as children of one frame, with no top-level layout. The constructor creates every widget
 * and wires it to the screen's signals. Each access tile emits AccessModeClicked with its tag 0, 1
 * or 2; the header buttons emit ExampleTestRequested and InfoRequested; the language selector
 * emits LanguageChosen. PanelAccessResize sizes the header and rows from FFractions and runs again
 * on every resize and after ApplyTexts. The owning window fills in texts and teacher profiles,
 * then reads back ChosenTeacher and TypedTeacherCode.
 */
#include "window/AccessScreen.h"

#include "look/Pictures.h"
#include "look/Style.h"
#include "look/LookStyle.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "base/SharedState.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Vertical gap below the header and between rows; it also leaves a gap under the training row.
constexpr int RowGap = 10;
// Left and right inset of the rows, and the header layout's side margins.
constexpr int SideMargin = 18;
constexpr int TileWidth = 250;

// Wrapping is on by default; the header labels pass false so they stay on one line, which the
// width test in PanelAccessResize relies on.
QLabel* NewLabel(const QString& name, QWidget* parent, bool wrap = true) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

QFrame* NewRow(const QString& name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}

} // namespace

TAccessScreen::TAccessScreen(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelAccess"));

    // Header: title on the left; example test, busy indicator, language and information on the right.
    RectangleHomeHeader = NewRow(QStringLiteral("RectangleHomeHeader"), this);
    SetSurface(RectangleHomeHeader, TSurface::TitleBar);
    LabelAppTitle = NewLabel(QStringLiteral("LabelAppTitle"), RectangleHomeHeader, false);
    SetFontDelta(LabelAppTitle, 4, true);
    AniIndicatorWaitUpd = new TBusyIndicator(QStringLiteral("AniIndicatorWaitUpd"), RectangleHomeHeader);
    AniIndicatorWaitUpd->setFixedSize(34, 34);
    // Out of sight until the first wait (it starts stopped), but keeping its place in the header.
    SetOpacity(AniIndicatorWaitUpd, 0.0);
    LabelIstruzExamp = NewLabel(QStringLiteral("LabelIstruzExamp"), RectangleHomeHeader, false);
    SetFontColor(LabelIstruzExamp, Palette::LightGrey);
    ButtonProva = new QPushButton(RectangleHomeHeader);
    NameControl(ButtonProva, QStringLiteral("ButtonProva"));
    ButtonProva->setIcon(PictureIcon(QStringLiteral("example")));
    ButtonProva->setIconSize({20, 20});
    ButtonProva->setCursor(Qt::PointingHandCursor);
    ButtonTest = new QPushButton(QStringLiteral("TEST"), RectangleHomeHeader);
    NameControl(ButtonTest, QStringLiteral("ButtonTest"));
    ButtonTest->setProperty("secondary", true);
    ComboBoxLang = new QComboBox(RectangleHomeHeader);
    NameControl(ComboBoxLang, QStringLiteral("ComboBoxLang"));
    ComboBoxLang->setIconSize({30, 20});
    // Three visible items means the popup shows all three languages without scrolling.
    ComboBoxLang->setMaxVisibleItems(3);
    ComboBoxLang->setCursor(Qt::PointingHandCursor);
    struct TLanguageItem {
        const char16_t* Caption;
        const char* Flag;
        const char* Name;
    };
    // The order fixes the item indices that SelectedLanguageItem and SelectLanguageItem use: 0
    // English, 1 Italiano, 2 Português. The captions are UTF-16 literals so the non-ASCII letter
    // survives, and each item's data is its name string.
    static const TLanguageItem Items[] = {{u"English", "flag_en", "ListBoxItemEN"},
                                          {u"Italiano", "flag_it", "ListBoxItemIT"},
                                          {u"Português", "flag_pt", "ListBoxItemPT"}};
    for (const TLanguageItem& item : Items)
        ComboBoxLang->addItem(PictureIcon(QLatin1String(item.Flag)), QString::fromUtf16(item.Caption),
                              QLatin1String(item.Name));
    // The selector shows Italian until the window applies the stored language.
    ComboBoxLang->setCurrentIndex(1);
    // Connected after the initial selection, so building the screen emits no LanguageChosen. Any
    // later index change, SelectLanguageItem included, does emit it.
    connect(ComboBoxLang, &QComboBox::currentIndexChanged, this, &TAccessScreen::LanguageChosen);
    ButtonInfoAcc = new QPushButton(RectangleHomeHeader);
    NameControl(ButtonInfoAcc, QStringLiteral("ButtonInfoAcc"));
    ButtonInfoAcc->setProperty("flat", true);
    ButtonInfoAcc->setIcon(PictureIcon(QStringLiteral("info")));
    ButtonInfoAcc->setIconSize({30, 30});
    ButtonInfoAcc->setCursor(Qt::PointingHandCursor);
    connect(ButtonProva, &QPushButton::clicked, this, &TAccessScreen::ExampleTestRequested);
    connect(ButtonInfoAcc, &QPushButton::clicked, this, &TAccessScreen::InfoRequested);

    auto* header = new QHBoxLayout(RectangleHomeHeader);
    header->setContentsMargins(SideMargin, 6, SideMargin, 9);
    header->setSpacing(12);
    header->addWidget(LabelAppTitle);
    // The stretch keeps the title on the left and pushes every other header control to the right
    // edge.
    header->addStretch(1);
    header->addWidget(LabelIstruzExamp);
    header->addWidget(ButtonProva);
    header->addWidget(ButtonTest);
    header->addWidget(AniIndicatorWaitUpd);
    header->addWidget(ComboBoxLang);
    header->addWidget(ButtonInfoAcc);

    // One row per access: the access button on the left, what it does and its error line beside it.
    auto makeRow = [this](const QString& rowName, const QString& button, const QString& image,
                          const QString& label, const QString& picture, int tag, QLabel** fixLabel,
                          QLabel** intro, const QString& introName, QLabel** error,
                          const QString& errorName) -> std::pair<TTileButton*, QVBoxLayout*> {
        // makeRow fills the three label pointers and returns the tile together with the right-hand
        // column. The caller appends its own widgets and the error line, then a closing stretch,
        // which balances the stretch added here and centres the content vertically.
        QFrame* row = NewRow(rowName, this);
        SetSurface(row, TSurface::AccessCard);
        auto* tile = new TTileButton(button, image, label, picture, TTileButton::PictureLeft, 44, row);
        tile->setProperty("accessTile", true);
        // The tag is also captured by value in the click lambda below, which is what the signal
        // carries.
        tile->setProperty("Tag", tag);
        tile->setFixedWidth(TileWidth);
        tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Only the starting height: PanelAccessResize later keeps each tile between 48 and 92
        // pixels.
        tile->setFixedHeight(92);
        SetFontDelta(tile->Caption(), 2, true);
        *fixLabel = tile->Caption();
        *intro = NewLabel(introName, row);
        SetFontDelta(*intro, 1);
        SetFontColor(*intro, Palette::LightGrey);
        *error = NewLabel(errorName, row);
        SetFontColor(*error, Palette::ErrorInk);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(20);
        h->addWidget(tile, 0, Qt::AlignVCenter);
        auto* v = new QVBoxLayout;
        v->setSpacing(8);
        v->addStretch(1);
        v->addWidget(*intro);
        h->addLayout(v, 1);
        connect(tile, &QPushButton::clicked, this, [this, tag] { Q_EMIT AccessModeClicked(tag); });
        return {tile, v};
    };

    auto local = makeRow(QStringLiteral("RectangleLocal"), QStringLiteral("ButtonLocalAcc"),
                         QStringLiteral("ImageLocalAcc"), QStringLiteral("LabelFixLocalAcc"), QStringLiteral("school"),
                         0, &LabelFixLocalAcc, &LabelIstruzLocal, QStringLiteral("LabelIstruzLocal"), &LabelErrLocal,
                         QStringLiteral("LabelErrLocal"));
    ButtonLocalAcc = local.first;
    // makeRow returns only the tile and the column, so the row frame is recovered as the tile's
    // parent.
    RectangleLocal = qobject_cast<QFrame*>(ButtonLocalAcc->parentWidget());
    local.second->addWidget(LabelErrLocal);
    local.second->addStretch(1);

    auto remote = makeRow(QStringLiteral("RectangleRemote"), QStringLiteral("ButtonRemoteAcc"),
                          QStringLiteral("ImageRemoteAcc"), QStringLiteral("LabelFixRemoteAcc"),
                          QStringLiteral("teacher"), 1, &LabelFixRemoteAcc, &LabelIstruzRemote,
                          QStringLiteral("LabelIstruzRemote"), &LabelErrRemote, QStringLiteral("LabelErrRemote"));
    ButtonRemoteAcc = remote.first;
    RectangleRemote = qobject_cast<QFrame*>(ButtonRemoteAcc->parentWidget());
    LabelDocProfile = NewLabel(QStringLiteral("LabelDocProfile"), RectangleRemote, false);
    SetFontColor(LabelDocProfile, Palette::LightGrey);
    ComboBoxDocProfile = new QComboBox(RectangleRemote);
    NameControl(ComboBoxDocProfile, QStringLiteral("ComboBoxDocProfile"));
    // Sized for at least 18 characters plus the icon, whatever the profile names are.
    ComboBoxDocProfile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxDocProfile->setMinimumContentsLength(18);
    // No teacher profile to pick until the window gives the stored ones.
    ComboBoxDocProfile->setEnabled(false);
    LabelDocNew = NewLabel(QStringLiteral("LabelDocNew"), RectangleRemote, false);
    SetFontColor(LabelDocNew, Palette::LightGrey);
    EditDocNew = new QLineEdit(RectangleRemote);
    NameControl(EditDocNew, QStringLiteral("EditDocNew"));
    EditDocNew->setMaxLength(64);
    // The filter lets a focus-in on this field run EditDocNewCanFocus.
    EditDocNew->installEventFilter(this);
    // Enter in the code field starts the teacher access.
    connect(EditDocNew, &QLineEdit::returnPressed, ButtonRemoteAcc, &QPushButton::click);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(LabelDocProfile, 0, 0);
    grid->addWidget(ComboBoxDocProfile, 0, 1);
    grid->addWidget(LabelDocNew, 1, 0);
    grid->addWidget(EditDocNew, 1, 1);
    // Only the second column stretches, so the combo box and the code field take the spare width
    // while the captions keep their own.
    grid->setColumnStretch(1, 1);
    remote.second->addLayout(grid);
    remote.second->addWidget(LabelErrRemote);
    remote.second->addStretch(1);

    auto training = makeRow(QStringLiteral("RectangleTraining"), QStringLiteral("ButtonTrainiAcc"),
                            QStringLiteral("ImageTrainiAcc"), QStringLiteral("LabelFixTrainiAcc"),
                            QStringLiteral("training"), 2, &LabelFixTrainiAcc, &LabelIstruzTraini,
                            QStringLiteral("LabelIstruzTraini"), &LabelErrTraini, QStringLiteral("LabelErrTraini"));
    ButtonTrainiAcc = training.first;
    RectangleTraining = qobject_cast<QFrame*>(ButtonTrainiAcc->parentWidget());
    training.second->addWidget(LabelErrTraini);
    training.second->addStretch(1);

    // Design size: the rows get their design heights before the window is first shown.
    resize(1000, 700);
    // With the default fractions at 700 pixels the header gets 70, school 180 at y 80, teacher 270
    // at y 270, and training 700 - 550 - 10 = 140.
    PanelAccessResize();
}

// The tile descriptions are copied from the intro labels after those are set, so both read the
// same. The closing resize matters because new text widths change whether the header fits.
void TAccessScreen::ApplyTexts(const TTextTable& t, int language) {
    LabelAppTitle->setText(Shared().AppCaption);
    ButtonLocalAcc->SetCaption(t.CapSchoolAccess);
    LabelDocProfile->setText(t.CapTeacherList);
    ComboBoxDocProfile->setAccessibleName(t.CapTeacherList);
    LabelDocNew->setText(t.CapTeacherCode);
    EditDocNew->setPlaceholderText(t.CapCodePrompt);
    EditDocNew->setAccessibleName(t.CapTeacherCode);
    ButtonRemoteAcc->SetCaption(t.CapTeacherAccess);
    ButtonTrainiAcc->SetCaption(t.CapStudentAccess);
    ButtonProva->setText(t.CapExampleTest);
    ButtonProva->setAccessibleName(t.CapExampleTest);
    ButtonProva->setAccessibleDescription(DisplayText(t.CapIntroExample));
    ButtonProva->setToolTip(DisplayText(t.CapIntroExample));
    ButtonInfoAcc->setAccessibleName(t.CapVersionInfo);
    ButtonInfoAcc->setToolTip(t.CapVersionInfo);
    LabelIstruzExamp->setText(DisplayText(t.CapIntroExample));
    LabelIstruzLocal->setText(DisplayText(t.CapIntroSchool));
    LabelIstruzRemote->setText(DisplayText(t.CapIntroTeacher));
    LabelIstruzTraini->setText(DisplayText(t.CapIntroTraining));
    ButtonLocalAcc->setAccessibleDescription(LabelIstruzLocal->text());
    ButtonRemoteAcc->setAccessibleDescription(LabelIstruzRemote->text());
    ButtonTrainiAcc->setAccessibleDescription(LabelIstruzTraini->text());
    // The accessible name comes from UiWord with the language index passed in, not from the text
    // table.
    ComboBoxLang->setAccessibleName(UiWord(TUiWord::Language, language));
    PanelAccessResize();
}

// When not busy the indicator is hidden, so the header layout skips it; opacity, enabled state and
// animation follow the same flag.
void TAccessScreen::ShowBusy(bool busy) {
    AniIndicatorWaitUpd->setEnabled(busy);
    AniIndicatorWaitUpd->setVisible(busy);
    // Seen while the program waits: the indicator only exists to be seen.
    SetOpacity(AniIndicatorWaitUpd, busy ? 1.0 : 0.0);
    AniIndicatorWaitUpd->SetRunning(busy);
}

void TAccessScreen::SetExampleTestAvailable(bool available) {
    ButtonProva->setEnabled(available);
}

// Only the school tile, teacher tile and example button change; the training tile and the language
// selector keep their state.
void TAccessScreen::SetAccessChoicesEnabled(bool enabled) {
    for (QWidget* choice : {static_cast<QWidget*>(ButtonLocalAcc), static_cast<QWidget*>(ButtonRemoteAcc),
                            static_cast<QWidget*>(ButtonProva)})
        choice->setEnabled(enabled);
}

void TAccessScreen::ClearErrors() {
    LabelErrLocal->clear();
    LabelErrRemote->clear();
    LabelErrTraini->clear();
}

void TAccessScreen::ShowLocalError(const QString& text) {
    LabelErrLocal->setText(text);
}

void TAccessScreen::ShowRemoteError(const QString& text) {
    LabelErrRemote->setText(text);
}

void TAccessScreen::ShowTrainingError(const QString& text) {
    LabelErrTraini->setText(text);
}

// The format is set to plain and nothing resets it, so later ShowRemoteError texts are shown as
// plain text too.
void TAccessScreen::ShowLookUpError(const QString& text) {
    LabelErrRemote->setTextFormat(Qt::PlainText);
    LabelErrRemote->setText(text);
    LabelErrRemote->show();
}

// The old index is kept and then clamped to the new list. For example, index 3 with a new two-item
// list gives min(3, 1) = 1, and an empty combo's -1 is raised to 0 first. An empty list ends with
// index -1, yet the combo is still enabled. The blocker keeps clear and addItems from emitting
// index changes while the list is rebuilt.
void TAccessScreen::SetTeacherProfiles(const QStringList& items) {
    const int chosen = qMax(0, ComboBoxDocProfile->currentIndex());
    {
        const QSignalBlocker quiet(ComboBoxDocProfile);
        ComboBoxDocProfile->clear();
        ComboBoxDocProfile->addItems(items);
        ComboBoxDocProfile->setCurrentIndex(qMin(chosen, ComboBoxDocProfile->count() - 1));
    }
    ComboBoxDocProfile->setEnabled(true);
}

// Returns false until SetTeacherProfiles has enabled the list, and also when the list is empty;
// otherwise it renames entry 0 and selects it.
bool TAccessScreen::RenameNoTeacherEntry(const QString& caption) {
    if (!ComboBoxDocProfile->isEnabled() || ComboBoxDocProfile->count() == 0)
        return false;
    ComboBoxDocProfile->setItemText(0, caption);
    ComboBoxDocProfile->setCurrentIndex(0);
    return true;
}

// -1 while the list is empty.
int TAccessScreen::ChosenTeacher() const {
    return ComboBoxDocProfile->currentIndex();
}

// The text as typed, with no trimming.
QString TAccessScreen::TypedTeacherCode() const {
    return EditDocNew->text();
}

int TAccessScreen::SelectedLanguageItem() const {
    return ComboBoxLang->currentIndex();
}

void TAccessScreen::SelectLanguageItem(int item) {
    ComboBoxLang->setCurrentIndex(item);
}

void TAccessScreen::HideTestButton() {
    ButtonTest->hide();
}

// The guard avoids dividing by zero before the frame has a height. Example: 80 of 800 pixels gives
// 0.1 for the header.
void TAccessScreen::TakeLayoutFractions() {
    const int h = height();
    if (h <= 0)
        return;
    FFractions = {double(RectangleHomeHeader->height()) / h, double(RectangleLocal->height()) / h,
                  double(RectangleRemote->height()) / h};
}

// Each height is rounded separately and the training row takes what is left, never less than 0. At
// 700 pixels this gives header 70, school 180 at y 80, teacher 270 at y 270, and training 140 at y
// 550.
void TAccessScreen::PanelAccessResize() {
    const int w = width();
    const int h = height();
    const int header = qRound(h * FFractions[0]);
    const int local = qRound(h * FFractions[1]);
    const int remote = qRound(h * FFractions[2]);
    const int rowWidth = qMax(0, w - 2 * SideMargin);
    RectangleHomeHeader->setGeometry(0, 0, w, header);
    int y = header + RowGap;
    RectangleLocal->setGeometry(SideMargin, y, rowWidth, local);
    y += local + RowGap;
    RectangleRemote->setGeometry(SideMargin, y, rowWidth, remote);
    y += remote + RowGap;
    RectangleTraining->setGeometry(SideMargin, y, rowWidth, qMax(0, h - y - RowGap));

    // On small screens the access buttons give up height before their captions are cut...
    for (TTileButton* tile : {ButtonLocalAcc, ButtonRemoteAcc, ButtonTrainiAcc})
        tile->setFixedHeight(qBound(48, tile->parentWidget()->height() - 24, 92));
    // ...and the header drops its decoration first, then the example test's hint (the button
    // still carries the hint as its description).
    LabelAppTitle->setVisible(true);
    LabelIstruzExamp->setVisible(true);
    auto fits = [this, w] { return RectangleHomeHeader->layout()->sizeHint().width() <= w; };
    // The layout is invalidated so that sizeHint reflects the visibility just changed, not a
    // cached value.
    RectangleHomeHeader->layout()->invalidate();
    if (!fits()) {
        LabelAppTitle->setVisible(false);
        RectangleHomeHeader->layout()->invalidate();
        if (!fits())
            LabelIstruzExamp->setVisible(false);
    }
}

// Only selects entry 0; an empty list is left as it is.
void TAccessScreen::EditDocNewCanFocus() {
    if (ComboBoxDocProfile->count() > 0)
        ComboBoxDocProfile->setCurrentIndex(0);
}

void TAccessScreen::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, and then the children are placed at the new size.
    QFrame::resizeEvent(event);
    PanelAccessResize();
}

// Only focus-in on the code field is acted on. The event is still passed on, so the field takes
// focus as usual.
bool TAccessScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditDocNew && event->type() == QEvent::FocusIn)
        EditDocNewCanFocus();
    return QFrame::eventFilter(watched, event);
}
