// Replies of the web look-up from anywhere: the charset the HTTP reply declares and the body. The
// reader either refuses the body or gives the five values of the "CLIENT" element; values it gives
// are bounded by the body and come back the same from a reply that carries them.
#include "service/RemoteAccess.h"

#include <QXmlStreamWriter>

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

// The reply the service would write with these values, with its namespace.
QByteArray ReplyWith(const TRemoteAccessReply& r) {
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://tempuri.org/"));
    w.writeStartElement(QStringLiteral("CLIENT"));
    w.writeTextElement(QStringLiteral("PRSURN"), r.StrSurname); // order in the document does not matter
    w.writeTextElement(QStringLiteral("MSG"), r.StrMsg);
    w.writeTextElement(QStringLiteral("PRIPSV"), r.StrIP);
    w.writeTextElement(QStringLiteral("PRPORTSV"), r.StrPort);
    w.writeTextElement(QStringLiteral("PRNAME"), r.StrName);
    w.writeEndElement();
    w.writeEndDocument();
    return body;
}

bool Same(const TRemoteAccessReply& a, const TRemoteAccessReply& b) {
    return a.StrMsg == b.StrMsg && a.StrIP == b.StrIP && a.StrPort == b.StrPort && a.StrName == b.StrName &&
           a.StrSurname == b.StrSurname;
}

// XML text cannot carry these, not even as references.
bool Writable(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

} // namespace

// Input: one byte n, then n % 32 bytes of the declared charset, then the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t n = std::min<size_t>(data[0] % 32, size - 1);
    const QByteArray charset(reinterpret_cast<const char*>(data) + 1, qsizetype(n));
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1 + n, qsizetype(size - 1 - n));

    TRemoteAccessReply reply;
    if (!ReadRemoteAccessReply(body, charset, reply))
        return 0;
    // A value is text of the body (entities of an internal subset aside, each expansion bounded).
    const qsizetype total = reply.StrMsg.size() + reply.StrIP.size() + reply.StrPort.size() + reply.StrName.size() +
                            reply.StrSurname.size();
    Check(total <= body.size());
    for (const QString* v : {&reply.StrMsg, &reply.StrIP, &reply.StrPort, &reply.StrName, &reply.StrSurname})
        Check(Writable(*v));

    const QByteArray again = ReplyWith(reply);
    for (const QByteArray& declared : {QByteArray(), QByteArrayLiteral("utf-8")}) {
        TRemoteAccessReply back;
        Check(ReadRemoteAccessReply(again, declared, back));
        Check(Same(back, reply));
    }
    return 0;
}
