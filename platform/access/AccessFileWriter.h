#pragma once
// Fills an Access 2000 (JET4) database file, the interface file ".YDB": a
// copy of the template db/mbydb.YDB whose tables are emptied and refilled.
//
// The writer holds the whole file in memory (but for the pages written
// ahead, see writeAheadTo). Rows are appended on new pages at the end of
// the file and long values (Memo, OLE) on new long-value pages; the catalog, the system tables and every page the file already
// held stay as they are, except the row counts and the usage maps of the
// tables written. Nothing reaches the disk before commit(), which replaces
// the file whole (a temporary file beside it, renamed over it), or
// saveAs(), which writes it whole to another file the same way (a template
// filled into its target without a copy of it); rollback() or a failed
// commit() leaves the files and the writer as they were at the last commit.
// Indexes are not kept up to date, so a table with indexes is refused.
//
// The file is outside input: its header, page numbers and every length
// field are checked before they are followed, and a file that is not
// understood is refused at open().

#include "platform/access/AccessValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::access {

enum class AccessColumnKind {
    LongInteger,   // Long Integer (32 bits)
    Text,          // Text(n)
    Double,
    DateTime,
    Boolean,       // Yes/No
    Memo,
    OLE,
    Other,         // a type the writer does not fill (the table is refused)
};

struct AccessColumnInfo {
    QString name;
    AccessColumnKind kind = AccessColumnKind::Other;
    int textLength = 0;   // characters a Text column holds; 0 for other kinds
};

class AccessFileWriter;
struct AccessInsertPlan;

// Rows of one prepared insert in the form the file stores them, many at a
// time: what AccessRowEncoder makes and AccessFileWriter::insertRows places.
// Only long values kept on pages of their own still need the writer. A
// batch keeps its memory when it is cleared, so it can go back and forth
// between an encoding and a writing thread.
class AccessRowBatch {
public:
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    void clear();

private:
    friend class AccessRowEncoder;
    friend class AccessFileWriter;
    struct Row {
        std::uint32_t at = 0, size = 0;       // in m_bytes
        std::uint32_t firstLong = 0, longs = 0;
        std::uint64_t pagesNeeded = 1;        // at most, with its long values
    };
    // A long value bound for the column's long-value pages; its 12-byte
    // field is in the row, waiting for the pointer.
    struct LongValue {
        std::uint32_t column = 0;   // among the table's long-value columns
        std::uint32_t field = 0;    // offset of its field in the row
        std::size_t at = 0, size = 0;   // in m_longBytes
    };
    const AccessInsertPlan* m_plan = nullptr;   // whose rows these are
    std::string m_bytes;
    std::vector<Row> m_rows;
    std::vector<LongValue> m_longs;
    std::string m_longBytes;
};

// Puts rows of one prepared insert together value by value, straight in
// the form the file stores them, away from the writer: it needs nothing
// of the writer's state, so a reading thread can encode rows while the
// writer places others. Values are set by position (the insert's column
// order), as insertRow takes them; a column not set stays NULL. A value
// that does not fit its column fails its row (endRow says why).
class AccessRowEncoder {
public:
    AccessRowEncoder();
    ~AccessRowEncoder();
    AccessRowEncoder(AccessRowEncoder&&) noexcept;
    AccessRowEncoder& operator=(AccessRowEncoder&&) noexcept;

