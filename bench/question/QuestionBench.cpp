/*
 * Support code for question benchmarks. It points the offscreen platform at a fixed 1920×1080
 * screen and builds synthetic content: formula pictures embedded as hex PNG in question markup,
 * and noisy photos. It provides two displays to compare. TBareDisplay renders a question's rich
 * text in a lone QTextBrowser. TWindowRun drives the real main window: construct it, then call
 * Open to save and request a test through scripted dialogs, then step it with OpenConfirmCard,
 * ClickValidate or FillKeywords. Both read and write the shared state singleton. Percentile,
 * PrintSeries and PrintRow turn per-round microsecond series into reports, and the last helpers
 * measure resident memory, heap use and the filesystem type.
 */
#include "QuestionBench.h"

#include "window/FormDom.h"
#include "cards/OverlayPanels.h"
#include "questions/QuestionPages.h"
#include "dialogs/ScriptedDialogs.h"
#include "questions/TestScreen.h"
#include "base/SharedState.h"
#include "TestFolders.h"
#include "content/DisplayMarkup.h"
#include "content/PictureStore.h"
#include "content/TestFileWriter.h"
#include "service/TeacherProfiles.h"
#include "service/Texts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <linux/magic.h>
#include <malloc.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace QuestionBench {

// Acts only when no platform is chosen or offscreen already is. It writes a one-screen config at
// 96 dpi and device pixel ratio 1 to the temp folder and sets it in the environment, which Qt
// reads when the application object is created.
void UseOffscreenScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString config = QDir::temp().filePath(QStringLiteral("qorv_bench_offscreen_screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
}

// Nearest rank with rounding on the sorted copy, at index p·(n−1)+0.5 truncated. With 10 values
// and p = 0.9, 8.1 + 0.5 gives index 8. The min clamps p above 1, and empty input gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void PrintSeries(const std::vector<const TSeries*>& series, const char* unit) {
    std::printf("  %-52s %9s %9s %9s   (%s)\n", "", "median", "p10", "p90", unit);
    for (const TSeries* s : series)
        std::printf("  %-52s %9.0f %9.0f %9.0f\n", s->Name, s->Median(), Percentile(s->Micros, 0.1),
                    Percentile(s->Micros, 0.9));
}

// Ratios are paired round by round, up to the shorter series, and give the p10 to p90 spread. The
// headline ratio is of the two medians instead: 300 µs against 200 µs gives 1.50.
void PrintRow(const char* figure, const TSeries& target, const TSeries& baseline, const char* goal) {
    std::vector<double> ratios;
    for (size_t i = 0; i < target.Micros.size() && i < baseline.Micros.size(); ++i)
        ratios.push_back(target.Micros[i] / baseline.Micros[i]);
    std::printf("ROW|%s|%.0f us vs %.0f us, %zu rounds|p10-p90 %.2f-%.2f|%.2f|%s\n", figure, target.Median(),
                baseline.Median(), ratios.size(), Percentile(ratios, 0.1), Percentile(ratios, 0.9),
                target.Median() / baseline.Median(), goal);
}

// variant picks one of the eight formulas modulo 8. The caption carries variant itself, so
// different variants always draw different pixels.
QImage FormulaPicture(int variant) {
    static const char* const formulas[] = {
        "x = (-b \u00B1 \u221A\u0394) / 2a",
        "a\u00B2 + b\u00B2 = c\u00B2",
        "\u222B f(x) dx = F(b) - F(a)",
        "\u03A3 k = n(n + 1) / 2",
        "sin\u00B2\u03B1 + cos\u00B2\u03B1 = 1",
        "E = m c\u00B2",
        "\u0394v = a \u00B7 \u0394t",
        "log(xy) = log x + log y",
    };
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(17);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(0x10, 0x10, 0x30));
    const QString formula = QString::fromUtf8(formulas[variant % int(std::size(formulas))]);
    p.drawText(QRect(6, 4, 188, 30), Qt::AlignLeft | Qt::AlignVCenter, formula);
    // An index line under it, numbered, so that every picture differs.
    font.setPixelSize(13);
    font.setItalic(false);
    p.setFont(font);
    p.drawLine(8, 36, 120 + variant % 60, 36);
    p.drawText(QRect(6, 38, 188, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("(%1)  n = %2").arg(variant).arg(variant * 7 % 97));
    return image;
}

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture goes in as the hex text of its PNG bytes between the formula markers.
QString EquationText(const QImage& picture) {
    return QStringLiteral("[[START FORMULA]]<formula><immagine>") +
           QString::fromLatin1(PngBytes(picture).toHex()) +
           QStringLiteral("</immagine></formula>[[END FORMULA]]");
}

