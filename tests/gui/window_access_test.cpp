// The three access buttons of the access screen and what each one leaves on the screen.
#include "WindowFixture.h"

#include "window/AccessScreen.h"
#include "cards/OverlayPanels.h"
#include "look/Widgets.h"
#include "window/WelcomePanel.h"
#include "settings/Settings.h"
#include "settings/SettingsFiles.h"
#include "settings/StringCipher.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds one check of which screen is showing to the window fixture, shared by every test in this
// file.
class TAccessTest : public TWindowFixture {
protected:
    // Uses isHidden rather than isVisible, so the check also holds in tests that never show the
    // window. A launch means the welcome panel is up and the access screen has been put away.
    bool Launched() const { return !FWindow->Welcome()->isHidden() && FWindow->Access()->isHidden(); }
};

TEST_F(TAccessTest, SchoolAccessUsesTheStoredAddressOrAsksForOne) {
    struct {
        const char* Stored; // nullptr: no address file
        // Whether the click must open exactly one input box.
        bool Asks;
        const char* Typed; // nullptr: the box is cancelled
        bool Launches;
        // Expected content of the address file afterwards; nullptr means no file at all.
        const char* StoredAfter;
    } const cases[] = {
        {"127.0.0.1", false, nullptr, true, "127.0.0.1"},
        {"192.168.1", true, nullptr, false, "192.168.1"},
        {nullptr, true, nullptr, false, nullptr},
        {nullptr, true, "127.0.0.1", true, "127.0.0.1"},
        {nullptr, true, "300.1.1", false, nullptr},
        {"*.*.*.*", true, "127.000.000.001", true, "127.000.000.001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Stored ? c.Stored : "-") + " / " + (c.Typed ? c.Typed : "cancel"));
        // Removing the file first keeps a file written by an earlier row from deciding whether
        // this row asks.
        QFile::remove(Shared().NetLocalFilePath);
        if (c.Stored) {
            ASSERT_TRUE(WriteServerAddressFile(QLatin1String(c.Stored)));
        }
        TFormDom& w = Open(0);
        // Only boxes added after this count are compared, so boxes from earlier rows are not
        // counted.
        const size_t boxesBefore = FDialogs.Shown().size();
        // A leftover error on the training button shows whether the school click clears the other
        // button's message.
        Find<QLabel>(QStringLiteral("LabelErrTraini"))->setText(QStringLiteral("earlier error"));
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonLocalAcc")), Qt::LeftButton);
        EXPECT_TRUE(Find<QLabel>(QStringLiteral("LabelErrTraini"))->text().isEmpty());
        EXPECT_EQ(FDialogs.Shown().size() - boxesBefore, c.Asks ? 1u : 0u);
        if (c.Asks) {
            const TShownBox* box = FDialogs.Last();
            ASSERT_TRUE(box && box->IsInput);
            EXPECT_EQ(box->Title, Tx().QryServerIPTitle);
            EXPECT_EQ(box->Prompt, Tx().QryServerIPPrompt);
            EXPECT_EQ(box->InitialText, QStringLiteral("*.*.*.*"));
            // Accepts with the typed text, or cancels the box when the row has none.
            FDialogs.AnswerInput(c.Typed != nullptr, c.Typed ? QLatin1String(c.Typed) : QString());
        }
        EXPECT_EQ(Launched(), c.Launches);
        // The school button leaves RemoteAccess false in every row, launched or not.
        EXPECT_FALSE(Shared().RemoteAccess);
        const QString error = Find<QLabel>(QStringLiteral("LabelErrLocal"))->text();
        EXPECT_EQ(error, c.Launches ? QString() : Tx().MsgBadServerIP);
        if (c.Launches) {
            // The port is 6573 whatever the address. The status then reads the connecting text,
            // with the client id and the address, followed by ":6573".
            EXPECT_EQ(Shared().ServerPort.get(), QStringLiteral("6573"));
            EXPECT_EQ(WelcomeControl<QLabel>(QStringLiteral("LabelFixWaitConn"))->text(),
                      FormatText(Tx().StatusConnecting, {Shared().ClientId, QLatin1String(c.StoredAfter)}) +
                          QStringLiteral(":6573"));
            EXPECT_EQ(w.Welcome()->ConnectPictureIndex(), 0);
            EXPECT_TRUE(WelcomeControl<QPushButton>(QStringLiteral("ButtonChangeLocalIP"))->isEnabled());
            EXPECT_TRUE(WelcomeControl<QPushButton>(QStringLiteral("ButtonQRScan"))->isEnabled());
        }
        // The typed "300.1.1" over no file must leave no file, so presence is checked before
        // content.
        const std::optional<QString> stored = ReadServerAddressFile();
        EXPECT_EQ(stored.has_value(), c.StoredAfter != nullptr);
        if (stored && c.StoredAfter) {
            EXPECT_EQ(*stored, QLatin1String(c.StoredAfter));
        }
        // Dropping the window makes the next row open a fresh one.
        FWindow.reset();
    }
}

// In each of the three languages, the training button only shows its not-available text, with no
// box and no launch.
TEST_F(TAccessTest, TrainingAccessOnlyAnnouncesAFutureFeature) {
    for (int language = 0; language < 3; ++language) {
        Open(language);
        // Set beforehand so the test can tell that the click does not reset it.
        Shared().RemoteAccess = true;
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonTrainiAcc")), Qt::LeftButton);
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelErrTraini"))->text(), FeatureNotAvailableText(language));
        EXPECT_TRUE(Shared().RemoteAccess);
        EXPECT_FALSE(Launched());
        EXPECT_TRUE(FDialogs.Shown().empty());
    }
}

// The chosen teacher wins over a typed code, as in index 1 with "zz" giving "AR01". With no
// teacher chosen, the code is trimmed and uppercased, and a blank code is refused. " test "
// becomes "TEST" and starts no lookup, while "ab12cd" becomes "AB12CD" and does start one.
TEST_F(TAccessTest, TeacherAccessTakesTheChosenTeacherOrTheTypedCode) {
    TTeacherProfiles stored;
    stored.ProfileNames = {QStringLiteral("Anna"), QStringLiteral("Bruno")};
    stored.ProfileSurnames = {QStringLiteral("Rossi"), QStringLiteral("Verdi")};
    stored.ProfileCodes = {QStringLiteral("AR01"), QStringLiteral("BV02")};
    // Profiles are written with the settings' passphrase before any window opens, so each opened
    // window lists them.
    ASSERT_TRUE(WriteProfileFile(Shared().ProRemoteFilePath, TStringCipher(Settings().CipherPassPhrase), stored));
    struct {
        int Chosen;
        const char* Typed;
        const char* Account; // nullptr: refused with MsgChooseTeacher
        bool LooksUp;        // false with an account: the example test instead
    } const cases[] = {
        {0, "", nullptr, false},      {0, "   ", nullptr, false},  {0, " test ", "TEST", false},
        {0, "ab12cd", "AB12CD", true}, {2, "", "BV02", true},       {1, "zz", "AR01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " chosen " + std::to_string(c.Chosen));
        Open(0);
        auto* teachers = Find<QComboBox>(QStringLiteral("ComboBoxDocProfile"));
        // Two stored teachers plus a first entry at index 0, which stands for no teacher chosen.
        ASSERT_EQ(teachers->count(), 3);
        Find<QLineEdit>(QStringLiteral("EditDocNew"))->setText(QLatin1String(c.Typed));
        teachers->setCurrentIndex(c.Chosen);
        // Cleared so an account left from an earlier row cannot pass for this row's result.
        Shared().TeacherAccount.clear();
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("ButtonRemoteAcc")), Qt::LeftButton);
        EXPECT_TRUE(Shared().RemoteAccess);
        EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelErrRemote"))->text(),
                  c.Account ? QString() : Tx().MsgChooseTeacher);
        EXPECT_EQ(Shared().TeacherAccount, c.Account ? QLatin1String(c.Account) : QString());
        // A running busy indicator is how a started lookup shows on the screen.
        EXPECT_EQ(Find<TBusyIndicator>(QStringLiteral("AniIndicatorWaitUpd"))->IsRunning(), c.LooksUp);
        EXPECT_FALSE(Launched());
        FWindow.reset();
    }
}

