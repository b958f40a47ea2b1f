/*
 * Builds a fresh Access (Jet 4) database image in memory: four system tables with their catalog
 * and permission rows, and user tables without rows. readTableList turns a text list into tables,
 * and buildTemplate passes them through one TemplateBuilder. Pages for definitions, usage maps and
 * index roots are reserved first, because the definitions point to them. Rows come next, and the
 * indexes, maps and free-page list last, because they record where the rows landed. The TableSpec
 * entries carry these page numbers and pointers from step to step, so the order in build matters.
 */
#include "tools/jet4template/Jet4Template.h"

#include "platform/access/Jet4Table.h"
#include "platform/access/Jet4Text.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <map>

namespace jet4template {

using namespace platform::access;

namespace {

// 2004-06-05 13:06:59.655: the creation date, and the header bytes that go
// with it, of the genuine file whose permission rows the template copies.
const double kCreated = std::bit_cast<double>(std::uint64_t(0x40E29FF17D1F72BCull));
constexpr std::uint8_t kHeaderUnknown6A[] = {0xAA, 0x21};

constexpr std::uint32_t kTdefConstant = 1625;
constexpr std::uint32_t kRealIndexConstant = 1923;
// Shared by placeMaps, nextMapPointer and writeMaps. It must not exceed what datapage::addRow fits
// in a page, or pointers would name rows that do not exist.
constexpr std::uint32_t kMapRowsPerPage = 57;
constexpr std::uint32_t kLeafEntries = 0x1E0;
constexpr std::uint32_t kLeafBitmap = 0x1B;
constexpr std::uint8_t kUserTable = 0x4E;
constexpr std::uint8_t kSystemTable = 0x53;

// Catalog ids of the containers and of the database object.
constexpr std::int32_t kRoot = 0x0F000000;
constexpr std::int32_t kTables = 0x0F000001;
constexpr std::int32_t kDatabases = 0x0F000002;
constexpr std::int32_t kRelationships = 0x0F000003;
constexpr std::int32_t kDatabaseObject = 0x10000000;
constexpr std::uint32_t kSystemObject = 0x80000000u;

// The accounts of the permission rows (2-byte SIDs as the genuine file
// stores them): the engine's, the creator's, and two more.
const QByteArray kEngine("\xA7\x31", 2);
const QByteArray kCreator("\xA6\x33", 2);
const QByteArray kAdmins("\xA7\x33", 2);
const QByteArray kUsers("\xA7\x36", 2);

struct ColumnSpec {
    QString name;
    Jet4Type type;
    bool sid = false;   // the two SID columns carry flag 0x32
};

struct IndexSpec {
    QString name;
    std::vector<int> columns;   // column numbers
    bool primary = false;
    std::uint8_t flags = 0;
};

struct TableSpec {
    QString name;
    bool system = false;
    std::vector<ColumnSpec> columns;   // column-number order
    std::vector<IndexSpec> indexes;    // real-index order
    std::int32_t catalogId = 0;
    std::uint32_t flags = 0;

