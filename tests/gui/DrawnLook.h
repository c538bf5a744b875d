// The look of the window measured on its pixels, whatever draws it: the ink of a text against the
// ground behind it, and the focus ring of a control. A text's ink is what changes on screen when
// only that text is taken away (its words, not its colour): borders, icons and grounds stay as they
// are, so they can neither help nor hurt the measure.
#pragma once

#include "look/Style.h"
#include "look/Widgets.h"
#include "questions/QuestionPages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace DrawnLook {

// Relative luminance of an opaque sRGB colour.
inline double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// WCAG 2.1 contrast ratio, 1 to 21.
inline double Ratio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// WCAG 2.1 AA for a text in this font: 3:1 from 18 pt, or 14 pt bold; 4.5:1 below.
inline double TextNeed(const QFont& f) {
    return f.pointSizeF() >= 18 || (f.pointSizeF() >= 14 && f.bold()) ? 3.0 : 4.5;
}

// Drawn and seen: shown, not clipped away, not under a panel faded out to nothing.
inline bool Seen(QWidget* w) {
    if (!w->isVisible() || w->visibleRegion().isEmpty())
        return false;
    for (QWidget* a = w; a; a = a->parentWidget())
        if (Opacity(a) == 0.0)
            return false;
    return true;
}

// A part of the window as the window draws it, at the screen's pixel ratio.
inline QImage Shot(QWidget* window, const QRect& inWindow) {
    return window->grab(inWindow).toImage().convertToFormat(QImage::Format_RGB32);
}

// The ink of a text: the pixels that differ between the picture with the text and without it,
// each against the ground it covers. Smoothing only mixes the ink into the ground, so the ink is
// the pixel of them that stands out most: the core of a stroke. Nothing else changes with the
// words, so no border or icon can stand in for it.
struct TInk {
    int Pixels = 0;
    double Ratio = 1.0;
    QColor Ink, Ground;
};

inline TInk InkOf(const QImage& with, const QImage& without) {
    struct TPixel {
        double Ratio;
        QRgb Ink, Ground;
    };
    std::vector<TPixel> glyph;
    const int w = std::min(with.width(), without.width()), h = std::min(with.height(), without.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (a != b)
                glyph.push_back({Ratio(QColor(a), QColor(b)), a, b});
        }
    TInk ink;
    ink.Pixels = int(glyph.size());
    if (glyph.empty())
        return ink;
    const auto at = std::max_element(glyph.begin(), glyph.end(),
                                     [](const TPixel& a, const TPixel& b) { return a.Ratio < b.Ratio; });
    ink.Ratio = at->Ratio;
    ink.Ink = QColor(at->Ink);
    ink.Ground = QColor(at->Ground);
    return ink;
}

// One text on screen: where it is in its widget, and how to take it away and put it back.
struct TText {
    QString Name;
    QWidget* Widget;
    QRect Area; // in the widget
    QFont Font;
    // Takes the words away (nothing else), and answers what puts them back.
    std::function<std::function<void()>()> Take;
    // Done before both pictures and undone after them: an icon that would move without the words.
    std::function<std::function<void()>()> Steady;
};

// The words of a document drawn transparent, every other format kept: the layout, and the
// pictures, stay exactly where they were.
inline std::function<void()> TakeDocument(QTextDocument* doc) {
    struct TFragment {
        int Position, Length;
        QTextCharFormat Format;
    };
    std::vector<TFragment> saved;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                saved.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextCharFormat clear;
    clear.setForeground(QColor(Qt::transparent));
    all.mergeCharFormat(clear);
    return [doc, saved] {
        for (const TFragment& f : saved) {
            QTextCursor c(doc);
            c.setPosition(f.Position);
            c.setPosition(f.Position + f.Length, QTextCursor::KeepAnchor);
            c.setCharFormat(f.Format);
        }
    };
}

