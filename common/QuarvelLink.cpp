/*
 * Turns the five-integer record into bytes and back, and moves it as one whole to and from the
 * named shared block. The array in encode and the offsets in decode describe the same layout, so a
 * change to one needs the same change in the other.
 */
#include "common/QuarvelLink.h"

#include "common/velCommon.h"

#include <QtEndian>

namespace QuarvelLink {

namespace {
QString blockName()
{
    return QString::fromLatin1(kShareMemName);
}
} // namespace

QByteArray encode(const TQuarvelShareRec& rec)
{
    QByteArray bytes(kShareMemSize, '\0');
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    const qint32 fields[] = {rec.Valid, rec.MainWnd, rec.State, rec.Reserved, rec.HostAck};
    // Field i starts at byte 4 * i, so HostAck, the fifth, fills bytes 16 to 19.
    for (int i = 0; i < 5; ++i)
        qToLittleEndian<qint32>(fields[i], p + 4 * i);
    return bytes;
}

std::optional<TQuarvelShareRec> decode(const QByteArray& bytes)
{
    if (bytes.size() != kShareMemSize)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    TQuarvelShareRec rec;
    rec.Valid = qFromLittleEndian<qint32>(p);
    rec.MainWnd = qFromLittleEndian<qint32>(p + 4);
    rec.State = qFromLittleEndian<qint32>(p + 8);
    rec.Reserved = qFromLittleEndian<qint32>(p + 12);
    rec.HostAck = qFromLittleEndian<qint32>(p + 16);
    return rec;
}

std::optional<TQuarvelShareRec> readRecord()
{
    QByteArray bytes(kShareMemSize, '\0');
    if (!velCommon::ReadShareMem(blockName(), bytes.data(), kShareMemSize))
        return std::nullopt;
    return decode(bytes);
}

bool writeRecord(const TQuarvelShareRec& rec)
{
    const QByteArray bytes = encode(rec);
    return velCommon::WriteShareMem(blockName(), bytes.constData(), kShareMemSize);
}

bool AcknowledgeQuarvelMessage()
{
    std::optional<TQuarvelShareRec> rec = readRecord();
    if (!rec)
        return false;
    // The rest of the record goes back as it was read, since writeRecord replaces all 20 bytes.
    rec->HostAck = 1;
    return writeRecord(*rec);
}

} // namespace QuarvelLink
