/*
 * Produces one of three package files (control price, bid list or tender list) from the open
 * project database. run() is the entry: it turns away a call while gBusy is set, passes the check
 * gate, then goes through runPriced or runTender, which both end in writeDocumentsAndPack and
 * pack. The files are gathered in gExportDir while the manifest object records them, and pack zips
 * them into FTarget. The export folder therefore has to be emptied before documents are written,
 * and FTarget chosen before packing. Refusals show their own message and return an Outcome, while
 * exceptions from either path are turned into one failure message in run().
 */
#include "cost/shell/DeliverablePipeline.h"
#include "common/ErrorText.h"

#include "common/sqlite/ProjectSchema.h"

#include "common/PackagePassword.h"
#include "common/ProgressState.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "cost/model/PackageDocuments.h"
#include "cost/model/StandardImport.h"
#include "cost/shell/TDM.h"
#include "cost/shell/WorkbenchUtils.h"
#include "cost/shell/checks/ProjectChecks.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "suite_version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace cost {

// What differs between the kinds in wording and checks. checks and families are parallel lists,
// read with the same index in checkGate, so they need equal lengths.
struct TDeliverablePipeline::Texts {
    QString waitText;
    QStringList checks;      // the checks in order
    QStringList families;    // the family of each check
    bool twoStage;           // else any finding blocks
    QString filter;
    QString extension;
    QString sectionRefused;
    bool sectionPlain;       // a plain message without caption
    QString databaseMissing;
    QString countFailed;
    QString success;
    QString exception;
};

namespace {

const QString kHint = QStringLiteral("提示");

// A failure that the documents' writer reported with its class, shown as
// the exception it stands for.
struct ReportedFailure {
    // The struct does not derive from std::exception, so run() needs a handler of its own for it.
    QString type;
    QString message;
};

// Clears gBusy and hides the progress window on every way out.
struct RunGuard {
    bool& busy;
    common::ProgressState& progress;
    RunGuard(bool& b, common::ProgressState& p) : busy(b), progress(p) { busy = true; }
    ~RunGuard()
    {
        busy = false;
        progress.hide();
    }
};

// An empty folder or name gives an empty path. Plain joining would turn an empty folder into a
// path at the root and an empty name into the folder itself.
QString inFolder(const QString& folder, const QString& name)
{
    return name.isEmpty() || folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

// The suffix keeps its dot and is taken from the file name alone, so dots in folder names do not
// count: "a.b/job.v2.db" gives ".db" and "a.b/job" gives an empty string.
QString dottedSuffix(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool hasRow(sqlite::Connection& db, const QString& sql)
{
    sqlite::Statement st = db.prepare(sql);
    return st.step();
}

// Column names of a table in one schema of the connection, upper case.
QStringList columnsOf(sqlite::Connection& db, const QString& schema, const QString& table)
{
    QStringList cols;
    sqlite::Statement st = db.prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, table));
    // Column 1 of table_info is the column's name. Upper case lets it match the lists in
    // tenderCopies() however the schema spells it, and a table that does not exist yields an empty
    // list.
    while (st.step())
        cols << st.text(1).toUpper();
    return cols;
}

} // namespace

TDeliverablePipeline::TDeliverablePipeline(DeliverableKind kind, TWorkbenchGlobals& globals, TDM& dm,
                                           platform::Prompter& prompter, common::ProgressState& progress)
    : FKind(kind), G(globals), FDM(dm), FPrompter(prompter), FProgress(progress)
{
}