// Every text shown under root: captions, buttons, fields, lists, rich texts, and the cells of the
// question strip and of the rows the student orders.
inline QList<TText> TextsUnder(QWidget* root) {
    QList<TText> texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!Seen(w))
            continue;
        const QRect whole = w->rect();
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().trimmed().isEmpty() && l->pixmap().isNull()) {
            texts.append({l->objectName(), l, whole, l->font(), [l] {
                              const QString text = l->text();
                              l->setText(QString());
                              return std::function<void()>([l, text] { l->setText(text); });
                          }, nullptr});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().trimmed().isEmpty()) {
            texts.append({b->objectName(), b, whole, b->font(), [b] {
                              const QString text = b->text();
                              b->setText(QString());
                              return std::function<void()>([b, text] { b->setText(text); });
                          },
                          [b] {
                              const QIcon icon = b->icon();
                              b->setIcon(QIcon());
                              return std::function<void()>([b, icon] { b->setIcon(icon); });
                          }});
        } else if (auto* e = qobject_cast<QLineEdit*>(w);
                   e && !QString(e->text() + e->placeholderText()).trimmed().isEmpty()) {
            // A typed text, or else the grey hint that stands in for it.
            const bool typed = !e->text().isEmpty();
            texts.append({e->objectName() + (typed ? QString() : QStringLiteral(" (hint)")), e, whole, e->font(), [e] {
                              const QString text = e->text(), hint = e->placeholderText();
                              e->setText(QString());
                              e->setPlaceholderText(QString());
                              return std::function<void()>([e, text, hint] {
                                  e->setPlaceholderText(hint);
                                  e->setText(text);
                              });
                          }, nullptr});
        } else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->currentText().trimmed().isEmpty()) {
            texts.append({c->objectName(), c, whole, c->font(), [c] {
                              const int at = c->currentIndex();
                              const QString text = c->itemText(at);
                              c->setItemText(at, QString());
                              return std::function<void()>([c, at, text] { c->setItemText(at, text); });
                          }, nullptr});
        } else if (auto* t = qobject_cast<THtmlText*>(w); t && !t->PlainText().isEmpty()) {
            texts.append({t->objectName(), t, whole, t->font(), [t] { return TakeDocument(t->document()); }, nullptr});
        } else if (auto* s = qobject_cast<QTableWidget*>(w)) {
            for (int r = 0; r < s->rowCount(); ++r)
                for (int col = 0; col < s->columnCount(); ++col) {
                    QTableWidgetItem* item = s->item(r, col);
                    if (!item || item->text().trimmed().isEmpty())
                        continue;
                    const QRect cell = s->visualItemRect(item);
                    if (!s->viewport()->rect().contains(cell))
                        continue;
                    texts.append({s->objectName() + QStringLiteral(" cell %1").arg(col + 1), s,
                                  cell.translated(s->viewport()->mapTo(s, QPoint(0, 0))), s->font(), [item] {
                                      const QString text = item->text();
                                      item->setText(QString());
                                      return std::function<void()>([item, text] { item->setText(text); });
                                  }, nullptr});
                }
        } else if (auto* g = qobject_cast<TDragRowGrid*>(w); g && qobject_cast<QStandardItemModel*>(g->model())) {
            auto* model = static_cast<QStandardItemModel*>(g->model());
            for (int r = 0; r < model->rowCount(); ++r) {
                QStandardItem* item = model->item(r, 0);
                const QRect cell = g->visualRect(model->index(r, 0));
                if (!item || item->data(TMarkupDelegate::MarkupRole).toString().isEmpty() ||
                    !g->viewport()->rect().contains(cell))
                    continue;
                texts.append({g->objectName() + QStringLiteral(" row %1").arg(r + 1), g,
                              cell.translated(g->viewport()->mapTo(g, QPoint(0, 0))), g->font(), [item] {
                                  const QVariant markup = item->data(TMarkupDelegate::MarkupRole);
                                  item->setData(QString(), TMarkupDelegate::MarkupRole);
                                  return std::function<void()>(
                                      [item, markup] { item->setData(markup, TMarkupDelegate::MarkupRole); });
                              }, nullptr});
            }
        }
    }
    return texts;
}

// The ink of one text as the window draws it. A text whose taking away moved anything is
// reported as not measured (the pictures would not be of the same screen).
struct TMeasure {
    TInk Ink;
    bool Steady = true;
    // Less than half a line of it is in view (a row clipped to a sliver): nothing to read.
    bool Shown = false;
};

inline TMeasure Measure(QWidget* window, const TText& text) {
    QRect area = QRect(text.Widget->mapTo(window, text.Area.topLeft()), text.Area.size());
    const QRect visible = text.Widget->visibleRegion().boundingRect();
    area &= QRect(text.Widget->mapTo(window, visible.topLeft()), visible.size());
    area &= window->rect();
    TMeasure m;
    const int line = QFontMetrics(text.Font).height();
    m.Shown = area.height() * 2 >= line && area.width() * 2 >= line;
    if (!m.Shown)
        return m;
    const QRect placeBefore(text.Widget->mapTo(window, QPoint(0, 0)), text.Widget->size());
    const std::function<void()> unsteady = text.Steady ? text.Steady() : std::function<void()>();
    const QImage with = Shot(window, area);
    const std::function<void()> putBack = text.Take();
    const QImage without = Shot(window, area);
    const QRect placeAfter(text.Widget->mapTo(window, QPoint(0, 0)), text.Widget->size());
    putBack();
    if (unsteady)
        unsteady();
    m.Steady = placeBefore == placeAfter;
    m.Ink = InkOf(with, without);
    return m;
}

// The ring a control shows with the focus: around it (the control and a few pixels beyond its
// edge) the pixels that the focus changes by 3:1 and more. They must form a frame: along the middle
// half of each side of the box they span, one of them lies within a few pixels of that side. The
// focus elsewhere draws none of it.
struct TRing {
    QRect Box;                     // in the picture's pixels; empty when nothing changed
    std::array<double, 4> Cover{}; // top, bottom, left, right
};

inline TRing RingOf(const QImage& before, const QImage& after, int depth) {
    TRing ring;
    const int w = std::min(before.width(), after.width()), h = std::min(before.height(), after.height());
    auto changed = [&](int x, int y) { return Ratio(QColor(before.pixel(x, y)), QColor(after.pixel(x, y))) >= 3.0; };
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (changed(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return ring;
    ring.Box = QRect(QPoint(left, top), QPoint(right, bottom));
    auto cover = [&](bool horizontal, bool far) {
        const int from = horizontal ? left : top, to = horizontal ? right : bottom;
        const int length = to - from + 1;
        int hit = 0, total = 0;
        for (int along = from + length / 4; along < from + length * 3 / 4; ++along, ++total)
            for (int in = 0; in < depth; ++in) {
                const int across = horizontal ? (far ? bottom - in : top + in) : (far ? right - in : left + in);
                const QPoint p = horizontal ? QPoint(along, across) : QPoint(across, along);
                if (p.x() >= 0 && p.y() >= 0 && p.x() < w && p.y() < h && changed(p.x(), p.y())) {
                    ++hit;
                    break;
                }
            }
        return total ? double(hit) / total : 0.0;
    };
    ring.Cover = {cover(true, false), cover(true, true), cover(false, false), cover(false, true)};
    return ring;
}

} // namespace DrawnLook
