#pragma once
// The workbench's data module: the connections to the working project
// database and the Access interface file, and the named queries that the
// shell, the frames, the checks, the reports and the generators share.

#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <vector>

namespace cost {


class TDM {
public:
    TDM();  // DataModuleCreate: nothing is connected
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    static constexpr const char* kWrongRowKind = "输入的类型数值不对，只能为1或都2！";

    // Points conSDB at the working database file and connects; the file
    // must exist (it is always a copy of the template).
    void connectSDB(const QString& databaseFile);
    void disconnectSDB();
    void connectSDB2(const QString& databaseFile);
    void disconnectSDB2();

    // Bill rows posted through the bill page must be sections or items.
    static void qry_zy_fbfxBeforePost(QVariantMap& row);
    // A row with a bill code is a bill item, one without a section heading.
    static void qry_zy_fbfx_tsdtBeforePost(QVariantMap& row);

    // The statement that (re)creates the single-project summary view.
    static QString createDXGCBJHZBSql();

    // A query by its component name, or nullptr.
    sqlite::Query* query(const QString& name);
    std::vector<QString> queryNames() const;

    sqlite::Connection conSDB;   // working project database
    sqlite::Connection conSDB2;  // second connection, used by the tender-bill generator
    sqlite::AccessConnection conYDB;     // Access interface file

    // General queries; their statement is set at each use.
    sqlite::Query qry_ggcx{QStringLiteral("qry_ggcx"), &conSDB};
    sqlite::Query qry_ggcx2{QStringLiteral("qry_ggcx2"), &conSDB};
    sqlite::Query qry_ggcx3{QStringLiteral("qry_ggcx3"), &conSDB};
    // On the Access connection; bound by the interface-file import and export.
    sqlite::Query ydb_ggcx{QStringLiteral("ydb_ggcx"), nullptr};

    // Per-table queries of the delete cascade and the generators.
    sqlite::Query qry_bdxx{QStringLiteral("qry_bdxx"), &conSDB};
    sqlite::Query qry_xmxx{QStringLiteral("qry_xmxx"), &conSDB};
    sqlite::Query qry_zyxx{QStringLiteral("qry_zyxx"), &conSDB};
    sqlite::Query qry_fbfxqd{QStringLiteral("qry_fbfxqd"), &conSDB};
    sqlite::Query qry_hlb{QStringLiteral("qry_hlb"), &conSDB};
    sqlite::Query qry_mxb{QStringLiteral("qry_mxb"), &conSDB};
    sqlite::Query qry_cjhzb{QStringLiteral("qry_cjhzb"), &conSDB};
    sqlite::Query qry_qtxmqd{QStringLiteral("qry_qtxmqd"), &conSDB};
    sqlite::Query qry_zyfyb{QStringLiteral("qry_zyfyb"), &conSDB};
    sqlite::Query qry_zyfymxb{QStringLiteral("qry_zyfymxb"), &conSDB};
    sqlite::Query qry_qtxx{QStringLiteral("qry_qtxx"), &conSDB};

