// What a student sees at the design size and maximised: no caption of the access screen or the
// welcome panel is cut off, in any language. With QORV_SHOTS_DIR set, the screens are saved there.
#include "WindowFixture.h"

#include "window/AccessScreen.h"
#include "cards/OverlayPanels.h"
#include "look/UiText.h"
#include "window/WelcomePanel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFontDatabase>
#include <QScreen>
#include <QTest>

namespace {

// Captions that do not fit the room their control was given.
QStringList CutOffCaptions(QWidget* root, QWidget* window) {
    QStringList cut;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().isEmpty() || l->width() <= 0)
            continue;
        const int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        const bool wide = !l->wordWrap() && l->sizeHint().width() > l->width() + 1;
        if (need > l->height() + 1 || wide) {
            cut << l->objectName() + QStringLiteral(" \"") + l->text() + QLatin1Char('"');
        }
    }
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(window) || b->text().isEmpty())
            continue;
        if (b->sizeHint().width() > b->width() + 1 || b->sizeHint().height() > b->height() + 1)
            cut << b->objectName() + QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    }
    return cut;
}

void Save(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QORV_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

const char* const LanguageNames[] = {"en", "it", "pt"};

TEST_F(TWindowFixture, AccessScreenCaptionsFitInEveryLanguage) {
    UseProgramFont();
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        TFormDom& w = Open(language);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(20);
        // Every error line filled, as after a failed access, so their room is measured too.
        Find<QLabel>(QStringLiteral("LabelErrLocal"))->setText(Tx().MsgBadServerIP);
        Find<QLabel>(QStringLiteral("LabelErrRemote"))->setText(Tx().MsgChooseTeacher);
        Find<QLabel>(QStringLiteral("LabelErrTraini"))->setText(FeatureNotAvailableText(language));
        QTest::qWait(20);
        const QStringList cut = CutOffCaptions(w.Access(), &w);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        Save(&w, QStringLiteral("access_") + QLatin1String(LanguageNames[language]));
        // Maximised, the rows grow and nothing shrinks.
        w.setGeometry(w.screen()->availableGeometry());
        QTest::qWait(50);
        const QStringList cutMaximised = CutOffCaptions(w.Access(), &w);
        EXPECT_TRUE(cutMaximised.isEmpty()) << cutMaximised.join(QStringLiteral("; ")).toStdString();
        Save(&w, QStringLiteral("access_maximised_") + QLatin1String(LanguageNames[language]));
        FWindow.reset();
    }
}

TEST_F(TWindowFixture, WelcomePanelWithTheMenuOpenFits) {
    UseProgramFont();
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        TFormDom& w = Open(language);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Connecting to a port where nobody listens: the status and the reason line are shown.
        Shared().ServerAddress.set(QStringLiteral("127.0.0.1"));
        Shared().ServerPort.set(QStringLiteral("1"));
        w.LaunchConnThread();
        w.ButtonExpandClick();
        QTRY_VERIFY_WITH_TIMEOUT(!WelcomeControl<QLabel>(QStringLiteral("LabelConnReason"))->isHidden(), 5000);
        QTest::qWait(50);
        const QStringList cut = CutOffCaptions(w.Welcome(), &w);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        Save(&w, QStringLiteral("welcome_menu_") + QLatin1String(LanguageNames[language]));
        FWindow.reset();
    }
}

TEST_F(TWindowFixture, OverlayCardsFitTheirTexts) {
    UseProgramFont();
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        TFormDom& w = Open(language);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Shared().TestCode.set(QStringLiteral("1A2B3C4D"));
        // The result with the sending outcome under it, over the dark background.
        w.Esito()->show();
        w.EsitoInvio()->show();
        w.ServerSendOutcome(false);
        // The information card on its own.
        QTest::qWait(50);
        for (QWidget* card : {static_cast<QWidget*>(w.Esito()), static_cast<QWidget*>(w.EsitoInvio())}) {
            const QStringList cut = CutOffCaptions(card, &w);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        }
        EXPECT_FALSE(w.Esito()->geometry().intersects(w.EsitoInvio()->geometry()));
        Save(&w, QStringLiteral("result_") + QLatin1String(LanguageNames[language]));
        w.Esito()->hide();
        w.EsitoInvio()->hide();
        // The confirmation and the warning lie over the test screen.
        w.Overlay()->hide();
        FindIn<QLabel>(w.Conferma(), "LabelTitConferma")->setText(DisplayText(Tx().ConfirmPrompt[0]));
        for (QWidget* card : {static_cast<QWidget*>(w.Conferma()), static_cast<QWidget*>(w.WarningGlo()),
                              static_cast<QWidget*>(w.Info())}) {
            card->show();
            QTest::qWait(50);
            const QStringList cut = CutOffCaptions(card, &w);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(w.rect().contains(card->geometry()));
            Save(&w, card->objectName() + QLatin1Char('_') + QLatin1String(LanguageNames[language]));
            card->hide();
        }
        FWindow.reset();
    }
}

} // namespace
