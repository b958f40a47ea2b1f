#pragma once
// The bid composer's data module of the priced bill: the connections to the
// bid database of the current node, to an interface file and to the tender's
// credit-library database, and the queries the bid-data frame, its pages, the
// interface-file import and export, the bid bill writer, the rule runs and
// the reports share. Every connection is pointed at its file by its user.

#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <vector>

namespace boq {


class TDM {
public:
    TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    static constexpr const char* kWrongRowKind = "输入的类型数值不对，只能为1或都2！";

    // Points conSDB at a bid database (which must exist) and connects.
    void connectSDB(const QString& databaseFile);
    void disconnectSDB();
    void connectGGDB(const QString& databaseFile);
    void disconnectGGDB();

    // A bill-item row must be a section (1) or an item (2).
    static void qry_zy_fbfxBeforePost(QVariantMap& row);
    // An other-items row takes its amount as its all-in unit price.
    static void qry_zy_qtxmBeforePost(QVariantMap& row);

    sqlite::Query* query(const QString& name);
    std::vector<QString> queryNames() const;

    sqlite::Connection conSDB;        // bid database of the current priced-bill node
    sqlite::AccessConnection conYDB;          // working copy of an interface file
    sqlite::Connection conGGDB;       // the tender's credit-library database

    // General queries; statements are set at each use. qry_ggcx only ever
    // executes statements: its rows are never edited.
    sqlite::Query qry_ggcx{QStringLiteral("qry_ggcx"), &conSDB};
    sqlite::Query qry_ggcx2{QStringLiteral("qry_ggcx2"), &conSDB};
    sqlite::Query qry_ggcx3{QStringLiteral("qry_ggcx3"), &conSDB};
    sqlite::Query ydb_ggcx{QStringLiteral("ydb_ggcx"), nullptr};
    sqlite::Query qry_ggdb1{QStringLiteral("qry_ggdb1"), &conGGDB};
    sqlite::Query qry_ggdb2{QStringLiteral("qry_ggdb2"), &conGGDB};

    // One query per bid table, used by the bid bill writer.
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

    // Page queries with their default statements; the unit-project frame
    // replaces them before it opens a page.
    sqlite::Query qry_zy_xx{QStringLiteral("qry_zy_xx"), &conSDB};
    sqlite::Query qry_zy_fbfx{QStringLiteral("qry_zy_fbfx"), &conSDB};
    sqlite::Query qry_zy_djcs{QStringLiteral("qry_zy_djcs"), &conSDB};
    sqlite::Query qry_zy_fbfxh{QStringLiteral("qry_zy_fbfxh"), &conSDB};
    sqlite::Query qry_zy_djcsh{QStringLiteral("qry_zy_djcsh"), &conSDB};
    sqlite::Query qry_zy_zjcs{QStringLiteral("qry_zy_zjcs"), &conSDB};
    sqlite::Query qry_zy_zlje{QStringLiteral("qry_zy_zlje"), &conSDB};
    sqlite::Query qry_zy_clzg{QStringLiteral("qry_zy_clzg"), &conSDB};
    sqlite::Query qry_zy_zygczg{QStringLiteral("qry_zy_zygczg"), &conSDB};
    sqlite::Query qry_zy_jrg{QStringLiteral("qry_zy_jrg"), &conSDB};
    sqlite::Query qry_zy_fwf{QStringLiteral("qry_zy_fwf"), &conSDB};
    sqlite::Query qry_zy_qtxm{QStringLiteral("qry_zy_qtxm"), &conSDB};
    sqlite::Query qry_zy_rcj{QStringLiteral("qry_zy_rcj"), &conSDB};
    sqlite::Query qry_bd_zbsm{QStringLiteral("qry_bd_zbsm"), &conSDB};
    sqlite::Query qry_bd_hz{QStringLiteral("qry_bd_hz"), &conSDB};
    sqlite::Query qry_xm_dxgcfhz{QStringLiteral("qry_xm_dxgcfhz"), &conSDB};
    sqlite::Query qry_jyjg{QStringLiteral("qry_jyjg"), &conSDB};
    sqlite::Query qry_mldy_t{QStringLiteral("qry_mldy_t"), &conSDB};
    sqlite::Query qry_mldy_2{QStringLiteral("qry_mldy_2"), &conSDB};

    // Fixed lists of the content-line grids.
    sqlite::Query qry_zy_hlbCjlb{QStringLiteral("qry_zy_hlbCjlb"), &conSDB};
    sqlite::Query qry_zy_hlbPblb{QStringLiteral("qry_zy_hlbPblb"), &conSDB};

    // Report datasets; frQuery_DE and frQuery_CL are details of frQuery_QD
    // on the master fields "zyid;zmid". Their statements belong to the reports.
    sqlite::Query frQuery{QStringLiteral("frQuery"), &conSDB};
    sqlite::Query frQuery_QD{QStringLiteral("frQuery_QD"), &conSDB};
    sqlite::Query frQuery_DE{QStringLiteral("frQuery_DE"), &conSDB};
    sqlite::Query frQuery_CL{QStringLiteral("frQuery_CL"), &conSDB};
    sqlite::Query zyxxQuery{QStringLiteral("zyxxQuery"), &conSDB};

    // Credit-library datasets (data sources ds_cxk_*).
    sqlite::Query qy_cxk_zzxx{QStringLiteral("qy_cxk_zzxx"), &conGGDB};
    sqlite::Query qy_cxk_qyyj{QStringLiteral("qy_cxk_qyyj"), &conGGDB};
    sqlite::Query qy_cxk_qyhj{QStringLiteral("qy_cxk_qyhj"), &conGGDB};
    sqlite::Query qy_cxk_qt{QStringLiteral("qy_cxk_qt"), &conGGDB};
    sqlite::Query qy_cxk_fj{QStringLiteral("qy_cxk_fj"), &conGGDB};

private:
    sqlite::QueryRegistry m_queries;
};

} // namespace boq
