// What else the room should know about a workstation in exam mode, read from files alone (exam mode
// starts no program): whether it is a virtual machine, and whether a program that shares the screen
// or gives remote control runs in the student's session. Reported, never acted upon: a false alarm
// must not lock an honest student out. The roots of /sys and /proc are arguments, so tests give a
// folder of their own; every read is bounded and odd content gives no finding, never a failure.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// A virtual machine, as its firmware strings or the processor said it.
struct TMachineFinding {
    QString Name;     // e.g. "QEMU", "VMware", "VirtualBox", "Microsoft Hyper-V"; "unknown" when only a flag said so
    QString Evidence; // what said so, e.g. "sys_vendor: QEMU; cpuinfo: hypervisor"
};

// Reads <sysRoot>/class/dmi/id/{sys_vendor,product_name,board_vendor,bios_vendor},
// <sysRoot>/hypervisor/type and the flags of <procRoot>/cpuinfo. Nothing when none of them names a
// hypervisor.
std::optional<TMachineFinding> FindVirtualMachine(const QString& sysRoot, const QString& procRoot);

// The programs known to share the screen or take remote control, by the name they run under: VNC
// servers, RDP, TeamViewer, AnyDesk, RustDesk, NoMachine, X2Go, Chrome Remote Desktop, live
// streaming. Listed in docs/exam-session.md as well.
const QStringList& RemoteProgramNames();

// The names of RemoteProgramNames() running under <procRoot>: processes of ownUid (the student's
// session), and of system accounts (root and the ones below 1000), where remote-desktop daemons
// run. Another person's session is not the student's screen and is left out. Each name once, in the
// order found.
QStringList FindRemotePrograms(const QString& procRoot, uid_t ownUid);
