#include "boq/pricedbill/TDM.h"

namespace boq {

namespace {
QString feeDetails(const char* kinds)
{
    return QStringLiteral("select ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ from ZYFYMXB where FYLB in (%1) order by XH")
        .arg(QLatin1String(kinds));
}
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
    m_queries.add({&qry_ggcx, &qry_ggcx2, &qry_ggcx3, &ydb_ggcx, &qry_ggdb1, &qry_ggdb2, &qry_bdxx,
                             &qry_xmxx, &qry_zyxx, &qry_fbfxqd, &qry_hlb, &qry_mxb, &qry_cjhzb, &qry_qtxmqd,
                             &qry_zyfyb, &qry_zyfymxb, &qry_qtxx, &qry_zy_xx, &qry_zy_fbfx, &qry_zy_djcs,
                             &qry_zy_fbfxh, &qry_zy_djcsh, &qry_zy_zjcs, &qry_zy_zlje, &qry_zy_clzg,
                             &qry_zy_zygczg, &qry_zy_jrg, &qry_zy_fwf, &qry_zy_qtxm, &qry_zy_rcj, &qry_bd_zbsm,
                             &qry_bd_hz, &qry_xm_dxgcfhz, &qry_jyjg, &qry_mldy_t, &qry_mldy_2, &qry_zy_hlbCjlb,
                             &qry_zy_hlbPblb, &frQuery, &frQuery_QD, &frQuery_DE, &frQuery_CL, &zyxxQuery,
                             &qy_cxk_zzxx, &qy_cxk_qyyj, &qy_cxk_qyhj, &qy_cxk_qt, &qy_cxk_fj});

    qry_zy_xx.setSQL(QStringLiteral("select * from ZYFYB"));
    qry_zy_fbfx.setSQL(QStringLiteral("select * from FBFXQD where SJLB in (1,2) order by XH"));
    qry_zy_djcs.setSQL(QStringLiteral("select * from FBFXQD where SJLB in (1,2) order by XH"));
    qry_zy_fbfxh.setSQL(QStringLiteral("select * from HLB"));
    qry_zy_djcsh.setSQL(QStringLiteral("select * from HLB"));
    qry_zy_zjcs.setSQL(feeDetails("21"));
    qry_zy_zlje.setSQL(feeDetails("31"));
    qry_zy_clzg.setSQL(feeDetails("321"));
    qry_zy_zygczg.setSQL(feeDetails("322"));
    qry_zy_jrg.setSQL(feeDetails("331,332,333"));
    qry_zy_fwf.setSQL(feeDetails("34"));
    qry_zy_qtxm.setSQL(QStringLiteral("select * from QTXMQD order by XH"));
    qry_zy_rcj.setSQL(QStringLiteral("select ZYID,XH,CJBH,CJMC,GG,HL,DW,SCJ,CJLB,ZYCL from CJHZB where ZYCL=1 order by XH"));
    qry_bd_zbsm.setSQL(QStringLiteral("select * from QTXX"));
    qry_bd_hz.setSQL(QStringLiteral("select * from GCXMBJHZB"));
    qry_xm_dxgcfhz.setSQL(QStringLiteral("select * from DXGCBJHZB order by LB,XMID"));
    qry_jyjg.setSQL(QStringLiteral("select ROWID,* from JYJG"));
    qry_mldy_t.setSQL(QStringLiteral("select * from MLDY"));
    qry_mldy_2.setSQL(QStringLiteral("select 0 as LB, -1 as DYID, '' as MC, '' as DYBZ "
                                     "union all select 1, ID, BDMC, 'BD'||ID from Y_BDXX "
                                     "union all select 2, XMID, XMMC, 'XM'||XMID from Y_XMXX "
                                     "union all select 3, ZYID, ZYMC, 'ZY'||ZYID from Y_ZYXX"));
    qry_zy_hlbCjlb.setSQL(QStringLiteral("select column1 as lb, column2 as mc from (values "
                                         "(1,'人工'),(2,'配合比'),(3,'材料'),(4,'主材'),(5,'机械'),(6,'设备'))"));
    qry_zy_hlbPblb.setSQL(QStringLiteral("select column1 as xh, column2 as lb, column3 as mc from (values "
                                         "(1,'MHSJ','抹灰砂浆'),(2,'QZSJ','砌筑砂浆'),(3,'XJT','现浇砼'),"
                                         "(4,'YZT','预制砼'),(5,'SXT','水下砼'),(6,'BST','泵送砼'))"));

    qy_cxk_zzxx.setSQL(QStringLiteral("select * from CXK_ZZXX order by SXH"));
    qy_cxk_qyyj.setSQL(QStringLiteral("select * from CXK_QYYJ order by SXH"));
    qy_cxk_qyhj.setSQL(QStringLiteral("select * from CXK_QYHJ order by SXH"));
    qy_cxk_qt.setSQL(QStringLiteral("select * from CXK_QYQT"));

    qry_zy_fbfx.setBeforePost(&TDM::qry_zy_fbfxBeforePost);
    qry_zy_qtxm.setBeforePost(&TDM::qry_zy_qtxmBeforePost);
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

void TDM::connectGGDB(const QString& databaseFile)
{
    conGGDB.open(databaseFile, sqlite::Connection::OpenMode::ReadWrite);
}

void TDM::disconnectGGDB()
{
    m_queries.closeQueriesOn(&conGGDB);
    conGGDB.close();
}

void TDM::qry_zy_fbfxBeforePost(QVariantMap& row)
{
    if (!rowKindIsSectionOrItem(sqlite::fieldValue(row, QStringLiteral("SJLB"))))
        throw sqlite::PostRefused(QString::fromUtf8(kWrongRowKind));
}

void TDM::qry_zy_qtxmBeforePost(QVariantMap& row)
{
    sqlite::setFieldValue(row, QStringLiteral("ZHDJ"), sqlite::fieldValue(row, QStringLiteral("HJ")));
}

sqlite::Query* TDM::query(const QString& name)
{
    return m_queries.query(name);
}

std::vector<QString> TDM::queryNames() const
{
    return m_queries.names();
}

} // namespace boq
