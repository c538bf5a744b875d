// The qorv-web module: one HTTP exchange through Qt Network, loaded by the client when the teacher
// look-up or the update check first goes to the web (see service/WebExchange.h).
#include "service/WebExchange.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

class TWebExchange final : public IWebExchange {
public:
    TWebOutcome Run(const TWebRequest& request, const TWebHooks& hooks) override {
        QNetworkAccessManager manager;
        QNetworkRequest message(request.Url);
        if (!request.ContentType.isEmpty())
            message.setHeader(QNetworkRequest::ContentTypeHeader, request.ContentType);
        if (!request.UserAgent.isEmpty())
            message.setHeader(QNetworkRequest::UserAgentHeader, request.UserAgent);
        if (request.TransferTimeoutMs > 0)
            message.setTransferTimeout(request.TransferTimeoutMs);
        QNetworkReply* reply = request.Post ? manager.post(message, request.Body) : manager.get(message);

        // Once the sink has said no, nothing more is handed to it.
        bool refused = false;
        const auto hand = [&](const QByteArray& chunk) {
            if (refused || chunk.isEmpty())
                return;
            if (hooks.Chunk && !hooks.Chunk(chunk)) {
                refused = true;
                reply->abort();
            }
        };
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { hand(reply->readAll()); });
        if (hooks.Progress)
            QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, hooks.Progress);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Our own limit on the whole exchange: a server that accepts and never answers would otherwise
        // keep the student waiting.
        QTimer limit;
        limit.setSingleShot(true);
        if (request.TimeLimitMs > 0) {
            QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
            limit.start(request.TimeLimitMs);
        }
        QTimer abortPoll;
        if (hooks.Abort) {
            QObject::connect(&abortPoll, &QTimer::timeout, reply, [&] {
                if (hooks.Abort())
                    reply->abort();
            });
            abortPoll.start(50);
        }
        if (hooks.Abort && hooks.Abort())
            reply->abort();
        if (!reply->isFinished())
            loop.exec();
        limit.stop();
        abortPoll.stop();
        // What is still buffered when the reply ends.
        if (reply->isOpen())
            hand(reply->readAll());

        TWebOutcome outcome;
        outcome.NetworkError = !reply->isFinished() || reply->error() != QNetworkReply::NoError;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        outcome.Status = status.isValid() ? status.toInt() : 0;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        outcome.ContentLength = length.isValid() ? length.toLongLong() : -1;
        outcome.ContentType = reply->rawHeader("Content-Type");
        return outcome;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT int QorvWebExchangeVersion() {
    return IWebExchange::Version;
}

extern "C" Q_DECL_EXPORT IWebExchange* QorvWebExchangeCreate() {
    return new TWebExchange;
}
