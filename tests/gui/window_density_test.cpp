// The window on a high-density screen: ctest runs this program again with QT_SCALE_FACTOR at 2 and
// 1.5. At the design size every screen shows its captions whole, and every picture is drawn from
// pixels of the screen's density (not a small picture stretched). With QORV_SHOTS_DIR set, the
// screens are saved there.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "cards/OverlayPanels.h"
#include "scan/QrScan.h"
#include "questions/TestScreen.h"
#include "window/WelcomePanel.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

// A small photo for the question's picture, larger than its square on any screen here.
QByteArray QuestionPhoto() {
    // Draws a 400x300 dark cyan image with a yellow rectangle and encodes it as PNG in memory, the
    // byte form the question's Immag field takes.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter p(&image);
    p.fillRect(40, 40, 120, 90, Qt::yellow);
    // Painting is ended before the image is saved, so the saved PNG includes the rectangle.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Gathers faults from every checked screen into FFound and counts those screens in FScreens, so
// the single test reports everything at once at the end.
class TDensityWindow : public TWindowFixture {
protected:
    // The window's device pixel ratio, for example 2 when QT_SCALE_FACTOR is 2.
    qreal Ratio() const { return FWindow->devicePixelRatioF(); }

    // What the screen shows cut off or blurred, each line naming the control.
    QStringList Faults(QWidget* root) const {
        QStringList out;
        QWidget* window = FWindow.get();
        const qreal ratio = Ratio();
        for (QLabel* l : root->findChildren<QLabel*>()) {
            // Labels hidden relative to the window, or with no width, are skipped.
            if (!l->isVisibleTo(window) || l->width() <= 0)
                continue;
            if (!l->text().isEmpty()) {
                // Wrapping labels need their height at the current width, while others need their
                // size hint. One pixel of slack on height and width keeps rounding from counting
                // as a cut.
                const int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
                const bool wide = !l->wordWrap() && l->sizeHint().width() > l->width() + 1;
                if (need > l->height() + 1 || wide)
                    out << l->objectName() + QStringLiteral(" cut off: \"") + l->text() + QLatin1Char('"');
            }
            const QPixmap pm = l->pixmap();
            if (pm.isNull())
                continue;
            // The logical size it fills: its own, or the label's when stretched to it.
            const QSizeF shown = l->hasScaledContents() ? QSizeF(l->contentsRect().size()) : pm.deviceIndependentSize();
            // A pixmap is blurred when it has fewer device pixels than the logical size times the
            // ratio, allowing 1 pixel. For example, 30x20 at ratio 1.5 needs 45x30, so a 30x20
            // pixmap fails and 44x29 passes.
            if (pm.width() + 1 < std::floor(shown.width() * ratio) || pm.height() + 1 < std::floor(shown.height() * ratio))
                out << l->objectName() + QStringLiteral(" blurred: %1x%2 pixels shown at %3x%4 at ratio %5")
                                             .arg(pm.width())
                                             .arg(pm.height())
                                             .arg(shown.width())
                                             .arg(shown.height())
                                             .arg(ratio);
            // The program's own pictures are drawn for this screen.
            if (!l->property("picture").toString().isEmpty() && !qFuzzyCompare(pm.devicePixelRatio(), ratio))
                out << l->objectName() + QStringLiteral(" drawn at ratio %1 on a screen of %2").arg(pm.devicePixelRatio()).arg(ratio);
        }
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(window))
                continue;
            // The caption and its icon within the button (the style's padding may give way).
            if (!b->text().isEmpty()) {
                const QFontMetricsF fm(b->font());
                // When the button has an icon, its width plus 4 pixels is added to the caption's
                // advance; the height test uses the tight bounding box of the caption.
                const qreal icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
                if (fm.horizontalAdvance(b->text()) + icon > b->contentsRect().width() ||
                    fm.tightBoundingRect(b->text()).height() > b->contentsRect().height())
                    out << b->objectName() + QStringLiteral(" cut off: \"%1\" needs %2x%3 in %4x%5")
                                                 .arg(b->text())
                                                 .arg(fm.horizontalAdvance(b->text()) + icon)
                                                 .arg(fm.tightBoundingRect(b->text()).height())
                                                 .arg(b->contentsRect().width())
                                                 .arg(b->contentsRect().height());
            }
            if (b->icon().isNull())
                continue;
            // The icon is asked for a pixmap at the screen ratio. Since an icon keeps its aspect
            // ratio, it is flagged only when both sides fall more than 1 pixel short of the wanted
            // size.
            const QPixmap pm = b->icon().pixmap(b->iconSize(), ratio);
            const QSize want = (QSizeF(b->iconSize()) * ratio).toSize();
            if (pm.width() + 1 < want.width() && pm.height() + 1 < want.height())
                out << b->objectName() + QStringLiteral(" icon blurred: %1x%2 pixels for %3x%4")
                                             .arg(pm.width())
                                             .arg(pm.height())
                                             .arg(want.width())
                                             .arg(want.height());
        }
        // The navigation bar's controls side by side, none under another or under the picture's
        // square at the bar's right end.
        if (TTestScreen* t = FWindow->TestScreen(); t && FindIn<QFrame>(t, "PanelNav")->isVisibleTo(window)) {
            // Only the navigation bar's direct children that are visible relative to the window
            // are compared.
            QList<QWidget*> parts;
            for (QWidget* c :
                 FindIn<QFrame>(t, "PanelNav")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (c->isVisibleTo(window))
                    parts << c;
            // The picture square is shifted by the navigation bar's position so it can be compared
            // with the geometry of the bar's children.
            const QRect square =
                FindIn<QFrame>(t, "PanelIMG")->geometry().translated(-FindIn<QFrame>(t, "PanelNav")->pos());
            // Each child is tested against the square, and each pair is tested once (j after i).
            for (int i = 0; i < parts.size(); ++i) {
                if (parts[i]->geometry().intersects(square))
                    out << parts[i]->objectName() + QStringLiteral(" lies under the picture's square");
                for (int j = i + 1; j < parts.size(); ++j)
                    if (parts[i]->geometry().intersects(parts[j]->geometry()))
                        out << parts[i]->objectName() + QStringLiteral(" overlaps ") + parts[j]->objectName();
            }
        }
        return out;
    }

    // Waits 30 ms for pending layout and painting, tags each fault with the screen's name and
    // counts the screen. With QORV_SHOTS_DIR set, it also waits for the card fade and saves a grab
    // such as density_2_welcome_and_menu.png, with spaces turned into underscores.
    void Check(const char* screen, QWidget* root) {
        QTest::qWait(30);
        const QStringList faults = Faults(root);
        for (const QString& f : faults)
            FFound << QStringLiteral("[%1] ").arg(QLatin1String(screen)) + f;
        ++FScreens;
        const QString dir = qEnvironmentVariable("QORV_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(600); // a card fades in
            QDir().mkpath(dir);
            FWindow->grab().save(dir + QStringLiteral("/density_%1_%2.png")
                                           .arg(Ratio())
                                           .arg(QString::fromLatin1(screen).replace(QLatin1Char(' '), QLatin1Char('_'))));
        }
    }

    // Shows the window and waits until it is exposed, then resizes it to the design size before
    // anything is measured.
    void Design(TFormDom& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.resize(TFormDom::DesignWidth, TFormDom::DesignHeight);
        QTest::qWait(30);
    }

    // Fires the answer timer by hand and clicks the answer button, then requires the confirm card.
    // Tag 0 confirms, 1 skips and 2 leaves the card open.
    void Answer(int tag) {
        FWindow->TimerRispondiTimer();
        QTest::mouseClick(FindIn<QPushButton>(FWindow->TestScreen(), "BitBtnRispondi"), Qt::LeftButton);
        ASSERT_TRUE(FWindow->Conferma()->isVisible());
        if (tag == 2)
            return;
        QTest::mouseClick(tag == 0 ? FindIn<QPushButton>(FWindow->Conferma(), "ButtonConferma")
                                   : FindIn<QPushButton>(FWindow->Conferma(), "ButtonSalta"),
                          Qt::LeftButton);
    }

    QStringList FFound;
    int FScreens = 0;
};

