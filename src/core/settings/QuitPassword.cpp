/*
 * Stores and checks the exam quit password as a salted PBKDF2-HMAC-SHA256 text line, and makes
 * that line from a password given on the command line. Making a line runs MakeQuitPasswordHash,
 * which calls Derive to hash the password's UTF-8 bytes in Unicode form C. Checking runs
 * QuitPasswordMatches or ClassifyQuitPassword, which call Parse and StrictBase64, then Derive
 * again with the stored salt and count. RunMakeQuitPassword reads the password through
 * AskWithoutEcho or ReadLine, checks it, and prints the line. Parse is the only gate: any text it
 * rejects is Malformed and matches nothing.
 */
#include "settings/QuitPassword.h"

#include "base/ClientLog.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <optional>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// The first of the four '$'-separated fields; Parse rejects any other tag, so a line with another
// scheme or spelling is Malformed.
const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
// Derive always asks for this many bytes, and Parse requires a stored hash of exactly this size.
// This keeps the fixed-length CRYPTO_memcmp in QuitPasswordMatches within both buffers.
constexpr int HashBytes = 32;
// The longest password line read by the command: a passphrase, not a file.
constexpr int MaxPasswordBytes = 1024;

// A parsed stored line: Parse fills it only after every field has passed its checks.
struct THash {
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Hash;
};

QByteArray PasswordBytes(const QString& password) {
    // The same letters typed on another keyboard or desktop may come composed or not.
    return password.normalized(QString::NormalizationForm_C).toUtf8();
}

std::optional<QByteArray> Derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray bytes = PasswordBytes(password);
    // Filled in place by the library; on failure it is dropped and nullopt returned, so a caller
    // never sees an unfilled hash.
    QByteArray out(HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), HashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> StrictBase64(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Accepted only if encoding again gives back the same text. Missing padding, blanks, line
    // breaks or non-zero spare bits make the two differ, so each hash has exactly one spelling.
    if (!decoded || decoded.decoded.toBase64() != text.toLatin1())
        return std::nullopt;
    return decoded.decoded;
}

std::optional<THash> Parse(const QString& stored) {
    // trimmed() lets blanks around the value pass; a '$' inside a field adds a part and fails the
    // count of four.
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return std::nullopt;
    const QString& count = parts[1];
    // Digits only: no sign, no blanks, no leading zero.
    if (count.isEmpty() || count.size() > 9 || count.startsWith(QLatin1Char('0')))
        return std::nullopt;
    for (const QChar c : count)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    THash h;
    h.Iterations = count.toInt();
    if (h.Iterations < QuitPasswordMinIterations || h.Iterations > QuitPasswordMaxIterations)
        return std::nullopt;
    const auto salt = StrictBase64(parts[2]);
    const auto hash = StrictBase64(parts[3]);
    // The salt must be 8 to 64 bytes (a fresh one has 16), and a salt outside that is refused even
    // when its base64 is valid.
    if (!salt || salt->size() < 8 || salt->size() > 64 || !hash || hash->size() != HashBytes)
        return std::nullopt;
    h.Salt = *salt;
    h.Hash = *hash;
    return h;
}

// One line from in, without its line end; nullopt at the end of input or when it is too long.
std::optional<QByteArray> ReadLine(std::FILE* in) {
    QByteArray line;
    for (;;) {
        const int c = std::fgetc(in);
        if (c == EOF) {
            // End of input after some bytes returns them as the last line; only an empty line at
            // the end is nullopt, while an empty line ended by '\n' is an empty array.
            if (line.isEmpty())
                return std::nullopt;
            break;
        }
        if (c == '\n')
            break;
        // Checked before appending: a line of exactly 1024 bytes is kept, the 1025th byte gives
        // nullopt, and the rest of that line stays unread.
        if (line.size() >= MaxPasswordBytes)
            return std::nullopt;
        line.append(char(c));
    }
    // A Windows line end such as "abc\r\n" gives "abc".
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Asks on the terminal with echo off; the echo comes back whatever happens.
std::optional<QByteArray> AskWithoutEcho(std::FILE* in, std::FILE* err, const char* prompt) {
    std::fputs(prompt, err);
    std::fflush(err);
#ifdef Q_OS_UNIX
    const int fd = fileno(in);
    termios saved {};
    // When in is not a terminal, tcgetattr fails and the line is read with nothing changed and
    // nothing to restore.
    const bool haveTerm = tcgetattr(fd, &saved) == 0;
    if (haveTerm) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter, so the next prompt or message starts on its own line.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also drops any input typed before the prompt.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::optional<QByteArray> line = ReadLine(in);
    if (haveTerm)
        tcsetattr(fd, TCSAFLUSH, &saved);
    return line;
#else
    return ReadLine(in);
#endif
}

} // namespace

