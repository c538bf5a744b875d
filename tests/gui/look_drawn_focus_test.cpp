// The real controls show a focus ring as the window draws them: the buttons of the confirm card
// first (the most used in a test, in both its forms), then those of the other cards, and every
// control of each kind of question that the keyboard reaches. With the focus on the control, the
// pixels around it change by 3:1 and more in a frame on all four sides (see DrawnLook.h); with the
// focus elsewhere the frame is not there.
#include "DrawnLook.h"
#include "SampleTests.h"
#include "WindowFixture.h"

#include "cards/OverlayPanels.h"
#include "questions/QuestionPages.h"
#include "questions/TestScreen.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace DrawnLook;

class DrawnFocus : public TProgramFontWindow {
protected:
    TFormDom& OpenActive(int timing) {
        FWindow.reset();
        TFormDom& w = Open(0);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // After showing: a window shown larger than a small screen is fitted to it first.
        w.resize(TFormDom::DesignWidth, TFormDom::DesignHeight);
        EXPECT_EQ(w.size(), QSize(TFormDom::DesignWidth, TFormDom::DesignHeight));
        FModel = SixKinds(timing);
        // The strip takes the keyboard only when the student may move freely.
        FModel->FreeNavigation = true;
        OpenLocal(*FModel);
        SettlePostedEvents();
        return w;
    }

    // The controls under root that the keyboard reaches: Tab, or the arrows inside a group of markers.
    static QList<QWidget*> Reachable(QWidget* root) {
        QList<QWidget*> out;
        for (QWidget* c : root->findChildren<QWidget*>())
            if (((c->focusPolicy() & Qt::TabFocus) || qobject_cast<TMarkerButton*>(c)) && c->isEnabled() &&
                Seen(c) && c->visibleRegion().boundingRect() == c->rect())
                out << c;
        return out;
    }

    // The ring of control, its focus first on another control of the same screen away from it.
    void CheckRing(const QString& screen, QWidget* control, const QList<QWidget*>& others) {
        QWidget* window = FWindow.get();
        const int beyond = 4;
        const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size())
                               .adjusted(-beyond, -beyond, beyond, beyond) &
                           window->rect();
        QWidget* elsewhere = nullptr;
        for (QWidget* o : others)
            if (o != control &&
                !QRect(o->mapTo(window, QPoint(0, 0)), o->size()).adjusted(-4, -4, 4, 4).intersects(area))
                elsewhere = o;
        if (elsewhere)
            elsewhere->setFocus(Qt::TabFocusReason);
        else
            control->clearFocus();
        SettlePostedEvents();
        const QString name = screen + QStringLiteral(": ") + control->objectName();
        if (control->hasFocus()) {
            FFaults << name + QStringLiteral(" keeps the focus");
            return;
        }
        const QImage before = Shot(window, area);
        control->setFocus(Qt::TabFocusReason);
        SettlePostedEvents();
        if (!control->hasFocus()) {
            FFaults << name + QStringLiteral(" takes no focus");
            return;
        }
        const QImage after = Shot(window, area);
        FChecked.insert(control->objectName());
        const qreal ratio = after.devicePixelRatio();
        const TRing ring = RingOf(before, after, qRound(4 * ratio));
        if (ring.Box.isEmpty()) {
            FFaults << name + QStringLiteral(": no ring");
            return;
        }
        const char* sides[] = {"top", "bottom", "left", "right"};
        for (int s = 0; s < 4; ++s)
            if (ring.Cover[s] < 0.9)
                FFaults << QStringLiteral("%1: the ring is missing along the %2 side (%3 of it drawn)")
                               .arg(name, QLatin1String(sides[s]))
                               .arg(ring.Cover[s], 0, 'f', 2);
        // Around the control, not a mark somewhere in it.
        const QSize size = control->size() * ratio;
        if (ring.Box.width() < size.width() / 2 || ring.Box.height() < size.height() / 3)
            FFaults << QStringLiteral("%1: the ring spans only %2 x %3 of %4 x %5")
                           .arg(name)
                           .arg(ring.Box.width())
                           .arg(ring.Box.height())
                           .arg(size.width())
                           .arg(size.height());
    }

    void CheckAll(const QString& screen, QWidget* root) {
        SettlePostedEvents();
        const QList<QWidget*> controls = Reachable(root);
        if (controls.isEmpty())
            FFaults << screen + QStringLiteral(": nothing the keyboard reaches");
        for (QWidget* c : controls)
            CheckRing(screen, c, controls);
    }

    void OpenCard() {
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(FWindow->TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        QTRY_COMPARE(Opacity(FWindow->Conferma()), 1.0);
    }

    std::unique_ptr<TTestModel> FModel;
    QStringList FFaults;
    std::set<QString> FChecked;
};

