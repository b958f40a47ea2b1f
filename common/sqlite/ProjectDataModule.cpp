/*
 * Sets up the queries shared by the data modules and manages the project database they run on. The
 * constructor registers each query and gives some of them fixed statements while conSDB is still
 * closed. connectSDB then opens the file and brings its schema and indexes up to date before any
 * caller reads from it, and disconnectSDB undoes this in reverse. The value lists are plain SQL
 * text, so grids can read them like tables.
 */
#include "common/sqlite/ProjectDataModule.h"

#include "common/sqlite/ProjectSchema.h"

namespace sqlite {

namespace lists {

QString hlbCjlbSql()
{
    // SQLite names the columns of a bare VALUES list column1, column2 and so on, hence the
    // aliases.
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
    // lb is text because it holds codes such as '2.1'; xh carries the order, which puts code '0'
    // last.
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
    // The numbers differ from those in hlbCjlbSql: 2 is 材料 here but 配合比 there, so the lists can't
    // be swapped.
    return QStringLiteral("select column1 as lb, column2 as mc from (values "
                          "(1,'人工'),(2,'材料'),(3,'机械'),(4,'主材'),(5,'设备'),(6,'其他'))");
}

QString mldyPickListSql()
{
    // The prefix in DYBZ keeps equal keys of the three tables apart: key 5 gives BD5, XM5 or ZY5.
    // The first row is a blank choice with key -1.
    return QStringLiteral("select 0 as LB, -1 as DYID, '' as MC, '' as DYBZ "
                          "union all select 1, ID, BDMC, 'BD'||ID from Y_BDXX "
                          "union all select 2, XMID, XMMC, 'XM'||XMID from Y_XMXX "
                          "union all select 3, ZYID, ZYMC, 'ZY'||ZYID from Y_ZYXX");
}

} // namespace lists

namespace {

// A row kind as the grids hand it over: null counts as no kind, text must
// be a number.
bool rowKindIsSectionOrItem(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    bool ok = false;
    const double kind = v.toString().trimmed().toDouble(&ok);
    // Compared as a number, so "2.0" and " 1 " pass, while "1.5" and empty text fail.
    return ok && (kind == 1.0 || kind == 2.0);
}

} // namespace

ProjectDataModule::ProjectDataModule()
{
    m_queries.add({&qry_ggcx, &qry_ggcx2, &qry_ggcx3, &ydb_ggcx, &qry_bdxx, &qry_xmxx, &qry_zyxx,
                   &qry_fbfxqd, &qry_hlb, &qry_mxb, &qry_cjhzb, &qry_qtxmqd, &qry_zyfyb, &qry_zyfymxb,
                   &qry_qtxx, &qry_zy_xx, &qry_zy_fbfx, &qry_zy_fbfxh, &qry_zy_djcs, &qry_zy_djcsh,
                   &qry_zy_zjcs, &qry_zy_qtxm, &qry_zy_zlje, &qry_zy_clzg, &qry_zy_zygczg, &qry_zy_jrg,
                   &qry_zy_fwf, &qry_zy_rcj, &qry_bd_zbsm, &qry_bd_hz, &qry_xm_dxgcfhz, &qry_zy_hlbCjlb,
                   &qry_zy_hlbPblb, &qry_jyjg, &qry_mldy_t, &qry_mldy_2, &frQuery, &frQuery_QD,
                   &frQuery_DE, &frQuery_CL, &zyxxQuery});

    qry_bd_zbsm.setSQL(QStringLiteral("select * from QTXX"));
    qry_bd_hz.setSQL(QStringLiteral("select * from GCXMBJHZB"));
    qry_xm_dxgcfhz.setSQL(QStringLiteral("select * from DXGCBJHZB order by LB,XMID"));
    qry_zy_hlbCjlb.setSQL(lists::hlbCjlbSql());
    qry_zy_hlbPblb.setSQL(lists::hlbPblbSql());
    // ROWID is named because * leaves out SQLite's implicit row key.
    qry_jyjg.setSQL(QStringLiteral("select ROWID,* from JYJG"));
    qry_mldy_t.setSQL(QStringLiteral("select * from MLDY"));
    qry_mldy_2.setSQL(lists::mldyPickListSql());

    qry_zy_fbfx.setBeforePost(&ProjectDataModule::qry_zy_fbfxBeforePost);
}

void ProjectDataModule::connectSDB(const QString& databaseFile)
{
    // The program's windows and imports use it from the main thread only.
    conSDB.open(databaseFile, Connection::OpenMode::ReadWrite, Connection::Threading::OneThread);
    try {
        // The upgrade may drop and recreate tables, so the lookup indexes are checked afterwards,
        // against the final tables.
        upgradeProjectDatabase(conSDB);
        ensureLookupIndexes(conSDB);
    } catch (...) {
        conSDB.close();
        throw;
    }
}

void ProjectDataModule::disconnectSDB()
{
    // SQLite can't fully close a database while statements on it are unfinalized, so the queries
    // go first.
    m_queries.closeQueriesOn(&conSDB);
    conSDB.close();
}

void ProjectDataModule::qry_zy_fbfxBeforePost(QVariantMap& row)
{
    if (!rowKindIsSectionOrItem(fieldValue(row, QStringLiteral("SJLB"))))
        throw PostRefused(QString::fromUtf8(kWrongRowKind));
}

Query* ProjectDataModule::query(const QString& name)
{
    return m_queries.query(name);
}

std::vector<QString> ProjectDataModule::queryNames() const
{
    return m_queries.names();
}

} // namespace sqlite
