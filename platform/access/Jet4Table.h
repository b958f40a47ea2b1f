#pragma once
// Tables of JET4 files: the table definition page, the rows of data pages,
// and the catalog (MSysObjects) that names the tables.

#include "platform/access/Jet4Pages.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::access {

enum class Jet4Type : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Money = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    OLE = 0x0B,
    Memo = 0x0C,
};

struct Jet4Column {
    QString name;
    Jet4Type type = Jet4Type::Long;
    std::uint16_t number = 0;        // counts deleted columns
    std::uint16_t varIndex = 0;      // slot in the row's offset table (variable columns)
    std::uint16_t fixedOffset = 0;   // in the row's fixed area (fixed columns)
    std::uint16_t length = 0;        // bytes
    std::uint8_t flags = 0;          // 0x01 fixed length
    std::uint8_t misc = 0;           // 0x01 text may be stored compressed
    // Long-value columns (Memo, OLE): the maps of their long-value pages.
    std::uint32_t lvOwnedMap = 0, lvFreeMap = 0;

    bool isFixed() const { return flags & 0x01; }
    bool isLongValue() const { return type == Jet4Type::Memo || type == Jet4Type::OLE; }
    bool mayCompress() const { return misc & 0x01; }
    // Bytes the value takes in the fixed area (a Yes/No lives in the null mask).
    int fixedSize() const;
};

// Fixed bytes of each type; 0 for variable and Yes/No.
int jet4FixedSize(Jet4Type type);

struct Jet4TableDef {
    std::uint32_t page = 0;
    std::uint32_t length = 0;        // tdef_len
    std::uint8_t tableType = 0x4E;   // 0x4E user, 0x53 system
    std::uint32_t rowCount = 0;
    std::uint16_t maxCols = 0, numVarCols = 0;
    std::uint32_t numIdx = 0, numRealIdx = 0;
    std::uint32_t ownedMap = 0, freeMap = 0;
    std::uint32_t nextPage = 0;
    std::vector<Jet4Column> columns;   // column-number order

    int fixedAreaSize() const;
    const Jet4Column* column(const QString& name) const;   // case ignored
};

// Reads the definition on a table-definition page, every length checked
// against the page.
Jet4TableDef readTableDef(const Jet4Image& image, std::uint32_t page);

// One column's value as a row stores it.
struct Jet4Field {
    bool null = true;
    bool flag = false;   // Yes/No
    QByteArray bytes;    // fixed bytes, or what the variable area holds
};

// A row in the layout of the table: column count, fixed area, variable
// values in slot order, their offsets (last slot first), the slot count
// and the null mask. fields is in the order of def.columns.
std::size_t rowSize(const Jet4TableDef& def, const std::vector<Jet4Field>& fields);
QByteArray encodeRow(const Jet4TableDef& def, const std::vector<Jet4Field>& fields);

// The same row put together column by column in buffers kept from row to
// row, where rows are made by the hundred thousand: a row costs no
// allocation and no walk over the columns it leaves NULL.
class Jet4RowBuilder {
public:
    explicit Jet4RowBuilder(const Jet4TableDef& def);

    // Every column NULL (a Yes/No: No).
    void clear();
    // A fixed column's bytes (c.fixedSize() of them), or a Yes/No's value.
    void setFixed(const Jet4Column& c, const std::uint8_t* bytes);
    void setFlag(const Jet4Column& c, bool value);
    // A variable column's bytes: appended to var() by the caller, from
    // offset from to its end.
    std::string& var() { return m_var; }
    void endVar(const Jet4Column& c, std::size_t from)
    {
        Slot& s = m_slots[c.varIndex];
        if (s.set)
            m_varBytes -= s.size;
        s = {std::uint32_t(from), std::uint32_t(m_var.size() - from), true};
        m_varBytes += s.size;
        m_mask[c.number / 8] |= std::uint8_t(1u << (c.number % 8));
    }
    bool isSet(const Jet4Column& c) const { return m_slots[c.varIndex].set; }
    // Where a set variable column's bytes lie within var().
    std::size_t varAt(const Jet4Column& c) const { return m_slots[c.varIndex].at; }
    std::size_t varSize(const Jet4Column& c) const { return m_slots[c.varIndex].size; }
    // Where a set variable column's bytes lie within the written row.
    std::size_t offsetOf(const Jet4Column& c) const;

    // The fixed area and the null mask, where setFixed and setFlag put
    // their bytes (the same memory for every row).
    std::uint8_t* fixedArea() { return m_fixed.data(); }
    std::uint8_t* nullMask() { return m_mask.data(); }

    std::size_t size() const;
    // Writes the row, size() bytes.
    void write(std::uint8_t* out) const;

private:
    struct Slot {
        std::uint32_t at = 0, size = 0;
        bool set = false;
    };
    std::uint16_t m_maxCols = 0;
    std::vector<std::uint8_t> m_fixed, m_mask;
    std::vector<Slot> m_slots;
    std::string m_var;
    std::size_t m_varBytes = 0;   // of the set slots
};

// A stored row, read in the layout of its table.
class Jet4RowReader {
public:
    // row points at the row's first byte; where names it in errors.
    Jet4RowReader(const Jet4TableDef& def, const std::uint8_t* row, std::size_t size, const QString& where);
    bool isNull(const Jet4Column& c) const;
    // The column's bytes (fixed or variable); empty when null.
    QByteArray bytes(const Jet4Column& c) const;
    // The same bytes where the row holds them, without a copy; no pointer
    // when null or when the row stops before the column.
    std::pair<const std::uint8_t*, std::size_t> view(const Jet4Column& c) const;
    bool flag(const Jet4Column& c) const;

private:
    const std::uint8_t* m_row;
    std::size_t m_size;
    std::uint16_t m_numCols = 0;
    std::uint16_t m_varCount = 0;
    std::size_t m_maskStart = 0;
    std::size_t m_varTable = 0;   // offset of slot 0's entry
    std::size_t m_dataEnd = 0;    // end of the fixed and variable values
    QString m_where;
};

// The catalog's objects (rows of MSysObjects, whose definition is page 2).
namespace catalog {

constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int32_t kTablesContainer = 0x0F000001;
constexpr std::int16_t kTypeTable = 1;
// Flags of the engine's own tables.
constexpr std::uint32_t kSystemFlags = 0x80000002;

struct Entry {
    QString name;
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::int16_t type = 0;
    std::uint32_t flags = 0;
};

std::vector<Entry> read(const Jet4Image& image);

} // namespace catalog

} // namespace platform::access
