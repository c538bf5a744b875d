// Small settings files: identity, server address, and the first-line text files they are made of.
// Every write replaces the file atomically: a crash mid-write leaves the previous file whole.
#pragma once

#include <QString>

#include <optional>

class TStringCipher;

// First line of a Windows-1252 text file (up to the first line break); nothing when it cannot be read.
// A file with no line reads as an empty text.
std::optional<QString> ReadFirstLine(const QString& path);
// Creates the file anew with the one line (CR LF), atomically.
bool WriteSingleLine(const QString& path, const QString& line);

// An 8-character identity: digits and capital letters, drawn from the program's random generator.
QString NewClientId();
// First line of the identity file, or an empty text.
QString ReadIdentityFile();
bool WriteIdentityFile(const QString& text);
// Reads the stored identity or makes and stores a new one; sets Shared().ClientId. A stored identity
// is taken only when it deciphers to exactly 8 digits and capital letters.
void EstablishIdentity(const TStringCipher& cipher);

// The class server's address file (first line, exactly as typed).
std::optional<QString> ReadServerAddressFile();
bool WriteServerAddressFile(const QString& address);
