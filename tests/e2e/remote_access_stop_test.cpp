// The look-up thread against a web service on 127.0.0.1 that never answers: an interruption ends it
// at once, as a failure, instead of leaving it to its time limit (a window that closes waits for it).
// Not a race-detector test: Qt Network's own thread is invisible to it.
#include "FakeWebServer.h"

#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/RemoteAccess.h"
#include "service/Texts.h"

#include <QElapsedTimer>
#include <QSignalSpy>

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
    thread.start();
    ASSERT_TRUE(web.waitForRequests(1, 5000));

    QElapsedTimer clock;
    clock.start();
    thread.requestInterruption();
    ASSERT_TRUE(thread.wait(10000)) << "the look-up did not stop";
    EXPECT_LT(clock.elapsed(), 10000);
    QTRY_COMPARE(completed.count(), 1);
    EXPECT_EQ(thread.StrMsg, CurrentTexts()->MsgRemoteUnavailable);
    EXPECT_TRUE(thread.StrIP.isEmpty());
}
