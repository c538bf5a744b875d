/*
 * Keeps one text table in force for the whole run and swaps it when the language changes. The
 * three language tables are built once by BuildTextTables and held in shared pointers that live
 * until exit. The pointer in force starts at an empty table, LoadLanguageTexts replaces it under a
 * mutex, and Tx and CurrentTexts read it. ForEachText walks every text by name through a list of
 * member pointers, which is checked at compile time against the table's size. The file also fills
 * "%s" place-holders and reads and writes the stored choice of language.
 */
#include "Texts.h"


#include "TextsTables.h"
#include "base/SharedState.h"
#include "base/TextRules.h"
#include "settings/SettingsFiles.h"

#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

// One entry of the key list: the text's name as spelled in source and a pointer to the member, so
// one list can read the same key from any table.
struct TTextKey {
    const char* Name;
    QString TTextTable::*Member;
};

// Stringizing the member name keeps the key name and the member identical by construction; the
// macro is undefined right after the list so it cannot leak.
#define QORV_TEXT_KEY(name) TTextKey{#name, &TTextTable::name}

// Every single-text member; the size check below fails when a member is added to the table but not here.
constexpr TTextKey kSingleKeys[] = {
    QORV_TEXT_KEY(CapTrue), QORV_TEXT_KEY(CapFalse), QORV_TEXT_KEY(CapKeyword), QORV_TEXT_KEY(CapInsert),
    QORV_TEXT_KEY(CapValidate), QORV_TEXT_KEY(CapSkip), QORV_TEXT_KEY(CapCancel), QORV_TEXT_KEY(CapSchoolAccess),
    QORV_TEXT_KEY(CapTeacherList), QORV_TEXT_KEY(CapTeacherCode), QORV_TEXT_KEY(CapCodePrompt),
    QORV_TEXT_KEY(CapTeacherAccess), QORV_TEXT_KEY(CapStudentAccess), QORV_TEXT_KEY(CapTestRequest),
    QORV_TEXT_KEY(CapExampleTest), QORV_TEXT_KEY(CapAnswer), QORV_TEXT_KEY(CapVersionInfo),
    QORV_TEXT_KEY(CapRecoverTest), QORV_TEXT_KEY(CapTypeServerIP), QORV_TEXT_KEY(CapDeleteFiles),
    QORV_TEXT_KEY(CapScanServerIP), QORV_TEXT_KEY(CapVersionPrefix), QORV_TEXT_KEY(CapBetaSuffix),
    QORV_TEXT_KEY(CapSoftwareFor), QORV_TEXT_KEY(CapScanQRCode), QORV_TEXT_KEY(CapResult),
    QORV_TEXT_KEY(CapResultSC), QORV_TEXT_KEY(CapResultMCTotal), QORV_TEXT_KEY(CapResultMCPartial),
    QORV_TEXT_KEY(CapResultCOMTotal), QORV_TEXT_KEY(CapResultCOMPartial), QORV_TEXT_KEY(CapResultSkipped),
    QORV_TEXT_KEY(CapSend), QORV_TEXT_KEY(CapClose), QORV_TEXT_KEY(MsgTestEndsIn), QORV_TEXT_KEY(CapOK),
    QORV_TEXT_KEY(CapIntroExample), QORV_TEXT_KEY(CapIntroSchool), QORV_TEXT_KEY(CapIntroTeacher),
    QORV_TEXT_KEY(CapIntroTraining), QORV_TEXT_KEY(CapTestOf), QORV_TEXT_KEY(CapTeacherPrefix),
    QORV_TEXT_KEY(CapClassPrefix), QORV_TEXT_KEY(StatusConnecting), QORV_TEXT_KEY(StatusConnected),
    QORV_TEXT_KEY(StatusSending), QORV_TEXT_KEY(CapChooseTeacher), QORV_TEXT_KEY(ReasonNoServer),
    QORV_TEXT_KEY(ReasonUnreachable), QORV_TEXT_KEY(QryNameTitle), QORV_TEXT_KEY(QryNamePrompt),
    QORV_TEXT_KEY(QryCodeTitle), QORV_TEXT_KEY(QryCodePrompt), QORV_TEXT_KEY(QryServerIPTitle),
    QORV_TEXT_KEY(QryServerIPPrompt), QORV_TEXT_KEY(MsgAlreadyRunning), QORV_TEXT_KEY(MsgCipherUnavailable),
    QORV_TEXT_KEY(MsgChooseTeacher),
    QORV_TEXT_KEY(MsgBadServerIP), QORV_TEXT_KEY(MsgRemoteUnavailable), QORV_TEXT_KEY(MsgListFileBad),
    QORV_TEXT_KEY(MsgTestNotOnServer), QORV_TEXT_KEY(MsgBadTestFormat), QORV_TEXT_KEY(MsgTestReceiveError),
    QORV_TEXT_KEY(MsgTestAlreadyPerformed), QORV_TEXT_KEY(MsgAnswersSent), QORV_TEXT_KEY(MsgAnswersSavedLocally),
    QORV_TEXT_KEY(MsgExitNotAllowed), QORV_TEXT_KEY(MsgDeleteNotEnabled), QORV_TEXT_KEY(MsgDisconnectError),
    QORV_TEXT_KEY(MsgExamCloseRefused), QORV_TEXT_KEY(MsgExamLeftWindow), QORV_TEXT_KEY(MsgExamScreenChanged),
    QORV_TEXT_KEY(CapExamLeaveCount), QORV_TEXT_KEY(CapExamLeaveTime), QORV_TEXT_KEY(MsgExamLeavesSummary),
    QORV_TEXT_KEY(MsgExamLinkOff), QORV_TEXT_KEY(MsgExamUpdateOff), QORV_TEXT_KEY(MsgExamServerIPInForce),
    QORV_TEXT_KEY(QryQuitPasswordTitle), QORV_TEXT_KEY(QryQuitPasswordPrompt), QORV_TEXT_KEY(MsgQuitPasswordWrong),
    QORV_TEXT_KEY(MsgQuitPasswordCancelled),
    QORV_TEXT_KEY(MsgExamNoticed), QORV_TEXT_KEY(MsgExamNoticedScreens), QORV_TEXT_KEY(CapExamNoticedMachine),
    QORV_TEXT_KEY(MsgExamNoticedMachine), QORV_TEXT_KEY(MsgExamNoticedRunning),
    QORV_TEXT_KEY(MsgKeywordsNotInserted), QORV_TEXT_KEY(MsgKeywordsLostTimeUp), QORV_TEXT_KEY(MsgCannotSaveAnswers),
    QORV_TEXT_KEY(MsgRecoverIntro), QORV_TEXT_KEY(MsgBadTestCode), QORV_TEXT_KEY(MsgAskPerformTest),
    QORV_TEXT_KEY(MsgAskResend), QORV_TEXT_KEY(MsgAskFinish), QORV_TEXT_KEY(MsgAnswersUnreadable),
    QORV_TEXT_KEY(MsgTestCodeUnavailable), QORV_TEXT_KEY(MsgUpdateNotWhileConnecting), QORV_TEXT_KEY(MsgUpdateIntro),
    QORV_TEXT_KEY(MsgUpdateNone), QORV_TEXT_KEY(MsgUpdateAvailable), QORV_TEXT_KEY(MsgUpdateError),
    QORV_TEXT_KEY(MsgUpdateInfoUnreadable), QORV_TEXT_KEY(MsgUpdateNotSetUp), QORV_TEXT_KEY(MsgUpdateCannotCheck),
    QORV_TEXT_KEY(MsgServerIPUnchanged),
    QORV_TEXT_KEY(MsgServerIPModified),
    QORV_TEXT_KEY(MsgBadServerIPTools), QORV_TEXT_KEY(MsgBadQRServerIP),
    QORV_TEXT_KEY(MsgCameraUnavailable), QORV_TEXT_KEY(MsgAskDeleteTempFiles),
    QORV_TEXT_KEY(MsgTempFilesDeleted),
};

