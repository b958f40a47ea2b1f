#include "platform/access/AccessFileWriter.h"

#include "platform/FileReplace.h"
#include "platform/access/Jet4Table.h"
#include "platform/access/Jet4Text.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::access {

namespace {

// Long values up to this many bytes stay inside the row.
constexpr qsizetype kInlineLongValue = 64;
// Bytes of a long value one long-value row holds; a longer one is a chain
// of such rows, each led by the pointer to the next.
constexpr qsizetype kLongValueChunk = 4076;
constexpr std::uint32_t kLongValueHeader = 12;
constexpr std::uint32_t kLongValueInline = 0x80000000u;
constexpr std::uint32_t kLongValueSingle = 0x40000000u;
constexpr qsizetype kMaxLongValue = 0x3FFFFFFF;
// A page with more room than this is listed in its table's free-space map.
constexpr int kRoomLeft = 64;
constexpr std::uint32_t kGlobalMap = pageRow(1, 0);

// The pages of a table or of a long-value column: what its maps list, the
// pages added in this transaction, and the one rows go to now.
struct PageSet {
    std::uint32_t ownedMap = 0, freeMap = 0;
    std::vector<std::uint32_t> owned, free;   // as the file's maps list them
    std::vector<std::uint32_t> added;
    std::uint32_t current = 0;                // 0: none yet

    void clear()
    {
        owned.clear();
        free.clear();
        added.clear();
        current = 0;
    }
};

struct LongValueColumn {
    std::size_t column = 0;   // index into the table's columns
    PageSet pages;
};

struct Table {
    QString name;
    Jet4TableDef def;
    PageSet pages;
    std::vector<LongValueColumn> longValues;
    std::uint32_t rowCount = 0;
    bool changed = false;
    QString refusal;
};

struct Insert {
    std::size_t table = 0;
    std::shared_ptr<const AccessInsertPlan> plan;
    std::optional<AccessRowEncoder> encoder;   // for insertRow's lists, made at its first
};

AccessColumnKind kindOf(const Jet4Column& c)
{
    switch (c.type) {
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

std::vector<std::uint32_t> merged(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

} // namespace

// What encoding a row of an insert needs, fixed when it is prepared and
// shared by its encoders: the table's layout, the column of each value,
// and the table's long-value columns in the order the writer keeps them.
struct AccessInsertPlan {
    QString table;
    Jet4TableDef def;
    std::vector<const Jet4Column*> columns;   // into def.columns
    std::vector<std::size_t> longColumns;     // indexes into def.columns
};

namespace {

// Kept from row to row so a row costs no allocation.
struct RowScratch {
    std::string chunk;              // one piece of a long value's chain
    AccessRowBatch batch;           // for the insertRow taking a list
    std::vector<std::uint32_t> pointers;   // of a row's long values
};

} // namespace

struct AccessFileWriter::Private {
    QString path;
    bool open = false;
    Jet4Image image;
    std::vector<Table> tables;
    std::vector<Table> committed;   // the tables as the file on disk holds them
    std::vector<Insert> inserts;
    QString error;
    RowScratch scratch;
    // The file written ahead (writeAheadTo): the pages from the marked ones
    // up to aheadFrom are in it but for those left for the end (some set's
    // page for rows then), which are written with the rest.
    std::unique_ptr<ReplaceGuard> ahead;
    QString aheadPath;
    std::uint32_t aheadFrom = 0;
    std::vector<std::uint32_t> aheadLater;
    // The pages written ahead with more room than kRoomLeft, ascending:
    // the image may have let them go before the maps list them.
    std::vector<std::uint32_t> aheadRoomy;

    bool fail(const QString& message)
    {
        error = message;
        return false;
    }
    Table* find(const QString& name)
    {
        for (Table& t : tables)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    }
    Table* writable(const QString& name);
    void readPageSet(PageSet& set, std::uint32_t ownedMap, std::uint32_t freeMap);
    Insert* findInsert(int insert);
    std::uint32_t placeRow(PageSet& set, std::uint32_t owner, const std::uint8_t* row, std::size_t size);
    std::uint32_t placeLongValue(PageSet& set, const std::uint8_t* data, std::size_t size);
    void finish(PageSet& set);
    void writeMaps();
    bool write(const QString& target);
    bool writeAheadPages();
    bool writePages(ReplaceGuard& file, std::uint32_t from, std::uint32_t to, const std::vector<std::uint32_t>& skip);
    void dropAhead();
    void close();
};

void AccessFileWriter::Private::readPageSet(PageSet& set, std::uint32_t ownedMap, std::uint32_t freeMap)
{
    set.ownedMap = ownedMap;
    set.freeMap = freeMap;
    set.owned = usagemap::read(image, usagemap::row(image, ownedMap));
    set.free = usagemap::read(image, usagemap::row(image, freeMap));
    for (const auto* list : {&set.owned, &set.free})
        if (!list->empty() && list->back() >= image.pageCount())
            throw Jet4Error(QStringLiteral("页使用表列出了第 %1 页，文件只有 %2 页（文件不完整或已损坏）")
                                .arg(list->back())
                                .arg(image.pageCount()));
}

Table* AccessFileWriter::Private::writable(const QString& name)
{
    if (!open) {
        fail(QStringLiteral("没有打开接口文件"));
        return nullptr;
    }
    Table* t = find(name);
    if (!t) {
        fail(QStringLiteral("接口文件中没有表 %1").arg(name));
        return nullptr;
    }
    if (!t->refusal.isEmpty()) {
        fail(t->refusal);
        return nullptr;
    }
    return t;
}

Insert* AccessFileWriter::Private::findInsert(int insert)
{
    if (!open) {
        fail(QStringLiteral("没有打开接口文件"));
        return nullptr;
    }
    if (insert < 0 || std::size_t(insert) >= inserts.size()) {
        fail(QStringLiteral("没有这条插入语句"));
        return nullptr;
    }
    return &inserts[std::size_t(insert)];
}

std::uint32_t AccessFileWriter::Private::placeRow(PageSet& set, std::uint32_t owner, const std::uint8_t* row,
                                                  std::size_t size)
{
    return datapage::place(image, owner, set.current, row, size, set.added);
}

// A long value too large for its row placed on its column's long-value
// pages: one row of them, or a chain of rows each led by the pointer to the
// next. The pointer its field in the row holds.
std::uint32_t AccessFileWriter::Private::placeLongValue(PageSet& set, const std::uint8_t* data, std::size_t size)
{
    if (size <= std::size_t(kLongValueChunk))
        return placeRow(set, datapage::kLongValueOwner, data, size);
    std::vector<std::uint32_t> chain;
    for (std::size_t from = 0; from < size; from += std::size_t(kLongValueChunk)) {
        const std::size_t n = std::min(size - from, std::size_t(kLongValueChunk));
        scratch.chunk.assign(4, '\0');
        scratch.chunk.append(reinterpret_cast<const char*>(data + from), n);
        chain.push_back(placeRow(set, datapage::kLongValueOwner,
                                 reinterpret_cast<const std::uint8_t*>(scratch.chunk.data()), scratch.chunk.size()));
    }
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const std::uint32_t page = pointerPage(chain[i]);
        std::uint8_t* p = image.writablePage(page);
        put32(p + datapage::row(p, page, int(pointerRow(chain[i]))).start, chain[i + 1]);
    }
    return chain.front();
}

void AccessRowBatch::clear()
{
    m_plan = nullptr;
    m_bytes.clear();
    m_rows.clear();
    m_longs.clear();
    m_longBytes.clear();
}

struct AccessRowEncoder::Private {
    explicit Private(std::shared_ptr<const AccessInsertPlan> p) : plan(std::move(p)), row(plan->def)
    {
        for (const Jet4Column* c : plan->columns) {
            Fast f;
            f.kind = c->type == Jet4Type::Long       ? FastKind::Long
                     : c->type == Jet4Type::Double   ? FastKind::Double
                     : c->type == Jet4Type::DateTime ? FastKind::DateTime
                                                     : FastKind::None;
            if (f.kind != FastKind::None) {
                f.offset = c->fixedOffset;
                f.maskByte = std::uint16_t(c->number / 8);
                f.maskBit = std::uint8_t(1u << (c->number % 8));
            }
            fast.push_back(f);
        }
    }

    std::shared_ptr<const AccessInsertPlan> plan;
    Jet4RowBuilder row;
    std::vector<Fast> fast;   // per position
    bool failed = false;   // the row so far
    QString error;

    // The column of value i; nullptr once the row has failed. Taken for
    // every value: the failures are out of line.
    const Jet4Column* column(int i)
    {
        if (!failed && i >= 0 && std::size_t(i) < plan->columns.size()) [[likely]]
            return plan->columns[std::size_t(i)];
        if (!failed)
            noColumn(i);
        return nullptr;
    }
    [[gnu::noinline]] void noColumn(int i)
    {
        fail(QStringLiteral("表 %1：没有第 %2 个值的列").arg(plan->table).arg(i + 1));
    }
    void fail(const QString& message)
    {
        failed = true;
        error = message;
    }
    // The value does not suit the column: what the column needs.
    void refuse(const Jet4Column& c)
    {
        const char* wanted = nullptr;
        switch (c.type) {
        case Jet4Type::Boolean: wanted = "是/否值"; break;
        case Jet4Type::Long: wanted = "整数"; break;
        case Jet4Type::Double: wanted = "数值"; break;
        case Jet4Type::DateTime: wanted = "日期时间"; break;
        case Jet4Type::Text:
        case Jet4Type::Memo: wanted = "文本"; break;
        case Jet4Type::OLE: wanted = "二进制数据"; break;
        default:
            fail(QStringLiteral("表 %1 的列 %2 的类型不能写入").arg(plan->table, c.name));
            return;
        }
        fail(QStringLiteral("表 %1 的列 %2 需要%3").arg(plan->table, c.name, QString::fromUtf8(wanted)));
    }
    void setEight(const Jet4Column& c, double d)
    {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        std::uint8_t fixed[8];
        put32(fixed, std::uint32_t(bits));
        put32(fixed + 4, std::uint32_t(bits >> 32));
        row.setFixed(c, fixed);
    }
    void setLong(const Jet4Column& c, qint64 n)
    {
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
            fail(QStringLiteral("表 %1 的列 %2 的值 %3 超出长整型范围").arg(plan->table, c.name).arg(n));
            return;
        }
        std::uint8_t fixed[4];
        put32(fixed, std::uint32_t(std::int32_t(n)));
        row.setFixed(c, fixed);
    }
    // The bytes appended to the row's variable part since from end column
    // c's value.
    void endVar(const Jet4Column& c, std::size_t from)
    {
        if (c.isLongValue() && row.var().size() - from > std::size_t(kMaxLongValue)) [[unlikely]] {
            tooLong(c, from);
            return;
        }
        row.endVar(c, from);
    }
    [[gnu::noinline]] void tooLong(const Jet4Column& c, std::size_t from)
    {
        row.var().resize(from);
        fail(QStringLiteral("表 %1 的列 %2 的值超过 1 GB").arg(plan->table, c.name));
    }
};

AccessRowEncoder::AccessRowEncoder() = default;
AccessRowEncoder::~AccessRowEncoder() = default;
AccessRowEncoder::AccessRowEncoder(AccessRowEncoder&&) noexcept = default;
AccessRowEncoder& AccessRowEncoder::operator=(AccessRowEncoder&&) noexcept = default;

int AccessRowEncoder::columnCount() const
{
    return d ? int(d->plan->columns.size()) : 0;
}

void AccessRowEncoder::setNull(int)
{
    // As the row starts: NULL, a Yes/No No (it holds no NULL).
}

void AccessRowEncoder::setIntegerChecked(int i, qint64 v)
{
    const Jet4Column* c = d->column(i);
    if (!c)
        return;
    switch (c->type) {
    case Jet4Type::Boolean:
        d->row.setFlag(*c, v != 0);
        return;
    case Jet4Type::Long:
        d->setLong(*c, v);
        return;
    case Jet4Type::Double:
        d->setEight(*c, double(v));
        return;
    default:
        d->refuse(*c);
    }
}

void AccessRowEncoder::setDoubleChecked(int i, double v)
{
    const Jet4Column* c = d->column(i);
    if (!c)
        return;
    if (c->type == Jet4Type::Double || c->type == Jet4Type::DateTime)
        d->setEight(*c, v);
    else
        d->refuse(*c);
}

void AccessRowEncoder::setBoolean(int i, bool v)
{
    const Jet4Column* c = d->column(i);
    if (!c)
        return;
    if (c->type == Jet4Type::Boolean)
        d->row.setFlag(*c, v);
    else if (c->type == Jet4Type::Long)
        d->setLong(*c, v ? 1 : 0);
    else
        d->refuse(*c);
}

void AccessRowEncoder::setText(int i, QStringView v)
{
    const Jet4Column* c = d->column(i);
    if (!c)
        return;
    if (c->type != Jet4Type::Text && c->type != Jet4Type::Memo) {
        d->refuse(*c);
        return;
    }
    std::string& var = d->row.var();
    const std::size_t from = var.size();
    appendText(c->type == Jet4Type::Text ? cutText(v, c->length / 2) : v, c->mayCompress(), var);
    d->endVar(*c, from);
}

bool AccessRowEncoder::setAsciiText(int i, const char* data, qsizetype size)
{
    for (qsizetype k = 0; k < size; ++k)
        if (static_cast<unsigned char>(data[k]) >= 0x80)
            return false;
    const Jet4Column* c = d->column(i);
    if (!c)
        return true;
    if (c->type != Jet4Type::Text && c->type != Jet4Type::Memo) {
        d->refuse(*c);
        return true;
    }
    // One unit a character: cut to a Text column's length as setText cuts.
    if (c->type == Jet4Type::Text)
        size = std::min<qsizetype>(size, c->length / 2);
    std::string& var = d->row.var();
    const std::size_t from = var.size();
    appendAsciiText(data, size, c->mayCompress(), var);
    d->endVar(*c, from);
    return true;
}

void AccessRowEncoder::setBytes(int i, QByteArrayView v)
{
    const Jet4Column* c = d->column(i);
    if (!c)
        return;
    if (c->type != Jet4Type::OLE) {
        d->refuse(*c);
        return;
    }
    std::string& var = d->row.var();
    const std::size_t from = var.size();
    var.append(v.data(), std::size_t(v.size()));
    d->endVar(*c, from);
}

void AccessRowEncoder::setDateTime(int i, const QDateTime& v)
{
    const Jet4Column* c = d->column(i);
    if (!c)
        return;
    if (c->type == Jet4Type::DateTime && v.isValid())
        d->setEight(*c, oleDate(v));
    else
        d->refuse(*c);
}

void AccessRowEncoder::set(int i, const AccessValue& v)
{
    using K = AccessValue::Kind;
    switch (v.kind()) {
    case K::Null: setNull(i); break;
    case K::Integer: setInteger(i, v.toInteger()); break;
    case K::Double: setDouble(i, v.toDouble()); break;
    case K::Boolean: setBoolean(i, v.toBool()); break;
    case K::Text: setText(i, v.toText()); break;
    case K::Bytes: setBytes(i, v.toBytes()); break;
    case K::DateTime: setDateTime(i, v.toDateTime()); break;
    }
}

bool AccessRowEncoder::endRow(AccessRowBatch& rows)
{
    Jet4RowBuilder& row = d->row;
    const AccessInsertPlan& plan = *d->plan;
    if (!d->failed && rows.m_plan && rows.m_plan != &plan)
        d->fail(QStringLiteral("表 %1：这批行属于另一条插入语句").arg(plan.table));
    if (d->failed) {
        d->failed = false;
        row.clear();
        return false;
    }
    // Each long value becomes its 12-byte field, with the value behind it
    // when it is kept in the row; a larger one waits for the writer to
    // place it and fill in its pointer.
    std::uint64_t pagesNeeded = 1;
    const auto firstLong = std::uint32_t(rows.m_longs.size());
    std::string& var = row.var();
    for (std::size_t k = 0; k < plan.longColumns.size(); ++k) {
        const Jet4Column& c = plan.def.columns[plan.longColumns[k]];
        if (!row.isSet(c))
            continue;
        const std::size_t at = row.varAt(c), size = row.varSize(c);
        pagesNeeded += std::uint64_t(size / kLongValueChunk) + 1;
        std::uint8_t field[kLongValueHeader] = {};
        const bool inRow = size <= std::size_t(kInlineLongValue);
        put32(field, std::uint32_t(size) | (inRow ? kLongValueInline : size <= std::size_t(kLongValueChunk) ? kLongValueSingle : 0));
        const std::size_t from = var.size();
        var.append(reinterpret_cast<const char*>(field), kLongValueHeader);
        if (inRow)
            var.append(var, at, size);
        // A value for the pages stays where it was in var until the row
        // is measured.
        row.endVar(c, from);
        if (!inRow) {
            AccessRowBatch::LongValue lv;
            lv.column = std::uint32_t(k);
            lv.at = at;   // in var, for now
            lv.size = size;
            rows.m_longs.push_back(lv);
        }
    }
    const std::size_t size = row.size();
    if (size > datapage::kMaxRowSize) {
        rows.m_longs.resize(firstLong);
        d->error = QStringLiteral("表 %1 的一行有 %2 字节，超过 Access 一行的上限 %3 字节")
                       .arg(plan.table)
                       .arg(size)
                       .arg(datapage::kMaxRowSize);
        row.clear();
        return false;
    }
    for (std::size_t j = firstLong; j < rows.m_longs.size(); ++j) {
        AccessRowBatch::LongValue& lv = rows.m_longs[j];
        const Jet4Column& c = plan.def.columns[plan.longColumns[lv.column]];
        lv.field = std::uint32_t(row.offsetOf(c));
        const std::size_t from = rows.m_longBytes.size();
        rows.m_longBytes.append(var, lv.at, lv.size);
        lv.at = from;
    }
    AccessRowBatch::Row r;
    r.at = std::uint32_t(rows.m_bytes.size());
    r.size = std::uint32_t(size);
    r.firstLong = firstLong;
    r.longs = std::uint32_t(rows.m_longs.size()) - firstLong;
    r.pagesNeeded = pagesNeeded;
    rows.m_bytes.resize(rows.m_bytes.size() + size);
    row.write(reinterpret_cast<std::uint8_t*>(rows.m_bytes.data()) + r.at);
    rows.m_rows.push_back(r);
    rows.m_plan = &plan;
    row.clear();
    return true;
}

QString AccessRowEncoder::errorString() const
{
    return d ? d->error : QString();
}

// The maps of a page set list what it held plus the pages added.
void AccessFileWriter::Private::finish(PageSet& set)
{
    std::vector<std::uint32_t> roomy;
    for (std::uint32_t p : set.added)
        if (image.holds(p) ? datapage::freeSpace(image.page(p)) > kRoomLeft
                           : std::binary_search(aheadRoomy.begin(), aheadRoomy.end(), p))
            roomy.push_back(p);
    set.owned = merged(set.owned, set.added);
    set.free = merged(set.free, roomy);
    set.added.clear();
    set.current = 0;   // pages on disk are not written again
    usagemap::write(image, set.ownedMap, set.owned);
    usagemap::write(image, set.freeMap, set.free);
}

void AccessFileWriter::Private::writeMaps()
{
    for (Table& t : tables) {
        if (!t.changed)
            continue;
        finish(t.pages);
        for (LongValueColumn& lv : t.longValues)
            finish(lv.pages);
        put32(image.writablePage(t.def.page) + 0x10, t.rowCount);
        t.changed = false;
    }
    // The global map marks free pages: the ones added are in use now.
    std::vector<std::uint32_t> added;
    for (std::uint32_t p = image.markedPageCount(); p < image.pageCount(); ++p)
        added.push_back(p);
    usagemap::setBits(image, kGlobalMap, added, false);
}

AccessFileWriter::AccessFileWriter()
    : d(std::make_unique<Private>())
{
}

AccessFileWriter::~AccessFileWriter() = default;

bool AccessFileWriter::open(const QString& path)
{
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return d->fail(QStringLiteral("不能打开接口文件 %1：%2").arg(path, file.errorString()));
    try {
        d->image = Jet4Image::read(file);
        header::check(d->image);
        usagemap::row(d->image, kGlobalMap);
        std::vector<Table> tables;
        for (const catalog::Entry& e : catalog::read(d->image)) {
            if (e.type != catalog::kTypeTable || e.parentId != catalog::kTablesContainer ||
                (e.flags & catalog::kSystemFlags) != 0)
                continue;
            if (e.id <= std::int32_t(catalog::kCatalogPage))
                throw Jet4Error(QStringLiteral("表 %1 的定义页 %2 不对（文件已损坏）").arg(e.name).arg(e.id));
            Table t;
            t.name = e.name;
            t.def = readTableDef(d->image, std::uint32_t(e.id));
            t.rowCount = t.def.rowCount;
            d->readPageSet(t.pages, t.def.ownedMap, t.def.freeMap);
            for (std::size_t i = 0; i < t.def.columns.size(); ++i) {
                const Jet4Column& c = t.def.columns[i];
                if (kindOf(c) == AccessColumnKind::Other && t.refusal.isEmpty())
                    t.refusal = QStringLiteral("表 %1 的列 %2 的类型不能写入").arg(t.name, c.name);
                if (!c.isLongValue())
                    continue;
                if (c.lvOwnedMap == 0 || c.lvFreeMap == 0) {
                    if (t.refusal.isEmpty())
                        t.refusal = QStringLiteral("表 %1 的列 %2 没有长值页的使用表，不能写入").arg(t.name, c.name);
                    continue;
                }
                LongValueColumn lv;
                lv.column = i;
                d->readPageSet(lv.pages, c.lvOwnedMap, c.lvFreeMap);
                t.longValues.push_back(std::move(lv));
            }
            if (t.def.numIdx != 0 || t.def.numRealIdx != 0)
                t.refusal = QStringLiteral("表 %1 有索引，接口文件的表不能有索引（写入时不维护索引）").arg(t.name);
            tables.push_back(std::move(t));
        }
        d->tables = std::move(tables);
    } catch (const Jet4Error& e) {
        d->image = Jet4Image();
        d->tables.clear();
        return d->fail(QStringLiteral("接口文件 %1 不能使用：%2").arg(path, e.message()));
    }
    d->committed = d->tables;
    d->inserts.clear();
    d->path = path;
    d->open = true;
    d->error.clear();
    return true;
}

void AccessFileWriter::close()
{
    d->close();
}

bool AccessFileWriter::isOpen() const
{
    return d->open;
}

QString AccessFileWriter::fileName() const
{
    return d->path;
}

QString AccessFileWriter::errorString() const
{
    return d->error;
}

QStringList AccessFileWriter::tableNames() const
{
    QStringList names;
    for (const Table& t : d->tables)
        names << t.name;
    return names;
}

std::optional<AccessTableInfo> AccessFileWriter::table(const QString& name) const
{
    const Table* t = d->find(name);
    if (!t)
        return std::nullopt;
    AccessTableInfo info;
    info.name = t->name;
    info.rowCount = t->rowCount;
    info.refusal = t->refusal;
    for (const Jet4Column& c : t->def.columns) {
        AccessColumnInfo col;
        col.name = c.name;
        col.kind = kindOf(c);
        col.textLength = c.type == Jet4Type::Text ? c.length / 2 : 0;
        info.columns << col;
    }
    return info;
}

bool AccessFileWriter::emptyTable(const QString& table)
{
    Table* t = d->writable(table);
    if (!t)
        return false;
    // The pages stay in the file, listed by no map, their rows marked
    // deleted as the engine marks them: a reader finds no live row on a
    // page of the table that its map does not list.
    for (const std::vector<std::uint32_t>* list : {&t->pages.owned, &t->pages.added})
        for (std::uint32_t n : *list) {
            if (!d->image.holds(n))
                continue;
            std::uint8_t* p = d->image.writablePage(n);
            for (int i = 0; i < datapage::rowCount(p); ++i) {
                std::uint8_t* offset = p + datapage::kHeaderSize + 2 * i;
                put16(offset, std::uint16_t(get16(offset) | datapage::kDeletedRow));
            }
        }
    t->pages.clear();
    for (LongValueColumn& lv : t->longValues)
        lv.pages.clear();
    t->rowCount = 0;
    t->changed = true;
    return true;
}

int AccessFileWriter::prepareInsert(const QString& table, const QStringList& columns)
{
    const Table* t = d->writable(table);
    if (!t)
        return -1;
    auto plan = std::make_shared<AccessInsertPlan>();
    plan->table = t->name;
    plan->def = t->def;
    std::vector<std::size_t> chosen;
    for (const QString& name : columns) {
        const Jet4Column* c = plan->def.column(name);
        if (!c) {
            d->fail(QStringLiteral("表 %1 没有列 %2").arg(t->name, name));
            return -1;
        }
        const auto index = std::size_t(c - plan->def.columns.data());
        if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) {
            d->fail(QStringLiteral("表 %1 的列 %2 重复").arg(t->name, name));
            return -1;
        }
        chosen.push_back(index);
        plan->columns.push_back(c);
    }
    for (const LongValueColumn& lv : t->longValues)
        plan->longColumns.push_back(lv.column);
    Insert ins;
    ins.table = std::size_t(t - d->tables.data());
    ins.plan = std::move(plan);
    d->inserts.push_back(std::move(ins));
    return int(d->inserts.size() - 1);
}