    int columnCount() const;
    void setNull(int i);
    // The fixed-size kinds the file mostly takes are set here in the row;
    // anything else (a value out of range, a kind the column refuses) takes
    // the checked way, which says why.
    void setInteger(int i, qint64 v)
    {
        if (const Fast* f = fast(i)) {
            if (f->kind == FastKind::Long && v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
                store(f, std::uint32_t(std::int32_t(v)));
                return;
            }
            if (f->kind == FastKind::Double) {
                store(f, double(v));
                return;
            }
        }
        setIntegerChecked(i, v);
    }
    void setDouble(int i, double v)
    {
        if (const Fast* f = fast(i); f && (f->kind == FastKind::Double || f->kind == FastKind::DateTime)) {
            store(f, v);
            return;
        }
        setDoubleChecked(i, v);
    }
    void setBoolean(int i, bool v);
    void setText(int i, QStringView v);
    // An ASCII text straight from its bytes; false, with nothing set, when
    // data holds a byte beyond ASCII.
    bool setAsciiText(int i, const char* data, qsizetype size);
    void setBytes(int i, QByteArrayView v);
    void setDateTime(int i, const QDateTime& v);
    void set(int i, const AccessValue& v);
    // The row set since the last endRow into rows; false, with the row left
    // out and errorString(), when one of its values did not fit.
    bool endRow(AccessRowBatch& rows);
    QString errorString() const;

private:
    friend class AccessFileWriter;
    struct Private;
    enum class FastKind : std::uint8_t { None, Long, Double, DateTime };
    // Where a fixed-size value of position i goes in the row being made.
    struct Fast {
        std::uint16_t offset = 0;   // in the fixed area
        std::uint16_t maskByte = 0;
        std::uint8_t maskBit = 0;
        FastKind kind = FastKind::None;
    };
    const Fast* fast(int i) const { return std::size_t(i) < m_fastCount ? m_fast + i : nullptr; }
    template <typename T>
    void store(const Fast* f, T v)
    {
        std::uint8_t* at = m_fixed + f->offset;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &v, sizeof v);
        } else {
            auto bits = std::bit_cast<std::conditional_t<sizeof v == 8, std::uint64_t, std::uint32_t>>(v);
            for (std::size_t b = 0; b < sizeof v; ++b, bits >>= 8)
                at[b] = std::uint8_t(bits);
        }
        m_mask[f->maskByte] |= f->maskBit;
    }
    void setIntegerChecked(int i, qint64 v);
    void setDoubleChecked(int i, double v);

    std::unique_ptr<Private> d;
    // The plan's fast places and the row's buffers, held by d.
    const Fast* m_fast = nullptr;
    std::size_t m_fastCount = 0;
    std::uint8_t* m_fixed = nullptr;
    std::uint8_t* m_mask = nullptr;
};

struct AccessTableInfo {
    QString name;
    QList<AccessColumnInfo> columns;   // in column order
    quint32 rowCount = 0;
    QString refusal;                   // why the writer cannot fill it; empty when it can
};

class AccessFileWriter {
public:
    AccessFileWriter();
    ~AccessFileWriter();
    AccessFileWriter(const AccessFileWriter&) = delete;
    AccessFileWriter& operator=(const AccessFileWriter&) = delete;

    // Reads and checks the file; false with errorString() when it cannot be
    // understood (then nothing is open).
    bool open(const QString& path);
    void close();
    bool isOpen() const;
    QString fileName() const;
    QString errorString() const;

    // The user tables, in catalog order.
    QStringList tableNames() const;
    std::optional<AccessTableInfo> table(const QString& name) const;   // case ignored

    // Drops every row of the table.
    bool emptyTable(const QString& table);

    // An insert naming its columns (case ignored; columns left out stay
    // NULL): its number, or -1 with errorString().
    int prepareInsert(const QString& table, const QStringList& columns);
    // Appends one row: values in the order of the prepared columns. A value
    // that does not fit its column (an integer out of range, a row beyond
    // one page) fails the row and leaves the table as it was. A text longer
    // than its Text column is cut to the column's length, never inside a
    // surrogate pair; NULL and the empty text stay apart.
    bool insertRow(int insert, const QList<AccessValue>& values);
    // For rows by the hundred thousand: an encoder of the insert's rows
    // (to be used on one thread at a time, any thread), and the rows it
    // made placed in order, each as insertRow places it. False with
    // errorString() at the first row that fails (the rows before it are
    // in), or when the rows are another insert's.
    std::optional<AccessRowEncoder> encoder(int insert);
    bool insertRows(int insert, const AccessRowBatch& rows);

    // Writes the filled file whole over the file opened; on failure the
    // file stays as it was and the transaction is rolled back.
    bool commit();
    // Writes it whole over path instead (made when missing), which the
    // writer then stands for; the file opened stays as it was. On failure
    // both stay as they were and the transaction is rolled back.
    bool saveAs(const QString& path);
    // From now until saveAs(path), the pages the writer is done with go to
    // a temporary file beside path while rows are inserted (a failed write
    // fails the row that found it, before it changes anything), so saveAs
    // writes only the rest and the disk has taken most of it by then; their
    // memory holds the pages that follow. rollback(), close() or a failure
    // removes the temporary file. Pages that went ahead are held no more: a
    // save that needs them (to another file, or after a failed write ahead)
    // fails and rolls back; once saveAs(path) has landed the file, the
    // writer is closed.
    bool writeAheadTo(const QString& path);
    // Forgets every change since open() or the last commit().
    void rollback();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::access
