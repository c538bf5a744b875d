#include "look/Announce.h"

#include <QAccessible>
#include <QWidget>

namespace {
std::function<void(QWidget*, const QString&)>& Hook() {
    static std::function<void(QWidget*, const QString&)> hook;
    return hook;
}
} // namespace

void SetAnnounceHook(std::function<void(QWidget* widget, const QString& said)> hook) {
    Hook() = std::move(hook);
}

void AnnounceToReader(QWidget* widget, const QString& text) {
    if (!widget)
        return;
    // One line: a reader would read the line breaks of a caption as pauses or not at all.
    const QString said = text.simplified();
    widget->setAccessibleDescription(said);
    if (said.isEmpty())
        return;
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (const auto& hook = Hook())
        hook(widget, said);
}
