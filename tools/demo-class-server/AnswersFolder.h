// The folder the answers files go into. The server is often started in a shared place (a class
// folder, /tmp), so the folder is used only while it belongs to the user running the server and
// nobody else can write in it; each file is written under a new name and renamed over its target,
// so a link planted at the target is replaced, never written through; and the files in the folder
// stay within a disk budget, whatever ids the clients make up.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// A file's share of the budget: its size in whole 4 KiB blocks, at least one (an empty file takes
// an entry on the disk too, so many empty answers files still fill the budget).
int64_t DiskCost(int64_t size);

class TAnswersFolder {
public:
    TAnswersFolder(std::string path, int64_t budget) : FPath(std::move(path)), FBudget(budget) {}
    const std::string& Path() const { return FPath; }
    int64_t Budget() const { return FBudget; }

    // Why the folder as it stands cannot take answers; nothing when it can, or when it does not exist
    // yet (it is made with the first answers).
    std::optional<std::string> Problem() const;

    // One answers file on its way: bytes go to a new file beside the target, which replaces the
    // target only on Commit(). Dropped without Commit(), it leaves nothing behind.
    class TFile {
    public:
        TFile(TFile&& other) noexcept;
        TFile& operator=(TFile&&) = delete;
        TFile(const TFile&) = delete;
        ~TFile();
        // False once the file cannot be stored; Problem() says why.
        bool Ok() const { return FProblem.empty(); }
        const std::string& Problem() const { return FProblem; }
        void Write(const char* data, size_t size);
        bool Commit();

    private:
        friend class TAnswersFolder;
        explicit TFile(TAnswersFolder& folder) : FFolder(&folder) {}
        void Fail(const std::string& why);
        void Abandon();

        TAnswersFolder* FFolder;
        std::string FName, FTemporary, FProblem;
        int FFolderFd = -1, FFd = -1;
        int64_t FSize = 0, FWritten = 0, FReserved = 0;
    };

    // Starts an answers file of size bytes named name in the folder, making the folder if needed;
    // refused (not Ok) when the folder cannot be used or the file would pass the budget.
    TFile Begin(const std::string& name, int64_t size);

private:
    // The folder opened for use, or -1 with the reason; absent (-1, no reason) only when !make.
    int Open(bool make, std::string& problem) const;
    int64_t Counted(int folderFd);
    void Release(int64_t reserved, int64_t stored);

    const std::string FPath;
    const int64_t FBudget;
    std::mutex FLock;
    std::optional<int64_t> FUsed; // counted when the folder is first used, then kept up to date
    int64_t FReserved = 0;        // promised to files still arriving
};
