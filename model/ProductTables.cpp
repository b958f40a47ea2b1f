#include "model/ProductTables.h"

#include <QHash>
#include <functional>
#include <map>

#include "common/ClientHelpers.h"
#include "model/NodeWalk.h"
#include "common/sqlite/Transaction.h"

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

int lenientInt(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

int strictInt(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid integer value").arg(s).toStdString());
    return v;
}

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

using Insert = std::function<void(const QString& sql, const QVariantList& values)>;

void fillProductTables(ProductTables& tables, const xmlbind::ElementView& project, const Insert& insert)
{
    const auto products = project.items("PRODUCTS", "PTIME");
    if (!products.empty()) {
        tables.clearProducts();
        // A product belongs to the first package whose catalogue names it.
        QHash<QString, QString> packageOf;
        for (const xmlbind::ElementView& pkg : project.items("PACKAGES", "PACKAGE")) {
            const QString pkgId = pkg.childText("ID");
            for (const xmlbind::ElementView& cat : pkg.items("CATALOGS", "CATALOG")) {
                const QString pmbh = cat.childText("PMBH");
                if (!packageOf.contains(pmbh))
                    packageOf.insert(pmbh, pkgId);
            }
        }
        for (const xmlbind::ElementView& p : products) {
            const QString pid = p.childText("ID");
            const QString pkgId = packageOf.value(pid);
            insert(QStringLiteral("INSERT INTO PTIME_MemTable (ID, PMMC, PKGID) VALUES (?, ?, ?)"),
                   {pid, p.childText("PMMC"), pkgId});
            for (const xmlbind::ElementView& par : p.items("PM_PARAMETERS", "PM_PARAMETER")) {
                const int sfbl = lenientInt(par.childText("SFBL"));
                const int xsw = lenientInt(par.childText("XSW"));
                const int cd = strictInt(par.childText("CD"));
                const int sxh = strictInt(par.childText("SXH"));
                insert(QStringLiteral("INSERT INTO PM_PARAMETER_MemTable "
                                      "(PTIME_ID, ID, CSSM, SFBL, SJLX, CD, XSW, SXH) VALUES (?,?,?,?,?,?,?,?)"),
                       {pid, par.childText("ID"), par.childText("CSSM"), sfbl, par.childText("SJLX"),
                        cd, xsw, sxh});
            }
            for (const xmlbind::ElementView& tm : p.items("TRADEMARKS", "TRADEMARK")) {
                const QString tmId = tm.childText("ID");
                const QString ppmc = tm.childText("PPMC");
                insert(QStringLiteral("INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) "
                                      "VALUES (?,?,?,?)"),
                       {pid, tmId, tm.childText("PPBH"), ppmc});
                for (const xmlbind::ElementView& m : tm.items("MODELS", "MODEL"))
                    insert(QStringLiteral("INSERT INTO MODEL_MemTable (PTIME_ID, TM_ID, ID, CPMC, CPWZ, "
                                          "CPTP, CPMS, PPMC, BZ, XZBZ) VALUES (?,?,?,?,?,?,?,?,?,0)"),
                           {pid, tmId, m.childText("ID"), m.childText("CPMC"), m.childText("CPWZ"),
                            m.childText("CPTP"), m.childText("CPMS"), ppmc,
                            lenientInt(m.childText("BZ"))});
            }
        }
    }
    const auto suppliers = project.items("XYZBGHS", "XYZBGH");
    if (!suppliers.empty()) {
        tables.clearSuppliers();
        auto u = [](const xmlbind::ElementView& n, const char* name) { return ClientHelpers::XmlUnescape(n.childText(name)); };
        for (const xmlbind::ElementView& s : suppliers)
            insert(QStringLiteral("INSERT INTO ZBGHSTable (GYSBH, GYSMC, LXR, FRDBXM, LXDH, LXRHDDH, GYSWZ, "
                                  "DWDZ) VALUES (?,?,?,?,?,?,?,?)"),
                   {s.childText("GYSBH"), u(s, "GYSMC"), u(s, "LXR"), u(s, "FRDBXM"), u(s, "LXDH"),
                    u(s, "LXRHDDH"), u(s, "GYSWZ"), u(s, "DWDZ")});
    }
}

} // namespace

void LoadProductTables(ProductTables& tables, const IXMLNode& projectNode)
{
    sqlite::Connection& db = tables.db();
    // One transaction and one prepared statement per table: a large
    // project has hundreds of thousands of rows.
    std::map<QString, sqlite::Statement> statements;
    const Insert insert = [&](const QString& sql, const QVariantList& values) {
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, db.prepare(sql)).first;
        it->second.bindAll(values).run();
        it->second.reset();
    };
    sqlite::Transaction transaction(db);
    try {
        fillProductTables(tables, xmlbind::ElementView(projectNode), insert);
    } catch (...) {
        // Rows read before a value that does not convert stay, as they
        // always have.
        transaction.commit();
        throw;
    }
    transaction.commit();
}

} // namespace model
