// Kinds 0 and 1: single and multiple choice.
#include "questions/QuestionPages.h"

#include "look/Style.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "content/TestModel.h"
#include "service/Texts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QLabel>
#include <QScrollArea>

using namespace QuestionLook;

namespace {
// Slot s (1 to 5) shows Letters[s - 1] as its letter, in markers, labels, names and answers.
const QChar Letters[] = {u'A', u'B', u'C', u'D', u'E'};
// Width in pixels of each row's strike button; LayoutRows takes it, plus a 4-pixel gap, off the
// text box's width.
constexpr int StrikeWidth = 28;
// Dimmer than the option texts, still 4.5:1 on their white ground.
const QColor StruckText{0x76, 0x76, 0x76};
// Set on the characters of a struck option, and on those dimmed with it; the colour they had is
// kept beside it.
constexpr int StruckMark = QTextFormat::UserProperty + 1;
constexpr int StruckColour = QTextFormat::UserProperty + 2;
constexpr int StruckDim = QTextFormat::UserProperty + 3;

// Struck through, and dimmed unless chosen, on the text itself (an opacity effect inside the
// question area's own fade would paint twice); restoring gives each fragment its colour back.
void MarkStruck(QTextDocument* document, bool struck, bool dim) {
    // Only a struck option is dimmed; dim without strike is treated as plain.
    dim = struck && dim;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat f = fragment.charFormat();
            // Fragments already in the wanted state are left alone, so a repeated call changes
            // nothing and never saves a dimmed colour as the original.
            if (f.boolProperty(StruckMark) == struck && f.boolProperty(StruckDim) == dim)
                continue;
            // Undoing an earlier dim: the saved colour comes back, or the fragment returns to the
            // default colour when it had none of its own.
            if (f.boolProperty(StruckDim)) {
                if (f.hasProperty(StruckColour))
                    f.setForeground(f.property(StruckColour).value<QBrush>());
                else
                    f.clearForeground();
                f.clearProperty(StruckColour);
                f.clearProperty(StruckDim);
            }
            f.clearProperty(StruckMark);
            f.setFontStrikeOut(struck);
            if (struck)
                f.setProperty(StruckMark, true);
            if (dim) {
                f.setProperty(StruckDim, true);
                // The original colour is saved only when the fragment set one, so restoring can
                // tell an explicit colour from the default.
                if (f.hasProperty(QTextFormat::ForegroundBrush))
                    f.setProperty(StruckColour, f.foreground());
                f.setForeground(StruckText);
            }
            QTextCursor c(document);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        }
    }
    // These format changes are not edits to the option text, so the document is marked unmodified
    // again.
    document->setModified(false);
}

QFrame* NewPanel(const QString& name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}
} // namespace

