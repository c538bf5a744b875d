#include "look/Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {
std::function<void(QWidget*, const QString&)>& Hook() {
    static std::function<void(QWidget*, const QString&)> hook;
    return hook;
}

const char* const AlertProperty = "readerAlert";

class TAccessibleAlert : public QAccessibleWidget {
public:
    explicit TAccessibleAlert(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AlertFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(AlertProperty).toBool())
        return nullptr;
    return new TAccessibleAlert(widget);
}
} // namespace

void MarkAsAlert(QWidget* widget) {
    static const bool installed = [] {
        QAccessible::installFactory(AlertFactory);
        return true;
    }();
    (void)installed;
    if (widget)
        widget->setProperty(AlertProperty, true);
}

void SetAnnounceHook(std::function<void(QWidget* widget, const QString& said)> hook) {
    Hook() = std::move(hook);
}

void AnnounceToReader(QWidget* widget, const QString& text) {
    if (!widget)
        return;
    // One line: a reader would read the line breaks of a caption as pauses or not at all.
    const QString said = text.simplified();
    widget->setAccessibleDescription(said);
    // An alert's name is what it says (TAccessibleAlert). Readers on AT-SPI take no alert events and
    // keep the name they read first: the name's change is what tells them, also when it is cleared.
    if (widget->property(AlertProperty).toBool() && widget->accessibleName().isEmpty()) {
        QAccessibleEvent renamed(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    if (said.isEmpty())
        return;
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (const auto& hook = Hook())
        hook(widget, said);
}
