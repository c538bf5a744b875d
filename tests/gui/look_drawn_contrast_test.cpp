// Every text the student reads stands out from the ground behind it, as the window draws it: the
// access screen, the welcome panel with its menu, each kind of question with its options, items,
// keyword fields, markers and switches chosen or not, the strip in its four looks, the key sheet,
// every card, the result and the sending outcome, in the three languages and with the question area
// at 100 % and 200 %. A text's ink is what disappears when only its words are taken away (see
// DrawnLook.h); it must reach 4.5:1 against its ground, 3:1 for large text.
//
// And every control the style sheet names by "#Name" is there once its screen is shown, under the
// part of the window that carries that sheet: a control renamed in the code would silently lose
// its look.
#include "WindowFixture.h"
#include "SampleTests.h"
#include "DrawnLook.h"

#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "questions/QuestionPages.h"
#include "questions/TestScreen.h"
#include "window/AccessScreen.h"
#include "window/WelcomePanel.h"

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

using namespace DrawnLook;

// A stroke thinner than a pixel leaves no pixel of full ink: a "1" in white on the strip's grey
// (4.54:1 as colours) draws none brighter than #FAFAFA (4.35:1). The ink drawn may fall this far
// short of its need; the colours themselves are held to it exactly by look_contrast_test.
constexpr double SmoothingAllowance = 0.95;

class DrawnText : public TProgramFontWindow, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    TFormDom& OpenAtDesignSize(int language) {
        FWindow.reset();
        TFormDom& w = Open(language);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        // After showing: a window shown larger than a small screen is fitted to it first.
        w.resize(TFormDom::DesignWidth, TFormDom::DesignHeight);
        EXPECT_EQ(w.size(), QSize(TFormDom::DesignWidth, TFormDom::DesignHeight));
        SettlePostedEvents();
        return w;
    }

    // Every text shown under root, measured; what reads too faintly is kept with the screen's name.
    void Check(const QString& screen, QWidget* root) {
        SettlePostedEvents();
        if (const QString dir = qEnvironmentVariable("QORV_SHOTS_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            FWindow->grab().save(dir + QStringLiteral("/drawn_") + QString(screen).replace(QLatin1Char(' '), u'_') +
                                 QStringLiteral(".png"));
        }
        const QList<TText> texts = TextsUnder(root);
        if (texts.isEmpty())
            FFaults << screen + QStringLiteral(": no text shown");
        for (const TText& t : texts) {
            const TMeasure m = Measure(FWindow.get(), t);
            if (!m.Shown)
                continue;
            FMeasured.insert(t.Name);
            ++FCount;
            const double need = TextNeed(t.Font);
            if (!m.Steady)
                FFaults << screen + QStringLiteral(": ") + t.Name +
                               QStringLiteral(" moved when its words were taken away");
            else if (m.Ink.Pixels == 0)
                FFaults << screen + QStringLiteral(": ") + t.Name + QStringLiteral(" shows no ink at all");
            else if (m.Ink.Ratio < need * SmoothingAllowance)
                FFaults << QStringLiteral("%1: %2, ink %3 on %4 is %5:1, needs %6:1")
                               .arg(screen, t.Name, m.Ink.Ink.name(), m.Ink.Ground.name())
                               .arg(m.Ink.Ratio, 0, 'f', 2)
                               .arg(need);
        }
    }

    // The answer button, then the card's button by its tag (0 confirm, 1 skip; 2 leaves it open).
    void Answer(int tag) {
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(FWindow->TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        if (tag == 2) {
            QTRY_COMPARE(Opacity(FWindow->Conferma()), 1.0);
            return;
        }
        QTest::mouseClick(tag == 0 ? FindIn<QPushButton>(FWindow->Conferma(), "ButtonConferma")
                                   : FindIn<QPushButton>(FWindow->Conferma(), "ButtonSalta"),
                          Qt::LeftButton);
    }

    QStringList FFaults;
    std::set<QString> FMeasured;
    int FCount = 0;
};

