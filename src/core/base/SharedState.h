// The process-wide state of the client: one record, with the names every subsystem uses.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

// A text written on one thread and read on another: always read and written whole.
class TGuardedText {
public:
    TGuardedText() = default;
    explicit TGuardedText(const QString& v) : FValue(v) {}
    TGuardedText(const TGuardedText&) = delete;
    TGuardedText& operator=(const TGuardedText&) = delete;

    QString get() const {
        QMutexLocker lock(&FLock);
        return FValue;
    }
    void set(const QString& v) {
        QMutexLocker lock(&FLock);
        FValue = v;
    }
    operator QString() const { return get(); }
    TGuardedText& operator=(const QString& v) {
        set(v);
        return *this;
    }

private:
    mutable QMutex FLock;
    QString FValue;
};

struct TSharedState {
    // Identity and server link.
    TGuardedText ClientId;
    TGuardedText ServerAddress{QStringLiteral("*.*.*.*")};
    TGuardedText ServerPort;
    QString TeacherAccount;
    std::atomic<bool> RemoteAccess{false};
    std::atomic<bool> IsConnected{false};
    std::atomic<bool> OfflineMode{true};
    std::atomic<bool> ClosingAllowed{false};

    // The test in course.
    TGuardedText TestCode;
    TGuardedText CandidateName;
    std::atomic<uint8_t> CurrentQuestion{0};
    std::atomic<uint8_t> QuestionCount{0};
    std::atomic<uint8_t> AnsweredCount{0};
    std::atomic<bool> TestFinished{false};
    std::atomic<uint8_t> ProgressPercent{0};
    std::atomic<uint8_t> CurrentLanguage{0};

    // Start-up values.
    bool PortableMode = false;
    uint8_t PlatformIndex = 0;
    QString AppCaption;
    QString SuiteName, ProductName, AuthorUrl, FileVersionText, LegalCopyright;
    int32_t VersionMajor = 0, VersionMinor = 0, VersionRelease = 0, VersionBuild = 0;
    int64_t VersionNumber = 0; // as ParseVersionText gives it: 32 bits overflow past major 2147
    bool IsBetaVersion = false;
    TGuardedText TodayText;

    // Folders, each ending with '/'.
    QString ProgramFolder, DataFolder, WorkFolder, HistoryFolder, DocFolder, ResFolder;
    QString TempFolder, DownloadsFolder, DocumentsFolder;

    // Data files.
    QString NetLocalFilePath, IdStudFilePath, LangFilePath, ProRemoteFilePath;
    TGuardedText TestFilePath, AnswersFilePath, HistoryFilePath;
};

// The one record of the process.
TSharedState& Shared();

// Back to the values at start (tests use it between cases).
void ResetSharedState();

// The name the files of a test carry: a code of eight hexadecimal digits in capitals, any other code
// (the example tests') as it is.
QString TestFileStem(const QString& code);
// TestFilePath, AnswersFilePath and HistoryFilePath follow TestCode: call after setting it.
void RecomputeTestFilePaths();
