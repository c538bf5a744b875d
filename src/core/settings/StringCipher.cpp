#include "StringCipher.h"

// The block functions of the library, not its cipher objects: those are looked up through its
// providers, whose first use builds the tables of every cipher they hold (about a tenth of a start and
// two megabytes, for one block cipher).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <array>
#include <cstring>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned codes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Runs whole 8-byte blocks through two-key Triple DES (encipher with the first key, decipher with
// the second, encipher with the first) in codebook mode.
QByteArray RunBlocks(const QByteArray& key, const QByteArray& in, bool encrypt) {
    DES_cblock halves[2];
    std::memcpy(halves, key.constData(), sizeof halves);
    DES_key_schedule first, second;
    DES_set_key_unchecked(&halves[0], &first);
    DES_set_key_unchecked(&halves[1], &second);
    QByteArray out(in.size(), Qt::Uninitialized);
    for (qsizetype at = 0; at + 8 <= in.size(); at += 8) {
        DES_cblock block;
        std::memcpy(block, in.constData() + at, 8);
        DES_cblock result;
        DES_ecb2_encrypt(&block, &result, &first, &second, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + at, result, 8);
    }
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

TStringCipher::TStringCipher(const QString& passPhrase) : FKey(16, '\0'), FUsable(Usable()) {
    for (int i = 0; i < 16 && i < passPhrase.size(); ++i)
        FKey[i] = char(passPhrase.at(i).unicode() & 0xFF);
}

bool TStringCipher::Usable() {
    // A known answer: with both halves of the key alike the cipher is single DES, whose classic vector
    // (key 0123456789ABCDEF, "Now is t") gives 3FA40E8A984D4815.
    static const bool usable = [] {
        return RunBlocks(QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF"), QByteArray("Now is t"), true) ==
               QByteArray::fromHex("3FA40E8A984D4815");
    }();
    return usable;
}

TStringCipher TStringCipher::WithoutBlockCipher() {
    TStringCipher cipher{QString()};
    cipher.FUsable = false;
    return cipher;
}

QByteArray TStringCipher::EncipherBytes(const QByteArray& plain) const {
    if (!FUsable)
        return QByteArray();
    // Whole blocks as they are, then a final block: leftover bytes, zeros, their count in byte 7.
    const qsizetype whole = plain.size() / 8 * 8;
    QByteArray padded = plain.left(whole);
    QByteArray last(8, '\0');
    const qsizetype left = plain.size() - whole;
    for (qsizetype i = 0; i < left; ++i)
        last[i] = plain[whole + i];
    last[7] = char(left);
    padded += last;
    return RunBlocks(FKey, padded, true);
}

std::optional<QByteArray> TStringCipher::DecipherBytes(const QByteArray& cipher) const {
    if (!FUsable || cipher.isEmpty() || cipher.size() % 8 != 0)
        return std::nullopt;
    QByteArray plain = RunBlocks(FKey, cipher, false);
    const int count = static_cast<unsigned char>(plain.at(plain.size() - 1));
    if (count > 7)
        return std::nullopt;
    plain.truncate(plain.size() - 8 + count);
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
