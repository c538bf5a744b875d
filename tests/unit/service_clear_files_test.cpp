// Deleting the files of a folder of the program: what goes, what stays, and which folders are refused.
#include "TestSupport.h"
#include "base/SharedState.h"
#include "service/ClearFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The link is made with QFile::link after an empty folder at that path has been removed. This is
// how the fixture's data/Work or data/History can itself become a link.
struct TLink {
    const char* Path;   // the link, under the test root; an empty folder there gives way to it
    const char* Target; // what it points to, under the test root
};

// One row of the table that drives DeletesOnlyTheFilesOfTheProgramsFolders. Result is what
// DeleteFilesIn must return. Gone and Kept are checked with Exists, so a link counts as present
// even when its target is missing.
struct TClearCase {
    const char* Name;
    std::vector<const char*> Files; // created with some content; paths ending in '/' are folders
    std::vector<TLink> Links;
    const char* Folder; // handed to DeleteFilesIn, under the test root
    bool Result;
    std::vector<const char*> Gone; // no entry at all, not even a dangling link
    std::vector<const char*> Kept;
};

// The program's folders as the fixture lays them out: data/, data/Work/, data/History/.
const TClearCase ClearCases[] = {
    {"the files directly in the work folder go",
     {"data/Work/1A2B3C4D.qvty", "data/Work/1A2B3C4D.qvry", "data/Work/.hidden", "data/History/1A2B3C4D.qvhy"},
     {},
     "data/Work",
     true,
     {"data/Work/1A2B3C4D.qvty", "data/Work/1A2B3C4D.qvry", "data/Work/.hidden"},
     {"data/History/1A2B3C4D.qvhy", "data/Work"}},
    {"sub-folders and their files stay",
     {"data/Work/a.qvty", "data/Work/sub/", "data/Work/sub/b.qvty", "data/Work/sub/deeper/c.qvry"},
     {},
     "data/Work",
     true,
     {"data/Work/a.qvty"},
     {"data/Work/sub", "data/Work/sub/b.qvty", "data/Work/sub/deeper/c.qvry"}},
    {"a link to a file outside goes as a link, its target stays",
     {"outside/precious.txt"},
     {{"data/Work/link.qvty", "outside/precious.txt"}},
     "data/Work",
     true,
     {"data/Work/link.qvty"},
     {"outside/precious.txt"}},
    {"a link to a folder outside is not followed",
     {"outside/dir/precious.txt", "outside/dir/inner/more.txt"},
     {{"data/Work/dirlink", "outside/dir"}},
     "data/Work",
     true,
     {"data/Work/dirlink"},
     {"outside/dir", "outside/dir/precious.txt", "outside/dir/inner/more.txt"}},
    {"a dangling link goes",
     {},
     {{"data/Work/dangling", "outside/nothing-here"}},
     "data/Work",
     true,
     {"data/Work/dangling"},
     {}},
    {"a folder outside the program's folders is refused",
     {"outside/precious.txt"},
     {},
     "outside",
     false,
     {},
     {"outside/precious.txt"}},
    {"a path that climbs out of the work folder is refused",
     {"outside/precious.txt"},
     {},
     "data/Work/../../outside",
     false,
     {},
     {"outside/precious.txt"}},
    {"a link inside the work folder to a folder outside is refused as a folder to clear",
     {"outside/dir/precious.txt"},
     {{"data/Work/dirlink", "outside/dir"}},
     "data/Work/dirlink",
     false,
     {},
     {"outside/dir/precious.txt", "data/Work/dirlink"}},
    {"a work folder that is a link to a folder outside is not cleared",
     {"outside/dir/precious.txt", "outside/dir/.hidden"},
     {{"data/Work", "outside/dir"}},
     "data/Work/", // as the program names it
     false,
     {},
     {"outside/dir/precious.txt", "outside/dir/.hidden", "data/Work"}},
    {"... named without the trailing separator",
     {"outside/dir/precious.txt"},
     {{"data/Work", "outside/dir"}},
     "data/Work",
     false,
     {},
     {"outside/dir/precious.txt", "data/Work"}},
    {"a history folder that is a link to the work folder is not cleared either",
     {"data/Work/1A2B3C4D.qvry"},
     {{"data/History", "data/Work"}},
     "data/History/",
     false,
     {},
     {"data/Work/1A2B3C4D.qvry", "data/History"}},
    {"the history folder is the program's own",
     {"data/History/old.qvhy"},
     {},
     "data/History",
     true,
     {"data/History/old.qvhy"},
     {"data/History"}},
    {"a missing folder",
     {},
     {},
     "data/Work/none",
     false,
     {},
     {}},
};

