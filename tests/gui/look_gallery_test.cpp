// Every screen as the student sees it, whole window, so a change of what draws the look can be
// compared picture by picture (scripts/look-gallery.sh takes a set, look_compare compares two):
// the access screen, the welcome panel with its menu, the information card, each kind of question
// with a choice made, the key sheet, the confirm card and its time-up form, the result, the sending
// card in its three states, the last-minute warning, the navigation bar in the last minute and the
// QR view; in the three languages, with the question area at 100 % and 200 %.
//
// With QORV_LOOK_GALLERY_DIR set, each screen is saved there as <language>-<zoom>[-x<ratio>]-<screen>.png.
// Without it (as a ctest) the run checks that each screen was reached and showed what it should.
//
// The pictures are the same from run to run: controls are found by name and pressed without a mouse
// (no hover), running fades are taken to their end at once, the last minute's blink is held at one
// point of its cycle, timers that would move the clock are left alone, and the text cursor does not blink.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "look/Style.h"
#include "questions/QuestionPages.h"
#include "questions/TestScreen.h"
#include "scan/QrScan.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyleHints>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// The screens in the order they are reached; each run must save every one of them.
const char* const Screens[] = {
    "access", "welcome-menu", "information-card",
    "single-choice", "key-sheet", "confirm-card",
    "multiple-choice", "confirm-card-time-up",
    "true-or-false", "ordering", "matching", "completion", "completion-keywords-scrolled",
    "result", "sending", "sending-kept", "sending-delivered",
    "last-minute-warning", "nav-bar-last-minute",
    "qr-view"};

const char* const LanguageCodes[] = {"en", "it", "pt"};