TEST_P(DrawnText, EveryTextReadsAgainstItsGround) {
    const auto [language, zoom] = GetParam();
    {
        TFormDom& w = OpenAtDesignSize(language);
        Check(QStringLiteral("access screen"), &w);
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QStringLiteral("1"));
        w.LaunchConnThread();
        w.ButtonExpandClick();
        // Once nobody answered: the reason line is in.
        QTRY_VERIFY_WITH_TIMEOUT(!WelcomeControl<QLabel>(QStringLiteral("LabelConnReason"))->isHidden(), 5000);
        Check(QStringLiteral("welcome panel and menu"), w.Welcome());
        w.ButtonInfoWelClick();
        QTRY_COMPARE(Opacity(w.Info()), 1.0);
        Check(QStringLiteral("information card"), w.Info());
    }
    {
        TFormDom& w = OpenAtDesignSize(language);
        // Two minutes a question: the time, and the button that hides it, are in sight.
        auto model = SixKinds(120);
        OpenLocal(*model);
        TTestScreen* t = w.TestScreen();
        t->SetZoom(zoom);
        const char* pages[] = {"single choice", "multiple choice", "true or false",
                               "ordering",      "matching",        "completion"};
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(int(Shared().CurrentQuestion), k + 1);
            const QString page = QString::fromLatin1(pages[k]);
            if (k == 0) {
                // Option B chosen, C struck out, the rest as they come.
                QTest::mouseClick(RadioButtonRisp(t, 1), Qt::LeftButton);
                FindIn<TPageEI>(t, "TabSheetEI")->ToggleStrike(3);
                Check(page, t);
                t->ToggleKeySheet();
                ASSERT_TRUE(t->KeySheetOpen());
                Check(QStringLiteral("key sheet"), t->KeySheet());
                t->ToggleKeySheet();
                Answer(2);
                Check(QStringLiteral("confirm card"), w.Conferma());
                QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonConferma"), Qt::LeftButton);
                continue;
            }
            if (k == 1) {
                QTest::mouseClick(SwitchRisp(t, 0), Qt::LeftButton);
                Check(page, t);
                // The time runs out: the card stays with Cancel off.
                for (int tick = 0; tick <= 120; ++tick)
                    w.TimerDomandaTimer();
                ASSERT_TRUE(w.Conferma()->isVisible());
                ASSERT_FALSE(FindIn<QPushButton>(w.Conferma(), "ButtonAnnulla")->isEnabled());
                QTRY_COMPARE(Opacity(w.Conferma()), 1.0);
                Check(QStringLiteral("confirm card, time up"), w.Conferma());
                QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
                continue;
            }
            if (k == 3 || k == 4) {
                // The strip now shows all four looks; a row is the chosen one.
                FindIn<TDragRowGrid>(t, "TMSFMXGridAO")->selectRow(1);
            }
            if (k == 5)
                QTest::keyClicks(EditParolaCOM(t, 0), QStringLiteral("heart"));
            Check(page, t);
            if (k == 5) {
                // The keyword column scrolled to its end, where the larger zoom puts the insert button.
                FindIn<QScrollArea>(t, "VertScrollBoxParole")
                    ->ensureWidgetVisible(FindIn<QPushButton>(t, "BitBtnInserisci"));
                Check(page + QStringLiteral(", keywords scrolled"),
                      FindIn<QScrollArea>(t, "VertScrollBoxParole"));
            }
            Answer(1);
        }
        ASSERT_TRUE(w.Esito()->isVisible());
        QTRY_COMPARE(Opacity(w.Esito()), 1.0);
        Check(QStringLiteral("result"), w.Esito());
        Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
        w.ShowControlliEsito();
        Check(QStringLiteral("sending"), w.EsitoInvio());
        w.ServerSendOutcome(false);
        Check(QStringLiteral("answers kept here"), w.EsitoInvio());
        w.ServerSendOutcome(true);
        Check(QStringLiteral("answers delivered"), w.EsitoInvio());
    }
    {
        TFormDom& w = OpenAtDesignSize(language);
        auto model = SixKinds(-62);
        OpenLocal(*model);
        w.TestScreen()->SetZoom(zoom);
        w.TimerDomandaTimer();
        w.TimerDomandaTimer();
        ASSERT_TRUE(w.WarningGlo()->isVisible());
        QTRY_COMPARE(Opacity(w.WarningGlo()), 1.0);
        Check(QStringLiteral("last-minute warning"), w.WarningGlo());
        // The time in its last-minute look, once the warning is gone and the veil with it.
        QTest::mouseClick(FindIn<QPushButton>(w.WarningGlo(), "ButtonOKWarn"), Qt::LeftButton);
        QTRY_VERIFY(!w.WarningGlo()->isVisible());
        QTRY_VERIFY(!w.findChild<QWidget*>(QStringLiteral("DimOverlay"))->isVisible());
        Check(QStringLiteral("navigation bar in the last minute"),
              FindIn<QFrame>(w.TestScreen(), "PanelNav"));
    }
    EXPECT_TRUE(FFaults.isEmpty()) << FFaults.join(QLatin1Char('\n')).toStdString();

    // Each kind of text was found and measured.
    const char* kinds[] = {
        "EditDocNew (hint)", "LabelConnReason", "LabelVersion", "HTMLTextDomEI", "HTMLTextRispEI_A",
        "RadioButtonRispA", "RadioButtonRispB", "LabelRispA", "ButtonBarraRispA", "HTMLTextPropVF", "RadioButtonV",
        "HTMLTextDomORD", "TMSFMXGridAO row 1", "TMSFMXGridAO row 2", "StaticTextOrd_01", "HTMLTextItemOrdA_01",
        "HTMLTextDomCOM", "HTMLTextTestoCOM", "EditParolaCOM1", "LabelParolaChiave1", "BitBtnInserisci",
        "TMSFMXGridDomande cell 1", "TMSFMXGridDomande cell 4", "StaticTextIstruz", "LabelMateria", "LabelTempo",
        "ButtonNascondiTempo", "BitBtnRispondi", "LabelTitConferma", "LabelRispConferma", "ButtonConferma",
        "ButtonSalta", "ButtonAnnulla", "LabelWarnGlo", "ButtonOKWarn", "LabelFixEsito", "LabelFixRS", "LabelRS",
        "LabelSaltate", "LabelEsitoInvio", "ButtonInvia", "ButtonChiudi"};
    QStringList missing;
    for (const char* name : kinds)
        if (!FMeasured.count(QLatin1String(name)))
            missing << QLatin1String(name);
    EXPECT_TRUE(missing.isEmpty()) << "not measured: " << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(FCount, 200);
}