// A deterministic gradient with per-pixel grain from a generator seeded with seed + 1, so the same
// arguments give the same bytes. If JPEG encoding fails, the buffer is rewound and emptied and PNG
// is written instead.
QByteArray PhotoFile(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) + 1);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(24));
            const int r = (x * 255 / width + seed * 40) % 256;
            const int g = (y * 255 / height + seed * 17) % 256;
            const int b = int(128 + 100 * std::sin((x + y + seed) / 37.0));
            line[x] = qRgb(qBound(0, r + grain - 12, 255), qBound(0, g + grain - 12, 255),
                           qBound(0, b + grain - 12, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85)) {
        buffer.seek(0);
        bytes.clear();
        image.save(&buffer, "PNG");
    }
    return bytes;
}

// Each variant uses five consecutive pictures: two in the stem and three in the answers. For
// example, variant 3 draws 15 to 19. Answers are indexed from 1 and only answer 2 is correct.
// Display slots 1 to 3 show stored answers 2, 3, 1.
void SetFiveEquationChoice(TTestModel& m, int i, int variant) {
    const int first = variant * 5;
    TDomandaInclEscl& q = m.ChoiceQuestions[i];
    q.Titolo = QStringLiteral("Q%1").arg(variant);
    q.Testo =
        QStringLiteral("Question %1. Given <B>").arg(variant + 1) + EquationText(FormulaPicture(first)) +
        QStringLiteral("</B> and the relation ") + EquationText(FormulaPicture(first + 1)) +
        QStringLiteral(", which of the following holds for every <I>x</I> in the interval? Choose one.");
    q.Inclus = false;
    q.NumRisp = 3;
    q.Peso = 2;
    for (int a = 1; a <= 3; ++a) {
        m.ChoiceAnswers[i][a].Testo = QStringLiteral("Option %1: ").arg(a) +
                                      EquationText(FormulaPicture(first + 1 + a)) +
                                      QStringLiteral(" for all x").repeated(a);
        m.ChoiceAnswers[i][a].Esatta = a == 2;
    }
    const uint8_t order[] = {2, 3, 1};
    for (int s = 1; s <= 3; ++s)
        m.AnswerOrder[i][s] = order[s - 1];
}

// The stem and then the answers in display order, each turned into rich text against one shared
// store. PictureNames and Pictures come from that store in the same order, which Put relies on to
// pair them by index.
TBareQuestion BareChoiceQuestion(const TTestModel& m, int i) {
    TBareQuestion bare;
    TPictureStore store;
    QStringList texts{m.ChoiceQuestions[i].Testo};
    for (int s = 1; s <= m.ChoiceQuestions[i].NumRisp; ++s)
        texts << m.ChoiceAnswers[i][m.AnswerOrder[i][s]].Testo;
    for (const QString& text : texts) {
        const QStringList formulas = ExtractFormulas(text, store);
        bare.PictureHex << formulas.mid(1);
        bare.RichText += QStringLiteral("<p>") + DisplayMarkupToRichText(PrepareDisplayText(text, store)) +
                         QStringLiteral("</p>");
    }
    bare.PictureNames = store.names();
    for (const QString& name : bare.PictureNames)
        bare.Pictures << store.picture(name);
    return bare;
}

// The browser is shown and waited on until exposed, so that painting in Put does real work.
TBareDisplay::TBareDisplay() : FBrowser(std::make_unique<QTextBrowser>()) {
    FBrowser->resize(1000, 700);
    FBrowser->show();
    WaitExposed(FBrowser.get());
}

TBareDisplay::~TBareDisplay() = default;

void TBareDisplay::Put(const QString& richText, const QStringList& names, const QList<QImage>& pictures) {
    QTextDocument* doc = FBrowser->document();
    // The pictures of the last question go with it, as they do on the pages.
    doc->clear();
    for (qsizetype n = 0; n < names.size(); ++n)
        doc->addResource(QTextDocument::ImageResource, QUrl(names.at(n)), pictures.at(n));
    FBrowser->setHtml(richText);
    PaintWhole(FBrowser.get());
}

void TBareDisplay::Show(const TBareQuestion& q) {
    Put(q.RichText, q.PictureNames, q.Pictures);
}

// Decodes every picture from hex again, so the decoding cost falls inside the measured display.
// Put pairs the n-th name with the n-th decoded picture.
void TBareDisplay::ShowDecoding(const TBareQuestion& q) {
    QList<QImage> pictures;
    for (const QString& hex : q.PictureHex)
        pictures << HexToPicture(hex);
    Put(q.RichText, q.PictureNames, pictures);
}

// update only schedules a repaint; sending the posted events now has it handled before returning.
void PaintWhole(QWidget* widget) {
    widget->update();
    QCoreApplication::sendPostedEvents();
}

bool WaitExposed(QWidget* widget) {
    return QTest::qWaitForWindowExposed(widget);
}

// Wipes root completely first, so each run starts from the freshly laid-out folders, and returns
// whether the layout succeeded.
bool UseFolders(const QString& root) {
    QDir(root).removeRecursively();
    return LayOutTestFolders(root + QLatin1Char('/'));
}