std::optional<AccessRowEncoder> AccessFileWriter::encoder(int insert)
{
    const Insert* ins = d->findInsert(insert);
    if (!ins)
        return std::nullopt;
    AccessRowEncoder e;
    e.d = std::make_unique<AccessRowEncoder::Private>(ins->plan);
    e.m_fast = e.d->fast.data();
    e.m_fastCount = e.d->fast.size();
    e.m_fixed = e.d->row.fixedArea();
    e.m_mask = e.d->row.nullMask();
    return e;
}

bool AccessFileWriter::insertRow(int insert, const QList<AccessValue>& values)
{
    Insert* ins = d->findInsert(insert);
    if (!ins)
        return false;
    if (std::size_t(values.size()) != ins->plan->columns.size())
        return d->fail(QStringLiteral("表 %1：给了 %2 个值，需要 %3 个")
                           .arg(ins->plan->table)
                           .arg(values.size())
                           .arg(ins->plan->columns.size()));
    if (!ins->encoder)
        ins->encoder = encoder(insert);
    AccessRowEncoder& e = *ins->encoder;
    for (qsizetype i = 0; i < values.size(); ++i)
        e.set(int(i), values[i]);
    AccessRowBatch& batch = d->scratch.batch;
    batch.clear();
    if (!e.endRow(batch))
        return d->fail(e.errorString());
    return insertRows(insert, batch);
}

