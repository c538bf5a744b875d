// Under a real X server, where the desktop's handler really runs: every place the client can hand
// something to xdg-open or start a program, with exam mode off and on. Stand-ins for xdg-open and
// x-www-browser, first on PATH, record every call.
#include "WindowFixture.h"

#include "base/ProgramLaunch.h"
#include "cards/OverlayPanels.h"
#include "service/Update.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

class TOpenersTest : public TWindowFixture {
protected:
    // Qt looks the handler up on the first opening and keeps it: the stand-ins go first on PATH once,
    // for the whole program.
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir;
        ASSERT_TRUE(Dir->isValid());
        for (const char* name : {"xdg-open", "x-www-browser"}) {
            const QString path = Dir->filePath(QLatin1String(name));
            ASSERT_TRUE(WriteWholeFile(path, QByteArray("#!/bin/sh\necho \"") + name + " $*\" >> '" +
                                                 CallsPath().toUtf8() + "'\n"));
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        qputenv("PATH", Dir->path().toUtf8() + ':' + qgetenv("PATH"));
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    static QString CallsPath() { return Dir->filePath(QStringLiteral("calls")); }
    static QStringList Calls() {
        QStringList lines = QString::fromUtf8(ReadWholeFile(CallsPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }
    void SetUp() override {
        // Offscreen, Qt hands nothing to the desktop at all: only a real X server shows the calls.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server; run under xvfb-run with QT_QPA_PLATFORM=xcb";
    }
    void TearDown() override {
        TWindowFixture::TearDown();
        SetOutsideProgramsAllowed(true);
    }
    static inline QTemporaryDir* Dir = nullptr;
};

} // namespace

TEST_F(TOpenersTest, EveryPlaceThatStartsSomethingOutsideIsOffInExamMode) {
    const QString installer = Dir->filePath(QStringLiteral("kalmiro-zentiqa-client_9.9.9_amd64.deb"));
    ASSERT_TRUE(WriteWholeFile(installer, "package"));
    const QString browser = Dir->filePath(QStringLiteral("x-www-browser"));
    const struct {
        const char* Name;
        std::function<void(TFormDom&)> Act;
        QString Call;
    } places[] = {
        {"the maker's brand on the information card",
         [](TFormDom& w) {
             w.ButtonInfoWelClick();
             FindIn<QPushButton>(w.Info(), "ImageBrand")->click();
         },
         QStringLiteral("xdg-open https://maker.example/page")},
        {"the update's installer",
         [&installer](TFormDom&) {
             QString error;
             (void)DefaultInstallerStarter()(installer, error);
         },
         QStringLiteral("xdg-open file://") + installer},
        {"a program started by path", [&browser](TFormDom&) { (void)RunProgramAndWait(browser, false); },
         QStringLiteral("x-www-browser ")},
    };
    for (const auto& place : places) {
        for (const bool exam : {true, false}) {
            SCOPED_TRACE(std::string(place.Name) + (exam ? ", exam mode" : ", no exam mode"));
            QFile::remove(CallsPath());
            Shared().AuthorUrl = QStringLiteral("https://maker.example/page");
            TFormDom& w = Open(0);
            w.SetExamMode(exam);
            w.show();
            place.Act(w);
            if (exam) {
                // Long enough for a started handler to have written its line.
                QTest::qWait(1500);
                EXPECT_EQ(Calls(), QStringList{});
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!Calls().isEmpty(), 5000);
                EXPECT_EQ(Calls(), QStringList{place.Call.trimmed()});
            }
            FWindow.reset();
            SetOutsideProgramsAllowed(true);
        }
    }
}
