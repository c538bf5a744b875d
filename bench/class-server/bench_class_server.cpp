// The demo class server under a classroom: 50, 100 and 300 simulated workstations on loopback, all at
// once, each through the whole exchange a client makes, beside three hostile connections (a transfer
// that stops, a line without end, a socket that says nothing). Each count runs against a fresh
// server; measured: the time until every workstation has its RECANSW, and the server's peak memory.
// Baselines in the same run: one workstation alone, and the server's peak memory before any client.
// Every test received and every answers file stored is compared byte for byte.
//
// As in a classroom, each workstation has an address of its own: workstation i connects from
// 127.1.x.y (Linux answers every 127.0.0.0/8 address on loopback), the hostile connections from
// 127.0.0.1, so that the server's limit of connections from one address sees one machine each.
//
// One more row, in every mode: a class of 300 beside 2000 idle sockets that one machine (127.0.0.2)
// opened first and keeps open, against the 300 alone. The server runs with all its defaults (500
// clients at most, 16 from one address, 120 s of silence before a link is closed): the machine
// holds 16 places, the others are closed at once. The workstations try again each second as the
// client does. Every server runs with the descriptor limit of a usual login shell (1024 files).
//   bench_class_server [counts...]    (default 50 100 300)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr const char* TestCode = "0A1B2C3D";
constexpr int Questions = 10;
constexpr size_t AnswersBytes = 6 * 1024; // an answers file of a ten-question test, with room to spare
constexpr int IdleSockets = 2000;
constexpr int ClassBesideIdle = 300;
constexpr rlim_t UsualFileLimit = 1024;                // ulimit -n of a login shell on a desktop
constexpr in_addr_t HostileMachine = INADDR_LOOPBACK;  // 127.0.0.1
constexpr in_addr_t IdleMachine = INADDR_LOOPBACK + 1; // 127.0.0.2

