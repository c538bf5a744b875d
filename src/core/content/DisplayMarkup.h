// Texts of the test file turned into the display markup of the text controls, and the equation
// pictures they carry.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class TPictureStore;
struct TTestModel;

// Entry 0: the text with every equation replaced by <IMG src="EQUA_n">, numbered from
// equationCount; entries 1..n: the hexadecimal picture texts of its equations, in order.
QStringList ExtractFormulas(const QString& text, int equationCount);
QStringList ExtractFormulas(const QString& text, const TPictureStore& store);

// Allowed tags to upper case, "</BR>" to "<BR>", every other angle bracket shown as a character
// ("&lt; " / "&gt; "). Ampersands are not touched; applying it twice changes nothing.
QString ToDisplayMarkup(const QString& text);

// Every "<BR>", in any letter case, to " // " (cells of ordering and matching questions).
QString BreaksToSlashes(const QString& text);

// Decodes entries 1..n of an ExtractFormulas list into the store as EQUA_<count>, ...
void RegisterFormulaPictures(const QStringList& list, TPictureStore& store);

// The text of formula/immagine of an equation document, or empty.
QString FormulaPictureText(const QString& document);

// Hexadecimal digits to bytes (up to the first pair that is not two digits), decoded as an image
// whose format is recognised from the content. Not a picture: a null image.
QImage HexToPicture(const QString& hex);

// The whole sequence for a question text, option or statement: equations extracted and registered
// in the store, the rest turned into display markup.
QString PrepareDisplayText(const QString& text, TPictureStore& store);

// Decodes the equation pictures of the question at test position k (its text, options, items)
// ahead of its showing: PrepareDisplayText then finds them decoded. Pictures decoded lately are kept
// by their equation, a few dozen at most.
void DecodeQuestionPicturesAhead(const TTestModel& test, int k);
// Drops the pictures kept (a question shown for the first time decodes them again).
void ForgetDecodedPictures();
// How many are kept.
int DecodedPictureCount();
// A question's showing: StartPictureShowing before it, KeepPicturesUsedSince(its value) after it,
// and only the pictures that showing used (or that are decoded ahead later) stay kept.
quint64 StartPictureShowing();
void KeepPicturesUsedSince(quint64 showing);

// The same for an item of an ordering or matching question: its line breaks become " // ".
QString PrepareItemDisplayText(const QString& text, TPictureStore& store);

// Display markup to what Qt's rich text renders: the allowed tags pass, <HI> becomes a tinted
// span, <IMG src="EQUA_n"> stays for a document resource of that name; anything else that looks
// like a tag is shown as text.
QString DisplayMarkupToRichText(const QString& markup);

// Background of highlighted keywords and blanks.
inline constexpr const char* HighlightColor = "#F9C9B5";
