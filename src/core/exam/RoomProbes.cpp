#include "exam/RoomProbes.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Firmware strings, a process's names and status are small; a file that is not is not one of them.
constexpr qsizetype MaxSmallFile = 4096;
// The first processor's flags come within the first few kilobytes.
constexpr qsizetype MaxCpuInfo = 64 * 1024;
// More entries than any process table holds: the scan ends there whatever the folder.
constexpr int MaxProcEntries = 1 << 17;

// At most max bytes of a regular file (a FIFO or a device put in its place is not opened, so no read
// can wait); the files of /proc and /sys give their size as 0, so the file is read until it ends.
QByteArray ReadBounded(const QString& path, qsizetype max) {
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray out;
    while (out.size() < max) {
        const QByteArray chunk = file.read(max - out.size());
        if (chunk.isEmpty())
            break;
        out += chunk;
    }
    return out;
}

// A firmware string as the log shows it: its first line, printable ASCII, trimmed.
QString FirmwareString(const QString& path) {
    QByteArray text = ReadBounded(path, MaxSmallFile);
    text = text.left(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'));
    QString out;
    for (const char c : text)
        out += (c >= 0x20 && c <= 0x7E) ? QLatin1Char(c) : QLatin1Char('?');
    return out.trimmed().left(80);
}

// Whether needle stands in text as a word of its own (letters and digits around it do not belong to it).
bool HasWord(const QString& text, QLatin1StringView needle) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        const qsizetype end = at + needle.size();
        const bool before = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool after = end == text.size() || !text.at(end).isLetterOrNumber();
        if (before && after)
            return true;
        from = at + 1;
    }
}

struct TVendorRule {
    QLatin1StringView Word;
    const char* Name;
};

// Words the hypervisors put in the firmware strings they show their guests. Words real hardware
// also carries (SeaBIOS, used by coreboot machines; "Microsoft Corporation", a Surface's maker) are
// not among them: Hyper-V is told apart by its product name.
constexpr TVendorRule VendorRules[] = {
    {QLatin1StringView("QEMU"), "QEMU"},
    {QLatin1StringView("KVM"), "KVM"},
    {QLatin1StringView("VMware"), "VMware"},
    {QLatin1StringView("VirtualBox"), "VirtualBox"},
    {QLatin1StringView("innotek"), "VirtualBox"},
    {QLatin1StringView("Xen"), "Xen"},
    {QLatin1StringView("Parallels"), "Parallels"},
    {QLatin1StringView("Bochs"), "Bochs"},
    {QLatin1StringView("BHYVE"), "bhyve"},
};

} // namespace

