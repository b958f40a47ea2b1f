/*
 * Sets up the shared queries when the module is built and opens or closes the second connection on
 * request. The constructor gives statements to the fixed lists and the section query, and ties the
 * bill grid's row rule to its query. The query members are bound to conSDB, while connectSDB2 and
 * disconnectSDB2 touch only conSDB2.
 */
#include "cost/shell/TDM.h"

namespace cost {

TDM::TDM()
{
    addQueries({&qry_zy_fbfxm, &qry_zy_djcsm, &qry_zy_jgcl, &qry_zy_cs1, &qry_zy_fbfx_tsdt, &qry_zy_gfsj_dt02,
                &qry_zy_xx_shuilv, &qry_xm_dxgcfhz2, &qry_dx_CreateDXGCBJHZB, &qry_gcxx_fjxx,
                &qry_gcxx_psqdcsb, &qry_gcxx_psclsbb, &qry_zy_zzcslb, &qry_zy_qtxmfylx, &qry_zy_bool,
                &qry_zy_rcjlb, &Query_12_4});

    frQuery.setSQL(QStringLiteral("select * from ZT_BDXX"));

    qry_zy_zzcslb.setSQL(sqlite::lists::zzcslbSql());
    qry_zy_qtxmfylx.setSQL(sqlite::lists::qtxmfylxSql());
    qry_zy_bool.setSQL(sqlite::lists::boolSql());
    qry_zy_rcjlb.setSQL(sqlite::lists::rcjlbSql());

    qry_zy_fbfx_tsdt.setBeforePost(&TDM::qry_zy_fbfx_tsdtBeforePost);
}

void TDM::connectSDB2(const QString& databaseFile)
{
    conSDB2.open(databaseFile, sqlite::Connection::OpenMode::ReadWrite);
}

void TDM::disconnectSDB2()
{
    conSDB2.close();
}

// Overwrites SJLB on each post, whatever it held before. A code of blanks counts as none, since it
// is trimmed first: "  " gives 1, "0101" gives 2.
void TDM::qry_zy_fbfx_tsdtBeforePost(QVariantMap& row)
{
    const QString code = sqlite::fieldValue(row, QStringLiteral("XMBM")).toString();
    sqlite::setFieldValue(row, QStringLiteral("SJLB"), code.trimmed().isEmpty() ? 1 : 2);
}

// Yields one LB 1 row per unit and one LB 2 row per project. The LEFT JOIN keeps a project without
// units, and ifnull around each sum turns its NULL into 0. Units of 100 and 50 thus give a project
// row of 150.
QString TDM::createDXGCBJHZBSql()
{
    // The same definition as the template's, so recreating it changes nothing.
    return QStringLiteral(
        "DROP VIEW IF EXISTS DXGCBJHZB;\n"
        "CREATE VIEW DXGCBJHZB AS\n"
        "  SELECT 1 AS LB, zy.XMID AS XMID, zy.ZYID AS ZYID, zy.XH AS XH, zy.ZYMC AS MC,\n"
        "         ifnull(zy.ZYZJ, 0) AS ZJ,\n"
        "         ifnull(zy.ZYZGJHJ, 0) + ifnull((SELECT sum(f.ZGJ) FROM ZT_FBFXQD f\n"
        "                                       WHERE f.ZYID = zy.ZYID AND f.SJLB IN (2, 4)), 0) AS ZGJ,\n"
        "         ifnull(zy.AQWMFHJ, 0) AS AQWMF, ifnull(zy.QDGF, 0) AS QDGF\n"
        "    FROM ZT_ZYXX zy\n"
        "  UNION ALL\n"
        "  SELECT 2, xm.XMID, NULL, NULL, '合计',\n"
        "         ifnull(sum(zy.ZYZJ), 0),\n"
        "         ifnull(sum(ifnull(zy.ZYZGJHJ, 0) + ifnull((SELECT sum(f.ZGJ) FROM ZT_FBFXQD f\n"
        "                                                  WHERE f.ZYID = zy.ZYID AND f.SJLB IN (2, 4)), 0)), 0),\n"
        "         ifnull(sum(zy.AQWMFHJ), 0), ifnull(sum(zy.QDGF), 0)\n"
        "    FROM ZT_XMXX xm LEFT JOIN ZT_ZYXX zy ON zy.XMID = xm.XMID\n"
        "   GROUP BY xm.XMID;\n");
}

} // namespace cost
