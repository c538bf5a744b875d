// The window's side of the service functions of the menu: clearing the local test files with the
// server's leave, and the information panel.
#include "window/FormDom.h"

#include "dialogs/Dialogs.h"
#include "cards/OverlayPanels.h"
#include "look/Style.h"
#include "base/SharedState.h"
#include "service/ClearFiles.h"
#include "service/Texts.h"

#include <QPointer>
#include <QPushButton>

namespace {
constexpr int InfoFadeMs = 500;
const char* const InfoWiredProperty = "servicesWired";

// The card's own buttons are wired the first time it opens: nobody can press them before.
void WireInfoPanel(TInfoPanel* info) {
    if (info->property(InfoWiredProperty).toBool())
        return;
    info->setProperty(InfoWiredProperty, true);
    QObject::connect(info, &TInfoPanel::CloseRequested, info, [info] { info->hide(); });
    QObject::connect(info, &TInfoPanel::AuthorPageRequested, info, [] { OpenAuthorUrl(Shared().AuthorUrl); });
}
} // namespace

// --- clearing of the local files

void TFormDom::ButtonClearFilesClick() {
    // Only the connected server can give leave; the button is disabled without a link anyway.
    if (!Shared().IsConnected)
        return;
    StartWorker(TServerAction::CLFI);
}

void TFormDom::ClearServiceFiles() {
    const QPointer<TFormDom> self(this);
    AskOkCancel(TDialogKind::Warning, Tx().MsgAskDeleteTempFiles, TDialogResult::Cancel, [self] {
        if (!self)
            return;
        if (DeleteFilesIn(Shared().WorkFolder))
            ShowInformationBox(Tx().MsgTempFilesDeleted);
        else
            ShowErrorBox(Tx().MsgDeleteNotEnabled);
    });
}

// --- information panel

void TFormDom::ButtonInfoWelClick() {
    WireInfoPanel(FInfo);
    FInfo->show();
    FInfo->raise();
    // A second opening starts the fade again from transparent.
    SetOpacity(FInfo, 0.0);
    FadeTo(FInfo, 1.0, InfoFadeMs);
    FInfo->TakeKeyboard();
}
