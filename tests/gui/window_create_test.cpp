// The window after its creation and showing, its languages and what a screen reader hears.
#include "WindowFixture.h"

#include "window/AccessScreen.h"
#include "look/Style.h"
#include "window/WelcomePanel.h"
#include "base/ProgramLaunch.h"
#include "settings/Settings.h"
#include "settings/StringCipher.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

namespace {

// Asks Qt's accessibility layer for the name a screen reader announces; when Qt has no interface
// for the widget the result is an empty string, so a later check fails instead of crashing.
QString Spoken(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The parts the window makes when first needed, asked for as the screens that show them do.
void MakeEveryPart(TFormDom& w) {
    (void)w.Welcome();
    (void)w.TestScreen();
    (void)w.Conferma();
    (void)w.WarningGlo();
    (void)w.Esito();
    (void)w.EsitoInvio();
    (void)w.Info();
    (void)w.QRCode();
}

// Opens the window in language 0 and first proves the lazily made panels do not exist yet. After
// making them all, it compares visibility, enablement, timers, shared state and sizes with fixed
// starting values. It shows the window only at the end, because the maximised state and the hidden
// mobile buttons are checked only after the window is exposed.
TEST_F(TWindowFixture, CreationLeavesTheAccessScreenAndHidesEverythingElse) {
    TFormDom& w = Open(0);
    // Only what the access screen shows is built at start...
    for (const char* name : {"PanelWelcome", "LayoutTestScreen", "PanelConferma", "PanelWarningGlo", "PanelEsito",
                             "PanelEsitoInvio", "PanelInfo", "PanelQRCode"})
        EXPECT_EQ(w.findChild<QWidget*>(QLatin1String(name)), nullptr) << name << " built at start";
    // ...and the rest, once made, is in the state it would have had from the beginning.
    MakeEveryPart(w);
    // Each entry pairs an object name with whether it must be hidden; only the overlay rectangle
    // and the access panel are expected to be visible at start.
    struct {
        const char* Name;
        bool Hidden;
    } const containers[] = {
        {"RectangleOverlay", false}, {"PanelAccess", false},      {"PanelWelcome", true},   {"PanelMenu", true},
        {"LayoutTestInfo", true},    {"PageControlDomande", true}, {"PanelNav", true},       {"PanelTextIstruz", true},
        {"ImageTextIstruz", true},   {"TMSFMXGridDomande", true},  {"PanelConferma", true},  {"PanelWarningGlo", true},
        {"PanelEsito", true},        {"PanelEsitoInvio", true},    {"PanelInfo", true},      {"PanelQRCode", true},
        {"ProgressBarRiinvio", true}, {"AniIndicatorServer", true},
    };
    // A name that Find does not resolve is skipped, so this loop judges only the containers that
    // exist and reports nothing for the others.
    for (const auto& c : containers) {
        if (QWidget* x = Find(QLatin1String(c.Name))) {
            EXPECT_EQ(x->isHidden(), c.Hidden) << c.Name;
        }
    }

    // The picture panel starts disabled and fully transparent (opacity 0.0), as does the update
    // wait indicator.
    QWidget* picture = Find(QStringLiteral("PanelIMG"));
    EXPECT_FALSE(picture->isEnabled());
    EXPECT_EQ(Opacity(picture), 0.0);
    EXPECT_EQ(Opacity(Find(QStringLiteral("AniIndicatorWaitUpd"))), 0.0);

    // Intervals are in milliseconds, so for example TimerSalvaTemp at 30000 fires every 30
    // seconds; every timer must also be stopped right after creation.
    struct {
        QTimer* Timer;
        int Interval;
    } const timers[] = {{Timer("TimerDomanda"), 1000},
                        {Timer("TimerAlive"), 5000},
                        {Timer("TimerRispondi"), 2000},
                        {Timer("TimerSalvaTemp"), 30000}};
    for (const auto& t : timers) {
        EXPECT_EQ(t.Timer->interval(), t.Interval) << t.Timer->objectName().toStdString();
        EXPECT_FALSE(t.Timer->isActive()) << t.Timer->objectName().toStdString();
    }

    // Expected enabled state at start: only the local server IP button and the trial button are
    // usable. The teacher list is off because no teacher profile is stored here; the
    // language-change test stores one and then expects it enabled.
    struct {
        const char* Name;
        bool Enabled;
    } const buttons[] = {{"ButtonRichiedi", false}, {"ButtonChangeLocalIP", true}, {"ButtonClearFiles", false},
                         {"ButtonProva", true},     {"ButtonRiinvia", false},      {"ComboBoxDocProfile", false}};
    for (const auto& b : buttons)
        EXPECT_EQ(Find(QLatin1String(b.Name))->isEnabled(), b.Enabled) << b.Name;
    EXPECT_EQ(StyleName(Find(QStringLiteral("LabelQRScan"))), QStringLiteral("labelstyle"));

    // Shared state starts offline at question 0, with the default server address text and an
    // 8-character client id.
    const TSharedState& s = Shared();
    EXPECT_TRUE(s.OfflineMode);
    EXPECT_EQ(s.CurrentQuestion, 0);
    EXPECT_EQ(s.ServerAddress.get(), QStringLiteral("*.*.*.*"));
    EXPECT_EQ(s.ClientId.get().size(), 8);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kalmiro Zentiqa CLIENT"));
    EXPECT_EQ(Action("ActionAggiorna")->shortcut(), QKeySequence(QStringLiteral("Ctrl+8")));
    // The menu starts collapsed, which matches the welcome panel's width of 278; the menu test
    // expects 420 once expanded.
    EXPECT_FALSE(w.MenuExpanded());
    EXPECT_EQ(Find(QStringLiteral("PanelWelcome"))->width(), 278);
    // All three access error labels start with no text.
    for (const char* name : {"LabelErrLocal", "LabelErrRemote", "LabelErrTraini"})
        EXPECT_TRUE(Find<QLabel>(QLatin1String(name))->text().isEmpty()) << name;
    // The resend progress bar runs from 0 to 2, while the time bar of the question screen tops out
    // at 100.
    auto* bar = Find<QProgressBar>(QStringLiteral("ProgressBarRiinvio"));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(Find<QProgressBar>(QStringLiteral("TMSFMXLEDBarTempo"))->maximum(), 100);

    // The pictures are built in and render: the flags of the selector, the connection picture.
    auto* languages = Find<QComboBox>(QStringLiteral("ComboBoxLang"));
    // Each of the first three language entries must carry an icon that renders to a non-null 30x20
    // pixmap; an icon with no picture gives a null pixmap and fails here.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(languages->itemIcon(i).pixmap(30, 20).isNull()) << i;
    EXPECT_FALSE(Find<QLabel>(QStringLiteral("TMSFMXImageConnect"))->pixmap().isNull());

    // Never smaller than the work area allows; shown maximised when the screen is smaller.
    const QRect area = w.screen()->availableGeometry();
    // The minimum size is 1000x700 clamped to the screen's work area; for example, a 1366x650 work
    // area expects a minimum of 1000x650.
    EXPECT_EQ(w.minimumSize(), QSize(qMin(1000, area.width()), qMin(700, area.height())));
    // The window must be exposed before its maximised state and the hidden mobile buttons can be
    // checked.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const char* name : {"ButtonMobileChiudi", "ButtonMobileChiudiSys", "ButtonTest"})
        EXPECT_TRUE(Find(QLatin1String(name))->isHidden()) << name;
    // The window is maximised exactly when the work area is narrower than 1000 or lower than 700;
    // for example, 1366x650 is maximised and 1920x1040 is not.
    EXPECT_EQ(w.isMaximized(), area.width() < 1000 || area.height() < 700);
}

// The welcome panel, made after the close button and maybe after a card, still lies under the close
// button and takes its place in the tab order between the access screen and the close button.
TEST_F(TWindowFixture, TheWelcomePanelMadeLaterStandsWhereTheWindowWouldHaveBuiltIt) {
    // The same checks run twice, once with the information card made before the welcome panel, so
    // the order also holds when another lazily made part already sits among the siblings.
    for (const bool infoFirst : {false, true}) {
        SCOPED_TRACE(infoFirst ? "information card made first" : "welcome panel made first");
        // Each pass works on a fresh window; the one from the previous pass was dropped by
        // FWindow.reset at the end of the loop.
        TFormDom& w = Open(0);
        if (infoFirst)
            (void)w.Info();
        TWelcomePanel* welcome = w.Welcome();
        QWidget* close = Find(QStringLiteral("ButtonMobileChiudiSys"));
        // For widgets, the children list follows stacking order and later siblings paint on top.
        // The welcome panel must therefore come before the close button's parent to lie beneath
        // it.
        const QObjectList& siblings = welcome->parentWidget()->children();
        EXPECT_LT(siblings.indexOf(welcome), siblings.indexOf(close->parentWidget()));

        // Walks the focus chain from the window round to itself and keeps only widgets that can
        // take focus, which yields the Tab order.
        QList<QWidget*> chain;
        for (QWidget* c = w.nextInFocusChain(); c != &w; c = c->nextInFocusChain())
            if (c->focusPolicy() != Qt::NoFocus)
                chain.append(c);
        const qsizetype closeAt = chain.indexOf(close);
        // firstWelcome starts past the end so that qMin finds the smallest index; the two "last"
        // indices start at -1, meaning none found.
        qsizetype firstWelcome = chain.size(), lastWelcome = -1, lastAccess = -1;
        for (qsizetype i = 0; i < chain.size(); ++i) {
            // The welcome panel is tested first, so a widget under the welcome panel is never
            // counted as part of the access screen.
            if (welcome->isAncestorOf(chain[i])) {
                firstWelcome = qMin(firstWelcome, i);
                lastWelcome = i;
            } else if (w.Access()->isAncestorOf(chain[i])) {
                lastAccess = i;
            }
        }
        // Stops the pass when no welcome widget is in the chain, so the span arithmetic below
        // never runs on -1.
        ASSERT_GE(lastWelcome, 0);
        // findChildren searches the whole subtree, so this counts every focusable descendant of
        // the welcome panel, as the chain does.
        qsizetype focusable = 0;
        for (const QWidget* c : welcome->findChildren<QWidget*>())
            focusable += c->focusPolicy() != Qt::NoFocus;
        // If other widgets are interleaved, the span from first to last is longer than the count;
        // for example, 5 focusable children spread over indices 10..15 give 6, not 5.
        EXPECT_EQ(lastWelcome - firstWelcome + 1, focusable) << "not one block";
        // The welcome block must start right after the last access-screen widget.
        EXPECT_EQ(firstWelcome, lastAccess + 1);
        // The close button must come right after the welcome block.
        EXPECT_EQ(closeAt, lastWelcome + 1);
        // Drops the window so the next pass opens a fresh one.
        FWindow.reset();
    }
}

TEST_F(TWindowFixture, CaptionsFollowTheStoredLanguage) {
    struct {
        int Language;
        const char16_t* Request;
        const char16_t* Result;
        const char16_t* Selector;
        const char* LanguageFile; // nullptr: not written at creation
    } const cases[] = {
        {0, u"TEST request", u"RESULT", u"English", "0\r\n"},
        {1, u"Richiedi il TEST", u"ESITO", u"Italiano", nullptr},
        {2, u"Solicite PROVA", u"RESULTADO", u"Português", "2\r\n"},
    };
    // The stored language file is removed before each case, so what the check finds was written,
    // or not written, by this creation alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        QFile::remove(Shared().LangFilePath);
        // Every part is made, so the captions on lazily made panels exist to be read.
        MakeEveryPart(Open(c.Language));
        // The language's text table supplies the expected captions that the case table does not
        // spell out.
        const TTextTable t = TextTableFor(c.Language);
        EXPECT_EQ(Find<QAbstractButton>(QStringLiteral("ButtonRichiedi"))->text(), QString::fromUtf16(c.Request));
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelFixEsito"))->text(), QString::fromUtf16(c.Result));
        EXPECT_EQ(Find<QComboBox>(QStringLiteral("ComboBoxLang"))->currentText(), QString::fromUtf16(c.Selector));
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelFixLocalAcc"))->text(), t.CapSchoolAccess);
        // The keyword label is the keyword caption followed by its number, here " 3".
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelParolaChiave3"))->text(), t.CapKeyword + QStringLiteral(" 3"));
        EXPECT_EQ(Find<QLineEdit>(QStringLiteral("EditDocNew"))->placeholderText(), t.CapCodePrompt);
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelFixInfo"))->text(), t.StatusPrompt[0]);
        // The version label joins the language's prefix, the version text and WordSizeText().
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelVersion"))->text(),
                  t.CapVersionPrefix + QStringLiteral("6.0.5.0") + WordSizeText());
        EXPECT_TRUE(Find<QLabel>(QStringLiteral("LabelWarnGlo"))->text().contains(QLatin1Char('1')));
        // Languages 0 and 2 must write their index followed by CRLF at creation, while language 1
        // must leave no file.
        if (c.LanguageFile)
            EXPECT_EQ(ReadWholeFile(Shared().LangFilePath), QByteArray(c.LanguageFile));
        else
            EXPECT_FALSE(QFile::exists(Shared().LangFilePath));
    }
}

