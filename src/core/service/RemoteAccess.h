// The web look-up of a teacher's server: a teacher code in, the address and port of that teacher's
// class server out, asked of the maker's web service "/ClientManager.asmx/GetIP".
#pragma once

#include "base/BackgroundTask.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

// The address of a path on the maker's web server; a host given without a scheme is plain HTTP.
QUrl MakerWebUrl(const QString& webHost, const QString& path);

// The form body of the look-up: "LNG=..&CODDOC=..", each value percent-encoded.
QByteArray RemoteAccessForm(const QString& languageCode, const QString& teacherCode);

// What the reply carried; filled in reading order (MSG, PRIPSV, PRPORTSV, PRNAME, PRSURN).
struct TRemoteAccessReply {
    QString StrMsg, StrIP, StrPort, StrName, StrSurname;
};

// Reads the XML reply whose top-level element is "CLIENT". charset is the one the HTTP reply
// declares (empty: the document's own declaration decides). False when the body is not well-formed
// XML, has another top-level element or misses one of the five children; the fields read before the
// missing one keep their values.
bool ReadRemoteAccessReply(const QByteArray& body, const QByteArray& charset, TRemoteAccessReply& reply);

struct TRemoteAccessRequest {
    QUrl Url;
    QString LanguageCode;  // "EN", "IT" or "PT"
    QString TeacherCode;
    int TimeLimitMs = 15000;
};

// One look-up off the main thread. It clears ServerAddress and ServerPort, asks the web service,
// fills its fields (on any failure StrMsg is MsgRemoteUnavailable of the language then in force)
// and, back on this object's thread, emits Completed; the fields are not written after it. The
// owner frees it; that stops a look-up in course and waits for it.
class TRemoteAccessThread : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UserAgent =
        "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko";
    // Replies larger than this are not the service's.
    static constexpr qint64 MaxReplyBytes = 1024 * 1024;

    explicit TRemoteAccessThread(TRemoteAccessRequest request);
    // Look-ups whose work has begun and not yet returned, in the whole program.
    static int RunningCount();

    void Start();
    // Ends a look-up in course within a moment, as a failure (Completed still follows).
    void RequestStop() { FTask.RequestStop(); }
    // Waits up to msec (< 0: without limit) for the look-up's work to end.
    bool Wait(int msec = -1) { return FTask.Wait(msec); }

    QString StrMsg, StrIP, StrPort, StrName, StrSurname;

Q_SIGNALS:
    void Completed(TRemoteAccessThread* thread);

private:
    void Run();
    // True when a reply of the expected form arrived; the fields hold what was read.
    bool Ask();

    const TRemoteAccessRequest FRequest;
    // Last: stopped and joined before the fields go.
    TBackgroundTask FTask{this};
};
