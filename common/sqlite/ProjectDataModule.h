#pragma once
// What the workbench's data module and the bid composer's priced-bill data
// module have in common: the connection to a project (or bid) database, the
// interface file's settings, the queries both carry under the same names,
// the fixed value lists and the post rule of the bill page. Each data module
// derives from it and adds its own connections and queries.

#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"

#include <QString>
#include <QVariantMap>

#include <initializer_list>
#include <vector>

namespace sqlite {

class ProjectDataModule {
public:
    ProjectDataModule(const ProjectDataModule&) = delete;
    ProjectDataModule& operator=(const ProjectDataModule&) = delete;
    virtual ~ProjectDataModule() = default;

    static constexpr const char* kWrongRowKind = "输入的类型数值不对，只能为1或都2！";

    // Points conSDB at the database file (which must exist), connects and
    // brings a database of an older template up to date; a failure leaves
    // conSDB closed.
    void connectSDB(const QString& databaseFile);
    void disconnectSDB();

    // A bill-page row must be a section (1) or an item (2); null, empty or
    // other values are refused with kWrongRowKind.
    static void qry_zy_fbfxBeforePost(QVariantMap& row);

    // A query by its component name, or nullptr.
    Query* query(const QString& name);
    std::vector<QString> queryNames() const;

    Connection conSDB;               // project or bid database
    AccessConnection conYDB;         // interface file; opened by the import and export

    // General queries; their statement is set at each use.
    Query qry_ggcx{QStringLiteral("qry_ggcx"), &conSDB};
    Query qry_ggcx2{QStringLiteral("qry_ggcx2"), &conSDB};
    Query qry_ggcx3{QStringLiteral("qry_ggcx3"), &conSDB};
    Query ydb_ggcx{QStringLiteral("ydb_ggcx"), nullptr};   // on the Access connection

    // One query per project table (delete cascade, generators, bill writer).
    Query qry_bdxx{QStringLiteral("qry_bdxx"), &conSDB};
    Query qry_xmxx{QStringLiteral("qry_xmxx"), &conSDB};
    Query qry_zyxx{QStringLiteral("qry_zyxx"), &conSDB};
    Query qry_fbfxqd{QStringLiteral("qry_fbfxqd"), &conSDB};
    Query qry_hlb{QStringLiteral("qry_hlb"), &conSDB};
    Query qry_mxb{QStringLiteral("qry_mxb"), &conSDB};
    Query qry_cjhzb{QStringLiteral("qry_cjhzb"), &conSDB};
    Query qry_qtxmqd{QStringLiteral("qry_qtxmqd"), &conSDB};
    Query qry_zyfyb{QStringLiteral("qry_zyfyb"), &conSDB};
    Query qry_zyfymxb{QStringLiteral("qry_zyfymxb"), &conSDB};
    Query qry_qtxx{QStringLiteral("qry_qtxx"), &conSDB};

    // Unit-project page queries (data source ds_ + the same suffix).
    Query qry_zy_xx{QStringLiteral("qry_zy_xx"), &conSDB};
    Query qry_zy_fbfx{QStringLiteral("qry_zy_fbfx"), &conSDB};
    Query qry_zy_fbfxh{QStringLiteral("qry_zy_fbfxh"), &conSDB};
    Query qry_zy_djcs{QStringLiteral("qry_zy_djcs"), &conSDB};
    Query qry_zy_djcsh{QStringLiteral("qry_zy_djcsh"), &conSDB};
    Query qry_zy_zjcs{QStringLiteral("qry_zy_zjcs"), &conSDB};
    Query qry_zy_qtxm{QStringLiteral("qry_zy_qtxm"), &conSDB};
    Query qry_zy_zlje{QStringLiteral("qry_zy_zlje"), &conSDB};
    Query qry_zy_clzg{QStringLiteral("qry_zy_clzg"), &conSDB};
    Query qry_zy_zygczg{QStringLiteral("qry_zy_zygczg"), &conSDB};
    Query qry_zy_jrg{QStringLiteral("qry_zy_jrg"), &conSDB};
    Query qry_zy_fwf{QStringLiteral("qry_zy_fwf"), &conSDB};
    Query qry_zy_rcj{QStringLiteral("qry_zy_rcj"), &conSDB};

    // Section and single-project pages.
    Query qry_bd_zbsm{QStringLiteral("qry_bd_zbsm"), &conSDB};
    Query qry_bd_hz{QStringLiteral("qry_bd_hz"), &conSDB};
    Query qry_xm_dxgcfhz{QStringLiteral("qry_xm_dxgcfhz"), &conSDB};

    // Fixed value lists of the content-line grids.
    Query qry_zy_hlbCjlb{QStringLiteral("qry_zy_hlbCjlb"), &conSDB};
    Query qry_zy_hlbPblb{QStringLiteral("qry_zy_hlbPblb"), &conSDB};

    // Checks and the catalogue mapping.
    Query qry_jyjg{QStringLiteral("qry_jyjg"), &conSDB};
    Query qry_mldy_t{QStringLiteral("qry_mldy_t"), &conSDB};
    Query qry_mldy_2{QStringLiteral("qry_mldy_2"), &conSDB};

    // Report datasets; frQuery_DE and frQuery_CL are details of frQuery_QD.
    Query frQuery{QStringLiteral("frQuery"), &conSDB};
    Query frQuery_QD{QStringLiteral("frQuery_QD"), &conSDB};
    Query frQuery_DE{QStringLiteral("frQuery_DE"), &conSDB};
    Query frQuery_CL{QStringLiteral("frQuery_CL"), &conSDB};
    Query zyxxQuery{QStringLiteral("zyxxQuery"), &conSDB};

protected:
    // Registers the shared queries and gives them their common statements.
    ProjectDataModule();
    // A derived module registers its own queries here.
    void addQueries(std::initializer_list<Query*> queries) { m_queries.add(queries); }
    void closeQueriesOn(const Connection* connection) { m_queries.closeQueriesOn(connection); }

private:
    QueryRegistry m_queries;
};

// The statements behind the fixed value lists and the catalogue pick list.
namespace lists {
QString hlbCjlbSql();
QString hlbPblbSql();
QString zzcslbSql();
QString qtxmfylxSql();
QString boolSql();
QString rcjlbSql();
QString mldyPickListSql();
} // namespace lists

} // namespace sqlite
