// The school's quit password: in exam mode, closing the client before a test asks for it when the
// admin's settings hold one ("[Exam] QuitPassword="). Only a salted, slow hash is stored, as text:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
// (PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes in Unicode form C, a random 16-byte salt, a
// 32-byte hash). The client makes the line itself: kalmiro-zentiqa-client --make-quit-password.
#pragma once

#include <QString>

#include <cstdio>

// Iterations of a new hash: the work a guess costs, about a third of a second on a school desktop.
inline constexpr int QuitPasswordIterations = 600000;
// Counts a stored value may state. Fewer is no slow hash; more would hold the window for seconds at
// every try.
inline constexpr int QuitPasswordMinIterations = 10000;
inline constexpr int QuitPasswordMaxIterations = 5000000;

// The stored text for password, with a fresh salt; empty when the password is empty, the count is
// out of range, or the library failed.
QString MakeQuitPasswordHash(const QString& password, int iterations = QuitPasswordIterations);

enum class TQuitPasswordSetting { None, Set, Malformed };
// What a stored value is: nothing (empty or blanks), a hash in the form above, or anything else.
TQuitPasswordSetting ClassifyQuitPassword(const QString& stored);
// Whether typed is the password of a well-formed stored value, compared in constant time. A
// malformed value matches nothing.
bool QuitPasswordMatches(const QString& stored, const QString& typed);

// The value in force (Settings().ExamQuitPassword). A malformed value is written once to the IT log:
// it keeps closing refused (a school that wrote the line wants closing locked; a typo must not
// quietly open it), and IT must be able to see why no password works.
TQuitPasswordSetting QuitPasswordInForce();

// "--make-quit-password": reads the password from in (without echo and twice when in is a
// terminal, else its first line), writes the settings line to out and every prompt and error to
// err. The exit status: 0 when a line was written.
int RunMakeQuitPassword(std::FILE* in, std::FILE* out, std::FILE* err);
