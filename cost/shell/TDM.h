#pragma once
// The workbench's data module: the connections to the working project
// database and the Access interface file, and the named queries that the
// shell, the frames, the checks, the reports and the generators share.

#include "common/sqlite/ProjectDataModule.h"

#include <QString>
#include <QVariantMap>

namespace cost {

class TDM : public sqlite::ProjectDataModule {
public:
    TDM();  // DataModuleCreate: nothing is connected

    void connectSDB2(const QString& databaseFile);
    void disconnectSDB2();

    // A row with a bill code is a bill item, one without a section heading.
    static void qry_zy_fbfx_tsdtBeforePost(QVariantMap& row);

    // The statement that (re)creates the single-project summary view.
    static QString createDXGCBJHZBSql();

    sqlite::Connection conSDB2;  // second connection, used by the tender-bill generator

    // Editor-page queries (data source ds_ + the same suffix); the frames
    // set their statements.
    sqlite::Query qry_zy_fbfxm{QStringLiteral("qry_zy_fbfxm"), &conSDB};
    sqlite::Query qry_zy_djcsm{QStringLiteral("qry_zy_djcsm"), &conSDB};
    sqlite::Query qry_zy_jgcl{QStringLiteral("qry_zy_jgcl"), &conSDB};
    sqlite::Query qry_zy_cs1{QStringLiteral("qry_zy_cs1"), &conSDB};
    sqlite::Query qry_zy_fbfx_tsdt{QStringLiteral("qry_zy_fbfx_tsdt"), &conSDB};
    sqlite::Query qry_zy_gfsj_dt02{QStringLiteral("qry_zy_gfsj_dt02"), &conSDB};
    sqlite::Query qry_zy_xx_shuilv{QStringLiteral("qry_zy_xx_shuilv"), &conSDB,
                                   QStringLiteral("SELECT JFXS FROM ZYFYB WHERE BZ='SJ'")};
    sqlite::Query qry_xm_dxgcfhz2{QStringLiteral("qry_xm_dxgcfhz2"), &conSDB};
    sqlite::Query qry_dx_CreateDXGCBJHZB{QStringLiteral("qry_dx_CreateDXGCBJHZB"), &conSDB,
                                         createDXGCBJHZBSql()};
    sqlite::Query qry_gcxx_fjxx{QStringLiteral("qry_gcxx_fjxx"), &conSDB};
    sqlite::Query qry_gcxx_psqdcsb{QStringLiteral("qry_gcxx_psqdcsb"), &conSDB};
    sqlite::Query qry_gcxx_psclsbb{QStringLiteral("qry_gcxx_psclsbb"), &conSDB};

    // Fixed value lists of the grids' drop-downs.
    sqlite::Query qry_zy_zzcslb{QStringLiteral("qry_zy_zzcslb"), &conSDB};
    sqlite::Query qry_zy_qtxmfylx{QStringLiteral("qry_zy_qtxmfylx"), &conSDB};
    sqlite::Query qry_zy_bool{QStringLiteral("qry_zy_bool"), &conSDB};
    sqlite::Query qry_zy_rcjlb{QStringLiteral("qry_zy_rcjlb"), &conSDB};

    sqlite::Query Query_12_4{QStringLiteral("Query_12_4"), &conSDB};
};

} // namespace cost
