#include "Startup.h"

#include "base/TextRules.h"

#include "BuildInfo.h"
#include "base/ClientLog.h"
#include "base/Descriptor.h"
#include "base/PrivateFiles.h"
#include "base/ProgramRandom.h"
#include "base/SharedState.h"
#include "content/TestModel.h"
#include "service/Texts.h"
#include "settings/Settings.h"
#include "settings/SettingsFiles.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString WithSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// Seams into subsystems that start-up drives; each is set by the subsystem that owns it.
TStartupHooks& Hooks() {
    static TStartupHooks hooks;
    return hooks;
}

} // namespace

TStartupHooks& StartupHooks() { return Hooks(); }

QString ReadVersionString(const QString& key) {
    if (key == QLatin1String("SuiteName"))
        return QString::fromUtf8(BuildInfo::SuiteName);
    if (key == QLatin1String("ProductName"))
        return QString::fromUtf8(BuildInfo::ProductName);
    if (key == QLatin1String("FileVersion"))
        return QString::fromUtf8(BuildInfo::FileVersion);
    if (key == QLatin1String("AuthorURL"))
        return QString::fromUtf8(BuildInfo::AuthorURL);
    if (key == QLatin1String("LegalCopyright"))
        return QString::fromUtf8(BuildInfo::LegalCopyright);
    return {};
}

void BuildWorkFolders(const QString& folderName, const QString& executablePath, bool portable) {
    TSharedState& s = Shared();
    s.ProgramFolder = WithSlash(QFileInfo(executablePath).absolutePath());
    if (portable) {
        s.DataFolder = s.ProgramFolder + QStringLiteral("Data/") + folderName + QLatin1Char('/');
    } else {
        // The per-user application data of this desktop (the roaming folder on Windows).
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        s.DataFolder = WithSlash(base) + folderName + QLatin1Char('/');
    }
    s.HistoryFolder = s.DataFolder + QStringLiteral("History/");
    s.WorkFolder = s.DataFolder + QStringLiteral("Work/");
    // The student's answers, histories and identity live here: readable by this user alone. The
    // folders above them (the desktop's data folder, the program's) are made as usual, not narrowed.
    QStringList privateFolders;
    if (portable)
        privateFolders.append(s.ProgramFolder + QStringLiteral("Data/"));
    privateFolders.append({s.DataFolder, s.HistoryFolder, s.WorkFolder});
    QDir dir;
    dir.mkpath(QFileInfo(QDir::cleanPath(privateFolders.first())).absolutePath());
    for (const QString& folder : privateFolders) {
        const QString problem = MakePrivateFolder(folder);
        if (!problem.isEmpty())
            LogClientEvent(QStringLiteral("folders"), QDir::toNativeSeparators(folder) + QLatin1Char(' ') + problem);
    }
    s.DocFolder = s.ProgramFolder + QStringLiteral("Doc/");
    dir.mkpath(s.DocFolder);
    s.ResFolder = s.ProgramFolder + QStringLiteral("Res/");
    dir.mkpath(s.ResFolder);
}

bool ReadPortableSwitch(const QString& currentDir) {
    const QString path = WithSlash(currentDir) + QStringLiteral("CL_Conf.inf");
    if (!QFile::exists(path))
        return false;
    const auto line = ReadFirstLine(path);
    return line && *line == QLatin1String("1");
}