QString MakeQuitPasswordHash(const QString& password, int iterations) {
    // Checked before any work: an empty password or a count outside the bounds never reaches the
    // library, and the caller gets an empty text.
    if (password.isEmpty() || iterations < QuitPasswordMinIterations || iterations > QuitPasswordMaxIterations)
        return {};
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        return {};
    const auto hash = Derive(password, salt, iterations);
    if (!hash)
        return {};
    // With the defaults this is "pbkdf2-sha256$600000$", then 24 base64 characters of salt (16
    // bytes, ending in "=="), then 44 of hash (32 bytes, ending in "="). That is exactly the form
    // Parse reads back.
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash->toBase64());
}

TQuitPasswordSetting ClassifyQuitPassword(const QString& stored) {
    // Blanks alone count as no password rather than a malformed one.
    if (stored.trimmed().isEmpty())
        return TQuitPasswordSetting::None;
    return Parse(stored) ? TQuitPasswordSetting::Set : TQuitPasswordSetting::Malformed;
}

bool QuitPasswordMatches(const QString& stored, const QString& typed) {
    const auto h = Parse(stored);
    if (!h)
        return false;
    const auto derived = Derive(typed, h->Salt, h->Iterations);
    // derived is tested first: a library failure is treated as no match.
    return derived && CRYPTO_memcmp(derived->constData(), h->Hash.constData(), HashBytes) == 0;
}

TQuitPasswordSetting QuitPasswordInForce() {
    // Reads the settings on each call, so it reflects whatever LoadSettings stored.
    const TQuitPasswordSetting kind = ClassifyQuitPassword(Settings().ExamQuitPassword);
    // exchange lets exactly one caller per process write the log, even when several threads see a
    // malformed value at once.
    static std::atomic<bool> logged{false};
    if (kind == TQuitPasswordSetting::Malformed && !logged.exchange(true))
        LogClientEvent(QStringLiteral("settings"),
                       QStringLiteral("[Exam] QuitPassword is not a pbkdf2-sha256 line made by --make-quit-password: "
                                      "closing before a test is refused whatever is typed"));
    return kind;
}

int RunMakeQuitPassword(std::FILE* in, std::FILE* out, std::FILE* err) {
#ifdef Q_OS_UNIX
    // Without a terminal, or off Unix, no prompt is shown and the first line of in is taken as it
    // is, so a password can be piped in.
    const bool terminal = isatty(fileno(in)) == 1;
#else
    const bool terminal = false;
#endif
    std::optional<QByteArray> first;
    if (terminal) {
        first = AskWithoutEcho(in, err, "Quit password: ");
        // An empty first answer skips the second question and is refused below with the
        // no-password message.
        if (first && !first->isEmpty()) {
            const std::optional<QByteArray> again = AskWithoutEcho(in, err, "The same again: ");
            if (!again || *again != *first) {
                std::fputs("The two passwords differ: nothing was made.\n", err);
                return 1;
            }
        }
    } else {
        first = ReadLine(in);
    }
    if (!first || first->isEmpty()) {
        std::fputs("No password given (an empty one, or a line over 1024 bytes): nothing was made.\n", err);
        return 1;
    }
    const QString password = QString::fromUtf8(*first);
    // fromUtf8 turns invalid bytes into replacement characters, so encoding back differs from the
    // bytes read. The password is then refused rather than hashed in altered form.
    if (password.toUtf8() != *first) {
        std::fputs("The password is not valid UTF-8 text: nothing was made.\n", err);
        return 1;
    }
    const QString line = MakeQuitPasswordHash(password);
    if (line.isEmpty()) {
        std::fputs("The hash could not be made (the cryptographic library failed).\n", err);
        return 1;
    }
    std::fputs("Put this line under [Exam] in /etc/kalmiro-zentiqa-client/QorvClient.ini:\n", err);
    // Only the settings line goes to out, while every prompt and note goes to err, so out can be
    // redirected into a file that holds just the line.
    std::fprintf(out, "QuitPassword=%s\n", line.toLatin1().constData());
    std::fflush(out);
    return 0;
}
