// Compares two folders of window pictures (the look gallery's, before and after a change of the look):
//   look_compare BEFORE_DIR AFTER_DIR
// Per picture: the largest difference of a colour channel (0-255), how many pixels differ, and the box
// that holds them (x,y widthxheight). Then, per screen (the name after "<language>-<zoom>[-x<ratio>]-"),
// the largest difference over its languages and zooms, and a summary line. Pictures in one folder
// only are named. Exit status 0 when every picture is in both and the same, 1 otherwise, 2 on bad use.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>

namespace {

// Why is set only when Comparable is false. Largest is the largest channel difference in 0-255,
// and Box holds every differing pixel.
struct TDiff {
    bool Comparable = true; // same size, both readable
    QString Why;
    int Largest = 0;
    qint64 Pixels = 0;
    QRect Box;
};

TDiff Compare(const QString& beforePath, const QString& afterPath) {
    TDiff d;
    QImage a(beforePath), b(afterPath);
    // When both pictures are unreadable, only "before unreadable" is reported.
    if (a.isNull() || b.isNull()) {
        d.Comparable = false;
        d.Why = a.isNull() ? QStringLiteral("before unreadable") : QStringLiteral("after unreadable");
        return d;
    }
    if (a.size() != b.size()) {
        d.Comparable = false;
        d.Why = QStringLiteral("size %1x%2 -> %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        return d;
    }
    // In one format, each pixel is a single 32-bit word, so equal pixels are skipped with one
    // comparison, whatever format each file was saved in.
    a = a.convertToFormat(QImage::Format_ARGB32);
    b = b.convertToFormat(QImage::Format_ARGB32);
    // The bounds start past the opposite edges, so the first differing pixel sets all four. With
    // no difference, Box stays a null QRect.
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] == lb[x])
                continue;
            const int diff = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                       std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
            d.Largest = std::max(d.Largest, diff);
            ++d.Pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A QRect built from two points includes both corners. For example, differences at x 3 and 5
    // on row 2 give the box 3,2 3x1.
    if (d.Pixels)
        d.Box = QRect(QPoint(left, top), QPoint(right, bottom));
    return d;
}

// Sorted by name, so the report's order does not depend on the file system.
QStringList Pictures(const QDir& dir) {
    return dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 || !QDir(args[0]).exists() || !QDir(args[1]).exists()) {
        QTextStream(stderr) << "usage: look_compare BEFORE_DIR AFTER_DIR (two existing folders of .png)\n";
        return 2;
    }
    const QDir before(args[0]), after(args[1]);
    const QStringList inBefore = Pictures(before), inAfter = Pictures(after);
    const QSet<QString> afterSet(inAfter.begin(), inAfter.end()), beforeSet(inBefore.begin(), inBefore.end());

    // This strips the language, zoom and optional ratio. For example, "en-100-x1.5-settings.png"
    // becomes "settings.png", and chop(4) then leaves "settings".
    static const QRegularExpression prefix(QStringLiteral(R"(^[a-z]{2}-\d+(-x[\d.]+)?-)"));
    struct TScreen {
        int Largest = 0;
        qint64 Pixels = 0;
        QString Worst;
        int Files = 0, Differing = 0;
    };
    QMap<QString, TScreen> screens;
    int same = 0, differing = 0, missing = 0, extra = 0, broken = 0;
    int largest = 0;
    QString largestFile;

    for (const QString& name : inBefore) {
        if (!afterSet.contains(name)) {
            out << "MISSING " << name << " (in before only)\n";
            ++missing;
            continue;
        }
        const TDiff d = Compare(before.filePath(name), after.filePath(name));
        QString screen = name;
        screen.remove(prefix);
        screen.chop(4);
        TScreen& s = screens[screen];
        ++s.Files;
        // An unreadable or resized picture is ranked as 255, the worst possible. Only the first
        // such picture takes the overall name, because later ones see largest already 255 with a
        // name set. The screen's Worst, however, follows the last such picture, and its Pixels
        // count stays unchanged.
        if (!d.Comparable) {
            out << "DIFFER  " << name << "  " << d.Why << "\n";
            ++broken;
            ++s.Differing;
            s.Largest = 255;
            s.Worst = name;
            if (largest < 255 || largestFile.isEmpty()) {
                largest = 255;
                largestFile = name;
            }
            continue;
        }
        // An identical picture counts toward its screen's Files but not toward Differing.
        if (d.Pixels == 0) {
            out << "same    " << name << "\n";
            ++same;
            continue;
        }
        ++differing;
        ++s.Differing;
        out << "DIFFER  " << name << "  largest " << d.Largest << "  pixels " << d.Pixels << "  box " << d.Box.x()
            << ',' << d.Box.y() << ' ' << d.Box.width() << 'x' << d.Box.height() << "\n";
        // The screen's worst picture is the one with the larger channel difference, and a tie goes
        // to the one with more differing pixels.
        if (d.Largest > s.Largest || (d.Largest == s.Largest && d.Pixels > s.Pixels)) {
            s.Largest = d.Largest;
            s.Pixels = d.Pixels;
            s.Worst = name;
        }
        // With a strict comparison, a tie keeps the earlier name in sorted order.
        if (d.Largest > largest) {
            largest = d.Largest;
            largestFile = name;
        }
    }
    // Pictures found only in AFTER belong to no screen and count only as extra.
    for (const QString& name : inAfter)
        if (!beforeSet.contains(name)) {
            out << "EXTRA   " << name << " (in after only)\n";
            ++extra;
        }

    out << "\nper screen (largest channel difference over its languages and zooms):\n";
    for (auto it = screens.cbegin(); it != screens.cend(); ++it) {
        out << "  " << it.key() << ": " << it->Largest;
        // A screen where nothing differs prints only its largest difference, which is 0.
        if (it->Differing)
            out << " (" << it->Differing << " of " << it->Files << " pictures differ; worst " << it->Worst << ", "
                << it->Pixels << " pixels)";
        out << "\n";
    }
    // Unreadable and resized pictures are counted with the differing ones here.
    out << "\nSUMMARY: " << inBefore.size() << " before, " << inAfter.size() << " after; " << same << " same, "
        << differing + broken << " differ, " << missing << " missing, " << extra << " extra; largest per-screen "
        << "difference " << largest;
    if (!largestFile.isEmpty())
        out << " (" << largestFile << ")";
    out << "\n";
    // Any difference, missing picture or extra picture gives status 1.
    return differing + broken + missing + extra == 0 ? 0 : 1;
}
