/*
 * Keeps the equation pictures of one question in the order they were added, each named "EQUA_"
 * plus its position, and answers lookups by name with a linear scan.
 */
#include "content/PictureStore.h"

#include <QTextDocument>
#include <QUrl>
#include <QVariant>

QString TPictureStore::add(const QImage& picture) {
    // The name comes from the size before appending, so the first picture is EQUA_0 and numbering
    // restarts after clear(); a null picture still takes its name.
    const QString name = QStringLiteral("EQUA_") + QString::number(FItems.size());
    FItems.append({name, picture});
    return name;
}

bool TPictureStore::contains(const QString& name) const {
    for (const TItem& item : FItems)
        if (item.Name == name)
            return true;
    return false;
}

QImage TPictureStore::picture(const QString& name) const {
    for (const TItem& item : FItems)
        if (item.Name == name)
            return item.Picture;
    // An unknown name gives a null image.
    return {};
}

QStringList TPictureStore::names() const {
    QStringList result;
    for (const TItem& item : FItems)
        result.append(item.Name);
    return result;
}

void TPictureStore::addToDocument(QTextDocument& document) const {
    for (const TItem& item : FItems)
        document.addResource(QTextDocument::ImageResource, QUrl(item.Name), QVariant(item.Picture));
}