TEST_F(TWindowFixture, MenuToggledTwiceIsClosedAgain) {
    TFormDom& w = Open(0);
    QWidget* welcome = w.Welcome(); // made as the screens that show it ask for it
    auto* expand = Find<QAbstractButton>(QStringLiteral("ButtonExpand"));
    // The first click expands the menu: the menu panel shows, the welcome panel widens from 278 to
    // 420 and the expand picture switches to index 1.
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(w.MenuExpanded());
    EXPECT_FALSE(Find(QStringLiteral("PanelMenu"))->isHidden());
    EXPECT_EQ(welcome->width(), 420);
    EXPECT_EQ(w.Welcome()->ExpandPictureIndex(), 1);
    // The second click restores width 278 and picture index 0, so the toggle is symmetric.
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(w.MenuExpanded());
    EXPECT_TRUE(Find(QStringLiteral("PanelMenu"))->isHidden());
    EXPECT_EQ(welcome->width(), 278);
    EXPECT_EQ(w.Welcome()->ExpandPictureIndex(), 0);
}

TEST_F(TWindowFixture, AccessRowsKeepTheirShareOfTheHeight) {
    TFormDom& w = Open(0);
    // The window is exposed first so that the layout has assigned real geometry before any row is
    // measured.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TAccessScreen* access = w.Access();
    // The fractions are read once and applied at each height; for example, a fraction of 0.2 at
    // height 700 expects a row of 140 pixels, give or take 1.
    const auto fractions = access->LayoutFractions();
    for (int height : {500, 700, 1400}) {
        // Only the access screen is resized, always 900 wide, so only the height varies.
        access->resize(900, height);
        QWidget* rows[] = {Find(QStringLiteral("RectangleHomeHeader")), Find(QStringLiteral("RectangleLocal")),
                           Find(QStringLiteral("RectangleRemote"))};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rows[i]->height(), height * fractions[i], 1.0) << height << " row " << i;
        // The training row takes what is left below the others.
        QWidget* training = Find(QStringLiteral("RectangleTraining"));
        // The training row must be non-empty and end within the last 20 pixels; at height 500 its
        // bottom edge lies between 480 and 500.
        EXPECT_GT(training->height(), 0);
        EXPECT_LE(training->geometry().bottom(), height);
        EXPECT_GE(training->geometry().bottom(), height - 20);
    }
}

