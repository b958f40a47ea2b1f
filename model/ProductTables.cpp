#include "model/ProductTables.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/ClientHelpers.h"
#include "model/NodeWalk.h"

#include <sqlite3.h>

#include <QThread>
#include <QVariantList>
#include <stdexcept>

namespace model {

using xmlbind::IXMLNode;

namespace {

// Large pages: a large project's rows pass through the few cached pages to
// the file, and each page is a write of its own. The database is the open's
// own, made anew for every tender; nothing else reads its file.
const char* const kSchema = R"SQL(
PRAGMA page_size = 65536;
CREATE TABLE PTIME_MemTable (ID TEXT, PMMC TEXT, PKGID TEXT);
CREATE TABLE PM_PARAMETER_MemTable (PTIME_ID TEXT, ID TEXT, CSSM TEXT, SFBL INTEGER, SJLX TEXT,
                                    CD INTEGER, XSW INTEGER, SXH INTEGER);
CREATE TABLE TRADEMARK_MemTable (PTIME_ID TEXT, ID TEXT, PPBH TEXT, PPMC TEXT);
CREATE TABLE MODEL_MemTable (PTIME_ID TEXT, TM_ID TEXT, ID TEXT, CPMC TEXT, CPWZ TEXT, CPTP TEXT,
                             CPMS TEXT, PPMC TEXT, BZ INTEGER, XZBZ INTEGER);
CREATE TABLE Model_Param_MemTable (PTIME_ID TEXT, TM_ID TEXT, MODEL_ID TEXT, CSBH TEXT, CSZ TEXT);
CREATE TABLE ZBGHSTable (GYSBH TEXT, GYSMC TEXT, LXR TEXT, FRDBXM TEXT, LXDH TEXT, LXRHDDH TEXT,
                         GYSWZ TEXT, DWDZ TEXT);
)SQL";

} // namespace

// A private temporary database rather than one in memory: SQLite keeps a
// few pages cached and the rest of a large project's rows in an owner-only
// file that is gone as soon as it is made, so they do not add to the DOM.
// One thread uses it at a time (the fill writes on the thread it is called
// on; its walkers only read the document): no mutex on every call. A temp
// folder without room for that file leaves the tables in memory, so the
// program still starts (and says the temp folder is full).
ProductTables::ProductTables()
{
    try {
        m_db.open(QString(), sqlite::Connection::OpenMode::ReadWriteCreate, sqlite::Connection::Threading::OneThread);
        m_db.executeScript(QString::fromLatin1(kSchema));
    } catch (const sqlite::SqliteError&) {
        m_db.close();
        m_db.open(QStringLiteral(":memory:"), sqlite::Connection::OpenMode::ReadWriteCreate,
                  sqlite::Connection::Threading::OneThread);
        m_db.executeScript(QString::fromLatin1(kSchema));
    }
}

int ProductTables::rowCount(const QString& table)
{
    static const QStringList known = {"PTIME_MemTable", "PM_PARAMETER_MemTable", "TRADEMARK_MemTable",
                                      "MODEL_MemTable", "Model_Param_MemTable", "ZBGHSTable"};
    if (!known.contains(table))
        return -1;
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

void ProductTables::clearProducts()
{
    m_db.executeScript(QStringLiteral(
        "DELETE FROM PTIME_MemTable; DELETE FROM PM_PARAMETER_MemTable; DELETE FROM TRADEMARK_MemTable;"
        "DELETE FROM MODEL_MemTable; DELETE FROM Model_Param_MemTable;"));
}

void ProductTables::clearSuppliers()
{
    m_db.executeScript(QStringLiteral("DELETE FROM ZBGHSTable;"));
}

namespace {

// Integers as QString::trimmed().toInt() reads them; ASCII text (the usual
// case) without the trip through UTF-16.
bool parseInt(const char* utf8, int* value)
{
    // The usual value first: a few plain digits, read as toInt reads them.
    int plain = 0;
    const char* p = utf8;
    while (*p >= '0' && *p <= '9' && p - utf8 < 9)
        plain = plain * 10 + (*p++ - '0');
    if (p != utf8 && !*p) {
        *value = plain;
        return true;
    }
    bool ok = false;
    const QByteArrayView bytes(utf8);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    *value = ascii ? bytes.trimmed().toInt(&ok) : QString::fromUtf8(bytes).trimmed().toInt(&ok);
    if (!ok)
        *value = 0;
    return ok;
}

int lenientInt(const char* utf8)
{
    int v = 0;
    parseInt(utf8, &v);
    return v;
}

int strictInt(const char* utf8)
{
    int v = 0;
    if (!parseInt(utf8, &v))
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(utf8)).toStdString());
    return v;
}