// The loopback address of workstation i: 127.b.c.d with b from 1, c from 0 to 249, d from 1 to 250.
in_addr_t WorkstationAddress(int i) {
    const uint32_t n = uint32_t(i);
    return (127u << 24) | ((1 + n / 62500) << 16) | (((n / 250) % 250) << 8) | (1 + n % 250);
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Peak resident memory of a process, in KiB (VmHWM); 0 when it cannot be read.
long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The demo server as a teacher starts it, its output into a file; stopped with SIGTERM.
class TServer {
public:
    TServer(const std::string& program, const std::string& test, const fs::path& folder,
            const std::vector<std::string>& options)
        : FFolder(folder) {
        fs::create_directories(folder);
        const std::string log = (folder / "server.log").string();
        const std::string answers = (folder / "answers").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = {program, "--test", test, "--code", TestCode, "--port", "0",
                                         "--listen", "127.0.0.1", "--answers-dir", answers};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server starts with a teacher's limit, not with the one this benchmark raised for itself.
        rlimit ours{};
        getrlimit(RLIMIT_NOFILE, &ours);
        rlimit usual = ours;
        usual.rlim_cur = std::min(UsualFileLimit, ours.rlim_max);
        setrlimit(RLIMIT_NOFILE, &usual);
        if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            FPid = -1;
        setrlimit(RLIMIT_NOFILE, &ours);
        posix_spawn_file_actions_destroy(&actions);
        // "... listening on 127.0.0.1:PORT; ..." is its first line.
        for (int i = 0; i < 200 && FPid > 0 && FPort == 0; ++i) {
            const std::string text = ReadWhole(log);
            const size_t at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos)
                FPort = std::atoi(text.c_str() + at + 23);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~TServer() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    int Port() const { return FPort; }
    pid_t Pid() const { return FPid; }
    fs::path AnswersFile(const std::string& id) const { return FFolder / "answers" / (std::string(TestCode) + "_" + id + ".qvry"); }

private:
    fs::path FFolder;
    pid_t FPid = -1;
    int FPort = 0;
};

// A socket from the address given (host order), or -1.
int SocketFrom(in_addr_t from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A blocking connection with a line reader, as the client's link reads: LF-terminated lines.
class TLink {
public:
    TLink(int port, in_addr_t from) {
        FFd = SocketFrom(from);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A burst of connections can overflow the listen queue for a moment: try again, as the client
        // does every second.
        for (int attempt = 0; attempt < 50 && FFd >= 0; ++attempt) {
            if (::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                const int one = 1;
                ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                timeval limit{30, 0}; // a hung server fails the run instead of hanging it
                ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                FOk = true;
                return;
            }
            ::close(FFd);
            FFd = SocketFrom(from);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~TLink() {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Ok() const { return FOk; }
    bool Send(const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    bool Line(const std::string& line) { return Send(line + "\r\n"); }
    std::optional<std::string> ReadLine() {
        for (;;) {
            const size_t end = FIn.find('\n');
            if (end != std::string::npos) {
                std::string line = FIn.substr(0, end);
                FIn.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            if (!Fill())
                return std::nullopt;
        }
    }
    std::optional<std::string> ReadBytes(size_t n) {
        while (FIn.size() < n)
            if (!Fill())
                return std::nullopt;
        std::string out = FIn.substr(0, n);
        FIn.erase(0, n);
        return out;
    }
    int Fd() const { return FFd; }

private:
    bool Fill() {
        char buffer[65536];
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        FIn.append(buffer, size_t(n));
        return true;
    }
    int FFd = -1;
    bool FOk = false;
    std::string FIn;
};

std::string Failed(const std::string& id, const std::string& what) { return id + ": " + what; }

// A link on which CONN was answered TESTDISP, or nothing and why. As the client does, a link the
// server ended before answering (it was full, say) is tried again a second later; the client tries
// without end, this gives up at the deadline so that a server that never answers fails the run.
std::unique_ptr<TLink> ConnectAsClient(int port, in_addr_t from, const std::string& id, int attempts,
                                       TClock::time_point deadline, std::string& why) {
    for (int attempt = 1;; ++attempt) {
        auto link = std::make_unique<TLink>(port, from);
        if (link->Ok() && link->Line(id + "#CONN")) {
            const std::optional<std::string> reply = link->ReadLine();
            if (reply == "TESTDISP")
                return link;
            if (reply) {
                why = "CONN answered " + *reply;
                return nullptr;
            }
        }
        if (attempt >= attempts || TClock::now() >= deadline) {
            why = "CONN not answered in " + std::to_string(attempt) + " attempts";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// One workstation through the exchange of a real test, as the client makes it: connect and wait for
// the test, receive it, report the start and each question, then reconnect to send the answers.
// Empty when every step went as the server should make it go, else what went wrong.
std::string Workstation(int port, in_addr_t from, const std::string& id, const std::string& test,
                        const std::string& answers) {
    std::string why;
    {
        const auto made =
            ConnectAsClient(port, from, id, 1000, TClock::now() + std::chrono::seconds(30), why);
        if (!made)
            return Failed(id, why);
        TLink& link = *made;
        if (!link.Line(id + "#ASKTEST"))
            return Failed(id, "ASKTEST not sent");
        const std::string header = "TEST#" + std::to_string(test.size()) + "#" + TestCode;
        if (link.ReadLine() != header)
            return Failed(id, "no test header " + header);
        if (link.ReadBytes(test.size()) != test)
            return Failed(id, "the test received differs from the file");
        if (!link.Line(id + "#READYTEST#ROSSI " + id + "#0"))
            return Failed(id, "READYTEST not sent");
        for (int q = 1; q <= Questions; ++q)
            if (!link.Line(id + "#ALIVE#" + std::to_string(q * 100 / Questions)) || (q % 3 == 0 && !link.Line(id + "#STILLALIVE")))
                return Failed(id, "progress not sent");
    }
    // Sending the answers, the client tries twice before it keeps them for a later resend.
    const auto made = ConnectAsClient(port, from, id, 2, TClock::time_point::max(), why);
    if (!made)
        return Failed(id, "before the answers, " + why);
    TLink& link = *made;
    const uint32_t size = uint32_t(answers.size());
    const char be[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    if (!link.Line(id + "#SENDANSW#" + TestCode + "#" + std::to_string(size)) || !link.Send(std::string(be, 4)) ||
        !link.Send(answers))
        return Failed(id, "answers not sent");
    if (link.ReadLine() != "RECANSW")
        return Failed(id, "no RECANSW");
    link.Line(id + "#DISCONN");
    return {};
}

// The three connections a classroom server meets sooner or later; they stay open for the whole run.
struct THostile {
    explicit THostile(int port)
        : stalled(port, HostileMachine), endless(port, HostileMachine), silent(port, HostileMachine) {
        // Announces an answers file of 1 MiB and stops after 100 bytes.
        const uint32_t size = 1 << 20;
        const char be[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        stalled.Line("BADC0DE1#SENDANSW#" + std::string(TestCode) + "#" + std::to_string(size));
        stalled.Send(std::string(be, 4) + std::string(100, 'x'));
        // Bytes without a line end, until the server ends the link.
        feeder = std::thread([this] {
            const std::string chunk(4096, 'A');
            while (endless.Send(chunk)) {
            }
        });
    }
    ~THostile() {
        ::shutdown(endless.Fd(), SHUT_RDWR);
        feeder.join();
    }
    TLink stalled, endless, silent;
    std::thread feeder;
};

struct TRun {
    double seconds = 0;
    long peakKiB = 0;
    long idleKiB = 0;
    int lost = 0;     // workstations whose answers did not arrive whole
    int idleKept = 0; // idle sockets the server had not closed when the class was done
    std::vector<std::string> failures;
};

// Sockets that connect and then say nothing, all from one machine; the server may close them.
class TIdleSockets {
public:
    TIdleSockets(int port, int count) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = SocketFrom(IdleMachine);
            if (fd < 0)
                break;
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit); // bounds the connect
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                FFds.push_back(fd);
            else
                ::close(fd);
        }
    }
    ~TIdleSockets() {
        for (int fd : FFds)
            ::close(fd);
    }
    int Connected() const { return int(FFds.size()); }
    // Those the server has not closed: nothing to read on them, not even the end of the stream.
    int StillOpen() const {
        int open = 0;
        for (int fd : FFds) {
            char c;
            const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            open += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return open;
    }

private:
    std::vector<int> FFds;
};

// N workstations at once against a fresh server, beside idle sockets opened before them.
TRun RunClass(const std::string& server, const std::string& testPath, const std::string& test, int count,
              const fs::path& folder, int idle = 0, const std::vector<std::string>& options = {}) {
    TRun run;
    fs::remove_all(folder);
    TServer s(server, testPath, folder, options);
    if (s.Port() == 0) {
        run.failures.push_back("the server did not start: " + ReadWhole(folder / "server.log"));
        return run;
    }
    run.idleKiB = PeakKiB(s.Pid());
    std::vector<std::string> ids, answers;
    std::mt19937 random{static_cast<uint32_t>(count)};
    for (int i = 0; i < count; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "WS%06d", i);
        ids.emplace_back(id);
        std::string bytes(AnswersBytes, '\0');
        for (char& c : bytes)
            c = char(random());
        answers.push_back(std::move(bytes));
    }
    std::vector<std::string> results(static_cast<size_t>(count));
    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    std::vector<std::thread> threads;
    {
        THostile hostile(s.Port());
        const TIdleSockets idleSockets(s.Port(), idle);
        if (idleSockets.Connected() < idle)
            run.failures.push_back("only " + std::to_string(idleSockets.Connected()) + " of " +
                                   std::to_string(idle) + " idle sockets connected");
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                {
                    std::unique_lock l(lock);
                    go.wait(l, [&] { return started; });
                }
                results[size_t(i)] =
                    Workstation(s.Port(), WorkstationAddress(i), ids[size_t(i)], test, answers[size_t(i)]);
            });
        const auto t0 = TClock::now();
        {
            std::lock_guard l(lock);
            started = true;
        }
        go.notify_all();
        for (auto& t : threads)
            t.join();
        run.seconds = std::chrono::duration<double>(TClock::now() - t0).count();
        run.peakKiB = PeakKiB(s.Pid());
        run.idleKept = idleSockets.StillOpen();
    }
    for (int i = 0; i < count; ++i) {
        if (!results[size_t(i)].empty()) {
            run.failures.push_back(results[size_t(i)]);
            ++run.lost;
        } else if (ReadWhole(s.AnswersFile(ids[size_t(i)])) != answers[size_t(i)]) {
            run.failures.push_back(ids[size_t(i)] + ": the answers file stored differs from the one sent");
            ++run.lost;
        }
    }
    if (fs::exists(s.AnswersFile("BADC0DE1")))
        run.failures.push_back("the stopped transfer left an answers file");
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // The idle sockets, the class and the hostile links are all this process's descriptors.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t needed = rlim_t(IdleSockets + ClassBesideIdle) + 64;
    if (files.rlim_cur < needed) {
        files.rlim_cur = std::min(files.rlim_max, std::max(needed, files.rlim_cur));
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < needed) {
        std::fprintf(stderr,
                     "%d idle sockets beside %d workstations need %lu open files; ulimit -Hn allows %lu\n",
                     IdleSockets, ClassBesideIdle, static_cast<unsigned long>(needed),
                     static_cast<unsigned long>(files.rlim_cur));
        return 1;
    }
    // Every workstation and the idle machine speak from an address of their own.
    for (const in_addr_t from : {IdleMachine, WorkstationAddress(0)}) {
        const int fd = SocketFrom(from);
        if (fd < 0) {
            in_addr a{htonl(from)};
            std::fprintf(stderr, "cannot open a socket from %s: %s\n", inet_ntoa(a), std::strerror(errno));
            return 1;
        }
        ::close(fd);
    }
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {50, 100, 300};
    const std::string server = QORV_DEMO_SERVER_PATH;
    const std::string testPath = QORV_EXAMPLE_TEST_PATH;
    const std::string test = ReadWhole(testPath);
    if (test.empty()) {
        std::fprintf(stderr, "cannot read %s\n", testPath.c_str());
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("qorv_bench_class_server_" + std::to_string(getpid()));

    bool ok = true;
    const auto report = [&ok](const TRun& r) {
        for (size_t i = 0; i < r.failures.size() && i < 5; ++i)
            std::fprintf(stderr, "  FAILED %s\n", r.failures[i].c_str());
        if (!r.failures.empty())
            ok = false;
    };
    std::printf("demo class server, %zu-byte test, %zu-byte answers, 3 hostile connections beside each class\n",
                test.size(), AnswersBytes);
    std::vector<std::pair<int, TRun>> runs;
    const TRun alone = RunClass(server, testPath, test, 1, work / "1");
    report(alone);
    std::printf("  %-26s %8.3f s  peak %6.1f MiB (idle server %.1f MiB)\n", "1 workstation (baseline)", alone.seconds,
                alone.peakKiB / 1024.0, alone.idleKiB / 1024.0);
    for (int count : counts) {
        const TRun r = RunClass(server, testPath, test, count, work / std::to_string(count));
        report(r);
        std::printf("  %-26s %8.3f s  peak %6.1f MiB  %5.1f ms a workstation, %.1fx the one alone%s\n",
                    (std::to_string(count) + " workstations at once").c_str(), r.seconds, r.peakKiB / 1024.0,
                    1e3 * r.seconds / count, alone.seconds > 0 ? r.seconds / alone.seconds : 0.0,
                    r.failures.empty() ? "" : "  FAILED");
        std::printf("ROW|demo class server, %d workstations at once / one alone|%.3f s vs %.3f s, peak %.1f MiB|"
                    "one run|%.1f|-\n",
                    count, r.seconds, alone.seconds, r.peakKiB / 1024.0,
                    alone.seconds > 0 ? r.seconds / alone.seconds : 0.0);
        runs.emplace_back(count, r);
    }

    TRun classAlone;
    const auto same =
        std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.first == ClassBesideIdle; });
    if (same != runs.end()) {
        classAlone = same->second;
    } else {
        classAlone = RunClass(server, testPath, test, ClassBesideIdle, work / "alone");
        report(classAlone);
    }
    const TRun flooded = RunClass(server, testPath, test, ClassBesideIdle, work / "idle", IdleSockets);
    report(flooded);
    const std::string what =
        std::to_string(ClassBesideIdle) + " beside " + std::to_string(IdleSockets) + " idle";
    std::printf(
        "  %-26s %8.3f s  peak %6.1f MiB  %d of %d lost, %.1fx the %d alone (%.3f s), %d idle kept%s\n",
        what.c_str(), flooded.seconds, flooded.peakKiB / 1024.0, flooded.lost, ClassBesideIdle,
        classAlone.seconds > 0 ? flooded.seconds / classAlone.seconds : 0.0, ClassBesideIdle,
        classAlone.seconds, flooded.idleKept, flooded.failures.empty() ? "" : "  FAILED");
    std::printf("ROW|demo class server, %d workstations beside %d idle sockets / %d alone|"
                "%.3f s vs %.3f s, %d of %d lost, %d idle kept, peak %.1f MiB|one run|%.1f|-\n",
                ClassBesideIdle, IdleSockets, ClassBesideIdle, flooded.seconds, classAlone.seconds,
                flooded.lost, ClassBesideIdle, flooded.idleKept, flooded.peakKiB / 1024.0,
                classAlone.seconds > 0 ? flooded.seconds / classAlone.seconds : 0.0);
    fs::remove_all(work);
    return ok ? 0 : 1;
}