    // Editor-page queries (data source ds_ + the same suffix); the frames
    // set their statements.
    sqlite::Query qry_zy_xx{QStringLiteral("qry_zy_xx"), &conSDB};
    sqlite::Query qry_zy_fbfx{QStringLiteral("qry_zy_fbfx"), &conSDB};
    sqlite::Query qry_zy_fbfxh{QStringLiteral("qry_zy_fbfxh"), &conSDB};
    sqlite::Query qry_zy_fbfxm{QStringLiteral("qry_zy_fbfxm"), &conSDB};
    sqlite::Query qry_zy_djcs{QStringLiteral("qry_zy_djcs"), &conSDB};
    sqlite::Query qry_zy_djcsh{QStringLiteral("qry_zy_djcsh"), &conSDB};
    sqlite::Query qry_zy_djcsm{QStringLiteral("qry_zy_djcsm"), &conSDB};
    sqlite::Query qry_zy_zjcs{QStringLiteral("qry_zy_zjcs"), &conSDB};
    sqlite::Query qry_zy_qtxm{QStringLiteral("qry_zy_qtxm"), &conSDB};
    sqlite::Query qry_zy_zlje{QStringLiteral("qry_zy_zlje"), &conSDB};
    sqlite::Query qry_zy_clzg{QStringLiteral("qry_zy_clzg"), &conSDB};
    sqlite::Query qry_zy_zygczg{QStringLiteral("qry_zy_zygczg"), &conSDB};
    sqlite::Query qry_zy_jrg{QStringLiteral("qry_zy_jrg"), &conSDB};
    sqlite::Query qry_zy_fwf{QStringLiteral("qry_zy_fwf"), &conSDB};
    sqlite::Query qry_zy_rcj{QStringLiteral("qry_zy_rcj"), &conSDB};
    sqlite::Query qry_zy_jgcl{QStringLiteral("qry_zy_jgcl"), &conSDB};
    sqlite::Query qry_zy_cs1{QStringLiteral("qry_zy_cs1"), &conSDB};
    sqlite::Query qry_zy_fbfx_tsdt{QStringLiteral("qry_zy_fbfx_tsdt"), &conSDB};
    sqlite::Query qry_zy_gfsj_dt02{QStringLiteral("qry_zy_gfsj_dt02"), &conSDB};
    sqlite::Query qry_zy_xx_shuilv{QStringLiteral("qry_zy_xx_shuilv"), &conSDB,
                                   QStringLiteral("SELECT JFXS FROM ZYFYB WHERE BZ='SJ'")};
    sqlite::Query qry_xm_dxgcfhz{QStringLiteral("qry_xm_dxgcfhz"), &conSDB,
                                 QStringLiteral("select * from DXGCBJHZB order by lb,xmid")};
    sqlite::Query qry_xm_dxgcfhz2{QStringLiteral("qry_xm_dxgcfhz2"), &conSDB};
    sqlite::Query qry_dx_CreateDXGCBJHZB{QStringLiteral("qry_dx_CreateDXGCBJHZB"), &conSDB,
                                         createDXGCBJHZBSql()};
    sqlite::Query qry_bd_zbsm{QStringLiteral("qry_bd_zbsm"), &conSDB, QStringLiteral("select * from qtxx")};
    sqlite::Query qry_bd_hz{QStringLiteral("qry_bd_hz"), &conSDB, QStringLiteral("select * from GCXMBJHZB")};
    sqlite::Query qry_gcxx_fjxx{QStringLiteral("qry_gcxx_fjxx"), &conSDB};
    sqlite::Query qry_gcxx_psqdcsb{QStringLiteral("qry_gcxx_psqdcsb"), &conSDB};
    sqlite::Query qry_gcxx_psclsbb{QStringLiteral("qry_gcxx_psclsbb"), &conSDB};

    // Fixed value lists of the grids' drop-downs.
    sqlite::Query qry_zy_hlbCjlb{QStringLiteral("qry_zy_hlbCjlb"), &conSDB};
    sqlite::Query qry_zy_hlbPblb{QStringLiteral("qry_zy_hlbPblb"), &conSDB};
    sqlite::Query qry_zy_zzcslb{QStringLiteral("qry_zy_zzcslb"), &conSDB};
    sqlite::Query qry_zy_qtxmfylx{QStringLiteral("qry_zy_qtxmfylx"), &conSDB};
    sqlite::Query qry_zy_bool{QStringLiteral("qry_zy_bool"), &conSDB};
    sqlite::Query qry_zy_rcjlb{QStringLiteral("qry_zy_rcjlb"), &conSDB};

    // Checks and the catalogue mapping.
    sqlite::Query qry_jyjg{QStringLiteral("qry_jyjg"), &conSDB, QStringLiteral("select ROWID,* from JYJG")};
    sqlite::Query qry_mldy_t{QStringLiteral("qry_mldy_t"), &conSDB, QStringLiteral("select * from MLDY")};
    sqlite::Query qry_mldy_2{QStringLiteral("qry_mldy_2"), &conSDB};

    // Report datasets; frQuery_DE and frQuery_CL are details of frQuery_QD on ZYID and GUID.
    sqlite::Query frQuery{QStringLiteral("frQuery"), &conSDB, QStringLiteral("select * from ZT_BDXX")};
    sqlite::Query frQuery_QD{QStringLiteral("frQuery_QD"), &conSDB};
    sqlite::Query frQuery_DE{QStringLiteral("frQuery_DE"), &conSDB};
    sqlite::Query frQuery_CL{QStringLiteral("frQuery_CL"), &conSDB};
    sqlite::Query Query_12_4{QStringLiteral("Query_12_4"), &conSDB};
    sqlite::Query zyxxQuery{QStringLiteral("zyxxQuery"), &conSDB};

private:
    sqlite::QueryRegistry m_queries;
};

// The statements behind the fixed value lists and the catalogue pick list,
// shared with the bid composer's data module.
namespace lists {
QString hlbCjlbSql();
QString hlbPblbSql();
QString zzcslbSql();
QString qtxmfylxSql();
QString boolSql();
QString rcjlbSql();
QString mldyPickListSql();
} // namespace lists

} // namespace cost