std::string LanguageAndZoom(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    const char* languages[] = {"English", "Italian", "Portuguese"};
    return std::string(languages[std::get<0>(info.param)]) + "At" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(ThreeLanguagesTwoZooms, DrawnText,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(100, 200)), LanguageAndZoom);

// A text without ink, or with the ink of its ground, fails as drawn; the measure is not fooled by
// a border or an icon that stays when the words go.
TEST(DrawnInk, SeesOnlyTheWordsAndFailsATextTheColourOfItsGround) {
    struct Case {
        const char* Sheet;
        bool Reads;
    };
    const Case cases[] = {
        {"QPushButton { color: #FFFFFF; background: #D04719; border: 2px solid #000000; }", true},
        {"QPushButton { color: #D04719; background: #D04719; border: 2px solid #000000; }", false},
        {"QPushButton { color: #FFFFFF; background: #FFFFFF; border: 2px solid #000000; }", false},
        {"QPushButton { color: #E0E0E0; background: #FFFFFF; border: 2px solid #000000; }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        QWidget window;
        window.setStyleSheet(QLatin1String(c.Sheet));
        auto* button = new QPushButton(QStringLiteral("Validate"), &window);
        button->setIcon(QIcon(QPixmap::fromImage([] {
            QImage dark(16, 16, QImage::Format_RGB32);
            dark.fill(Qt::black);
            return dark;
        }())));
        button->setGeometry(10, 10, 160, 44);
        window.resize(180, 64);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QList<TText> texts = TextsUnder(&window);
        ASSERT_EQ(texts.size(), 1);
        const TMeasure m = Measure(&window, texts.first());
        EXPECT_TRUE(m.Steady);
        EXPECT_EQ(m.Ink.Ratio >= 4.5, c.Reads) << m.Ink.Ratio;
    }
}

// --- the sheet's names

// "#Name" in the selectors of a sheet, each with the class written before it ("" for none).
std::vector<std::pair<QString, QString>> SelectorNames(QString sheet) {
    sheet.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
    std::vector<std::pair<QString, QString>> names;
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{[^}]*\})"));
    static const QRegularExpression named(QStringLiteral(R"((\w*)#(\w+))"));
    for (auto r = rule.globalMatch(sheet); r.hasNext();) {
        const QString selectors = r.next().captured(1);
        for (auto n = named.globalMatch(selectors); n.hasNext();) {
            const QRegularExpressionMatch m = n.next();
            const std::pair<QString, QString> name{m.captured(2), m.captured(1)};
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

// Carries the part's sheet, itself or through a holder.
bool UnderSheet(const QWidget* w, const QString& sheet) {
    for (; w; w = w->parentWidget())
        if (w->styleSheet() == sheet)
            return true;
    return false;
}

class SheetNames : public TWindowFixture {};

TEST_F(SheetNames, EachIsAControlOfItsScreenUnderItsSheet) {
    TFormDom& w = Open(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(TFormDom::DesignWidth, TFormDom::DesignHeight);
    // The welcome panel and its menu.
    Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
    Shared().ServerPort.set(QStringLiteral("1"));
    w.LaunchConnThread();
    w.ButtonExpandClick();
    // The test screen with its key sheet, then every card.
    auto model = SixKinds(-63);
    OpenLocal(*model);
    w.TestScreen()->ToggleKeySheet();
    w.TestScreen()->ToggleKeySheet();
    for (TOverlayPanel* card : std::initializer_list<TOverlayPanel*>{w.Conferma(), w.WarningGlo(), w.Esito(),
                                                                     w.EsitoInvio(), w.Info(), w.QRCode()}) {
        card->show();
        card->hide();
    }
    // A shared section brings some names into parts where they cannot match (the menu's label styles
    // on the cards): a name must be a control under one of the parts whose sheets use it.
    const TSheetPart parts[] = {TSheetPart::Background, TSheetPart::Cards, TSheetPart::TestScreen, TSheetPart::Boxes};
    std::map<std::pair<QString, QString>, QStringList> sheetsOf;
    for (TSheetPart part : parts) {
        const QString sheet = WindowStyleSheet(part);
        for (const auto& name : SelectorNames(sheet))
            sheetsOf[name] << sheet;
    }
    QStringList lost;
    int named = 0;
    for (const auto& [name, sheets] : sheetsOf) {
        ++named;
        const QList<QWidget*> found = w.findChildren<QWidget*>(name.first);
        const bool styled = std::any_of(found.begin(), found.end(), [&, &name = name, &sheets = sheets](QWidget* c) {
            return (name.second.isEmpty() || c->inherits(name.second.toLatin1().constData())) &&
                   std::any_of(sheets.begin(), sheets.end(),
                               [c](const QString& sheet) { return UnderSheet(c, sheet); });
        });
        if (!styled)
            lost << QStringLiteral("%1#%2 %3")
                        .arg(name.second, name.first,
                             found.isEmpty() ? QStringLiteral("names no control")
                                             : QStringLiteral("names no control of that class under its sheet"));
    }
    EXPECT_GT(named, 30);
    EXPECT_TRUE(lost.isEmpty()) << lost.join(QLatin1Char('\n')).toStdString();
}

} // namespace
