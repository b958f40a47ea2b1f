/*
 * Parses a JET4 table-definition page into a Jet4TableDef, then encodes and decodes table rows by
 * that definition. readTableDef comes first, because Jet4RowBuilder indexes its buffers by the
 * column numbers, fixed offsets and variable slots checked there. A row holds the column count,
 * the fixed area, the variable values, their offsets stored backwards, the slot count and a bit
 * mask by column number. Jet4RowBuilder collects values in any order and write() lays them out;
 * Jet4RowReader checks a row's structure once, then hands out views into it. catalog::read puts
 * these together to list the rows of MSysObjects.
 */
#include "platform/access/Jet4Table.h"

#include "platform/access/Jet4Text.h"

#include <algorithm>
#include <cstring>

namespace platform::access {

namespace {

constexpr std::uint32_t kColumnEntrySize = 25;
constexpr std::uint32_t kRealIndexEntrySize = 12;
constexpr std::uint32_t kRealIndexSize = 52;
constexpr std::uint32_t kLogicalIndexSize = 28;
// Counts the 2-byte column number in front of the two map pointers.
constexpr std::uint32_t kLongValueEntrySize = 10;
// The fixed header ends here: its last field, freeMap, takes the 4 bytes from 0x3B.
constexpr std::uint32_t kColumnsStart = 0x3F;

// Reads a table-definition page front to back, every step checked against
// tdef_len.
class TdefCursor {
public:
    TdefCursor(const std::uint8_t* page, std::uint32_t length, std::uint32_t pageNumber)
        : m_p(page), m_length(length), m_page(pageNumber)
    {
    }
    // Returns the next n bytes and steps past them. Testing n against the length first keeps
    // m_length - n from wrapping below zero.
    const std::uint8_t* take(std::uint32_t n)
    {
        if (n > m_length || m_pos > m_length - n)
            throw Jet4Error(QStringLiteral("第 %1 页的表定义超出其长度（文件已损坏）").arg(m_page));
        const std::uint8_t* at = m_p + m_pos;
        m_pos += n;
        return at;
    }
    // Takes a 64-bit count because callers multiply an entry size by a count from the file.
    // Narrowed too early, 12 * 0x40000000 would become 0 and pass; here anything above the length
    // is turned into a take() that must raise.
    void skip(std::uint64_t n)
    {
        if (n > m_length)
            take(m_length + 1);
        take(std::uint32_t(n));
    }
    std::uint16_t u16() { return get16(take(2)); }
    // A name is a 16-bit length in bytes, not characters, followed by its text.
    QString name()
    {
        const std::uint16_t n = u16();
        const std::uint8_t* at = take(n);
        return decodeText(reinterpret_cast<const char*>(at), n);
    }

private:
    const std::uint8_t* m_p;
    std::uint32_t m_length;
    std::uint32_t m_pos = kColumnsStart;
    std::uint32_t m_page;
};

// A range test, so it relies on the enum's values from Boolean to Memo.
bool knownType(std::uint8_t t)
{
    return t >= std::uint8_t(Jet4Type::Boolean) && t <= std::uint8_t(Jet4Type::Memo);
}

} // namespace

// 0 means no bytes in the fixed area. That covers the variable-length types and also Boolean,
// whose value is its mask bit.
int jet4FixedSize(Jet4Type type)
{
    switch (type) {
    case Jet4Type::Byte:
        return 1;
    case Jet4Type::Integer:
        return 2;
    case Jet4Type::Long:
    case Jet4Type::Single:
        return 4;
    case Jet4Type::Money:
    case Jet4Type::Double:
    case Jet4Type::DateTime:
        return 8;
    default:
        return 0;
    }
}

int Jet4Column::fixedSize() const
{
    return isFixed() ? jet4FixedSize(type) : 0;
}

// The furthest end of any fixed column, not the sum of sizes, so gaps between columns are kept: a
// lone Long at offset 4 gives 8.
int Jet4TableDef::fixedAreaSize() const
{
    int end = 0;
    for (const Jet4Column& c : columns)
        if (c.fixedSize() > 0)
            end = std::max(end, c.fixedOffset + c.fixedSize());
    return end;
}

// The pointer leads into columns, so it is good only while this definition lives and its columns
// are not changed.
const Jet4Column* Jet4TableDef::column(const QString& name) const
{
    for (const Jet4Column& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

Jet4TableDef readTableDef(const Jet4Image& image, std::uint32_t pageNumber)
{
    const std::uint8_t* p = image.page(pageNumber);
    if (p[0] != kPageTableDef)
        throw Jet4Error(QStringLiteral("第 %1 页不是表定义页（文件已损坏）").arg(pageNumber));
    Jet4TableDef def;
    def.page = pageNumber;
    def.nextPage = get32(p + 4);
    def.length = get32(p + 8);
    if (def.nextPage != 0)
        throw Jet4Error(QStringLiteral("第 %1 页的表定义跨页，不能读取").arg(pageNumber));
    // The upper bound keeps the cursor inside the single page in memory; the lower one means the
    // header fields read below belong to the definition.
    if (def.length < kColumnsStart || def.length > kPageSize)
        throw Jet4Error(QStringLiteral("第 %1 页的表定义长度 %2 不对（文件已损坏）").arg(pageNumber).arg(def.length));
    def.rowCount = get32(p + 0x10);
    def.tableType = p[0x28];
    def.maxCols = get16(p + 0x29);
    def.numVarCols = get16(p + 0x2B);
    const std::uint16_t numCols = get16(p + 0x2D);
    def.numIdx = get32(p + 0x2F);
    def.numRealIdx = get32(p + 0x33);
    def.ownedMap = get32(p + 0x37);
    def.freeMap = get32(p + 0x3B);
    // A first bound, made before the column vector is sized from the file's count; the cursor
    // still checks each entry.
    if (numCols == 0 || numCols > def.maxCols || std::uint32_t(numCols) * kColumnEntrySize > def.length)
        throw Jet4Error(QStringLiteral("第 %1 页的表定义列数不对（文件已损坏）").arg(pageNumber));

    TdefCursor cur(p, def.length, pageNumber);
    cur.skip(std::uint64_t(kRealIndexEntrySize) * def.numRealIdx);
    def.columns.resize(numCols);
    for (Jet4Column& c : def.columns) {
        const std::uint8_t* e = cur.take(kColumnEntrySize);
        if (!knownType(e[0]))
            throw Jet4Error(QStringLiteral("第 %1 页的表定义有不支持的列类型 %2").arg(pageNumber).arg(e[0]));
        c.type = Jet4Type(e[0]);
        c.number = get16(e + 5);
        c.varIndex = get16(e + 7);
        c.flags = e[15];
        c.misc = e[16];
        c.fixedOffset = get16(e + 21);
        c.length = get16(e + 23);
    }
    // Names follow all the column entries in the same order, so they must be assigned before the
    // columns are sorted.
    for (Jet4Column& c : def.columns)
        c.name = cur.name();
    cur.skip(std::uint64_t(kRealIndexSize) * def.numRealIdx);
    cur.skip(std::uint64_t(kLogicalIndexSize) * def.numIdx);
    // Index names are read only to step over them. The skip above has already bounded numIdx,
    // since 28 bytes for each had to fit in the page.
    for (std::uint32_t i = 0; i < def.numIdx; ++i)
        cur.name();
    // Long-value entries run until the number 0xFFFF. Each pass consumes 10 bytes, so a list
    // without its end mark raises in the cursor instead of looping forever.
    for (;;) {
        const std::uint16_t number = cur.u16();
        if (number == 0xFFFF)
            break;
        const std::uint8_t* e = cur.take(kLongValueEntrySize - 2);
        // An entry whose number matches no long-value column is passed over.
        for (Jet4Column& c : def.columns) {
            if (c.number == number && c.isLongValue()) {
                c.lvOwnedMap = get32(e);
                c.lvFreeMap = get32(e + 4);
            }
        }
    }

    // Order by number puts duplicates side by side for the check below, and is the order in which
    // builderOf expects its fields.
    std::sort(def.columns.begin(), def.columns.end(),
              [](const Jet4Column& a, const Jet4Column& b) { return a.number < b.number; });
    std::vector<bool> slotUsed(def.numVarCols, false);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Jet4Column& c = def.columns[i];
        const auto bad = [&](const QString& what) {
            return Jet4Error(QStringLiteral("第 %1 页的表定义中列 %2 %3（文件已损坏）").arg(pageNumber).arg(c.name, what));
        };
        // A number below maxCols also keeps the column's bit inside the builder's mask.
        if (c.number >= def.maxCols || (i > 0 && def.columns[i - 1].number == c.number))
            throw bad(QStringLiteral("的列号不对"));
        if (c.isFixed()) {
            if (c.type == Jet4Type::Text || c.type == Jet4Type::Binary || c.isLongValue())
                throw bad(QStringLiteral("不能是定长列"));
            if (c.fixedOffset + c.fixedSize() > int(datapage::kMaxRowSize))
                throw bad(QStringLiteral("的位置越界"));
        } else {
            if (jet4FixedSize(c.type) > 0 || c.type == Jet4Type::Boolean)
                throw bad(QStringLiteral("必须是定长列"));
            // Two columns sharing a slot would overwrite each other's value. A slot that no column
            // claims is allowed, and is written with length zero.
            if (c.varIndex >= def.numVarCols || slotUsed[c.varIndex])
                throw bad(QStringLiteral("的变长位置不对"));
            slotUsed[c.varIndex] = true;
        }
    }
    return def;
}

Jet4RowBuilder::Jet4RowBuilder(const Jet4TableDef& def)
    : m_maxCols(def.maxCols),
      m_fixed(std::size_t(def.fixedAreaSize())),
      m_mask((def.maxCols + 7) / 8),
      m_slots(def.numVarCols)
{
}

// Makes the builder ready for another row of the same table; the fixed area, mask and slots keep
// their sizes.
void Jet4RowBuilder::clear()
{
    std::fill(m_fixed.begin(), m_fixed.end(), std::uint8_t(0));
    std::fill(m_mask.begin(), m_mask.end(), std::uint8_t(0));
    std::memset(static_cast<void*>(m_slots.data()), 0, m_slots.size() * sizeof(Slot));
    m_var.clear();
    m_varBytes = 0;
}

// Expects at least fixedSize() bytes. The mask bit marks the column as not null: column 10 is bit
// 2 of mask byte 1.
void Jet4RowBuilder::setFixed(const Jet4Column& c, const std::uint8_t* bytes)
{
    m_mask[c.number / 8] |= std::uint8_t(1u << (c.number % 8));
    std::memcpy(m_fixed.data() + c.fixedOffset, bytes, std::size_t(c.fixedSize()));
}

// A Boolean has no stored bytes and no null of its own: a clear bit is false.
void Jet4RowBuilder::setFlag(const Jet4Column& c, bool value)
{
    const auto bit = std::uint8_t(1u << (c.number % 8));
    std::uint8_t& m = m_mask[c.number / 8];
    m = value ? std::uint8_t(m | bit) : std::uint8_t(m & ~bit);
}

// Unset slots take no room. The result is final only once every slot before this one has its
// value, whatever order they are set in.
std::size_t Jet4RowBuilder::offsetOf(const Jet4Column& c) const
{
    std::size_t pos = 2 + m_fixed.size();
    for (std::size_t slot = 0; slot < c.varIndex; ++slot)
        if (m_slots[slot].set)
            pos += m_slots[slot].size;
    return pos;
}

// With 8 fixed bytes, 10 columns, 2 slots and 3 variable bytes: 2 + 8 + 2 + 3 + 4 + 4 = 23. The 4
// added when there are slots is the slot count and the end-of-data offset.
std::size_t Jet4RowBuilder::size() const
{
    std::size_t size = 2 + m_fixed.size() + m_mask.size() + m_varBytes;
    if (!m_slots.empty())
        size += 4 + 2 * m_slots.size();
    return size;
}

// The caller provides size() bytes at r. In the 23-byte example of size(), the mask starts at 21,
// the slot count is at 19, the offsets of slots 0 and 1 are at 17 and 15, and the end of data is
// at 13.
void Jet4RowBuilder::write(std::uint8_t* r) const
{
    const std::size_t size = this->size();
    put16(r, m_maxCols);
    std::memcpy(r + 2, m_fixed.data(), m_fixed.size());
    std::uint8_t* mask = r + size - m_mask.size();
    std::memcpy(mask, m_mask.data(), m_mask.size());
    if (m_slots.empty())
        return;
    const std::size_t count = m_slots.size();
    std::size_t pos = 2 + m_fixed.size();
    std::uint8_t* offsets = mask - 2 - 2 * count - 2;
    // Values set one after another lie in var() as the row holds them: each
    // run of them is one copy.
    std::size_t runFrom = 0, runAt = pos, runSize = 0;
    for (std::size_t slot = 0; slot < count; ++slot) {
        // Every slot gets an offset, set or not; an unset one repeats the position of the next
        // value and so reads as length zero.
        put16(offsets + 2 * (count - slot), std::uint16_t(pos));
        const Slot& s = m_slots[slot];
        if (!s.set)
            continue;
        // The value does not continue the run, so the run is copied out first. If slot 1 was set
        // before slot 0, slot 0's bytes lie later in var() and the two are copied separately.
        if (s.at != runFrom + runSize) {
            std::memcpy(r + runAt, m_var.data() + runFrom, runSize);
            runFrom = s.at;
            runAt = pos;
            runSize = 0;
        }
        runSize += s.size;
        pos += s.size;
    }
    // The last run has no following value to trigger its copy.
    std::memcpy(r + runAt, m_var.data() + runFrom, runSize);
    // Readers take a value's length from the next offset, so the last slot needs this one.
    put16(offsets, std::uint16_t(pos));
    put16(mask - 2, std::uint16_t(count));
}

namespace {

// fields[i] belongs to def.columns[i], so fields must have an entry for each column, in that
// order. A null Boolean is stored as false; other nulls leave their mask bit clear.
Jet4RowBuilder builderOf(const Jet4TableDef& def, const std::vector<Jet4Field>& fields)
{
    Jet4RowBuilder row(def);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Jet4Column& c = def.columns[i];
        const Jet4Field& f = fields[i];
        if (c.type == Jet4Type::Boolean) {
            row.setFlag(c, !f.null && f.flag);
        } else if (f.null) {
            continue;
        } else if (c.isFixed()) {
            if (c.fixedSize() > 0)
                row.setFixed(c, reinterpret_cast<const std::uint8_t*>(f.bytes.constData()));
        } else {
            const std::size_t from = row.var().size();
            row.var().append(f.bytes.constData(), std::size_t(f.bytes.size()));
            row.endVar(c, from);
        }
    }
    return row;
}

} // namespace

// Builds the row without writing it out, so the size agrees with what encodeRow produces.
std::size_t rowSize(const Jet4TableDef& def, const std::vector<Jet4Field>& fields)
{
    return builderOf(def, fields).size();
}

QByteArray encodeRow(const Jet4TableDef& def, const std::vector<Jet4Field>& fields)
{
    const Jet4RowBuilder row = builderOf(def, fields);
    QByteArray bytes(qsizetype(row.size()), '\0');
    row.write(reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

// Keeps a pointer to the row, not a copy, so the bytes must outlive the reader. The mask is found
// from the end of the row, and its size comes from the row's own column count, not the
// definition's.
Jet4RowReader::Jet4RowReader(const Jet4TableDef& def, const std::uint8_t* row, std::size_t size, const QString& where)
    : m_row(row), m_size(size), m_where(where)
{
    const auto damaged = [&] { return Jet4Error(QStringLiteral("%1的行结构不对（文件已损坏）").arg(where)); };
    if (size < 2)
        throw damaged();
    m_numCols = get16(row);
    const std::size_t maskBytes = (m_numCols + 7) / 8;
    if (size < 2 + maskBytes)
        throw damaged();
    m_maskStart = size - maskBytes;
    m_dataEnd = m_maskStart;
    if (def.numVarCols > 0) {
        if (m_maskStart < 4)
            throw damaged();
        m_varCount = get16(row + m_maskStart - 2);
        // Besides the offsets, there must be room for the column count in front, the slot count
        // and the end-of-data offset.
        if (m_maskStart < 2 + 4 + 2 * std::size_t(m_varCount))
            throw damaged();
        m_varTable = m_maskStart - 4;
        const std::size_t tableStart = m_varTable - 2 * std::size_t(m_varCount);
        m_dataEnd = tableStart;
        // Offsets ascend from the fixed area to eod, which ends before the table.
        std::uint16_t last = 2;
        // Runs one past the last slot to include the end of data. Ascending offsets are what let
        // view() subtract them without a check.
        for (int i = 0; i <= m_varCount; ++i) {
            const std::uint16_t off = get16(row + m_varTable - 2 * std::size_t(i));
            if (off < last || off > tableStart)
                throw damaged();
            last = off;
        }
    }
}

// A set bit means a value is present. A column numbered beyond the row's own count counts as null.
bool Jet4RowReader::isNull(const Jet4Column& c) const
{
    if (c.number >= m_numCols)
        return true;
    return !(m_row[m_maskStart + c.number / 8] >> (c.number % 8) & 1);
}

bool Jet4RowReader::flag(const Jet4Column& c) const
{
    return !isNull(c);
}

// Copies the value, so unlike view() the result does not depend on the row's memory.
QByteArray Jet4RowReader::bytes(const Jet4Column& c) const
{
    const auto [at, size] = view(c);
    if (!at)
        return {};
    return QByteArray(reinterpret_cast<const char*>(at), qsizetype(size));
}

// A null pointer stands for a null column; an empty value has a valid pointer and size 0.
std::pair<const std::uint8_t*, std::size_t> Jet4RowReader::view(const Jet4Column& c) const
{
    if (isNull(c))
        return {nullptr, 0};
    if (c.isFixed()) {
        const std::size_t end = 2 + std::size_t(c.fixedOffset) + std::size_t(c.fixedSize());
        if (end > m_dataEnd)
            throw Jet4Error(QStringLiteral("%1的列 %2 越界（文件已损坏）").arg(m_where, c.name));
        return {m_row + 2 + c.fixedOffset, std::size_t(c.fixedSize())};
    }
    // The row may hold fewer slots than the definition names.
    if (c.varIndex >= m_varCount)
        return {nullptr, 0};
    // Offsets run backwards from m_varTable. With 10 stored at 17 and 13 at 15, slot 0 starts at
    // 10 and is 3 bytes long.
    const std::uint16_t start = get16(m_row + m_varTable - 2 * std::size_t(c.varIndex));
    const std::uint16_t end = get16(m_row + m_varTable - 2 * (std::size_t(c.varIndex) + 1));
    return {m_row + start, std::size_t(end - start)};
}

namespace catalog {

namespace {

// A column of the right name but another type is refused too, so the readers below can rely on the
// value's size.
const Jet4Column& need(const Jet4TableDef& def, const char* name, Jet4Type type)
{
    const Jet4Column* c = def.column(QLatin1String(name));
    if (!c || c->type != type)
        throw Jet4Error(QStringLiteral("系统表 MSysObjects 缺少列 %1（不是 Access 数据库或已损坏）").arg(QLatin1String(name)));
    return *c;
}

// A null column comes as empty bytes and gives 0.
std::int32_t int32Of(const QByteArray& b)
{
    return b.size() == 4 ? std::int32_t(get32(reinterpret_cast<const std::uint8_t*>(b.constData()))) : 0;
}

} // namespace

std::vector<Entry> read(const Jet4Image& image)
{
    const Jet4TableDef def = readTableDef(image, kCatalogPage);
    const Jet4Column& id = need(def, "Id", Jet4Type::Long);
    const Jet4Column& parentId = need(def, "ParentId", Jet4Type::Long);
    const Jet4Column& name = need(def, "Name", Jet4Type::Text);
    const Jet4Column& type = need(def, "Type", Jet4Type::Integer);
    const Jet4Column& flags = need(def, "Flags", Jet4Type::Long);

    std::vector<Entry> entries;
    // Adds the row to entries, or returns the pointer to where the row has moved. Deleted rows
    // give neither.
    const auto readRow = [&](std::uint32_t pageNumber, int rowNumber, bool followed) {
        const std::uint8_t* p = image.page(pageNumber);
        if (p[0] != kPageData || datapage::owner(p) != kCatalogPage)
            throw Jet4Error(QStringLiteral("系统表 MSysObjects 的行指向第 %1 页，不是它的数据页（文件已损坏）").arg(pageNumber));
        const datapage::Row r = datapage::row(p, pageNumber, rowNumber);
        if (r.deleted)
            return std::optional<std::uint32_t>();
        if (r.overflow) {
            // Only one hop is followed, so pointers that form a ring cannot loop. For example,
            // pointer 0x1203 leads to row 3 of page 18.
            if (followed || r.end - r.start < 4)
                throw Jet4Error(QStringLiteral("第 %1 页第 %2 行的转移指针不对（文件已损坏）").arg(pageNumber).arg(rowNumber));
            return std::optional<std::uint32_t>(get32(p + r.start));
        }
        const Jet4RowReader row(def, p + r.start, r.end - r.start,
                                QStringLiteral("第 %1 页第 %2 行").arg(pageNumber).arg(rowNumber));
        Entry e;
        e.id = int32Of(row.bytes(id));
        e.parentId = int32Of(row.bytes(parentId));
        const QByteArray t = row.bytes(type);
        e.type = t.size() == 2 ? std::int16_t(get16(reinterpret_cast<const std::uint8_t*>(t.constData()))) : 0;
        e.flags = std::uint32_t(int32Of(row.bytes(flags)));
        const QByteArray n = row.bytes(name);
        e.name = decodeText(n.constData(), n.size());
        entries.push_back(e);
        return std::optional<std::uint32_t>();
    };
    for (std::uint32_t pageNumber : usagemap::read(image, usagemap::row(image, def.ownedMap))) {
        const std::uint8_t* p = image.page(pageNumber);
        // Only pages listed in the map are passed over like this; a moved row that points to such
        // a page raises in readRow.
        if (p[0] != kPageData || datapage::owner(p) != kCatalogPage)
            continue;   // a page the table gave up: readers skip it too
        for (int i = 0; i < datapage::rowCount(p); ++i)
            if (const auto moved = readRow(pageNumber, i, false))
                readRow(pointerPage(*moved), int(pointerRow(*moved)), true);
    }
    return entries;
}

} // namespace catalog

} // namespace platform::access