TEST_F(DrawnFocus, TheCardsButtonsAndEveryQuestionControlShowTheirRing) {
    TFormDom& w = OpenActive(120);
    TTestScreen* t = w.TestScreen();
    TConfirmPanel* card = w.Conferma();
    const char* pages[] = {"single choice", "multiple choice", "true or false",
                           "ordering",      "matching",        "completion"};
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(int(Shared().CurrentQuestion), k + 1);
        const QString page = QString::fromLatin1(pages[k]);
        if (k == 0) {
            OpenCard();
            CheckAll(QStringLiteral("confirm card"), card);
            QTest::mouseClick(FindIn<QPushButton>(card, "ButtonAnnulla"), Qt::LeftButton);
            QTRY_VERIFY(!card->isVisible());
        }
        if (k == 5) // the keyword column scrolled to its end, where the insert button is
            FindIn<QScrollArea>(t, "VertScrollBoxParole")
                ->ensureWidgetVisible(FindIn<QPushButton>(t, "BitBtnInserisci"));
        CheckAll(page, t);
        if (k == 1) {
            // The time runs out: the card stays, Cancel off.
            for (int tick = 0; tick <= 120; ++tick)
                w.TimerDomandaTimer();
            ASSERT_TRUE(card->isVisible());
            QTRY_COMPARE(Opacity(card), 1.0);
            CheckAll(QStringLiteral("confirm card, time up"), card);
            QTest::mouseClick(FindIn<QPushButton>(card, "ButtonSalta"), Qt::LeftButton);
            continue;
        }
        OpenCard();
        QTest::mouseClick(FindIn<QPushButton>(card, "ButtonSalta"), Qt::LeftButton);
    }
    ASSERT_TRUE(w.Esito()->isVisible());
    Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
    w.ShowControlliEsito();
    w.ServerSendOutcome(false);
    QTRY_COMPARE(Opacity(w.EsitoInvio()), 1.0);
    CheckAll(QStringLiteral("sending card"), w.EsitoInvio());
    w.ButtonInfoWelClick();
    QTRY_COMPARE(Opacity(w.Info()), 1.0);
    CheckAll(QStringLiteral("information card"), w.Info());

    OpenActive(-62);
    FWindow->TimerDomandaTimer();
    FWindow->TimerDomandaTimer();
    ASSERT_TRUE(FWindow->WarningGlo()->isVisible());
    QTRY_COMPARE(Opacity(FWindow->WarningGlo()), 1.0);
    CheckAll(QStringLiteral("last-minute warning"), FWindow->WarningGlo());

    EXPECT_TRUE(FFaults.isEmpty()) << FFaults.join(QLatin1Char('\n')).toStdString();
    const char* controls[] = {
        "ButtonConferma", "ButtonSalta",        "ButtonAnnulla",  "ButtonOKWarn",      "ButtonInvia",
        "ButtonChiudi",   "ButtonChiudiInfo",   "HTMLTextDomEI",  "RadioButtonRispA",  "RadioButtonRispB",
        "SwitchRispA",    "ButtonBarraRispA",   "RadioButtonV",   "RadioButtonF",      "TMSFMXGridAO",
        "EditParolaCOM1", "BitBtnInserisci",    "BitBtnRispondi", "TMSFMXGridDomande", "ButtonTasti",
        "ButtonZoomPiu",  "ButtonNascondiTempo"};
    QStringList missing;
    for (const char* name : controls)
        if (!FChecked.count(QLatin1String(name)))
            missing << QLatin1String(name);
    EXPECT_TRUE(missing.isEmpty()) << "not checked: " << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace
