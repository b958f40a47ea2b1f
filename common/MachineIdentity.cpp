/*
 * Gathers the values that tell one computer from another (network addresses, board and machine
 * ids, processor data, disk serials) and renders them as text. It reads them from /sys, /proc,
 * /run/udev, /etc, Qt's network classes and the CPUID instruction. Reading is mostly kept apart
 * from formatting: functions such as cpuIdTextFrom and diskSerialTextFrom work on their arguments
 * alone, and the Get functions feed them. What cannot be found is reported through substitute
 * values, an empty string or a fixed GUID, which callers must expect. The per-user settings store
 * supplies the public address service and keeps a generated GUID.
 */
#include "common/MachineIdentity.h"

#include "common/velCommon.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <pthread.h>
#include <sched.h>
// Guards the CPUID code below; on other processors those parts are left out and the vendor is
// looked up in /proc/cpuinfo.
#define SUITE_HAVE_CPUID 1
#endif

#include <cstring>
#include <unistd.h>

namespace MachineIdentity {

namespace {

// Reads at most 4096 bytes, so of a longer file only the start is seen. The ok flag separates a
// file that cannot be opened from an empty one, a difference GetMachineGuid depends on.
QByteArray readSmallFile(const QString& path, bool* ok = nullptr)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? f.read(4096) : QByteArray();
}

// Adapters as the system lists them: every interface but loopback that has
// a hardware address.
QList<QNetworkInterface> adapters()
{
    QList<QNetworkInterface> list;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& ni : all) {
        if (ni.flags() & QNetworkInterface::IsLoopBack)
            continue;
        const QString hw = ni.hardwareAddress();
        if (hw.isEmpty() || hw == QLatin1String("00:00:00:00:00:00"))
            continue;
        list << ni;
    }
    return list;
}

// Gives a placeholder rather than nothing, so that GetAdapterIPs keeps one entry per adapter and
// its positions match those of GetAdapterMACs.
QString firstIPv4(const QNetworkInterface& ni)
{
    for (const QNetworkAddressEntry& e : ni.addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return e.ip().toString();
    return QStringLiteral("0.0.0.0");
}

// The serial a block device tells an ordinary user: the udev record, the
// kernel's serial attribute, or the name under /dev/disk/by-id.
QString diskSerial(const QString& dev)
{
    const QString sys = QStringLiteral("/sys/block/") + dev;
    // The udev record is named after the device number: for a disk whose dev file reads 8:0 it is
    // /run/udev/data/b8:0.
    const QString majMin = QString::fromLatin1(readSmallFile(sys + QStringLiteral("/dev")).trimmed());
    if (!majMin.isEmpty()) {
        const QList<QByteArray> lines =
            readSmallFile(QStringLiteral("/run/udev/data/b") + majMin).split('\n');
        for (const QByteArray& line : lines)
            if (line.startsWith("E:ID_SERIAL_SHORT="))
                return QString::fromUtf8(line.mid(18)).trimmed();
    }
    // The place depends on the driver: NVMe has the serial under device, virtio disks have it
    // directly in the block directory.
    for (const QString& attr : {QStringLiteral("/device/serial"), QStringLiteral("/serial")}) {
        const QString s = QString::fromUtf8(readSmallFile(sys + attr)).trimmed();
        if (!s.isEmpty())
            return s;
    }
    // The links lead to device nodes, which are neither regular files nor folders, so QDir::System
    // is needed for them to be listed.
    const QFileInfoList ids = QDir(QStringLiteral("/dev/disk/by-id")).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : ids) {
        const QString name = link.fileName();
        // Links to partitions are passed over, as are names built from a world-wide identifier
        // instead of a serial.
        if (name.contains(QLatin1String("-part")) || name.startsWith(QLatin1String("wwn-"))
            || name.contains(QLatin1String("eui.")))
            continue;
        if (QFileInfo(link.symLinkTarget()).fileName() != dev)
            continue;
        // In such names the serial follows the last underscore: "ata-DISK_A1B2" has its dash at 3
        // and its underscore at 8, which gives "A1B2". A virtio name has no model part, so all
        // after the prefix is taken. A name that fits neither form is skipped for the next link.
        const int dash = name.indexOf(QLatin1Char('-'));
        const int underscore = name.lastIndexOf(QLatin1Char('_'));
        if (name.startsWith(QLatin1String("virtio-")))
            return name.mid(7);
        if (underscore > dash)
            return name.mid(underscore + 1);
    }
    return {};
}

} // namespace