// A row as read from the document: its table and values (text pointing
// into the document, or a number), in the insert's order.
struct Row {
    struct Value {
        const char* text;   // null: number
        int number;         // or the text's length
    };
    int table = 0;
    int count = 0;
    std::array<Value, 10> values{};
    std::uint64_t seq = 0;   // the writer's count, in document order
    Row& text(const char* utf8)
    {
        // Measured by the walk, which has the text at hand.
        values[size_t(count++)] = {utf8, int(std::strlen(utf8))};
        return *this;
    }
    Row& number(int v)
    {
        values[size_t(count++)] = {nullptr, v};
        return *this;
    }
};

// The inserts of one table, prepared once: one row at a time, and a
// statement of kGroup rows (VALUES (...),(...),...) that costs SQLite far
// less per row. Values are bound straight from the document's UTF-8 text,
// which stays as it is while the rows are written. Rows go in in the order
// given, so the table's rows are the same either way.
class Inserter {
public:
    static constexpr int kGroup = 32;

    Inserter(sqlite::Connection& db, const char* table, const char* head, const char* values)
        : m_db(db), m_table(QString::fromLatin1(table)),
          m_one(db.prepare(QStringLiteral("INSERT INTO ") + m_table + QLatin1String(head) + QLatin1String(values))),
          m_group(db.prepare(QStringLiteral("INSERT INTO ") + m_table + groupSql(head, values))),
          m_last(db.scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM ") + m_table).toLongLong())
    {
    }
    void one(const Row& row)
    {
        run(m_one, &row, 1);
        m_last = m_db.lastInsertRowId();
    }
    void group(const Row* rows)
    {
        run(m_group, rows, kGroup);
        m_last = m_db.lastInsertRowId();
    }
    // After a group failed: false when its transaction is gone; otherwise
    // whatever rows of the group went in go again.
    bool undoGroup()
    {
        if (sqlite3_get_autocommit(m_db.handle()))
            return false;
        try {
            m_db.execute(QStringLiteral("DELETE FROM ") + m_table + QStringLiteral(" WHERE rowid > ?"), {m_last});
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    static QString groupSql(const char* head, const char* values)
    {
        QString sql = QLatin1String(head);
        for (int i = 0; i < kGroup; ++i) {
            if (i) sql += QLatin1Char(',');
            sql += QLatin1String(values);
        }
        return sql;
    }
    static void run(sqlite::Statement& stmt, const Row* rows, int n)
    {
        int at = 0;
        for (int r = 0; r < n; ++r) {
            const Row& row = rows[r];
            for (int i = 0; i < row.count; ++i) {
                const Row::Value& v = row.values[size_t(i)];
                if (v.text) stmt.bindUtf8Static(++at, v.text, v.number);
                else stmt.bind(++at, v.number);
            }
        }
        stmt.run();
        stmt.reset();
    }

    sqlite::Connection& m_db;
    QString m_table;
    sqlite::Statement m_one;
    sqlite::Statement m_group;
    qint64 m_last;   // the table's last rowid written
};

enum Table { Ptime, Param, Trademark, Model, kTables };

// The writing half of the product fill: rows wait per table until a group
// of them is full; a group that fails is undone and written again a row at
// a time, with the rows of the other tables that came before it, so that
// the rows written before an error and the error itself are those of
// writing each row in turn.
class RowSink {
public:
    explicit RowSink(sqlite::Connection& db)
        : m_inserters{Inserter(db, "PTIME_MemTable", " (ID, PMMC, PKGID) VALUES ", "(?, ?, ?)"),
                      Inserter(db, "PM_PARAMETER_MemTable",
                               " (PTIME_ID, ID, CSSM, SFBL, SJLX, CD, XSW, SXH) VALUES ", "(?,?,?,?,?,?,?,?)"),
                      Inserter(db, "TRADEMARK_MemTable", " (PTIME_ID, ID, PPBH, PPMC) VALUES ", "(?,?,?,?)"),
                      Inserter(db, "MODEL_MemTable", " (PTIME_ID, TM_ID, ID, CPMC, CPWZ, "
                                   "CPTP, CPMS, PPMC, BZ, XZBZ) VALUES ", "(?,?,?,?,?,?,?,?,?,0)")}
    {
    }

    std::exception_ptr write(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            std::vector<Row>& waiting = m_waiting[size_t(row.table)];
            waiting.push_back(row);
            waiting.back().seq = m_seq++;
            if (waiting.size() < size_t(Inserter::kGroup)) continue;
            Inserter& insert = m_inserters[size_t(row.table)];
            try {
                insert.group(waiting.data());
                waiting.clear();
            } catch (...) {
                if (!insert.undoGroup()) return std::current_exception();
                if (std::exception_ptr error = writeWaiting()) return error;
            }
        }
        return nullptr;
    }

    // Every waiting row, one at a time, in document order.
    std::exception_ptr writeWaiting()
    {
        std::vector<Row> rows;
        for (std::vector<Row>& waiting : m_waiting) {
            rows.insert(rows.end(), waiting.begin(), waiting.end());
            waiting.clear();
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.seq < b.seq; });
        try {
            for (const Row& row : rows)
                m_inserters[size_t(row.table)].one(row);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

private:
    std::array<Inserter, kTables> m_inserters;
    std::array<std::vector<Row>, kTables> m_waiting;
    std::uint64_t m_seq = 0;
};

// A product belongs to the first package whose catalogue names it.
using PackageOf = std::unordered_map<std::string_view, const char*>;

// The rows of one product, appended in document order; raises where a
// value does not convert (the rows before it stay appended).
void productRows(const xmlbind::ElementView& p, const PackageOf& packageOf, std::vector<Row>& rows)
{
    auto add = [&rows](Table table) -> Row& {
        rows.emplace_back().table = table;
        return rows.back();
    };
    const auto [pid, pmmc] = p.childrenUtf8({"ID", "PMMC"});
    const auto pkg = packageOf.find(pid);
    add(Ptime).text(pid).text(pmmc).text(pkg == packageOf.end() ? "" : pkg->second);
    for (const xmlbind::ElementView& par : p.items("PM_PARAMETERS", "PM_PARAMETER")) {
        const auto [parId, cssm, sfblText, sjlx, cdText, xswText, sxhText] =
            par.childrenUtf8({"ID", "CSSM", "SFBL", "SJLX", "CD", "XSW", "SXH"});
        const int sfbl = lenientInt(sfblText);
        const int xsw = lenientInt(xswText);
        const int cd = strictInt(cdText);
        const int sxh = strictInt(sxhText);
        add(Param).text(pid).text(parId).text(cssm).number(sfbl).text(sjlx).number(cd).number(xsw).number(sxh);
    }
    for (const xmlbind::ElementView& tm : p.items("TRADEMARKS", "TRADEMARK")) {
        const auto [tmId, ppbh, ppmc] = tm.childrenUtf8({"ID", "PPBH", "PPMC"});
        add(Trademark).text(pid).text(tmId).text(ppbh).text(ppmc);
        for (const xmlbind::ElementView& m : tm.items("MODELS", "MODEL")) {
            const auto [mId, cpmc, cpwz, cptp, cpms, bzText] =
                m.childrenUtf8({"ID", "CPMC", "CPWZ", "CPTP", "CPMS", "BZ"});
            const int bz = lenientInt(bzText);
            add(Model).text(pid).text(tmId).text(mId).text(cpmc).text(cpwz).text(cptp).text(cpms).text(ppmc).number(bz);
        }
    }
}

// The product rows: the products walked in runs by threads of their own (a
// few runs ahead of the writing), the runs' rows written on the calling
// thread in document order; where there is one processor, each run is
// walked and written in turn. A value that does not convert stops the
// walk: the rows before it are written, then it is raised; an error of the
// writing came earlier in the rows and wins.
class ProductFill {
public:
    ProductFill(sqlite::Connection& db, const std::vector<xmlbind::ElementView>& products, const PackageOf& packageOf)
        : m_sink(db), m_products(products), m_packageOf(packageOf),
          m_runs((products.size() + kRun - 1) / kRun)
    {
    }

    void run()
    {
        const int walkers = std::min(QThread::idealThreadCount() - 1, 3);
        if (walkers < 1) {
            for (size_t k = 0; k < m_runs; ++k) {
                Run run;
                walk(k, run);
                if (!finishRun(run)) break;
            }
        } else {
            std::vector<std::jthread> threads;
            // The walkers stop before they are joined, however this ends.
            struct Stop {
                ProductFill& fill;
                ~Stop()
                {
                    std::lock_guard lock(fill.m_mutex);
                    fill.m_stop = true;
                    fill.m_changed.notify_all();
                }
            } stop{*this};
            for (int i = 0; i < walkers; ++i)
                threads.emplace_back([this] { walkRuns(); });
            for (size_t k = 0; k < m_runs; ++k) {
                Run run;
                {
                    std::unique_lock lock(m_mutex);
                    Slot& slot = m_slots[k % kAhead];
                    m_changed.wait(lock, [&] { return slot.run == k; });
                    run = std::move(slot.rows);
                    slot.run = kNone;
                    m_written = k + 1;
                    m_changed.notify_all();
                }
                if (!finishRun(run)) break;
            }
        }
        if (!m_writeError) m_writeError = m_sink.writeWaiting();
        if (m_writeError) std::rethrow_exception(m_writeError);
        if (m_readError) std::rethrow_exception(m_readError);
    }

private:
    static constexpr size_t kRun = 64;      // products
    static constexpr size_t kAhead = 16;    // runs walked and not yet written
    static constexpr size_t kNone = size_t(-1);

    struct Run {
        std::vector<Row> rows;
        std::exception_ptr error;   // where the walk of the run stopped
    };
    struct Slot {
        size_t run = kNone;
        Run rows;
    };

    void walk(size_t k, Run& run)
    {
        const size_t end = std::min(m_products.size(), (k + 1) * kRun);
        run.rows.reserve(kRun * 16);
        try {
            for (size_t i = k * kRun; i < end; ++i)
                productRows(m_products[i], m_packageOf, run.rows);
        } catch (...) {
            run.error = std::current_exception();
        }
    }

    // Writes a run's rows; false where the fill stops there.
    bool finishRun(Run& run)
    {
        if ((m_writeError = m_sink.write(run.rows))) return false;
        if (run.error) {
            m_readError = run.error;
            return false;
        }
        return true;
    }

    void walkRuns()
    {
        for (;;) {
            size_t k;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_next >= m_runs || m_next < m_written + kAhead; });
                if (m_stop || m_next >= m_runs || m_next > m_lastRun) return;
                k = m_next++;
            }
            Run run;
            walk(k, run);
            std::lock_guard lock(m_mutex);
            if (run.error) m_lastRun = std::min(m_lastRun, k);
            m_slots[k % kAhead] = Slot{k, std::move(run)};
            m_changed.notify_all();
        }
    }

