// Kind 5: completion with keywords.
#include "questions/QuestionPages.h"

#include "look/Pictures.h"
#include "look/Style.h"
#include "look/LookStyle.h"
#include "look/Widgets.h"
#include "base/TextRules.h"
#include "content/DisplayMarkup.h"
#include "content/TestLoader.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace QuestionLook;

namespace {
// A blank still to fill, as the keyword list names it: KeywordBlanks puts it back in its highlight.
QString OpenBlank(int j) {
    // Example: j = 3 gives "________(3)"; j counts from 1, matching the keyword slots of the
    // model.
    return QStringLiteral("________(") + QString::number(j) + u')';
}
} // namespace

// Builds the page: question and completion texts stacked 2:3 on the left, and on the right a fixed
// 240-pixel column of five caption-and-box pairs ending in the insert button.
TPageCOM::TPageCOM(QWidget* parent) : TQuestionPage(parent) {
    setObjectName(QStringLiteral("TabSheetCOM"));
    PanelTextCOM = new QFrame(this);
    PanelTextCOM->setObjectName(QStringLiteral("PanelTextCOM"));
    PanelDomCOM =
        NewTextBox(QStringLiteral("PanelDomCOM"), &HTMLTextDomCOM, QStringLiteral("HTMLTextDomCOM"), 0, PanelTextCOM);
    PanelTestoCOM = NewTextBox(QStringLiteral("PanelTestoCOM"), &HTMLTextTestoCOM,
                               QStringLiteral("HTMLTextTestoCOM"), 1, PanelTextCOM);
    SetStyleName(PanelDomCOM, QStringLiteral("framedscrollboxSel"));
    HTMLTextDomCOM->setFocusPolicy(Qt::StrongFocus);
    HTMLTextTestoCOM->setFocusPolicy(Qt::StrongFocus);
    auto* texts = new QVBoxLayout(PanelTextCOM);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(12);
    texts->addWidget(PanelDomCOM, 2);
    texts->addWidget(PanelTestoCOM, 3);
    AddZoom(PanelDomCOM, HTMLTextDomCOM, {PanelTextCOM}, TTextZoom::GrowOnEnter);
    AddZoom(PanelTestoCOM, HTMLTextTestoCOM, {PanelTextCOM}, TTextZoom::GrowOnEnter);

    // The keyword column scrolls when the window is too low for five keywords and the button.
    VertScrollBoxParole = new QScrollArea(this);
    VertScrollBoxParole->setObjectName(QStringLiteral("VertScrollBoxParole"));
    SetSurface(VertScrollBoxParole, TSurface::KeywordColumn);
    VertScrollBoxParole->setFixedWidth(240);
    VertScrollBoxParole->setWidgetResizable(true);
    VertScrollBoxParole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBoxParole->setFocusPolicy(Qt::NoFocus);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("VertScrollBoxParoleContent"));
    auto* words = new QVBoxLayout(column);
    words->setContentsMargins(12, 12, 12, 12);
    words->setSpacing(4);
    // Five slots are always built; CaricaScelte disables and fades those beyond the question's
    // keyword count. Box j carries tag j + 1.
    for (int j = 0; j < 5; ++j) {
        LabelParolaChiave[j] = new QLabel(column);
        LabelParolaChiave[j]->setObjectName(QStringLiteral("LabelParolaChiave%1").arg(j + 1));
        // A zoomed caption wraps in the fixed column rather than lose its end.
        LabelParolaChiave[j]->setWordWrap(true);
        EditParolaCOM[j] = new QLineEdit(column);
        NameControl(EditParolaCOM[j], QStringLiteral("EditParolaCOM%1").arg(j + 1), j + 1);
        EditParolaCOM[j]->setMaxLength(100);
        LabelParolaChiave[j]->setBuddy(EditParolaCOM[j]);
        words->addWidget(LabelParolaChiave[j]);
        words->addWidget(EditParolaCOM[j]);
        words->addSpacing(6);
    }
    words->addStretch(1);
    BitBtnInserisci = new QPushButton(column);
    NameControl(BitBtnInserisci, QStringLiteral("BitBtnInserisci"));
    BitBtnInserisci->setIcon(PictureIcon(QStringLiteral("insert")));
    BitBtnInserisci->setCursor(Qt::PointingHandCursor);
    words->addWidget(BitBtnInserisci);
    VertScrollBoxParole->setWidget(column);
    connect(BitBtnInserisci, &QPushButton::clicked, this, [this] { BitBtnInserisciClick(); });

    // Tab runs question, completion text, the five keyword boxes in order, then the insert button.
    QWidget* previous = HTMLTextTestoCOM;
    setTabOrder(HTMLTextDomCOM, HTMLTextTestoCOM);
    for (QWidget* w : EditParolaCOM) {
        setTabOrder(previous, w);
        previous = w;
    }
    setTabOrder(previous, BitBtnInserisci);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    h->addWidget(PanelTextCOM, 1);
    h->addWidget(VertScrollBoxParole);
}

