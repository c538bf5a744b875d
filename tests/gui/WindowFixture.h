// A fresh shared state in a temporary folder, scripted dialogs, and the main window in a language.
#pragma once

#include "ScreenControls.h"
#include "window/FormDom.h"
#include "dialogs/ScriptedDialogs.h"
#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"

#include "content/TestFileWriter.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// The program's font: "Segoe UI" 12, or the nearest family this desktop has.
inline void UseProgramFont() {
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Segoe UI", "Noto Sans", "Open Sans", "DejaVu Sans"}) {
        if (families.contains(QLatin1String(family))) {
            QFont f{QLatin1String(family)};
            f.setPointSize(12);
            QApplication::setFont(f);
            return;
        }
    }
}

// Delivers what the event loop has posted (layout requests, queued calls), round after round, with no
// clock: the state the student sees once the window has settled, however loaded the machine. A wait
// of some milliseconds may end after one round on a busy machine, and a layout that takes two is then
// read half done.
inline void SettlePostedEvents() {
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents();
}

class TWindowFixture : public ::testing::Test {
protected:
    // Creates the window as the program does: language in force, texts loaded, then the window.
    TFormDom& Open(int language) {
        Profiles() = TTeacherProfiles{};
        Shared().AppCaption = QStringLiteral("Kalmiro Zentiqa CLIENT");
        Shared().ProductName = QStringLiteral("Zentiqa CLIENT");
        Shared().FileVersionText = QStringLiteral("6.0.5.0");
        Shared().CurrentLanguage = static_cast<uint8_t>(language);
        LoadLanguageTexts(language);
        FWindow = std::make_unique<TFormDom>();
        return *FWindow;
    }

    template <typename T = QWidget> T* Find(const QString& name) const {
        T* w = FWindow->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << "no control " << name.toStdString();
        return w;
    }

    // The window's timers and its update command: it keeps them to itself, tests find them by name.
    QTimer* Timer(const char* name) const { return FindIn<QTimer>(FWindow.get(), name); }
    QAction* Action(const char* name) const { return FindIn<QAction>(FWindow.get(), name); }

    // A control of the welcome panel, which the window makes when first asked for.
    template <typename T = QWidget> T* WelcomeControl(const QString& name) const {
        FWindow->Welcome();
        return Find<T>(name);
    }

    void TearDown() override { FWindow.reset(); }

    // A local test in the work folder, opened by the test request while offline; the tests count the
    // seconds themselves.
    void OpenLocal(const TTestModel& model, const QString& code = QStringLiteral("0A0B0C0D")) {
        Shared().TestCode.set(code);
        ASSERT_TRUE(SaveTestFile(Shared().WorkFolder + code + QStringLiteral(".qvty"), model));
        FWindow->ButtonRichiediClick();
        ASSERT_TRUE(FDialogs.AnswerInput(true, QStringLiteral("Rossi Mario")));
        ASSERT_EQ(Shared().CurrentQuestion, 1);
        Timer("TimerDomanda")->setInterval(3600 * 1000);
        Timer("TimerRispondi")->setInterval(3600 * 1000);
    }

    // The maker's web host and the look-up's time limit, through the settings file the program reads
    // at start.
    void PointWebHost(const std::string& baseUrl, int timeoutMs) {
        ASSERT_TRUE(FIniDir.isValid());
        {
            QSettings ini(FIniDir.filePath(QStringLiteral("QorvClient.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Web/Host"), QString::fromStdString(baseUrl));
            ini.setValue(QStringLiteral("Web/TimeoutMs"), timeoutMs);
        }
        LoadSettings(FIniDir.path() + QLatin1Char('/'));
        ASSERT_EQ(Settings().WebHost, QString::fromStdString(baseUrl));
    }

    TTestFolders FFolders;
    TScriptedDialogs FDialogs;
    std::unique_ptr<TFormDom> FWindow;
    QTemporaryDir FIniDir;
};

// The window in the program's font, as the student sees it; the test program's font comes back after.
class TProgramFontWindow : public TWindowFixture {
protected:
    void SetUp() override {
        FFont = QApplication::font();
        UseProgramFont();
    }
    void TearDown() override {
        TWindowFixture::TearDown();
        QApplication::setFont(FFont);
    }

private:
    QFont FFont;
};
