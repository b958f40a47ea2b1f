#include "platform/access/AccessFileWriter.h"

#include "platform/FileReplace.h"
#include "platform/access/Jet4Table.h"
#include "platform/access/Jet4Text.h"

#include <QFile>

#include <algorithm>
#include <limits>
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

struct AccessFileWriter::Private {
    QString path;
    bool open = false;
    Jet4Image image;
    std::vector<Table> tables;
    std::vector<Table> committed;   // the tables as the file on disk holds them
    std::vector<Insert> inserts;
    QString error;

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
    Jet4Field field(const Table& t, const Jet4Column& c, const AccessValue& v) const;
    std::uint32_t placeRow(PageSet& set, std::uint32_t owner, const QByteArray& row);
    QByteArray placeLongValue(PageSet& set, const QByteArray& data);
    void finish(PageSet& set);
    void writeMaps();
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

Jet4Field AccessFileWriter::Private::field(const Table& t, const Jet4Column& c, const AccessValue& v) const
{
    using K = AccessValue::Kind;
    Jet4Field f;
    if (v.isNull()) {
        f.null = c.type != Jet4Type::Boolean;   // a Yes/No holds no NULL: it is No
        return f;
    }
    const auto mismatch = [&](const char* wanted) {
        return Jet4Error(QStringLiteral("表 %1 的列 %2 需要%3").arg(t.name, c.name, QString::fromUtf8(wanted)));
    };
    f.null = false;
    switch (c.type) {
    case Jet4Type::Boolean:
        if (v.kind() == K::Boolean)
            f.flag = v.toBool();
        else if (v.kind() == K::Integer)
            f.flag = v.toInteger() != 0;
        else
            throw mismatch("是/否值");
        break;
    case Jet4Type::Long: {
        qint64 n = 0;
        if (v.kind() == K::Integer)
            n = v.toInteger();
        else if (v.kind() == K::Boolean)
            n = v.toBool() ? 1 : 0;
        else
            throw mismatch("整数");
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            throw Jet4Error(QStringLiteral("表 %1 的列 %2 的值 %3 超出长整型范围").arg(t.name, c.name).arg(n));
        f.bytes = bytes32(std::uint32_t(std::int32_t(n)));
        break;
    }
    case Jet4Type::Double: {
        double d = 0;
        if (v.kind() == K::Double)
            d = v.toDouble();
        else if (v.kind() == K::Integer)
            d = double(v.toInteger());
        else
            throw mismatch("数值");
        f.bytes = bytesOfDouble(d);
        break;
    }
    case Jet4Type::DateTime: {
        double d = 0;
        if (v.kind() == K::DateTime && v.toDateTime().isValid())
            d = oleDate(v.toDateTime());
        else if (v.kind() == K::Double)
            d = v.toDouble();
        else
            throw mismatch("日期时间");
        f.bytes = bytesOfDouble(d);
        break;
    }
    case Jet4Type::Text:
        if (v.kind() != K::Text)
            throw mismatch("文本");
        f.bytes = encodeText(cutText(v.toText(), c.length / 2), c.mayCompress());
        break;
    case Jet4Type::Memo:
        if (v.kind() != K::Text)
            throw mismatch("文本");
        f.bytes = encodeText(v.toText(), c.mayCompress());
        break;
    case Jet4Type::OLE:
        if (v.kind() != K::Bytes)
            throw mismatch("二进制数据");
        f.bytes = v.toBytes();
        break;
    default:
        throw Jet4Error(QStringLiteral("表 %1 的列 %2 的类型不能写入").arg(t.name, c.name));
    }
    if (c.isLongValue() && f.bytes.size() > kMaxLongValue)
        throw Jet4Error(QStringLiteral("表 %1 的列 %2 的值超过 1 GB").arg(t.name, c.name));
    return f;
}

std::uint32_t AccessFileWriter::Private::placeRow(PageSet& set, std::uint32_t owner, const QByteArray& row)
{
    return datapage::place(image, owner, set.current, row, set.added);
}

// The 12-byte field of a long value (with the value behind it when it is
// kept in the row), its bytes placed on the column's long-value pages.
QByteArray AccessFileWriter::Private::placeLongValue(PageSet& set, const QByteArray& data)
{
    QByteArray field(kLongValueHeader, '\0');
    auto* f = reinterpret_cast<std::uint8_t*>(field.data());
    const auto size = std::uint32_t(data.size());
    if (data.size() <= kInlineLongValue) {
        put32(f, size | kLongValueInline);
        return field + data;
    }
    if (data.size() <= kLongValueChunk) {
        put32(f, size | kLongValueSingle);
        put32(f + 4, placeRow(set, datapage::kLongValueOwner, data));
        return field;
    }
    std::vector<std::uint32_t> chain;
    for (qsizetype at = 0; at < data.size(); at += kLongValueChunk)
        chain.push_back(placeRow(set, datapage::kLongValueOwner, bytes32(0) + data.mid(at, kLongValueChunk)));
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const std::uint32_t page = pointerPage(chain[i]);
        std::uint8_t* p = image.writablePage(page);
        put32(p + datapage::row(p, page, int(pointerRow(chain[i]))).start, chain[i + 1]);
    }
    put32(f, size);
    put32(f + 4, chain.front());
    return field;
}