bool AccessFileWriter::insertRows(int insert, const AccessRowBatch& rows)
{
    Insert* ins = d->findInsert(insert);
    if (!ins)
        return false;
    if (rows.m_plan && rows.m_plan != ins->plan.get())
        return d->fail(QStringLiteral("表 %1：这批行属于另一条插入语句").arg(ins->plan->table));
    Table& t = d->tables[ins->table];
    std::vector<std::uint32_t>& pointers = d->scratch.pointers;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rows.m_bytes.data());
    const auto* longBytes = reinterpret_cast<const std::uint8_t*>(rows.m_longBytes.data());
    for (const AccessRowBatch::Row& r : rows.m_rows) {
        if (!d->writeAheadPages())
            return false;
        if (r.pagesNeeded > kMaxPages - d->image.pageCount())
            return d->fail(QStringLiteral("接口文件将超过 2 GB，不能再写入"));
        try {
            // The long values first, then the row with their pointers.
            pointers.clear();
            for (std::uint32_t j = 0; j < r.longs; ++j) {
                const AccessRowBatch::LongValue& lv = rows.m_longs[r.firstLong + j];
                pointers.push_back(d->placeLongValue(t.longValues[lv.column].pages, longBytes + lv.at, lv.size));
            }
            std::uint8_t* at = nullptr;
            datapage::reserve(d->image, t.def.page, t.pages.current, r.size, t.pages.added, &at);
            std::memcpy(at, bytes + r.at, r.size);
            for (std::uint32_t j = 0; j < r.longs; ++j)
                put32(at + rows.m_longs[r.firstLong + j].field + 4, pointers[j]);
        } catch (const Jet4Error& e) {
            return d->fail(e.message());
        }
        ++t.rowCount;
        t.changed = true;
    }
    return true;
}