TEST_F(TWindowFixture, ChangingTheLanguageRetitlesAndStoresIt) {
    // A stored teacher makes the teacher list active, so its first entry is retitled too.
    TTeacherProfiles stored;
    stored.ProfileNames = {QStringLiteral("Anna")};
    stored.ProfileSurnames = {QStringLiteral("Rossi")};
    stored.ProfileCodes = {QStringLiteral("AR01")};
    // The profile file is written with the cipher built from the settings before the window opens,
    // so the window finds the teacher at creation.
    ASSERT_TRUE(WriteProfileFile(Shared().ProRemoteFilePath, TStringCipher(Settings().CipherPassPhrase), stored));
    TFormDom& w = Open(0);
    MakeEveryPart(w); // made before the change: they are retitled
    auto* teachers = Find<QComboBox>(QStringLiteral("ComboBoxDocProfile"));
    // The stored teacher enables the list, and its two entries are the placeholder plus the one
    // teacher.
    ASSERT_TRUE(teachers->isEnabled());
    ASSERT_EQ(teachers->count(), 2);
    // Selecting the teacher lets the test prove below that a language change puts the selection
    // back on the placeholder.
    teachers->setCurrentIndex(1);

    // Index 1 is the entry the captions test shows as "Italiano", so the window switches to
    // Italian.
    Find<QComboBox>(QStringLiteral("ComboBoxLang"))->setCurrentIndex(1);
    const TTextTable it = TextTableFor(1);
    // Both the shared language index and the table Tx() returns must follow the change.
    EXPECT_EQ(Shared().CurrentLanguage, 1);
    EXPECT_EQ(Tx().CapTestRequest, it.CapTestRequest);
    struct {
        const char* Name;
        QString Expected;
    } const labels[] = {{"LabelFixLocalAcc", it.CapSchoolAccess}, {"LabelFixRemoteAcc", it.CapTeacherAccess},
                        {"LabelRiinvia", it.CapRecoverTest},      {"LabelFixRS", it.CapResultSC},
                        {"LabelIstruzTraini", it.CapIntroTraining}, {"LabelScanQRCode", it.CapScanQRCode}};
    for (const auto& l : labels)
        EXPECT_EQ(Find<QLabel>(QLatin1String(l.Name))->text(), l.Expected) << l.Name;
    // None of these buttons may still show the English Validate caption after the switch.
    for (const char* name : {"ButtonConferma", "ButtonSalta", "ButtonAnnulla", "BitBtnRispondi", "RadioButtonV"})
        EXPECT_NE(Find<QAbstractButton>(QLatin1String(name))->text(), TextTableFor(0).CapValidate) << name;
    EXPECT_EQ(Find<QAbstractButton>(QStringLiteral("ButtonSalta"))->text(), QStringLiteral("Salta"));
    // The placeholder entry is retitled and the selection is back on it.
    EXPECT_EQ(teachers->itemText(0), QStringLiteral("- scegli il tuo docente -"));
    EXPECT_EQ(teachers->currentIndex(), 0);
    // Unlike creation in language 1, which writes no file, a change made in the selector stores
    // "1\r\n".
    EXPECT_EQ(ReadWholeFile(Shared().LangFilePath), QByteArray("1\r\n"));
    (void)w;
}

