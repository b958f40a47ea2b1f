#pragma once
// The link between the bid composer (the host) and the cost workbench it
// starts in bid mode: the names of the shared block and of the message, the
// 20-byte record both programs read and write, and the host's
// acknowledgement. One form for both sides, so the bytes cannot drift apart.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace QuarvelLink {

inline constexpr const char* kShareMemName = "velQuarvel_ShareMem_A";
inline constexpr const char* kMessageName = "velDefMessage_Quarvel";
inline constexpr int kShareMemSize = 20;

// lParam of the message.
inline constexpr int kEventSaved = 1;      // bid project saved into the output file
inline constexpr int kEventGenerated = 2;  // bid bill file generated

// Five little-endian 32-bit integers, in this order.
struct TQuarvelShareRec {
    qint32 Valid = 0;
    qint32 MainWnd = 0;    // the workbench's own channel id
    qint32 State = 0;      // 0 created or closed, 1 shown or data ready
    qint32 Reserved = 0;
    qint32 HostAck = 0;    // set to 1 by the host once it handled the message
    bool operator==(const TQuarvelShareRec&) const = default;
};

// Written field by field, never by copying the struct.
QByteArray encode(const TQuarvelShareRec& rec);
// nullopt unless the bytes are exactly one record.
std::optional<TQuarvelShareRec> decode(const QByteArray& bytes);

// Whole-record copies from and to the named block; false when no block of
// that name exists.
std::optional<TQuarvelShareRec> readRecord();
bool writeRecord(const TQuarvelShareRec& rec);

// The host's answer to the message: read the record, set HostAck to 1,
// write it back. False when the block cannot be read or written.
bool AcknowledgeQuarvelMessage();

} // namespace QuarvelLink
