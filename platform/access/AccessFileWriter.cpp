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
    std::vector<std::size_t> columns;
    std::optional<Jet4RowBuilder> row;   // the table's rows are put together here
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

// Kept from row to row so a row costs no allocation.
struct RowScratch {
    std::string chunk;        // one piece of a long value's chain
    AccessRowValues values;   // for the insertRow taking a list
};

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
    void field(const Table& t, const Jet4Column& c, const AccessRowValues& values, qsizetype i, Jet4RowBuilder& row);
    std::uint32_t placeRow(PageSet& set, std::uint32_t owner, const std::uint8_t* row, std::size_t size);
    void placeLongValue(PageSet& set, const Jet4Column& c, Jet4RowBuilder& row);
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

// The value put into its column of the row.
void AccessFileWriter::Private::field(const Table& t, const Jet4Column& c, const AccessRowValues& values, qsizetype i,
                                      Jet4RowBuilder& row)
{
    using K = AccessValue::Kind;
    const K kind = values.kind(i);
    if (kind == K::Null)
        return;   // as clear() left it: NULL, a Yes/No No (it holds no NULL)
    const auto mismatch = [&](const char* wanted) {
        return Jet4Error(QStringLiteral("表 %1 的列 %2 需要%3").arg(t.name, c.name, QString::fromUtf8(wanted)));
    };
    std::uint8_t fixed[8];
    const auto setDouble = [&](double d) {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        put32(fixed, std::uint32_t(bits));
        put32(fixed + 4, std::uint32_t(bits >> 32));
        row.setFixed(c, fixed);
    };
    std::string& var = row.var();
    const std::size_t from = var.size();
    switch (c.type) {
    case Jet4Type::Boolean:
        if (kind != K::Boolean && kind != K::Integer)
            throw mismatch("是/否值");
        row.setFlag(c, values.integer(i) != 0);
        return;
    case Jet4Type::Long: {
        if (kind != K::Integer && kind != K::Boolean)
            throw mismatch("整数");
        const qint64 n = values.integer(i);
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            throw Jet4Error(QStringLiteral("表 %1 的列 %2 的值 %3 超出长整型范围").arg(t.name, c.name).arg(n));
        put32(fixed, std::uint32_t(std::int32_t(n)));
        row.setFixed(c, fixed);
        return;
    }
    case Jet4Type::Double:
        if (kind == K::Double)
            setDouble(values.number(i));
        else if (kind == K::Integer)
            setDouble(double(values.integer(i)));
        else
            throw mismatch("数值");
        return;
    case Jet4Type::DateTime:
        if (kind == K::DateTime && values.dateTime(i).isValid())
            setDouble(oleDate(values.dateTime(i)));
        else if (kind == K::Double)
            setDouble(values.number(i));
        else
            throw mismatch("日期时间");
        return;
    case Jet4Type::Text:
        if (kind != K::Text)
            throw mismatch("文本");
        appendText(cutText(values.text(i), c.length / 2), c.mayCompress(), var);
        break;
    case Jet4Type::Memo:
        if (kind != K::Text)
            throw mismatch("文本");
        appendText(values.text(i), c.mayCompress(), var);
        break;
    case Jet4Type::OLE: {
        if (kind != K::Bytes)
            throw mismatch("二进制数据");
        const QByteArrayView b = values.bytes(i);
        var.append(b.data(), std::size_t(b.size()));
        break;
    }
    default:
        throw Jet4Error(QStringLiteral("表 %1 的列 %2 的类型不能写入").arg(t.name, c.name));
    }
    if (c.isLongValue() && var.size() - from > std::size_t(kMaxLongValue))
        throw Jet4Error(QStringLiteral("表 %1 的列 %2 的值超过 1 GB").arg(t.name, c.name));
    row.endVar(c, from);
}

std::uint32_t AccessFileWriter::Private::placeRow(PageSet& set, std::uint32_t owner, const std::uint8_t* row,
                                                  std::size_t size)
{
    return datapage::place(image, owner, set.current, row, size, set.added);
}

