// Every text the student reads stands out from the ground behind it, as the window draws it: the
// access screen, the welcome panel with its menu, each kind of question with its options, items,
// keyword fields, markers and switches chosen or not, the strip in its four looks, the key sheet,
// every card, the result and the sending outcome, in the three languages and with the question area
// at 100 % and 200 %. A text's ink is what disappears when only its words are taken away (see
// DrawnLook.h); it must reach 4.5:1 against its ground, 3:1 for large text.
//
// And every text and focus ring on the window's surfaces is a pair of the contrast table, and every
// surface role the style paints is in use.
#include "WindowFixture.h"
#include "SampleTests.h"
#include "DrawnLook.h"

#include "cards/OverlayPanels.h"
#include "look/LookStyle.h"
#include "look/Style.h"
#include "questions/QuestionPages.h"
#include "questions/TestScreen.h"
#include "window/AccessScreen.h"
#include "window/WelcomePanel.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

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

// --- the surfaces' colours

// Listed in the contrast table, for text (normal or large) or for a ring.
bool Listed(const QColor& front, const QColor& back, bool ring) {
    for (const TColourPair& p : ColourPairs())
        if ((p.Need == TContrastNeed::Ring) == ring && p.Front == front && p.Back == back)
            return true;
    return false;
}

// What a control's text stands on as the style paints it: the button it is part of, else the
// nearest surface or framed text box, else the window's light ground.
QColor GroundUnder(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QPushButton*>(w) && ButtonGround(w).alpha() != 0)
            return ButtonGround(w);
        if (const TSurface s = SurfaceOf(w); s != TSurface::None && s != TSurface::Bar)
            return SurfaceGround(s);
        const QString frame = StyleName(w);
        if (frame == QLatin1String("framedscrollboxSel") || frame == QLatin1String("framedscrollboxUnsel"))
            return Palette::White;
    }
    return Palette::Ground;
}

class SurfaceColours : public TWindowFixture {};

// Every surface role the style paints is in use on the window's screens, and every text and focus
// ring on them is a pair of the contrast table (held to its ratio by look_contrast_test): a colour
// the code gives a control, or a role given to the wrong control, cannot slip past the table.
TEST_F(SurfaceColours, EachTextAndRingOnTheScreensIsAListedPair) {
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
    w.EsitoInvio()->ShowSendingOutcome(false, QStringLiteral("kept"));

    std::set<TSurface> used;
    QStringList unlisted;
    int texts = 0, rings = 0;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        used.insert(SurfaceOf(c));
        const QString name = c->objectName();
        if (auto* label = qobject_cast<QLabel*>(c); label && !label->text().isEmpty() && label->pixmap().isNull()) {
            const QColor ink = label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                      QPalette::WindowText);
            if (ink.alpha() == 0)
                continue;
            ++texts;
            if (!Listed(ink, GroundUnder(label), false))
                unlisted << QStringLiteral("%1: text %2 on %3").arg(name, ink.name(), GroundUnder(label).name());
        }
        if (qobject_cast<QPushButton*>(c) && !static_cast<QPushButton*>(c)->text().isEmpty()) {
            ++texts;
            if (!Listed(ButtonInk(c), GroundUnder(c), false))
                unlisted << QStringLiteral("%1: caption %2 on %3").arg(name, ButtonInk(c).name(), GroundUnder(c).name());
        }
        const bool ringed = qobject_cast<QPushButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                            qobject_cast<QComboBox*>(c);
        if (ringed && (c->focusPolicy() & Qt::TabFocus) && c->isEnabled()) {
            ++rings;
            const QColor ring = RingColour(c);
            // Against what lies around it, and against the control's own ground inside it.
            const QColor inside = qobject_cast<QPushButton*>(c) ? GroundUnder(c) : QColor(Palette::White);
            for (const QColor& ground : {GroundUnder(c->parentWidget()), inside})
                if (!Listed(ring, ground, true))
                    unlisted << QStringLiteral("%1: ring %2 beside %3").arg(name, ring.name(), ground.name());
        }
    }
    EXPECT_GT(texts, 60);
    EXPECT_GT(rings, 30);
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(QLatin1Char('\n')).toStdString();

    // Each role is given where its control is made: none is lost.
    QStringList unused;
    for (TSurface s : {TSurface::Backdrop, TSurface::TitleBar, TSurface::AccessCard, TSurface::WelcomePanel,
                       TSurface::Menu, TSurface::Card, TSurface::InfoBar, TSurface::InstructionStrip, TSurface::NavBar,
                       TSurface::PictureFrame, TSurface::QuestionStrip, TSurface::OrderingGrid, TSurface::OrderNumber,
                       TSurface::KeySheet, TSurface::KeywordColumn, TSurface::CameraView, TSurface::Bar})
        if (!used.count(s))
            unused << QString::number(int(s));
    EXPECT_TRUE(unused.isEmpty()) << "surface roles not in use: " << unused.join(QStringLiteral(", ")).toStdString();
}

} // namespace
