#include "model/ProductTables.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/ClientHelpers.h"
#include "model/NodeWalk.h"

#include <QVariantList>
#include <stdexcept>

namespace model {

using xmlbind::IXMLNode;

namespace {

const char* const kSchema = R"SQL(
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
ProductTables::ProductTables()
    : m_db(QString(), sqlite::Connection::OpenMode::ReadWriteCreate)
{
    m_db.executeScript(QString::fromLatin1(kSchema));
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

// One prepared insert per table; values bound straight from the document's
// UTF-8 text, which stays as it is while the rows are written.
class Inserter {
public:
    Inserter(sqlite::Connection& db, const char* sql) : m_stmt(db.prepare(QString::fromLatin1(sql))) {}
    Inserter& text(const char* utf8)
    {
        m_stmt.bindUtf8Static(++m_at, utf8, int(std::strlen(utf8)));
        return *this;
    }
    Inserter& number(int v)
    {
        m_stmt.bind(++m_at, v);
        return *this;
    }
    void run()
    {
        m_stmt.run();
        m_stmt.reset();
        m_at = 0;
    }

private:
    sqlite::Statement m_stmt;
    int m_at = 0;
};

void fillProductTables(ProductTables& tables, const xmlbind::ElementView& project)
{
    sqlite::Connection& db = tables.db();
    const auto products = project.items("PRODUCTS", "PTIME");
    if (!products.empty()) {
        tables.clearProducts();
        // A product belongs to the first package whose catalogue names it.
        std::unordered_map<std::string_view, const char*> packageOf;
        for (const xmlbind::ElementView& pkg : project.items("PACKAGES", "PACKAGE")) {
            const char* pkgId = pkg.childUtf8("ID");
            for (const xmlbind::ElementView& cat : pkg.items("CATALOGS", "CATALOG"))
                packageOf.emplace(cat.childUtf8("PMBH"), pkgId);
        }
        Inserter ptime(db, "INSERT INTO PTIME_MemTable (ID, PMMC, PKGID) VALUES (?, ?, ?)");
        Inserter param(db, "INSERT INTO PM_PARAMETER_MemTable "
                           "(PTIME_ID, ID, CSSM, SFBL, SJLX, CD, XSW, SXH) VALUES (?,?,?,?,?,?,?,?)");
        Inserter trademark(db, "INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) VALUES (?,?,?,?)");
        Inserter model(db, "INSERT INTO MODEL_MemTable (PTIME_ID, TM_ID, ID, CPMC, CPWZ, "
                           "CPTP, CPMS, PPMC, BZ, XZBZ) VALUES (?,?,?,?,?,?,?,?,?,0)");
        for (const xmlbind::ElementView& p : products) {
            const auto [pid, pmmc] = p.childrenUtf8({"ID", "PMMC"});
            const auto pkg = packageOf.find(pid);
            ptime.text(pid).text(pmmc).text(pkg == packageOf.end() ? "" : pkg->second).run();
            for (const xmlbind::ElementView& par : p.items("PM_PARAMETERS", "PM_PARAMETER")) {
                const auto [parId, cssm, sfblText, sjlx, cdText, xswText, sxhText] =
                    par.childrenUtf8({"ID", "CSSM", "SFBL", "SJLX", "CD", "XSW", "SXH"});
                const int sfbl = lenientInt(sfblText);
                const int xsw = lenientInt(xswText);
                const int cd = strictInt(cdText);
                const int sxh = strictInt(sxhText);
                param.text(pid).text(parId).text(cssm).number(sfbl).text(sjlx).number(cd).number(xsw).number(sxh).run();
            }
            for (const xmlbind::ElementView& tm : p.items("TRADEMARKS", "TRADEMARK")) {
                const auto [tmId, ppbh, ppmc] = tm.childrenUtf8({"ID", "PPBH", "PPMC"});
                trademark.text(pid).text(tmId).text(ppbh).text(ppmc).run();
                for (const xmlbind::ElementView& m : tm.items("MODELS", "MODEL")) {
                    const auto [mId, cpmc, cpwz, cptp, cpms, bzText] =
                        m.childrenUtf8({"ID", "CPMC", "CPWZ", "CPTP", "CPMS", "BZ"});
                    const int bz = lenientInt(bzText);
                    model.text(pid).text(tmId).text(mId).text(cpmc).text(cpwz).text(cptp).text(cpms)
                        .text(ppmc).number(bz).run();
                }
            }
        }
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
    : m_document(project ? project->ownerDocument() : nullptr)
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
    if (m_transaction && m_transaction->isActive())
        m_transaction->commit();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

} // namespace model
