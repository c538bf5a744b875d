// Each kind of control a student can reach with the keyboard shows a ring at its edge while it has
// the focus: the pixels of a band along all four sides change, not only a colour somewhere inside.
// With QORV_SHOTS_DIR set, the window of each control is saved there with the focus on the control.
#include "WindowFixture.h"
#include "SampleTests.h"

#include "cards/OverlayPanels.h"
#include "look/LookStyle.h"
#include "look/Style.h"
#include "look/Widgets.h"
#include "questions/QuestionPages.h"
#include "questions/TestScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>

namespace {

struct TKind {
    const char* Name;
    // The surface the control stands on (None for the light test screen).
    TSurface Surface;
    std::function<QWidget*()> Make;
};

void PrintTo(const TKind& kind, std::ostream* os) {
    *os << kind.Name;
}

QPushButton* Button(const char* property = nullptr) {
    auto* b = new QPushButton(QStringLiteral("Answer"));
    if (property)
        b->setProperty(property, true);
    return b;
}

QWidget* Tile(const char* property) {
    auto* t = new TTileButton(QStringLiteral("ButtonTile"), QStringLiteral("ImageTile"), QStringLiteral("LabelTile"),
                              QString(), TTileButton::PictureLeft, 32);
    t->setProperty(property, true);
    t->SetCaption(QStringLiteral("Training"));
    return t;
}

QWidget* Table(const char* name) {
    auto* t = new QTableWidget(1, 4);
    t->setObjectName(QLatin1String(name));
    SetSurface(t, TSurface::QuestionStrip);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    for (int c = 0; c < 4; ++c)
        t->setItem(0, c, new QTableWidgetItem(QString::number(c + 1)));
    t->setFixedSize(200, 60);
    return t;
}

const TKind Kinds[] = {
    {"button on the light ground", TSurface::None, [] { return Button(); }},
    {"button on the navigation bar", TSurface::NavBar, [] { return Button(); }},
    {"flat button on the navigation bar", TSurface::NavBar, [] { return Button("flat"); }},
    {"flat button beside an option", TSurface::None, [] { return Button("flat"); }},
    {"button in a box", TSurface::Box, [] { return Button(); }},
    {"secondary button on the access screen", TSurface::Backdrop,
     [] { return Button("secondary"); }},
    {"flat button on the access screen", TSurface::Backdrop, [] { return Button("flat"); }},
    {"access tile", TSurface::Backdrop, [] { return Tile("accessTile"); }},
    {"menu entry", TSurface::Menu, [] { return Tile("menuTile"); }},
    {"field on the access screen", TSurface::Backdrop,
     [] { return new QLineEdit(QStringLiteral("4B7ZQ")); }},
    {"field in a box", TSurface::Box, [] { return new QLineEdit(QStringLiteral("Rossi")); }},
    {"list on the access screen", TSurface::Backdrop,
     [] {
         auto* c = new QComboBox;
         c->addItems({QStringLiteral("Maths"), QStringLiteral("Physics")});
         return c;
     }},
    {"choice marker", TSurface::None,
     [] { return new TMarkerButton(QStringLiteral("RadioButtonRispA"), QStringLiteral("A)"), 1); }},
    {"switch, off", TSurface::None, [] { return new TSwitch(QStringLiteral("SwitchRispA"), 1); }},
    {"switch, on", TSurface::None,
     [] {
         auto* s = new TSwitch(QStringLiteral("SwitchRispB"), 2);
         s->setChecked(true);
         return s;
     }},
    {"question text", TSurface::None,
     [] {
         auto* t = new THtmlText(QStringLiteral("HTMLTextDomEI"));
         t->SetMarkup(QStringLiteral("Which planet is <b>closest</b> to the Sun?"));
         t->setFocusPolicy(Qt::StrongFocus);
         t->setFixedSize(220, 80);
         return t;
     }},
    {"key sheet", TSurface::None,
     [] {
         auto* f = new QFrame;
         f->setObjectName(QStringLiteral("PanelTasti"));
        SetSurface(f, TSurface::KeySheet);
         f->setFocusPolicy(Qt::StrongFocus);
         auto* l = new QVBoxLayout(f);
         l->addWidget(new QLabel(QStringLiteral("F1  the keys of this screen")));
         return f;
     }},
    {"question strip", TSurface::None, [] { return Table("TMSFMXGridDomande"); }},
    {"ordering grid", TSurface::None,
     [] {
         auto* g = new TDragRowGrid;
         g->setObjectName(QStringLiteral("TMSFMXGridAO"));
        SetSurface(g, TSurface::OrderingGrid);
         auto* rows = new QStandardItemModel(3, 1, g);
         for (int r = 0; r < 3; ++r)
             rows->setItem(r, new QStandardItem(QString::number(r + 1)));
         g->setModel(rows);
         g->setFixedSize(200, 90);
         return g;
     }},
};

// Pixels that differ clearly between two pictures of the same control.
bool Differs(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) >= 60;
}

// For each side, the share of the middle half of its length where a pixel within `depth` of the
// edge changed. Corners are left out: rounded frames curve away from them.
std::array<double, 4> RingCover(const QImage& before, const QImage& after, int depth) {
    const int w = before.width(), h = before.height();
    auto cover = [&](bool horizontal, bool far) {
        const int length = horizontal ? w : h;
        int changed = 0, total = 0;
        for (int along = length / 4; along < length * 3 / 4; ++along, ++total) {
            for (int in = 0; in < depth; ++in) {
                const int across = far ? (horizontal ? h : w) - 1 - in : in;
                const QPoint p = horizontal ? QPoint(along, across) : QPoint(across, along);
                if (Differs(before.pixel(p), after.pixel(p))) {
                    ++changed;
                    break;
                }
            }
        }
        return total ? double(changed) / total : 0.0;
    };
    return {cover(true, false), cover(true, true), cover(false, false), cover(false, true)};
}