const TDeliverablePipeline::Texts& TDeliverablePipeline::texts() const
{
    // The blocks are filled by position, so a field added to or moved in Texts has to be added or
    // moved in all three.
    static const Texts control{
        QStringLiteral("正在校验控制价文件数据，清稍等..."),
        {QStringLiteral("ZT_KZJ_GFXJY"), QStringLiteral("ZT_KZJ_SJXJY")},
        {QStringLiteral("规范性检查"), QStringLiteral("算数性检查")},
        true,
        QStringLiteral("控制价文件|*.kzj"),
        QStringLiteral(".kzj"),
        QStringLiteral("标段信息有误不能导出控制价文件！"),
        false,
        QStringLiteral("生成控制价文件出错！缺少数据库文件！"),
        QStringLiteral("生成控制价文件出错！"),
        QStringLiteral("成功生成控制价文件！"),
        QStringLiteral("生成控制价文件异常！"),
    };
    static const Texts bid{
        QStringLiteral("正在校验清单投标文件数据，清稍等..."),
        {QStringLiteral("ZT_TBWJ_GFXJY"), QStringLiteral("ZT_TBWJ_SJXJY")},
        {QStringLiteral("规范性检查"), QStringLiteral("算数性检查")},
        true,
        QStringLiteral("投标清单文件|*.tbqdwj"),
        QStringLiteral(".tbqdwj"),
        QStringLiteral("标段信息有误不能导出投标清单文件！"),
        false,
        QStringLiteral("生成投标清单文件出错！缺少数据库文件！"),
        QStringLiteral("生成投标清单文件出错！"),
        QStringLiteral("成功生成投标清单文件！"),
        QStringLiteral("生成投标清单文件异常！"),
    };
    // The tender kind has one check in which a finding of either severity blocks. Its
    // databaseMissing text is empty because that message belongs to the branch for the priced
    // kinds.
    static const Texts tender{
        QStringLiteral("正在校验文件数据，清稍等..."),
        {QStringLiteral("ZT_ZBWJ_ZB_GFXJY")},
        {QStringLiteral("规范性检查")},
        false,
        QStringLiteral("招标清单文件|*.zbqdwj"),
        QStringLiteral(".zbqdwj"),
        QStringLiteral("标段信息有误不能导出招标文件！"),
        true,
        QString(),
        QStringLiteral("生成招标清单文件出错！"),
        QStringLiteral("成功生成招标清单文件！"),
        QStringLiteral("生成招标清单文件异常！"),
    };
    switch (FKind) {
    case DeliverableKind::Bid: return bid;
    case DeliverableKind::Tender: return tender;
    case DeliverableKind::ControlPrice: break;
    }
    return control;
}

PackageWriterKind TDeliverablePipeline::writerKind() const
{
    switch (FKind) {
    case DeliverableKind::Bid: return PackageWriterKind::BidList;
    case DeliverableKind::Tender: return PackageWriterKind::TenderList;
    case DeliverableKind::ControlPrice: break;
    }
    return PackageWriterKind::ControlPrice;
}

const QStringList& TDeliverablePipeline::snapshotTables()
{
    return sqlite::projectTableSuffixes();
}

QString TDeliverablePipeline::withExtension(const QString& file, const QString& extension)
{
    // A dot counts just after the last slash: "/a.b/bid" becomes "/a.b/bid.kzj", while
    // "/a/bid.zip" becomes "/a/bid.kzj". With neither character both positions are -1 and the name
    // is kept whole.
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? file.left(dot) : file) + extension;
}

QString TDeliverablePipeline::guid()
{
    return nextGuid(newGuid);
}

void TDeliverablePipeline::pump()
{
    if (hooks.pump)
        hooks.pump();
}

// ------------------------------------------------------------ check gate

bool TDeliverablePipeline::checkGate()
{
    // The checks run in order and the first one that blocks ends the gate. Findings are read back
    // from the table jyjg right after each check, before the next one starts.
    const Texts& t = texts();
    sqlite::Connection& db = FDM.conSDB;
    // The last return takes the tender check and also a name that none of the lines above knows,
    // so a new check in Texts needs a line of its own here.
    const auto run = [&](const QString& name) -> sqlite::CheckOutcome {
        if (hooks.runCheck)
            return hooks.runCheck(name);
        ProjectChecks checks(db, FPrompter);
        if (name == QLatin1String("ZT_KZJ_GFXJY")) return checks.ZT_KZJ_GFXJY();
        if (name == QLatin1String("ZT_KZJ_SJXJY")) return checks.ZT_KZJ_SJXJY();
        if (name == QLatin1String("ZT_TBWJ_GFXJY")) return checks.ZT_TBWJ_GFXJY();
        if (name == QLatin1String("ZT_TBWJ_SJXJY")) return checks.ZT_TBWJ_SJXJY();
        return checks.ZT_ZBWJ_ZB_GFXJY();
    };
    // Without a window to show the findings in, the answer is false, which makes warnings stop the
    // run too.
    const auto show = [&](const QString& caption, const QString& emptyText, int buttons, const QString& sql) {
        return hooks.showCheckResults ? hooks.showCheckResults(caption, emptyText, buttons, sql) : false;
    };
    for (int i = 0; i < t.checks.size(); ++i) {
        sqlite::CheckOutcome outcome;
        {
            // The wait window goes whatever the check does.
            const bool first = i == 0;
            // The wait window belongs to the first check alone. The scope closes before the
            // findings are looked at, so the window is gone when a result window opens.
            struct Wait {
                const Hooks& h;
                bool on;
                ~Wait() { if (on && h.hideWait) h.hideWait(); }
            } wait{hooks, first};
            if (first && hooks.showWait)
                hooks.showWait(t.waitText);
            outcome = run(t.checks.at(i));
        }
        // A check that failed has said so; its empty table is no pass.
        if (!outcome.ran)
            return false;
        const QString family = t.families.at(i);
        // With one stage the result window just informs: its answer is ignored and the run stops.
        if (!t.twoStage) {
            if (!hasRow(db, QStringLiteral("select * from jyjg")))
                continue;
            show(QStringLiteral("规范性检查"), QStringLiteral("通过规范性检查"), 0, QStringLiteral("select * from jyjg"));
            return false;
        }
        // Rows with CWLB other than 0 are errors and block at once; what remains are warnings,
        // which the user may accept. Findings with CWLB 0, 0 and 1 show the single error and stop,
        // while 0 and 0 show both rows and go on if the answer is true.
        const QString errors = QStringLiteral("select * from jyjg where CWLB<>0");
        if (hasRow(db, errors)) {
            show(family + QStringLiteral("有误不能导出"), QStringLiteral("通过") + family, 0, errors);
            return false;
        }
        if (hasRow(db, QStringLiteral("select * from jyjg"))
            && !show(family + QStringLiteral("有警告信息"), QStringLiteral("通过") + family, 1,
                     QStringLiteral("select * from jyjg")))
            return false;
    }
    return true;
}