    RowSink m_sink;
    const std::vector<xmlbind::ElementView>& m_products;
    const PackageOf& m_packageOf;
    const size_t m_runs;
    std::exception_ptr m_writeError;
    std::exception_ptr m_readError;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Slot, kAhead> m_slots;
    size_t m_next = 0;          // the next run to walk
    size_t m_written = 0;       // runs taken by the writing
    size_t m_lastRun = kNone;   // no run after one whose walk stopped
    bool m_stop = false;
};

void fillProductTables(ProductTables& tables, const xmlbind::ElementView& project)
{
    sqlite::Connection& db = tables.db();
    const auto products = project.items("PRODUCTS", "PTIME");
    if (!products.empty()) {
        tables.clearProducts();
        PackageOf packageOf;
        for (const xmlbind::ElementView& pkg : project.items("PACKAGES", "PACKAGE")) {
            const char* pkgId = pkg.childUtf8("ID");
            for (const xmlbind::ElementView& cat : pkg.items("CATALOGS", "CATALOG"))
                packageOf.emplace(cat.childUtf8("PMBH"), pkgId);
        }
        ProductFill(db, products, packageOf).run();
    }
    const auto suppliers = project.items("XYZBGHS", "XYZBGH");
    if (!suppliers.empty()) {
        tables.clearSuppliers();
        sqlite::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO ZBGHSTable (GYSBH, GYSMC, LXR, FRDBXM, LXDH, LXRHDDH, GYSWZ, DWDZ) VALUES (?,?,?,?,?,?,?,?)"));
        auto u = [](const xmlbind::ElementView& n, const char* name) { return ClientHelpers::XmlUnescape(n.childText(name)); };
        for (const xmlbind::ElementView& s : suppliers) {
            insert.bindAll({s.childText("GYSBH"), u(s, "GYSMC"), u(s, "LXR"), u(s, "FRDBXM"), u(s, "LXDH"),
                            u(s, "LXRHDDH"), u(s, "GYSWZ"), u(s, "DWDZ")})
                .run();
            insert.reset();
        }
    }
}

} // namespace

