// The window's pictures come from what the build rendered, at pixel ratios 1 and 2, so a start draws
// no SVG; sizes nobody listed still come out right, drawn from the SVG.
#include "WindowFixture.h"

#include "look/PictureRender.h"
#include "look/Pictures.h"

#include <QPixmapCache>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <ostream>

// Checks that the pictures the window asks for at start come from pixels the build rendered, by
// logging every request through a hook while a TRequestLog lives. One test opens the window at the
// screen's ratio, and another runs that same test in a child process at scale factor 2. The other
// tests request every listed size at each pre-rendered ratio and compare the result with a fresh
// SVG render. They also check that unlisted sizes or ratios are drawn from the SVG at the right
// pixel size, and they exercise the size-list parser and the raw picture encoding. PrintTo lets
// failure messages show a QSize as "WxH".
static void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << "x" << size.height();
}

namespace {

// Every request for pixels while it lives, from a cold cache.
class TRequestLog {
public:
    TRequestLog() {
        // Clears the pixmap cache so each picture is requested anew and not served from earlier
        // work. The hook then appends every request.
        QPixmapCache::clear();
        SetPictureRequestHook([this](const TPictureRequest& r) { FRequests << r; });
    }
    // Removes the hook so no later request calls into a destroyed log.
    ~TRequestLog() { SetPictureRequestHook({}); }

    const QList<TPictureRequest>& Requests() const { return FRequests; }

    // "name 30x20 icon @2" for each request the build had not rendered.
    std::string Misses() const {
        QStringList misses;
        for (const TPictureRequest& r : FRequests) {
            if (!r.PreRendered)
                misses << QStringLiteral("%1 %2x%3 %4 @%5")
                              .arg(r.Name)
                              .arg(r.Size.width())
                              .arg(r.Size.height())
                              .arg(r.Icon ? QStringLiteral("icon") : QStringLiteral("picture"))
                              .arg(r.Ratio);
        }
        // A picture requested several times at the same size is listed once.
        misses.removeDuplicates();
        return misses.join(QStringLiteral(", ")).toStdString();
    }

private:
    QList<TPictureRequest> FRequests;
};

QPixmap Request(const QString& name, QSize size, qreal ratio, bool icon) {
    return icon ? PictureIcon(name).pixmap(size, ratio) : Picture(name, size, ratio);
}

// An icon keeps the SVG's proportions: it fills the size one way and fits in it the other.
bool FitsIconSize(QSize pixels, QSize box) {
    // For example, flag_en comes back as 66x44 for a 66x66 box: the width fills the box and the
    // height of 44 fits under 66.
    return (pixels.width() == box.width() && pixels.height() <= box.height()) ||
           (pixels.height() == box.height() && pixels.width() <= box.width());
}

class TWindowPictures : public TWindowFixture {};

// Run by ctest at the screen's ratio of 1, and again at 2 by the test after it.
TEST_F(TWindowPictures, EveryPictureTheWindowShowsAtStartWasRenderedByTheBuild) {
    // Created before Open, so requests made while the window is built are logged too.
    TRequestLog log;
    TFormDom& w = Open(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);

    const qreal ratio = w.devicePixelRatioF();
    // Set only when run as the child process. It confirms that the scale factor took effect;
    // otherwise the screen's own ratio is used.
    if (const QByteArray expected = qgetenv("QORV_EXPECT_PIXEL_RATIO"); !expected.isEmpty()) {
        ASSERT_EQ(ratio, expected.toDouble()) << "the window did not get the screen asked for";
    }
    // Requires at least one icon and one picture at this ratio, so an empty log cannot pass the
    // Misses check.
    ASSERT_TRUE(std::any_of(log.Requests().begin(), log.Requests().end(),
                            [&](const TPictureRequest& r) { return r.Ratio == ratio && r.Icon; }));
    ASSERT_TRUE(std::any_of(log.Requests().begin(), log.Requests().end(),
                            [&](const TPictureRequest& r) { return r.Ratio == ratio && !r.Icon; }));
    // Misses lists each request not served from the build's pixels, so an empty string means none
    // missed.
    EXPECT_EQ(log.Misses(), "") << "add these to src/ui/resources/picture_sizes.txt";
}

TEST(WindowPicturesAtRatioTwo, EveryPictureTheWindowShowsAtStartWasRenderedByTheBuild) {
    // The screen's ratio is fixed when the application starts: the test above, in a program of its own.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("QORV_EXPECT_PIXEL_RATIO"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns only the fixture test above, in this same test program.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral(
            "--gtest_filter=TWindowPictures.EveryPictureTheWindowShowsAtStartWasRenderedByTheBuild")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Also requires that exactly one test passed, since a filter matching no test would still exit
    // with 0.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

TEST(PreRenderedPictures, EveryListedSizeComesFromTheBuildAtRatiosOneAndTwo) {
    const QList<TPictureSize> sizes = PreRenderedPictureSizes();
    ASSERT_FALSE(sizes.isEmpty()) << "the list is not in the program";
    TRequestLog log;
    for (const TPictureSize& entry : sizes) {
        for (const int ratio : PreRenderedRatios) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4 @%5")
                             .arg(entry.Name)
                             .arg(entry.Size.width())
                             .arg(entry.Size.height())
                             .arg(entry.Icon ? QStringLiteral("icon") : QStringLiteral("picture"))
                             .arg(ratio)
                             .toStdString());
            const qsizetype before = log.Requests().size();
            const QPixmap pm = Request(entry.Name, entry.Size, ratio, entry.Icon);
            // Each call logs exactly one request, so last() is the one just made.
            ASSERT_EQ(log.Requests().size(), before + 1);
            EXPECT_TRUE(log.Requests().last().PreRendered);
            ASSERT_FALSE(pm.isNull());
            EXPECT_EQ(pm.devicePixelRatio(), ratio);
            // For example, a 44x44 entry at ratio 2 must give 88x88 pixels.
            const QSize pixels = entry.Size * ratio;
            if (entry.Icon) {
                EXPECT_TRUE(FitsIconSize(pm.size(), pixels)) << pm.width() << "x" << pm.height();
            } else {
                EXPECT_EQ(pm.size(), pixels);
            }
            // The build's pixels are what the SVG gives today: none stale, none of another size or kind.
            QImage fromSvg = RenderSvg(QStringLiteral(":/pictures/") + entry.Name + QStringLiteral(".svg"),
                                       pixels, entry.Icon);
            fromSvg.setDevicePixelRatio(ratio);
            EXPECT_TRUE(pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == fromSvg);
        }
    }
}

