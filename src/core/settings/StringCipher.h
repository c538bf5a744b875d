// The string cipher of the settings files: two-key Triple DES in codebook mode, our own final
// block (leftover bytes, zero fill, count in byte 7), Base64 text form, Windows-1252 characters.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TStringCipher {
public:
    // The 16 key bytes are the low 8 bits of the first 16 characters of the pass phrase (zeros after a
    // shorter one).
    explicit TStringCipher(const QString& passPhrase);

    // Whether the library's block cipher gives the known answer; checked once a process. Nothing is
    // stored or read with a cipher that does not.
    static bool Usable();
    // A cipher that enciphers to nothing and deciphers nothing, as every one does where Usable() is
    // false: for tests of what the callers do then.
    static TStringCipher WithoutBlockCipher();

    QString EncipherText(const QString& text) const;
    // The text, or nothing when the input is not Base64, not whole blocks, or has a bad final count.
    std::optional<QString> DecipherText(const QString& base64) const;

    // Byte level, for tests and cross-checks.
    QByteArray EncipherBytes(const QByteArray& plain) const;
    std::optional<QByteArray> DecipherBytes(const QByteArray& cipher) const;

private:
    QByteArray FKey;
    bool FUsable = true;
};

// The system ANSI code page of the settings files: Windows-1252; characters it cannot hold become '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
