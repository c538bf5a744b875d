// The line protocol with the class server: command lines, reply lines and the two file transfers.
// Every routine runs on a worker thread and turns failures into a status text, false or an empty
// reply; the status texts are compared by the worker, never shown.
#pragma once

#include "net/ServerThreadHost.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;
class TClientConnection;

// Status texts.
inline const QString StatusAlreadyOpen = QStringLiteral("Connessione già aperta.");
inline const QString StatusCannotConnect = QStringLiteral("Impossibile stabilire una connessione con il Server.");
inline const QString StatusOk = QStringLiteral("OK");
inline const QString StatusOkTestAvailable = QStringLiteral("OK e risorsa disponibile.");
inline const QString StatusAlreadyDisconnected = QStringLiteral("Client già disconnesso.");
inline const QString StatusNoSuchFile = QStringLiteral("File inesistente.");
inline const QString StatusTransferFailed = QStringLiteral("Impossibile inviare il file.");

// Words of the protocol.
inline const QString WordTestAvailable = QStringLiteral("TESTDISP");
inline const QString WordAnswersReceived = QStringLiteral("RECANSW");
inline const QString WordClear = QStringLiteral("CLEAR");
inline const QString WordStop = QStringLiteral("STOP");

// prefix#field1#field2... ; empty without fields. No escaping of any kind.
QString BuildCommandLine(const QString& prefix, const QStringList& fields);
// Splits at every '#'; a field that begins with '"' runs to the matching '"' ("" inside is one ").
void SplitReply(const QString& reply, QStringList& replyFields);
// The size field of a transfer header: decimal digits only, within a signed 32-bit integer.
std::optional<int32_t> ParseTransferSize(const QString& text);
// The code field of the test header: eight hexadecimal digits, in either letter case. It names files
// in the work folder, so nothing else is taken.
bool IsServerTestCode(const QString& code);
// Drops every character below code 33 from both ends.
QString TrimReply(const QString& text);
// 7-bit ASCII: every character above 127 becomes '?', both ways.
QByteArray ToAscii7(const QString& text);
QString FromAscii7(const QByteArray& bytes);

// Connects, writes prefix#CONN and reads one line without limit. problem (optional) tells why an
// attempt failed: NobodyListening when the port refused or the link dropped before the reply,
// Unreachable for any other failure, None when connected. A failed attempt leaves the link closed.
QString ConnectToServer(TClientConnection& client, const QString& prefix, TConnectProblem* problem = nullptr);
// Writes prefix#DISCONN, then closes the link and drops unread data.
QString DisconnectFromServer(TClientConnection& client, const QString& prefix);
// Writes the line (UTF-8) with CR LF.
bool SendLine(TClientConnection& client, const QString& line);
// One trimmed line (UTF-8) within 500 ms; empty on time-out or error.
QString ReadReply(TClientConnection& client);
// Reads lines (500 ms each, trimmed) while the last one is empty or skipWord; maxLines = 0: no limit.
// The last line read; empty when the limit was reached with nothing else or a read failed.
QString ReadReplySkipping(TClientConnection& client, const QString& skipWord, int maxLines);
// Writes the line (7-bit ASCII), then reads as ReadReplySkipping. Empty when the write failed;
// std::nullopt when a read failed (link closed, line too long, interrupted): the caller's exchange ends.
std::optional<QString> SendAndRead(TClientConnection& client, const QString& line, const QString& skipWord,
                                   int maxLines);
// Writes prefix#word#code#size (7-bit ASCII), the size again as 4 bytes big-endian, then the file.
QString SendFile(TClientConnection& client, const QString& prefix, const QString& code, const QString& path,
                 const QString& word);
// Receives exactly size bytes (no time limit) into path, replaced whole only when all arrived.
QString ReceiveFile(TClientConnection& client, qint64 size, const QString& path);
// The same, and read is handed the bytes as they arrive: a sequential device that ends with the
// transfer (or where it broke off). What read leaves unread still goes to the file; read runs once,
// before the file is replaced, so a caller can take the content without reading the file back.
QString ReceiveFile(TClientConnection& client, qint64 size, const QString& path,
                    const std::function<void(QIODevice& incoming)>& read);
// Reads and drops up to size bytes, giving up after idleMs without data.
void DiscardIncoming(TClientConnection& client, qint64 size, int idleMs);
