// What a screen reader gets from the window: an alert for what comes up on its own (the last-minute
// warning, a question's time running out, a failed save, the sending outcome), and a name in the
// language in force for every control a student can reach, on every screen.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "cards/OverlayPanels.h"
#include "look/Announce.h"
#include "look/UiText.h"
#include "questions/TestScreen.h"
#include "window/AccessScreen.h"
#include "window/WelcomePanel.h"

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <iostream>
#include <utility>

namespace {

const char* const LanguageNames[] = {"en", "it", "pt"};

// --- alerts

class TReaderWindow : public TWindowFixture {
protected:
    // Each alert as "object: what a reader finds in its description when the alert comes".
    void SetUp() override {
        SetAnnounceHook([this](QWidget* widget, const QString&) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
            FAlerts << widget->objectName() + QStringLiteral(": ") + (a ? a->text(QAccessible::Description) : QString());
        });
    }
    void TearDown() override {
        TWindowFixture::TearDown();
        SetAnnounceHook({});
    }

public:
    TTestScreen* Screen() const { return FWindow->TestScreen(); }

    // The answer button, then a button of the card: 0 confirm, 1 skip, -1 cancel, 2 none (left open).
    void Answer(int tag) {
        FWindow->TimerRispondiTimer();
        ASSERT_TRUE(FindIn<QPushButton>(Screen(), "BitBtnRispondi")->isEnabled());
        QTest::mouseClick(FindIn<QPushButton>(Screen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        if (tag != 2)
            QTest::mouseClick(tag == 0   ? FindIn<QPushButton>(FWindow->Conferma(), "ButtonConferma")
                              : tag == 1 ? FindIn<QPushButton>(FWindow->Conferma(), "ButtonSalta")
                                         : FindIn<QPushButton>(FWindow->Conferma(), "ButtonAnnulla"),
                              Qt::LeftButton);
    }

protected:
    // The alerts raised since the last call.
    QStringList TakeAlerts() { return std::exchange(FAlerts, {}); }

    QStringList FAlerts;
};

QString Said(const QString& text) {
    return DisplayText(text).simplified();
}

QString Line(const QString& object, const QString& text) {
    return object + QStringLiteral(": ") + Said(text);
}

// A card that comes up on its own, as a reader finds it: an alert, named with what it says.
QString AsAlert(QWidget* card) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
    if (!a)
        return QStringLiteral("no interface");
    if (a->role() != QAccessible::AlertMessage)
        return QStringLiteral("role %1").arg(int(a->role()), 0, 16);
    return a->text(QAccessible::Name);
}

TEST_F(TReaderWindow, WhatComesUpOnItsOwnIsAlertedWithItsTextInTheLanguageInForce) {
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(LanguageNames[language]);
        const TTextTable t = TextTableFor(language);

        // A question's time runs out: the expired card, and only that card, is alerted.
        {
            TFormDom& w = Open(language);
            w.show();
            auto model = SixKinds(5);
            OpenLocal(*model);
            TakeAlerts();
            Answer(-1); // the card the student asked for is not announced
            EXPECT_EQ(TakeAlerts(), QStringList());
            for (int tick = 0; tick < 6; ++tick)
                w.TimerDomandaTimer();
            ASSERT_TRUE(w.Conferma()->isVisible());
            EXPECT_EQ(TakeAlerts(), QStringList{Line(QStringLiteral("PanelConferma"), t.ConfirmPrompt[1])});
            EXPECT_EQ(AsAlert(w.Conferma()), Said(t.ConfirmPrompt[1]));

            // The answers file cannot be written: said on the test screen until the box is closed.
            QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
            TakeAlerts();
            Shared().AnswersFilePath.set(Shared().WorkFolder + QStringLiteral("missing/folder/x.qvry"));
            Answer(0);
            ASSERT_TRUE(FDialogs.Last() && FDialogs.Last()->Text == t.MsgCannotSaveAnswers);
            EXPECT_EQ(TakeAlerts(), QStringList{Line(QStringLiteral("LayoutTestScreen"), t.MsgCannotSaveAnswers)});
            FDialogs.AnswerMessage(TDialogResult::Ok);
            EXPECT_EQ(Screen()->accessibleDescription(), QString());
            EXPECT_EQ(TakeAlerts(), QStringList());
            // The card the student opens afterwards keeps no word of the expiry.
            Answer(2);
            EXPECT_EQ(TakeAlerts(), QStringList());
            EXPECT_EQ(AsAlert(w.Conferma()), QString());
            FWindow.reset();
        }

        // The last minute of a test timed as a whole.
        {
            TFormDom& w = Open(language);
            w.show();
            auto model = SixKinds(-62);
            OpenLocal(*model);
            TakeAlerts();
            w.TimerDomandaTimer();
            EXPECT_EQ(TakeAlerts(), QStringList());
            w.TimerDomandaTimer();
            ASSERT_TRUE(w.WarningGlo()->isVisible());
            EXPECT_EQ(TakeAlerts(), QStringList{Line(QStringLiteral("PanelWarningGlo"),
                                                     FormatText(t.MsgTestEndsIn, {QStringLiteral("1")}))});
            EXPECT_EQ(AsAlert(w.WarningGlo()), Said(FormatText(t.MsgTestEndsIn, {QStringLiteral("1")})));
            FWindow.reset();
        }

        // Both outcomes of sending the answers.
        {
            TFormDom& w = Open(language);
            w.show();
            Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
            w.ShowControlliEsito();
            TakeAlerts();
            w.ServerSendOutcome(false);
            EXPECT_EQ(TakeAlerts(),
                      QStringList{Line(QStringLiteral("PanelEsitoInvio"),
                                       FormatText(t.MsgAnswersSavedLocally, {QStringLiteral("1A2B3C4D")}))});
            EXPECT_EQ(w.focusWidget(), FindIn<QPushButton>(w.EsitoInvio(), "ButtonInvia"));
            w.ServerSendOutcome(true);
            EXPECT_EQ(TakeAlerts(), QStringList{Line(QStringLiteral("PanelEsitoInvio"), t.MsgAnswersSent)});
            EXPECT_EQ(AsAlert(w.EsitoInvio()), Said(t.MsgAnswersSent));
            EXPECT_EQ(w.focusWidget(), FindIn<QPushButton>(w.EsitoInvio(), "ButtonChiudi"));
            FWindow.reset();
        }
    }
}