// Builds the page: the question box above, and below it a fixed 120-pixel marker column beside the
// five option rows, which LayoutRows places by hand.
TPageEI::TPageEI(QWidget* parent) : TQuestionPage(parent) {
    setObjectName(QStringLiteral("TabSheetEI"));
    PanelDomEI = NewTextBox(QStringLiteral("PanelDomEI"), &HTMLTextDomEI, QStringLiteral("HTMLTextDomEI"), 0, this);
    SetStyleName(PanelDomEI, QStringLiteral("framedscrollboxSel"));
    HTMLTextDomEI->setFocusPolicy(Qt::StrongFocus);

    auto* markers = NewPanel(QStringLiteral("LayoutMarkersEI"), this);
    markers->setFixedWidth(120);
    // The marker column keeps its size at every zoom: its letters fit the fixed column.
    markers->setProperty("zoomFixed", true);
    // Both marker panels fill the same column; CaricaScelte enables, shows and raises the one for
    // the question's kind.
    PanelEscl = NewPanel(QStringLiteral("PanelEscl"), markers);
    PanelIncl = NewPanel(QStringLiteral("PanelIncl"), markers);
    PanelRispEI = NewPanel(QStringLiteral("PanelRispEI"), this);
    // All five rows are built once; tags and slots run 1 to 5, the arrays 0 to 4.
    for (int s = 0; s < 5; ++s) {
        const QString letter(Letters[s]);
        PanelRispIE[s] = NewTextBox(QStringLiteral("PanelRispIE_") + letter, &HTMLTextRispEI[s],
                                    QStringLiteral("HTMLTextRispEI_") + letter, s + 1, PanelRispEI);
        RadioButtonRisp[s] =
            new TMarkerButton(QStringLiteral("RadioButtonRisp") + letter, letter + u')', s + 1, PanelEscl);
        LabelRisp[s] = new QLabel(letter + u')', PanelIncl);
        LabelRisp[s]->setObjectName(QStringLiteral("LabelRisp") + letter);
        LabelRisp[s]->setAlignment(Qt::AlignCenter);
        SetFontDelta(LabelRisp[s], 0, true);
        SwitchRisp[s] = new TSwitch(QStringLiteral("SwitchRisp") + letter, s + 1, PanelIncl);
        SwitchRisp[s]->setAccessibleName(letter + u')');
        LabelRisp[s]->setBuddy(SwitchRisp[s]);
        const int tag = s + 1;
        // Markers never check themselves on click (nextCheckState is empty), so ColoraVoce does
        // the choosing.
        connect(RadioButtonRisp[s], &QAbstractButton::clicked, this, [this, tag] { ColoraVoce(tag); });
        // A switch reports its click once it has taken its new state.
        connect(SwitchRisp[s], &QAbstractButton::clicked, this, [this, tag] { ColoraVoce(tag); });
        AddZoom(PanelRispIE[s], HTMLTextRispEI[s], {PanelRispEI}, TTextZoom::GrowOnEnter);
        ButtonBarraRisp[s] = new QPushButton(QStringLiteral("\u2298"), PanelRispEI);
        NameControl(ButtonBarraRisp[s], QStringLiteral("ButtonBarraRisp") + letter);
        ButtonBarraRisp[s]->setProperty("flat", true);
        ButtonBarraRisp[s]->setCheckable(true);
        ButtonBarraRisp[s]->setFocusPolicy(Qt::TabFocus);
        // Dark enough to be found on the page's light ground (4.5:1 and more).
        SetFontColor(ButtonBarraRisp[s], Palette::StrikeInk);
        SetFontDelta(ButtonBarraRisp[s], 4, true);
        connect(ButtonBarraRisp[s], &QAbstractButton::clicked, this, [this, tag] { ToggleStrike(tag); });
        // A right-click on the option's text, or Delete on its marker or switch, does the same.
        HTMLTextRispEI[s]->viewport()->installEventFilter(this);
        RadioButtonRisp[s]->installEventFilter(this);
        SwitchRisp[s]->installEventFilter(this);
    }
    AddZoom(PanelDomEI, HTMLTextDomEI, {}, TTextZoom::GrowOnEnter);
    // Resizes of the marker column and the answer panel are caught to lay the rows out again.
    markers->installEventFilter(this);
    PanelRispEI->installEventFilter(this);

    // The keyboard follows the screen: the question, then the markers (or switches) A to E.
    QWidget* previous = HTMLTextDomEI;
    for (QWidget* w : RadioButtonRisp) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (QWidget* w : SwitchRisp) {
        setTabOrder(previous, w);
        previous = w;
    }

    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    answers->addWidget(markers);
    answers->addWidget(PanelRispEI, 1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(12);
    v->addWidget(PanelDomEI, 2);
    v->addLayout(answers, 3);
}

void TPageEI::ApplyTexts(const TTextTable&) {
    // The markers speak their letter and their option text, which come with the question.
    NameOptions();
}

QWidget* TPageEI::FirstFocus() const {
    // The answer controls, where the keyboard answers: the chosen marker, or the first switch.
    if (ShownKind() == KindMultiChoice)
        return SwitchRisp[0];
    for (TMarkerButton* marker : RadioButtonRisp)
        if (marker->isChecked())
            return marker;
    return RadioButtonRisp[0];
}

void TPageEI::CaricaDomanda(TTestModel& model, int k, TPictureStore& store) {
    FModel = &model;
    FK = k;
    // A negative index is read as the first choice question.
    const int i = qMax(0, IndexAt(model, k));
    const TDomandaInclEscl& q = model.ChoiceQuestions[i];
    HTMLTextDomEI->SetMarkup(PrepareText(q.Testo, store), &store);
    // Shown slot s takes the stored option AnswerOrder[i][s]: if it is 3, slot A shows option 3's
    // text; an order out of 1..MaxOptions leaves the slot empty.
    const int n = qMin<int>(q.NumRisp, MaxOptions);
    for (int s = 1; s <= n; ++s) {
        const int option = model.AnswerOrder[i][s];
        const QString text = option >= 1 && option <= MaxOptions ? model.ChoiceAnswers[i][option].Testo : QString();
        HTMLTextRispEI[s - 1]->SetMarkup(PrepareText(text, store), &store);
    }
    CaricaScelte(model, KindAt(model, k), i);
}

void TPageEI::CaricaScelte(const TTestModel& model, int kind, int i) {
    const bool single = kind == KindSingleChoice;
    // Single choice shows the markers, multiple the switches; the other panel is disabled and made
    // transparent, and the shown one raised over it.
    QFrame* shown = single ? PanelEscl : PanelIncl;
    QFrame* hidden = single ? PanelIncl : PanelEscl;
    shown->setEnabled(true);
    SetOpacity(shown, 1.0);
    hidden->setEnabled(false);
    SetOpacity(hidden, 0.0);
    shown->raise();
    SetStyleName(PanelDomEI, FrameStyle(2));

    // The stored answer: look index u × (m + 1), 0 for rows not in use.
    const int n = qBound(0, int(model.ChoiceQuestions[i].NumRisp), MaxOptions);
    bool anyMarked = false;
    // Any mark in all five slots counts, not only those in use.
    for (int s = 1; s <= 5; ++s)
        anyMarked = anyMarked || model.ChoiceMarks[i][s] == 1;
    // Never answered: A is shown chosen; the model learns it only when the answer is saved. Its
    // frame takes that look at once: each change of look polishes the frame again.
    const bool showFirstChosen = single && !anyMarked;
    for (int s = 1; s <= 5; ++s) {
        const bool marked = model.ChoiceMarks[i][s] == 1;
        const bool used = s <= n;
        // Look 2 is chosen, 1 offered, 0 a row not in use: with n = 3 and slot 2 marked, slots 1
        // to 5 get 1, 2, 1, 0, 0.
        const int look = used ? ((marked || (showFirstChosen && s == 1)) ? 2 : 1) : 0;
        if (single) {
            TMarkerButton* marker = RadioButtonRisp[s - 1];
            marker->setChecked(marked);
            // The bitmap follows only the stored mark, while the caption colour also uses look 0
            // for unused rows.
            marker->SetMarkerBitmap(MarkerBitmap(marked ? 2 : 1));
            marker->SetCaptionColor(CaptionColor(look));
        } else {
            SwitchRisp[s - 1]->setChecked(marked);
            SetFontColor(LabelRisp[s - 1], CaptionColor(look));
        }
        SetStyleName(PanelRispIE[s - 1], FrameStyle(look));
    }
    // This runs after the loop, overriding the unchecked state the loop gave A.
    if (showFirstChosen) {
        RadioButtonRisp[0]->setChecked(true);
        RadioButtonRisp[0]->SetMarkerBitmap(MarkerBitmap(2));
        RadioButtonRisp[0]->SetCaptionColor(CaptionColor(2));
        SetStyleName(PanelRispIE[0], FrameStyle(2));
    }

    // The rows.
    for (int s = 1; s <= 5; ++s) {
        const bool used = s <= n;
        PanelRispIE[s - 1]->setEnabled(used);
        SwitchRisp[s - 1]->setEnabled(used);
        RadioButtonRisp[s - 1]->setEnabled(used);
        // An unused row loses any text left from the previous question, so it is neither drawn nor
        // named.
        if (!used)
            HTMLTextRispEI[s - 1]->SetMarkup(QString());
    }
    // LayoutRows sets FRows before ShowStrikes reads it for the strike buttons, and strikes are
    // set before NameOptions adds the struck note.
    LayoutRows(n);
    ShowStrikes();
    NameOptions();
    SetGroupTabStop({RadioButtonRisp.begin(), RadioButtonRisp.end()});
}

void TPageEI::NameOptions() {
    // Each option says its letter and its text; the question comes with it as its description.
    const QString question = HTMLTextDomEI->PlainText();
    for (int s = 0; s < 5; ++s) {
        const QString letter = QString(Letters[s]) + u')';
        const QString text = HTMLTextRispEI[s]->PlainText();
        // Example: option A with text "Paris" is named "A) Paris"; a struck one gets the struck
        // note after a comma.
        QString name = text.isEmpty() ? letter : letter + u' ' + text;
        if (Struck(s + 1))
            name += QStringLiteral(", ") + UiWord(TUiWord::StruckNote, FLanguage);
        RadioButtonRisp[s]->setAccessibleName(name);
        SwitchRisp[s]->setAccessibleName(name);
        RadioButtonRisp[s]->setAccessibleDescription(question);
        SwitchRisp[s]->setAccessibleDescription(question);
        // The strike button names its action for this option: strike out while plain, restore
        // while struck.
        const QString strike = UiWord(Struck(s + 1) ? TUiWord::RestoreOpt : TUiWord::StrikeOut, FLanguage) + u' ' + letter;
        ButtonBarraRisp[s]->setAccessibleName(strike);
        ButtonBarraRisp[s]->setToolTip(strike);
    }
}

void TPageEI::ColoraVoce(int tag) {
    if (tag < 1 || tag > 5 || !FModel)
        return;
    const int kind = ShownKind();
    const int i = qMax(0, ShownIndex());
    if (kind == KindSingleChoice) {
        // A marker that is already checked was already the choice, so a second click changes
        // nothing.
        if (RadioButtonRisp[tag - 1]->isChecked())
            return;
        // Only rows in use are redrawn; the clicked one becomes the single checked marker with
        // look 2.
        const int n = qMin<int>(FModel->ChoiceQuestions[i].NumRisp, MaxOptions);
        for (int s = 1; s <= n; ++s) {
            const int look = s == tag ? 2 : 1;
            RadioButtonRisp[s - 1]->setChecked(s == tag);
            RadioButtonRisp[s - 1]->SetMarkerBitmap(MarkerBitmap(look));
            RadioButtonRisp[s - 1]->SetCaptionColor(CaptionColor(look));
            SetStyleName(PanelRispIE[s - 1], FrameStyle(look));
        }
        SetGroupTabStop({RadioButtonRisp.begin(), RadioButtonRisp.end()});
    } else if (kind == KindMultiChoice) {
        // The switch has already taken its new state, so its look follows it directly.
        const int look = SwitchRisp[tag - 1]->isChecked() ? 2 : 1;
        SetStyleName(PanelRispIE[tag - 1], FrameStyle(look));
        SetFontColor(LabelRisp[tag - 1], CaptionColor(look));
    }
    // A struck option chosen now is drawn at full strength, the one left dimmed again.
    ShowStrikes();
}

bool TPageEI::OnScreen(int slot) const {
    if (slot < 1 || slot > 5)
        return false;
    // On screen means checked on the control of the shown kind, not yet stored in the model.
    return ShownKind() == KindMultiChoice ? SwitchRisp[slot - 1]->isChecked() : RadioButtonRisp[slot - 1]->isChecked();
}

QString TPageEI::AnswerOnScreen() const {
    const int kind = ShownKind();
    if (kind != KindSingleChoice && kind != KindMultiChoice)
        return {};
    QStringList on;
    for (int s = 1; s <= 5; ++s) {
        if (!OnScreen(s))
            continue;
        QString option = QString(Letters[s - 1]) + u')';
        if (Struck(s))
            option += QStringLiteral(" (") + UiWord(TUiWord::StruckNote, FLanguage) + u')';
        on << option;
    }
    // Example: A and C chosen, C struck, gives "A), C) (" plus the struck note and ")"; nothing
    // chosen gives the no-option word.
    return on.isEmpty() ? UiWord(TUiWord::NoOption, FLanguage) : on.join(QStringLiteral(", "));
}

void TPageEI::SetLanguage(int language) {
    FLanguage = language;
    NameOptions();
}

bool TPageEI::Struck(int slot) const {
    // Strikes are kept per question as index × 8 + slot: question 3, slot 2 is key 26; since slots
    // stay below 8, keys of different questions never meet.
    return slot >= 1 && slot <= 5 && FModel && FStruck.contains(qMax(0, ShownIndex()) * 8 + slot);
}

void TPageEI::ToggleStrike(int slot) {
    // Slots past FRows belong to rows not shown and cannot be struck.
    if (slot < 1 || slot > FRows || !FModel || ShownIndex() < 0)
        return;
    const int key = ShownIndex() * 8 + slot;
    if (!FStruck.remove(key))
        FStruck.insert(key);
    ShowStrikes();
    NameOptions();
}

void TPageEI::ClearStrikes() {
    FStruck.clear();
    ShowStrikes();
}

void TPageEI::ShowStrikes() {
    // A struck option is dimmed only while it is not chosen; its strike button shows only on
    // enabled rows in use.
    for (int s = 1; s <= 5; ++s) {
        const bool struck = Struck(s);
        MarkStruck(HTMLTextRispEI[s - 1]->document(), struck, !OnScreen(s));
        ButtonBarraRisp[s - 1]->setChecked(struck);
        ButtonBarraRisp[s - 1]->setVisible(s <= FRows && PanelRispIE[s - 1]->isEnabled());
    }
}

void TPageEI::ShowBlindMarkers() {
    for (TMarkerButton* marker : RadioButtonRisp) {
        marker->SetMarkerBitmap(MarkerBitmap(0));
        marker->SetCaptionColor(CaptionColor(0));
    }
}

TCodeSaveAns TPageEI::SalvaScelte(TTestModel& model, int k) {
    const int i = IndexAt(model, k);
    if (i < 0)
        return TCodeSaveAns::OK;
    // Each of the five slots is stored as 1 or 0 from the controls of its kind; other kinds leave
    // the marks unchanged and every path returns OK.
    const int kind = KindAt(model, k) & 0x7F;
    if (kind == KindSingleChoice) {
        for (int s = 1; s <= 5; ++s)
            model.ChoiceMarks[i][s] = RadioButtonRisp[s - 1]->isChecked() ? 1 : 0;
    } else if (kind == KindMultiChoice) {
        for (int s = 1; s <= 5; ++s)
            model.ChoiceMarks[i][s] = SwitchRisp[s - 1]->isChecked() ? 1 : 0;
    }
    return TCodeSaveAns::OK;
}

void TPageEI::FormResize() {
    // The texts follow their boxes' widths by themselves; the rows follow the answer panel.
    LayoutRows(FRows);
}

void TPageEI::LayoutRows(int n) {
    // FRows is clamped to 1..5, so the divisions below never divide by zero, even for a question
    // with no options.
    FRows = qBound(1, n, 5);
    const int w = PanelRispEI->width();
    // Rows share the panel's height with 5-pixel gaps: height 400 and 4 rows give rowHeight 95,
    // rows at y 0, 100, 200, 300.
    const int rowHeight = PanelRispEI->height() / FRows - 5;
    // Marker cells split the marker column's height evenly: 400 over 4 rows gives 100 each.
    const int cell = PanelEscl->parentWidget()->height() / FRows;
    const int markerWidth = PanelEscl->parentWidget()->width();
    for (int s = 0; s < 5; ++s) {
        // The strike button stands at the row's right end, beside its text.
        PanelRispIE[s]->setGeometry(0, s * (rowHeight + 5), qMax(0, w - StrikeWidth - 4), qMax(0, rowHeight));
        // The strike button is centred on its row: rowHeight 95 gives a 28-pixel button at y
        // offset 33; rows lower than 28 shrink it.
        ButtonBarraRisp[s]->setGeometry(w - StrikeWidth, s * (rowHeight + 5) + qMax(0, rowHeight - StrikeWidth) / 2,
                                        StrikeWidth, qMin(StrikeWidth, qMax(0, rowHeight)));
        RadioButtonRisp[s]->setGeometry(0, s * cell, markerWidth, cell);
        LabelRisp[s]->setGeometry(0, s * cell, 40, cell);
        const QSize sw = SwitchRisp[s]->sizeHint();
        // The switch stands right of its 40-pixel letter, centred in its cell at its own preferred
        // size.
        SwitchRisp[s]->setGeometry(44, s * cell + (cell - sw.height()) / 2, sw.width(), sw.height());
    }
}

bool TPageEI::eventFilter(QObject* watched, QEvent* event) {
    for (int s = 0; s < 5; ++s) {
        // A right-click on an option's text toggles its strike and is consumed, so no context menu
        // opens.
        if (event->type() == QEvent::ContextMenu && watched == HTMLTextRispEI[s]->viewport()) {
            ToggleStrike(s + 1);
            return true;
        }
        // Delete on a marker or switch toggles the same strike; the key goes no further.
        if (event->type() == QEvent::KeyPress && (watched == RadioButtonRisp[s] || watched == SwitchRisp[s]) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            ToggleStrike(s + 1);
            return true;
        }
        // Their own resizes are not the panels' below.
        if (watched == HTMLTextRispEI[s]->viewport() || watched == RadioButtonRisp[s] || watched == SwitchRisp[s])
            return TQuestionPage::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Resize) {
        // For a resize not of the answer panel, such as the marker column's, both marker panels
        // are stretched to the watched widget's size.
        if (watched != PanelRispEI) {
            const QRect r(QPoint(0, 0), static_cast<QWidget*>(watched)->size());
            PanelEscl->setGeometry(r);
            PanelIncl->setGeometry(r);
        }
        LayoutRows(FRows);
    }
    return TQuestionPage::eventFilter(watched, event);
}
