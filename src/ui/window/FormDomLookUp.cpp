// The window's side of the teacher look-up: the worker started from the teacher access, and its
// outcome applied on the main thread.
#include "window/FormDom.h"

#include "window/AccessScreen.h"
#include "look/UiText.h"
#include "look/Widgets.h"
#include "base/SharedState.h"
#include "service/RemoteAccess.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"
#include "settings/Settings.h"
#include "settings/StringCipher.h"

namespace {

// The completion of a look-up, on the main thread once the worker has written its last field.
void RemoteAccessDone(TFormDom& w, const TRemoteAccessThread& t) {
    TAccessScreen* access = w.Access();
    w.ServerHideBusy();
    if (t.StrMsg != QStringLiteral("OK")) {
        // The service's own words: shown as they come, never read as markup.
        access->ShowLookUpError(DisplayText(t.StrMsg));
        return;
    }
    TSharedState& s = Shared();
    s.ServerAddress.set(t.StrIP);
    s.ServerPort.set(t.StrPort);

    TTeacherProfiles& profiles = Profiles();
    StoreTeacherProfile(profiles, s.TeacherAccount, t.StrName, t.StrSurname, Tx().CapChooseTeacher);
    // The list shows the teacher just stored; the chosen entry stays where it was.
    access->SetTeacherProfiles(profiles.ProfileItems);
    // Same pass phrase as the window's cipher. A file that cannot be written costs only the memory
    // of this teacher at the next start: the connection goes ahead.
    (void)ScriviDocProFile(TStringCipher(Settings().CipherPassPhrase));
    w.LaunchConnThread();
}

} // namespace

bool TFormDom::LookUpRunning() const {
    return FLookUp != nullptr;
}

void TFormDom::StartTeacherLookUp() {
    // One look-up at a time: a second press or Enter would start a second connection.
    if (FLookUp)
        return;
    TRemoteAccessRequest request;
    request.Url = MakerWebUrl(Settings().WebHost, QStringLiteral("/ClientManager.asmx/GetIP"));
    request.LanguageCode = LanguageCode(Shared().CurrentLanguage);
    request.TeacherCode = Shared().TeacherAccount;
    request.TimeLimitMs = Settings().WebTimeoutMs;
    FLookUp = std::make_unique<TRemoteAccessThread>(std::move(request));
    FAccess->SetAccessChoicesEnabled(false);
    // Queued to this window, after the look-up's work has ended; the window, which owns it, frees it
    // here or, when it closes first, stops it and waits for it (EndTeacherLookUp).
    connect(
        FLookUp.get(), &TRemoteAccessThread::Completed, this,
        [this](TRemoteAccessThread* done) {
            if (done != FLookUp.get())
                return;
            const std::unique_ptr<TRemoteAccessThread> finished = std::move(FLookUp);
            FAccess->SetAccessChoicesEnabled(true);
            RemoteAccessDone(*this, *finished);
        },
        Qt::QueuedConnection);
    FLookUp->Start();
}

void TFormDom::EndTeacherLookUp() {
    if (!FLookUp)
        return;
    disconnect(FLookUp.get(), nullptr, this, nullptr);
    FLookUp->RequestStop();
    FLookUp->Wait();
    FLookUp.reset();
}