    // Set while building.
    std::uint32_t page = 0;
    std::uint32_t ownedMap = 0, freeMap = 0;
    std::map<int, std::pair<std::uint32_t, std::uint32_t>> longValueMaps;   // column number → owned, free
    // These three run parallel to indexes: element i of each belongs to indexes[i]. placeMaps adds
    // a zero key count per index so that tableDefinition can read all three before any key exists.
    std::vector<std::uint32_t> indexMaps, indexRoots, keyCounts;
    std::uint32_t rowCount = 0;
};

bool isLongValue(Jet4Type t)
{
    return t == Jet4Type::Memo || t == Jet4Type::OLE;
}

int lengthOf(Jet4Type t)
{
    switch (t) {
    case Jet4Type::Text:
    case Jet4Type::Binary:
        return 510;
    case Jet4Type::Boolean:
        return 1;
    case Jet4Type::Memo:
    case Jet4Type::OLE:
        return 0;
    default:
        return jet4FixedSize(t);
    }
}

bool isFixed(Jet4Type t)
{
    return t == Jet4Type::Boolean || jet4FixedSize(t) > 0;
}

QByteArray ucs2Name(const QString& name)
{
    const QByteArray text = encodeText(name, false);
    // The length counts encoded bytes, not characters: Id has two characters but its prefix is 4.
    return bytes16(std::uint16_t(text.size())) + text;
}

TableSpec systemTable(const char* name, std::int32_t id, std::vector<ColumnSpec> columns, std::vector<IndexSpec> indexes)
{
    TableSpec t;
    t.name = QLatin1String(name);
    t.system = true;
    t.columns = std::move(columns);
    t.indexes = std::move(indexes);
    t.catalogId = id;
    t.flags = kSystemObject;
    return t;
}

// Position matters in these lists. TemplateBuilder takes element 0 as the catalog and element 1 as
// the permission table, passes the pages of all four to headerPage, and fills the catalog's index
// roots in the order ParentIdName, Id. Index columns are positions too: {1, 2} means ParentId,
// Name, so a column inserted before them shifts their meaning.
std::vector<TableSpec> systemTables()
{
    using T = Jet4Type;
    const auto c = [](const char* n, T t, bool sid = false) { return ColumnSpec{QLatin1String(n), t, sid}; };
    return {
        systemTable("MSysObjects", 2,
                    {c("Id", T::Long), c("ParentId", T::Long), c("Name", T::Text), c("Type", T::Integer),
                     c("DateCreate", T::DateTime), c("DateUpdate", T::DateTime), c("Owner", T::Binary, true),
                     c("Flags", T::Long), c("Database", T::Memo), c("Connect", T::Memo), c("ForeignName", T::Text),
                     c("RmtInfoShort", T::Binary), c("RmtInfoLong", T::OLE), c("Lv", T::OLE), c("LvProp", T::OLE),
                     c("LvModule", T::OLE), c("LvExtra", T::OLE)},
                    {{QStringLiteral("ParentIdName"), {1, 2}, false, 0x81}, {QStringLiteral("Id"), {0}, true, 0x81}}),
        systemTable("MSysACEs", 3,
                    {c("ObjectId", T::Long), c("SID", T::Binary, true), c("ACM", T::Long), c("FInheritable", T::Boolean)},
                    {{QStringLiteral("ObjectId"), {0}, false, 0x88}}),
        systemTable("MSysQueries", 4,
                    {c("ObjectId", T::Long), c("Attribute", T::Byte), c("Order", T::Binary), c("Name1", T::Text),
                     c("Name2", T::Text), c("Expression", T::Memo), c("Flag", T::Integer), c("LvExtra", T::Long)},
                    {{QStringLiteral("ObjectIdAttribute"), {0, 1, 2}, true, 0x81}}),
        systemTable("MSysRelationships", 5,
                    {c("szRelationship", T::Text), c("grbit", T::Long), c("ccolumn", T::Long), c("icolumn", T::Long),
                     c("szObject", T::Text), c("szColumn", T::Text), c("szReferencedObject", T::Text),
                     c("szReferencedColumn", T::Text)},
                    {{QStringLiteral("szRelationship"), {0}, false, 0x82},
                     {QStringLiteral("szObject"), {4}, false, 0x82},
                     {QStringLiteral("szReferencedObject"), {6}, false, 0x82}}),
    };
}

Jet4Type typeOfKind(QChar kind)
{
    switch (kind.unicode()) {
    case 'I':
        return Jet4Type::Long;
    case 'T':
        return Jet4Type::Text;
    case 'N':
        return Jet4Type::Double;
    case 'D':
        return Jet4Type::DateTime;
    case 'B':
        return Jet4Type::Boolean;
    case 'M':
        return Jet4Type::Memo;
    default:
        return Jet4Type::OLE;
    }
}

// Where a column sits in a row: its variable slot, or its place in the
// fixed area (Yes/No at 0: it lives in the null mask).
struct Layout {
    std::vector<std::uint16_t> varIndex, varsBefore, fixedOffset;
    std::uint16_t varCount = 0;
};

Layout layoutOf(const TableSpec& t)
{
    // One pass in column-number order gives each column a slot or an offset. In MSysObjects, Id is
    // at offset 0 and ParentId at 4; Name takes variable slot 0; Type follows at 8, DateCreate at
    // 10, DateUpdate at 18; Owner takes slot 1 and Flags sits at 26.
    Layout l;
    std::uint16_t offset = 0;
    for (const ColumnSpec& c : t.columns) {
        l.varsBefore.push_back(l.varCount);
        if (isFixed(c.type)) {
            l.varIndex.push_back(0);
            l.fixedOffset.push_back(c.type == Jet4Type::Boolean ? 0 : offset);
            offset = std::uint16_t(offset + jet4FixedSize(c.type));
        } else {
            l.varIndex.push_back(l.varCount++);
            l.fixedOffset.push_back(0);
        }
    }
    return l;
}

// Entries of system tables are listed by name, those of user tables by
// column number, as the engine lists them.
std::vector<int> entryOrder(const TableSpec& t)
{
    std::vector<int> order(t.columns.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    if (t.system)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return t.columns[std::size_t(a)].name.compare(t.columns[std::size_t(b)].name, Qt::CaseInsensitive) < 0;
        });
    return order;
}

// Appends the parts in a fixed order: a 63-byte head, 12 bytes per index, 25 per column, column
// names, 52 per index, 28 per index by name, index names, long-value maps and an end mark.
// MSysACEs takes 63 + 12 + 100 + 60 + 52 + 28 + 18 + 2 = 335 bytes. The pointers from placeMaps
// must be set.
QByteArray tableDefinition(const TableSpec& t)
{
    const Layout l = layoutOf(t);
    const std::vector<int> order = entryOrder(t);
    QByteArray b(0x3F, '\0');
    // h is valid only until b grows: the appends below may move the buffer, so the head is filled
    // first and the two size fields at the end take a new pointer.
    auto* h = reinterpret_cast<std::uint8_t*>(b.data());
    h[0] = kPageTableDef;
    h[1] = 0x01;
    put32(h + 0x0C, kTdefConstant);
    put32(h + 0x10, t.rowCount);
    h[0x18] = 0x01;
    h[0x28] = t.system ? kSystemTable : kUserTable;
    put16(h + 0x29, std::uint16_t(t.columns.size()));
    put16(h + 0x2B, l.varCount);
    put16(h + 0x2D, std::uint16_t(t.columns.size()));
    put32(h + 0x2F, std::uint32_t(t.indexes.size()));
    put32(h + 0x33, std::uint32_t(t.indexes.size()));
    put32(h + 0x37, t.ownedMap);
    put32(h + 0x3B, t.freeMap);

    for (std::size_t i = 0; i < t.indexes.size(); ++i)
        b += bytes32(0) + bytes32(t.keyCounts[i]) + bytes32(0);
    for (int n : order) {
        const ColumnSpec& c = t.columns[std::size_t(n)];
        QByteArray e(25, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(e.data());
        const bool fixed = isFixed(c.type);
        p[0] = std::uint8_t(c.type);
        put32(p + 1, kTdefConstant);
        put16(p + 5, std::uint16_t(n));
        // For both kinds this is the number of variable columns with a lower column number; for a
        // variable column that equals its own slot.
        put16(p + 7, fixed ? l.varsBefore[std::size_t(n)] : l.varIndex[std::size_t(n)]);
        put16(p + 9, t.system ? 0 : std::uint16_t(n));
        put16(p + 11, 0x0409);
        // A fixed system column gets 0x13, a SID column 0x02 | 0x30 = 0x32, a fixed user column
        // 0x03 and any other user column 0x02.
        p[15] = std::uint8_t((fixed ? 0x01 : 0x00) | 0x02 | (t.system ? (c.sid ? 0x30 : 0x10) : 0x00));
        p[16] = !t.system && (c.type == Jet4Type::Text || c.type == Jet4Type::Memo) ? 0x01 : 0x00;
        put16(p + 21, fixed ? l.fixedOffset[std::size_t(n)] : 0);
        put16(p + 23, std::uint16_t(lengthOf(c.type)));
        b += e;
    }
    for (int n : order)
        b += ucs2Name(t.columns[std::size_t(n)].name);
    for (std::size_t i = 0; i < t.indexes.size(); ++i) {
        const IndexSpec& x = t.indexes[i];
        QByteArray e(52, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(e.data());
        put32(p, kRealIndexConstant);
        for (std::size_t s = 0; s < 10; ++s) {
            put16(p + 4 + 3 * s, s < x.columns.size() ? std::uint16_t(x.columns[s]) : 0xFFFF);
            p[6 + 3 * s] = s < x.columns.size() ? 0x01 : 0x00;
        }
        put32(p + 34, t.indexMaps[i]);
        put32(p + 38, t.indexRoots[i]);
        p[46] = x.flags;
        b += e;
    }
    // The second index list is sorted by name, while the first stays in real-index order, so each
    // entry carries i to link back. MSysObjects lists Id with 1, then ParentIdName with 0. The
    // names below must follow the same order as these entries.
    std::vector<std::size_t> byName(t.indexes.size());
    for (std::size_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(),
              [&](std::size_t a, std::size_t z) { return t.indexes[a].name.compare(t.indexes[z].name, Qt::CaseInsensitive) < 0; });
    for (std::size_t i : byName) {
        QByteArray e(28, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(e.data());
        put32(p, kTdefConstant);
        put32(p + 4, std::uint32_t(i));
        put32(p + 8, std::uint32_t(i));
        put32(p + 13, 0xFFFFFFFFu);
        p[21] = 0x04;
        p[22] = 0x04;
        p[23] = t.indexes[i].primary ? 0x01 : 0x00;
        b += e;
    }
    for (std::size_t i : byName)
        b += ucs2Name(t.indexes[i].name);
    // Only Memo and OLE columns have map pairs; each record is the column number, the owned
    // pointer and the free pointer. 0xFFFF then ends the list, as no column has that number.
    for (int n : order) {
        const auto lv = t.longValueMaps.find(n);
        if (lv != t.longValueMaps.end())
            b += bytes16(std::uint16_t(n)) + bytes32(lv->second.first) + bytes32(lv->second.second);
    }
    b += bytes16(0xFFFF);
    // The definition has to fit the single page that writeDefinition fills. Each column costs at
    // least 25 + 2 + 2 = 29 bytes, so 140 columns need at least 63 + 140 * 29 + 2 = 4125 and are
    // refused, though the list allows 255.
    if (b.size() > qsizetype(kPageSize))
        throw Jet4Error(QStringLiteral("表 %1 的定义超过一页").arg(t.name));
    put16(reinterpret_cast<std::uint8_t*>(b.data()) + 2, std::uint16_t(kPageSize - b.size() - 8));
    put32(reinterpret_cast<std::uint8_t*>(b.data()) + 8, std::uint32_t(b.size()));
    return b;
}

// Index keys in the engine's "General (legacy)" order.
QByteArray longKey(std::int32_t v)
{
    // Flipping the sign bit and writing the high byte first makes plain byte comparison follow
    // signed order: after the leading 7F, -1 becomes 7F FF FF FF and 0 becomes 80 00 00 00.
    const std::uint32_t x = std::uint32_t(v) ^ 0x80000000u;
    return QByteArray(1, '\x7F') + char(x >> 24) + char(x >> 16) + char(x >> 8) + char(x);
}

// Each character becomes one weight byte, upper and lower case alike: Id gives 7F 59 4F 01 00. The
// closing 01 is below every weight, so a name sorts before longer names that start with it. A
// character other than A-Z or 0-9 has no weight here and throws.
QByteArray textKey(const QString& text)
{
    static const std::uint8_t digits[] = {0x36, 0x38, 0x3A, 0x3C, 0x3E, 0x40, 0x42, 0x44, 0x46, 0x48};
    static const std::uint8_t letters[] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
                                           0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    QByteArray key(1, '\x7F');
    for (QChar ch : text) {
        const char16_t u = ch.toUpper().unicode();
        if (u >= '0' && u <= '9')
            key += char(digits[u - '0']);
        else if (u >= 'A' && u <= 'Z')
            key += char(letters[u - 'A']);
        else
            throw Jet4Error(QStringLiteral("名称 %1 只能有英文字母和数字").arg(text));
    }
    return key + QByteArray("\x01\x00", 2);
}

// Page and row go high byte first after the key, so entries with equal keys sort by their place in
// the file: page 300, row 5 becomes 00 01 2C 05.
QByteArray entryOf(const QByteArray& key, std::uint32_t pointer)
{
    const std::uint32_t page = pointerPage(pointer);
    return key + char(page >> 16) + char(page >> 8) + char(page) + char(pointerRow(pointer));
}

// Writes a whole index as one leaf page. The entries come by value because they are sorted here,
// and byte order is key order thanks to the way longKey and textKey build keys. The bitmap area
// must be zero on entry, since bits are only set. An empty list is valid and leaves 4096 - 480 =
// 3616 bytes free.
void writeLeaf(std::uint8_t* p, std::uint32_t tdefPage, std::vector<QByteArray> entries)
{
    std::sort(entries.begin(), entries.end());
    p[0] = kPageIndexLeaf;
    p[1] = 0x01;
    put32(p + 4, tdefPage);
    std::uint32_t at = kLeafEntries;
    for (const QByteArray& e : entries) {
        // No second leaf is added. Permission index entries take 5 + 4 = 9 bytes, so 401 fit; with
        // 16 fixed rows and 3 per user table, 128 user tables (400 rows) is the ceiling there, and
        // long names can fill the ParentIdName leaf sooner.
        if (at + std::uint32_t(e.size()) > kPageSize)
            throw Jet4Error(QStringLiteral("索引超过一页"));
        std::memcpy(p + at, e.constData(), std::size_t(e.size()));
        at += std::uint32_t(e.size());
        // The mark sits at the entry's end, counted from the first entry byte: two 9-byte entries
        // set bits 9 and 18, in bitmap bytes 1 and 2.
        const std::uint32_t bit = at - kLeafEntries;
        p[kLeafBitmap + bit / 8] |= std::uint8_t(1u << (bit % 8));
    }
    put16(p + 2, std::uint16_t(kPageSize - at));
}

// Takes keys without their row pointers, which would make every entry distinct. The 16 fixed
// permission rows name 8 objects, so they count as 8.
std::uint32_t distinctKeys(std::vector<QByteArray> keys)
{
    std::sort(keys.begin(), keys.end());
    return std::uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());
}

// After MR2 and its NUL come two chunks, names and values. Chunk and value lengths include their
// own fields: the names take 2 + 26 + 2 + 10 = 40 bytes, so their chunk says 46, and the first
// value is 2 + 1 + 1 + 2 + 2 + 10 = 18. Name lengths count the text alone. The 26, 10, 18 and 12
// are literals, so a changed text needs them changed too. The blob has 92 bytes.
QByteArray propertyBlob()
{
    const auto text = [](const char* s) { return encodeText(QString::fromLatin1(s), false); };
    const QByteArray names = bytes16(26) + text("AccessVersion") + bytes16(10) + text("Build");
    const QByteArray entries = bytes16(18) + '\0' + '\x0A' + bytes16(0) + bytes16(10) + text("08.50") + bytes16(12) + '\0' + '\x04' +
                               bytes16(1) + bytes16(4) + bytes32(6620);
    const QByteArray block = bytes32(6) + bytes16(0);
    return QByteArray("MR2", 4) + bytes32(6 + std::uint32_t(names.size())) + bytes16(0x0080) + names +
           bytes32(6 + std::uint32_t(block.size() + entries.size())) + bytes16(0x0000) + block + entries;
}

QByteArray headerPage(std::uint32_t tdefPages[4])
{
    QByteArray page(kPageSize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(page.data());
    p[1] = 0x01;
    std::memcpy(p + 4, header::kMagic, sizeof header::kMagic);
    p[header::kVersionOffset] = header::kVersionJet4;
    put32(p + 0x98, 0x0654);
    std::memcpy(p + 0x9C, "4.0", 4);
    const std::uint8_t tail[] = {0x01, 0x01, 0x00, 0x01};
    std::memcpy(p + 0xE00, tail, 4);
    for (std::uint32_t at = 0xE04; at < kPageSize; at += 2)
        p[at + 1] = 0x01;

    // The masked fields are laid out here first, at their page offset less kMaskedStart. The XOR
    // loop at the end overwrites that range of the page, so nothing may be written there directly.
    std::array<std::uint8_t, header::kMaskedSize> plain{};
    const std::uint8_t start[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};
    std::memcpy(plain.data(), start, sizeof start);
    for (int i = 0; i < 4; ++i)
        put32(plain.data() + 0x20 - header::kMaskedStart + 4 * std::size_t(i), tdefPages[i]);
    put16(plain.data() + 0x3C - header::kMaskedStart, 1252);
    // An empty password: the date's whole days as the mask, ten times.
    const auto days = std::uint32_t(std::int32_t(kCreated));
    // kCreated truncates to 38143 days. The same date is stored in full at 0x72, so both must come
    // from kCreated.
    for (std::size_t i = 0; i < 10; ++i)
        put32(plain.data() + 0x42 - header::kMaskedStart + 4 * i, days);
    std::memcpy(plain.data() + 0x6A - header::kMaskedStart, kHeaderUnknown6A, 2);
    put32(plain.data() + 0x6E - header::kMaskedStart, 0x0409);
    const auto date = std::bit_cast<std::uint64_t>(kCreated);
    put32(plain.data() + 0x72 - header::kMaskedStart, std::uint32_t(date));
    put32(plain.data() + 0x76 - header::kMaskedStart, std::uint32_t(date >> 32));
    for (std::size_t i = 0; i < header::kMaskedSize; ++i)
        p[header::kMaskedStart + i] = plain[i] ^ header::mask()[i];
    return page;
}

// Rows for one table, by column name.
class RowBuilder {
public:
    // Each column starts null, so a row names only the columns it has values for. Booleans start
    // non-null because the null mask is where their value goes.
    explicit RowBuilder(const Jet4TableDef& def)
        : m_def(def), m_fields(def.columns.size())
    {
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_fields[i].null = def.columns[i].type != Jet4Type::Boolean;
    }
    RowBuilder& set(const char* column, const QByteArray& bytes)
    {
        Jet4Field& f = field(column);
        f.null = false;
        f.bytes = bytes;
        return *this;
    }
    RowBuilder& flag(const char* column, bool value)
    {
        Jet4Field& f = field(column);
        f.null = false;
        f.flag = value;
        return *this;
    }
    QByteArray row() const { return encodeRow(m_def, m_fields); }

private:
    // The pointer from column becomes an index by subtracting the start of def.columns, so the
    // name must be one of the definition's columns.
    Jet4Field& field(const char* column)
    {
        const Jet4Column* c = m_def.column(QLatin1String(column));
        return m_fields[std::size_t(c - m_def.columns.data())];
    }
    const Jet4TableDef& m_def;
    std::vector<Jet4Field> m_fields;
};

// Places rows on data pages appended from the image's end; their pointers.
std::vector<std::uint32_t> placeRows(Jet4Image& image, std::uint32_t owner, const std::vector<QByteArray>& rows,
                                     std::vector<std::uint32_t>* pages)
{
    std::vector<std::uint32_t> pointers;
    std::uint32_t current = 0;
    for (const QByteArray& r : rows)
        pointers.push_back(datapage::place(image, owner, current, r, *pages));
    return pointers;
}

// How many pages the rows take.
std::uint32_t pagesFor(const std::vector<QByteArray>& rows)
{
    // A dry run in a throwaway image: the same placement code answers, so the count matches the
    // real run as long as the row sizes do.
    Jet4Image scratch{std::vector<std::uint8_t>(kPageSize)};
    std::vector<std::uint32_t> pages;
    placeRows(scratch, 0, rows, &pages);
    return std::uint32_t(pages.size());
}

struct Ace {
    std::int32_t object;
    QByteArray sid;
    std::uint32_t rights;
    bool inheritable;
};

std::vector<Ace> permissions(const std::vector<TableSpec>& tables)
{
    std::vector<Ace> aces = {
        {kDatabases, kCreator, 393216, false},
        {kRelationships, kUsers, 983294, true},
        {kRelationships, kCreator, 393217, false},
        {kRelationships, kAdmins, 1048575, true},
        {kTables, kUsers, 983294, true},
        {kTables, kCreator, 1048319, true},
        {kTables, kAdmins, 1048319, true},
        {kDatabaseObject, kCreator, 393230, false},
        {kDatabaseObject, kAdmins, 14, false},
        {2, kCreator, 393216, false},
        {2, kAdmins, 20, false},
        {4, kCreator, 393216, false},
        {4, kAdmins, 20, false},
        {3, kCreator, 393216, false},
        {5, kCreator, 917504, false},
        {5, kAdmins, 20, false},
    };
    // A user table takes what the Tables container passes on.
    for (const TableSpec& t : tables) {
        if (t.system)
            continue;
        // These rights must match the three kTables rows above; the copies are not inheritable
        // themselves.
        aces.push_back({t.catalogId, kUsers, 983294, false});
        aces.push_back({t.catalogId, kCreator, 1048319, false});
        aces.push_back({t.catalogId, kAdmins, 1048319, false});
    }
    return aces;
}

} // namespace

// Reads one table per line, such as Orders: Id I, Note M, which gives a Long and a Memo column.
// Blank lines and lines starting with # are skipped but counted, so messages show the true line.
// The first bad line throws, so no partial list is returned. indexColumns is not set here.
std::vector<TemplateTable> readTableList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Jet4Error(QStringLiteral("不能读取表清单 %1：%2").arg(path, file.errorString()));
    // No underscore in table names, because they become index keys and textKey would throw on it;
    // column names are not keyed and may have one.
    static const QRegularExpression tableName(QStringLiteral("^[A-Za-z][A-Za-z0-9]{0,63}$"));
    static const QRegularExpression columnLine(QStringLiteral("^([A-Za-z][A-Za-z0-9_]{0,63}) ([ITNDBMY])$"));
    std::vector<TemplateTable> tables;
    QSet<QString> seen;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto bad = [&](const QString& why) {
            return Jet4Error(QStringLiteral("表清单 %1 第 %2 行：%3").arg(path).arg(lineNumber).arg(why));
        };
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        TemplateTable t;
        // Without a colon, left(-1) gives the whole line; the colon < 0 test below then rejects it
        // even if it looks like a name.
        t.name = line.left(colon).trimmed();
        if (colon < 0 || !tableName.match(t.name).hasMatch())
            throw bad(QStringLiteral("表名只能有英文字母和数字"));
        // Compared in upper case, as textKey does: names that differ only in case would give equal
        // catalog keys.
        if (seen.contains(t.name.toUpper()))
            throw bad(QStringLiteral("表 %1 重复").arg(t.name));
        seen.insert(t.name.toUpper());
        QSet<QString> columns;
        // Splitting keeps empty parts, so a line with no columns or with a trailing comma fails
        // the pattern.
        for (const QString& part : line.mid(colon + 1).split(QLatin1Char(','))) {
            const QRegularExpressionMatch m = columnLine.match(part.trimmed());
            if (!m.hasMatch())
                throw bad(QStringLiteral("列“%1”应为名称加类型字母（I T N D B M Y）").arg(part.trimmed()));
            if (columns.contains(m.captured(1).toUpper()))
                throw bad(QStringLiteral("列 %1 重复").arg(m.captured(1)));
            columns.insert(m.captured(1).toUpper());
            t.columns.push_back({m.captured(1), m.captured(2).at(0)});
        }
        if (t.columns.size() > 255)
            throw bad(QStringLiteral("一张表最多 255 列"));
        tables.push_back(std::move(t));
    }
    if (tables.empty())
        throw Jet4Error(QStringLiteral("表清单 %1 中没有表").arg(path));
    return tables;
}

namespace {

// Catalog rows: the containers, the database object, every table.
struct CatalogRow {
    std::int32_t id, parent;
    QString name;
    std::int16_t type;
    std::uint32_t flags;
    QByteArray owner;
    bool properties;
};

// One template, built page by page in the order the steps name.
class TemplateBuilder {
public:
    explicit TemplateBuilder(const std::vector<TemplateTable>& userTables);
    // Good for one run per builder: mapRows, the page lists and the per-index vectors only grow.
    QByteArray build();

private:
    void placeTables();
    void placeMaps();
    std::uint32_t nextMapPointer();
    void writeDefinition(const TableSpec& t);
    std::vector<QByteArray> catalogRowBytes(const Jet4TableDef& def, std::uint32_t propertiesPointer) const;
    void writeCatalog(const Jet4TableDef& objectsDef);
    void writePermissions(const Jet4TableDef& aceDef);
    void writeIndexes();
    void writeMaps();
    void writeGlobalMap();

