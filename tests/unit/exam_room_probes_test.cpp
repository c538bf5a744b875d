// What the room should know, read from a /sys and a /proc of the test's own: a virtual machine by its
// firmware strings, its processor's flag or the kernel's word, and the screen-sharing programs of the
// student's session and of the system's daemons; odd content gives no finding and no failure.
#include "exam/RoomProbes.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(WriteWholeFile(path, bytes)) << path.toStdString();
}

struct TFile {
    const char* Path; // under the root
    QByteArray Bytes;
};

// One process of a fake /proc: its uid, its command line (NUL-separated) and its kernel name.
void Process(const QString& proc, int pid, const QByteArray& uid, const QByteArray& cmdline, const QByteArray& comm) {
    const QString folder = proc + QString::number(pid) + QLatin1Char('/');
    Put(folder + QStringLiteral("status"), "Name:\t" + comm + "\nState:\tS (sleeping)\nUid:\t" + uid + "\t" + uid +
                                               "\t" + uid + "\t" + uid + "\nGid:\t0\t0\t0\t0\n");
    Put(folder + QStringLiteral("cmdline"), cmdline);
    Put(folder + QStringLiteral("comm"), comm + "\n");
}

} // namespace

TEST(RoomProbes, AVirtualMachineIsNamedWithItsEvidence) {
    struct TCase {
        QList<TFile> Files;
        const char* Name; // nullptr: no finding
        const char* Evidence;
    };
    const QByteArray hypervisorFlags = "processor\t: 0\nflags\t\t: fpu vme de hypervisor lahf_lm\n\nprocessor\t: 1\n";
    const TCase cases[] = {
        {{{"sys/class/dmi/id/sys_vendor", "QEMU\n"}, {"sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n"},
          {"proc/cpuinfo", hypervisorFlags}},
         "QEMU", "sys_vendor: QEMU; cpuinfo: hypervisor"},
        {{{"sys/class/dmi/id/sys_vendor", "VMware, Inc.\n"}, {"sys/class/dmi/id/bios_vendor", "VMware, Inc.\n"}},
         "VMware", "sys_vendor: VMware, Inc.; bios_vendor: VMware, Inc."},
        {{{"sys/class/dmi/id/sys_vendor", "innotek GmbH\n"}, {"sys/class/dmi/id/product_name", "VirtualBox\n"}},
         "VirtualBox", "sys_vendor: innotek GmbH; product_name: VirtualBox"},
        {{{"sys/class/dmi/id/sys_vendor", "Red Hat\n"}, {"sys/class/dmi/id/product_name", "KVM\n"}},
         "KVM", "product_name: KVM"},
        {{{"sys/class/dmi/id/sys_vendor", "Microsoft Corporation\n"}, {"sys/class/dmi/id/product_name", "Virtual Machine\n"}},
         "Microsoft Hyper-V", "product_name: Virtual Machine"},
        {{{"sys/hypervisor/type", "xen\n"}}, "Xen", "hypervisor/type: xen"},
        {{{"proc/cpuinfo", hypervisorFlags}}, "unknown", "cpuinfo: hypervisor"},
        // Real hardware: a Surface (Microsoft's, not a virtual machine), a coreboot laptop with
        // SeaBIOS, words that only hold a hypervisor's name, and a processor without the flag.
        {{{"sys/class/dmi/id/sys_vendor", "Microsoft Corporation\n"}, {"sys/class/dmi/id/product_name", "Surface Laptop 4\n"}},
         nullptr, nullptr},
        {{{"sys/class/dmi/id/bios_vendor", "SeaBIOS\n"}, {"sys/class/dmi/id/sys_vendor", "GOOGLE\n"}}, nullptr, nullptr},
        {{{"sys/class/dmi/id/product_name", "Xenon Workstation KVMSwitch\n"}}, nullptr, nullptr},
        {{{"proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu vme de hypervisorx\nflags\t: hypervisor\n"}}, nullptr, nullptr},
        // Odd content: bytes of every kind, no line end, an empty file, a folder in a file's place.
        {{{"sys/class/dmi/id/sys_vendor", QByteArray("\x00\xff\xfe\x01QEMU", 8)}}, "QEMU", "sys_vendor: ????QEMU"},
        {{{"sys/class/dmi/id/sys_vendor", ""}, {"sys/class/dmi/id/product_name/inner", "QEMU"}}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        TTestFolders folders;
        for (const TFile& f : c.Files)
            Put(folders.root() + QLatin1String(f.Path), f.Bytes);
        const auto found = FindVirtualMachine(folders.root() + QStringLiteral("sys"), folders.root() + QStringLiteral("proc"));
        const std::string where = c.Files.isEmpty() ? std::string("no files") : c.Files.first().Bytes.toStdString();
        if (!c.Name) {
            EXPECT_FALSE(found.has_value()) << where << " gave " << found->Name.toStdString();
            continue;
        }
        ASSERT_TRUE(found.has_value()) << where;
        EXPECT_EQ(found->Name, QLatin1String(c.Name)) << where;
        EXPECT_EQ(found->Evidence, QLatin1String(c.Evidence)) << where;
    }
}

// A FIFO in a firmware file's place is never opened (a read would wait for ever), and a huge
// cpuinfo is read only up to its bound.
TEST(RoomProbes, NoReadWaitsOrGrowsWithoutBound) {
    TTestFolders folders;
    const QString dmi = folders.root() + QStringLiteral("sys/class/dmi/id/");
    ASSERT_TRUE(QDir().mkpath(dmi));
    ASSERT_EQ(mkfifo(QFile::encodeName(dmi + QStringLiteral("sys_vendor")).constData(), 0600), 0);
    Put(folders.root() + QStringLiteral("proc/cpuinfo"), QByteArray(1024 * 1024, 'a') + "\nflags : hypervisor\n");
    ASSERT_TRUE(QDir().mkpath(folders.root() + QStringLiteral("proc/1")));
    ASSERT_EQ(mkfifo(QFile::encodeName(folders.root() + QStringLiteral("proc/1/status")).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(FindVirtualMachine(folders.root() + QStringLiteral("sys"), folders.root() + QStringLiteral("proc")));
    EXPECT_TRUE(FindRemotePrograms(folders.root() + QStringLiteral("proc"), 1000).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
}

// The student's own processes and the system's daemons are looked at, another person's session is
// not; a name is matched on the file started (any folder) or on the kernel's 15 characters.
TEST(RoomProbes, ScreenSharingProgramsOfTheSessionAndTheSystemAreNamed) {
    TTestFolders folders;
    const QString proc = folders.root() + QStringLiteral("proc/");
    const QByteArray nul(1, '\0');
    Process(proc, 10, "1000", "/usr/bin/x11vnc" + nul + "-display" + nul + ":0" + nul, "x11vnc");
    Process(proc, 11, "0", "/usr/sbin/xrdp" + nul + "--nodaemon" + nul, "xrdp");
    // A daemon of a system account, its command line gone: the kernel's truncated name.
    Process(proc, 12, "120", "", "gnome-remote-de");
    Process(proc, 13, "1000", "obs" + nul, "obs");
    // Another person's session, and programs that are not on the list.
    Process(proc, 14, "1001", "/usr/bin/anydesk" + nul, "anydesk");
    Process(proc, 15, "1000", "/usr/bin/vim" + nul + "x11vnc" + nul, "vim");
    Process(proc, 16, "1000", "/usr/bin/xrdp-sesmanager" + nul, "xrdp-sesmanager");
    // The same program twice, named once.
    Process(proc, 17, "1000", "/opt/x11vnc/x11vnc" + nul, "x11vnc");
    // Odd entries: no status, a user that is not a number, a folder that is not a process.
    Put(proc + QStringLiteral("20/cmdline"), "/usr/bin/teamviewerd" + nul);
    Process(proc, 21, "root", "/usr/bin/teamviewerd" + nul, "teamviewerd");
    Process(proc, 22, "99999999999999999999", "/usr/bin/rustdesk" + nul, "rustdesk");
    Put(proc + QStringLiteral("self/status"), "Uid:\t1000\t1000\t1000\t1000\n");
    Put(proc + QStringLiteral("self/cmdline"), "wayvnc" + nul);
    Put(proc + QStringLiteral("cpuinfo"), "flags : fpu\n");
    QStringList found = FindRemotePrograms(proc, 1000);
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("gnome-remote-desktop-daemon"), QStringLiteral("obs"),
                                  QStringLiteral("x11vnc"), QStringLiteral("xrdp")}));
    // The same table seen by another user: only the system's daemons and that user's own.
    found = FindRemotePrograms(proc, 1001);
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("anydesk"), QStringLiteral("gnome-remote-desktop-daemon"),
                                  QStringLiteral("xrdp")}));
    EXPECT_TRUE(FindRemotePrograms(folders.root() + QStringLiteral("missing"), 1000).isEmpty());
}

// Every name on the list is one a process can carry: no path, no space, and the kernel's name of a
// longer one (its first 15 characters) still tells it apart from the others.
TEST(RoomProbes, TheListNamesProgramsAsTheyRun) {
    const QStringList& names = RemoteProgramNames();
    for (const char* expected : {"x11vnc", "x0vncserver", "Xvnc", "Xtigervnc", "wayvnc", "krfb", "vino-server",
                                 "gnome-remote-desktop-daemon", "xrdp", "xrdp-sesman", "teamviewerd", "anydesk",
                                 "rustdesk", "nxserver.bin", "nxnode.bin", "x2goagent", "chrome-remote-desktop-host"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
    QStringList kernelNames;
    for (const QString& name : names) {
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(' '))) << name.toStdString();
        EXPECT_FALSE(kernelNames.contains(name.left(15))) << name.toStdString();
        kernelNames << name.left(15);
    }
}
