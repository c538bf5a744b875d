// Qt's message and input boxes as the student meets them: button captions from the text table in
// the language in force, the stated default on Enter, Escape as Cancel, texts shown as they are.
#include "dialogs/Dialogs.h"
#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/Texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks only the first child of type T found under the parent: null when there is none or when
// that one is hidden, so the test fails rather than reading a closed box.
template <typename T> T* OpenBox(QWidget& parent) {
    T* box = parent.findChild<T*>();
    return box && box->isVisible() ? box : nullptr;
}

// Only visible buttons count, and the captions are sorted so that the platform's order of the
// buttons cannot change the result.
QStringList ButtonCaptions(QWidget* box) {
    QStringList captions;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->isVisible())
            captions << b->text();
    captions.sort();
    return captions;
}

// Each box opens as a child of a shown 400 by 300 parent, where OpenBox can find it. The texts
// return to language 0 afterwards, so the language a test loads does not leak into later tests.
class TDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FParent.resize(400, 300);
        FParent.show();
        SetDialogParentWindow(&FParent);
    }
    void TearDown() override {
        SetDialogParentWindow(nullptr);
        // The tests load languages 1 and 2, so language 0 is restored for whatever runs next.
        LoadLanguageTexts(0);
    }
    TTestFolders FFolders;
    QWidget FParent;
};

TEST_F(TDialogsTest, BoxesCaptionTheirButtonsInTheLanguageInForce) {
    struct TCase {
        int Language;
        const char* Ok;
        const char* Cancel;
    };
    // One row per language, for example language 1 gives "OK" and "Annulla"; the OK caption is the
    // same in all three.
    for (const TCase c : {TCase{0, "OK", "Cancel"}, TCase{1, "OK", "Annulla"}, TCase{2, "OK", "Cancelar"}}) {
        LoadLanguageTexts(c.Language);
        // Checking the table first tells a wrong table apart from a box that ignores it.
        ASSERT_EQ(Tx().CapCancel, QString::fromUtf8(c.Cancel)); // the table itself
        // Sorted below into `expected`, the same order ButtonCaptions gives.
        const QStringList both = QStringList{QString::fromUtf8(c.Cancel), QString::fromUtf8(c.Ok)};

        AskOkCancel(TDialogKind::Warning, QStringLiteral("question"), TDialogResult::Cancel, [] {});
        QMessageBox* box = OpenBox<QMessageBox>(FParent);
        ASSERT_NE(box, nullptr);
        QStringList expected = both;
        expected.sort();
        EXPECT_EQ(ButtonCaptions(box), expected) << c.Language;
        // Closing the box and processing events ends it before the next box is looked up.
        box->reject();
        QApplication::processEvents();

        ShowWarningBox(QStringLiteral("notice"));
        box = OpenBox<QMessageBox>(FParent);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ButtonCaptions(box), QStringList{QString::fromUtf8(c.Ok)}) << c.Language;
        box->accept();
        QApplication::processEvents();

        // The answer is ignored; only the captions of the input box are checked, against the same
        // pair as the OK/Cancel box.
        Dialogs().AskText(QStringLiteral("title"), QStringLiteral("prompt"), QString(), [](bool, const QString&) {});
        QInputDialog* input = OpenBox<QInputDialog>(FParent);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(ButtonCaptions(input), expected) << c.Language;
        input->reject();
        QApplication::processEvents();
    }
}

TEST_F(TDialogsTest, EnterTakesTheStatedDefaultAndEscapeCancels) {
    LoadLanguageTexts(1);
    struct TCase {
        TDialogResult Default;
        Qt::Key Key;
        bool ExpectOk;
    };
    // Return with a Cancel default must give Cancel, Return with an OK default gives OK, and
    // Escape gives Cancel even when OK is the default.
    for (const TCase c : {TCase{TDialogResult::Cancel, Qt::Key_Return, false}, TCase{TDialogResult::Ok, Qt::Key_Return, true},
                          TCase{TDialogResult::Ok, Qt::Key_Escape, false}}) {
        std::optional<bool> ok;
        Dialogs().ShowMessage(TDialogKind::Information, QStringLiteral("go on?"), TDialogButtons::OkCancel, c.Default,
                              [&ok](TDialogResult r) { ok = (r == TDialogResult::Ok); });
        QMessageBox* box = OpenBox<QMessageBox>(FParent);
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, c.Key);
        // The answer may come only after the key's events are processed, so this waits for it
        // instead of reading it at once.
        QTRY_VERIFY(ok.has_value());
        EXPECT_EQ(*ok, c.ExpectOk) << int(c.Key);
        QApplication::processEvents();
    }
}

// A name typed by a candidate or a text from a server may hold tags: every box shows them as
// written, never as markup.
TEST_F(TDialogsTest, BoxesShowTagsAsWritten) {
    const QString tagged = QStringLiteral("<b>x</b> & <i>ROSSI</i>");
    // What the label shows: markup when its format says rich text, or when Qt's guess does.
    const auto shownAsMarkup = [](const QLabel* label) {
        return label->textFormat() == Qt::RichText ||
               (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    };
    // Matches on the exact text, so a box that escaped or altered the tags gives null and fails
    // the next assertion.
    const auto labelWith = [&tagged](QWidget* box) -> QLabel* {
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->text() == tagged)
                return l;
        return nullptr;
    };
    // Runs once for the OK-only error box and once for the OK/Cancel box.
    for (const bool okCancel : {false, true}) {
        SCOPED_TRACE(okCancel ? "OK and Cancel" : "OK");
        if (okCancel)
            AskOkCancel(TDialogKind::Information, tagged, TDialogResult::Cancel, [] {});
        else
            ShowErrorBox(tagged);
        QMessageBox* box = OpenBox<QMessageBox>(FParent);
        ASSERT_NE(box, nullptr);
        const QLabel* label = labelWith(box);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(shownAsMarkup(label));
        box->reject();
        QApplication::processEvents();
    }
    // The prompt of the input box, given the same tagged text, must also show it as written.
    Dialogs().AskText(QStringLiteral("title"), tagged, QString(), [](bool, const QString&) {});
    QInputDialog* input = OpenBox<QInputDialog>(FParent);
    ASSERT_NE(input, nullptr);
    const QLabel* prompt = labelWith(input);
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(shownAsMarkup(prompt));
    input->reject();
    QApplication::processEvents();
}

} // namespace