class FocusRing : public ::testing::TestWithParam<TKind> {};

TEST_P(FocusRing, ShowsAtTheEdgeOfTheControl) {
    const TKind& kind = GetParam();
    QWidget window;
    ApplyWindowGround(&window);
    auto* outer = new QVBoxLayout(&window);
    // The menu lies on the dark access screen, as in the window.
    QWidget* ground = &window;
    if (kind.Surface == TSurface::Menu) {
        ground = new QFrame(&window);
        SetSurface(ground, TSurface::Backdrop);
        outer->addWidget(ground);
        outer = new QVBoxLayout(ground);
    }
    auto* surface = new QFrame(ground);
    if (kind.Surface != TSurface::None)
        SetSurface(surface, kind.Surface);
    outer->addWidget(surface);
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(16, 16, 16, 16);
    // Somewhere else for the focus to be.
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), surface);
    QWidget* control = kind.Make();
    control->setParent(surface);
    row->addWidget(elsewhere);
    row->addWidget(control, 0, Qt::AlignCenter);
    // Every control at the size it asks for: the painted ones draw their ring at that edge.
    if (control->minimumSize() != control->maximumSize())
        control->setFixedSize(control->sizeHint());
    window.resize(480, 160);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(control->focusPolicy() & Qt::TabFocus, 0) << kind.Name << " cannot be reached with Tab";

    elsewhere->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_FALSE(control->hasFocus());
    const QImage before = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(control->hasFocus()) << kind.Name;
    const QImage after = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(before.size(), after.size());

    if (const QString dir = qEnvironmentVariable("QORV_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        const QString name = QString::fromLatin1(kind.Name).replace(QLatin1Char(' '), QLatin1Char('_'));
        window.grab().save(dir + QStringLiteral("/focus_") + name + QStringLiteral(".png"));
    }

    // A 2 px ring, perhaps a pixel in from the edge, smoothed at the device's pixel ratio.
    const int depth = qRound(4 * after.devicePixelRatio());
    const std::array<double, 4> cover = RingCover(before, after, depth);
    const char* sides[] = {"top", "bottom", "left", "right"};
    for (int s = 0; s < 4; ++s)
        EXPECT_GE(cover[s], 0.9) << kind.Name << ": the ring is missing along the " << sides[s] << " side";
}

// The kinds above are all the window has: every control of the access screen, the welcome panel,
// the test screen with its six pages and the cards that the keyboard can reach is one of them.
class FocusRingKinds : public TWindowFixture {};

TEST_F(FocusRingKinds, CoverEveryControlOfTheWindow) {
    std::vector<std::unique_ptr<QWidget>> samples;
    for (const TKind& kind : Kinds)
        samples.emplace_back(kind.Make());
    TFormDom& w = Open(0);
    w.show();
    auto model = SixKinds(-63);
    OpenLocal(*model);
    // The cards are made on first use.
    (void)w.Conferma();
    (void)w.WarningGlo();
    (void)w.Esito();
    (void)w.EsitoInvio();
    std::set<QString> uncovered;
    int reachable = 0;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        // A combo box's list opens in a window of its own, its entry marked by the selection.
        if (!(c->focusPolicy() & Qt::TabFocus) || c->window() != &w)
            continue;
        ++reachable;
        const bool covered = std::any_of(samples.begin(), samples.end(), [c](const auto& sample) {
            // A plain frame takes the focus only as the key sheet.
            return c->metaObject() == sample->metaObject() &&
                   (!c->inherits("QFrame") || c->metaObject() != &QFrame::staticMetaObject ||
                    c->objectName() == sample->objectName());
        });
        if (!covered)
            uncovered.insert(QLatin1String(c->metaObject()->className()) + QLatin1Char(' ') + c->objectName());
    }
    EXPECT_GT(reachable, 30);
    EXPECT_TRUE(uncovered.empty()) << QStringList(uncovered.begin(), uncovered.end()).join(QLatin1Char('\n')).toStdString();
}

// The strip's ring takes 2 px above and below its cells: with the scroll bar of a long test the
// row still shows whole.
TEST_F(FocusRingKinds, LeaveTheStripsRowWholeAboveItsScrollBar) {
    TFormDom& w = Open(0);
    w.resize(1000, 700);
    w.show();
    auto model = SixKinds(-63);
    for (int k = 7; k <= 40; ++k) {
        const int j = k - 5;
        model->TrueFalseQuestions[j].Testo = QStringLiteral("Statement %1.").arg(j);
        model->QuestionOrder[k] = {static_cast<uint8_t>(j), KindTrueFalse};
    }
    model->TrueFalseCount = 35;
    model->QuestionCount = 40;
    OpenLocal(*model);
    QTableWidget* strip = FindIn<QTableWidget>(w.TestScreen(), "TMSFMXGridDomande");
    QApplication::processEvents();
    ASSERT_EQ(strip->columnCount(), 40);
    ASSERT_TRUE(strip->horizontalScrollBar()->isVisible());
    EXPECT_GE(strip->viewport()->height(), strip->rowHeight(0));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FocusRing, ::testing::ValuesIn(Kinds), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.Name);
    name.remove(QLatin1Char(','));
    QString camel;
    bool up = true;
    for (QChar c : name) {
        if (c == QLatin1Char(' ')) {
            up = true;
            continue;
        }
        camel += up ? c.toUpper() : c;
        up = false;
    }
    return camel.toStdString();
});

} // namespace
