/*
 * Reads tables straight from the pages of a Jet 4 database file. Opening loads or maps the image,
 * checks its header, reads the catalog and the user tables' definitions, then walks rows and long
 * values so that damage shows up early. A read looks up the table, binds the wanted columns,
 * gathers row pointers and decodes row by row, into AccessRow values or compact AccessRowBlock
 * cells, in stored order or by key windows. Helpers raise Jet4Error; the public calls turn it into
 * false or -1 and keep the message for errorString().
 */
#include "platform/access/AccessFile.h"

#include "platform/access/Jet4Table.h"
#include "platform/access/Jet4Text.h"

#include <QFile>

#include <string>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::access {

namespace {

// The first word of a long-value field packs two flags above a 30-bit length. 0x80000005 means
// five bytes stored in the field itself, 0x40000010 means sixteen bytes in one other row, and with
// neither flag the pointer leads to a chain of rows.
constexpr std::uint32_t kLongValueInline = 0x80000000u;
constexpr std::uint32_t kLongValueSingle = 0x40000000u;
constexpr std::uint32_t kLongValueLength = 0x3FFFFFFFu;
constexpr std::uint32_t kLongValueHeader = 12;

struct TableEntry {
    QString name;
    Jet4TableDef def;
};

// A row's column resolved once per read.
struct Bound {
    // Points to the column in the table's definition, so a Bound is good only while that
    // definition stays in place.
    const Jet4Column* column = nullptr;
    ReadKind kind = ReadKind::Text;
};

bool isInteger(Jet4Type t)
{
    return t == Jet4Type::Long || t == Jet4Type::Integer || t == Jet4Type::Byte;
}

// Decides whether a column may be read as the kind asked for; bind() turns a no into an error
// before any row is decoded. Number accepts more types than Integer, and Code takes text as well
// as whole numbers and Double, leaving the caller to look at the kind it gets.
bool fits(ReadKind kind, Jet4Type t)
{
    switch (kind) {
    case ReadKind::Integer:
        return isInteger(t);
    case ReadKind::Number:
        return isInteger(t) || t == Jet4Type::Double || t == Jet4Type::Single || t == Jet4Type::Money;
    case ReadKind::Text:
    case ReadKind::Memo:
        return t == Jet4Type::Text || t == Jet4Type::Memo;
    case ReadKind::DateTime:
        return t == Jet4Type::DateTime;
    case ReadKind::Boolean:
        return t == Jet4Type::Boolean;
    case ReadKind::Bytes:
        return t == Jet4Type::OLE || t == Jet4Type::Binary;
    case ReadKind::Code:
        return t == Jet4Type::Text || t == Jet4Type::Memo || isInteger(t) || t == Jet4Type::Double;
    }
    return false;
}

QString kindName(ReadKind kind)
{
    switch (kind) {
    case ReadKind::Integer:
        return QStringLiteral("整数");
    case ReadKind::Number:
        return QStringLiteral("数值");
    case ReadKind::Text:
    case ReadKind::Memo:
        return QStringLiteral("文本");
    case ReadKind::DateTime:
        return QStringLiteral("日期时间");
    case ReadKind::Boolean:
        return QStringLiteral("是/否");
    case ReadKind::Bytes:
        return QStringLiteral("二进制");
    case ReadKind::Code:
        return QStringLiteral("文本或数值");
    }
    return {};
}

AccessColumnKind kindOf(Jet4Type t)
{
    switch (t) {
    case Jet4Type::Long:
        return AccessColumnKind::LongInteger;
    case Jet4Type::Text:
        return AccessColumnKind::Text;
    case Jet4Type::Double:
        return AccessColumnKind::Double;
    case Jet4Type::DateTime:
        return AccessColumnKind::DateTime;
    case Jet4Type::Boolean:
        return AccessColumnKind::Boolean;
    case Jet4Type::Memo:
        return AccessColumnKind::Memo;
    case Jet4Type::OLE:
        return AccessColumnKind::OLE;
    default:
        return AccessColumnKind::Other;
    }
}

const std::uint8_t* u8(const QByteArray& b)
{
    return reinterpret_cast<const std::uint8_t*>(b.constData());
}

// The stored width decides the sign: one byte FF gives 255, two bytes FF FF give -1. Another width
// raises, which also covers a field of no bytes.
qint64 signedOf(const std::uint8_t* b, std::size_t size)
{
    switch (size) {
    case 1:
        return qint64(b[0]);   // Byte is unsigned
    case 2:
        return qint64(std::int16_t(get16(b)));
    case 4:
        return qint64(std::int32_t(get32(b)));
    default:
        throw Jet4Error(QStringLiteral("整数值的长度 %1 不对（文件已损坏）").arg(size));
    }
}

// Builds the 64 bits from the last byte down, so the host's byte order does not matter: 00 00 00
// 00 00 00 F0 3F becomes 0x3FF0000000000000, which is 1.0.
double doubleOf(const std::uint8_t* b, std::size_t size)
{
    if (size != 8)
        throw Jet4Error(QStringLiteral("数值的长度 %1 不对（文件已损坏）").arg(size));
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The inverse of oleDate(): days since 1899-12-30, the fraction counting
// forward from midnight on either side of that day.
double checkedDate(double v)
{
    // NaN and infinities fail here, as do more than three million days either way (about 8,200
    // years), so the later conversion to a whole day number stays in range.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6)
        throw Jet4Error(QStringLiteral("日期值 %1 超出范围（文件已损坏）").arg(v));
    return v;
}

QDateTime dateOf(double v)
{
    checkedDate(v);
    static const QDate kEpoch(1899, 12, 30);
    // trunc() goes towards zero, which splits day and time of day on both sides of the epoch:
    // -1.25 gives day -1 and 0.25 of a day, that is 1899-12-29 at 06:00.
    double days = std::trunc(v);
    qint64 ms = qint64(std::llround(std::fabs(v - days) * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        days += v < 0 ? -1 : 1;
    }
    return QDateTime(kEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Puts table, page and row in front of a message. The row loops add it when they catch an error,
// so the decoding code below them need not know where it is.
QString placed(const TableEntry& t, std::uint32_t pointer)
{
    return QStringLiteral("表 %1 第 %2 页第 %3 行：").arg(t.name).arg(pointerPage(pointer)).arg(pointerRow(pointer));
}

} // namespace

// Parses a list such as "ID I, NAME T" into pairs of name and kind. Runs of spaces are collapsed
// first. A part that is not exactly a name and one of the eight capital letters is left out, so
// the result can be shorter than the list, with later columns moved up.
QList<ReadColumn> readColumns(const QString& list)
{
    QList<ReadColumn> out;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList bits = part.simplified().split(QLatin1Char(' '));
        if (bits.size() != 2 || bits[1].size() != 1 || !QStringLiteral("ITNDBMYC").contains(bits[1]))
            continue;
        // The cast relies on the ReadKind values being these letters.
        out.push_back({bits[0], ReadKind(bits[1][0].toLatin1())});
    }
    return out;
}

struct AccessFile::Private {
    QString path;
    bool open = false;
    Jet4Image image;
    // Rows (or pages) read since a mapped image last let its pages go.
    mutable std::size_t sinceRelease = 0;
    // Adds to the count and releases the image's pages once it reaches 4096. Call it before taking
    // a pointer into a page, as the row loops do, and not between taking and using one.
    void read(std::size_t rows) const
    {
        constexpr std::size_t kRowsResident = 4096;
        if ((sinceRelease += rows) >= kRowsResident) {
            image.release();
            sinceRelease = 0;
        }
    }
    std::vector<TableEntry> tables;
    QString error;

    // Returns false so that a caller can record the message and give up in one statement. The text
    // stays until another failure or a successful open, so it means something only after a call
    // has failed.
    bool fail(const QString& message)
    {
        error = message;
        return false;
    }
    const TableEntry* find(const QString& name) const
    {
        for (const TableEntry& t : tables)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    }
    const TableEntry& need(const QString& name) const
    {
        if (!open)
            throw Jet4Error(QStringLiteral("接口文件没有打开"));
        const TableEntry* t = find(name);
        if (!t)
            throw Jet4Error(QStringLiteral("接口文件中没有表 %1").arg(name));
        return *t;
    }
    std::vector<Bound> bind(const TableEntry& t, const QList<ReadColumn>& columns) const;
    // Page/row pointers of the table's live rows in stored order, moved rows
    // at the place they were moved from.
    std::vector<std::uint32_t> rowsOf(const TableEntry& t) const;
    bool openImage(const QString& file, bool mapped);
    AccessValue value(const Jet4RowReader& row, const Bound& b, const QString& where) const;
    // A long value's bytes where the file holds them, or gathered into
    // scratch from a chain of rows.
    std::pair<const std::uint8_t*, std::size_t> longValue(const std::uint8_t* field, std::size_t size,
                                                          const QString& where, QByteArray& scratch) const;
    QByteArray longValue(const QByteArray& field, const QString& where) const;
    void appendCell(const Jet4RowReader& row, const Bound& b, AccessRowBlock& out, QByteArray& scratch) const;
    void eachRow(const TableEntry& t, const std::vector<std::uint32_t>& rows, const std::vector<Bound>& bound,
                 const std::function<void(const AccessRow&)>& each) const;
    void eachBlockRow(const TableEntry& t, const std::vector<std::uint32_t>& rows, const std::vector<Bound>& bound,
                      qsizetype rowsPerBlock, AccessRowBlock& block,
                      const std::function<void(AccessRowBlock&)>& each) const;
    // The pages the file's own pages give the tables agree with their
    // maps: a data page of a table with live rows that its map leaves out
    // (its rows dropped unseen, the definition's count lowered to match) is
    // damage.
    void checkPagesOwned(const std::vector<TableEntry>& found) const;
    // Every long value's rows are one chain, read once: no row of another
    // value, no row twice, ended where the value ends; and no long-value
    // row serves two values.
    void checkLongValues(const std::vector<TableEntry>& found,
                         const std::vector<std::vector<std::uint32_t>>& rows) const;
    // The long-value rows a long value takes, appended to rows; raises on a
    // chain that loops, breaks, runs on past its value or holds a row
    // without data.
    void longValueRows(const std::uint8_t* field, std::size_t size, const Jet4Column& column,
                       std::vector<std::uint32_t>& rows) const;
    // The rows with a key, in ascending key order (equal keys in stored
    // order), as (key, pointer).
    std::vector<std::pair<qint64, std::uint32_t>> keyed(const TableEntry& t, const QString& key) const;
    // The key windows over keyed rows: window(start) then rows(pointers)
    // for each.
    static void windows(const std::vector<std::pair<qint64, std::uint32_t>>& keyed,
                        const std::function<void(qint64 start)>& window,
                        const std::function<void(const std::vector<std::uint32_t>&)>& rows);
    // The row a page/row pointer names, on a page of owner; moved: the
    // place a moved row's pointer names.
    const std::uint8_t* rowAt(std::uint32_t pointer, std::uint32_t owner, std::size_t& size, bool moved = false) const;
};

// Resolves names to columns once per read, in the order asked for, so that position i in a
// delivered row belongs to entry i of the list. A missing column or an unsuitable type raises.
std::vector<Bound> AccessFile::Private::bind(const TableEntry& t, const QList<ReadColumn>& columns) const
{
    std::vector<Bound> out;
    out.reserve(std::size_t(columns.size()));
    for (const ReadColumn& c : columns) {
        const Jet4Column* col = t.def.column(c.name);
        if (!col)
            throw Jet4Error(QStringLiteral("接口文件的表 %1 中没有列 %2").arg(t.name, c.name));
        if (!fits(c.kind, col->type))
            throw Jet4Error(QStringLiteral("接口文件的表 %1 的列 %2 不是%3类型").arg(t.name, c.name, kindName(c.kind)));
        out.push_back({col, c.kind});
    }
    return out;
}

// Turns a page and row pointer into the row's bytes inside the image, with their number in size;
// nothing is copied. The page must be a data page of the given owner, so a stray pointer cannot
// pass off another table's row as the wanted one.
const std::uint8_t* AccessFile::Private::rowAt(std::uint32_t pointer, std::uint32_t owner, std::size_t& size,
                                              bool moved) const
{
    const std::uint32_t n = pointerPage(pointer);
    const std::uint8_t* p = image.page(n);
    if (p[0] != kPageData || datapage::owner(p) != owner)
        throw Jet4Error(QStringLiteral("指针指向的第 %1 页不是所需的数据页（文件已损坏）").arg(n));
    const datapage::Row r = datapage::row(p, n, int(pointerRow(pointer)));
    // The engine marks a row it moved deleted at its new place, so a walk
    // of the pages reads it once, through the pointer left behind.
    if ((r.deleted && !moved) || r.overflow)
        throw Jet4Error(QStringLiteral("指针指向的第 %1 页第 %2 行已删除或已转移（文件已损坏）").arg(n).arg(pointerRow(pointer)));
    // The page layer checks the bounds of live rows only.
    if (r.deleted
        && (r.start < datapage::kHeaderSize + 2 * std::uint32_t(datapage::rowCount(p)) || r.end > kPageSize
            || r.start > r.end))
        throw Jet4Error(QStringLiteral("第 %1 页第 %2 行的位置越界（文件已损坏）").arg(n).arg(pointerRow(pointer)));
    size = r.end - r.start;
    return p + r.start;
}

// Goes through the pages in map order and the slots in order, and returns one pointer per live
// row. A row that was moved leaves a slot holding the four-byte pointer to its new place. That
// target is what goes into the list, so later readers call rowAt() with moved set.
std::vector<std::uint32_t> AccessFile::Private::rowsOf(const TableEntry& t) const
{
    // Every page the table's map lists is one of its data pages, and they
    // hold the rows its definition counts: a page lost, cut short or
    // overwritten would otherwise take its rows away unseen.
    std::vector<std::uint32_t> rows;
    for (std::uint32_t n : usagemap::read(image, usagemap::row(image, t.def.ownedMap))) {
        read(8);
        const std::uint8_t* p = image.page(n);
        if (p[0] != kPageData)
            throw Jet4Error(QStringLiteral("表 %1 的第 %2 页不是数据页（文件已损坏）").arg(t.name).arg(n));
        if (datapage::owner(p) != t.def.page)
            throw Jet4Error(QStringLiteral("表 %1 的第 %2 页属于别处（文件已损坏）").arg(t.name).arg(n));
        for (int i = 0; i < datapage::rowCount(p); ++i) {
            const datapage::Row r = datapage::row(p, n, i);
            if (r.deleted)
                continue;
            if (r.overflow) {
                if (r.end - r.start < 4)
                    throw Jet4Error(QStringLiteral("第 %1 页第 %2 行的转移指针不对（文件已损坏）").arg(n).arg(i));
                const std::uint32_t moved = get32(p + r.start);
                std::size_t size = 0;
                rowAt(moved, t.def.page, size, true);   // checked here, read later
                rows.push_back(moved);
            } else {
                rows.push_back(pageRow(n, std::uint32_t(i)));
            }
        }
    }
    if (rows.size() != t.def.rowCount)
        throw Jet4Error(QStringLiteral("表 %1 的定义记有 %2 行，它的页中有 %3 行（文件已损坏）")
                            .arg(t.name)
                            .arg(t.def.rowCount)
                            .arg(rows.size()));
    return rows;
}

// Works the other way round from rowsOf(), which starts from the maps: this starts from the pages.
// It first notes which table's map lists each page, then visits the data pages and compares that
// with the owner the page itself names.
void AccessFile::Private::checkPagesOwned(const std::vector<TableEntry>& found) const
{
    // The table each page's map gives it (+1), 0 for none.
    std::vector<std::uint32_t> listed(image.pageCount(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> owners;   // tdef page, table + 1
    for (std::size_t t = 0; t < found.size(); ++t) {
        owners.emplace_back(found[t].def.page, std::uint32_t(t + 1));
        for (std::uint32_t n : usagemap::read(image, usagemap::row(image, found[t].def.ownedMap)))
            if (n < listed.size())
                listed[n] = std::uint32_t(t + 1);
    }
    std::sort(owners.begin(), owners.end());
    for (std::uint32_t n = 1; n < image.pageCount(); ++n) {
        read(1);
        const std::uint8_t* p = image.page(n);
        if (p[0] != kPageData)
            continue;
        // Pairing the owner with 0 finds its first entry, since stored indexes begin at 1: with
        // owners (40,1) and (52,2), a page of owner 52 searches for (52,0) and lands on (52,2). An
        // owner that is not in the list is passed over.
        const auto at = std::lower_bound(owners.begin(), owners.end(), std::pair(datapage::owner(p), 0u));
        if (at == owners.end() || at->first != datapage::owner(p) || listed[n] == at->second)
            continue;
        // A page outside its table's map is accepted as long as its slots are all deleted.
        for (int i = 0; i < datapage::rowCount(p); ++i)
            if (!datapage::row(p, n, i).deleted)
                throw Jet4Error(QStringLiteral("表 %1 的第 %2 页有行，却不在它的页表中（文件已损坏）")
                                    .arg(found[at->second - 1].name)
                                    .arg(n));
    }
}

// Follows the same three forms as longValue() but collects row pointers instead of bytes, for
// checkLongValues() to compare. An inline value adds none.
void AccessFile::Private::longValueRows(const std::uint8_t* field, std::size_t size, const Jet4Column& column,
                                        std::vector<std::uint32_t>& rows) const
{
    const auto where = [&] { return QStringLiteral("列 %1 ").arg(column.name); };
    if (!field || size < kLongValueHeader)
        throw Jet4Error(QStringLiteral("%1的长值字段不足 12 字节（文件已损坏）").arg(where()));
    const std::uint32_t head = get32(field);
    const std::uint32_t length = head & kLongValueLength;
    std::uint32_t next = get32(field + 4);
    if (head & kLongValueInline)
        return;
    std::size_t rowSize = 0;
    if (head & kLongValueSingle) {
        rowAt(next, datapage::kLongValueOwner, rowSize);
        if (rowSize < length)
            throw Jet4Error(QStringLiteral("%1的长值比它的长值行长（文件已损坏）").arg(where()));
        rows.push_back(next);
        return;
    }
    // Each row of the chain carries data, so a chain of its value's length
    // has at most as many rows as bytes; a loop meets a row again.
    std::uint32_t gathered = 0;
    // Each row starts with the four-byte pointer to the next, and the rest is data. A value of
    // 10000 bytes in rows of 4004 gathers 4000, 8000 and then 10000, the last step cut to the 2000
    // still wanted.
    while (gathered < length) {
        if (next == 0)
            throw Jet4Error(QStringLiteral("%1的长值链断了（文件已损坏）").arg(where()));
        const std::uint8_t* r = rowAt(next, datapage::kLongValueOwner, rowSize);
        if (rowSize <= 4)
            throw Jet4Error(QStringLiteral("%1的长值链的行太短（文件已损坏）").arg(where()));
        rows.push_back(next);
        gathered += std::uint32_t(std::min<std::size_t>(rowSize - 4, length - gathered));
        next = get32(r);
    }
    // After the last byte the pointer must be zero. A chained value of length 0 skips the loop, so
    // its own pointer has to be zero too.
    if (next != 0)
        throw Jet4Error(QStringLiteral("%1的长值链越过了它的长度（文件已损坏）").arg(where()));
}

// Gathers the long-value rows of the given tables into one list, sorts it and looks for equal
// neighbours: rows 7, 3, 7 sort to 3, 7, 7, and the pair of sevens is the error. One list across
// tables is needed because long-value pages share one owner mark and do not name the table they
// serve.
void AccessFile::Private::checkLongValues(const std::vector<TableEntry>& found,
                                          const std::vector<std::vector<std::uint32_t>>& rows) const
{
    // Each long-value row with the table and column whose value took it.
    struct Use {
        std::uint32_t row;
        std::uint32_t table, column;
        bool operator<(const Use& o) const { return row < o.row; }
    };
    std::vector<Use> used;
    std::vector<std::uint32_t> chain;
    for (std::size_t index = 0; index < found.size(); ++index) {
        const TableEntry& t = found[index];
        std::vector<const Jet4Column*> columns;
        for (const Jet4Column& c : t.def.columns)
            if (c.isLongValue())
                columns.push_back(&c);
        if (columns.empty())
            continue;
        // rows runs parallel to found: the entry at index holds the pointers that rowsOf() gave
        // for that table.
        for (std::uint32_t pointer : rows[index]) {
            read(1);
            try {
                std::size_t size = 0;
                const std::uint8_t* r = rowAt(pointer, t.def.page, size, true);
                const Jet4RowReader row(t.def, r, size, QString());
                for (const Jet4Column* c : columns) {
                    if (row.isNull(*c))
                        continue;
                    const auto [at, length] = row.view(*c);
                    chain.clear();
                    longValueRows(at, length, *c, chain);
                    // The column's index is its distance from the start of the definition's column
                    // list, which works because columns holds pointers into that very list.
                    for (std::uint32_t lv : chain)
                        used.push_back({lv, std::uint32_t(index), std::uint32_t(c - t.def.columns.data())});
                }
            } catch (const Jet4Error& e) {
                throw Jet4Error(placed(t, pointer) + e.message());
            }
        }
    }
    std::sort(used.begin(), used.end());
    const auto twice = std::adjacent_find(used.begin(), used.end(),
                                          [](const Use& a, const Use& b) { return a.row == b.row; });
    if (twice != used.end()) {
        const auto name = [&](const Use& u) {
            return QStringLiteral("表 %1 列 %2").arg(found[u.table].name, found[u.table].def.columns[u.column].name);
        };
        throw Jet4Error(QStringLiteral("第 %1 页第 %2 行的长值行被用了两次：%3、%4（文件已损坏）")
                            .arg(pointerPage(twice->row))
                            .arg(pointerRow(twice->row))
                            .arg(name(*twice), name(*std::next(twice))));
    }
}

// Returns the value's bytes as a pointer and a length. Inline and single-row values point straight
// into the field or the image. A chained value is put together in scratch and lasts until scratch
// is next changed, so use the result before decoding another value with it.
std::pair<const std::uint8_t*, std::size_t> AccessFile::Private::longValue(const std::uint8_t* field, std::size_t size,
                                                                           const QString& where,
                                                                           QByteArray& scratch) const
{
    if (!field || size < kLongValueHeader)
        throw Jet4Error(QStringLiteral("%1的长值字段不足 12 字节（文件已损坏）").arg(where));
    const std::uint32_t head = get32(field);
    const std::uint32_t length = head & kLongValueLength;
    const std::uint32_t pointer = get32(field + 4);
    if (head & kLongValueInline) {
        // Inline data must fit between the fixed part and the end of the field: a 20-byte field
        // holds at most 8.
        if (std::size_t(length) > size - kLongValueHeader)
            throw Jet4Error(QStringLiteral("%1的长值长度超出行（文件已损坏）").arg(where));
        return {field + kLongValueHeader, length};
    }
    if (head & kLongValueSingle) {
        std::size_t rowSize = 0;
        const std::uint8_t* r = rowAt(pointer, datapage::kLongValueOwner, rowSize);
        if (rowSize < length)
            throw Jet4Error(QStringLiteral("%1的长值比它的长值行长（文件已损坏）").arg(where));
        return {r, length};
    }
    // A chain of rows, each led by the pointer to the next; it cannot hold
    // more rows than the file has row slots, so a loop ends.
    scratch.clear();
    // The stated length can claim nearly 1 GiB, so the reservation is held to the size of the
    // whole file.
    scratch.reserve(qsizetype(std::min<std::uint32_t>(length, image.pageCount() * kPageSize)));
    std::uint32_t next = pointer;
    std::uint64_t hops = 0;
    while (std::uint32_t(scratch.size()) < length) {
        // A row that holds just its pointer adds no data, so the length alone would not end the
        // loop; the hop limit does.
        if (next == 0 || ++hops > std::uint64_t(image.pageCount()) * datapage::kMaxRows)
            throw Jet4Error(QStringLiteral("%1的长值链断了（文件已损坏）").arg(where));
        std::size_t rowSize = 0;
        const std::uint8_t* r = rowAt(next, datapage::kLongValueOwner, rowSize);
        if (rowSize < 4)
            throw Jet4Error(QStringLiteral("%1的长值链的行太短（文件已损坏）").arg(where));
        const std::size_t take = std::min<std::size_t>(rowSize - 4, length - std::uint32_t(scratch.size()));
        scratch.append(reinterpret_cast<const char*>(r + 4), qsizetype(take));
        next = get32(r);
    }
    return {reinterpret_cast<const std::uint8_t*>(scratch.constData()), std::size_t(scratch.size())};
}

QByteArray AccessFile::Private::longValue(const QByteArray& field, const QString& where) const
{
    QByteArray scratch;
    const auto [at, size] = longValue(u8(field), std::size_t(field.size()), where, scratch);
    // A chain is already in scratch and is returned as it is; the other two forms are copied
    // because they point into field or the image.
    if (at == u8(scratch))
        return scratch;
    return QByteArray(reinterpret_cast<const char*>(at), qsizetype(size));
}

// Decodes one cell to an owned value for readRows() and readByKey(). appendCell() is its
// counterpart for blocks with the same column types, so a change to how one type is decoded
// belongs in both.
AccessValue AccessFile::Private::value(const Jet4RowReader& row, const Bound& b, const QString& where) const
{
    const Jet4Column& c = *b.column;
    // Boolean is handled before the null test, so such a column yields true or false and never
    // null.
    if (c.type == Jet4Type::Boolean)
        return AccessValue(row.flag(c));
    if (row.isNull(c))
        return AccessValue();
    const QByteArray bytes = row.bytes(c);
    switch (c.type) {
    case Jet4Type::Byte:
    case Jet4Type::Integer:
    case Jet4Type::Long:
        // Number promises a double whatever the column stores; for the other kinds whole numbers
        // stay integers, so Code gives an integer here.
        if (b.kind == ReadKind::Number)
            return AccessValue(double(signedOf(u8(bytes), std::size_t(bytes.size()))));
        return AccessValue(signedOf(u8(bytes), std::size_t(bytes.size())));
    case Jet4Type::Double:
        return AccessValue(doubleOf(u8(bytes), std::size_t(bytes.size())));
    case Jet4Type::Single: {
        if (bytes.size() != 4)
            throw Jet4Error(QStringLiteral("%1的列 %2 长度不对（文件已损坏）").arg(where, c.name));
        const std::uint32_t bits = get32(u8(bytes));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return AccessValue(double(f));
    }
    case Jet4Type::Money: {
        if (bytes.size() != 8)
            throw Jet4Error(QStringLiteral("%1的列 %2 长度不对（文件已损坏）").arg(where, c.name));
        // Money is a 64-bit whole number of ten-thousandths, low half first: a stored 123456 gives
        // 12.3456.
        const qint64 v = qint64(std::uint64_t(get32(u8(bytes))) | std::uint64_t(get32(u8(bytes) + 4)) << 32);
        return AccessValue(double(v) / 10000.0);
    }
    case Jet4Type::DateTime:
        return AccessValue(dateOf(doubleOf(u8(bytes), std::size_t(bytes.size()))));
    case Jet4Type::Text:
        return AccessValue(decodeText(bytes.constData(), bytes.size()));
    case Jet4Type::Memo: {
        const QByteArray text = longValue(bytes, where);
        return AccessValue(decodeText(text.constData(), text.size()));
    }
    case Jet4Type::OLE:
        return AccessValue(longValue(bytes, where));
    case Jet4Type::Binary:
        return AccessValue(bytes);
    default:
        break;
    }
    throw Jet4Error(QStringLiteral("%1的列 %2 的类型不能读取").arg(where, c.name));
}

// Decodes the rows in the order of the given pointers and passes each to the callback. values is
// reused from row to row, so a callback that wants to keep a row must copy it.
void AccessFile::Private::eachRow(const TableEntry& t, const std::vector<std::uint32_t>& rows,
                                  const std::vector<Bound>& bound,
                                  const std::function<void(const AccessRow&)>& each) const
{
    AccessRow values;
    for (std::uint32_t pointer : rows) {
        read(1);
        // The row's place is spelt out only for a message: per row it
        // would cost more than the row.
        try {
            std::size_t size = 0;
            const std::uint8_t* r = rowAt(pointer, t.def.page, size, true);
            const Jet4RowReader row(t.def, r, size, QString());
            values.clear();
            values.reserve(qsizetype(bound.size()));
            for (const Bound& b : bound)
                values.push_back(value(row, b, QString()));
        } catch (const Jet4Error& e) {
            throw Jet4Error(placed(t, pointer) + e.message());
        }
        // Called outside the try, so a Jet4Error from the callback does not get this row's place
        // put in front.
        each(values);
    }
}

// Adds one cell to the block. Text and bytes go to the block's common buffer, and the cell notes
// an offset and a size rather than a pointer, because the buffer may move as it grows.
void AccessFile::Private::appendCell(const Jet4RowReader& row, const Bound& b, AccessRowBlock& out,
                                     QByteArray& scratch) const
{
    using Kind = AccessValue::Kind;
    const Jet4Column& c = *b.column;
    AccessRowBlock::Cell cell;
    // Text becomes UTF-8, so size counts bytes: with 10 bytes already in the buffer, three common
    // Chinese characters take 9 and give offset 10, size 9.
    const auto text = [&](const std::uint8_t* at, std::size_t size) {
        cell.kind = Kind::Text;
        cell.offset = out.m_data.size();
        appendTextUtf8(reinterpret_cast<const char*>(at), qsizetype(size), out.m_data);
        cell.size = out.m_data.size() - cell.offset;
    };
    const auto bytes = [&](const std::uint8_t* at, std::size_t size) {
        cell.kind = Kind::Bytes;
        cell.offset = out.m_data.size();
        out.m_data.append(reinterpret_cast<const char*>(at), size);
        cell.size = size;
    };
    if (c.type == Jet4Type::Boolean) {
        cell.kind = Kind::Boolean;
        cell.integer = row.flag(c) ? 1 : 0;
    } else if (!row.isNull(c)) {
        const auto [at, size] = row.view(c);
        switch (c.type) {
        case Jet4Type::Byte:
        case Jet4Type::Integer:
        case Jet4Type::Long:
            if (b.kind == ReadKind::Number) {
                cell.kind = Kind::Double;
                cell.number = double(signedOf(at, size));
            } else {
                cell.kind = Kind::Integer;
                cell.integer = signedOf(at, size);
            }
            break;
        case Jet4Type::Double:
            cell.kind = Kind::Double;
            cell.number = doubleOf(at, size);
            break;
        case Jet4Type::Single: {
            if (size != 4)
                throw Jet4Error(QStringLiteral("的列 %1 长度不对（文件已损坏）").arg(c.name));
            const std::uint32_t bits = get32(at);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            cell.kind = Kind::Double;
            cell.number = double(f);
            break;
        }
        case Jet4Type::Money: {
            if (size != 8)
                throw Jet4Error(QStringLiteral("的列 %1 长度不对（文件已损坏）").arg(c.name));
            const qint64 v = qint64(std::uint64_t(get32(at)) | std::uint64_t(get32(at + 4)) << 32);
            cell.kind = Kind::Double;
            cell.number = double(v) / 10000.0;
            break;
        }
        case Jet4Type::DateTime:
            cell.kind = Kind::DateTime;
            // Kept as a plain number and turned into a date on request. The range is tested now,
            // so a bad date fails with its table and row rather than later in dateTime().
            cell.number = checkedDate(doubleOf(at, size));
            break;
        case Jet4Type::Text:
            text(at, size);
            break;
        case Jet4Type::Memo: {
            const auto [lv, length] = longValue(at, size, QString(), scratch);
            text(lv, length);
            break;
        }
        case Jet4Type::OLE: {
            const auto [lv, length] = longValue(at, size, QString(), scratch);
            bytes(lv, length);
            break;
        }
        case Jet4Type::Binary:
            if (at)   // a row that stops before the column: NULL, as readRows has it
                bytes(at, size);
            break;
        default:
            throw Jet4Error(QStringLiteral("的列 %1 的类型不能读取").arg(c.name));
        }
    }
    // Pushed for a null column too, so that a row has one cell per bound column.
    out.m_cells.push_back(cell);
}

// Fills the block row by row and hands it over when it is full. A part-filled block is left for
// the next call: with 100 rows per block, key windows of 60 and 70 rows give one block of 100 and
// leave 30.
void AccessFile::Private::eachBlockRow(const TableEntry& t, const std::vector<std::uint32_t>& rows,
                                       const std::vector<Bound>& bound, qsizetype rowsPerBlock, AccessRowBlock& block,
                                       const std::function<void(AccessRowBlock&)>& each) const
{
    QByteArray scratch;
    for (std::uint32_t pointer : rows) {
        read(1);
        try {
            std::size_t size = 0;
            const std::uint8_t* r = rowAt(pointer, t.def.page, size, true);
            const Jet4RowReader row(t.def, r, size, QString());
            for (const Bound& b : bound)
                appendCell(row, b, block, scratch);
        } catch (const Jet4Error& e) {
            throw Jet4Error(placed(t, pointer) + e.message());
        }
        if (block.rowCount() >= rowsPerBlock) {
            each(block);
            block.clear();
            // The callback gets the block to change and may have moved its contents away, so the
            // width, which clear() does not set, is put back.
            block.m_columns = int(bound.size());
        }
    }
}

// Reads just the key of each row, so sorting handles small pairs instead of whole rows. Rows whose
// key is null are left out and thus do not appear in readByKey().
std::vector<std::pair<qint64, std::uint32_t>> AccessFile::Private::keyed(const TableEntry& t, const QString& key) const
{
    const std::vector<Bound> keyBound = bind(t, {{key, ReadKind::Integer}});
    std::vector<std::pair<qint64, std::uint32_t>> out;
    for (std::uint32_t pointer : rowsOf(t)) {
        read(1);
        try {
            std::size_t size = 0;
            const std::uint8_t* r = rowAt(pointer, t.def.page, size, true);
            const Jet4RowReader row(t.def, r, size, QString());
            const Jet4Column& c = *keyBound.front().column;
            if (!row.isNull(c)) {
                const auto [at, length] = row.view(c);
                out.emplace_back(signedOf(at, length), pointer);
            }
        } catch (const Jet4Error& e) {
            throw Jet4Error(placed(t, pointer) + e.message());
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Cuts the key range into steps of kKeyWindow, counted from the lowest key. Were the step 100,
// keys 5, 40 and 250 would give windows at 5, 105 and 205 with two, no and one row; the empty
// window is announced as well.
void AccessFile::Private::windows(const std::vector<std::pair<qint64, std::uint32_t>>& keyed,
                                  const std::function<void(qint64 start)>& window,
                                  const std::function<void(const std::vector<std::uint32_t>&)>& rows)
{
    // Without keys both ends are 0, so there is still one window, at 0 and without rows.
    const qint64 low = keyed.empty() ? 0 : keyed.front().first;
    const qint64 high = keyed.empty() ? 0 : keyed.back().first;
    std::size_t at = 0;
    std::vector<std::uint32_t> pointers;
    for (qint64 start = low; start <= high; start += kKeyWindow) {
        if (window)
            window(start);
        pointers.clear();
        // at moves forward only, which needs keyed to be in ascending order.
        while (at < keyed.size() && keyed[at].first < start + kKeyWindow)
            pointers.push_back(keyed[at++].second);
        rows(pointers);
    }
}

void AccessRowBlock::clear()
{
    m_cells.clear();
    m_data.clear();
}

// A view into the block's own buffer, good until the block is cleared, filled further or
// destroyed. Ask for it on Text and Bytes cells, whose offset and size appendCell() sets.
QByteArrayView AccessRowBlock::data(qsizetype row, int column) const
{
    const Cell& c = cell(row, column);
    return QByteArrayView(m_data.data() + c.offset, qsizetype(c.size));
}

QDateTime AccessRowBlock::dateTime(qsizetype row, int column) const
{
    return dateOf(number(row, column));
}

// Makes an owned value that outlives the block; text is converted back from UTF-8 and bytes are
// copied.
AccessValue AccessRowBlock::value(qsizetype row, int column) const
{
    switch (kind(row, column)) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return AccessValue(integer(row, column));
    case Kind::Double:
        return AccessValue(number(row, column));
    case Kind::Boolean:
        return AccessValue(boolean(row, column));
    case Kind::Text:
        return AccessValue(QString::fromUtf8(data(row, column)));
    case Kind::Bytes:
        return AccessValue(data(row, column).toByteArray());
    case Kind::DateTime:
        return AccessValue(dateTime(row, column));
    }
    return {};
}

AccessFile::AccessFile()
    : d(std::make_unique<Private>())
{
}

AccessFile::~AccessFile() = default;

bool AccessFile::open(const QString& path)
{
    return d->openImage(path, false);
}

// Runs the same checks as open(), over a mapping. The counting in Private::read() serves this case
// by letting pages go during long walks.
bool AccessFile::openMapped(const QString& path)
{
    return d->openImage(path, true);
}

// Drops the former file first, so a failed open leaves the object closed. The tables are built in
// a local list and taken over only when the checks have passed; rowsOf() comes before
// checkLongValues(), which needs its pointers.
bool AccessFile::Private::openImage(const QString& file, bool mapped)
{
    image = Jet4Image();
    tables.clear();
    path.clear();
    open = false;
    try {
        if (mapped) {
            image = Jet4Image::map(file);
        } else {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("不能打开接口文件 %1：%2").arg(file, f.errorString()));
            image = Jet4Image::read(f);
        }
        header::check(image);
        std::vector<TableEntry> found;
        for (const catalog::Entry& e : catalog::read(image)) {
            if (e.type != catalog::kTypeTable || e.parentId != catalog::kTablesContainer ||
                (e.flags & catalog::kSystemFlags) != 0)
                continue;
            // A table's catalog id is the page of its definition. The test also turns away zero
            // and negative ids, which the cast to unsigned would otherwise make into huge page
            // numbers.
            if (e.id <= std::int32_t(catalog::kCatalogPage))
                throw Jet4Error(QStringLiteral("表 %1 的定义页 %2 不对（文件已损坏）").arg(e.name).arg(e.id));
            found.push_back({e.name, readTableDef(image, std::uint32_t(e.id))});
        }
        // Every table's pages and row slots are checked now, so a file cut
        // short is refused here rather than halfway through a read.
        std::vector<std::vector<std::uint32_t>> rows;
        for (const TableEntry& t : found)
            rows.push_back(rowsOf(t));
        checkPagesOwned(found);
        checkLongValues(found, rows);
        tables = std::move(found);
        image.release();
    } catch (const Jet4Error& e) {
        image = Jet4Image();
        tables.clear();
        return fail(QStringLiteral("接口文件 %1 不能读取：%2").arg(file, e.message()));
    }
    path = file;
    open = true;
    error.clear();
    return true;
}

// Leaves the error text as it was, so errorString() still answers after closing.
void AccessFile::close()
{
    d->image = Jet4Image();
    d->tables.clear();
    d->path.clear();
    d->open = false;
}

bool AccessFile::isOpen() const
{
    return d->open;
}

QString AccessFile::fileName() const
{
    return d->path;
}

QString AccessFile::errorString() const
{
    return d->error;
}

QStringList AccessFile::tableNames() const
{
    QStringList out;
    for (const TableEntry& t : d->tables)
        out << t.name;
    return out;
}

bool AccessFile::hasTable(const QString& name) const
{
    return d->find(name) != nullptr;
}

std::optional<AccessTableInfo> AccessFile::table(const QString& name) const
{
    const TableEntry* t = d->find(name);
    if (!t)
        return std::nullopt;
    AccessTableInfo info;
    info.name = t->name;
    info.rowCount = t->def.rowCount;
    // Text lengths are stored in bytes at two per character, so a stored 100 is reported as 50;
    // other types give 0.
    for (const Jet4Column& c : t->def.columns)
        info.columns.push_back({c.name, kindOf(c.type), c.type == Jet4Type::Text ? c.length / 2 : 0});
    return info;
}

// Counts by walking the pages again rather than quoting the definition; rowsOf() raises when the
// two differ, which gives -1 here.
qint64 AccessFile::rowCount(const QString& table)
{
    try {
        return qint64(d->rowsOf(d->need(table)).size());
    } catch (const Jet4Error& e) {
        d->error = e.message();
        return -1;
    }
}

// Passes the rows in stored order. A failure midway gives false after earlier rows have already
// reached the callback, so a caller must be ready to discard them. The callback must not open or
// close this file, as the table entry and the image are in use meanwhile.
bool AccessFile::readRows(const QString& table, const QList<ReadColumn>& columns,
                          const std::function<void(const AccessRow&)>& each)
{
    try {
        const TableEntry& t = d->need(table);
        const std::vector<Bound> bound = d->bind(t, columns);
        d->eachRow(t, d->rowsOf(t), bound, each);
    } catch (const Jet4Error& e) {
        return d->fail(e.message());
    }
    return true;
}

// window may be empty; if given, it is called with the start of a key window before that window's
// rows are passed on.
bool AccessFile::readByKey(const QString& table, const QList<ReadColumn>& columns, const QString& key,
                           const std::function<void(const AccessRow&)>& each,
                           const std::function<void(qint64 start)>& window)
{
    try {
        const TableEntry& t = d->need(table);
        const std::vector<Bound> bound = d->bind(t, columns);
        // The keys first, then the rows decoded in key order one by one.
        Private::windows(d->keyed(t, key), window,
                         [&](const std::vector<std::uint32_t>& rows) { d->eachRow(t, rows, bound, each); });
    } catch (const Jet4Error& e) {
        return d->fail(e.message());
    }
    return true;
}

// Hands over rows in blocks, in stored order when key is empty and otherwise by key windows.
// Blocks do not end at a window's edge: window() for the next range can be called while rows of
// the one before still wait in the block.
bool AccessFile::readBlocks(const QString& table, const QList<ReadColumn>& columns, const QString& key,
                            qsizetype rowsPerBlock, const std::function<void(AccessRowBlock&)>& each,
                            const std::function<void(qint64 start)>& window)
{
    try {
        const TableEntry& t = d->need(table);
        const std::vector<Bound> bound = d->bind(t, columns);
        AccessRowBlock block;
        block.m_columns = int(bound.size());
        const auto rows = [&](const std::vector<std::uint32_t>& pointers) {
            // A block size below 1 is taken as 1, which gives a block per row.
            d->eachBlockRow(t, pointers, bound, std::max<qsizetype>(rowsPerBlock, 1), block, each);
        };
        if (key.isEmpty())
            rows(d->rowsOf(t));
        else
            Private::windows(d->keyed(t, key), window, rows);
        // Delivers the rows that did not fill a block. An error jumps past this line, so rows
        // gathered since the last full block are then not delivered.
        if (!block.isEmpty())
            each(block);
    } catch (const Jet4Error& e) {
        return d->fail(e.message());
    }
    return true;
}

} // namespace platform::access
