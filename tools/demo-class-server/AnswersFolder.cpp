/*
 * Keeps answer files for the demo class server in one folder under a byte budget. Open checks the
 * folder, making it when asked, and hands out a descriptor only for a directory owned by the user
 * running the server that neither group nor others may write. Begin reserves, under FLock, the
 * disk space a file would add and creates a hidden temporary beside its final name; the returned
 * TFile takes Write calls, and Commit syncs the data, renames the temporary over the name and
 * returns the reservation with the actual growth. On any failure, or when a TFile ends
 * uncommitted, Abandon deletes the temporary and returns its reservation. FUsed is counted by a
 * scan of the folder on first need and kept current by Release afterwards.
 */
#include "AnswersFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t Block = 4096;

// With the user name when the account database knows the uid, else only the number; a failed
// lookup, including one needing more than the 16384-byte buffer, gives the plain form.
std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

std::string Errno() {
    return std::strerror(errno);
}

// Only the permission and special bits, as four octal digits: a folder of mode 040775 gives
// "0775".
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// The folder's own state, read from the open folder itself so that what is checked is what is used.
std::optional<std::string> NotOwnFolder(const struct stat& st) {
    if (!S_ISDIR(st.st_mode))
        return std::string("a file is in the way of the folder");
    if (st.st_uid != ::geteuid())
        return "it belongs to " + UserName(st.st_uid) + ", not to " + UserName(::geteuid()) +
               " who runs the server; answers are kept only in a folder of your own";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others can write in it (mode " + Octal(st.st_mode) +
               "), so they could put links or files where answers go; take that right away (chmod go-w) or "
               "name a folder of your own";
    return std::nullopt;
}

bool Sync(int fd) {
    int r;
    do
        r = ::fdatasync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// What the files directly in the folder take, links and folders aside.
int64_t CountFolder(int folderFd) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a copy is listed
    // and folderFd stays open for the caller.
    const int listingFd = ::dup(folderFd);
    if (listingFd < 0)
        return 0;
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return 0;
    }
    int64_t total = 0;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat st {};
        // Links are not followed, so links and folders, "." and ".." included, add nothing;
        // leftover .part temporaries are regular files and do count.
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            total += DiskCost(st.st_size);
    }
    ::closedir(listing);
    return total;
}

// What the entry at name takes now: a regular file its cost, anything else (a link, nothing) 0.
int64_t CostAt(int folderFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return DiskCost(st.st_size);
    return 0;
}

} // namespace

// Rounds up to whole blocks, at least one even for an empty file: 0 and 4096 bytes cost 4096, 4097
// bytes cost 8192.
int64_t DiskCost(int64_t size) {
    return std::max<int64_t>(1, (size + Block - 1) / Block) * Block;
}

// Checks without making the folder: a folder that does not exist yet is no problem, since Open
// then returns -1 with an empty problem.
std::optional<std::string> TAnswersFolder::Problem() const {
    std::string problem;
    const int fd = Open(false, problem);
    if (fd >= 0)
        ::close(fd);
    return problem.empty() ? std::nullopt : std::optional<std::string>(problem);
}

