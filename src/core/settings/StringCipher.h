// The string cipher of the settings files: two-key Triple DES in codebook mode, our own final
// block (leftover bytes, zero fill, count in byte 7), Base64 text form, Windows-1252 characters.
#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

#include <memory>
#include <optional>

class TStringCipher {
public:
    // The 16 key bytes are the low 8 bits of the first 16 characters of the pass phrase. The cipher
    // is taken from the given library context (nullptr: the process's own).
    explicit TStringCipher(const QString& passPhrase, OSSL_LIB_CTX* library = nullptr);

    // False when the library cannot provide the cipher (its default provider is not loaded, for
    // one): nothing can then be enciphered (empty results) or deciphered (nothing).
    bool Usable() const;

    QString EncipherText(const QString& text) const;
    // The text, or nothing when the input is not Base64, not whole blocks, or has a bad final count.
    std::optional<QString> DecipherText(const QString& base64) const;

    // Byte level, for tests and cross-checks.
    QByteArray EncipherBytes(const QByteArray& plain) const;
    std::optional<QByteArray> DecipherBytes(const QByteArray& cipher) const;

private:
    QByteArray FKey;
    std::shared_ptr<EVP_CIPHER> FCipher; // nullptr when the library has no such cipher
};

// The system ANSI code page of the settings files: Windows-1252; characters it cannot hold become '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