#undef QORV_TEXT_KEY

// Names each entry by its index, so NetErrorText of size 4 yields the keys "NetErrorText[0]" to
// "NetErrorText[3]".
template <std::size_t N>
void VisitArray(const char* name, const std::array<QString, N>& texts,
                const std::function<void(const QString&, const QString&)>& fn) {
    for (std::size_t i = 0; i < N; ++i)
        fn(QString::fromLatin1(name) + u'[' + QString::number(i) + u']', texts[i]);
}

// Sum of the array sizes in TTextTable: InstrQuestion 6, StatusPrompt 2, ConfirmPrompt 2,
// TimeLeftCaption 2 and NetErrorText 4, giving 16. Adding or resizing an array needs this sum
// changed, along with a VisitArray call in ForEachText.
constexpr std::size_t kArrayTextCount = 6 + 2 + 2 + 2 + 4;
// Counts the table in QString-sized slots: the single keys plus the 16 array entries. A member
// added to TTextTable but missing from both lists grows only the left side and stops the build.
static_assert(sizeof(TTextTable) == sizeof(QString) * (std::size(kSingleKeys) + kArrayTextCount),
              "every text of TTextTable must be listed for ForEachText");

using TTablePtr = std::shared_ptr<const TTextTable>;

// Tables live for the whole run, so a reference from Tx() never dangles after a change of language.
const std::array<TTablePtr, LanguageCount>& LanguageTables() {
    // Runs once, on the first call. Moving each built table into a shared pointer to const lets
    // readers share it, and none of them can change it.
    static const std::array<TTablePtr, LanguageCount> tables = [] {
        auto built = BuildTextTables();
        std::array<TTablePtr, LanguageCount> out;
        for (int i = 0; i < LanguageCount; ++i)
            out[i] = std::make_shared<const TTextTable>(std::move(built[i]));
        return out;
    }();
    return tables;
}

