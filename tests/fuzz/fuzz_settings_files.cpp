// The small files read at start, from anywhere: the portable switch, the server address, the
// language, the identity (through the cipher) and the deployment settings. Each reads its first line
// as Windows-1252 text up to the first line break; the identity ends as eight digits and capitals,
// the stored one when it deciphers to one, else a new one that the file then holds.
#include "FuzzScratch.h"
#include "base/SharedState.h"
#include "app/Startup.h"
#include "service/AddressRules.h"
#include "service/Texts.h"
#include "settings/Settings.h"
#include "settings/SettingsFiles.h"
#include "settings/StringCipher.h"

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

const TStringCipher& Cipher() {
    static const TStringCipher cipher(TSettings{}.CipherPassPhrase);
    return cipher;
}

bool IsIdentity(const QString& id) {
    bool ok = id.size() == 8;
    for (const QChar c : id)
        ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')));
    return ok;
}

bool ValidIPOracle(const QString& t) {
    if (t.count(QLatin1Char('.')) != 3)
        return false;
    for (const QChar c : t)
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    return true;
}

QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void CheckIdentity(const QByteArray& file) {
    TSharedState& s = Shared();
    s.IdStudFilePath = ScratchFile(QStringLiteral("TavrinCL_IDStud.inf"), file);
    const QString stored = ReadIdentityFile();
    const std::optional<QString> deciphered = stored.isEmpty() ? std::nullopt : Cipher().DecipherText(stored);
    s.ClientId.set(QString());
    EstablishIdentity(Cipher());
    const QString id = s.ClientId.get();
    Check(IsIdentity(id));
    if (deciphered && IsIdentity(*deciphered)) {
        Check(id == *deciphered && Content(s.IdStudFilePath) == file); // taken as stored, file untouched
        return;
    }
    // A new identity, stored: the next start reads it back.
    Check(Cipher().DecipherText(ReadIdentityFile()) == id);
}

void CheckSettings(const QByteArray& file) {
    static int serial = 0;
    // A new name each time: settings readers may keep a file they have read.
    const QString folder = ScratchFolder() + QString::number(++serial) + QLatin1Char('_');
    ScratchFile(QString::number(serial) + QStringLiteral("_QorvClient.ini"), file);
    LoadSettings(folder);
    QFile::remove(folder + QStringLiteral("QorvClient.ini"));
    Check(Settings().SchoolPort > 0 && Settings().WebTimeoutMs > 0);
}

} // namespace

// Input: a first byte, even for the same bytes in every file, odd to put the rest enciphered (as
// Windows-1252 text) in the identity file, so that the check behind the cipher is reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !Cipher().Usable())
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    TSharedState& s = Shared();

    // The first line: up to the first CR or LF, of the first 64 KiB at most.
    const QByteArray head = bytes.left(64 * 1024);
    qsizetype end = head.size();
    for (qsizetype i = 0; i < head.size() && end == head.size(); ++i)
        if (head[i] == '\r' || head[i] == '\n')
            end = i;
    const QString firstLine = FromAnsi(head.left(end));
    Check(firstLine.size() == end);

    ScratchFile(QStringLiteral("CL_Conf.inf"), bytes);
    Check(ReadPortableSwitch(ScratchFolder()) == (firstLine == QLatin1String("1")));

    s.NetLocalFilePath = ScratchFile(QStringLiteral("TavrinCL_NetLocal.inf"), bytes);
    const std::optional<QString> address = ReadServerAddressFile();
    Check(address == firstLine);
    Check(IsValidIP(*address) == ValidIPOracle(*address));

    s.LangFilePath = ScratchFile(QStringLiteral("TavrinCL_Lang.inf"), bytes);
    const int language = ReadLanguageFile();
    Check(language >= 0 && language < LanguageCount);
    Check(WriteLanguageFile(language) && ReadLanguageFile() == language);

    if (data[0] & 1)
        CheckIdentity(ToAnsi(Cipher().EncipherText(FromAnsi(bytes))) + "\r\n");
    else
        CheckIdentity(bytes);
    CheckSettings(bytes);
    return 0;
}