// Returns an open descriptor of the folder, or -1; the problem text is empty on -1 only when the
// folder is missing and make is false.
int TAnswersFolder::Open(bool make, std::string& problem) const {
    problem.clear();
    struct stat link {};
    if (::lstat(FPath.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            problem = "cannot be looked at: " + Errno();
            return -1;
        }
        if (!make)
            return -1;
        // Made here, so it is ours, and nobody else may write in it whatever the umask.
        QDir().mkpath(QFileInfo(QFile::decodeName(FPath.c_str())).absolutePath());
        // EEXIST is accepted when something appeared at the path since the lstat; the lstat below
        // then sees what it is, and the checks that follow judge it.
        if (::mkdir(FPath.c_str(), 0755) != 0 && errno != EEXIST) {
            problem = "cannot make the folder: " + Errno();
            return -1;
        }
        if (::lstat(FPath.c_str(), &link) != 0) {
            problem = "cannot be looked at: " + Errno();
            return -1;
        }
    }
    // A link is followed only when the user running the server made it; anything else found here
    // must be the folder itself (O_NOFOLLOW: a link put in its place meanwhile is refused).
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (S_ISLNK(link.st_mode)) {
        if (link.st_uid != ::geteuid()) {
            problem = "it is a link made by " + UserName(link.st_uid) + ", not a folder of your own";
            return -1;
        }
    } else {
        flags |= O_NOFOLLOW;
    }
    const int fd = ::open(FPath.c_str(), flags);
    if (fd < 0) {
        problem = errno == ENOTDIR ? "a file is in the way of the folder" : "cannot be opened: " + Errno();
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = "cannot be looked at: " + Errno();
    } else if (const auto why = NotOwnFolder(st)) {
        problem = *why;
    }
    if (!problem.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Called with FLock held; the folder is scanned only the first time, after which Release keeps
// FUsed current.
int64_t TAnswersFolder::Counted(int folderFd) {
    if (!FUsed)
        FUsed = CountFolder(folderFd);
    return *FUsed;
}

// stored is the net change a commit made and is negative when a smaller file replaced a larger
// one; FUsed never drops below 0, and before the first count there is nothing to adjust, since
// that count will scan the folder.
void TAnswersFolder::Release(int64_t reserved, int64_t stored) {
    std::lock_guard l(FLock);
    FReserved -= reserved;
    if (FUsed)
        FUsed = std::max<int64_t>(0, *FUsed + stored);
}

TAnswersFolder::TFile TAnswersFolder::Begin(const std::string& name, int64_t size) {
    TFile file(*this);
    file.FName = name;
    file.FSize = size;
    std::string problem;
    {
        std::lock_guard l(FLock);
        file.FFolderFd = Open(true, problem);
        if (file.FFolderFd < 0) {
            problem = "--answers-dir " + FPath + ": " + problem;
        } else {
            // A file sent again replaces the earlier one: only the growth counts.
            const int64_t need = std::max<int64_t>(0, DiskCost(size) - CostAt(file.FFolderFd, name));
            const int64_t used = Counted(file.FFolderFd);
            if (used + FReserved + need > FBudget) {
                problem = "the answers folder would pass its budget of " + std::to_string(FBudget) +
                          " bytes (" + std::to_string(used) + " taken, " + std::to_string(FReserved) +
                          " promised to answers arriving; --answers-budget)";
            } else {
                FReserved += need;
                file.FReserved = need;
            }
        }
    }
    // Failed only after the lock is dropped, since Abandon may call Release, which takes FLock
    // itself.
    if (!problem.empty()) {
        file.Fail(problem);
        return file;
    }
    // A new name nobody holds, never a link: O_EXCL creates the file or fails.
    for (int attempt = 0; attempt < 16 && file.FFd < 0; ++attempt) {
        file.FTemporary =
            "." + name + "." + std::to_string(QRandomGenerator::global()->generate64()) + ".part";
        file.FFd = ::openat(file.FFolderFd, file.FTemporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.FFd < 0 && errno != EEXIST)
            break;
    }
    if (file.FFd < 0) {
        const std::string why = Errno();
        // Cleared so Abandon does not remove a file of that name that this TFile never made.
        file.FTemporary.clear();
        file.Fail("cannot make a new file in " + FPath + ": " + why);
    }
    return file;
}

// The moved-from file is left with no descriptors, no temporary and no reservation, so its
// destructor closes, removes and releases nothing.
TAnswersFolder::TFile::TFile(TFile&& other) noexcept
    : FFolder(other.FFolder), FName(std::move(other.FName)), FTemporary(std::exchange(other.FTemporary, {})),
      FProblem(std::move(other.FProblem)), FFolderFd(std::exchange(other.FFolderFd, -1)),
      FFd(std::exchange(other.FFd, -1)), FSize(other.FSize), FWritten(other.FWritten),
      FReserved(std::exchange(other.FReserved, 0)) {}

// After a successful Commit, Abandon finds nothing left to undo; the folder descriptor is closed
// last because Abandon uses it for unlinkat.
TAnswersFolder::TFile::~TFile() {
    Abandon();
    if (FFolderFd >= 0)
        ::close(FFolderFd);
}

// Each step empties what it undoes, so a second call does nothing; the reservation goes back with
// a stored growth of 0.
void TAnswersFolder::TFile::Abandon() {
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
    if (!FTemporary.empty())
        ::unlinkat(FFolderFd, std::exchange(FTemporary, {}).c_str(), 0);
    if (FReserved != 0)
        FFolder->Release(std::exchange(FReserved, 0), 0);
}

void TAnswersFolder::TFile::Fail(const std::string& why) {
    if (FProblem.empty())
        FProblem = why;
    Abandon();
}

// Loops because write may take only part of the data; an interrupted call is retried, while any
// other error or a zero count fails the file and stops further writes.
void TAnswersFolder::TFile::Write(const char* data, size_t size) {
    while (Ok() && size > 0) {
        const ssize_t n = ::write(FFd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail("cannot write in " + FFolder->Path() + ": " + Errno());
            return;
        }
        data += n;
        size -= size_t(n);
        FWritten += n;
    }
}

bool TAnswersFolder::TFile::Commit() {
    if (!Ok())
        return false;
    // Exactly the announced size: 4999 bytes when 5000 were announced fail, and so do 5001.
    if (FWritten != FSize) {
        Fail("the file is not whole");
        return false;
    }
    // The student's work: on the disk before RECANSW says it arrived.
    if (!Sync(FFd) || ::close(std::exchange(FFd, -1)) != 0) {
        Fail("cannot write in " + FFolder->Path() + ": " + Errno());
        return false;
    }
    int64_t stored = 0;
    bool renamed;
    std::string why;
    {
        std::lock_guard l(FFolder->FLock);
        // Measured under the lock right before the rename, so stored reflects what the rename
        // displaced: a 5000-byte file over a 10000-byte one stores 8192 - 12288 = -4096.
        const int64_t replaced = CostAt(FFolderFd, FName);
        // rename() replaces whatever entry holds the name, a link included, and never follows it.
        renamed = ::renameat(FFolderFd, FTemporary.c_str(), FFolderFd, FName.c_str()) == 0;
        if (renamed)
            stored = DiskCost(FSize) - replaced;
        else
            why = Errno();
    }
    if (!renamed) {
        Fail("cannot put the file in place in " + FFolder->Path() + ": " + why);
        return false;
    }
    FTemporary.clear();
    FFolder->Release(std::exchange(FReserved, 0), stored);
    Sync(FFolderFd); // the new name survives a power cut too; some filesystems cannot say so
    return true;
}