// Before any language is loaded: empty, and then only the language-independent text.
const TTablePtr& EmptyTable() {
    // In force until the first LoadLanguageTexts; every text in it is empty.
    static const TTablePtr table = std::make_shared<const TTextTable>();
    return table;
}
// Only MsgListFileBad is set, so the complaint about a bad list file can still be shown when no
// valid language was ever loaded.
const TTablePtr& ListTextOnlyTable() {
    static const TTablePtr table = [] {
        TTextTable t;
        t.MsgListFileBad = ListFileBadText();
        return std::make_shared<const TTextTable>(std::move(t));
    }();
    return table;
}

// Guards the pointer in force. QMutex is not recursive, so no code path may lock it twice on one
// thread.
QMutex& InForceLock() {
    static QMutex lock;
    return lock;
}
// Starts at the empty table. LoadLanguageTexts is the only function that replaces it, and it
// always uses one of the function-static tables above.
TTablePtr& InForce() {
    static TTablePtr table = EmptyTable();
    return table;
}

// Valid numbers are 0 to LanguageCount - 1, that is 0, 1 and 2.
bool IsLanguage(int language) { return language >= 0 && language < LanguageCount; }

} // namespace

// The lock covers only the read of the pointer. The reference stays valid because every table it
// can point to is held by a function-static pointer, but after a switch it still points at the old
// table.
const TTextTable& Tx() {
    QMutexLocker lock(&InForceLock());
    return *InForce();
}

// Returns a copy of the shared pointer, so the caller's table stays alive and unchanged even if
// the language switches meanwhile.
std::shared_ptr<const TTextTable> CurrentTexts() {
    QMutexLocker lock(&InForceLock());
    return InForce();
}

// Returns a copy of the table; an invalid number such as -1 or 3 gives the English table at index
// 0.
TTextTable TextTableFor(int language) { return *LanguageTables()[IsLanguage(language) ? language : 0]; }

