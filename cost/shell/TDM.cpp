#include "cost/shell/TDM.h"

namespace cost {

namespace lists {

QString hlbCjlbSql()
{
    return QStringLiteral("select column1 as lb, column2 as mc from (values "
                          "(1,'人工'),(2,'配合比'),(3,'材料'),(4,'主材'),(5,'机械'),(6,'设备'))");
}

QString hlbPblbSql()
{
    return QStringLiteral("select column1 as xh, column2 as lb, column3 as mc from (values "
                          "(1,'MHSJ','抹灰砂浆'),(2,'QZSJ','砌筑砂浆'),(3,'XJT','现浇砼'),"
                          "(4,'YZT','预制砼'),(5,'SXT','水下砼'),(6,'BST','泵送砼'))");
}

QString zzcslbSql()
{
    return QStringLiteral("select column1 as lb, column2 as mc from (values "
                          "(0,'安全文明施工费'),(1,'夜间施工增加费'),(2,'二次搬运费'),"
                          "(3,'冬雨季施工增加费'),(4,'已完工程及设备保护费'),(5,'其他组织措施费'))");
}

QString qtxmfylxSql()
{
    return QStringLiteral("select column1 as xh, column2 as lb, column3 as mc from (values "
                          "(0,'1','暂列金额'),(1,'2','暂估价'),(2,'2.1','材料设备暂估价'),"
                          "(3,'2.2','专业工程暂估价'),(4,'3','计日工'),(5,'4','总承包服务费'),(6,'0','其他'))");
}

QString boolSql()
{
    return QStringLiteral("select column1 as lb, column2 as mc from (values (0,'false'),(1,'true'))");
}

QString rcjlbSql()
{
    return QStringLiteral("select column1 as lb, column2 as mc from (values "
                          "(1,'人工'),(2,'材料'),(3,'机械'),(4,'主材'),(5,'设备'),(6,'其他'))");
}

QString mldyPickListSql()
{
    return QStringLiteral("select 0 as LB, -1 as DYID, '' as MC, '' as DYBZ "
                          "union all select 1, ID, BDMC, 'BD'||ID from Y_BDXX "
                          "union all select 2, XMID, XMMC, 'XM'||XMID from Y_XMXX "
                          "union all select 3, ZYID, ZYMC, 'ZY'||ZYID from Y_ZYXX");
}

} // namespace lists

namespace {

// Delphi's AsInteger of a row kind: null counts as 0, text must be a number.
bool rowKindIsSectionOrItem(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    bool ok = false;
    const double kind = v.toString().trimmed().toDouble(&ok);
    return ok && (kind == 1.0 || kind == 2.0);
}

} // namespace

TDM::TDM()
{
    m_queries.add({&qry_ggcx, &qry_ggcx2, &qry_ggcx3, &ydb_ggcx, &qry_bdxx, &qry_xmxx, &qry_zyxx,
                             &qry_fbfxqd, &qry_hlb, &qry_mxb, &qry_cjhzb, &qry_qtxmqd, &qry_zyfyb,
                             &qry_zyfymxb, &qry_qtxx, &qry_zy_xx, &qry_zy_fbfx, &qry_zy_fbfxh, &qry_zy_fbfxm,
                             &qry_zy_djcs, &qry_zy_djcsh, &qry_zy_djcsm, &qry_zy_zjcs, &qry_zy_qtxm,
                             &qry_zy_zlje, &qry_zy_clzg, &qry_zy_zygczg, &qry_zy_jrg, &qry_zy_fwf, &qry_zy_rcj,
                             &qry_zy_jgcl, &qry_zy_cs1, &qry_zy_fbfx_tsdt, &qry_zy_gfsj_dt02,
                             &qry_zy_xx_shuilv, &qry_xm_dxgcfhz, &qry_xm_dxgcfhz2, &qry_dx_CreateDXGCBJHZB,
                             &qry_bd_zbsm, &qry_bd_hz, &qry_gcxx_fjxx, &qry_gcxx_psqdcsb, &qry_gcxx_psclsbb,
                             &qry_zy_hlbCjlb, &qry_zy_hlbPblb, &qry_zy_zzcslb, &qry_zy_qtxmfylx, &qry_zy_bool,
                             &qry_zy_rcjlb, &qry_jyjg, &qry_mldy_t, &qry_mldy_2, &frQuery, &frQuery_QD,
                             &frQuery_DE, &frQuery_CL, &Query_12_4, &zyxxQuery});

    qry_zy_hlbCjlb.setSQL(lists::hlbCjlbSql());
    qry_zy_hlbPblb.setSQL(lists::hlbPblbSql());
    qry_zy_zzcslb.setSQL(lists::zzcslbSql());
    qry_zy_qtxmfylx.setSQL(lists::qtxmfylxSql());
    qry_zy_bool.setSQL(lists::boolSql());
    qry_zy_rcjlb.setSQL(lists::rcjlbSql());
    qry_mldy_2.setSQL(lists::mldyPickListSql());

    qry_zy_fbfx.setBeforePost(&TDM::qry_zy_fbfxBeforePost);
    qry_zy_fbfx_tsdt.setBeforePost(&TDM::qry_zy_fbfx_tsdtBeforePost);
}

void TDM::connectSDB(const QString& databaseFile)
{
    conSDB.open(databaseFile, sqlite::Connection::OpenMode::ReadWrite);
}

void TDM::disconnectSDB()
{
    m_queries.closeQueriesOn(&conSDB);
    conSDB.close();
}

void TDM::connectSDB2(const QString& databaseFile)
{
    conSDB2.open(databaseFile, sqlite::Connection::OpenMode::ReadWrite);
}

void TDM::disconnectSDB2()
{
    conSDB2.close();
}

void TDM::qry_zy_fbfxBeforePost(QVariantMap& row)
{
    if (!rowKindIsSectionOrItem(sqlite::fieldValue(row, QStringLiteral("SJLB"))))
        throw sqlite::PostRefused(QString::fromUtf8(kWrongRowKind));
}

void TDM::qry_zy_fbfx_tsdtBeforePost(QVariantMap& row)
{
    const QString code = sqlite::fieldValue(row, QStringLiteral("XMBM")).toString();
    sqlite::setFieldValue(row, QStringLiteral("SJLB"), code.trimmed().isEmpty() ? 1 : 2);
}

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

sqlite::Query* TDM::query(const QString& name)
{
    return m_queries.query(name);
}

std::vector<QString> TDM::queryNames() const
{
    return m_queries.names();
}

} // namespace cost
