#include "RemoteAccess.h"

#include "base/SharedState.h"
#include "service/Texts.h"
#include "service/WebExchange.h"

#include <QHash>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The charset parameter of a Content-Type header value, without quotes; empty when there is none.
QByteArray CharsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.size() > 8 && p.first(8).toLower() == "charset=") {
            QByteArray value = p.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

QUrl MakerWebUrl(const QString& webHost, const QString& path) {
    QString base = webHost.trimmed();
    if (!base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}

QByteArray RemoteAccessForm(const QString& languageCode, const QString& teacherCode) {
    // Every byte outside the unreserved set is escaped, so '&', '=' and '+' in a code stay its own.
    return "LNG=" + QUrl::toPercentEncoding(languageCode) + "&CODDOC=" + QUrl::toPercentEncoding(teacherCode);
}

bool ReadRemoteAccessReply(const QByteArray& body, const QByteArray& charset, TRemoteAccessReply& reply) {
    QXmlStreamReader xml;
    bool decoded = false;
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            const QString text = decoder.decode(body);
            if (!decoder.hasError()) {
                xml.addData(text);
                decoded = true;
            }
        }
    }
    // No usable charset from the HTTP header: the document's own declaration (or UTF-8) decides.
    if (!decoded)
        xml.addData(body);

    bool seenRoot = false;
    QHash<QString, QString> children;
    while (!xml.atEnd()) {
        xml.readNext();
        // The service sends no document type. Entities of one would let a small reply expand a
        // thousandfold in memory (each reference up to the reader's per-entity limit).
        if (xml.tokenType() == QXmlStreamReader::DTD)
            return false;
        if (xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        // Only the top-level element reaches here: its children are read whole below.
        seenRoot = true;
        // A namespace (the service's "http://tempuri.org/") does not change the element's name.
        if (xml.name() != QLatin1String("CLIENT"))
            return false;
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!children.contains(name))
                children.insert(name, text);
        }
    }
    if (xml.hasError() || !seenRoot)
        return false;

    const struct {
        QLatin1String Name;
        QString TRemoteAccessReply::*Field;
    } order[] = {{QLatin1String("MSG"), &TRemoteAccessReply::StrMsg},
                 {QLatin1String("PRIPSV"), &TRemoteAccessReply::StrIP},
                 {QLatin1String("PRPORTSV"), &TRemoteAccessReply::StrPort},
                 {QLatin1String("PRNAME"), &TRemoteAccessReply::StrName},
                 {QLatin1String("PRSURN"), &TRemoteAccessReply::StrSurname}};
    for (const auto& item : order) {
        const auto it = children.constFind(item.Name);
        if (it == children.constEnd())
            return false;
        reply.*item.Field = *it;
    }
    return true;
}

TRemoteAccessThread::TRemoteAccessThread(TRemoteAccessRequest request) : FRequest(std::move(request)) {}

namespace {
std::atomic<int> RunningLookUps{0};
} // namespace

int TRemoteAccessThread::RunningCount() {
    return RunningLookUps.load();
}

void TRemoteAccessThread::Start() {
    FTask.Start([this] { Run(); }, [this] { Q_EMIT Completed(this); });
}

void TRemoteAccessThread::Run() {
    ++RunningLookUps;
    const auto ended = qScopeGuard([] { --RunningLookUps; });
    // No other thread uses the address while a look-up runs.
    Shared().ServerAddress.set(QString());
    Shared().ServerPort.set(QString());
    if (!Ask())
        StrMsg = CurrentTexts()->MsgRemoteUnavailable;
}

bool TRemoteAccessThread::Ask() {
    // Without the web module nothing reaches the service: the same failure as a service out of reach.
    const std::unique_ptr<IWebExchange> web = LoadWebExchange(WebModuleFolder());
    if (!web)
        return false;
    TWebRequest request;
    request.Url = FRequest.Url;
    request.Post = true;
    request.Body = RemoteAccessForm(FRequest.LanguageCode, FRequest.TeacherCode);
    request.ContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    request.UserAgent = QByteArray(UserAgent);
    // Our own limit on the whole exchange: without it a server that accepts and never answers
    // would keep the student waiting with the busy indicator turning.
    request.TimeLimitMs = FRequest.TimeLimitMs;

    QByteArray body;
    bool tooLarge = false;
    TWebHooks hooks;
    hooks.Chunk = [&](const QByteArray& chunk) {
        body += chunk.first(std::min(chunk.size(), qsizetype(MaxReplyBytes + 1 - body.size())));
        tooLarge = body.size() > MaxReplyBytes;
        return !tooLarge;
    };
    // The window that asked may be closing: it stops the look-up and waits for it.
    hooks.Abort = [this] { return FTask.StopRequested(); };
    const TWebOutcome outcome = web->Run(request, hooks);

    const int code = outcome.Status;
    if (tooLarge || outcome.NetworkError || code < 200 || code > 299)
        return false;
    TRemoteAccessReply fields;
    const bool read = ReadRemoteAccessReply(body, CharsetOf(outcome.ContentType), fields);
    StrMsg = fields.StrMsg;
    StrIP = fields.StrIP;
    StrPort = fields.StrPort;
    StrName = fields.StrName;
    StrSurname = fields.StrSurname;
    return read;
}