// An invalid number while the empty start table is in force, which is recognised by its empty
// MsgListFileBad, moves to the table holding only that text. Once a language table or that table
// is in force, an invalid number returns and keeps it.
void LoadLanguageTexts(int language) {
    TTablePtr next;
    if (IsLanguage(language))
        next = LanguageTables()[language];
    else if (CurrentTexts()->MsgListFileBad.isEmpty())
        next = ListTextOnlyTable(); // only possible before the first language was loaded
    else
        return;
    // The lock is taken only after the choice above, because CurrentTexts takes the same mutex.
    // Holding it across that call would block the thread on itself.
    QMutexLocker lock(&InForceLock());
    InForce() = std::move(next);
}

// Visits the single keys in kSingleKeys order, then the five arrays in the fixed order below, each
// from index 0 up. The callback receives references into the given table.
void ForEachText(const TTextTable& table, const std::function<void(const QString& key, const QString& text)>& fn) {
    for (const TTextKey& key : kSingleKeys)
        fn(QString::fromLatin1(key.Name), table.*key.Member);
    VisitArray("InstrQuestion", table.InstrQuestion, fn);
    VisitArray("StatusPrompt", table.StatusPrompt, fn);
    VisitArray("ConfirmPrompt", table.ConfirmPrompt, fn);
    VisitArray("TimeLeftCaption", table.TimeLeftCaption, fn);
    VisitArray("NetErrorText", table.NetErrorText, fn);
}

// Makes one pass, left to right. With pattern "%s connected to %s" and args {"PC1"}, the result is
// "PC1 connected to ", because the second "%s" finds no argument. "%%s" gives "%" followed by the
// first argument, since only a '%' directly before 's' counts.
QString FormatText(const QString& pattern, const QStringList& args) {
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // The bounds test keeps a '%' at the very end from reading past the pattern, so it is
        // copied as it is.
        if (pattern.at(i) == u'%' && i + 1 < pattern.size() && pattern.at(i + 1) == u's') {
            if (next < args.size())
                out += args.at(next);
            // Counted even when the argument is missing, so later place-holders stay aligned with
            // their own argument positions.
            ++next;
            // Steps over the 's' so it is not copied.
            ++i;
        } else {
            out += pattern.at(i);
        }
    }
    return out;
}

// No file, or no first line, gives English (0). A first line "1" becomes item 1 after its control
// characters are trimmed, and LanguageOfItem maps that to Italian; a line "x" or "7" gives 0.
int ReadLanguageFile() {
    const std::optional<QString> line = ReadFirstLine(Shared().LangFilePath);
    if (!line)
        return 0;
    bool ok = false;
    const int item = TrimControlChars(*line).toInt(&ok, 10);
    return ok ? LanguageOfItem(item) : 0;
}

// Stores the selector item, not the language number, so ReadLanguageFile reads it back through
// LanguageOfItem. An unknown language such as 5 matches no item and returns false; otherwise the
// result is what WriteSingleLine returns.
bool WriteLanguageFile(int language) {
    for (int item = 0; item < LanguageCount; ++item) {
        if (LanguageOfItem(item) == language)
            return WriteSingleLine(Shared().LangFilePath, QString::number(item));
    }
    return false;
}

// Kept outside the tables: 1 gives Italian, 2 Portuguese and any other number English.
QString FeatureNotAvailableText(int language) {
    switch (language) {
    case 1:
        return u"Questa funzionalità sarà disponibile nelle prossime versioni."_s;
    case 2:
        return u"Este recurso estará disponível em versões futuras."_s;
    default:
        return u"This feature will be available in future releases."_s;
    }
}

// Indexed by language number, so the order must match the table order English, Italian, Portuguese
// used by BuildTextTables.
QString LanguageCode(int language) {
    static const char* const kCodes[LanguageCount] = {"EN", "IT", "PT"};
    return QString::fromLatin1(kCodes[IsLanguage(language) ? language : 0]);
}

// Each item maps to the language of the same number. This table is the one place to change if the
// selector's order ever differs from the language numbers.
int LanguageOfItem(int item) {
    static constexpr int kLanguageOfItem[LanguageCount] = {0, 1, 2};
    return IsLanguage(item) ? kLanguageOfItem[item] : 0;
}
