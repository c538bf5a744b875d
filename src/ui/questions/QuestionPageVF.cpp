// Kind 2: true or false.
#include "questions/QuestionPages.h"

#include "look/Style.h"
#include "look/Widgets.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QScrollArea>

using namespace QuestionLook;

// Builds the statement box above the two marker buttons. The true button gets tag 1 and the false
// button tag 0, and each button's click passes that tag to ColoraVoce.
TPageVF::TPageVF(QWidget* parent) : TQuestionPage(parent) {
    setObjectName(QStringLiteral("TabSheetVF"));
    PanelPropVF =
        NewTextBox(QStringLiteral("PanelPropVF"), &HTMLTextPropVF, QStringLiteral("HTMLTextPropVF"), 0, this);
    SetStyleName(PanelPropVF, QStringLiteral("framedscrollboxSel"));
    HTMLTextPropVF->setFocusPolicy(Qt::StrongFocus);
    PanelVF = new QFrame(this);
    PanelVF->setObjectName(QStringLiteral("PanelVF"));
    RadioButtonV = new TMarkerButton(QStringLiteral("RadioButtonV"), QString(), 1, PanelVF);
    RadioButtonF = new TMarkerButton(QStringLiteral("RadioButtonF"), QString(), 0, PanelVF);
    for (TMarkerButton* b : {RadioButtonV, RadioButtonF}) {
        SetFontDelta(b, 4, true);
        b->setMinimumHeight(48);
        const int tag = TagOf(b);
        // The tag is captured by value, so each button's lambda keeps its own 1 or 0.
        connect(b, &QAbstractButton::clicked, this, [this, tag] { ColoraVoce(tag); });
    }
    AddZoom(PanelPropVF, HTMLTextPropVF, {}, TTextZoom::GrowOnEnter);
    // Tab goes from the statement text to the true button and then to the false button.
    setTabOrder(HTMLTextPropVF, RadioButtonV);
    setTabOrder(RadioButtonV, RadioButtonF);

    auto* h = new QHBoxLayout(PanelVF);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(RadioButtonV);
    h->addSpacing(60);
    h->addWidget(RadioButtonF);
    h->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(16);
    // With stretches of 3 and 1, the statement takes three quarters of the spare height and the
    // buttons' row takes one quarter.
    v->addWidget(PanelPropVF, 3);
    v->addWidget(PanelVF, 1);
}

void TPageVF::ApplyTexts(const TTextTable& t) {
    RadioButtonV->setText(t.CapTrue);
    RadioButtonV->setAccessibleName(t.CapTrue);
    RadioButtonF->setText(t.CapFalse);
    RadioButtonF->setAccessibleName(t.CapFalse);
    RadioButtonV->updateGeometry();
    RadioButtonF->updateGeometry();
}

QWidget* TPageVF::FirstFocus() const {
    // Focus goes to the false button only when it is checked; otherwise it goes to the true
    // button, including when nothing is checked.
    return RadioButtonF->isChecked() ? RadioButtonF : RadioButtonV;
}

void TPageVF::CaricaDomanda(TTestModel& model, int k, TPictureStore& store) {
    FModel = &model;
    FK = k;
    const int i = qMax(0, IndexAt(model, k));
    HTMLTextPropVF->SetMarkup(PrepareText(model.TrueFalseQuestions[i].Testo, store), &store);

    // The stored answer.
    const int v = model.TrueFalseAnswers[i];
    // A stored 1 checks true and a stored 0 checks false; any other value, say 5, leaves both
    // buttons unchecked and both drawn with look 1.
    RadioButtonV->setChecked(v == 1);
    RadioButtonF->setChecked(v == 0);
    for (TMarkerButton* b : {RadioButtonV, RadioButtonF}) {
        // Look 2 marks the checked button and look 1 the unchecked one; the same numbers pick the
        // marker bitmap and the caption colour.
        const int look = b->isChecked() ? 2 : 1;
        b->SetMarkerBitmap(MarkerBitmap(look));
        b->SetCaptionColor(CaptionColor(look));
    }
    // The frame takes style 2 only for a stored true; false or no answer gives style 1.
    SetStyleName(PanelPropVF, FrameStyle(v == 1 ? 2 : 1));
    SetGroupTabStop({RadioButtonV, RadioButtonF});
    const QString statement = HTMLTextPropVF->PlainText();
    RadioButtonV->setAccessibleDescription(statement);
    RadioButtonF->setAccessibleDescription(statement);
}

// Clicks on a page showing another kind are ignored, and so are clicks on the button already
// checked. Otherwise both buttons' checked states, looks and the frame style are set to match the
// click.
void TPageVF::ColoraVoce(int tag) {
    if (ShownKind() != KindTrueFalse)
        return;
    TMarkerButton* clicked = tag == 1 ? RadioButtonV : tag == 0 ? RadioButtonF : nullptr;
    if (!clicked || clicked->isChecked())
        return;
    TMarkerButton* other = clicked == RadioButtonV ? RadioButtonF : RadioButtonV;
    other->setChecked(false);
    clicked->setChecked(true);
    clicked->SetMarkerBitmap(MarkerBitmap(2));
    clicked->SetCaptionColor(CaptionColor(2));
    other->SetMarkerBitmap(MarkerBitmap(1));
    other->SetCaptionColor(CaptionColor(1));
    SetStyleName(PanelPropVF, FrameStyle(clicked == RadioButtonV ? 2 : 1));
    SetGroupTabStop({RadioButtonV, RadioButtonF});
}

TCodeSaveAns TPageVF::SalvaScelte(TTestModel& model, int k) {
    const int i = IndexAt(model, k);
    // Masking with 0x7F compares only the low seven bits of the kind, so 0x82 and 0x02 are treated
    // the same.
    if (i >= 0 && (KindAt(model, k) & 0x7F) == KindTrueFalse)
        model.TrueFalseAnswers[i] = RadioButtonV->isChecked() ? 1 : 0;
    return TCodeSaveAns::OK;
}