// A long value's bytes (column c of the row) placed on the column's
// long-value pages; the column then holds its 12-byte field, with the
// value behind it when it is kept in the row.
void AccessFileWriter::Private::placeLongValue(PageSet& set, const Jet4Column& c, Jet4RowBuilder& row)
{
    std::string& var = row.var();
    const std::size_t at = row.varAt(c), size = row.varSize(c);
    const auto data = [&] { return reinterpret_cast<const std::uint8_t*>(var.data()) + at; };
    std::uint8_t field[kLongValueHeader] = {};
    if (size <= std::size_t(kInlineLongValue)) {
        put32(field, std::uint32_t(size) | kLongValueInline);
    } else if (size <= std::size_t(kLongValueChunk)) {
        put32(field, std::uint32_t(size) | kLongValueSingle);
        put32(field + 4, placeRow(set, datapage::kLongValueOwner, data(), size));
    } else {
        std::vector<std::uint32_t> chain;
        for (std::size_t from = 0; from < size; from += std::size_t(kLongValueChunk)) {
            const std::size_t n = std::min(size - from, std::size_t(kLongValueChunk));
            scratch.chunk.assign(4, '\0');
            scratch.chunk.append(reinterpret_cast<const char*>(data() + from), n);
            chain.push_back(placeRow(set, datapage::kLongValueOwner,
                                     reinterpret_cast<const std::uint8_t*>(scratch.chunk.data()), scratch.chunk.size()));
        }
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const std::uint32_t page = pointerPage(chain[i]);
            std::uint8_t* p = image.writablePage(page);
            put32(p + datapage::row(p, page, int(pointerRow(chain[i]))).start, chain[i + 1]);
        }
        put32(field, std::uint32_t(size));
        put32(field + 4, chain.front());
    }
    const std::size_t from = var.size();
    var.append(reinterpret_cast<const char*>(field), kLongValueHeader);
    if (size <= std::size_t(kInlineLongValue))
        var.append(var, at, size);
    row.endVar(c, from);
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
    Insert ins;
    ins.table = std::size_t(t - d->tables.data());
    for (const QString& name : columns) {
        const Jet4Column* c = t->def.column(name);
        if (!c) {
            d->fail(QStringLiteral("表 %1 没有列 %2").arg(t->name, name));
            return -1;
        }
        const auto index = std::size_t(c - t->def.columns.data());
        if (std::find(ins.columns.begin(), ins.columns.end(), index) != ins.columns.end()) {
            d->fail(QStringLiteral("表 %1 的列 %2 重复").arg(t->name, name));
            return -1;
        }
        ins.columns.push_back(index);
    }
    ins.row.emplace(t->def);
    d->inserts.push_back(std::move(ins));
    return int(d->inserts.size() - 1);
}

bool AccessFileWriter::insertRow(int insert, const QList<AccessValue>& values)
{
    AccessRowValues& row = d->scratch.values;
    row.resize(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        row.set(i, values[i]);
    return insertRow(insert, row);
}

bool AccessFileWriter::insertRow(int insert, const AccessRowValues& values)
{
    if (!d->open)
        return d->fail(QStringLiteral("没有打开接口文件"));
    if (insert < 0 || std::size_t(insert) >= d->inserts.size())
        return d->fail(QStringLiteral("没有这条插入语句"));
    Insert& ins = d->inserts[std::size_t(insert)];
    Table& t = d->tables[ins.table];
    if (std::size_t(values.size()) != ins.columns.size())
        return d->fail(QStringLiteral("表 %1：给了 %2 个值，需要 %3 个").arg(t.name).arg(values.size()).arg(ins.columns.size()));
    Jet4RowBuilder& row = *ins.row;
    if (!d->writeAheadPages())
        return false;
    try {
        // Every value is converted and the row measured before any page
        // changes, so a refused row leaves nothing behind.
        row.clear();
        for (std::size_t i = 0; i < ins.columns.size(); ++i)
            d->field(t, t.def.columns[ins.columns[i]], values, qsizetype(i), row);

        // Measured with each long value as its field in the row will be.
        std::uint64_t pagesNeeded = 1;
        std::size_t size = row.size();
        for (const LongValueColumn& lv : t.longValues) {
            const Jet4Column& c = t.def.columns[lv.column];
            if (!row.isSet(c))
                continue;
            const std::size_t n = row.varSize(c);
            pagesNeeded += std::uint64_t(n / kLongValueChunk) + 1;
            size = size - n + kLongValueHeader + (n <= std::size_t(kInlineLongValue) ? n : 0);
        }
        if (size > datapage::kMaxRowSize)
            return d->fail(QStringLiteral("表 %1 的一行有 %2 字节，超过 Access 一行的上限 %3 字节")
                               .arg(t.name)
                               .arg(size)
                               .arg(datapage::kMaxRowSize));
        if (pagesNeeded > kMaxPages - d->image.pageCount())
            return d->fail(QStringLiteral("接口文件将超过 2 GB，不能再写入"));

        for (LongValueColumn& lv : t.longValues)
            if (row.isSet(t.def.columns[lv.column]))
                d->placeLongValue(lv.pages, t.def.columns[lv.column], row);
        std::uint8_t* at = nullptr;
        datapage::reserve(d->image, t.def.page, t.pages.current, row.size(), t.pages.added, &at);
        row.write(at);
    } catch (const Jet4Error& e) {
        return d->fail(e.message());
    }
    ++t.rowCount;
    t.changed = true;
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
    constexpr std::uint32_t kAheadPages = 2048;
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
    std::sort(aheadRoomy.begin(), aheadRoomy.end());
    image.letGo(to, aheadLater);
    aheadFrom = to;
    return true;
}

} // namespace platform::access
