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

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The completion of a look-up, on the main thread once the worker has written its last field.
void RemoteAccessDone(TFormDom& w, const TRemoteAccessThread& t) {
    TAccessScreen* access = w.Access();
    w.ServerHideBusy();
    if (t.StrMsg != QStringLiteral("OK")) {
        // The service's own words: shown as they come, never read as markup.
        access->LabelErrRemote->setTextFormat(Qt::PlainText);
        access->LabelErrRemote->setText(DisplayText(t.StrMsg));
        access->LabelErrRemote->show();
        return;
    }
    TSharedState& s = Shared();
    s.ServerAddress.set(t.StrIP);
    s.ServerPort.set(t.StrPort);

    TTeacherProfiles& profiles = Profiles();
    StoreTeacherProfile(profiles, s.TeacherAccount, t.StrName, t.StrSurname, Tx().CapChooseTeacher);
    // The list shows the teacher just stored; the chosen entry stays where it was.
    QComboBox* teachers = access->ComboBoxDocProfile;
    const int chosen = qMax(0, teachers->currentIndex());
    {
        const QSignalBlocker quiet(teachers);
        teachers->clear();
        teachers->addItems(profiles.ProfileItems);
        teachers->setCurrentIndex(qMin(chosen, teachers->count() - 1));
    }
    teachers->setEnabled(true);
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
    FLookUp = new TRemoteAccessThread(std::move(request));
    SetAccessChoicesEnabled(false);
    // Queued to this window, after the look-up's work has ended; the window, which owns it, frees it
    // here or, when it closes first, stops it and waits for it (EndTeacherLookUp).
    connect(
        FLookUp, &TRemoteAccessThread::Completed, this,
        [this](TRemoteAccessThread* done) {
            if (done != FLookUp)
                return;
            FLookUp = nullptr;
            SetAccessChoicesEnabled(true);
            RemoteAccessDone(*this, *done);
            delete done;
        },
        Qt::QueuedConnection);
    FLookUp->Start();
}

void TFormDom::EndTeacherLookUp() {
    if (!FLookUp)
        return;
    disconnect(FLookUp, nullptr, this, nullptr);
    FLookUp->RequestStop();
    FLookUp->Wait();
    delete FLookUp;
    FLookUp = nullptr;
}

void TFormDom::SetAccessChoicesEnabled(bool enabled) {
    for (QWidget* choice : {static_cast<QWidget*>(FAccess->ButtonLocalAcc), static_cast<QWidget*>(FAccess->ButtonRemoteAcc),
                            static_cast<QWidget*>(FAccess->ButtonProva)})
        choice->setEnabled(enabled);
}