void TPageCOM::ApplyTexts(const TTextTable& t) {
    for (int j = 0; j < 5; ++j) {
        // With a keyword caption "Keyword" the labels read "Keyword 1" to "Keyword 5", and each
        // box speaks its own label's text.
        const QString caption = t.CapKeyword + QLatin1Char(' ') + QString::number(j + 1);
        LabelParolaChiave[j]->setText(caption);
        EditParolaCOM[j]->setAccessibleName(caption);
    }
    BitBtnInserisci->setText(t.CapInsert);
    BitBtnInserisci->setAccessibleName(t.CapInsert);
}

QWidget* TPageCOM::FirstFocus() const {
    return EditParolaCOM[0];
}

void TPageCOM::CaricaDomanda(TTestModel& model, int k, TPictureStore& store) {
    // The model and position are kept for the insert button, which writes keywords through FModel.
    FModel = &model;
    FK = k;
    // A negative index is read as the first completion question, so the lookups below never use
    // -1.
    const int i = qMax(0, IndexAt(model, k));
    TDomandaComplet& q = model.CompletionQuestions[i];
    HTMLTextDomCOM->SetMarkup(PrepareText(q.Testo, store), &store);
    // Focus lands on the first box, not the question, so the box carries the question's spoken
    // text as its description.
    EditParolaCOM[0]->setAccessibleDescription(HTMLTextDomCOM->PlainText());
    // Converted in place the first time; a second conversion changes nothing.
    q.TestoComp = ToDisplayMarkup(q.TestoComp);
    // This copy is what the completion text takes its pictures from on every later redraw,
    // including those from the insert button.
    FPictures = store;
    // The text with only its blanks would be replaced at once by the one with the student's
    // keywords (CaricaScelte), so only that one is put on the control.
    CaricaScelte(model, i);
    // The boxes always start empty, even for a question already answered: its saved keywords show
    // only inside the completion text.
    for (QLineEdit* edit : EditParolaCOM)
        edit->clear();
    EditParolaCOM[0]->setFocus(Qt::OtherFocusReason);
}

void TPageCOM::CaricaScelte(const TTestModel& model, int i) {
    // The stored count is clamped to 0..MaxKeywords before it indexes the keyword answers.
    const int n = qBound(0, int(model.CompletionQuestions[i].NParoleCOM), MaxKeywords);
    QStringList keywords;
    for (int j = 1; j <= n; ++j) {
        const QString& word = model.KeywordAnswers[i][j].Parola;
        // An unfilled slot keeps its numbered blank, so the text still marks it as open; a saved
        // keyword takes its place.
        keywords.append(word.isEmpty() ? OpenBlank(j) : word);
    }
    ShowFilledText(model, i, keywords);

    // Five controls, counted from 1: boxes beyond n are disabled and set to opacity 0, not hidden,
    // so they stay in the column's layout.
    for (int j = 1; j <= 5; ++j) {
        const bool used = j <= n;
        EditParolaCOM[j - 1]->setEnabled(used);
        SetOpacity(EditParolaCOM[j - 1], used ? 1.0 : 0.0);
        SetOpacity(LabelParolaChiave[j - 1], used ? 1.0 : 0.0);
    }
}

void TPageCOM::ShowFilledText(const TTestModel& model, int i, const QStringList& keywords) {
    // Always drawn from the converted completion text, with pictures from the copy saved at load.
    HTMLTextTestoCOM->SetMarkup(KeywordBlanks(model.CompletionQuestions[i].TestoComp, keywords, true), &FPictures);
}

// Writes each used box straight into the model and redraws the text; nothing is refused here, the
// check for empty keywords waits for SalvaScelte.
void TPageCOM::BitBtnInserisciClick() {
    const int i = ShownIndex();
    if (i < 0)
        return;
    const int n = qBound(0, int(FModel->CompletionQuestions[i].NParoleCOM), MaxKeywords);
    QStringList keywords;
    for (int j = 1; j <= n; ++j) {
        // One word per blank: blanks inside become "_". An empty box clears its keyword.
        QString word = TrimControlChars(EditParolaCOM[j - 1]->text());
        // Example: "big dog" is stored as "big_dog".
        word.replace(QLatin1Char(' '), QLatin1Char('_'));
        FModel->KeywordAnswers[i][j].Parola = word;
        keywords.append(word.isEmpty() ? OpenBlank(j) : word);
    }
    ShowFilledText(*FModel, i, keywords);
}

// Only checks what the insert button already stored: the boxes' current text is not read here.
TCodeSaveAns TPageCOM::SalvaScelte(TTestModel& model, int k) {
    const int i = IndexAt(model, k);
    // Masking with 0x7F ignores the kind's high bit; a position that is no completion question
    // passes as OK.
    if (i < 0 || (KindAt(model, k) & 0x7F) != KindCompletion)
        return TCodeSaveAns::OK;
    const int n = qBound(0, int(model.CompletionQuestions[i].NParoleCOM), MaxKeywords);
    for (int j = 1; j <= n; ++j)
        if (model.KeywordAnswers[i][j].Parola.isEmpty())
            return TCodeSaveAns::KWE;
    return TCodeSaveAns::OK;
}