// ------------------------------------------------------------ the steps

bool TDeliverablePipeline::chooseOutput()
{
    const Texts& t = texts();
    // A bid path set beforehand skips the dialog and also the question about replacing an existing
    // file.
    if (FKind == DeliverableKind::Bid && !G.gParamOutTbwj.isEmpty()) {
        FTarget = withExtension(G.gParamOutTbwj, t.extension);
        return true;
    }
    const QString chosen = FPrompter.chooseSaveFile(QString(), QString(), t.filter);
    if (chosen.trimmed().isEmpty())
        return false;
    // The extension is settled before the existence test, so the question is about the file that
    // will really be written: choosing "x.zip" for a control price tests "x.kzj".
    const QString target = withExtension(chosen, t.extension);
    // Yes is consent only: the old file goes when the new one takes its place.
    if (QFileInfo::exists(target)
        && !FPrompter.ask(QStringLiteral("文件已经存在，是否替换？"), QStringLiteral("提示信息")))
        return false;
    FTarget = target;
    return true;
}

void TDeliverablePipeline::emptyExportDir()
{
    // Stops before the tree delete can be called with an empty path.
    if (G.gExportDir.isEmpty())
        throw std::runtime_error("export folder not set");
    // The tree delete removes a link in the folder's place, never what it names.
    velCommon::DeleteDirTree(G.gExportDir);
    pump();
    if (!QDir().mkpath(G.gExportDir))
        throw std::runtime_error("cannot make " + G.gExportDir.toStdString());
}

void TDeliverablePipeline::showProgress()
{
    // The lines and bars are switched on again because writeBidReports hides the first line and
    // both bars on the progress state it is given.
    FProgress.bar1.visible = true;
    FProgress.line1Visible = true;
    FProgress.line2Visible = true;
    FProgress.bar2.visible = true;
    FProgress.line1 = QStringLiteral(" ");
    FProgress.line2 = QStringLiteral(" ");
    FProgress.show();
    pump();
}

// The snapshot is all or nothing: a failure midway keeps the last one.
void TDeliverablePipeline::snapshotControlTables()
{
    sqlite::Connection& db = FDM.conSDB;
    sqlite::Transaction tx(db);
    // The K_ tables are emptied first, so that afterwards they hold just the present ZT_ rows.
    // SELECT * copies by position, so each K_ table needs the same columns in the same order as
    // its ZT_ partner.
    for (const QString& t : snapshotTables())
        db.execute(QStringLiteral("DELETE FROM K_") + t);
    for (const QString& t : snapshotTables())
        db.execute(QStringLiteral("INSERT INTO K_%1 SELECT * FROM ZT_%1").arg(t));
    tx.commit();
}