bool IsAnotherInstanceRunning(const QString& executableName, const QStringList& processNames) {
    QStringList names = processNames;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(executableName, Qt::CaseInsensitive) == 0) {
            names.removeAt(i); // the first one stands for this process
            break;
        }
    }
    for (const QString& n : names)
        if (n.compare(executableName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<uint> RealUserInProcessStatus(QByteArrayView status) {
    // "Uid:" then the real, effective, saved and file-system users, separated by tabs.
    qsizetype at = status.startsWith("Uid:") ? 0 : status.indexOf("\nUid:");
    if (at < 0)
        return std::nullopt;
    at += status.startsWith("Uid:") ? 4 : 5;
    while (at < status.size() && (status[at] == '\t' || status[at] == ' '))
        ++at;
    quint64 user = 0;
    qsizetype digits = 0;
    for (; at < status.size() && status[at] >= '0' && status[at] <= '9'; ++at, ++digits) {
        user = user * 10 + quint64(status[at] - '0');
        if (user >= quint64(uid_t(-1)))
            return std::nullopt; // -1 is no user; beyond it is no number the kernel writes
    }
    const bool ended = at == status.size() || status[at] == '\t' || status[at] == ' ' || status[at] == '\n';
    if (digits == 0 || !ended)
        return std::nullopt;
    return uint(user);
}

namespace {

// The real user of a running process; nothing when its status cannot be read (it ended, or this
// machine hides it).
std::optional<uint> ProcessRealUser(const QByteArray& processFolder) {
    const QByteArray path = processFolder + "status";
    const TDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    // The user lines come in the first few hundred bytes; a page is more than they need.
    char buffer[4096];
    ssize_t n;
    do
        n = ::read(fd.get(), buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return std::nullopt;
    return RealUserInProcessStatus(QByteArrayView(buffer, n));
}

} // namespace

QStringList RunningProcessNames(uint realUser) {
    // Linux: the process table under /proc, in ascending process number.
    QStringList names;
    QDir proc(QStringLiteral("/proc"));
    QList<qint64> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QString base = QStringLiteral("/proc/%1/").arg(pid);
        // Another user's processes are not this student's clients, whatever their name.
        if (ProcessRealUser(QFile::encodeName(base)) != realUser)
            continue;
        QString name = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("exe"))).fileName();
        if (name.isEmpty()) {
            QFile comm(base + QStringLiteral("comm"));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromUtf8(comm.readAll()).trimmed();
        }
        if (name.endsWith(QLatin1String(" (deleted)")))
            name.chop(10);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QStringList RunningProcessNames() { return RunningProcessNames(uint(::getuid())); }

bool IsAnotherInstanceRunning(const QString& executableName) {
    return IsAnotherInstanceRunning(executableName, RunningProcessNames());
}

QString ExecutableNameForPlatform() {
    // Index 0 is the Windows build; this build has its own entry.
    static const QString kNames[] = {QStringLiteral("QorvClient.exe"), QStringLiteral("QorvClient")};
    return kNames[Shared().PlatformIndex < 2 ? Shared().PlatformIndex : 0];
}

void InitializeProgram(const QString& executablePath) {
    static bool done = false;
    if (done)
        return;
    done = true;
    TSharedState& s = Shared();
    s.PlatformIndex = 1;
    s.PortableMode = ReadPortableSwitch(QDir::currentPath());
    s.SuiteName = ReadVersionString(QStringLiteral("SuiteName"));
    s.ProductName = ReadVersionString(QStringLiteral("ProductName"));
    s.AuthorUrl = ReadVersionString(QStringLiteral("AuthorURL"));
    s.LegalCopyright = ReadVersionString(QStringLiteral("LegalCopyright"));
    s.AppCaption = s.SuiteName + QLatin1Char(' ') + s.ProductName;
    if (Hooks().InstallDefaultFont)
        Hooks().InstallDefaultFont();
    s.TempFolder = WithSlash(QDir::tempPath());
    s.DownloadsFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    s.DocumentsFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    BuildWorkFolders(s.SuiteName + QStringLiteral(" CL"), executablePath, s.PortableMode);
    LoadSettings(s.ProgramFolder);
    s.FileVersionText = ReadVersionString(QStringLiteral("FileVersion"));
    const TVersionParse v = ParseVersionText(s.FileVersionText);
    s.VersionMajor = v.major;
    s.VersionMinor = v.minor;
    s.VersionRelease = v.release;
    s.VersionBuild = v.build;
    s.VersionNumber = v.ok ? v.number : 0;
    s.IsBetaVersion = s.VersionBuild != 0;
    if (Hooks().ComputeUpdateNames)
        Hooks().ComputeUpdateNames();
    s.NetLocalFilePath = s.DataFolder + QStringLiteral("TavrinCL_NetLocal.inf");
    s.LangFilePath = s.DataFolder + QStringLiteral("TavrinCL_Lang.inf");
    s.ProRemoteFilePath = s.DataFolder + QStringLiteral("TavrinCL_ProRemote.inf");
    s.IdStudFilePath = s.DataFolder + QStringLiteral("TavrinCL_IDStud.inf");
    ResetTestModel();
    s.TodayText.set(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    s.CurrentLanguage = uint8_t(ReadLanguageFile());
    LoadLanguageTexts(s.CurrentLanguage);
    SeedProgramRandomFromClock();
    s.ClosingAllowed = false;
    s.IsConnected = false;
    CopyExampleTests();
}

void CopyExampleTests() {
    const TSharedState& s = Shared();
    for (const char* name : {"prova_en", "prova_it", "prova_pt"}) {
        const QString file = QString::fromLatin1(name) + QStringLiteral(".qvty");
        const QString target = s.WorkFolder + file;
        if (QFile::exists(target))
            continue; // never overwrite: the student's copy stays as it is
        // The copy would take the permissions of the shipped file, readable by every account.
        if (QFile::copy(s.ProgramFolder + file, target))
            QFile::setPermissions(target, PrivateFilePermissions);
    }
}
