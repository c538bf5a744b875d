// The named pictures of the question on screen: the equation pictures EQUA_0, EQUA_1, ...
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QTextDocument;

class TPictureStore {
public:
    // Emptied before the texts of each question are prepared.
    void clear() { FItems.clear(); }

    // The number of pictures held.
    int EquationCount() const { return static_cast<int>(FItems.size()); }

    // Adds a picture under the name "EQUA_" + (EquationCount() - 1) and answers that name.
    QString add(const QImage& picture);

    bool contains(const QString& name) const;
    QImage picture(const QString& name) const;
    QStringList names() const;

    // Puts every picture into a document as an image resource under its name, so that
    // <img src="EQUA_n"> resolves.
    void addToDocument(QTextDocument& document) const;

private:
    struct TItem {
        QString Name;
        QImage Picture;
    };
    QList<TItem> FItems;
};