bool AccessFileWriter::Private::write(const QString& target)
{
    if (!open)
        return fail(QStringLiteral("没有打开接口文件"));
    try {
        writeMaps();
    } catch (const Jet4Error& e) {
        dropAhead();
        image.rollback();
        tables = committed;
        return fail(e.message());
    }
    if (ahead && aheadPath == target) {
        // The rest of the file written ahead: the pages it started from,
        // those left for the end and those since, then the flush and the
        // rename.
        std::sort(aheadLater.begin(), aheadLater.end());
        aheadLater.erase(std::unique(aheadLater.begin(), aheadLater.end()), aheadLater.end());
        bool ok = writePages(*ahead, 0, image.markedPageCount(), {});
        for (std::uint32_t p : aheadLater)
            ok = ok && (p >= aheadFrom || writePages(*ahead, p, p + 1, {}));
        ok = ok && writePages(*ahead, aheadFrom, image.pageCount(), {});
        if (ok && !ahead->commit())
            ok = fail(QStringLiteral("不能写入接口文件 %1：%2").arg(target, ahead->errorString()));
        dropAhead();
        if (!ok) {
            image.rollback();
            tables = committed;
            return false;
        }
        // The pages written ahead are no longer held: the file is done.
        close();
        return true;
    } else {
        dropAhead();
        // One counted write per page: the file-replace seam can fail any of them.
        std::vector<std::string_view> pages;
        pages.reserve(image.pageCount());
        std::string reason;
        try {
            for (std::uint32_t n = 0; n < image.pageCount(); ++n)
                pages.emplace_back(reinterpret_cast<const char*>(image.page(n)), kPageSize);
        } catch (const Jet4Error& e) {
            // Pages written ahead to another file and let go.
            image.rollback();
            tables = committed;
            return fail(e.message());
        }
        if (!replaceFileParts(nativePath(target), pages, &reason)) {
            image.rollback();
            tables = committed;
            return fail(QStringLiteral("不能写入接口文件 %1：%2").arg(target, QString::fromLocal8Bit(reason)));
        }
    }
    image.mark();
    committed = tables;
    path = target;
    return true;
}

