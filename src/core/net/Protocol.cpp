/*
 * Implements the protocol routines over TClientConnection. Each public routine holds the exchange
 * lock for its whole run, waiting with no limit, and the lock is recursive, so a worker that
 * already holds it can call them nested. Command lines go out as 7-bit ASCII with CR LF; SendLine
 * alone sends UTF-8. Replies are read one line at a time with a 500 ms limit per line. Files move
 * in 256 KiB chunks; a received file reaches its path only through a QSaveFile commit after every
 * byte arrived and was written.
 */
#include "net/Protocol.h"

#include "base/PrivateFiles.h"
#include "base/TextRules.h"
#include "net/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

// Applies to each line, not to a whole reply: with maxLines 3 and three time-outs, ReadSkipping
// gives up after about 1.5 s.
constexpr int ReplyTimeoutMs = 500;
// 256 * 1024 = 262144 bytes, the buffer for sending, receiving and discarding.
constexpr qsizetype TransferChunk = 256 * 1024;
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// ReadFailed keeps a broken read apart from an empty reply; SendAndRead turns it into
// std::nullopt.
enum class TLoopEnd : uint8_t { Done, ReadFailed };

// The reading loop shared by ReadReplySkipping and SendAndRead.
TLoopEnd ReadSkipping(TClientConnection& client, const QString& skipWord, int maxLines, QString& result) {
    QString s;
    int n = 0;
    // A time-out gives an empty line, which is skipped like an empty reply and counts toward
    // maxLines. Example: maxLines 2, skipWord STOP, first line "STOP", then a time-out: n is 2,
    // the loop ends and the result is empty.
    do {
        QByteArray bytes;
        const TClientConnection::TReadResult r = client.readLine(bytes, ReplyTimeoutMs);
        // Returns at once; lines that come later stay buffered for the next read.
        if (r == TClientConnection::TReadResult::Failed) {
            result.clear();
            return TLoopEnd::ReadFailed;
        }
        s = r == TClientConnection::TReadResult::Ok ? TrimReply(QString::fromUtf8(bytes)) : QString();
        ++n;
    } while ((s.isEmpty() || s == skipWord) && (maxLines <= 0 || n < maxLines));
    result = s;
    return TLoopEnd::Done;
}

} // namespace

std::optional<int32_t> ParseTransferSize(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // Checked digit by digit, not by length: leading zeros are still a decimal size.
    qint64 v = 0;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
        // Checking after each digit keeps v within int32 before the next multiply, so the qint64
        // cannot overflow. "0000123" gives 123; "2147483648" fails on its last digit; a sign or
        // space fails.
        if (v > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int32_t>(v);
}

bool IsServerTestCode(const QString& code) {
    if (code.size() != 8)
        return false;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

// Example: prefix "P" with {"A", "B"} gives "P#A#B". With no fields the prefix is not returned
// either, so there is nothing to send.
QString BuildCommandLine(const QString& prefix, const QStringList& fields) {
    if (fields.isEmpty())
        return {};
    QString line = prefix;
    for (const QString& f : fields) {
        line += QLatin1Char('#');
        line += f;
    }
    return line;
}

void SplitReply(const QString& reply, QStringList& replyFields) {
    SplitDelimited(reply, QLatin1Char('#'), replyFields);
}

QString TrimReply(const QString& text) { return TrimControlChars(text); }

QByteArray ToAscii7(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(c.unicode() > 127 ? '?' : static_cast<char>(c.unicode()));
    return out;
}

// Bytes 128 to 255 become '?', not Latin-1 characters.
QString FromAscii7(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b > 127 ? QLatin1Char('?') : QLatin1Char(static_cast<char>(b)));
    }
    return out;
}

