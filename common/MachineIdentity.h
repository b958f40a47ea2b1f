#pragma once
// The pieces of the machine fingerprint recorded in the work log: processor,
// disks, network adapters, local and public IP, OS, machine GUID and board
// UUID. Every routine returns a text and never raises; nothing needs root.

#include <QString>
#include <QStringList>

namespace MachineIdentity {

using TIPList = QStringList;

enum class TWinVer {
    WinNone, Win95, Win98, WinMe, Win2000, WinServer2000, WinXp, WinXp64, WinServer2003,
    WinHomeServer, WinServer2003R2, WinVista, WinServer2008, WinServer2008R2, Win7, Win8,
    WinServer2012
};

inline constexpr const char* kZeroGuid = "00000000-0000-0000-0000-000000000000";
inline constexpr const char* kAllFGuid = "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF";

// IPv4 addresses of the host name, in lookup order.
TIPList GetLocalIPList();
QString GetLocalIPsText();
// For each local IP the hardware address of the interface holding it,
// "AA:BB:CC:DD:EE:FF", joined with ";".
QString GetMacAddressList();
// First IPv4 address ("0.0.0.0" when none) of every adapter, joined with ";".
QString GetAdapterIPs();
// Hardware address of every adapter as "AA-BB-CC-DD-EE-FF", joined with ";".
QString GetAdapterMACs();
// The public IPv4 address as the echo service named by the setting
// "PublicIpService" under kIdentitySettingsPath reports it (HTTPS only,
// certificates checked, 2 s to connect and 5 s to answer); empty when no
// service is set or on any error.
QString GetPublicIP();
inline constexpr const char* kIdentitySettingsPath = "Software\\DUROVUDizazur\\ZIDEVAVUZU\\MachineIdentity";
// Our own: the same request against a given service address.
QString publicIpFrom(const QString& serviceAddress, int connectMs = 2000, int responseMs = 5000);

// Not Windows: WinNone.
TWinVer GetWinVerCode();
QString GetWinVerName();
QString winVerName(TWinVer v);

// Board UUID from the firmware tables (/sys/class/dmi/id/product_uuid);
// the zero GUID when the system has no such tables, all F when they do not
// tell this user.
QString GetBoardUUID();
// /etc/machine-id as a GUID text; the zero GUID when it is missing.
QString GetMachineGuid();
// "count|kind|value|vendor" from the processor's identification.
QString GetCpuIdText();
bool IsCpuIdAvailable();
// "n|" + every disk serial followed by "##"; empty when no disk tells one.
QString GetDiskSerialText();
// The first physical disk's serial, trimmed; empty when it tells none.
QString GetFirstDiskSerial();
// Processor identification leaf 1 as "EAX-EBX-ECX-EDX", eight upper-case
// hexadecimal digits each; empty when the processor cannot tell it.
QString GetProcessorIdText();
// The serial of every physical disk in drive order (empty where a disk
// tells none).
QStringList GetDiskSerials();

// Our own, for the routines above and their tests: the CPU text from its
// parts, and the disk text from serials in drive order.
QString cpuIdTextFrom(int processorCount, const QString& serialText, const QString& infoText,
                      const QString& vendor);
QString diskSerialTextFrom(const QStringList& serials);
// A machine-id (32 hex digits) as 8-4-4-4-12 lower-case; empty when it is not one.
QString machineIdToGuid(const QString& machineId);

} // namespace MachineIdentity
