// Choosing an option as a screen reader or another assistive tool does: its press or toggle action
// must do what a click does (one marker chosen, the answer stored as shown), never leave two chosen.
#include "WindowFixture.h"

#include "cards/OverlayPanels.h"
#include "dialogs/Dialogs.h"
#include "look/Widgets.h"
#include "questions/TestScreen.h"
#include "window/AccessScreen.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

namespace {

class TAccessibleChoices : public TWindowFixture {
protected:
    // The English example test, opened at its first question (a single choice).
    TFormDom& StartExample() {
        const QString target = Shared().WorkFolder + QStringLiteral("prova_en.qvty");
        EXPECT_TRUE(QFile::copy(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/prova_en.qvty")), target));
        TFormDom& w = Open(0);
        w.show();
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonProva")), Qt::LeftButton);
        EXPECT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("Silva Ana")));
        return w;
    }
};

void Act(QWidget* control, const QString& action) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(a && a->actionInterface()) << control->objectName().toStdString();
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(action)) << control->objectName().toStdString();
    a->actionInterface()->doAction(action);
    QTest::qWait(250); // a push button's press is an animated click, a moment later
}

bool ReadAsChecked(QWidget* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    return a && a->state().checked;
}

TEST_F(TAccessibleChoices, PressOrToggleOnAMarkerChoosesThatOptionAlone) {
    TFormDom& w = StartExample();
    const TQuestionSlot slot = ::Test().QuestionOrder[1];
    ASSERT_EQ(slot.Kind, KindSingleChoice);
    QList<TMarkerButton*> markers;
    for (const char* name : {"RadioButtonRispA", "RadioButtonRispB", "RadioButtonRispC"})
        markers.append(Find<TMarkerButton>(QLatin1String(name)));
    ASSERT_FALSE(markers.contains(nullptr));

    const struct {
        int Marker;
        QString Action;
    } steps[] = {{2, QAccessibleActionInterface::toggleAction()}, {1, QAccessibleActionInterface::pressAction()},
                 {1, QAccessibleActionInterface::toggleAction()}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Action.toStdString() + " on " + std::to_string(step.Marker));
        Act(markers[step.Marker], step.Action);
        for (int m = 0; m < markers.size(); ++m) {
            EXPECT_EQ(markers[m]->isChecked(), m == step.Marker) << m;
            EXPECT_EQ(ReadAsChecked(markers[m]), m == step.Marker) << m;
        }
    }
    // The answer stored is the one chosen: row B.
    Timer("TimerRispondi")->setInterval(3600 * 1000);
    w.TimerRispondiTimer();
    QTest::mouseClick(FindIn<QPushButton>(w.TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(::Test().ChoiceMarks[slot.Index][s], s == 2 ? 1 : 0) << s;
}

} // namespace

namespace {

// A box's modality stops the mouse and the keyboard but not an assistive tool pressing a button by its
// action: nothing behind an open box may act, or a second card or warning would pile up on the first.
TEST_F(TAccessibleChoices, NothingBehindAnOpenBoxActsOnAPressFromAnAssistiveTool) {
    TFormDom& w = StartExample();
    Timer("TimerRispondi")->setInterval(3600 * 1000);
    w.TimerRispondiTimer();

    ShowInformationBox(QStringLiteral("a box over the test"));
    ASSERT_EQ(FDialogs.OpenCount(), 1);
    Act(FindIn<QPushButton>(w.TestScreen(), "BitBtnRispondi"), QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(w.Conferma()->isVisible());
    ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
    Act(FindIn<QPushButton>(w.TestScreen(), "BitBtnRispondi"), QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(w.Conferma()->isVisible());

    // With the card up, a box again: Validate does nothing until the box is closed.
    ShowInformationBox(QStringLiteral("another box"));
    Act(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(int(Shared().CurrentQuestion), 1);
    EXPECT_EQ(::Test().QuestionStates[1].Done, 0);
    ASSERT_TRUE(FDialogs.AnswerMessage(TDialogResult::Ok));
    Act(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(::Test().QuestionStates[1].Done, 1);
}

} // namespace
