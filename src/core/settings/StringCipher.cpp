#include "StringCipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned codes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct TCipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Runs whole 8-byte blocks through two-key Triple DES in codebook mode, without library padding.
std::optional<QByteArray> RunBlocks(const EVP_CIPHER* cipher, const QByteArray& key, const QByteArray& in,
                                    bool encrypt) {
    if (!cipher || in.size() % 8 != 0)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex2(ctx.get(), cipher, k, nullptr, encrypt ? 1 : 0, nullptr) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    QByteArray out(in.size() + 8, Qt::Uninitialized);
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.constData()),
                         int(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1)
        return std::nullopt;
    out.resize(n + tail);
    return out;
}

} // namespace

QByteArray ToAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] != 0 && kCp1252High[i] == u)
                b = char(0x80 + i);
        out.append(b);
    }
    return out;
}

QString FromAnsi(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            out.append(kCp1252High[b - 0x80] ? QChar(kCp1252High[b - 0x80]) : QChar(0xFFFD));
        else
            out.append(QChar(b));
    }
    return out;
}

TStringCipher::TStringCipher(const QString& passPhrase, OSSL_LIB_CTX* library) : FKey(16, '\0') {
    for (int i = 0; i < 16 && i < passPhrase.size(); ++i)
        FKey[i] = char(passPhrase.at(i).unicode() & 0xFF);
    // Fetched once: a fetch looks the name up in the library's tables each time.
    FCipher.reset(EVP_CIPHER_fetch(library, "DES-EDE-ECB", nullptr), EVP_CIPHER_free);
    if (!FCipher)
        ERR_clear_error(); // the failure is told by Usable(), not left for the next library user
}

bool TStringCipher::Usable() const {
    // One block through the library: a provider can list the cipher and still refuse to run it.
    return RunBlocks(FCipher.get(), FKey, QByteArray(8, '\0'), true).has_value();
}

QByteArray TStringCipher::EncipherBytes(const QByteArray& plain) const {
    // Whole blocks as they are, then a final block: leftover bytes, zeros, their count in byte 7.
    const qsizetype whole = plain.size() / 8 * 8;
    QByteArray padded = plain.left(whole);
    QByteArray last(8, '\0');
    const qsizetype left = plain.size() - whole;
    for (qsizetype i = 0; i < left; ++i)
        last[i] = plain[whole + i];
    last[7] = char(left);
    padded += last;
    return RunBlocks(FCipher.get(), FKey, padded, true).value_or(QByteArray());
}

std::optional<QByteArray> TStringCipher::DecipherBytes(const QByteArray& cipher) const {
    if (cipher.isEmpty() || cipher.size() % 8 != 0)
        return std::nullopt;
    auto plain = RunBlocks(FCipher.get(), FKey, cipher, false);
    if (!plain)
        return std::nullopt;
    const int count = static_cast<unsigned char>(plain->at(plain->size() - 1));
    if (count > 7)
        return std::nullopt;
    plain->truncate(plain->size() - 8 + count);
    return plain;
}

QString TStringCipher::EncipherText(const QString& text) const {
    return QString::fromLatin1(EncipherBytes(ToAnsi(text)).toBase64());
}

std::optional<QString> TStringCipher::DecipherText(const QString& base64) const {
    for (QChar ch : base64)
        if (ch.unicode() > 0x7F)
            return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    auto plain = DecipherBytes(*decoded);
    if (!plain)
        return std::nullopt;
    return FromAnsi(*plain);
}