void TDeliverablePipeline::clearTenderSnapshot()
{
    // Empties the M_ tables of the open project database, not those of the package database, which
    // prepareTenderDatabase clears and fills. One transaction keeps the old rows if a delete
    // fails.
    static const char* const order[] = {"BDXX", "BDXX_BCB", "CJHZB", "FBFXQD", "HLB",    "MXB",    "QTXMQD",
                                        "QTXX", "XMTZB",    "XMXX",  "ZYFYB",  "ZYFYMXB", "ZYXX"};
    sqlite::Connection& db = FDM.conSDB;
    sqlite::Transaction tx(db);
    for (const char* t : order)
        db.execute(QStringLiteral("DELETE FROM M_") + QLatin1String(t));
    tx.commit();
}

TDeliverablePipeline::Outcome TDeliverablePipeline::pack(PackageManifest& manifest)
{
    const Texts& t = texts();
    const QString manifestName = manifestFileName(writerKind());
    // sources and names run in parallel: the manifest comes first, then one pair for each manifest
    // entry, stored in the archive under the entry's WJM.
    QStringList sources{inFolder(G.gExportDir, manifestName)};
    QStringList names{manifestName};
    const Annex::IXMLANNEX root = manifest.root();
    for (int i = 0; i < root->Count(); ++i) {
        const QString wjm = root->Item(i)->WJM();
        sources << inFolder(G.gExportDir, wjm);
        names << wjm;
        // A missing file is just logged here; the archive writer's Missing status below is what
        // fails the run.
        if (FKind == DeliverableKind::Bid && !QFileInfo(sources.last()).isFile())
            LogInfo(QStringLiteral("scTbwj:14_08 not FileExists:") + sources.last() + QStringLiteral("  --")
                    + root->Item(i)->NRMC());
    }

    // Written beside the target; the old file is replaced only by a
    // complete archive that holds every listed file.
    platform::ReplaceGuard out(FTarget);
    if (!out.isOpen())
        throw std::runtime_error(out.errorString().toStdString());
    const ziplayer::ZipResult written = ziplayer::writeArchiveFiles(
        out.tempFile(), sources, names,
        [this](double percent) {
            if (hooks.archiveProgress)
                hooks.archiveProgress(percent);
            return true;
        },
        common::PackagePassword());
    // Stays false when a listed file is missing, which ends in the plain failure message. Other
    // archive errors are thrown and reach the user through run().
    bool complete = false;
    if (written.status == ziplayer::ZipStatus::Missing) {
        LogInfo(QStringLiteral("deliverable: file not in the export folder: ") + written.entry);
    } else if (!written.ok()) {
        throw std::runtime_error(written.message.toStdString());
    } else {
        QStringList packed;
        // The archive is read back and its entries counted. The manifest is not among its own
        // items, hence the extra one: 5 listed files need 6 entries.
        complete = ziplayer::listEntries(out.tempFile(), &packed).ok() && packed.size() == root->Count() + 1;
    }
    if (complete && !out.commit())
        throw std::runtime_error(out.errorString().toStdString());
    // Giving up the temporary file leaves an older file at the target as it was.
    if (!complete)
        out.cancel();

    FProgress.hide();
    pump();
    if (!complete) {
        FPrompter.message(t.countFailed, kHint);
        return Outcome::Failed;
    }
    // When a host window is set and the hook answers true, the success message is left out. The
    // package has been written in either case.
    if (FKind == DeliverableKind::Bid && G.gHostWnd != 0 && hooks.bidHostResult && hooks.bidHostResult())
        return Outcome::Written;
    FPrompter.message(t.success, kHint);
    return Outcome::Written;
}