// The maps of a page set list what it held plus the pages added.
void AccessFileWriter::Private::finish(PageSet& set)
{
    std::vector<std::uint32_t> roomy;
    for (std::uint32_t p : set.added)
        if (datapage::freeSpace(image.page(p)) > kRoomLeft)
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
    d->open = false;
    d->image = Jet4Image();
    d->tables.clear();
    d->committed.clear();
    d->inserts.clear();
    d->path.clear();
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
    // The pages stay in the file, listed by no map.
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
    d->inserts.push_back(std::move(ins));
    return int(d->inserts.size() - 1);
}

bool AccessFileWriter::insertRow(int insert, const QList<AccessValue>& values)
{
    if (!d->open)
        return d->fail(QStringLiteral("没有打开接口文件"));
    if (insert < 0 || std::size_t(insert) >= d->inserts.size())
        return d->fail(QStringLiteral("没有这条插入语句"));
    const Insert& ins = d->inserts[std::size_t(insert)];
    Table& t = d->tables[ins.table];
    if (std::size_t(values.size()) != ins.columns.size())
        return d->fail(QStringLiteral("表 %1：给了 %2 个值，需要 %3 个").arg(t.name).arg(values.size()).arg(ins.columns.size()));
    try {
        // Every value is converted and the row measured before any page
        // changes, so a refused row leaves nothing behind.
        std::vector<Jet4Field> fields(t.def.columns.size());
        for (std::size_t i = 0; i < t.def.columns.size(); ++i)
            fields[i].null = t.def.columns[i].type != Jet4Type::Boolean;
        for (std::size_t i = 0; i < ins.columns.size(); ++i)
            fields[ins.columns[i]] = d->field(t, t.def.columns[ins.columns[i]], values[qsizetype(i)]);

        std::uint64_t pagesNeeded = 1;
        std::vector<QByteArray> longData(t.longValues.size());
        for (std::size_t k = 0; k < t.longValues.size(); ++k) {
            Jet4Field& f = fields[t.longValues[k].column];
            if (f.null)
                continue;
            longData[k] = f.bytes;
            pagesNeeded += std::uint64_t(f.bytes.size() / kLongValueChunk) + 1;
            f.bytes = QByteArray(kLongValueHeader + (f.bytes.size() <= kInlineLongValue ? f.bytes.size() : 0), '\0');
        }
        const std::size_t size = rowSize(t.def, fields);
        if (size > datapage::kMaxRowSize)
            return d->fail(QStringLiteral("表 %1 的一行有 %2 字节，超过 Access 一行的上限 %3 字节")
                               .arg(t.name)
                               .arg(size)
                               .arg(datapage::kMaxRowSize));
        if (pagesNeeded > kMaxPages - d->image.pageCount())
            return d->fail(QStringLiteral("接口文件将超过 2 GB，不能再写入"));

        for (std::size_t k = 0; k < t.longValues.size(); ++k)
            if (!fields[t.longValues[k].column].null)
                fields[t.longValues[k].column].bytes = d->placeLongValue(t.longValues[k].pages, longData[k]);
        d->placeRow(t.pages, t.def.page, encodeRow(t.def, fields));
    } catch (const Jet4Error& e) {
        return d->fail(e.message());
    }
    ++t.rowCount;
    t.changed = true;
    return true;
}

bool AccessFileWriter::commit()
{
    if (!d->open)
        return d->fail(QStringLiteral("没有打开接口文件"));
    try {
        d->writeMaps();
    } catch (const Jet4Error& e) {
        rollback();
        return d->fail(e.message());
    }
    // One counted write per page: the file-replace seam can fail any of them.
    std::vector<std::string_view> pages;
    pages.reserve(d->image.pageCount());
    for (std::uint32_t n = 0; n < d->image.pageCount(); ++n)
        pages.emplace_back(reinterpret_cast<const char*>(d->image.page(n)), kPageSize);
    std::string error;
    if (!replaceFileParts(nativePath(d->path), pages, &error)) {
        rollback();
        return d->fail(QStringLiteral("不能写入接口文件 %1：%2").arg(d->path, QString::fromLocal8Bit(error)));
    }
    d->image.mark();
    d->committed = d->tables;
    return true;
}

void AccessFileWriter::rollback()
{
    if (!d->open)
        return;
    d->image.rollback();
    d->tables = d->committed;
}

} // namespace platform::access