    std::vector<TableSpec> tables;
    Jet4Image image{std::vector<std::uint8_t>(kPageSize)};
    std::uint32_t mapRows = 0;
    std::uint32_t firstMapPage = 0;
    std::uint32_t nextMapRow = 0;
    std::vector<CatalogRow> catalogRows;
    QByteArray blob;
    // catalogPointers[i] and acePointers[i] belong to catalogRows[i] and aces[i]; writeIndexes
    // pairs them by position.
    std::vector<std::uint32_t> catalogPages, catalogPointers, propertyPages;
    std::vector<Ace> aces;
    std::vector<std::uint32_t> acePages, acePointers;
};

// System tables go in first, so their positions 0 to 3 hold however many user tables follow.
TemplateBuilder::TemplateBuilder(const std::vector<TemplateTable>& userTables) : tables(systemTables())
{
    for (const TemplateTable& u : userTables) {
        TableSpec t;
        t.name = u.name;
        for (const TableColumn& c : u.columns)
            t.columns.push_back({c.name, typeOfKind(c.kind)});
        if (!u.indexColumns.empty())
            t.indexes.push_back({QStringLiteral("Index1"), u.indexColumns, false, 0});
        tables.push_back(std::move(t));
    }
}

// The resulting page order is 0 for the header, 1 for the global map, 2 to 5 for the system
// definitions, user definitions from 6, then map pages, index roots and finally data pages.
QByteArray TemplateBuilder::build()
{
    image.appendPage();   // 1: the global usage map
    placeTables();
    placeMaps();
    for (const TableSpec& t : tables)
        writeDefinition(t);
    // Both read as first written, before any row is placed.
    const Jet4TableDef objectsDef = readTableDef(image, tables[0].page);
    const Jet4TableDef aceDef = readTableDef(image, tables[1].page);
    writeCatalog(objectsDef);
    writePermissions(aceDef);
    writeIndexes();
    writeMaps();
    writeGlobalMap();
    std::uint32_t systemPages[4] = {tables[0].page, tables[1].page, tables[2].page, tables[3].page};
    const QByteArray head = headerPage(systemPages);
    std::memcpy(image.writablePage(0), head.constData(), kPageSize);
    const std::vector<std::uint8_t> bytes = image.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Page 1 must already be appended: the system tables then land on pages 2 to 5, equal to their
// fixed catalog ids. A user table takes its definition page as its id, the first one 6.
void TemplateBuilder::placeTables()
{
    for (std::size_t i = 0; i < tables.size(); ++i) {
        tables[i].page = image.appendPage();
        if (!tables[i].system)
            tables[i].catalogId = std::int32_t(tables[i].page);
    }
}

std::uint32_t TemplateBuilder::nextMapPointer()
{
    // All map rows form one sequence: r = 60 is row 3 of the second map page. This works only
    // because the map pages are consecutive.
    const std::uint32_t r = nextMapRow++;
    return pageRow(firstMapPage + r / kMapRowsPerPage, r % kMapRowsPerPage);
}

// Map rows, per table: owned, free, then each long-value column's two,
// then one per index.
void TemplateBuilder::placeMaps()
{
    // Counted before any pointer is handed out, as the pages must be reserved in one run, ahead of
    // the index roots. The system tables need 18 + 3 + 5 + 5 = 31 rows, so one page still has room
    // for 13 user tables with two rows each.
    for (TableSpec& t : tables)
        mapRows += 2 + 2 * std::uint32_t(std::count_if(t.columns.begin(), t.columns.end(),
                                                       [](const ColumnSpec& c) { return isLongValue(c.type); })) +
                   std::uint32_t(t.indexes.size());
    firstMapPage = image.pageCount();
    for (std::uint32_t i = 0; i < (mapRows + kMapRowsPerPage - 1) / kMapRowsPerPage; ++i)
        image.appendPage();
    for (TableSpec& t : tables) {
        t.ownedMap = nextMapPointer();
        t.freeMap = nextMapPointer();
        for (std::size_t n = 0; n < t.columns.size(); ++n)
            if (isLongValue(t.columns[n].type)) {
                const std::uint32_t owned = nextMapPointer();
                t.longValueMaps[int(n)] = {owned, nextMapPointer()};
            }
        for (std::size_t i = 0; i < t.indexes.size(); ++i) {
            t.indexMaps.push_back(nextMapPointer());
            t.indexRoots.push_back(image.appendPage());
            t.keyCounts.push_back(0);
        }
    }
}

// Runs twice for the catalog and permission tables: first with zero counts, so that readTableDef
// has a definition to read, then with the final counts from writeIndexes. Clearing the page drops
// the earlier bytes.
void TemplateBuilder::writeDefinition(const TableSpec& t)
{
    const QByteArray b = tableDefinition(t);
    std::uint8_t* p = image.writablePage(t.page);
    std::memset(p, 0, kPageSize);
    std::memcpy(p, b.constData(), std::size_t(b.size()));
}

// Called once with pointer 0 to measure and once with the real one. The pointer has a fixed width,
// so both calls give rows of equal size. blob must be set before, as its length goes into the row.
std::vector<QByteArray> TemplateBuilder::catalogRowBytes(const Jet4TableDef& def, std::uint32_t propertiesPointer) const
{
    std::vector<QByteArray> rows;
    for (const CatalogRow& c : catalogRows) {
        RowBuilder b(def);
        b.set("Id", bytes32(std::uint32_t(c.id)))
            .set("ParentId", bytes32(std::uint32_t(c.parent)))
            .set("Name", encodeText(c.name, false))
            .set("Type", bytes16(std::uint16_t(c.type)))
            .set("DateCreate", bytesOfDouble(kCreated))
            .set("DateUpdate", bytesOfDouble(kCreated))
            .set("Owner", c.owner)
            .set("Flags", bytes32(c.flags));
        // The 92 bytes of blob make the length field 0x4000005C; the pointer and a zero bring the
        // value to 12 bytes.
        if (c.properties)
            b.set("LvProp", bytes32(std::uint32_t(blob.size()) | 0x40000000u) + bytes32(propertiesPointer) + bytes32(0));
        rows.push_back(b.row());
    }
    return rows;
}

// The catalog's rows, and the database object's properties after them.
void TemplateBuilder::writeCatalog(const Jet4TableDef& objectsDef)
{
    const TableSpec& objects = tables[0];
    catalogRows = {
        {kTables, kRoot, QStringLiteral("Tables"), 3, kSystemObject, kEngine, false},
        {kDatabases, kRoot, QStringLiteral("Databases"), 3, kSystemObject, kEngine, false},
        {kRelationships, kRoot, QStringLiteral("Relationships"), 3, kSystemObject, kEngine, false},
        {kDatabaseObject, kDatabases, QStringLiteral("MSysDb"), 2, kSystemObject, kCreator, true},
    };
    for (const TableSpec& t : tables)
        catalogRows.push_back({t.catalogId, kTables, t.name, 1, t.flags, t.system ? kEngine : kCreator, false});
    blob = propertyBlob();
    // The catalog row must name the blob's page before either is placed, so that page is
    // predicted: with 14 pages so far and rows filling one, the rows take page 14 and the blob
    // page 15, row 0. Nothing else may append a page before the blob is placed.
    const std::uint32_t propertiesPage = image.pageCount() + pagesFor(catalogRowBytes(objectsDef, 0));
    catalogPointers = placeRows(image, objects.page, catalogRowBytes(objectsDef, pageRow(propertiesPage, 0)), &catalogPages);
    placeRows(image, datapage::kLongValueOwner, {blob}, &propertyPages);
}

void TemplateBuilder::writePermissions(const Jet4TableDef& aceDef)
{
    const TableSpec& aceTable = tables[1];
    aces = permissions(tables);
    std::vector<QByteArray> aceRows;
    for (const Ace& a : aces)
        aceRows.push_back(RowBuilder(aceDef)
                              .set("ObjectId", bytes32(std::uint32_t(a.object)))
                              .set("SID", a.sid)
                              .set("ACM", bytes32(a.rights))
                              .flag("FInheritable", a.inheritable)
                              .row());
    acePointers = placeRows(image, aceTable.page, aceRows, &acePages);
}

// The catalog's indexes, from the rows' final places; every other index is
// an empty leaf.
void TemplateBuilder::writeIndexes()
{
    TableSpec& objects = tables[0];
    TableSpec& aceTable = tables[1];
    // Keys are kept both bare, for the distinct count, and with the row pointer, for the leaf. The
    // ParentIdName entry for Tables has 5 + 9 + 4 = 18 bytes.
    std::vector<QByteArray> parentName, ids, objectIds, parentNameKeys, idKeys, objectIdKeys;
    for (std::size_t i = 0; i < catalogRows.size(); ++i) {
        parentNameKeys.push_back(longKey(catalogRows[i].parent) + textKey(catalogRows[i].name));
        idKeys.push_back(longKey(catalogRows[i].id));
        parentName.push_back(entryOf(parentNameKeys.back(), catalogPointers[i]));
        ids.push_back(entryOf(idKeys.back(), catalogPointers[i]));
    }
    for (std::size_t i = 0; i < aces.size(); ++i) {
        objectIdKeys.push_back(longKey(aces[i].object));
        objectIds.push_back(entryOf(objectIdKeys.back(), acePointers[i]));
    }
    writeLeaf(image.writablePage(objects.indexRoots[0]), objects.page, parentName);
    writeLeaf(image.writablePage(objects.indexRoots[1]), objects.page, ids);
    writeLeaf(image.writablePage(aceTable.indexRoots[0]), aceTable.page, objectIds);
    objects.keyCounts = {distinctKeys(parentNameKeys), distinctKeys(idKeys)};
    aceTable.keyCounts = {distinctKeys(objectIdKeys)};
    objects.rowCount = std::uint32_t(catalogRows.size());
    aceTable.rowCount = std::uint32_t(aces.size());
    // The remaining tables have no rows, so their zero counts from placeMaps stay right and their
    // definitions need no second write.
    for (const TableSpec& t : tables) {
        if (&t == &objects || &t == &aceTable)
            continue;
        for (std::uint32_t root : t.indexRoots)
            writeLeaf(image.writablePage(root), t.page, {});
    }
    writeDefinition(objects);
    writeDefinition(aceTable);
}

// The map rows, in their numbered order.
void TemplateBuilder::writeMaps()
{
    const TableSpec* objects = &tables[0];
    const TableSpec* aceTable = &tables[1];
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> maps;
    for (const TableSpec& t : tables) {
        const std::vector<std::uint32_t> rows = &t == objects ? catalogPages : &t == aceTable ? acePages
                                                                                                : std::vector<std::uint32_t>();
        // The same list serves as owned and free pages; tables without rows get two empty maps.
        maps.push_back({t.ownedMap, rows});
        maps.push_back({t.freeMap, rows});
        for (const auto& [column, lv] : t.longValueMaps) {
            const bool props = &t == objects && t.columns[std::size_t(column)].name == QLatin1String("LvProp");
            maps.push_back({lv.first, props ? propertyPages : std::vector<std::uint32_t>()});
            maps.push_back({lv.second, props ? propertyPages : std::vector<std::uint32_t>()});
        }
        for (std::size_t i = 0; i < t.indexes.size(); ++i)
            maps.push_back({t.indexMaps[i], {t.indexRoots[i]}});
    }
    // Rows get their number from the order in which addRow sees them, so they must come in pointer
    // order to match the pointers already in the definitions.
    std::sort(maps.begin(), maps.end());
    for (std::uint32_t i = 0; i < (mapRows + kMapRowsPerPage - 1) / kMapRowsPerPage; ++i)
        datapage::init(image.writablePage(firstMapPage + i), 0);
    for (const auto& [pointer, pages] : maps) {
        const auto row = usagemap::encode(image, pages);
        datapage::addRow(image.writablePage(pointerPage(pointer)), row.data(), row.size());
    }
}

// The global map: the pages free for use, from the file's end on.
void TemplateBuilder::writeGlobalMap()
{
    std::uint8_t* global = image.writablePage(1);
    datapage::init(global, 1);
    std::array<std::uint8_t, usagemap::kRowSize> free{};
    // Bit p stands for page p, after 5 leading bytes: with 20 pages, the first set bit is bit 4 of
    // byte 5 + 2 = 7. This has to follow the last appended page, or a page in use would be marked
    // free. With kInlinePages or more pages, no bit is set.
    for (std::uint32_t p = image.pageCount(); p < usagemap::kInlinePages; ++p)
        free[5 + p / 8] |= std::uint8_t(1u << (p % 8));
    datapage::addRow(global, free.data(), free.size());
    const std::array<std::uint8_t, usagemap::kRowSize> none{};
    datapage::addRow(global, none.data(), none.size());
}

} // namespace

QByteArray buildTemplate(const std::vector<TemplateTable>& userTables)
{
    return TemplateBuilder(userTables).build();
}

} // namespace jet4template