bool AccessFileWriter::commit()
{
    return d->write(d->path);
}

bool AccessFileWriter::saveAs(const QString& path)
{
    return d->write(path);
}

void AccessFileWriter::rollback()
{
    if (!d->open)
        return;
    d->dropAhead();
    d->image.rollback();
    d->tables = d->committed;
}

bool AccessFileWriter::writeAheadTo(const QString& path)
{
    if (!d->open)
        return d->fail(QStringLiteral("没有打开接口文件"));
    d->dropAhead();
    auto file = std::make_unique<ReplaceGuard>(nativePath(path));
    if (!file->isOpen())
        return d->fail(QStringLiteral("不能写入接口文件 %1：%2").arg(path, file->errorString()));
    d->ahead = std::move(file);
    d->aheadPath = path;
    d->aheadFrom = d->image.markedPageCount();
    return true;
}

void AccessFileWriter::Private::dropAhead()
{
    ahead.reset();
    aheadPath.clear();
    aheadLater.clear();
    aheadRoomy.clear();
}

void AccessFileWriter::Private::close()
{
    dropAhead();
    open = false;
    image = Jet4Image();
    tables.clear();
    committed.clear();
    inserts.clear();
    path.clear();
}

// Pages [from, to) but skip (ascending) into file at their places, in runs
// as they lie in memory.
bool AccessFileWriter::Private::writePages(ReplaceGuard& file, std::uint32_t from, std::uint32_t to,
                                           const std::vector<std::uint32_t>& skip)
{
    auto next = std::lower_bound(skip.begin(), skip.end(), from);
    for (std::uint32_t p = from; p < to;) {
        if (next != skip.end() && *next == p) {
            ++next, ++p;
            continue;
        }
        std::uint32_t q = p + 1;
        while (q < to && q % Jet4Image::kRunPages != 0 && (next == skip.end() || *next != q))
            ++q;
        if (!file.writeAt(std::uint64_t(p) * kPageSize, reinterpret_cast<const char*>(image.page(p)),
                          std::size_t(q - p) * kPageSize))
            return fail(QStringLiteral("不能写入接口文件 %1：%2").arg(aheadPath, file.errorString()));
        p = q;
    }
    return true;
}