TEST_F(TAccessTest, EnterInTheCodeFieldStartsTheTeacherAccessWithTheTypedCode) {
    TTeacherProfiles stored;
    stored.ProfileNames = {QStringLiteral("Anna")};
    stored.ProfileSurnames = {QStringLiteral("Rossi")};
    stored.ProfileCodes = {QStringLiteral("AR01")};
    ASSERT_TRUE(WriteProfileFile(Shared().ProRemoteFilePath, TStringCipher(Settings().CipherPassPhrase), stored));
    TFormDom& w = Open(0);
    // The window must be shown and exposed, or focus and key events would not reach the code
    // field.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* teachers = Find<QComboBox>(QStringLiteral("ComboBoxDocProfile"));
    auto* code = Find<QLineEdit>(QStringLiteral("EditDocNew"));
    teachers->setCurrentIndex(1);
    // Going to the code field gives up the chosen teacher, so the typed code counts.
    code->setFocus();
    // Waits and retries, since the combo box may be reset only after the focus change is handled.
    QTRY_COMPARE(teachers->currentIndex(), 0);
    QTest::keyClicks(code, QStringLiteral("xy9"));
    QTest::keyClick(code, Qt::Key_Return);
    // The lowercase "xy9" typed into the field arrives uppercased.
    EXPECT_EQ(Shared().TeacherAccount, QStringLiteral("XY9"));
    EXPECT_TRUE(Find<TBusyIndicator>(QStringLiteral("AniIndicatorWaitUpd"))->IsRunning());
}

} // namespace

