#include "model/ProductTables.h"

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

ProductTables::ProductTables()
    : m_db(QStringLiteral(":memory:"), sqlite::Connection::OpenMode::ReadWriteCreate)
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

void LoadProductTables(ProductTables& tables, const IXMLNode& project)
{
    sqlite::Connection& db = tables.db();
    const auto products = xmlbind::items(project, "PRODUCTS", "PTIME");
    if (!products.empty()) {
        tables.clearProducts();
        const auto packages = xmlbind::items(project, "PACKAGES", "PACKAGE");
        for (const IXMLNode& p : products) {
            const QString pid = xmlbind::childText(p, "ID");
            QString pkgId;
            for (const IXMLNode& pkg : packages) {
                bool hit = false;
                for (const IXMLNode& cat : xmlbind::items(pkg, "CATALOGS", "CATALOG"))
                    if (xmlbind::childText(cat, "PMBH") == pid) {
                        hit = true;
                        break;
                    }
                if (hit) {
                    pkgId = xmlbind::childText(pkg, "ID");
                    break;
                }
            }
            db.execute(QStringLiteral("INSERT INTO PTIME_MemTable (ID, PMMC, PKGID) VALUES (?, ?, ?)"),
                       {pid, xmlbind::childText(p, "PMMC"), pkgId});
            for (const IXMLNode& par : xmlbind::items(p, "PM_PARAMETERS", "PM_PARAMETER")) {
                const int sfbl = lenientInt(xmlbind::childText(par, "SFBL"));
                const int xsw = lenientInt(xmlbind::childText(par, "XSW"));
                const int cd = strictInt(xmlbind::childText(par, "CD"));
                const int sxh = strictInt(xmlbind::childText(par, "SXH"));
                db.execute(QStringLiteral("INSERT INTO PM_PARAMETER_MemTable "
                                          "(PTIME_ID, ID, CSSM, SFBL, SJLX, CD, XSW, SXH) VALUES (?,?,?,?,?,?,?,?)"),
                           {pid, xmlbind::childText(par, "ID"), xmlbind::childText(par, "CSSM"), sfbl, xmlbind::childText(par, "SJLX"),
                            cd, xsw, sxh});
            }
            for (const IXMLNode& tm : xmlbind::items(p, "TRADEMARKS", "TRADEMARK")) {
                const QString tmId = xmlbind::childText(tm, "ID");
                const QString ppmc = xmlbind::childText(tm, "PPMC");
                db.execute(QStringLiteral("INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) "
                                          "VALUES (?,?,?,?)"),
                           {pid, tmId, xmlbind::childText(tm, "PPBH"), ppmc});
                for (const IXMLNode& m : xmlbind::items(tm, "MODELS", "MODEL"))
                    db.execute(QStringLiteral("INSERT INTO MODEL_MemTable (PTIME_ID, TM_ID, ID, CPMC, CPWZ, "
                                              "CPTP, CPMS, PPMC, BZ, XZBZ) VALUES (?,?,?,?,?,?,?,?,?,0)"),
                               {pid, tmId, xmlbind::childText(m, "ID"), xmlbind::childText(m, "CPMC"), xmlbind::childText(m, "CPWZ"),
                                xmlbind::childText(m, "CPTP"), xmlbind::childText(m, "CPMS"), ppmc,
                                lenientInt(xmlbind::childText(m, "BZ"))});
            }
        }
    }
    const auto suppliers = xmlbind::items(project, "XYZBGHS", "XYZBGH");
    if (!suppliers.empty()) {
        tables.clearSuppliers();
        auto u = [](const IXMLNode& n, const char* name) { return ClientHelpers::XmlUnescape(xmlbind::childText(n, name)); };
        for (const IXMLNode& s : suppliers)
            db.execute(QStringLiteral("INSERT INTO ZBGHSTable (GYSBH, GYSMC, LXR, FRDBXM, LXDH, LXRHDDH, GYSWZ, "
                                      "DWDZ) VALUES (?,?,?,?,?,?,?,?)"),
                       {xmlbind::childText(s, "GYSBH"), u(s, "GYSMC"), u(s, "LXR"), u(s, "FRDBXM"), u(s, "LXDH"),
                        u(s, "LXRHDDH"), u(s, "GYSWZ"), u(s, "DWDZ")});
    }
}

} // namespace model
