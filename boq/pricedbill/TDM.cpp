/*
 * Sets the SQL of the unit-project and credit-library queries, points the credit-library
 * connection at its file and derives one price as a row is posted. The constructor opens no
 * connection, so connectGGDB has to run before a credit-library query can return rows. The row
 * hook is static and works only on the row map it is given.
 */
#include "boq/pricedbill/TDM.h"

#include "common/sqlite/ProjectSchema.h"

namespace boq {

namespace {
// XH of these tables holds number texts: "2" before "10".
QString byNumber()
{
    return QStringLiteral(" order by ") + sqlite::codeOrder(QStringLiteral("XH"));
}

QString feeDetails(const char* kinds)
{
    // The kinds go unquoted into the in-list, so the argument must be a comma-separated list of
    // numbers: "331,332,333" brings three kinds into one result, ordered by XH across them.
    return QStringLiteral("select ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ from ZYFYMXB where FYLB in (%1)")
               .arg(QLatin1String(kinds))
        + byNumber();
}

} // namespace

TDM::TDM()
{
    addQueries({&qry_ggdb1, &qry_ggdb2, &qy_cxk_zzxx, &qy_cxk_qyyj, &qy_cxk_qyhj, &qy_cxk_qt, &qy_cxk_fj});

    qry_zy_xx.setSQL(QStringLiteral("select * from ZYFYB"));
    qry_zy_fbfx.setSQL(QStringLiteral("select * from FBFXQD where SJLB in (1,2)") + byNumber());
    qry_zy_djcs.setSQL(QStringLiteral("select * from FBFXQD where SJLB in (1,2)") + byNumber());
    qry_zy_fbfxh.setSQL(QStringLiteral("select * from HLB"));
    qry_zy_djcsh.setSQL(QStringLiteral("select * from HLB"));
    qry_zy_zjcs.setSQL(feeDetails("21"));
    qry_zy_zlje.setSQL(feeDetails("31"));
    qry_zy_clzg.setSQL(feeDetails("321"));
    qry_zy_zygczg.setSQL(feeDetails("322"));
    qry_zy_jrg.setSQL(feeDetails("331,332,333"));
    qry_zy_fwf.setSQL(feeDetails("34"));
    qry_zy_qtxm.setSQL(QStringLiteral("select * from QTXMQD order by XH"));
    qry_zy_rcj.setSQL(QStringLiteral("select ZYID,XH,CJBH,CJMC,GG,HL,DW,SCJ,CJLB,ZYCL from CJHZB where ZYCL=1")
                      + byNumber());

    qy_cxk_zzxx.setSQL(QStringLiteral("select * from CXK_ZZXX order by SXH"));
    qy_cxk_qyyj.setSQL(QStringLiteral("select * from CXK_QYYJ order by SXH"));
    qy_cxk_qyhj.setSQL(QStringLiteral("select * from CXK_QYHJ order by SXH"));
    qy_cxk_qt.setSQL(QStringLiteral("select * from CXK_QYQT"));

    qry_zy_qtxm.setBeforePost(&TDM::qry_zy_qtxmBeforePost);
}

void TDM::connectGGDB(const QString& databaseFile)
{
    conGGDB.open(databaseFile, sqlite::Connection::OpenMode::ReadWrite);
}

void TDM::disconnectGGDB()
{
    // Queries close first because SQLite does not finish closing a connection that still has open
    // statements.
    closeQueriesOn(&conGGDB);
    conGGDB.close();
}

void TDM::qry_zy_qtxmBeforePost(QVariantMap& row)
{
    // A ZHDJ already in the row is overwritten: HJ 500 is stored with ZHDJ 500.
    sqlite::setFieldValue(row, QStringLiteral("ZHDJ"), sqlite::fieldValue(row, QStringLiteral("HJ")));
}

} // namespace boq
