// Start-up benchmark: time from process start to the access screen shown, and peak memory there,
// for the real client and, in the same run, for a bare Qt Widgets window of the same size.
//
//   bench_startup [rounds] [instruction rounds]
//                                 runs both, alternating, and prints medians and ratios; with instruction
//                                 rounds, also runs each that many times under callgrind for a row of
//                                 instruction counts to the shown window
//   bench_startup --callgrind     runs each once under valgrind's callgrind and prints instruction counts
//   bench_startup --baseline      (internal) the bare window, started as a child
//
// Both children print a "shown" line once their window has been painted and exit (the client does so
// when QORV_EXIT_WHEN_SHOWN is set); the time is taken here, from fork to that line, the same way for
// both. Peak memory is the child's maxrss. Wall times on a shared machine are noisy; instruction counts
// are not, so --callgrind is the measure to compare changes with. Its counts stop where each child asks
// its event loop to exit (just after the first paint); the whole-process count includes the teardown.
//
// The client refuses to start while another copy of it runs on the machine (a developer's, another
// test run's), so the benchmark runs itself again as the first process of a PID namespace of its own,
// with its own /proc, where the machine allows one: the copies it starts then see only each other.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Set in the copy of the benchmark that runs inside its own PID namespace.
constexpr const char* IsolatedMark = "QORV_BENCH_ISOLATED";

std::vector<std::string> IsolationCommand() {
    return {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
}

int RunAndWait(std::vector<std::string> args, bool quiet) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A benchmark stopped from outside takes its namespace (and the clients in it) down with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (quiet) {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) {
                dup2(devNull, 1);
                dup2(devNull, 2);
            }
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs this benchmark again inside a PID namespace of its own and gives its exit code; -1 where the
// machine allows no such namespace (it needs root), and the benchmark then runs as it is.
int RunIsolated(int argc, char** argv) {
    if (getenv(IsolatedMark))
        return -1;
    std::vector<std::string> probe = IsolationCommand();
    probe.push_back("true");
    if (RunAndWait(probe, true) != 0)
        return -1;
    setenv(IsolatedMark, "1", 1);
    std::vector<std::string> again = IsolationCommand();
    again.insert(again.end(), argv, argv + argc);
    return RunAndWait(again, false);
}

class TShownReporter : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !FDone) {
            FDone = true;
            QTimer::singleShot(0, [] {
                std::printf("shown\n");
                std::fflush(stdout);
                QCoreApplication::exit(0); // as the client does: --callgrind counts up to this call
            });
        }
        return QObject::eventFilter(o, e);
    }
    bool FDone = false;
};

int RunBaseline(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans"), 12));
    QWidget w;
    w.resize(1000, 700);
    auto* layout = new QVBoxLayout(&w);
    for (int i = 0; i < 8; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Label %1").arg(i)));
    layout->addWidget(new QPushButton(QStringLiteral("Button")));
    TShownReporter reporter;
    w.installEventFilter(&reporter);
    w.show();
    return app.exec();
}

struct TSample {
    double shownMs = -1;
    long maxRssKb = 0;
};

TSample RunChild(const std::vector<std::string>& args, bool client) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        if (client)
            setenv("QORV_EXIT_WHEN_SHOWN", "1", 1);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    double shownAt = -1;
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) {
        out.append(buf, size_t(n));
        if (shownAt < 0 && out.find("shown") != std::string::npos) {
            timespec t1{};
            clock_gettime(CLOCK_MONOTONIC, &t1);
            shownAt = (t1.tv_sec - t0.tv_sec) * 1000.0 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
        }
    }
    close(pipeFd[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    TSample s;
    s.shownMs = shownAt;
    s.maxRssKb = ru.ru_maxrss;
    return s;
}

// The "totals:" line of a callgrind output file, or -1.
long long CallgrindTotal(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0)
            return std::atoll(line.c_str() + 7);
    }
    return -1;
}

struct TInstructions {
    long long toShown = -1; // up to the child's exit request
    long long total = -1;   // the whole process
};

// One run of a child under callgrind. The profile is dumped when the child asks its loop to exit, so
// the first part counts the start up to the shown window and the second the teardown.
TInstructions RunUnderCallgrind(const std::string& folder, const std::string& tag,
                                const std::vector<std::string>& args, bool client) {
    const std::string out = folder + "/" + tag + ".cg";
    std::vector<std::string> all = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                                    "--dump-before=QCoreApplication::exit*"};
    // The client is told to leave once shown; env sets that before valgrind starts.
    if (client)
        all.insert(all.begin(), {"env", "QORV_EXIT_WHEN_SHOWN=1"});
    all.insert(all.end(), args.begin(), args.end());
    TInstructions r;
    if (RunAndWait(all, true) != 0)
        return r;
    const long long before = CallgrindTotal(out + ".1");
    const long long after = CallgrindTotal(out);
    if (before >= 0 && after >= 0) {
        r.toShown = before;
        r.total = before + after;
    }
    return r;
}