void LoadProductTables(ProductTables& tables, const IXMLNode& projectNode)
{
    ProductTablesFill(tables, projectNode).commit();
}

ProductTablesFill::ProductTablesFill(ProductTables& tables, const IXMLNode& project)
    : m_db(&tables.db()), m_document(project ? project->ownerDocument() : nullptr)
{
    // One transaction and one prepared statement per table: a large
    // project has hundreds of thousands of rows. Rows read before a value
    // that does not convert stay, as they always have: the error waits for
    // the commit.
    try {
        m_transaction = std::make_unique<sqlite::Transaction>(tables.db());
        fillProductTables(tables, xmlbind::ElementView(project));
    } catch (...) {
        m_error = std::current_exception();
    }
}

bool ProductTablesFill::readFrom(const IXMLNode& project) const
{
    const xmlbind::DocumentPtr doc = m_document.lock();
    return doc && project && project->ownerDocument() == doc;
}

void ProductTablesFill::commit()
{
    // A fill that ran out of room was rolled back by SQLite itself: its own
    // error (a full disk) says why, not the commit that finds nothing to do.
    if (m_error && m_db && !m_db->inTransaction()) {
        if (m_transaction)
            m_transaction->rollback();
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
    if (m_transaction && m_transaction->isActive())
        m_transaction->commit();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

} // namespace model