TIPList GetLocalIPList()
{
    TIPList list;
    // This lookup blocks until the host name is resolved. The result is what the name resolves to,
    // which can be a 127.x address, and it is empty when the lookup fails.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            list << a.toString();
    return list;
}

QString GetLocalIPsText()
{
    return GetLocalIPList().join(QLatin1Char(';'));
}

QString GetMacAddressList()
{
    QStringList macs;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    // Carried from one address to the next: an address that no interface holds repeats the entry
    // before it, or the zeros if it is the first. The list therefore has one entry per address of
    // GetLocalIPList.
    QString last = QStringLiteral("00:00:00:00:00:00");
    for (const QString& ip : GetLocalIPList()) {
        const QHostAddress addr(ip);
        for (const QNetworkInterface& ni : all) {
            bool holds = false;
            for (const QNetworkAddressEntry& e : ni.addressEntries())
                holds = holds || e.ip() == addr;
            // 127.x answers through the loopback device whatever its entry.
            if (holds || (addr.isLoopback() && (ni.flags() & QNetworkInterface::IsLoopBack))) {
                last = ni.hardwareAddress().toUpper();
                if (last.isEmpty())
                    last = QStringLiteral("00:00:00:00:00:00");
                break;
            }
        }
        macs << last;
    }
    return macs.join(QLatin1Char(';'));
}

QString GetAdapterIPs()
{
    const QList<QNetworkInterface> list = adapters();
    if (list.isEmpty())
        return GetLocalIPsText();
    QStringList ips;
    for (const QNetworkInterface& ni : list)
        ips << firstIPv4(ni);
    return ips.join(QLatin1Char(';'));
}

// Uses dashes between the bytes, while the fallback GetMacAddressList keeps Qt's colons.
QString GetAdapterMACs()
{
    const QList<QNetworkInterface> list = adapters();
    if (list.isEmpty())
        return GetMacAddressList();
    QStringList macs;
    for (const QNetworkInterface& ni : list)
        macs << ni.hardwareAddress().toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    return macs.join(QLatin1Char(';'));
}

