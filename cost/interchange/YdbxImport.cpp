#include "cost/interchange/YdbxImport.h"

#include "common/ErrorText.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "cost/interchange/InterfaceReader.h"
#include "cost/interchange/KeptCopy.h"
#include "cost/model/InterfaceFile.h"
#include "cost/model/SectionUnits.h"
#include "cost/model/StandardImport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>
#include <vector>

namespace cost::interchange {

using sqlite::merge::InterfaceMerge;
using sqlite::merge::StagedRow;

namespace {

const QString kHint = QStringLiteral("提示");

// The kind-21 codes whose detail row is found by its code.
const char* const kMeasureCodes[] = {"QDAWF", "AQSCF", "WMSGCSF", "YCWRFZZJF", "QTCSF"};

// What the archive layer says of an archive it could not extract, as the
// package roads say it; empty where it says nothing of its own.
QString archiveFailureText(const ziplayer::ZipResult& r)
{
    if (r.status == ziplayer::ZipStatus::WrongPassword)
        return QStringLiteral("投标文件部份内容已被损害！");
    if (r.status == ziplayer::ZipStatus::FileFailure)
        return QStringLiteral("打开投标文件失败！请查看临时文件是否被占用、或者重新启动电脑！\n[%1]:%2")
            .arg(r.code)
            .arg(r.message);
    return {};
}

QString failureText(const std::exception& e)
{
    return common::failureMessage(QString::fromUtf8(kYdbxFailedText), e);
}

} // namespace

// ---------------------------------------------------------------- policy

namespace {

// The file's remarks of fee details go out empty: an empty remark leaves the
// row's own. Where a text is empty the file says nothing of a NULL the row
// holds. (Macros: the statements below are joined from them.)
#define OWN_REMARK "case when ifnull(:BZ,'')='' then BZ else :BZ end"
#define KEEPS_NULL(c) "case when " c " is null and :" c "='' then null else :" c " end"

// The statements run once per staged row (the tests read their query plans).
const char* const kDetailByName =
    "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and trim(MC)=trim(:MC) limit 2";
const char* const kMeasureByCode =
    "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE where ZYID=:ZYID and FYLB=:FYLB and BZ=:BZ";
const char* const kMeasureByName =
    "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE where ZYID=:ZYID and FYLB=:FYLB and (MC=:MC or MC=:MC2)";
const char* const kDetailByEitherName =
    "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and (MC=:MC or MC=:MC2) limit 2";
// The code and price come along, so they go back out on export. A sum
// without a code of its own goes out with its number as the code: that
// number comes back as the empty code it was.
const char* const kProvisionalUpdate =
    "update ZYFYMXB set JE=:JE,BZ=" OWN_REMARK ",FYBM=case when ifnull(FYBM,'')='' and :FYBM=XH then FYBM else "
    ":FYBM end,DJ=:DJ where ZYID=:ZYID and FYLB=:FYLB and (MC=:MC or MC=:MC2)";
const char* const kDetailByEitherTrimmedName = "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and "
                                               "(trim(MC)=trim(:MC) or trim(MC)=trim(:MC2)) limit 2";
// A material estimate is a price: the row's quantity stays; a specialty
// estimate an amount. After the estimates' assignments (?1 to ?3).
const char* const kMaterialWhere = " where ZYID=?4 and FYLB=?5 and FYBM=?6 and (MC=?7 or MC=?8)";
const char* const kSpecialtyWhere = " where ZYID=?4 and FYLB=?5 and trim(MC)=trim(?6)";
// The day-work item's code comes along.
const char* const kDayWorkUpdate = "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE,BZ=" OWN_REMARK ",FYBM=" KEEPS_NULL(
    "FYBM") " where ZYID=:ZYID and FYLB=:FYLB and trim(MC)=trim(:MC)";
// Its content goes out whole.
const char* const kServiceUpdate = "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE,BZ=" KEEPS_NULL(
    "BZ") " where ZYID=:ZYID and FYLB=:FYLB and trim(MC)=trim(:MC)";
const char* const kDetailByCodeNameUnit = "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and "
                                          "FYBM=:FYBM and MC=:MC and DW=:DW limit 2";
const char* const kDetailUpdate = "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE,BZ=:BZ where ZYID=:ZYID and "
                                  "FYLB=:FYLB and FYBM=:FYBM and MC=:MC and DW=:DW";
const char* const kStagedMaterial =
    "select A.HL,A.YSJ,A.SCJ,A.CJLB,A.PBLB,A.SPLB,A.JGBJ,A.BZ,A.ZGBJ,A.BZ3 from Y_CJHZB A, MLDY B where "
    "A.ZYID=B.DYID and B.LB=3 and A.zycl=1 and B.ID=:DYZYID and trim(A.CJMC)=trim(:CJMC) and "
    "trim(A.GG)=trim(:GG) and trim(A.DW)=trim(:DW) ";
// The resource code comes along: the export finds the resource by it.
const char* const kMaterialRowUpdate =
    "update CJHZB set HL=:HL,YSJ=:YSJ,SCJ=:SCJ,CJLB=:CJLB,PBLB=:PBLB,SPLB=:SPLB,JGBJ=:JGBJ,BZ=:BZ,ZGBJ=:ZGBJ,"
    "BZ3=:BZ3 where zycl=1 and ZYID=:ZYID and trim(CJMC)=trim(:CJMC) and trim(GG)=trim(:GG) and "
    "trim(DW)=trim(:DW) ";
const char* const kOtherItem = "select 1 from QTXMQD where ZYID=:ZYID and XMMC=:XMMC and FYLB=:FYLB limit 2";
const char* const kOtherItemUpdate = "update QTXMQD set JLDW=" KEEPS_NULL("JLDW") ",JSS=" KEEPS_NULL(
    "JSS") ",SL=:SL,ZHDJ=:ZHDJ,HJ=:HJ where ZYID=:ZYID and XMMC=:XMMC and FYLB=:FYLB ";
#undef OWN_REMARK
#undef KEEPS_NULL

QString sql(const char* text)
{
    return QString::fromLatin1(text);
}

QString materialUpdate()
{
    return QStringLiteral("update ZYFYMXB set ")
           + sqlite::merge::materialEstimateSet(QStringLiteral("case when ifnull(?2,'')='' then BZ else ?2 end"))
           + sql(kMaterialWhere);
}

QString specialtyUpdate()
{
    return QStringLiteral("update ZYFYMXB set ") + sqlite::merge::specialtyEstimateSet() + sql(kSpecialtyWhere);
}

// The columns the readers stage, of the tables the merge fills again.
const char* const kBillCarried = "ZYID,XH,SJLB,XMBM,DEBH,XMMC,JLDW,GCSL,JSGZ,QDZHDJ,DEZHDJ,HJ,QDRGF,QDCLF,QDJXF,"
                                 "QDGLF,QDLR,DERGF,DECLF,DEJXF,DEGLF,DELR,RGC,CLC,JXC,ZHGR,WJJC,SBF,HSS,BZ,XMTZ,ZGJ,"
                                 "BZ3,BZ4";
const char* const kContentCarried = "ZMID,XH,CJBH,CJMC,GG,DW,HL,YSJ,SCJ,CJLB,PBLB,SPLB,BZ,ZGBJ,BZ3";

} // namespace

QStringList YdbxMergePolicy::perRowStatements()
{
    QStringList out{materialUpdate(), specialtyUpdate()};
    for (const char* s : {kDetailByName, kMeasureByCode, kMeasureByName, kDetailByEitherName, kProvisionalUpdate,
                          kDetailByEitherTrimmedName, kDayWorkUpdate,
                          kServiceUpdate, kDetailByCodeNameUnit, kDetailUpdate, kStagedMaterial, kMaterialRowUpdate,
                          kOtherItem, kOtherItemUpdate})
        out << sql(s);
    return out;
}

void YdbxMergePolicy::unitRow(InterfaceMerge&, const StagedRow&, qint64)
{
    // The readers fill none of the unit's amounts: the project's stay.
}

void YdbxMergePolicy::feeSummaryByName(InterfaceMerge& merge, const StagedRow& fee, qint64 unit)
{
    if (!fee.text("FYMC").trimmed().isEmpty())
        merge.updateFeeByName(fee, unit);
}

void YdbxMergePolicy::feeDetail(InterfaceMerge& merge, const StagedRow& d, qint64 unit)
{
    const int kind = d.integer("FYLB");
    const QString name = d.text("MC");
    const QString variant = velCommon::ToHalfWidth(name);
    const QVariant sl = d.value("SL"), dj = d.value("DJ"), je = d.value("JE"), bz = d.value("BZ"),
                   code = d.value("FYBM");
    const auto byTrimmedName = [&] { return merge.exactlyOne(sql(kDetailByName), {unit, kind, name}); };
    switch (kind) {
    case 21: {
        const QString marker = d.text("BZ").trimmed();
        for (const char* c : kMeasureCodes)
            if (marker == QLatin1String(c)) {
                merge.execute(sql(kMeasureByCode), {sl, dj, je, unit, kind, bz});
                return;
            }
        if (byTrimmedName())
            merge.execute(sql(kMeasureByName), {sl, dj, je, unit, kind, variant, name});
        return;
    }
    case 31:
        if (merge.exactlyOne(sql(kDetailByEitherName), {unit, kind, variant, name}))
            merge.execute(sql(kProvisionalUpdate), {je, bz, code, dj, unit, kind, variant, name});
        return;
    case 321:
        if (merge.exactlyOne(sql(kDetailByEitherTrimmedName), {unit, kind, variant, name}))
            merge.execute(materialUpdate(), {dj, bz, je, unit, kind, code, variant, name});
        return;
    case 322:
        if (byTrimmedName())
            merge.execute(specialtyUpdate(), {sl, dj, je, unit, kind, name});
        return;
    case 331:
    case 332:
    case 333:
        if (!name.isEmpty() && byTrimmedName())
            merge.execute(sql(kDayWorkUpdate), {sl, dj, je, bz, code, unit, kind, name});
        return;
    case 34:
        if (byTrimmedName())
            merge.execute(sql(kServiceUpdate), {sl, dj, je, bz, unit, kind, name});
        return;
    default:
        if (merge.exactlyOne(sql(kDetailByCodeNameUnit), {unit, kind, code, name, d.value("DW")}))
            merge.execute(sql(kDetailUpdate), {sl, dj, je, bz, unit, kind, code, name, d.value("DW")});
    }
}

void YdbxMergePolicy::resourceSummary(InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    const int total = merge.count(QStringLiteral("select count(*) RECCOUNT from CJHZB where zycl=1"));
    merge.progress().caption(QStringLiteral("主要材料:"));
    // Read first: the loop writes the table it walks.
    struct Material {
        QVariant unit, name, spec, measure;
    };
    std::vector<Material> materials;
    sqlite::merge::forEachRow(
        db, QStringLiteral("select ZYID,CJMC,GG,DW from CJHZB where zycl=1 order by zyid, cast(xh as integer), xh"),
        {}, [&](const StagedRow& r, int) {
            materials.push_back({r.value("ZYID"), r.value("CJMC"), r.value("GG"), r.value("DW")});
        });
    sqlite::Statement staged = db.prepare(sql(kStagedMaterial));
    sqlite::Statement update = db.prepare(sql(kMaterialRowUpdate));
    int n = 0;
    for (const Material& m : materials) {
        ++n;
        merge.progress().row(n, total, n % 99 == 0);
        staged.reset();
        staged.bind(1, m.unit).bind(2, m.name).bind(3, m.spec).bind(4, m.measure);
        if (!staged.step())
            continue;
        QVariantList values;
        for (int i = 0; i < 10; ++i)
            values << staged.value(i);
        if (staged.step())
            continue;
        values << m.unit << m.name << m.spec << m.measure;
        update.reset();
        update.bindAll(values);
        update.run();
    }
}

void YdbxMergePolicy::otherItems(InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    const QString from = QStringLiteral(" from Y_QTXMQD A, MLDY ML where A.BJ not in (2,3,4) and A.ZYID=ML.DYID and "
                                        "ML.LB=3");
    const int total = merge.count(QStringLiteral("select count(*) RECCOUNT") + from);
    merge.progress().caption(QStringLiteral("其他项目清单:"));
    db.execute(QStringLiteral("delete from QTXMQD where BJBZ is null or BJBZ=0"));
    // The unit through MLDY, as everywhere else.
    sqlite::merge::forEachRow(db, QStringLiteral("select A.*,ML.ID DYZYID") + from, {}, [&](const StagedRow& q, int n) {
        merge.progress().row(n, total, true);
        const QVariant unit = q.value("DYZYID"), name = q.value("XMMC"), kind = q.value("FYLB");
        if (merge.exactlyOne(sql(kOtherItem), {unit, name, kind}))
            merge.execute(sql(kOtherItemUpdate), {q.value("JLDW"), q.value("JSS"), q.value("SL"), q.value("ZHDJ"),
                                                  q.value("HJ"), unit, name, kind});
    });
}

QStringList YdbxMergePolicy::carriedColumns(const QString& table) const
{
    if (table.compare(QLatin1String("FBFXQD"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(kBillCarried).split(QLatin1Char(','));
    if (table.compare(QLatin1String("HLB"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(kContentCarried).split(QLatin1Char(','));
    return {};
}

QString YdbxMergePolicy::singlesWithTotal() const
{
    return QStringLiteral("XM.XMID<>%1").arg(kSectionUnitsXmid);
}

QString YdbxMergePolicy::billOrder() const
{
    return QStringLiteral("zmid");
}

namespace {

// Each content row of the working tables by what names it across a merge,
// which gives the bill rows and contents new keys: the unit, its bill row's
// kind, code and norm code, its own resource code and, among contents alike
// in all of these, its place (by bill row, number and key).
const char* const kContentIdentity =
    "select H.HLID, F.ZYID K1, F.SJLB K2, ifnull(F.XMBM,'') K3, ifnull(F.DEBH,'') K4, ifnull(H.CJBH,'') K5, "
    "row_number() over (partition by F.ZYID, F.SJLB, ifnull(F.XMBM,''), ifnull(F.DEBH,''), ifnull(H.CJBH,'') "
    "order by F.ZMID, H.XH, H.HLID) K6 from ZT_HLB H join ZT_FBFXQD F on F.ZMID=H.ZMID";

} // namespace

void YdbxMergePolicy::billRows(InterfaceMerge& merge)
{
    // The contents and their details as they stand, each with its content's
    // identity, before the bill and its contents are filled again.
    merge.db().executeScript(
        QStringLiteral("DROP TABLE IF EXISTS temp.ydbx_contents; DROP TABLE IF EXISTS temp.ydbx_details; "
                       "CREATE TEMP TABLE ydbx_contents AS SELECT H.*, I.K1, I.K2, I.K3, I.K4, I.K5, I.K6 FROM ZT_HLB H "
                       "JOIN (%1) I ON I.HLID=H.HLID; "
                       "CREATE INDEX temp.ydbx_contents_key ON ydbx_contents(K1,K2,K3,K4,K5,K6); "
                       "CREATE INDEX temp.ydbx_contents_hlid ON ydbx_contents(HLID); "
                       "CREATE TEMP TABLE ydbx_details AS SELECT M.*, C.K1, C.K2, C.K3, C.K4, C.K5, C.K6 FROM ZT_MXB M "
                       "JOIN temp.ydbx_contents C ON C.HLID=M.HLID;")
            .arg(QString::fromLatin1(kContentIdentity)));
    merge.billRows();
}

void YdbxMergePolicy::contentDetails(InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    merge.progress().caption(QStringLiteral("明细表:"));
    merge.progress().row(1, 1, true);
    const QString same = QStringLiteral("I.K1 IS D.K1 AND I.K2 IS D.K2 AND I.K3=D.K3 AND I.K4=D.K4 AND I.K5=D.K5 AND "
                                        "I.K6=D.K6");
    db.executeScript(QStringLiteral("DROP TABLE IF EXISTS temp.ydbx_after; CREATE TEMP TABLE ydbx_after AS %1;")
                         .arg(QString::fromLatin1(kContentIdentity)));
    // A content that came back under another key keeps what the file does
    // not carry of it (under its own key the merge kept it already).
    const QStringList carried = carriedColumns(QStringLiteral("HLB"));
    QStringList keep;
    for (const QString& c : sqlite::merge::tableColumns(db, QStringLiteral("ZT_HLB")))
        if (c.compare(QLatin1String("HLID"), Qt::CaseInsensitive) != 0 && !carried.contains(c, Qt::CaseInsensitive))
            keep << QStringLiteral("%1=D.%1").arg(c);
    if (!keep.isEmpty())
        db.execute(QStringLiteral("UPDATE ZT_HLB SET %1 FROM temp.ydbx_after I JOIN temp.ydbx_contents D ON %2 WHERE "
                                  "ZT_HLB.HLID=I.HLID AND I.HLID<>D.HLID")
                       .arg(keep.join(QLatin1Char(',')), same));
    // Its details follow it to its key.
    db.execute(QStringLiteral("DELETE FROM ZT_MXB"));
    if (db.scalar(QStringLiteral("select 1 from temp.ydbx_details limit 1")).isValid()) {
        QStringList columns, values;
        for (const QString& c : sqlite::merge::tableColumns(db, QStringLiteral("ZT_MXB"))) {
            columns << c;
            values << (c.compare(QLatin1String("HLID"), Qt::CaseInsensitive) == 0 ? QStringLiteral("I.HLID")
                                                                                 : QStringLiteral("D.") + c);
        }
        db.execute(QStringLiteral("CREATE INDEX temp.ydbx_after_key ON ydbx_after(K1,K2,K3,K4,K5,K6)"));
        db.execute(QStringLiteral("INSERT INTO ZT_MXB(%1) SELECT %2 FROM temp.ydbx_details D JOIN temp.ydbx_after I ON "
                                  "%3 ORDER BY D.ID")
                       .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')), same));
    }
    db.executeScript(
        QStringLiteral("DROP TABLE temp.ydbx_contents; DROP TABLE temp.ydbx_details; DROP TABLE temp.ydbx_after;"));
}

void YdbxMergePolicy::otherInformation(InterfaceMerge& merge)
{
    merge.progress().caption(QStringLiteral("其他信息:"));
    merge.progress().pump();
    merge.progress().caption(QStringLiteral("项目特征:"));
    merge.progress().pump();
}

// ---------------------------------------------------------------- the import

YdbxImport::YdbxImport(sqlite::Connection& db, platform::Prompter& prompter, sqlite::merge::MergeProgress& progress)
    : now([] { return QDateTime::currentDateTime(); }), FDb(db), FPrompter(prompter), FProgress(progress)
{
}

YdbxOutcome YdbxImport::run(const QString& workDir, const QString& previousKept)
{
    if (!FDb.isOpen())
        return {};
    const QString file = FPrompter.chooseOpenFile(QString(), QString(), QString::fromUtf8(kYdbxFilter));
    if (file.isEmpty())
        return {};
    return runFile(file, workDir, previousKept);
}

YdbxOutcome YdbxImport::runFile(const QString& file, const QString& workDir, const QString& previousKept)
{
    YdbxOutcome outcome;
    if (!FDb.isOpen())
        return outcome;

    // The new copy takes a new name; the previous one stays until the merge
    // is committed. Every way out but success removes the new copy and the
    // extraction folder.
    KeptCopy kept(workDir, velCommon::NewGuidStr() + QStringLiteral(".YDBX"), previousKept,
                  [this] { FProgress.hide(); });
    const QString keptPath = kept.path();
    QString folder;
    struct Extracted {
        const QString& folder;
        ~Extracted()
        {
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        }
    } extracted{folder};

    QString error;
    if (!platform::replaceFileWithCopy(file, keptPath, &error)) {
        LogInfo(QStringLiteral("ydbx import copy: ") + error);
        FPrompter.message(QString::fromUtf8(kYdbxConnectFailedText), kHint);
        return outcome;
    }
    const interfacefile::Extraction x = interfacefile::extractInterfaceFile(keptPath, tempRoot);
    if (x.status == interfacefile::ExtractStatus::Damaged) {
        LogInfo(QStringLiteral("ydbx import extraction: ") + x.zip.message);
        const QString archive = archiveFailureText(x.zip);
        if (!archive.isEmpty())
            FPrompter.message(archive, kHint);
        FPrompter.message(QString::fromUtf8(kYdbxDamagedText), QStringLiteral("错误"), platform::Prompter::Icon::Error);
        return outcome;
    }
    if (x.status == interfacefile::ExtractStatus::MissingProjects) {
        FPrompter.message(QString::fromUtf8(interfacefile::kMissingProjectsText), kHint);
        return outcome;
    }
    folder = x.folder;

    const auto fail = [&](const QString& message) {
        FProgress.hide();
        FPrompter.message(message, kHint);
    };
    // Staging: what the readers stage is kept, as the staging tables keep
    // the last import's rows.
    try {
        FProgress.line1 = QStringLiteral("正在导入数据，请稍等...");
        FProgress.line1Visible = true;
        FProgress.line2Visible = false;
        FProgress.bar1.visible = false;
        FProgress.bar2.visible = false;
        FProgress.pane1.clear();
        FProgress.pane2.clear();
        FProgress.show();
        sqlite::Transaction staging(FDb, sqlite::Transaction::Mode::Immediate);
        FDb.executeScript(QStringLiteral(
            "delete from Y_BDXX; delete from Y_XMXX; delete from Y_ZYXX; delete from Y_ZYFYB; delete from Y_ZYFYMXB; "
            "delete from Y_FBFXQD; delete from Y_HLB; delete from Y_MXB; delete from Y_CJHZB; delete from Y_QTXMQD; "
            "delete from Y_QTXX; delete from Y_XMTZB;"));
        TInterfaceReader reader(FDb, FPrompter);
        reader.now = now;
        reader.pump = [this] {
            FProgress.pump();
            if (pump)
                pump();
        };
        reader.gHlbXh = 0;
        const auto project = ConstructionProject::LoadConstructionProject(
            QDir(folder).filePath(QString::fromLatin1(interfacefile::kProjectsFile)));
        // A works tree the readers refuse (nested single projects) has had
        // its message; the import goes on to the mapping with what was
        // staged before it.
        reader.bd_SaveConsProg(project, folder);
        staging.commit();
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("ydbx import: ") + QString::fromUtf8(e.what()));
        fail(failureText(e));
        return outcome;
    } catch (...) {
        fail(QString::fromUtf8(kYdbxFailedText));
        return outcome;
    }

    // From the catalogue rows to the end of the merge one transaction: a
    // cancelled or refused mapping or a failed merge leaves MLDY and the
    // project's tables as they were. The dialog works inside it.
    YdbxMergePolicy policy;
    MappedMerge merge(FDb, FPrompter, FProgress, policy, "ydbx", kYdbxFailedText);
    merge.pump = pump;
    merge.showMapping = showMapping;
    merge.mergeFault = mergeFault;
    if (!merge.run())
        return outcome;

    outcome.imported = true;
    outcome.keptName = kept.keep();
    return outcome;
}

} // namespace cost::interchange