int RunCallgrind(const char* self, const std::string& folder) {
    RunChild({QORV_CLIENT_PATH}, true); // first start writes the data files; not counted
    const TInstructions c = RunUnderCallgrind(folder, "client", {QORV_CLIENT_PATH}, true);
    const TInstructions b = RunUnderCallgrind(folder, "baseline", {self, "--baseline"}, false);
    if (c.toShown < 0 || b.toShown < 0) {
        std::fprintf(stderr, "callgrind did not complete (is valgrind installed?)\n");
        return 1;
    }
    std::printf("platform %s, callgrind instruction counts (Ir)\n", getenv("QT_QPA_PLATFORM"));
    std::printf("start to shown: client %.1f M, bare window %.1f M, ratio %.2f\n", c.toShown / 1e6,
                b.toShown / 1e6, double(c.toShown) / double(b.toShown));
    std::printf("whole process:  client %.1f M, bare window %.1f M, ratio %.2f\n", c.total / 1e6, b.total / 1e6,
                double(c.total) / double(b.total));
    std::printf("profiles: %s/client.cg.1, %s/baseline.cg.1 (callgrind_annotate)\n", folder.c_str(),
                folder.c_str());
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One row of scripts/bench.sh's table: the spread is that of the ratios of the rounds, each client
// run against the bare window run beside it.
void PrintRow(const char* figure, const std::string& detail, const std::vector<double>& client,
              const std::vector<double>& bare, double goal) {
    std::vector<double> ratios;
    for (size_t i = 0; i < client.size() && i < bare.size(); ++i)
        ratios.push_back(client[i] / bare[i]);
    std::printf("ROW|%s|%s|p10-p90 %.2f-%.2f|%.2f|%.2f\n", figure, detail.c_str(), Percentile(ratios, 0.1),
                Percentile(ratios, 0.9), Median(client) / Median(bare), goal);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--baseline") == 0)
        return RunBaseline(argc, argv);
    if (const int isolated = RunIsolated(argc, argv); isolated >= 0)
        return isolated;
    const bool callgrind = argc > 1 && std::strcmp(argv[1], "--callgrind") == 0;
    const int rounds = argc > 1 && !callgrind ? std::max(1, std::atoi(argv[1])) : 7;
    // The client keeps its data in a throw-away home so the benchmark never touches a real one.
    char home[] = "/tmp/qorv-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (callgrind)
        return RunCallgrind(argv[0], home);

    const int instructionRounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    std::vector<double> clientMs, baseMs, clientKb, baseKb;
    RunChild({QORV_CLIENT_PATH}, true); // first start writes the data files; not counted
    for (int i = 0; i < rounds; ++i) {
        const TSample c = RunChild({QORV_CLIENT_PATH}, true);
        const TSample b = RunChild({argv[0], "--baseline"}, false);
        if (c.shownMs < 0 || b.shownMs < 0) {
            std::fprintf(stderr, "a child did not report its window\n");
            return 1;
        }
        clientMs.push_back(c.shownMs);
        baseMs.push_back(b.shownMs);
        clientKb.push_back(double(c.maxRssKb));
        baseKb.push_back(double(b.maxRssKb));
    }
    const double cm = Median(clientMs), bm = Median(baseMs), ck = Median(clientKb), bk = Median(baseKb);
    std::printf("platform %s, %d rounds (medians)\n", getenv("QT_QPA_PLATFORM"), rounds);
    std::printf("start to shown: client %.1f ms, bare window %.1f ms, ratio %.2f (target <= 1.25)\n", cm, bm,
                cm / bm);
    std::printf("peak memory:    client %.1f MiB, bare window %.1f MiB, ratio %.2f (target <= 1.25)\n",
                ck / 1024, bk / 1024, ck / bk);
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.1f ms vs %.1f ms, %d rounds", cm, bm, rounds);
    PrintRow("start to the first window shown / bare window", detail, clientMs, baseMs, 1.25);
    std::snprintf(detail, sizeof detail, "%.1f MiB vs %.1f MiB", ck / 1024, bk / 1024);
    PrintRow("peak memory at the access window / bare window", detail, clientKb, baseKb, 1.25);
    if (instructionRounds == 0)
        return 0;
    // Instructions do not depend on what else the machine runs: the row to compare changes with.
    std::vector<double> clientIr, baseIr;
    for (int i = 0; i < instructionRounds; ++i) {
        const TInstructions c = RunUnderCallgrind(home, "client", {QORV_CLIENT_PATH}, true);
        const TInstructions b = RunUnderCallgrind(home, "baseline", {argv[0], "--baseline"}, false);
        if (c.toShown < 0 || b.toShown < 0) {
            std::fprintf(stderr, "callgrind did not complete (is valgrind installed?)\n");
            return 1;
        }
        clientIr.push_back(double(c.toShown));
        baseIr.push_back(double(b.toShown));
    }
    std::snprintf(detail, sizeof detail, "%.1f M vs %.1f M instructions, %d rounds", Median(clientIr) / 1e6,
                  Median(baseIr) / 1e6, instructionRounds);
    PrintRow("start to the first window shown, instructions / bare window", detail, clientIr, baseIr, 1.35);
    return 0;
}