class Gallery : public TProgramFontWindow, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void SetUp() override {
        TProgramFontWindow::SetUp();
        FFlash = QGuiApplication::styleHints()->cursorFlashTime();
        // A cursor that blinks would be caught on or off by chance.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        FDir = qEnvironmentVariable("QORV_LOOK_GALLERY_DIR");
        if (!FDir.isEmpty())
            QDir().mkpath(FDir);
    }
    void TearDown() override {
        TProgramFontWindow::TearDown();
        QGuiApplication::styleHints()->setCursorFlashTime(FFlash);
    }

    TFormDom& OpenAtDesignSize(int language) {
        FWindow.reset();
        TFormDom& w = Open(language);
        // The workstation's identity is drawn at random on first start: here it is always the same.
        Shared().ClientId.set(QStringLiteral("K7ZQ4M2P"));
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        (void)QTest::qWaitForWindowActive(&w);
        w.resize(TFormDom::DesignWidth, TFormDom::DesignHeight);
        Settle();
        return w;
    }

    // What the event loop has posted is delivered, and every fade runs to its end now: a picture
    // never catches a card half faded in. Timers are not run, so the busy indicator stays where it
    // starts. The last minute's blink (it loops for ever) is held a quarter into its cycle.
    void Settle() {
        // The last minute's blink is moved along its curve by a timer of its own: that timer is put
        // an hour away and the curve held a quarter into its cycle.
        auto* pace = FWindow->findChild<QTimer*>(QStringLiteral("TimerBlink"));
        if (pace && pace->isActive()) {
            if (pace->interval() != 3600 * 1000)
                pace->setInterval(3600 * 1000);
            auto* blink = FWindow->findChild<QVariantAnimation*>(QStringLiteral("ColorAnimationTempo"));
            blink->setCurrentTime(blink->duration() / 4);
        }
        for (int round = 0; round < 4; ++round) {
            SettlePostedEvents();
            bool moved = false;
            for (QAbstractAnimation* a : FWindow->findChildren<QAbstractAnimation*>()) {
                if (a->state() == QAbstractAnimation::Stopped)
                    continue;
                if (a->loopCount() < 0) {
                    a->pause();
                    a->setCurrentTime(a->duration() / 4);
                } else {
                    a->setCurrentTime(a->totalDuration());
                    moved = true;
                }
            }
            if (!moved && round > 0)
                break;
        }
        SettlePostedEvents();
    }

    // The whole window, once settled; shown must be on screen and opaque.
    void Shot(const char* screen, QWidget* shown) {
        Settle();
        ASSERT_NE(shown, nullptr) << screen;
        EXPECT_TRUE(shown->isVisible()) << screen << ": " << shown->objectName().toStdString() << " not shown";
        for (QWidget* w = shown; w; w = w->parentWidget())
            EXPECT_EQ(Opacity(w), 1.0) << screen << ": " << w->objectName().toStdString() << " not opaque";
        FTaken << QLatin1String(screen);
        if (FDir.isEmpty())
            return;
        const auto [language, zoom] = GetParam();
        QString name = QStringLiteral("%1-%2").arg(QLatin1String(LanguageCodes[language])).arg(zoom);
        if (const qreal ratio = FWindow->devicePixelRatioF(); ratio != 1.0)
            name += QStringLiteral("-x") + QString::number(ratio);
        const QString file = FDir + QLatin1Char('/') + name + QLatin1Char('-') + QLatin1String(screen) +
                             QStringLiteral(".png");
        EXPECT_TRUE(FWindow->grab().save(file)) << file.toStdString();
    }

    QWidget* Card(const char* name) const { return Find<QWidget>(QLatin1String(name)); }
    template <typename T = QAbstractButton> T* On(const char* card, const char* control) const {
        return FindIn<T>(Card(card), control);
    }

    // A local test in the work folder, opened by the test request while offline; the clock moves
    // only when the test says so.
    void OpenLocalTest(const TTestModel& model) {
        Shared().TestCode.set(QStringLiteral("0A0B0C0D"));
        ASSERT_TRUE(SaveTestFile(Shared().WorkFolder + QStringLiteral("0A0B0C0D.qvty"), model));
        FWindow->ButtonRichiediClick();
        ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("Rossi Mario")));
        ASSERT_EQ(Shared().CurrentQuestion, 1);
        for (const char* timer : {"TimerDomanda", "TimerRispondi", "TimerSalvaTemp", "TimerAlive"})
            Find<QTimer>(QLatin1String(timer))->setInterval(3600 * 1000);
        Screen()->SetZoom(std::get<1>(GetParam()));
        Settle();
    }

    TTestScreen* Screen() const { return Find<TTestScreen>(QStringLiteral("LayoutTestScreen")); }

    // The answer button, unlocked; the confirm card comes.
    void PressAnswer() {
        FWindow->TimerRispondiTimer();
        Find<QAbstractButton>(QStringLiteral("BitBtnRispondi"))->click();
        Settle();
        ASSERT_TRUE(Card("PanelConferma")->isVisible());
    }

    // The welcome panel with its menu open, once nobody answered at the server's address.
    void OpenWelcomeMenu() {
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QStringLiteral("1"));
        FWindow->LaunchConnThread();
        WelcomeControl<QAbstractButton>(QStringLiteral("ButtonExpand"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!Find<QLabel>(QStringLiteral("LabelConnReason"))->isHidden(), 5000);
        ASSERT_TRUE(Find(QStringLiteral("PanelMenu"))->isVisible());
        Settle();
    }

    QString FDir;
    QStringList FTaken;
    int FFlash = 0;
};