TEST(PreRenderedPictures, SizesNotListedAreDrawnFromTheSvg) {
    // Pixels is Size times Ratio: warning at 48 and 1.5 gives 72x72. For flag_en, the 66x66 box at
    // ratio 2 holds the flag's 3:2 as 66x44.
    struct {
        const char* Name;
        QSize Size;
        qreal Ratio;
        bool Icon;
        QSize Pixels;
    } const cases[] = {
        {"info", {13, 13}, 1, false, {13, 13}},
        {"info", {13, 13}, 2, false, {26, 26}},
        {"warning", {48, 48}, 1.5, false, {72, 72}}, // a listed size at another ratio
        {"close", {28, 28}, 1.5, true, {42, 42}},
        {"flag_en", {33, 33}, 2, true, {66, 44}}, // an icon keeps the flag's 3:2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " @" + std::to_string(c.Ratio));
        TRequestLog log;
        const QPixmap pm = Request(QLatin1String(c.Name), c.Size, c.Ratio, c.Icon);
        EXPECT_EQ(pm.size(), c.Pixels);
        EXPECT_EQ(pm.devicePixelRatio(), c.Ratio);
        ASSERT_EQ(log.Requests().size(), 1);
        const TPictureRequest& r = log.Requests().first();
        EXPECT_EQ(r.Name.toStdString(), c.Name);
        EXPECT_EQ(r.Size, c.Size);
        EXPECT_EQ(r.Ratio, c.Ratio);
        EXPECT_EQ(r.Icon, c.Icon);
        EXPECT_FALSE(r.PreRendered);
    }
}

TEST(PictureSizeList, ReadsNamesSizesAndKindsAndRejectsABadLineByNumber) {
    // Preset to a non-empty text, so the check that follows shows that a successful parse clears
    // it.
    QString error = QStringLiteral("stale");
    EXPECT_EQ(
        ParsePictureSizes("# a comment\n\n  school 44 44 picture\nflag_en\t30 20 icon # the flag\n", &error),
        (QList<TPictureSize>{{QStringLiteral("school"), {44, 44}, false},
                             {QStringLiteral("flag_en"), {30, 20}, true}}));
    EXPECT_EQ(error.toStdString(), "");

    for (const char* bad : {"info 30 30", "info 30 30 icon 2", "info x 30 icon", "info 0 30 icon",
                            "info 30 -4 icon", "info 30 513 icon", "info 30 30 svg", "in/fo 30 30 icon"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(ParsePictureSizes(QByteArray("school 44 44 picture\n") + bad + "\n", &error).isEmpty());
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 2:"))) << error.toStdString();
    }
}

TEST(RawPictureFormat, KeepsEveryPixelAndRejectsMalformedData) {
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    // Mixes opaque, half-transparent, fully transparent and white pixels, so the premultiplied
    // values must survive the round trip.
    const QRgb pixels[] = {0xff102030, 0x80402010, 0x00000000, 0xffffffff, 0x40404040, 0xc0801000};
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, pixels[i]);
    const QByteArray raw = EncodeRawPicture(image);
    ASSERT_EQ(raw.size(), RawPictureHeader + 3 * 2 * 4);
    // Width 3, then height 2, each as a 32-bit little-endian number.
    EXPECT_EQ(raw.left(8), QByteArray("\x03\0\0\0\x02\0\0\0", 8)); // little-endian on every machine
    EXPECT_EQ(DecodeRawPicture(raw), image);

    // Builds a header with any width and height, to pair with rows that do not match it.
    const auto header = [](quint32 w, quint32 h) {
        QByteArray b(8, '\0');
        qToLittleEndian<quint32>(w, b.data());
        qToLittleEndian<quint32>(h, b.data() + 4);
        return b;
    };
    const QByteArray bad[] = {
        {},
        raw.left(6),                                  // header cut short
        raw.chopped(1),                               // last row cut short
        raw + '\0',                                   // bytes after the rows
        header(0, 2) + raw.mid(8),                    // no width
        header(2000, 1) + QByteArray(2000 * 4, '\0'), // wider than the format allows
        header(2, 2) + raw.mid(8),                    // rows of another size than the header's
    };
    for (const QByteArray& b : bad)
        EXPECT_TRUE(DecodeRawPicture(b).isNull()) << b.size() << " bytes";
}

} // namespace
