// The user-interface texts in English, Italian and Portuguese, and the stored choice of language.
//
// Languages: 0 English, 1 Italian, 2 Portuguese. Inside a text "%s" is a place-holder (fill it with
// FormatText) and "\r\n" a line break. Each key has the same place-holders and line breaks in every
// language.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

inline constexpr int LanguageCount = 3;

struct TTextTable {
    // Captions of the fixed controls (applied by the window whenever the language changes).
    QString CapTrue;             // "TRUE"
    QString CapFalse;            // "FALSE"
    QString CapKeyword;          // "Keyword": the window appends " " and the label's number 1..5
    QString CapInsert;           // "Insert"
    QString CapValidate;         // "Validate"
    QString CapSkip;             // "Skip"
    QString CapCancel;           // "Cancel"
    QString CapSchoolAccess;     // "SCHOOL Access"
    QString CapTeacherList;      // "List of teachers"
    QString CapTeacherCode;      // "Teacher code"
    QString CapCodePrompt;       // "CODE" (grey prompt of the empty teacher code box)
    QString CapTeacherAccess;    // "TEACHER Access"
    QString CapStudentAccess;    // "STUDENT Access (TRAINIG)"
    QString CapTestRequest;      // "TEST request"
    QString CapExampleTest;      // "Example TEST"
    QString CapAnswer;           // "Answer"
    QString CapVersionInfo;      // "Version info"
    QString CapRecoverTest;      // "Recover Test"
    QString CapTypeServerIP;     // "Type server IP"
    QString CapDeleteFiles;      // "Delete files"
    QString CapScanServerIP;     // "Scan server IP"
    QString CapVersionPrefix;    // "ver.  " (two blanks): the version line starts with it
    QString CapBetaSuffix;       // ends the version line of a beta build
    QString CapSoftwareFor;      // "Software for Test in presence"
    QString CapScanQRCode;       // "Scan QR code " (the QR view appends progress dots)
    QString CapResult;           // "Result": the window shows it in capitals
    QString CapResultSC;         // "Correct questions SC, True/False:"
    QString CapResultMCTotal;    // "Totally correct questions MC, Ord. Abb.:"
    QString CapResultMCPartial;  // "Partially correct questions MC, Ord. Abb.:"
    QString CapResultCOMTotal;   // "Totally correct questions Txt E.:"
    QString CapResultCOMPartial; // "Partially correct questions Txt E.:"
    QString CapResultSkipped;    // "Skipped questions:"
    QString CapSend;             // "Send"
    QString CapClose;            // "Close"
    QString MsgTestEndsIn;       // "THE TEST WILL END IN %s MINUTES.\r\n..." (%s: minutes)
    QString CapOK;               // "OK"
    QString CapIntroExample;     // "Take the EXAMPLE TEST"
    QString CapIntroSchool;      // "Take the Test on the school network."
    QString CapIntroTeacher;     // "Choose the name of your teacher or enter code ..."
    QString CapIntroTraining;    // "Run an AI-generated Test."

    // Texts put on controls and status lines by the screens.
    std::array<QString, 6> InstrQuestion;   // by question kind; %s: answer bound (1), keyword count (5), else ""
    std::array<QString, 2> StatusPrompt;    // 0 not connected, 1 connected
    std::array<QString, 2> ConfirmPrompt;   // 0 time left, 1 time expired
    std::array<QString, 2> TimeLeftCaption; // 0 per question, 1 whole test
    QString CapTestOf;                      // "Test of "
    QString CapTeacherPrefix;               // "Teacher "
    QString CapClassPrefix;                 // "Class: "
    QString StatusConnecting;               // "%s on connection to %s" (ClientId, address)
    QString StatusConnected;                // "%s connected to %s" (ClientId, address)
    QString StatusSending;                  // "sending..."
    QString CapChooseTeacher;               // "- choice your teacher -" (entry 0 of the teacher list)
    std::array<QString, 4> NetErrorText;    // error descriptions sent to the class server
    // The welcome panel's line saying why no connection comes.
    QString ReasonNoServer;    // nobody listens at the address and port
    QString ReasonUnreachable; // the address cannot be reached

    // Titles and prompts of input boxes.
    QString QryNameTitle;
    QString QryNamePrompt;
    QString QryCodeTitle;
    QString QryCodePrompt;
    QString QryServerIPTitle;
    QString QryServerIPPrompt;