// packageDb is the tender's filled database in the export folder. The priced kinds pass an empty
// string and pack a copy of the working database instead.
TDeliverablePipeline::Outcome TDeliverablePipeline::writeDocumentsAndPack(const QString& packageDb)
{
    const Texts& t = texts();
    const PackageWriterKind writer = writerKind();
    const bool tender = FKind == DeliverableKind::Tender;
    sqlite::Connection& db = FDM.conSDB;

    PackageManifest manifest(writer, G.gParamBxh);
    SectionOptions options;
    // clock and programVersion take the place of the current time and the built-in version when
    // they are set.
    options.now = clock ? clock() : QDateTime::currentDateTime();
    options.programVersion = programVersion.isEmpty() ? QStringLiteral(SUITE_VERSION) : programVersion;
    options.newGuid = [this] { return guid(); };
    PackageDocumentsRun documents;
    documents.progress = &FProgress;
    documents.rowPumpInterval = rowPumpInterval;
    // The tender bill file's documents go through the workbench's indented writer.
    const DocumentWriter writeTender = [](const xmlbind::IXMLNode& node, const QString& file, QString*) {
        // The target folder is made first, and just a return value of 1 counts as saved.
        QDir().mkpath(QFileInfo(file).absolutePath());
        return kzj::SaveXmlTextToFile(node->xml(), file) == 1;
    };
    if (tender)
        documents.writeDocument = writeTender;

    const PackageDocumentsResult written =
        writePackageDocuments(db, writer, G.gExportDir, manifest, options, documents);
    // Tested before ok, so that a refused section gets its own message and is not reported as an
    // exception.
    if (written.sectionRefused) {
        FProgress.hide();
        FPrompter.message(t.sectionRefused, t.sectionPlain ? QString() : kHint);
        return Outcome::Refused;
    }
    if (!written.ok)
        throw ReportedFailure{written.errorType, written.error};

    KeptFiles kept;
    kept.sourceFile = inFolder(G.gWorkDir, G.gSourceYdbName);
    if (tender) {
        kept.tenderListFile = inFolder(G.gWorkDir, G.gSourceZbwjName);
        kept.ydbxFile = inFolder(G.gWorkDir, G.gSourceYdbxName);
        kept.databaseFile = packageDb;
        // The tender database got its guid name when runTender created it, so that name is kept.
        kept.databaseName = QFileInfo(packageDb).fileName();
    } else {
        // The priced kinds need the working database as a file on disk. A missing name, folder or
        // file ends here with a message before anything is added from it.
        const QString working = inFolder(G.gWorkDir, G.gProjectDbName);
        if (working.isEmpty() || !QFileInfo(working).isFile()) {
            FProgress.hide();
            FPrompter.message(t.databaseMissing, kHint);
            return Outcome::Refused;
        }
        kept.databaseFile = working;
        // The packed copy gets a fresh guid and keeps just the suffix, so a project "job.db" goes
        // in as the guid followed by ".db".
        kept.databaseName = guid() + dottedSuffix(G.gProjectDbName);
        // The database is open while it is copied: its connection copies a
        // consistent state.
        kept.copyDatabase = [&db](const QString&, const QString& target, QString*) {
            db.backupTo(target);
            return true;
        };
    }
    QString error;
    if (!manifest.addKeptFiles(kept, G.gExportDir, &error))
        throw std::runtime_error(error.toStdString());

    // The reports come after the kept files and before the manifest is saved, so that what the
    // hook adds to the manifest is still written out. False ends the run with nothing packed.
    if (FKind == DeliverableKind::Bid && hooks.bidReports && !hooks.bidReports(manifest, G.gExportDir)) {
        FProgress.hide();
        FPrompter.message(t.countFailed, kHint);
        return Outcome::Failed;
    }

    // Saved last, because the steps above are still handed the manifest object, and entries added
    // after saving would be missing from the file in the package.
    const QString manifestFile = inFolder(G.gExportDir, manifestFileName(writer));
    if (tender) {
        writeTender(manifest.root(), manifestFile, &error);
    } else if (!writeCostDocument(manifest.root(), manifestFile, CostFileForm::Compact, &error)) {
        throw std::runtime_error(error.toStdString());
    }
    return pack(manifest);
}

TDeliverablePipeline::Outcome TDeliverablePipeline::runPriced()
{
    if (!FDM.conSDB.isOpen())
        return Outcome::NotStarted;
    // The target is asked for before the export folder is emptied and the snapshot replaced, so
    // cancelling the dialog leaves both as they were.
    if (!chooseOutput())
        return Outcome::NotStarted;
    emptyExportDir();
    showProgress();
    snapshotControlTables();
    return writeDocumentsAndPack(QString());
}

// ------------------------------------------------------------ tender database

