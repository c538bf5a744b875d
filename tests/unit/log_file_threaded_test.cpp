// The log for the school's IT: one whole line per event from any thread, turned over at its cap
// with one old copy, no name or identity in it, and never a reason for a save to fail or hang,
// whatever lies where the log should be.
#include "TestSupport.h"

#include "base/ClientLog.h"
#include "base/SharedState.h"
#include "run/AnswersFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

const QRegularExpression LineForm(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ [a-z]+: [^\\n]+$"));

QStringList LinesOf(const QString& path) {
    return QString::fromUtf8(ReadWholeFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString LogFolder() { return QFileInfo(ClientLogPath()).absolutePath(); }

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The number a test line carries after "n", or -1.
int NumberOf(const QString& line) {
    const auto m = QRegularExpression(QStringLiteral(" n(\\d+) ")).match(line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST(ClientLog, TurnsOverAtItsCapKeepingOneOldCopy) {
    TTestFolders folders;
    const QString path = ClientLogPath();
    ASSERT_FALSE(path.isEmpty());
    const QString filler(500, QLatin1Char('x'));
    int written = 0;
    int turns = 0;
    qint64 lastSize = 0;
    while (turns < 2 && written < 20000) {
        LogClientEvent(QStringLiteral("test"), QStringLiteral("n%1 ").arg(written) + filler);
        ++written;
        const qint64 size = QFileInfo(path).size();
        ASSERT_LE(size, ClientLogCapBytes);
        if (size < lastSize)
            ++turns;
        lastSize = size;
    }
    ASSERT_EQ(turns, 2);
    EXPECT_EQ(Entries(LogFolder()), QStringList({QStringLiteral("client.log"), QStringLiteral("client.log.1")}));

    // The old copy is the last full log, the log goes on from where it ended; no line is cut.
    const QStringList old = LinesOf(path + QStringLiteral(".1"));
    const QStringList now = LinesOf(path);
    ASSERT_FALSE(old.isEmpty());
    ASSERT_FALSE(now.isEmpty());
    EXPECT_GT(QFileInfo(path + QStringLiteral(".1")).size(), ClientLogCapBytes - 1024);
    for (const QStringList* lines : {&old, &now}) {
        for (qsizetype i = 0; i < lines->size(); ++i) {
            ASSERT_TRUE(LineForm.match(lines->at(i)).hasMatch()) << lines->at(i).left(80).toStdString();
            if (i > 0) {
                ASSERT_EQ(NumberOf(lines->at(i)), NumberOf(lines->at(i - 1)) + 1);
            }
        }
    }
    EXPECT_EQ(NumberOf(now.first()), NumberOf(old.last()) + 1);
    EXPECT_EQ(NumberOf(now.last()), written - 1);
}

TEST(ClientLog, LinesFromSeveralThreadsAcrossATurnOverAreAllKept) {
    // Threads that find the log full at the same moment must turn it over once, not each in turn
    // (the second would throw the full copy away). The moment is short: tried a few times.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        TTestFolders folders;
        const QString path = ClientLogPath();
        // A log a few lines short of its cap, so that the threads turn it over together.
        const QByteArray line = QByteArray(100, 'o') + '\n';
        QByteArray full;
        while (full.size() + line.size() <= ClientLogCapBytes - 2000)
            full += line;
        ASSERT_TRUE(QDir().mkpath(LogFolder()));
        ASSERT_TRUE(WriteWholeFile(path, full));
        const int oldLines = int(full.size() / line.size());

        constexpr int Threads = 8, Each = 40;
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([t] {
                for (int k = 0; k < Each; ++k)
                    LogClientEvent(QStringLiteral("test"),
                                   QStringLiteral("t%1 n%2 ").arg(t).arg(k) + QString(100, u'y'));
            });
        for (std::thread& w : workers)
            w.join();

        std::set<QString> seen;
        int plain = 0;
        for (const QString& file : {QString(path + QStringLiteral(".1")), path})
            for (const QString& l : LinesOf(file)) {
                if (l == QString::fromLatin1(line.trimmed())) {
                    ++plain;
                    continue;
                }
                ASSERT_TRUE(LineForm.match(l).hasMatch()) << l.left(80).toStdString();
                EXPECT_TRUE(seen.insert(l.section(QLatin1Char(' '), 2, 3)).second) << l.left(80).toStdString();
            }
        ASSERT_EQ(plain, oldLines);
        ASSERT_EQ(int(seen.size()), Threads * Each);
    }
}

TEST(ClientLog, NeverHoldsTheStudentsNameOrTheWorkstationsIdentity) {
    TTestFolders folders; // identity AB12CD34
    Shared().CandidateName.set(QStringLiteral("ROSSI MARIA LUISA"));
    const QString home = QDir::homePath();
    const struct {
        QString text;
        const char* mask;
    } cases[] = {
        {QStringLiteral("the name as typed: Rossi Maria Luisa."), "[name]"},
        {QStringLiteral("one part of it: luisa"), "[name]"},
        {QStringLiteral("another: MARIA"), "[name]"},
        {QStringLiteral("the identity ab12cd34"), "[id]"},
        {home + QStringLiteral("/x/y.qvry"), "~/x/y.qvry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        LogClientEvent(QStringLiteral("test"), c.text);
        const QStringList lines = LinesOf(ClientLogPath());
        ASSERT_FALSE(lines.isEmpty());
        const QString last = lines.last();
        EXPECT_TRUE(last.contains(QLatin1String(c.mask))) << last.toStdString();
        for (const char* secret : {"rossi", "maria", "luisa", "ab12cd34"})
            EXPECT_FALSE(last.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret;
        EXPECT_FALSE(last.contains(home)) << last.toStdString();
    }
}

TEST(ClientLog, AnEventIsOneLineWhateverItsText) {
    TTestFolders folders;
    LogClientEvent(QStringLiteral("test"),
                   QStringLiteral("a\nb\rc") + QChar(0x0085) + QStringLiteral("d") + QChar(0x202E) +
                       QStringLiteral("e") + QChar(0x2028) + QStringLiteral("f") + QString(2000, u'z'));
    const QStringList lines = LinesOf(ClientLogPath());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QLatin1String("a\\u000Ab\\u000Dc\\u0085d\\u202Ee\\u2028f"))) << lines[0].left(90).toStdString();
    EXPECT_LT(lines[0].size(), 2000);
}

// Whatever lies where the log goes, a refused save still answers at once and a good one still works,
// and nothing outside the data folder is written through a link.
TEST(ClientLog, ALogThatCannotBeWrittenDoesNotStopASave) {
    const struct {
        const char* name;
        std::function<bool(const QString& logFolder, const QString& outsideFile)> plant;
    } cases[] = {
        {"a file in the log folder's place",
         [](const QString& folder, const QString&) { return WriteWholeFile(folder, "not a folder"); }},
        {"a folder in the log file's place",
         [](const QString& folder, const QString&) { return QDir().mkpath(folder + QStringLiteral("/client.log")); }},
        {"the log folder a link to a folder outside",
         [](const QString& folder, const QString& outside) {
             return QFile::link(QFileInfo(outside).absolutePath(), folder);
         }},
        {"the log file a link to a file outside",
         [](const QString& folder, const QString& outside) {
             return QDir().mkpath(folder) && QFile::link(outside, folder + QStringLiteral("/client.log"));
         }},
        {"the log file a hard link to a file outside",
         [](const QString& folder, const QString& outside) {
             return QDir().mkpath(folder) &&
                    ::link(QFile::encodeName(outside).constData(),
                           QFile::encodeName(folder + QStringLiteral("/client.log")).constData()) == 0;
         }},
        {"the log file a pipe nobody reads",
         [](const QString& folder, const QString&) {
             return QDir().mkpath(folder) &&
                    ::mkfifo(QFile::encodeName(folder + QStringLiteral("/client.log")).constData(), 0600) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestFolders folders;
        // Outside the data folder, on the same filesystem (a hard link needs that).
        const QString outsideFolder = folders.root() + QStringLiteral("outside/");
        const QString outside = outsideFolder + QStringLiteral("file");
        ASSERT_TRUE(QDir().mkpath(outsideFolder));
        ASSERT_TRUE(WriteWholeFile(outside, "outside\n"));
        const QString logFolder = LogFolder();
        ASSERT_TRUE(c.plant(logFolder, outside));

        auto model = std::make_unique<TTestModel>();
        const QString good = Shared().WorkFolder + QStringLiteral("0A1B2C3D.qvry");
        auto saves = std::async(std::launch::async, [&] {
            const bool refused = !SaveAnswersFile(good + QStringLiteral("/inside.qvry"), {}, *model);
            return refused && SaveAnswersFile(good, {}, *model);
        });
        if (saves.wait_for(std::chrono::milliseconds(HangMs)) != std::future_status::ready) {
            // Stuck opening the pipe: a reader lets it go, so the test can end.
            ::close(::open(QFile::encodeName(logFolder + QStringLiteral("/client.log")).constData(),
                           O_RDONLY | O_NONBLOCK));
            ADD_FAILURE() << "the save waited for the log";
        }
        EXPECT_TRUE(saves.get());
        EXPECT_EQ(QFileInfo(good).size(), EmptyAnswersFileSize);
        EXPECT_EQ(ReadWholeFile(outside), QByteArray("outside\n"));
        EXPECT_EQ(Entries(outsideFolder), QStringList{QStringLiteral("file")});
    }
}