// The question strip tells its states by colour; a reader says them.
TEST_F(TReaderWindow, StripCellsSayTheirQuestionAndStateInTheLanguageInForce) {
    const char16_t* const expected[3][4] = {
        {u"Question 1, confirmed", u"Question 2, skipped", u"Question 3, on screen", u"Question 4, not answered"},
        {u"Domanda 1, confermata", u"Domanda 2, saltata", u"Domanda 3, sullo schermo", u"Domanda 4, non trattata"},
        {u"Questão 1, confirmada", u"Questão 2, pulada", u"Questão 3, na tela", u"Questão 4, não tratada"},
    };
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(LanguageNames[language]);
        Open(language).show();
        auto model = SixKinds(0);
        OpenLocal(*model);
        Answer(0);
        Answer(1);
        QAccessibleInterface* strip =
            QAccessible::queryAccessibleInterface(FindIn<QTableWidget>(Screen(), "TMSFMXGridDomande"));
        ASSERT_TRUE(strip && strip->tableInterface());
        for (int c = 0; c < 4; ++c) {
            QAccessibleInterface* cell = strip->tableInterface()->cellAt(0, c);
            ASSERT_NE(cell, nullptr) << c;
            EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf16(expected[language][c]));
        }
        FWindow.reset();
    }
}

// --- names

// Texts of the other languages that the language in force does not share: a control named with
// one of them was left in another language.
QSet<QString> ForeignTexts(int language) {
    QSet<QString> own;
    QSet<QString> foreign;
    for (int l = 0; l < 3; ++l) {
        QSet<QString>& into = l == language ? own : foreign;
        ForEachText(TextTableFor(l), [&into](const QString&, const QString& text) { into << Said(text); });
        // Every word of the window's own, up to the first there is none for.
        for (int word = 0; !UiWord(TUiWord(word), l).isEmpty(); ++word)
            into << UiWord(TUiWord(word), l);
    }
    return foreign - own;
}

QString Describe(QAccessibleInterface* a) {
    QString d = QString::number(int(a->role()), 16);
    if (QObject* o = a->object())
        d = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
    return d;
}

// Every control a student can reach (shown, enabled, taking the focus or offering an action) under
// the window's accessible root, with what is wrong with its name.
QStringList BadlyNamed(QWidget* window, int language, QStringList* reached, QSet<QString>* shown) {
    const QSet<QString> foreign = ForeignTexts(language);
    QStringList bad;
    std::function<void(QAccessibleInterface*, const QString&, int)> walk =
        [&](QAccessibleInterface* a, const QString& path, int depth) {
            if (!a || !a->isValid() || depth > 40)
                return;
            const QAccessible::State state = a->state();
            if (state.invisible || state.offscreen)
                return;
            const QString here = path + QLatin1Char('/') + Describe(a);
            if (a->object())
                *shown << a->object()->objectName();
            QAccessibleActionInterface* actions = a->actionInterface();
            const bool reachable =
                !state.disabled && (state.focusable || (actions && !actions->actionNames().isEmpty()));
            if (reachable) {
                const QString name = a->text(QAccessible::Name).trimmed();
                if (reached)
                    *reached << Describe(a) + QStringLiteral(" = ") + name;
                QObject* o = a->object();
                if (name.isEmpty())
                    bad << here + QStringLiteral(" has no name");
                else if (o && !o->objectName().isEmpty() && name == o->objectName())
                    bad << here + QStringLiteral(" is named by its object name");
                else if (foreign.contains(name.simplified()))
                    bad << here + QStringLiteral(" is named in another language: ") + name;
            }
            for (int i = 0; i < a->childCount(); ++i)
                walk(a->child(i), here, depth + 1);
        };
    walk(QAccessible::queryAccessibleInterface(window), QString(), 0);
    return bad;
}