const std::vector<TDeliverablePipeline::TenderCopy>& TDeliverablePipeline::tenderCopies()
{
    // The lists are split at a comma plus one space, also where two string literals join. Without
    // that space two names would fuse into one that matches no column and would drop out of the
    // copy unnoticed.
    const auto cols = [](const char* list) { return QString::fromLatin1(list).split(QStringLiteral(", ")); };
    // condition is the text placed straight after the source table's name, so it can be a WHERE
    // clause or, as for QTXMQD, an alias with a join. A table without an entry here is not filled,
    // although prepareTenderDatabase empties the tables of all snapshot suffixes.
    static const std::vector<TenderCopy> copies = {
        {QStringLiteral("BDXX"),
         cols("ID, BDMC, ZBR, ZBDL, ZBDLID, TBR, TBFR, TBRID, BZRQ, ZBDW, ZBSL, BBH, RJID, RJBB, BZ, GUID, AQWMSGF, "
              "AQWMSGFXX, BZ1, BZ2, BZ3, BZ4, BZ5, BZ6, BZ7, WJLX, JSMS, XMBH"),
         QStringLiteral("WHERE (BDMC is not null and BDMC<>'')")},
        {QStringLiteral("BDXX_BCB"),
         cols("ID, BDXXID, WJLX, ZBR, ZJZXR, ZBFDDB, ZJZXFDDB, BZR, BZRQ, FHR, FHRQ, RJTGS, RJMC, RJBB, KZJZJ, FBFXHJ, "
              "CSXMHJ, QTXMHJ, GF, SJ, AQWMSGF, ZLJE, ZGJ, ZYGCZG, ZCXTZHJ, JMSH, YPXLH, CPU, MAC, TBZJ, TBR, XMJL, GQ, "
              "TBBZJ, ZLCN, DBLX, MC, NR, GUID, SXH"),
         QString()},
        {QStringLiteral("XMXX"),
         cols("XH, XMID, XMMC, XMZJ, ZBDW, ZBSL, BZ, GUID, BZ1, BZ2, BZ3, BZ4, BZ5, BZ6, BZ7, FBFXHJ, QTXMCSHJ, QTXMHJ, "
              "GF, SJ, AQWMSGF, ZGJ"),
         QString()},
        {QStringLiteral("ZYXX"),
         cols("XH, XMID, ZYID, ZYMC, ZYDM, BZSM, ZYZJ, ZBDW, ZBSL, JJZB, DEMC, QFLB, QDJSGZ, QDRGF, QDCLF, QDJXF, QDGLF, "
              "QDLR, QDGF, QDSJ, FBFXQD, CSXMQD, JSCSHJ, ZZCSHJ, QTXMQD, JGCLF, ZHGR, DEGR, FXGR, RGCJ, CLCJ, JXCJ, DEZJF, "
              "DERGF, DECLF, DEJXF, DEGLF, DELR, CSRGF, CSCLF, CSJXF, CSGLF, CSLR, CSZHGR, CSDEGR, CSFXGR, SPHNTL, BSHNTL, "
              "WJJC, SBF, GUID, ZLJEHJ, CLZGJHJ, ZYZGJHJ, JRGHJ, ZCBFWFHJ, AQWMFHJ, BZ1, BZ2, BZ3, BZ4, BZ5, BZ6, BZ7, "
              "JMSH, YPXLH, MAC, CPU, SXH"),
         QString()},
        {QStringLiteral("ZYFYB"),
         cols("ID, XH, ZYID, FYLB, FYBM, FYMC, JFJS, JFXS, JE, ZMID, BZ, GUID, FLTBBZ, BJBZ, BZ1, BZ2, BZ3, BZ4, BZ5, "
              "BZ6, BZ7, SXH, JSJSJE, CLZGJ"),
         QString()},
        {QStringLiteral("ZYFYMXB"),
         cols("ID, XH, ZYID, FYLB, FYBM, MC, DW, SL, DJ, JE, BZ, GUID, BJBZ, BZ1, BZ2, BZ3, BZ4, BZ5, BZ6, BZ7, NR, LB, "
              "JS, Z_SJLB, FJD, FGUID, SXH, BJRHJBZ"),
         QString()},
        {QStringLiteral("FBFXQD"),
         cols("ZMID, ZYID, XH, SJLB, XMBM, DEBH, XMMC, JLDW, GCSL, JSGZ, QDZHDJ, DEZHDJ, HJ, QDRGF, QDCLF, QDJXF, QDGLF, "
              "QDLR, DERGF, DECLF, DEJXF, DEGLF, DELR, RGC, CLC, JXC, ZHGR, WJJC, SBF, HSS, BZ, GUID, XMTZ, ZGJ, BJBZ, "
              "BZ1, BZ2, BZ3, BZ4, BZ5, BZ6, BZ7, FJD, ZCFDJ, HL, RGFHJ, CLFHJ, JXFHJ, GLFHJ, LRHJ, FXFDJ, FXFHJ, CBJ, "
              "SSDWGC, LY, FGUID, SXH, ZGXJ"),
         QString()},
        {QStringLiteral("CJHZB"),
         cols("ID, ZYID, XH, CJBH, CJMC, GG, HL, DW, YSJ, SCJ, CJLB, PBLB, SPLB, JGBJ, BZ, ZGBJ, GUID, ZYCL, BJBZ, BZ1, "
              "BZ2, BZ3, BZ4, BZ5, BZ6, BZ7, HJ, CD, CJ, JHFS, SDDD, GLRCJBH, PP, ZLDJ, PSCL, SXH"),
         QString()},
        {QStringLiteral("HLB"),
         cols("HLID, ZMID, XH, CJBH, CJMC, GG, DW, HL, YSJ, SCJ, CJLB, PBLB, SPLB, BZ, ZGBJ, GUID, BZ1, BZ2, BZ3, BZ4, "
              "BZ5, BZ6, BZ7, FGUID"),
         QString()},
        {QStringLiteral("QTXMQD"),
         cols("ID, ZYID, XH, XMMC, JLDW, JSS, FYLB, BJ, GUID, BJBZ, BZ1, BZ2, BZ3, BZ4, BZ5, BZ6, BZ7"),
         // Only the other items of a unit project that is there.
         QStringLiteral("A, zbDB.ZT_ZYXX B WHERE A.ZYID=B.ZYID")},
    };
    return copies;
}