// A tile's picture and caption must act as its button, both for a mouse click and for an
// accessibility press.
TEST_F(TAccessTest, TheMenusPicturesAndCaptionsDoWhatTheirButtonDoes) {
    TFormDom& w = Open(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TWelcomePanel* welcome = w.Welcome();
    welcome->show();
    welcome->SetMenuExpanded(true);
    // A short wait after expanding the menu, before the parts are located by position.
    QTest::qWait(50);
    const struct {
        const char* Button;
        const char* Image;
        const char* Caption;
    } tiles[] = {
        {"ButtonInfoWel", "ImageInfo", "LabelInfo"},
        {"ButtonChangeLocalIP", "ImageChangeIP", "LabelChangeIP"},
        {"ButtonClearFiles", "ImageClearFiles", "LabelClearFiles"}, // off without a link
        {"ButtonRiinvia", "ImageRiinvia", "LabelRiinvia"},          // off without a link
    };
    for (const auto& t : tiles) {
        auto* button = Find<TTileButton>(QLatin1String(t.Button));
        ASSERT_TRUE(button);
        for (const char* partName : {t.Image, t.Caption}) {
            SCOPED_TRACE(partName);
            auto* part = Find<QLabel>(QLatin1String(partName));
            ASSERT_TRUE(part);
            // A new spy for each part, so the count covers only this part's click and press.
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            // A click on the part, where the student sees it.
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, part->mapTo(&w, part->rect().center()));
            // Pressed by an assistive tool that found the part by its name.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(part);
            ASSERT_TRUE(a && a->actionInterface());
            EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // An enabled button gets two clicks, one from the mouse and one from the press. The
            // two tiles that are off without a link get none.
            EXPECT_EQ(clicked.count(), button->isEnabled() ? 2 : 0);
            // Whatever the press opened is put away.
            for (int i = 0; i < 4 && FDialogs.OpenCount() > 0; ++i)
                if (!FDialogs.AnswerInput(false))
                    FDialogs.AnswerMessageDefault();
            // The info panel is hidden after every part, whichever tile was pressed, so the next
            // part starts with it closed.
            w.Info()->hide();
        }
    }
}