// Blocks the caller in a local event loop until the reply is finished or a time limit passes. An
// unsuitable address, a network error or a page without an IPv4-like text gives an empty string.
QString publicIpFrom(const QString& serviceAddress, int connectMs, int responseMs)
{
    QUrl base(serviceAddress.trimmed());
    // The answer goes into the work log: only a service whose certificate
    // checks out is asked.
    if (!base.isValid() || base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || base.host().isEmpty())
        return {};
    QString path = base.path();
    // With the slash dropped, "/app/" and "/app" lead to the same request path.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    base.setPath(path + QStringLiteral("/static/customercare/yourIP.asp"));

    QNetworkAccessManager nam;
    QNetworkRequest request(base);
    request.setTransferTimeout(responseMs);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // abort() makes the reply emit finished, which ends the loop below; the reply then carries an
    // error, so the result stays empty.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    // One timer serves two limits: it starts with connectMs and is restarted with responseMs once
    // the request has gone out.
    QObject::connect(reply, &QNetworkReply::requestSent, &timer, [&] { timer.start(responseMs); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(connectMs);
    // If the reply had already finished, its signal would be past and the loop would have nothing
    // to end it. User input is held back while waiting, so the user cannot start another action
    // from inside this call.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    QString result;
    if (reply->error() == QNetworkReply::NoError) {
        const QString body = QString::fromUtf8(reply->readAll());
        const QRegularExpressionMatch m = QRegularExpression(
            QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")).match(body);
        if (m.hasMatch())
            result = m.captured(0);
    }
    // Deleted while the timer and the loop it is connected to still exist.
    delete reply;
    return result;
}

QString GetPublicIP()
{
    const QString address = platform::SettingsStore::currentUser().readString(
        QString::fromLatin1(kIdentitySettingsPath), QStringLiteral("PublicIpService"));
    // With no service configured, no request is sent.
    if (address.trimmed().isEmpty())
        return {};
    return publicIpFrom(address);
}

QString winVerName(TWinVer v)
{
    // Indexed by the enum's numeric value, so the order must match TWinVer, and a new enumerator
    // needs its name at the same position.
    static const char* names[] = {"WinNone", "Win95", "Win98", "WinMe", "Win2000", "WinServer2000",
                                  "WinXp", "WinXp64", "WinServer2003", "WinHomeServer",
                                  "WinServer2003R2", "WinVista", "WinServer2008", "WinServer2008R2",
                                  "Win7", "Win8", "WinServer2012"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}

TWinVer GetWinVerCode()
{
    return TWinVer::WinNone;
}

QString GetWinVerName()
{
    return winVerName(GetWinVerCode());
}

// Has three outcomes: kZeroGuid without a DMI folder, kAllFGuid when the folder is there but the
// id is unreadable or empty, otherwise the id in upper case.
QString GetBoardUUID()
{
    const QString dmi = QStringLiteral("/sys/class/dmi/id");
    if (!QFileInfo(dmi).isDir())
        return QString::fromLatin1(kZeroGuid);
    bool ok = false;
    const QString uuid = QString::fromLatin1(readSmallFile(dmi + QStringLiteral("/product_uuid"), &ok)).trimmed();
    // Readable by root only on most systems: then the answer is "nothing".
    if (!ok || uuid.isEmpty())
        return QString::fromLatin1(kAllFGuid);
    return uuid.toUpper();
}

// Accepts exactly 32 hexadecimal digits and cuts them 8-4-4-4-12: 0123456789abcdef0123456789abcdef
// becomes 01234567-89ab-cdef-0123-456789abcdef. Other input gives an empty string, which
// GetMachineGuid turns into kAllFGuid.
QString machineIdToGuid(const QString& machineId)
{
    const QString id = machineId.trimmed().toLower();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    if (!hex32.match(id).hasMatch())
        return {};
    return id.left(8) + QLatin1Char('-') + id.mid(8, 4) + QLatin1Char('-') + id.mid(12, 4)
        + QLatin1Char('-') + id.mid(16, 4) + QLatin1Char('-') + id.mid(20);
}

QString GetMachineGuid()
{
    bool ok = false;
    const QByteArray raw = readSmallFile(QStringLiteral("/etc/machine-id"), &ok);
    // An unreadable file answers kZeroGuid at once; the stored GUID is used only for a file that
    // opens but is blank.
    if (!ok)
        return QString::fromLatin1(kZeroGuid);
    QString guid = machineIdToGuid(QString::fromLatin1(raw));
    if (QString::fromLatin1(raw).trimmed().isEmpty()) {
        // Present but empty (an image not yet booted): a per-user GUID.
        platform::SettingsStore& store = platform::SettingsStore::currentUser();
        const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Cryptography");
        // Generated only if none is stored yet, so later calls for the same user give the same
        // GUID.
        if (!store.valueExists(key, QStringLiteral("MachineGuid")))
            store.writeString(key, QStringLiteral("MachineGuid"),
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
        guid = store.readString(key, QStringLiteral("MachineGuid"));
    }
    return guid.isEmpty() ? QString::fromLatin1(kAllFGuid) : guid;
}

bool IsCpuIdAvailable()
{
#ifdef SUITE_HAVE_CPUID
    // The call returns the highest basic leaf, or 0 without CPUID support; above 0 means that leaf
    // 1 can be read as well as leaf 0.
    return __get_cpuid_max(0, nullptr) > 0;
#else
    return false;
#endif
}

QString cpuIdTextFrom(int processorCount, const QString& serialText, const QString& infoText,
                      const QString& vendor)
{
    QString id = serialText;
    QString info = infoText;
    // The copies are stripped of zeros and dashes just to see whether anything meaningful is left;
    // the output uses the texts as given.
    id.remove(QLatin1Char('0')).remove(QLatin1Char('-'));
    info.remove(QLatin1Char('0')).remove(QLatin1Char('-'));
    // Two flags in one number: 2 for a meaningful info text, 1 for a meaningful serial. With 8
    // processors, serial "0000-0000", info "000A-0001" and vendor "V" the kind is 2 and the result
    // "8|2|000A-0001|V". Kind 0 also shows the info text, through the default branch.
    const int kind = (info.isEmpty() ? 0 : 2) + (id.isEmpty() ? 0 : 1);
    QString value;
    switch (kind) {
    case 1: value = serialText; break;
    case 3: value = serialText + QStringLiteral("##") + infoText; break;
    default: value = infoText; break;
    }
    return QString::number(processorCount) + QLatin1Char('|') + QString::number(kind) + QLatin1Char('|')
        + value + QLatin1Char('|') + vendor;
}

#ifdef SUITE_HAVE_CPUID
namespace {
// One processor identification leaf (EAX, EBX, ECX, EDX), read on the first
// processor, as the values of leaf 1 differ between processors; this
// thread's affinity is restored after.
bool cpuidOnFirstProcessor(unsigned leaf, unsigned regs[4])
{
    if (!IsCpuIdAvailable())
        return false;
    cpu_set_t saved;
    const bool pinned = pthread_getaffinity_np(pthread_self(), sizeof saved, &saved) == 0;
    if (pinned) {
        cpu_set_t first;
        CPU_ZERO(&first);
        // Picks the first processor this thread is allowed to use, which need not be number 0,
        // since the process may be confined to a subset.
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &saved)) {
                CPU_SET(c, &first);
                break;
            }
        pthread_setaffinity_np(pthread_self(), sizeof first, &first);
    }
    __get_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
    if (pinned)
        pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
    return true;
}
} // namespace
#endif

// Gives the four registers of leaf 1 as eight hexadecimal digits each, or an empty string where
// CPUID is not available.
QString GetProcessorIdText()
{
#ifdef SUITE_HAVE_CPUID
    unsigned r[4] = {};
    if (cpuidOnFirstProcessor(1, r))
        return QString::asprintf("%.8X-%.8X-%.8X-%.8X", r[0], r[1], r[2], r[3]);
#endif
    return {};
}

QString GetCpuIdText()
{
    // Counts the processors online now, so the text changes if one is taken offline.
    const int count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const QString serial = QStringLiteral("0000-0000-0000-0000-0000-0000");
    QString info;
    QString vendor;
#ifdef SUITE_HAVE_CPUID
    unsigned r0[4] = {};
    unsigned r1[4] = {};
    if (cpuidOnFirstProcessor(0, r0) && cpuidOnFirstProcessor(1, r1)) {
        // The vendor name is 12 characters spread over EBX, EDX and ECX in that order, hence the
        // indexes 1, 3, 2; the thirteenth byte stays zero and ends the string.
        char v[13] = {};
        memcpy(v, &r0[1], 4);
        memcpy(v + 4, &r0[3], 4);
        memcpy(v + 8, &r0[2], 4);
        vendor = QString::fromLatin1(v);
        info = QString::asprintf("%.8X-%.8X-%.8X-%.8X", r1[0], r1[1], r1[2], r1[3]);
    }
#endif
    if (vendor.isEmpty()) {
        const QList<QByteArray> lines = readSmallFile(QStringLiteral("/proc/cpuinfo")).split('\n');
        for (const QByteArray& line : lines) {
            // x86 kernels write vendor_id, ARM kernels write "CPU implementer"; the text after the
            // colon is used, such as "0x41". The first match is enough.
            if (line.startsWith("vendor_id") || line.startsWith("CPU implementer")) {
                vendor = QString::fromLatin1(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    return cpuIdTextFrom(count, serial, info, vendor);
}

// Blank serials are neither counted nor listed, and each serial is followed by the separator, the
// last one too: "A1", "" and " B2 " give "2|A1##B2##".
QString diskSerialTextFrom(const QStringList& serials)
{
    QString joined;
    int n = 0;
    for (const QString& s : serials) {
        if (s.trimmed().isEmpty())
            continue;
        joined += s.trimmed() + QStringLiteral("##");
        ++n;
    }
    return n == 0 ? QString() : QString::number(n) + QLatin1Char('|') + joined;
}

QStringList GetDiskSerials()
{
    QStringList serials;
    const QFileInfoList devices = QDir(QStringLiteral("/sys/block")).entryInfoList(
        QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Anchored at the start of the name; besides virtual devices it also drops optical (sr) and
    // floppy (fd) drives.
    static const QRegularExpression virtualDevice(QStringLiteral("^(loop|ram|zram|dm-|md|sr|fd|nbd)"));
    int drives = 0;
    for (const QFileInfo& dev : devices) {
        const QString name = dev.fileName();
        // The device entry exists only for a block device with a hardware or driver device behind
        // it.
        if (virtualDevice.match(name).hasMatch()
            || !QFileInfo::exists(dev.absoluteFilePath() + QStringLiteral("/device")))
            continue;
        // Counts only drives that passed the filter and stops after 16 of them.
        if (++drives > 16)
            break;
        // A drive without a readable serial adds an empty string, so positions follow the drives
        // in name order.
        serials << diskSerial(name);
    }
    return serials;
}

QString GetDiskSerialText()
{
    return diskSerialTextFrom(GetDiskSerials());
}

// Looks at the first drive only: if that one has no serial the result is empty, even when a later
// drive has one.
QString GetFirstDiskSerial()
{
    const QStringList serials = GetDiskSerials();
    return serials.isEmpty() ? QString() : serials.first().trimmed();
}

} // namespace MachineIdentity