// An entry, links included, without following them.
bool Exists(const QString& path) {
    // QFileInfo::exists follows links and reports a dangling link as missing. isSymLink also
    // catches such a link, so Gone really means no entry is left.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The fixture's tree is used by the tests that need only one tree. The table test makes its own
// tree for each case.
class TClearFilesTest : public ::testing::Test {
protected:
    TTestFolders FFolders;
};

TEST_F(TClearFilesTest, DeletesOnlyTheFilesOfTheProgramsFolders) {
    for (const TClearCase& c : ClearCases) {
        SCOPED_TRACE(c.Name);
        // Each case deletes files and replaces folders with links, so reusing one tree would let
        // one case change what the next one sees.
        TTestFolders folders; // a fresh tree per case
        const QString root = folders.root();
        for (const char* f : c.Files) {
            const QString path = root + QString::fromUtf8(f);
            // A path ending in '/' asks for a folder only, created with mkpath, and no file is
            // written.
            if (path.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(path));
                continue;
            }
            // The parent folders are made first, since WriteWholeFile is only handed the file
            // path.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            ASSERT_TRUE(WriteWholeFile(path, QByteArray("content of ") + f));
        }
        for (const TLink& l : c.Links) {
            const QString path = root + QString::fromUtf8(l.Path);
            // rmdir removes only an empty folder and quietly does nothing otherwise. If something
            // non-empty is still in the way, QFile::link fails and the case stops at the assert.
            QDir().rmdir(path);
            ASSERT_TRUE(QFile::link(root + QString::fromUtf8(l.Target), path));
        }

        // This is the one-argument form. The table shows it accepts only data, data/Work and
        // data/History themselves, and only when they are not links that lead elsewhere.
        EXPECT_EQ(DeleteFilesIn(root + QString::fromUtf8(c.Folder)), c.Result);

        for (const char* g : c.Gone)
            EXPECT_FALSE(Exists(root + QString::fromUtf8(g))) << g;
        for (const char* k : c.Kept)
            EXPECT_TRUE(Exists(root + QString::fromUtf8(k))) << k;
        // Each created file that still exists must keep its "content of <path>" text byte for
        // byte. This shows that a refused or partial clear never rewrote a file.
        for (const char* f : c.Files) {
            const QString path = root + QString::fromUtf8(f);
            // What stays is untouched.
            if (Exists(path) && !path.endsWith(QLatin1Char('/')) && QFileInfo(path).isFile()) {
                EXPECT_EQ(ReadWholeFile(path), QByteArray("content of ") + f) << f;
            }
        }
    }
}

// This is the two-argument form, where the caller names the allowed roots. The "oth" row shows
// that a root which is only a text prefix of the folder name does not allow it.
TEST_F(TClearFilesTest, AllowedFoldersDecideWhatCanBeCleared) {
    const QString root = FFolders.root();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("other")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("oth")));
    struct {
        const char* Name;
        QStringList Roots;
        bool Result;
    } const cases[] = {
        {"no allowed folder", {}, false},
        {"only unset folders", {QString(), QStringLiteral("   ")}, false},
        {"the folder itself", {root + QStringLiteral("other")}, true},
        {"its parent, written with a trailing slash", {root}, true},
        {"a sibling", {root + QStringLiteral("data")}, false},
        {"a sibling whose name it begins with", {root + QStringLiteral("oth")}, false},
        {"a missing folder", {root + QStringLiteral("missing")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = root + QStringLiteral("other/f.txt");
        // The file is written again on each pass, because any case that succeeds deletes it.
        ASSERT_TRUE(WriteWholeFile(file, "x"));
        EXPECT_EQ(DeleteFilesIn(root + QStringLiteral("other"), c.Roots), c.Result);
        // The file must be gone exactly when the call reports success, and untouched when it is
        // refused.
        EXPECT_EQ(QFileInfo::exists(file), !c.Result);
    }
}

TEST_F(TClearFilesTest, TheProgramsFoldersAreDataWorkAndHistory) {
    const TSharedState& s = Shared();
    // The order matters, since the comparison is between whole lists.
    EXPECT_EQ(ProgramOwnFolders(), (QStringList{s.DataFolder, s.WorkFolder, s.HistoryFolder}));
}

TEST_F(TClearFilesTest, TheMakersAddressGoesToTheShellTrimmed) {
    struct {
        QString Given, Opened;
    } const cases[] = {
        {QStringLiteral("https://www.example.org/"), QStringLiteral("https://www.example.org/")},
        {QStringLiteral("  https://www.example.org/zentiqa \t"), QStringLiteral("https://www.example.org/zentiqa")},
        {QString(), QString()},
    };
    QStringList opened;
    // SetShellOpener returns the opener it replaces. The lambda records each string instead of
    // opening anything.
    const TShellOpener previous = SetShellOpener([&opened](const QString& a) { opened << a; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given.toStdString());
        opened.clear();
        OpenAuthorUrl(c.Given);
        // Even an empty address reaches the opener once, as an empty string, after trimming.
        EXPECT_EQ(opened, QStringList{c.Opened});
    }
    // Puts back the opener that was in place before, so later tests do not keep calling into this
    // test's local list.
    SetShellOpener(previous);
}

} // namespace
