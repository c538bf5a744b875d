// The look-up thread against a web service on 127.0.0.1 that never answers: an interruption ends it
// at once, as a failure, instead of leaving it to its time limit (a window that closes waits for it).
// Without the web module the look-up fails as against a service out of reach, and sends nothing.
// Not a race-detector test: Qt Network's own thread is invisible to it.
#include "FakeWebServer.h"

#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/RemoteAccess.h"
#include "service/Texts.h"
#include "service/WebExchange.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RemoteAccessThread, AnInterruptionEndsALookUpTheServiceNeverAnswers) {
    TTestFolders folders;
    LoadLanguageTexts(0);
    TFakeWebServer web([](const TFakeWebServer::TRequest&) { return TFakeWebServer::Silent(); });
    ASSERT_TRUE(web.listening());
    TRemoteAccessRequest request;
    request.Url = MakerWebUrl(QString::fromStdString(web.baseUrl()), QStringLiteral("/ClientManager.asmx/GetIP"));
    request.LanguageCode = QStringLiteral("EN");
    request.TeacherCode = QStringLiteral("AB12");
    request.TimeLimitMs = 60000;
    TRemoteAccessThread thread(request);
    QSignalSpy completed(&thread, &TRemoteAccessThread::Completed);
    thread.Start();
    ASSERT_TRUE(web.waitForRequests(1, 5000));

    QElapsedTimer clock;
    clock.start();
    thread.RequestStop();
    ASSERT_TRUE(thread.Wait(10000)) << "the look-up did not stop";
    EXPECT_LT(clock.elapsed(), 10000);
    QTRY_COMPARE(completed.count(), 1);
    EXPECT_EQ(thread.StrMsg, CurrentTexts()->MsgRemoteUnavailable);
    EXPECT_TRUE(thread.StrIP.isEmpty());
}

TEST(RemoteAccessThread, WithoutTheWebModuleALookUpFailsAsAnUnreachableService) {
    TTestFolders folders;
    LoadLanguageTexts(0);
    TFakeWebServer web([](const TFakeWebServer::TRequest&) {
        return TFakeWebServer::Reply(200, "text/xml",
                                     "<CLIENT><MSG>OK</MSG><PRIPSV>127.0.0.1</PRIPSV><PRPORTSV>6573</PRPORTSV>"
                                     "<PRNAME>Anna</PRNAME><PRSURN>Rossi</PRSURN></CLIENT>");
    });
    ASSERT_TRUE(web.listening());
    TRemoteAccessRequest request;
    request.Url = MakerWebUrl(QString::fromStdString(web.baseUrl()), QStringLiteral("/ClientManager.asmx/GetIP"));
    request.LanguageCode = QStringLiteral("EN");
    request.TeacherCode = QStringLiteral("AB12");
    const auto lookUp = [&request] {
        TRemoteAccessThread thread(request);
        thread.Start();
        EXPECT_TRUE(thread.Wait(HangMs));
        return std::make_pair(thread.StrMsg, thread.StrIP);
    };
    // The real module first: the same look-up is answered.
    EXPECT_EQ(lookUp(), std::make_pair(QStringLiteral("OK"), QStringLiteral("127.0.0.1")));
    ASSERT_EQ(web.requests().size(), 1u);

    const QString buildFolder = WebModuleFolder();
    const auto restore = qScopeGuard([&] { SetWebModuleFolder(buildFolder); });
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    SetWebModuleFolder(empty.path());
    EXPECT_EQ(lookUp(), std::make_pair(CurrentTexts()->MsgRemoteUnavailable, QString()));
    EXPECT_EQ(web.requests().size(), 1u);
}