// The pages appended since the last time, once there are enough of them,
// but for those rows may still go to: they never change again (a long
// value's chain is joined up before its row is in).
bool AccessFileWriter::Private::writeAheadPages()
{
    // One block of the image's memory at a time: the blocks let go come
    // back to the pages that follow sooner, so fewer new ones are touched.
    constexpr std::uint32_t kAheadPages = 512;
    if (!ahead || image.pageCount() - aheadFrom < kAheadPages)
        return true;
    std::vector<std::uint32_t> current;
    for (const Table& t : tables) {
        current.push_back(t.pages.current);
        for (const LongValueColumn& lv : t.longValues)
            current.push_back(lv.pages.current);
    }
    std::sort(current.begin(), current.end());
    const std::uint32_t to = image.pageCount();
    for (auto p = std::lower_bound(current.begin(), current.end(), aheadFrom); p != current.end() && *p < to; ++p)
        aheadLater.push_back(*p);
    if (!writePages(*ahead, aheadFrom, to, current)) {
        dropAhead();
        return false;
    }
    // A page left for the end that no set's rows go to any more never
    // changes again either: written now, so that its block can go to the
    // pages to come (else every block that once held a current page stays).
    aheadLater.erase(std::unique(aheadLater.begin(), aheadLater.end()), aheadLater.end());
    const auto roomyBefore = std::ptrdiff_t(aheadRoomy.size());
    std::vector<std::uint32_t> stillLater;
    for (const std::uint32_t p : aheadLater) {
        if (p >= aheadFrom || std::binary_search(current.begin(), current.end(), p)) {
            stillLater.push_back(p);
            continue;
        }
        if (!writePages(*ahead, p, p + 1, {})) {
            dropAhead();
            return false;
        }
        if (datapage::freeSpace(image.page(p)) > kRoomLeft)
            aheadRoomy.push_back(p);
    }
    aheadLater.swap(stillLater);
    // What the maps need of them is kept; then their memory goes to the
    // pages to come.
    for (std::uint32_t p = aheadFrom; p < to; ++p)
        if (!std::binary_search(current.begin(), current.end(), p) && datapage::freeSpace(image.page(p)) > kRoomLeft)
            aheadRoomy.push_back(p);
    // Those before stay in order: only the new ones are sorted in.
    std::sort(aheadRoomy.begin() + roomyBefore, aheadRoomy.end());
    std::inplace_merge(aheadRoomy.begin(), aheadRoomy.begin() + roomyBefore, aheadRoomy.end());
    image.letGo(to, aheadLater);
    aheadFrom = to;
    return true;
}

} // namespace platform::access