// Maps the statfs type code to a name, and ext2, ext3 and ext4 share one code. Any other code is
// printed in hex, and a failed statfs gives "unknown".
QString FilesystemName(const QString& folder) {
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return QStringLiteral("unknown");
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:
        return QStringLiteral("ext2/3/4");
    case TMPFS_MAGIC:
        return QStringLiteral("tmpfs");
    case XFS_SUPER_MAGIC:
        return QStringLiteral("xfs");
    case BTRFS_SUPER_MAGIC:
        return QStringLiteral("btrfs");
    case OVERLAYFS_SUPER_MAGIC:
        return QStringLiteral("overlay");
    default:
        return QStringLiteral("0x%1").arg(qulonglong(fs.f_type), 0, 16);
    }
}

TWindowRun::TWindowRun() : FDialogs(std::make_unique<TScriptedDialogs>()) {
    // As the program starts: profiles, captions, the language's texts, then the window.
    Profiles() = TTeacherProfiles{};
    TSharedState& s = Shared();
    s.AppCaption = QStringLiteral("Kalmiro Zentiqa CLIENT");
    s.ProductName = QStringLiteral("Zentiqa CLIENT");
    s.FileVersionText = QStringLiteral("6.0.5.0");
    s.CurrentLanguage = 0;
    LoadLanguageTexts(0);
    // The window comes last, after the texts of language 0 are loaded.
    FWindow = std::make_unique<TFormDom>();
    FWindow->show();
    WaitExposed(FWindow.get());
}

TWindowRun::~TWindowRun() {
    // Releases the window explicitly, before the scripted dialogs member is destroyed.
    FWindow.reset();
}

// Saves the test as <code>.qvty in the work folder and presses the request button. The scripted
// dialog answers the name prompt, and the run must then stand on question 1. It returns false as
// soon as any step fails.
bool TWindowRun::Open(const TTestModel& test, const QString& code) {
    TSharedState& s = Shared();
    s.TestCode.set(code);
    if (!SaveTestFile(s.WorkFolder + code + QStringLiteral(".qvty"), test))
        return false;
    FWindow->ButtonRichiediClick();
    if (!FDialogs->AnswerInput(true, QStringLiteral("Rossi Mario")) || Current() != 1)
        return false;
    // Nothing may tick on its own while the figures are taken.
    for (const char* name : {"TimerDomanda", "TimerRispondi"}) {
        auto* timer = FWindow->findChild<QTimer*>(QLatin1String(name));
        if (!timer)
            return false;
        // One hour keeps both timers from firing during a run, and OpenConfirmCard fires the
        // answer tick by hand instead.
        timer->setInterval(3600 * 1000);
    }
    PaintWhole(FWindow.get());
    return true;
}

TTestScreen& TWindowRun::Screen() const {
    return *FWindow->TestScreen();
}

int TWindowRun::Current() const {
    return Shared().CurrentQuestion;
}

bool TWindowRun::OpenConfirmCard() {
    // With the timers slowed, this tick is what would enable the answer button.
    FWindow->TimerRispondiTimer();
    auto* answer = Screen().findChild<QPushButton*>(QStringLiteral("BitBtnRispondi"));
    if (!answer->isEnabled())
        return false;
    QTest::mouseClick(answer, Qt::LeftButton);
    // The student reads the card: what the window does meanwhile runs now.
    QCoreApplication::processEvents();
    FinishFades(FWindow.get());
    // Deferred deletions are carried out now, so they do not land inside a later measurement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PaintWhole(FWindow.get());
    return FWindow->Conferma()->isVisible();
}

void TWindowRun::ClickValidate() {
    QTest::mouseClick(ValidateButton(), Qt::LeftButton);
}

QWidget* TWindowRun::ValidateButton() const {
    return FWindow->Conferma()->findChild<QWidget*>(QStringLiteral("ButtonConferma"));
}

// Fills each enabled keyword field of the page with word1 to word5 by position, then presses the
// insert button.
void TWindowRun::FillKeywords() {
    auto* page = Screen().findChild<TPageCOM*>(QStringLiteral("TabSheetCOM"));
    for (int j = 0; j < 5; ++j) {
        auto* edit = page->findChild<QLineEdit*>(QStringLiteral("EditParolaCOM%1").arg(j + 1));
        if (edit->isEnabled())
            edit->setText(QStringLiteral("word%1").arg(j + 1));
    }
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("BitBtnInserisci")), Qt::LeftButton);
}

// Jumps every running child animation named "fade" to its end, so the final state is in place at
// once.
void FinishFades(QObject* root) {
    for (QPropertyAnimation* a : root->findChildren<QPropertyAnimation*>(QStringLiteral("fade")))
        if (a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(a->totalDuration());
}

// Reads the VmRSS line of the process status file, which is in kB: "VmRSS:   12345 kB" gives
// 12345. It returns 0 if the file or line is missing.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Bytes held in allocated malloc chunks plus bytes in mmapped blocks, as glibc's mallinfo2 reports
// them.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace QuestionBench
