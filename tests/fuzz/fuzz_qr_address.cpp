// Texts decoded from a QR code on their way to the address rules: the decoder hands over UTF-8 text
// as it is; only three dots and digits pass, and a text that passes is stored and read back at the
// next start unchanged, still passing.
#include "FuzzScratch.h"
#include "base/SharedState.h"
#include "service/AddressRules.h"
#include "settings/SettingsFiles.h"

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string decoded(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromStdString(decoded); // as the decoder gives it
    qsizetype dots = 0;
    bool onlyDotsAndDigits = true;
    for (const QChar c : text) {
        dots += c == QLatin1Char('.');
        onlyDotsAndDigits = onlyDotsAndDigits && (c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
    }
    const bool valid = IsValidIP(text);
    Check(valid == (dots == 3 && onlyDotsAndDigits));
    if (!valid)
        return 0;
    // Passing: plain ASCII, one byte per character, so nothing changes on its way through the file.
    Check(QString::fromLatin1(decoded.data(), qsizetype(decoded.size())) == text);

    TSharedState& s = Shared();
    if (s.NetLocalFilePath.isEmpty())
        s.NetLocalFilePath = ScratchFolder() + QStringLiteral("TavrinCL_NetLocal.inf");
    Check(WriteServerAddressFile(text));
    const std::optional<QString> stored = ReadServerAddressFile();
    Check(stored && *stored == text && IsValidIP(*stored));
    return 0;
}