std::optional<TMachineFinding> FindVirtualMachine(const QString& sysRoot, const QString& procRoot) {
    QString name;
    QStringList evidence;
    const QString dmi = sysRoot + QStringLiteral("/class/dmi/id/");
    QString sysVendor, productName;
    for (const char* file : {"sys_vendor", "product_name", "board_vendor", "bios_vendor"}) {
        const QString value = FirmwareString(dmi + QLatin1String(file));
        if (value.isEmpty())
            continue;
        if (qstrcmp(file, "sys_vendor") == 0)
            sysVendor = value;
        if (qstrcmp(file, "product_name") == 0)
            productName = value;
        QString found;
        for (const TVendorRule& rule : VendorRules) {
            if (HasWord(value, rule.Word)) {
                found = QLatin1String(rule.Name);
                break;
            }
        }
        if (found.isEmpty())
            continue;
        if (name.isEmpty())
            name = found;
        evidence << QLatin1String(file) + QStringLiteral(": ") + value;
    }
    // Hyper-V's guests: Microsoft's "Virtual Machine".
    if (productName.compare(QLatin1String("Virtual Machine"), Qt::CaseInsensitive) == 0 &&
        HasWord(sysVendor, QLatin1StringView("Microsoft"))) {
        if (name.isEmpty())
            name = QStringLiteral("Microsoft Hyper-V");
        evidence << QStringLiteral("product_name: ") + productName;
    }
    // The hypervisor's own word where the kernel knows it (Xen, and others that publish it).
    const QString type = FirmwareString(sysRoot + QStringLiteral("/hypervisor/type"));
    if (!type.isEmpty()) {
        if (name.isEmpty())
            name = type.compare(QLatin1String("xen"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Xen") : type;
        evidence << QStringLiteral("hypervisor/type: ") + type;
    }
    // The processor's flag every hypervisor sets for its guests.
    const QByteArray cpuinfo = ReadBounded(procRoot + QStringLiteral("/cpuinfo"), MaxCpuInfo);
    for (const QByteArray& line : cpuinfo.split('\n')) {
        if (!line.startsWith("flags"))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0 && line.mid(colon + 1).split(' ').contains("hypervisor")) {
            if (name.isEmpty())
                name = QStringLiteral("unknown");
            evidence << QStringLiteral("cpuinfo: hypervisor");
        }
        break; // the first processor says it for all
    }
    if (name.isEmpty())
        return std::nullopt;
    return TMachineFinding{name, evidence.join(QStringLiteral("; "))};
}

const QStringList& RemoteProgramNames() {
    static const QStringList names = {
        // VNC servers
        QStringLiteral("x11vnc"), QStringLiteral("x0vncserver"), QStringLiteral("x0tigervncserver"),
        QStringLiteral("Xvnc"), QStringLiteral("Xtigervnc"), QStringLiteral("Xtightvnc"), QStringLiteral("wayvnc"),
        QStringLiteral("krfb"), QStringLiteral("vino-server"), QStringLiteral("gnome-remote-desktop-daemon"),
        QStringLiteral("vncserver-x11-core"), QStringLiteral("vncserver-x11-serviced"),
        // RDP
        QStringLiteral("xrdp"), QStringLiteral("xrdp-sesman"), QStringLiteral("xrdp-chansrv"),
        // Remote control services
        QStringLiteral("teamviewerd"), QStringLiteral("TeamViewer"), QStringLiteral("anydesk"), QStringLiteral("rustdesk"),
        QStringLiteral("nxserver.bin"), QStringLiteral("nxnode.bin"), QStringLiteral("nxd"), QStringLiteral("x2goagent"),
        QStringLiteral("chrome-remote-desktop-host"), QStringLiteral("meshagent"), QStringLiteral("dwagent"),
        // Live streaming of the screen
        QStringLiteral("obs"), QStringLiteral("sunshine"),
    };
    return names;
}

QStringList FindRemotePrograms(const QString& procRoot, uid_t ownUid) {
    QStringList found;
    const QStringList& names = RemoteProgramNames();
    QDirIterator it(procRoot, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (int seen = 0; it.hasNext() && seen < MaxProcEntries; ++seen) {
        const QString folder = it.next();
        const QString pid = it.fileName();
        if (pid.isEmpty() || pid.size() > 10 || !std::all_of(pid.begin(), pid.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        // Its real user: "Uid:\t<real>\t<effective>...". A process that ended meanwhile has none.
        std::optional<uid_t> uid;
        for (const QByteArray& line : ReadBounded(folder + QStringLiteral("/status"), MaxSmallFile).split('\n')) {
            if (!line.startsWith("Uid:"))
                continue;
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            const qulonglong value = fields.value(0).toULongLong(&ok);
            if (ok && value <= std::numeric_limits<uid_t>::max())
                uid = uid_t(value);
            break;
        }
        if (!uid || (*uid != ownUid && *uid >= 1000))
            continue;
        // The program's own name: the file it was started from, else the kernel's (15 characters).
        const QByteArray cmdline = ReadBounded(folder + QStringLiteral("/cmdline"), MaxSmallFile);
        const QByteArray first = cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0'));
        const QString program = QString::fromUtf8(first.mid(first.lastIndexOf('/') + 1));
        const QString comm = QString::fromUtf8(ReadBounded(folder + QStringLiteral("/comm"), 64)).trimmed();
        for (const QString& name : names) {
            if (program == name || (!comm.isEmpty() && comm == name.left(15))) {
                if (!found.contains(name))
                    found.append(name);
                break;
            }
        }
    }
    return found;
}
