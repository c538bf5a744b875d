// A fresh shared state in a temporary folder, scripted dialogs, and the main window in a language.
#pragma once

#include "window/FormDom.h"
#include "dialogs/ScriptedDialogs.h"
#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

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

    void TearDown() override { FWindow.reset(); }

    TTestFolders FFolders;
    TScriptedDialogs FDialogs;
    std::unique_ptr<TFormDom> FWindow;
};