bool TDeliverablePipeline::prepareTenderDatabase(const QString& packageDb, const QString& workingCopy)
{
    sqlite::Connection& pkg = FDM.conSDB2;
    // A connection left from earlier use is closed first, so that the second connection refers to
    // packageDb and nothing else.
    FDM.disconnectSDB2();
    try {
        FDM.connectSDB2(packageDb);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("tender bill database: ") + QString::fromUtf8(e.what()));
        FDM.disconnectSDB2();
        FPrompter.message(QStringLiteral("连接数据库出错！不能打开数据库文件！"), kHint);
        return false;
    }
    LogInfo(QStringLiteral("Connected True"));
    // The data is read from a copy of the project database attached as zbDB, so one connection can
    // copy between the two files in plain SQL.
    pkg.attach(workingCopy, QStringLiteral("zbDB"));
    LogInfo(QStringLiteral("ATTACH True"));
    {
        // Clearing and filling share one transaction, so a failure midway does not leave the
        // package database with a part of the rows.
        sqlite::Transaction tx(pkg);
        for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")})
            for (const QString& t : snapshotTables())
                pkg.execute(QStringLiteral("DELETE FROM main.") + family + t);
        LogInfo(QStringLiteral("delete True"));
        // Both families are filled from the project's ZT_ tables, so M_ and ZT_ start out with the
        // same rows, apart from columns that one of them lacks.
        for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")}) {
            for (const TenderCopy& copy : tenderCopies()) {
                // A listed column that either database lacks (one of an older
                // template) has nothing to carry and keeps the template's default.
                const QStringList into = columnsOf(pkg, QStringLiteral("main"), family + copy.table);
                const QStringList from = columnsOf(pkg, QStringLiteral("zbDB"), QStringLiteral("ZT_") + copy.table);
                QStringList columns;
                // Going through the fixed list keeps the INSERT and SELECT columns in one order,
                // whatever order the two databases have.
                for (const QString& c : copy.columns)
                    if (into.contains(c) && from.contains(c))
                        columns << c;
                QStringList selected = columns;
                // This table is joined with ZT_ZYXX, which has a ZYID and other names in common
                // with it, so the selected columns need the alias A. The INSERT list has to stay
                // without it.
                if (copy.table == QLatin1String("QTXMQD"))
                    for (QString& c : selected)
                        c.prepend(QStringLiteral("A."));
                // For ZT_ and QTXMQD this gives INSERT INTO main.ZT_QTXMQD (ID, ...) SELECT A.ID,
                // ... FROM zbDB.ZT_QTXMQD A, zbDB.ZT_ZYXX B WHERE A.ZYID=B.ZYID. An empty
                // condition leaves a trailing space, which is trimmed.
                pkg.execute(QStringLiteral("INSERT INTO main.%1%2 (%3) SELECT %4 FROM zbDB.ZT_%2 %5")
                                .arg(family, copy.table, columns.join(QStringLiteral(", ")),
                                     selected.join(QStringLiteral(", ")), copy.condition)
                                .trimmed());
            }
        }
        tx.commit();
    }
    LogInfo(QStringLiteral("INSERT True"));
    // The commit has to come first, as SQLite refuses to detach a database that an open
    // transaction is still using. The copy's file is deleted once it is detached.
    pkg.detach(QStringLiteral("zbDB"));
    QFile::remove(workingCopy);
    FDM.disconnectSDB2();
    LogInfo(QStringLiteral("DETACH True"));
    return true;
}

