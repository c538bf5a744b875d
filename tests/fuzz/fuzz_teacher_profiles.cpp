// Teacher profile files from anywhere, as they are or made of records enciphered with the program's
// cipher (so the reading behind the cipher is reached). The lists always stay parallel with the
// display list one ahead, a record holds at least three fields, the reading stops at the first bad
// line, and the profiles read write back to a file that reads to the same profiles.
#include "FuzzScratch.h"
#include "settings/Settings.h"
#include "settings/StringCipher.h"
#include "service/TeacherProfiles.h"

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

const QString& ChooseText() {
    static const QString text = QStringLiteral("Choose your teacher");
    return text;
}

const TStringCipher& Cipher() {
    static const TStringCipher cipher(TSettings{}.CipherPassPhrase);
    return cipher;
}

TTeacherProfiles Read(const QString& path) {
    TTeacherProfiles p;
    Check(ReadProfileFile(path, Cipher(), ChooseText(), p));
    const qsizetype n = p.ProfileCodes.size();
    Check(p.ProfileNames.size() == n && p.ProfileSurnames.size() == n && p.ProfileItems.size() == n + 1);
    Check(p.ProfileItems[0] == ChooseText());
    for (qsizetype i = 0; i < n; ++i)
        Check(p.ProfileItems[i + 1] == ProfileItemText(p.ProfileNames[i], p.ProfileSurnames[i], p.ProfileCodes[i]));
    return p;
}

// The profiles as the file can hold them: what Windows-1252 has no byte for is written as '?'.
TTeacherProfiles AsStored(const TTeacherProfiles& p) {
    TTeacherProfiles out;
    for (qsizetype i = 0; i < p.ProfileCodes.size(); ++i) {
        out.ProfileNames.append(FromAnsi(ToAnsi(p.ProfileNames[i])));
        out.ProfileSurnames.append(FromAnsi(ToAnsi(p.ProfileSurnames[i])));
        out.ProfileCodes.append(FromAnsi(ToAnsi(p.ProfileCodes[i])));
    }
    return out;
}

bool SameProfiles(const TTeacherProfiles& a, const TTeacherProfiles& b) {
    return a.ProfileNames == b.ProfileNames && a.ProfileSurnames == b.ProfileSurnames && a.ProfileCodes == b.ProfileCodes;
}

} // namespace

// Input: a first byte, even for a file as it is, odd for records (lines of Windows-1252 text, fields
// apart by the section sign, byte A7) each enciphered onto a line of its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !Cipher().Usable())
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const bool enciphered = data[0] & 1;
    QByteArray file = rest;
    QStringList records;
    if (enciphered) {
        file.clear();
        for (const QByteArray& line : rest.split('\n')) {
            records.append(FromAnsi(ToAnsi(FromAnsi(line)))); // what deciphering gives back
            file += ToAnsi(Cipher().EncipherText(FromAnsi(line))) + "\r\n";
        }
    }
    const TTeacherProfiles read = Read(ScratchFile(QStringLiteral("TavrinCL_ProRemote.inf"), file));
    Check(read.ProfileCodes.size() <= file.count('\n') + 1);

    if (enciphered && !rest.contains('"')) {
        // Without quotes a record is its fields apart by the section sign; the first short one ends the list.
        TTeacherProfiles want;
        for (const QString& r : records) {
            const QStringList f = r.split(QChar(0x00A7));
            if (f.size() < 3)
                break;
            want.ProfileNames.append(f[0]);
            want.ProfileSurnames.append(f[1]);
            want.ProfileCodes.append(f[2]);
        }
        Check(SameProfiles(read, want));
    }

    const QString again = ScratchFolder() + QStringLiteral("again.inf");
    QFile::remove(again);
    Check(WriteProfileFile(again, Cipher(), read) == !read.ProfileCodes.isEmpty());
    if (!read.ProfileCodes.isEmpty())
        Check(SameProfiles(Read(again), AsStored(read)));
    return 0;
}