QString ConnectToServer(TClientConnection& client, const QString& prefix, TConnectProblem* problem) {
    // Holding the lock across the open check and connect() keeps two workers from both connecting.
    TExchangeGuard exchange(client, -1);
    if (client.isOpen()) {
        if (problem)
            *problem = TConnectProblem::None;
        return StatusAlreadyOpen;
    }
    // Refused maps to NobodyListening; Unreachable and Failed both map to Unreachable.
    const TClientConnection::TConnectResult r = client.connect();
    if (r != TClientConnection::TConnectResult::Connected) {
        if (problem)
            *problem = r == TClientConnection::TConnectResult::Refused ? TConnectProblem::NobodyListening
                                                                       : TConnectProblem::Unreachable;
        return StatusCannotConnect;
    }
    QByteArray reply;
    // The CONN line is written only after connect succeeded, and the first reply is awaited with
    // no time limit.
    if (!client.writeAll(ToAscii7(prefix + QStringLiteral("#CONN")) + LineEnd) ||
        client.readLine(reply, -1) != TClientConnection::TReadResult::Ok) {
        // Something accepted the link but no class server answered: start anew next time.
        client.close();
        if (problem)
            *problem = TConnectProblem::NobodyListening;
        return StatusCannotConnect;
    }
    if (problem)
        *problem = TConnectProblem::None;
    // The reply to CONN is compared as it came, without trimming.
    return FromAscii7(reply) == WordTestAvailable ? StatusOkTestAvailable : StatusOk;
}

QString DisconnectFromServer(TClientConnection& client, const QString& prefix) {
    TExchangeGuard exchange(client, -1);
    const bool written = client.writeAll(ToAscii7(prefix + QStringLiteral("#DISCONN")) + LineEnd);
    // Runs even when the write failed, so the link always ends closed; the result only tells
    // whether DISCONN went out.
    client.close();
    return written ? StatusOk : StatusAlreadyDisconnected;
}

bool SendLine(TClientConnection& client, const QString& line) {
    TExchangeGuard exchange(client, -1);
    // Unlike SendAndRead, characters above 127 go out as multi-byte UTF-8, not '?'.
    return client.writeAll(line.toUtf8() + LineEnd);
}

QString ReadReply(TClientConnection& client) {
    TExchangeGuard exchange(client, -1);
    QByteArray bytes;
    // A time-out and a failed read both give an empty reply.
    if (client.readLine(bytes, ReplyTimeoutMs) != TClientConnection::TReadResult::Ok)
        return {};
    return TrimReply(QString::fromUtf8(bytes));
}

QString ReadReplySkipping(TClientConnection& client, const QString& skipWord, int maxLines) {
    TExchangeGuard exchange(client, -1);
    QString result;
    // The ReadFailed result is dropped, so the caller sees an empty reply for both a broken read
    // and the line limit.
    ReadSkipping(client, skipWord, maxLines, result);
    return result;
}

std::optional<QString> SendAndRead(TClientConnection& client, const QString& line, const QString& skipWord,
                                   int maxLines) {
    TExchangeGuard exchange(client, -1);
    if (!client.writeAll(ToAscii7(line) + LineEnd))
        return QString();
    QString result;
    if (ReadSkipping(client, skipWord, maxLines, result) == TLoopEnd::ReadFailed)
        return std::nullopt;
    return result;
}

QString SendFile(TClientConnection& client, const QString& prefix, const QString& code, const QString& path,
                 const QString& word) {
    // These checks run before the lock is taken, so a missing, unreadable or oversized file fails
    // without writing anything and without blocking other workers.
    if (!QFileInfo::exists(path))
        return StatusNoSuchFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return StatusTransferFailed;
    const qint64 size = file.size();
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        return StatusTransferFailed;

    TExchangeGuard exchange(client, -1);
    // Example: size 1000 gives "prefix#word#code#1000" CR LF, then the bytes 00 00 03 E8.
    QByteArray head = ToAscii7(BuildCommandLine(prefix, {word, code, QString::number(size)})) + LineEnd;
    const auto s = static_cast<uint32_t>(size);
    head.append(static_cast<char>((s >> 24) & 0xFF));
    head.append(static_cast<char>((s >> 16) & 0xFF));
    head.append(static_cast<char>((s >> 8) & 0xFF));
    head.append(static_cast<char>(s & 0xFF));
    if (!client.writeAll(head))
        return StatusTransferFailed;
    std::vector<char> chunk(static_cast<size_t>(TransferChunk));
    qint64 left = size;
    while (left > 0) {
        const qint64 want = std::min<qint64>(left, TransferChunk);
        const qint64 got = file.read(chunk.data(), want);
        // A file that shrank under us cannot keep the announced size.
        if (got <= 0 || !client.writeAll(chunk.data(), static_cast<qsizetype>(got)))
            return StatusTransferFailed;
        left -= got;
    }
    return StatusOk;
}

namespace {

// The bytes of a transfer as a sequential device: each read takes them off the line and copies
// them to the file on the way, so the reader and the file see the same bytes in the same order.
class TIncoming : public QIODevice {
public:
    // writable is false when the file could not be opened; bytes are still taken off the line, so
    // the link stays in step with the server.
    TIncoming(TClientConnection& client, qint64 size, QSaveFile& file, bool writable)
        : FClient(client), FFile(file), FLeft(size), FWritable(writable) {}