TDeliverablePipeline::Outcome TDeliverablePipeline::runTender()
{
    sqlite::Connection& db = FDM.conSDB;
    if (!db.isOpen())
        return Outcome::NotStarted;
    emptyExportDir();
    const QString suffix = dottedSuffix(G.gProjectDbName);
    // Two names with guids of their own: packageDb lies in the export folder and ends up in the
    // package, while workingCopy lies in the work folder and is just a source to copy from.
    const QString packageDb = inFolder(G.gExportDir, guid() + suffix);
    const QString workingCopy = inFolder(G.gWorkDir, guid() + suffix);
    // The working database's copy and the second connection go on every way out.
    struct Leftovers {
        TDM& dm;
        QString copy;
        ~Leftovers()
        {
            // Disconnecting comes before the delete, since some platforms do not remove a file
            // that is still open. After a normal run the copy is already gone and the remove does
            // nothing.
            dm.disconnectSDB2();
            if (!copy.isEmpty())
                QFile::remove(copy);
        }
    } leftovers{FDM, workingCopy};
    QString error;
    // The package database starts as a copy of the template, which supplies its tables and column
    // defaults; prepareTenderDatabase puts in the project's rows.
    if (!platform::replaceFileWithCopy(G.gDbTemplateFile, packageDb, &error))
        throw std::runtime_error(error.toStdString());
    db.backupTo(workingCopy);

    // Exactly one section row is required, so none is refused just as two are.
    if (db.scalar(QStringLiteral("select count(*) from ZT_BDXX")).toInt() != 1) {
        FPrompter.message(texts().sectionRefused, QString());
        return Outcome::Refused;
    }
    if (!chooseOutput())
        return Outcome::NotStarted;
    if (hasRow(db, QStringLiteral("select xmmc from zt_xmxx group by xmmc having count(*)>1"))) {
        FPrompter.message(QStringLiteral("单项工程名称不能重复，请修改后再重新生成招标清单文件！"), QString());
        return Outcome::Refused;
    }
    // Unit names have to be unique within one single project: the same ZYMC under two different
    // XMID values passes.
    if (hasRow(db, QStringLiteral("select xmid,zymc from zt_zyxx group by xmid,zymc having count(*)>1"))) {
        FPrompter.message(QStringLiteral("单位工程名称不能重复，请修改后再重新生成招标清单文件！"), QString());
        return Outcome::Refused;
    }
    showProgress();
    // Cleared after the refusals above, so a run turned down by them keeps the earlier M_ rows.
    clearTenderSnapshot();
    if (!prepareTenderDatabase(packageDb, workingCopy))
        return Outcome::Refused;
    return writeDocumentsAndPack(packageDb);
}

// ------------------------------------------------------------ the run

TDeliverablePipeline::Outcome TDeliverablePipeline::run()
{
    // Tested before FTarget is cleared, so a second call does not wipe the target of the run in
    // progress.
    if (G.gBusy)
        return Outcome::Busy;
    FTarget.clear();
    // Called ahead of the checks, so that they read the database as the hook leaves it.
    if (FKind == DeliverableKind::Bid && hooks.bidPreSave)
        hooks.bidPreSave();
    if (!checkGate())
        return Outcome::Stopped;

    // The guard lives until run() returns, past the handlers below, so gBusy is still set while a
    // failure message is open.
    RunGuard guard(G.gBusy, FProgress);
    const Texts& t = texts();
    // The progress window is hidden and pending events are handled before the message opens, so
    // that it does not stand beside the message.
    const auto exceptionMessage = [&](const QString& type, const QString& message) {
        FProgress.hide();
        pump();
        FPrompter.message(common::failureMessage(t.exception, type, common::failureReasonText(message)), kHint);
        return Outcome::Failed;
    };
    try {
        return FKind == DeliverableKind::Tender ? runTender() : runPriced();
    } catch (const ReportedFailure& f) {
        return exceptionMessage(f.type, f.message);
    } catch (const std::exception& e) {
        // The log gets the exception's own text, while the user sees it after failureReasonText.
        LogInfo(t.exception + QStringLiteral(" ") + QString::fromUtf8(e.what()));
        return exceptionMessage(common::failureClassText(e), QString::fromUtf8(e.what()));
    } catch (...) {
        // Something thrown that is not a std::exception carries no readable text, so just the
        // general sentence is shown.
        FProgress.hide();
        FPrompter.message(t.exception, kHint);
        return Outcome::Failed;
    }
}

} // namespace cost