TEST_F(TDensityWindow, EveryScreenShowsItsCaptionsWholeAndItsPicturesSharp) {
    UseProgramFont();
    // Without QT_SCALE_FACTOR the expected ratio is 1.0, and the window's ratio must equal the
    // factor exactly.
    const qreal factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    // Each language runs three window sessions checking 3, 9 and 1 screens, which gives the 13 per
    // language expected at the end.
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        {
            TFormDom& w = Open(language);
            Design(w);
            EXPECT_DOUBLE_EQ(Ratio(), factor);
            EXPECT_EQ(w.size(), QSize(TFormDom::DesignWidth, TFormDom::DesignHeight));
            Check("access", &w);
            // The connection thread is pointed at port 1 on the local machine, so it gets no
            // answer and the welcome panel shows its reason line.
            Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
            Shared().ServerPort.set(QStringLiteral("1"));
            w.LaunchConnThread();
            w.ButtonExpandClick();
            // Measured once nobody answered: the reason line is in, the panel laid out again.
            QTRY_VERIFY_WITH_TIMEOUT(!WelcomeControl<QLabel>(QStringLiteral("LabelConnReason"))->isHidden(), 5000);
            QTest::qWait(50);
            Check("welcome and menu", &w);
            // The QR view with a camera frame larger than the view (this machine may have no camera:
            // the view is opened and fed by hand).
            w.ButtonQRScanClick();
            // Any message boxes opened by the QR button are answered OK until none remain open.
            while (FDialogs.OpenCount() > 0)
                FDialogs.AnswerMessage(TDialogResult::Ok);
            TQrScan* scan = FindIn<TQrScan>(&w, "QrScan");
            ASSERT_NE(scan, nullptr);
            // The decoder always reports NotFound, so the view stays open showing the frame fed to
            // it.
            scan->SetDecoder([](const QImage&) { return TQrDecodeResult{TQrDecodeStatus::NotFound, {}}; });
            scan->OpenView();
            QImage frame(1280, 960, QImage::Format_RGB32);
            frame.fill(Qt::gray);
            scan->GetImage(frame);
            Check("QR view", &w);
            // Decoding is ended and awaited before the window is destroyed.
            scan->EndScan();
            scan->WaitForDecoding();
            FWindow.reset();
        }
        {
            TFormDom& w = Open(language);
            Design(w);
            auto model = SixKinds(60);
            model->ChoiceQuestions[1].Immag = QuestionPhoto();
            OpenLocal(*model);
            const char* pages[] = {"single choice", "multiple choice", "true or false", "ordering", "matching", "completion"};
            // CurrentQuestion counts from 1, so page k shows question k + 1.
            for (int k = 0; k < 6; ++k) {
                ASSERT_EQ(int(Shared().CurrentQuestion), k + 1);
                Check(pages[k], &w);
                // On the first page the card is left open to be checked, then cancelled, and
                // Answer(1) below skips on.
                if (k == 0) {
                    Answer(2);
                    Check("confirm card", &w);
                    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonAnnulla"), Qt::LeftButton);
                }
                if (k == 1) {
                    // Ticks 0..60 call the question timer 61 times, which must bring up the
                    // confirm card. The page is skipped from there, and continue avoids a second
                    // Answer.
                    for (int tick = 0; tick <= 60; ++tick)
                        w.TimerDomandaTimer();
                    ASSERT_TRUE(w.Conferma()->isVisible());
                    Check("expired card", &w);
                    QTest::mouseClick(FindIn<QPushButton>(w.Conferma(), "ButtonSalta"), Qt::LeftButton);
                    continue;
                }
                Answer(1);
            }
            // After the sixth page the result panel must be visible.
            ASSERT_TRUE(w.Esito()->isVisible());
            Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
            w.ShowControlliEsito();
            w.ServerSendOutcome(false);
            Check("result and sending", &w);
            FWindow.reset();
        }
        {
            TFormDom& w = Open(language);
            Design(w);
            // Here two ticks of the question timer must bring up the last-minute warning card.
            auto model = SixKinds(-62);
            OpenLocal(*model);
            w.TimerDomandaTimer();
            w.TimerDomandaTimer();
            ASSERT_TRUE(w.WarningGlo()->isVisible());
            Check("last-minute warning", &w);
            FWindow.reset();
        }
    }
    // Three languages times 13 screens each.
    EXPECT_EQ(FScreens, 3 * 13);
    // All faults are listed in a single failure message, one per line.
    EXPECT_TRUE(FFound.isEmpty()) << FFound.size() << " found:\n" << FFound.join(QLatin1Char('\n')).toStdString();
}

} // namespace