    bool isSequential() const override { return true; }
    // Every byte taken off the line, and every one of them in the file.
    bool Complete() const { return FLeft == 0 && !FBroken && FWritable; }

    // The rest of the transfer to the file, nobody reading it.
    void Drain() {
        std::vector<char> chunk(static_cast<size_t>(TransferChunk));
        // Runs after the reader, taking whatever it left, so the next read starts after the
        // transfer.
        while (FLeft > 0 && !FBroken)
            Take(chunk.data(), TransferChunk);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // A zero-size request returns 0 instead of ending the device.
        if (maxSize <= 0)
            return 0;
        const qint64 n = Take(data, maxSize);
        return n > 0 ? n : -1; // the end of the transfer, or the line broke
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Take(char* data, qint64 maxSize) {
        if (FLeft <= 0 || FBroken)
            return 0;
        // Asking for at most FLeft bytes keeps reads from taking the bytes of the next reply.
        // readSome returning -1 (closed, interrupted, end of stream) marks the transfer broken.
        const qsizetype n = FClient.readSome(data, static_cast<qsizetype>(std::min(FLeft, maxSize)), -1);
        if (n <= 0) {
            FBroken = true;
            return 0;
        }
        // The bytes are taken off the line even when the file cannot take them.
        if (FWritable && FFile.write(data, n) != n)
            FWritable = false;
        FLeft -= n;
        FWritten += n;
        StartWriteBack();
        return n;
    }

    // The disk starts on what is written while the rest still arrives, so the flush of the whole
    // file at the end waits only for the last part.
    void StartWriteBack() {
#ifdef Q_OS_LINUX
        // 4 << 20 is 4 MiB. The flush moves QSaveFile's buffered data into the file handle first,
        // so the kernel sees it. With 4 MiB written, the range from 0 to 4 MiB is started and the
        // next start waits until 8 MiB. A failed flush skips the start; the next Take tries again.
        constexpr qint64 Step = 4 << 20;
        if (!FWritable || FWritten - FWrittenBack < Step || !FFile.flush())
            return;
        ::sync_file_range(FFile.handle(), FWrittenBack, FWritten - FWrittenBack, SYNC_FILE_RANGE_WRITE);
        FWrittenBack = FWritten;
#endif
    }

    TClientConnection& FClient;
    QSaveFile& FFile;
    qint64 FLeft;
    bool FBroken = false;
    bool FWritable;
    qint64 FWritten = 0;
    qint64 FWrittenBack = 0;
};

} // namespace

QString ReceiveFile(TClientConnection& client, qint64 size, const QString& path) {
    // An empty function: no reader, the bytes go only to the file.
    return ReceiveFile(client, size, path, {});
}

QString ReceiveFile(TClientConnection& client, qint64 size, const QString& path,
                    const std::function<void(QIODevice& incoming)>& read) {
    // Fails before the lock, with nothing read. A size of 0 commits an empty file when it opened.
    if (size < 0)
        return StatusTransferFailed;
    TExchangeGuard exchange(client, -1);
    // Chunks go straight to the file: the announced size never sizes a buffer.
    QSaveFile file(path);
    TIncoming incoming(client, size, file, OpenPrivately(file));
    // Opening it is needed so that read(), called through the QIODevice interface, reaches
    // readData.
    incoming.open(QIODevice::ReadOnly);
    if (read)
        read(incoming);
    incoming.Drain();
    if (!incoming.Complete()) {
        // Drops the temporary file, so whatever is at path stays as it was.
        file.cancelWriting();
        return StatusTransferFailed;
    }
    if (!file.commit())
        return StatusTransferFailed;
    return StatusOk;
}

void DiscardIncoming(TClientConnection& client, qint64 size, int idleMs) {
    // A size of 0 or less reads nothing. A time-out or error stops early and leaves the rest of
    // the bytes on the line.
    TExchangeGuard exchange(client, -1);
    std::vector<char> chunk(static_cast<size_t>(TransferChunk));
    qint64 left = size;
    while (left > 0) {
        const qsizetype n = client.readSome(chunk.data(), static_cast<qsizetype>(std::min<qint64>(left, TransferChunk)), idleMs);
        if (n <= 0)
            return;
        left -= n;
    }
}
