// What the question benchmarks share: equation pictures of a realistic size, the questions built
// from them, a bare rich-text display to compare the pages with, the real window running a local
// test, the clock and the memory figures.
#pragma once

#include "content/TestModel.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

class QTextBrowser;
class TFormDom;
class TScriptedDialogs;
class TTestScreen;

namespace QuestionBench {

// Offscreen by default, on a screen of 1920 x 1080: the offscreen platform's own screen is 800 x 800,
// where the window of 1000 x 700 would open maximised. Call before the application is made.
void UseOffscreenScreen();

using TClock = std::chrono::steady_clock;

inline double MicrosSince(TClock::time_point start) {
    return std::chrono::duration<double, std::micro>(TClock::now() - start).count();
}

// The p-th fraction of the values (0.5: the median).
double Percentile(std::vector<double> values, double p);

// One timed figure: a name and its samples in microseconds.
struct TSeries {
    const char* Name;
    std::vector<double> Micros;
    double Median() const { return Percentile(Micros, 0.5); }
};
void PrintSeries(const std::vector<const TSeries*>& series, const char* unit = "microseconds");
// One row of scripts/bench.sh's table: target against baseline, medians, with the spread of the
// ratios of the rounds (the i-th sample of each was taken in the same round). goal is "1.30" for at
// most, ">= 0.60" for at least, "-" for a figure shown beside another.
void PrintRow(const char* figure, const TSeries& target, const TSeries& baseline, const char* goal);

// A formula set as an editor exports it: dark glyphs on white, 200 x 60. The variant changes the
// symbols, so no two pictures of a question are alike.
QImage FormulaPicture(int variant);
QByteArray PngBytes(const QImage& image);
// The equation as the test file carries it, the picture as hexadecimal PNG.
QString EquationText(const QImage& picture);
// A photograph-like question picture (soft gradients and grain) as a JPEG file of that size.
QByteArray PhotoFile(int width, int height, int seed);

// A single-choice question whose text holds two equations and whose three options hold one each:
// five pictures. Variant v tells its texts and pictures apart from the other questions'.
void SetFiveEquationChoice(TTestModel& m, int i, int variant);

// The texts of choice question i in the order its page shows them (question, options by slot),
// as Qt rich text, and their pictures decoded, in store order (EQUA_0, EQUA_1, ...).
struct TBareQuestion {
    QString RichText;
    QStringList PictureNames;
    QList<QImage> Pictures;
    QStringList PictureHex; // the same pictures as the test text carries them
};
TBareQuestion BareChoiceQuestion(const TTestModel& m, int i);

// The baseline display: one plain QTextBrowser, top level at 1000 x 700, given rich text and its
// pictures as document resources, then painted whole.
class TBareDisplay {
  public:
    TBareDisplay();
    ~TBareDisplay();
    void Show(const TBareQuestion& q);
    // The same, the pictures decoded from their hexadecimal PNG first.
    void ShowDecoding(const TBareQuestion& q);
    QTextBrowser* Browser() const { return FBrowser.get(); }

  private:
    void Put(const QString& richText, const QStringList& names, const QList<QImage>& pictures);
    std::unique_ptr<QTextBrowser> FBrowser;
};

// Layouts first, then the paint of what is dirty, as the event loop would do them; the widget is
// marked dirty whole so that both sides of a comparison paint the same area once.
void PaintWhole(QWidget* widget);
// Waits until a shown top-level widget is on the (offscreen) screen.
bool WaitExposed(QWidget* widget);

// A fresh shared state whose folders lie under root (which is emptied first).
bool UseFolders(const QString& root);
// Name of the filesystem the folder is on ("ext2/3/4", "tmpfs", ...).
QString FilesystemName(const QString& folder);

// The real window with scripted dialogs, running a local test opened as a student does.
class TWindowRun {
  public:
    TWindowRun();
    ~TWindowRun();
    // Saves the test into the work folder, asks for it, gives the name; false when no question shows.
    bool Open(const TTestModel& test, const QString& code);
    TFormDom& Window() const { return *FWindow; }
    TTestScreen& Screen() const;
    int Current() const;
    // Answer button, then the confirm card open and faded in (untimed; a student reads it first).
    bool OpenConfirmCard();
    // The click on Validate: the next question (or the end) follows.
    void ClickValidate();
    QWidget* ValidateButton() const;
    // Types the keywords of a completion question on screen and inserts them.
    void FillKeywords();
    TScriptedDialogs& Dialogs() const { return *FDialogs; }

  private:
    std::unique_ptr<TScriptedDialogs> FDialogs;
    std::unique_ptr<TFormDom> FWindow;
};

// Fades started by the window run to their end at once: the time a student would wait for them.
void FinishFades(QObject* root);

// Resident memory of the process (VmRSS) in KiB, and the heap bytes in use (malloc).
long ResidentKiB();
size_t HeapInUse();

} // namespace QuestionBench