    // Start-up, connection, test request and server exchange.
    QString MsgAlreadyRunning;
    QString MsgCipherUnavailable; // the encryption library's Triple DES fails its known answer: the program cannot start
    QString MsgChooseTeacher;
    QString MsgBadServerIP;
    QString MsgRemoteUnavailable;
    QString MsgListFileBad; // %s: file path; the same Italian text in every language
    QString MsgTestNotOnServer;
    QString MsgBadTestFormat;
    QString MsgTestReceiveError;
    QString MsgTestAlreadyPerformed;
    QString MsgAnswersSent;
    QString MsgAnswersSavedLocally; // %s: test code
    QString MsgExitNotAllowed;
    QString MsgDeleteNotEnabled;
    QString MsgDisconnectError;

    // Exam mode.
    QString MsgExamCloseRefused;
    QString MsgExamLeftWindow;    // %s: time of day, length
    QString MsgExamScreenChanged; // %s: time of day
    QString CapExamLeaveCount;    // "Times the test window was left:"
    QString CapExamLeaveTime;     // "Time away from the test window:"
    QString MsgExamLeavesSummary; // %s: count, time away
    QString MsgExamLinkOff;         // %s: the maker's address, shown as text
    QString MsgExamUpdateOff;
    QString MsgExamServerIPInForce; // the new address used at once, the window stays
    QString QryQuitPasswordTitle;
    QString QryQuitPasswordPrompt;
    QString MsgQuitPasswordWrong;
    QString MsgQuitPasswordCancelled;
    QString MsgExamNoticed;         // "Noticed: %s." (the findings, joined by "; ")
    QString MsgExamNoticedScreens;  // "%s screens"
    QString CapExamNoticedMachine;  // "virtual machine"
    QString MsgExamNoticedMachine;  // "virtual machine (%s)": its name
    QString MsgExamNoticedRunning;  // "%s running": a program's name

    // The running test, saving, recovery and resending.
    QString MsgKeywordsNotInserted;
    QString MsgKeywordsLostTimeUp;
    QString MsgCannotSaveAnswers;
    QString MsgRecoverIntro;
    QString MsgBadTestCode;
    QString MsgAskPerformTest;      // %s: code
    QString MsgAskResend;           // %s: code, candidate, date
    QString MsgAskFinish;           // %s: code, candidate, date
    QString MsgAnswersUnreadable;   // %s: code
    QString MsgTestCodeUnavailable; // %s: code

    // Service functions.
    QString MsgUpdateNotWhileConnecting;
    QString MsgUpdateIntro;
    QString MsgUpdateNone;      // %s: installed version
    QString MsgUpdateAvailable; // %s: installed version, published version
    QString MsgUpdateError;     // %s: error description
    QString MsgUpdateInfoUnreadable;
    QString MsgUpdateNotSetUp;
    QString MsgUpdateCannotCheck; // %s: why the version file was not believed
    QString MsgServerIPUnchanged;
    QString MsgServerIPModified;
    QString MsgBadServerIPTools;
    QString MsgBadQRServerIP;
    QString MsgCameraUnavailable;
    QString MsgAskDeleteTempFiles;
    QString MsgTempFilesDeleted;
};

// The table in force, for the main thread. The reference stays valid for the whole run (tables are
// never freed while the program runs), but read the key again after a change of language.
const TTextTable& Tx();

// The table in force, from any thread: a worker keeps the copy for the whole of its work and never
// sees a half-replaced table.
std::shared_ptr<const TTextTable> CurrentTexts();

// The full table of a language (other numbers: English).
TTextTable TextTableFor(int language);

// Replaces the table in force with the one of the language. Other numbers change nothing but the
// language-independent MsgListFileBad. Main thread only.
void LoadLanguageTexts(int language);

// Calls fn for every text of the table with its key name; array entries are named "InstrQuestion[2]".
void ForEachText(const TTextTable& table, const std::function<void(const QString& key, const QString& text)>& fn);

// Fills the "%s" place-holders in order, in one pass (a "%s" inside an argument stays as it is).
// Missing arguments give empty texts, extra ones are ignored.
QString FormatText(const QString& pattern, const QStringList& args = {});

// The language file in DataFolder (Shared().LangFilePath): the selector item index on the first line.
// Missing, unreadable or not 0..2: English.
int ReadLanguageFile();
// Writes the item index of the language, atomically; false on any failure or an unknown language.
bool WriteLanguageFile(int language);

// The announcement of a feature of a later release (other numbers: English).
QString FeatureNotAvailableText(int language);

// "EN", "IT", "PT" (other numbers: "EN").
QString LanguageCode(int language);

// The language of a selector item 0..2 (other items: English).
int LanguageOfItem(int item);