class TReaderNames : public TReaderWindow {
protected:
    // Walks the window as it is now and files what it finds under the screen's name.
    // The screen's own panel must be among what the walk saw, or it never got there.
    void Check(const char* screen, const char* panel, int language) {
        QTest::qWait(10);
        QStringList reached;
        QSet<QString> shown;
        const QStringList bad = BadlyNamed(FWindow.get(), language, &reached, &shown);
        EXPECT_TRUE(shown.contains(QLatin1String(panel))) << screen << " in " << LanguageNames[language];
        if (qEnvironmentVariableIsSet("QORV_READER_DUMP"))
            std::cout << "[" << screen << ", " << LanguageNames[language] << "]\n  "
                      << reached.join(QStringLiteral("\n  ")).toStdString() << std::endl;
        for (const QString& b : bad)
            FFound << QStringLiteral("[%1, %2] ").arg(QLatin1String(screen), QLatin1String(LanguageNames[language])) + b;
        ++FScreensWalked;
    }
    QStringList FFound;
    int FScreensWalked = 0;
};

TEST_F(TReaderNames, EveryReachableControlOfEveryScreenIsNamedInTheLanguageInForce) {
    struct TScreen {
        const char* Screen;
        const char* Panel; // shown on that screen
        std::function<void(TReaderNames&, TFormDom&)> Reach;
    };
    // Before a test, reached after the language was changed on the access screen: names given only
    // when a control is made would stay in the first language.
    const TScreen before[] = {
        {"access", "PanelAccess", [](TReaderNames&, TFormDom&) {}},
        {"information", "PanelInfo", [](TReaderNames&, TFormDom& w) { w.ButtonInfoWelClick(); }},
        {"welcome and menu", "PanelMenu",
         [](TReaderNames&, TFormDom& w) {
             w.Info()->hide();
             Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
             Shared().ServerPort.set(QStringLiteral("1"));
             w.LaunchConnThread();
             w.ButtonExpandClick();
         }},
        {"QR view", "PanelQRCode", [](TReaderNames&, TFormDom& w) { w.ButtonQRScanClick(); }},
    };
    // A timed test of the six kinds: each question, both card forms, the result and the sending outcomes.
    const TScreen during[] = {
        {"single choice", "RadioButtonRispA", [](TReaderNames&, TFormDom&) {}},
        {"confirm card", "PanelConferma", [](TReaderNames& f, TFormDom&) { f.Answer(2); }},
        {"multiple choice", "SwitchRispA",
         [](TReaderNames&, TFormDom& w) {
             QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
         }},
        {"expired card", "PanelConferma",
         [](TReaderNames&, TFormDom& w) {
             for (int tick = 0; tick <= 60; ++tick)
                 w.TimerDomandaTimer();
         }},
        {"true or false", "RadioButtonV",
         [](TReaderNames&, TFormDom& w) {
             QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
         }},
        {"ordering", "TMSFMXGridAO", [](TReaderNames& f, TFormDom&) { f.Answer(1); }},
        {"matching", "TMSFMXGridAO", [](TReaderNames& f, TFormDom&) { f.Answer(1); }},
        {"completion", "EditParolaCOM1", [](TReaderNames& f, TFormDom&) { f.Answer(1); }},
        {"result", "PanelEsito", [](TReaderNames& f, TFormDom&) { f.Answer(1); }},
        {"sending, saved locally", "PanelEsitoInvio",
         [](TReaderNames&, TFormDom& w) {
             Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
             w.ShowControlliEsito();
             w.ServerSendOutcome(false);
         }},
        {"sending, sent", "PanelEsitoInvio", [](TReaderNames&, TFormDom& w) { w.ServerSendOutcome(true); }},
    };
    // A test timed as a whole, at its last minute.
    const TScreen lastMinute[] = {
        {"last-minute warning", "PanelWarningGlo",
         [](TReaderNames&, TFormDom& w) {
             w.TimerDomandaTimer();
             w.TimerDomandaTimer();
         }},
    };
    const auto walk = [this](const auto& screens, int language) {
        for (const TScreen& s : screens) {
            s.Reach(*this, *FWindow);
            Check(s.Screen, s.Panel, language);
        }
    };
    for (int language = 0; language < 3; ++language) {
        TFormDom& first = Open((language + 2) % 3);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        Find<QComboBox>(QStringLiteral("ComboBoxLang"))->setCurrentIndex(language);
        ASSERT_EQ(int(Shared().CurrentLanguage), language);
        walk(before, language);
        while (FDialogs.OpenCount() > 0)
            FDialogs.AnswerMessage(TDialogResult::Ok);
        FWindow.reset();

        for (int32_t timing : {60, -62}) {
            Open(language).show();
            auto model = SixKinds(timing);
            OpenLocal(*model);
            if (timing > 0)
                walk(during, language);
            else
                walk(lastMinute, language);
            FWindow.reset();
        }
    }
    EXPECT_EQ(FScreensWalked, 3 * (4 + 11 + 1));
    EXPECT_TRUE(FFound.isEmpty()) << FFound.size() << " found:\n" << FFound.join(QLatin1Char('\n')).toStdString();
}

} // namespace