TEST_P(Gallery, EveryScreenIsReached) {
    const int language = std::get<0>(GetParam());
    {
        TFormDom& w = OpenAtDesignSize(language);
        Shot("access", &w);
        OpenWelcomeMenu();
        Shot("welcome-menu", Find(QStringLiteral("PanelWelcome")));
        Find<QAbstractButton>(QStringLiteral("ButtonInfoWel"))->click();
        Shot("information-card", Card("PanelInfo"));
    }
    {
        TFormDom& w = OpenAtDesignSize(language);
        // Two minutes a question: the time, and the button that hides it, are in sight.
        auto model = SixKinds(120);
        OpenLocalTest(*model);
        TTestScreen* t = Screen();
        // 1, single choice: option B chosen, C struck out.
        auto* ei = Find<TPageEI>(QStringLiteral("TabSheetEI"));
        FindIn<QAbstractButton>(ei, "RadioButtonRispB")->click();
        ei->ToggleStrike(3);
        Shot("single-choice", ei);
        t->ToggleKeySheet();
        ASSERT_TRUE(t->KeySheetOpen());
        Shot("key-sheet", FindIn(t, "PanelTasti"));
        t->ToggleKeySheet();
        PressAnswer();
        Shot("confirm-card", Card("PanelConferma"));
        On("PanelConferma", "ButtonConferma")->click();
        Settle();
        // 2, multiple choice: A switched on; then the time runs out and the card stays, Cancel off.
        ASSERT_EQ(int(Shared().CurrentQuestion), 2);
        FindIn<QAbstractButton>(ei, "SwitchRispA")->click();
        Shot("multiple-choice", ei);
        for (int tick = 0; tick <= 120; ++tick)
            w.TimerDomandaTimer();
        Settle();
        ASSERT_FALSE(On("PanelConferma", "ButtonAnnulla")->isEnabled());
        Shot("confirm-card-time-up", Card("PanelConferma"));
        On("PanelConferma", "ButtonSalta")->click();
        Settle();
        // 3 to 6: each shown with a choice made, then skipped.
        const char* pages[] = {"true-or-false", "ordering", "matching", "completion"};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(int(Shared().CurrentQuestion), k + 3);
            QWidget* page = nullptr;
            if (k == 0) {
                page = Find(QStringLiteral("TabSheetVF"));
                FindIn<QAbstractButton>(page, "RadioButtonV")->click();
            } else if (k < 3) {
                page = Find(QStringLiteral("TabSheetORD"));
                FindIn<QTableView>(page, "TMSFMXGridAO")->selectRow(1);
            } else {
                page = Find(QStringLiteral("TabSheetCOM"));
                QTest::keyClicks(FindIn<QLineEdit>(page, "EditParolaCOM1"), QStringLiteral("heart"));
            }
            Shot(pages[k], page);
            if (k == 3) {
                // The keyword column scrolled to its end, where the larger zoom puts the insert button.
                auto* box = FindIn<QScrollArea>(page, "VertScrollBoxParole");
                box->ensureWidgetVisible(FindIn(page, "BitBtnInserisci"));
                Shot("completion-keywords-scrolled", box);
            }
            PressAnswer();
            On("PanelConferma", "ButtonSalta")->click();
            Settle();
        }
        Shot("result", Card("PanelEsito"));
        Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
        w.ShowControlliEsito();
        Shot("sending", Card("PanelEsitoInvio"));
        w.ServerSendOutcome(false);
        Shot("sending-kept", Card("PanelEsitoInvio"));
        w.ServerSendOutcome(true);
        Shot("sending-delivered", Card("PanelEsitoInvio"));
    }
    {
        TFormDom& w = OpenAtDesignSize(language);
        auto model = SixKinds(-62);
        OpenLocalTest(*model);
        w.TimerDomandaTimer();
        w.TimerDomandaTimer();
        Shot("last-minute-warning", Card("PanelWarningGlo"));
        On("PanelWarningGlo", "ButtonOKWarn")->click();
        Settle();
        ASSERT_FALSE(Card("PanelWarningGlo")->isVisible());
        ASSERT_FALSE(Find(QStringLiteral("DimOverlay"))->isVisible());
        ASSERT_TRUE(Find<QTimer>(QStringLiteral("TimerBlink"))->isActive());
        Shot("nav-bar-last-minute", FindIn(Screen(), "PanelNav"));
    }
    {
        // The QR view, opened from the welcome panel's menu, with a camera's frame in it (no camera
        // here: the frame is handed over as the camera module would), read and found to hold no code.
        TFormDom& w = OpenAtDesignSize(language);
        OpenWelcomeMenu();
        TQrScan* scan = FindIn<TQrScan>(&w, "QrScan");
        ASSERT_NE(scan, nullptr);
        scan->SetDecoder([](const QImage&) { return TQrDecodeResult{TQrDecodeStatus::NotFound, {}}; });
        scan->OpenView();
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(QColor(190, 190, 190));
        {
            QPainter p(&frame);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if ((x + y) % 2)
                        p.fillRect(200 + x * 30, 120 + y * 30, 30, 30, Qt::black);
        }
        scan->CameraComponentQRCodeSampleBufferReady(frame);
        SettlePostedEvents();
        scan->WaitForDecoding();
        Settle();
        EXPECT_FALSE(FindIn<QLabel>(Card("PanelQRCode"), "ImageQRCode")->pixmap().isNull());
        EXPECT_EQ(scan->DecodesStarted(), 1);
        Shot("qr-view", Card("PanelQRCode"));
        scan->EndScan();
    }
    QStringList all;
    for (const char* s : Screens)
        all << QLatin1String(s);
    EXPECT_EQ(FTaken, all);
}

std::string LanguageAndZoom(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    const char* languages[] = {"English", "Italian", "Portuguese"};
    return std::string(languages[std::get<0>(info.param)]) + "At" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(ThreeLanguagesTwoZooms, Gallery,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(100, 200)), LanguageAndZoom);

} // namespace