TEST_F(TWindowFixture, EveryControlSpeaksItsCaptionInTheLanguageInForce) {
    TFormDom& w = Open(0);
    struct {
        const char* Name;
        // A pointer to a member of TTextTable, so one table names the caption each control must
        // speak and t.*s.Key picks it in whichever language is checked.
        QString TTextTable::*Key;
    } const spoken[] = {{"ButtonLocalAcc", &TTextTable::CapSchoolAccess},
                        {"ButtonRemoteAcc", &TTextTable::CapTeacherAccess},
                        {"ButtonTrainiAcc", &TTextTable::CapStudentAccess},
                        {"ButtonRiinvia", &TTextTable::CapRecoverTest},
                        {"ButtonChangeLocalIP", &TTextTable::CapTypeServerIP},
                        {"ButtonQRScan", &TTextTable::CapScanServerIP},
                        {"ButtonClearFiles", &TTextTable::CapDeleteFiles},
                        {"ButtonInfoWel", &TTextTable::CapVersionInfo},
                        {"ButtonInfoAcc", &TTextTable::CapVersionInfo},
                        {"EditDocNew", &TTextTable::CapTeacherCode},
                        {"ComboBoxDocProfile", &TTextTable::CapTeacherList},
                        {"ButtonRichiedi", &TTextTable::CapTestRequest},
                        {"ButtonChiudiInfo", &TTextTable::CapClose}};
    // Portuguese first, with the parts made after the change (they take the language in force), then
    // English, with the same parts retitled.
    for (int language : {2, 0}) {
        SCOPED_TRACE(language);
        // On the first pass the parts do not exist yet and take Portuguese when made; on the
        // second they already exist and must be retitled to English.
        Find<QComboBox>(QStringLiteral("ComboBoxLang"))->setCurrentIndex(language);
        MakeEveryPart(w);
        const TTextTable t = TextTableFor(language);
        for (const auto& s : spoken)
            EXPECT_EQ(Spoken(Find(QLatin1String(s.Name))), t.*s.Key) << s.Name;
        // The second keyword field speaks the keyword caption with " 2".
        EXPECT_EQ(Spoken(Find(QStringLiteral("EditParolaCOM2"))), t.CapKeyword + QStringLiteral(" 2"));
        // Nothing a student can operate is left without a name. Qt's own parts of such a control (the
        // list of a combo box) are spoken for by the control.
        const auto operable = [](const QWidget* c) {
            // Buttons, combo boxes and line edits are matched by cast, while item views are
            // matched by class name through inherits.
            return qobject_cast<const QAbstractButton*>(c) || qobject_cast<const QComboBox*>(c) ||
                   qobject_cast<const QLineEdit*>(c) || c->inherits("QAbstractItemView");
        };
        // True when any ancestor below the window is itself operable, so, for example, a combo
        // box's list is covered by the combo's own name.
        const auto partOfAnother = [&](const QWidget* c) {
            for (const QWidget* p = c->parentWidget(); p && p != &w; p = p->parentWidget())
                if (operable(p))
                    return true;
            return false;
        };
        // The search is recursive over the whole window. Every focusable operable control that is
        // not inside another must have an object name and speak a non-blank name.
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (operable(c) && c->focusPolicy() != Qt::NoFocus && !partOfAnother(c)) {
                EXPECT_FALSE(c->objectName().isEmpty())
                    << "unnamed " << c->metaObject()->className() << " in "
                    << (c->parentWidget() ? c->parentWidget()->objectName().toStdString() : std::string());
                EXPECT_FALSE(Spoken(c).trimmed().isEmpty()) << c->objectName().toStdString();
            }
        }
    }
}

} // namespace
