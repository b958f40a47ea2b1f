// quarvel-roads: the workbench's project roads from the command line, with
// scripted answers; reached as quarvel-run (QuarvelRun.cpp), which hands it
// every command but the checks:
//   quarvel-run open <package> [--answer yes|no]...
//   quarvel-run save <package> [--to <file.tkzj>] [--leave-free-in <dir> --leave-free-kb N]
//                      open, then save (with the disk of dir, a small tmpfs of the
//                      test, filled to N KB free before the save)
//   quarvel-run new <name> <builder> <file.tkzj> [--singles N]
//   quarvel-run sample <folder>   writes a.tkzj and list.zbqdwj from the fixture, and
//                      bid.sdb: a priced bid (the deliverables' fixture) that
//                      generate tbqdwj takes through the checks
//   quarvel-run pack <project.sdb> <file.tkzj>   packs one database as a project
//   quarvel-run import <file> [--edition zentrow] [--mode 2|4] [--db <project.sdb>]
//                      imports an exchange-standard file (into the database given,
//                      which stays; without one Quarvel has no project open)
//   quarvel-run import-ydbx <file> [--db <project.sdb>] [--map auto|cancel|<map file>]
//                      imports a zip interface file into the database given (which
//                      stays); the mapping dialog answered: auto leaves the pairs the
//                      names made (as its close box), cancel presses 取消, a map file
//                      sets each line's "NID=DYBZ" in the dialog and presses 确定
//   quarvel-run export-ydbx <project> <out> [--kept <file.YDBX>] [--replace yes|no]
//                      导出标准数据(YDBX格式) on the project (a project database, taken
//                      into the work folder with the kept interface file given, or a
//                      package to open, which carries its own); the save dialog
//                      answered with <out>, the replace question with --replace;
//                      prints the messages and the entries of the written file
//   quarvel-run import-ydb <file> [--db <project.sdb>] [--map auto|cancel|<map file>]
//                      imports an Access interface file (.YDB) into the database
//                      given (which stays), the mapping dialog answered as for
//                      import-ydbx; prints the kept copy's name
//   quarvel-run export-ydb <project.sdb> <out> [--replace yes|no]
//                      exports the database as an Access interface file: the save
//                      dialog answered with <out>, the replace question with --replace
//   quarvel-run excel-import --kind N <project.sdb> <ZYID> <book> [--sheet S] [--first R]
//                      [--last R] [--map FIELD=COL]... [--template CODE] [--answer yes|no]
//                      runs the Excel import of kind N into unit ZYID of the database:
//                      the page grid's fields (kinds 0-5 and 14) or the kind's own,
//                      the detection, then the sheet chosen as the user would (detected
//                      again), the columns set by --map (FIELD a position or a name,
//                      COL letters or nothing), the row range, and the writer
//   quarvel-run report <INDEX> <project.sdb> <out.pdf> [--xmid L] [--zyid L] [--layouts DIR]
//                      binds report INDEX (0..16) of the project database, for all
//                      units or (with the lists) as the bid bill file does (ABZ 1),
//                      and writes it as a PDF; prints the binding's result, the rows,
//                      the pages and the messages
//   quarvel-run generate kzj|zbqdwj|tbqdwj <project> <out> [--replace yes|no] [--ignore-warnings] [--fixed-ids]
//                      生成控制价文件 (Quarvel, control-price mode) or 生成招标文件
//                      (Zentrow) on the project (a project database, taken into the
//                      work folder as an open would, or a package to open); the save
//                      dialog answered with <out>, the replace question with --replace,
//                      a result view with warnings by its ignore button when asked
//                      (else closed); prints the views, the messages and the entries
//                      of the written package; --fixed-ids: a fixed time and numbered
//                      GUIDs, so two runs of the same project write the same bytes
// It prints every message, the tree and the row counts of the project.
#include "common/PackagePassword.h"
#include "common/sqlite/Connection.h"
#include "common/zip/ZipArchive.h"
#include "cost/frames/ExcelImport.h"
#include "cost/interchange/YdbxExport.h"
#include "cost/shell/UnitBB.h"
#include "docgen/reports/ReportRenderer.h"
#include "cost/shell/ProjectPackage.h"
#include "cost/shell/TDM.h"
#include "cost/shell/Unit_Kzj.h"
#include "common/forms/UnitJYJG.h"
#include "common/forms/UnitMLDY.h"
#include "cost/shell/frames/UnitZYXXPages.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/DiskFill.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <exception>
#include <filesystem>

#include <unistd.h>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

void printTree(QTreeWidgetItem* node, int depth)
{
    out() << QString(depth * 2, QLatin1Char(' ')) << node->text(0) << " [" << node->text(1) << "]\n";
    for (int i = 0; i < node->childCount(); ++i)
        printTree(node->child(i), depth + 1);
}

// What the run said, the tree and (unless the run only read the database)
// the working tables' row counts.
void report(cost::Tfrm_ztKzj& w, platform::ScriptedPrompter& prompts, bool rows = true)
{
    for (const auto& s : prompts.shown())
        out() << s.kind << ": " << s.text << "\n";
    prompts.clear();
    for (int i = 0; i < w.cxTreeList1->topLevelItemCount(); ++i)
        printTree(w.cxTreeList1->topLevelItem(i), 0);
    sqlite::Connection& db = w.dataModule().conSDB;
    if (db.isOpen() && rows)
        for (const char* t : {"ZT_BDXX", "ZT_BDXX_BCB", "ZT_XMXX", "ZT_ZYXX", "ZT_ZYFYB", "ZT_ZYFYMXB", "ZT_FBFXQD",
                              "ZT_HLB", "ZT_MXB", "ZT_CJHZB"}) {
            // A database that cannot be read says so and the run goes on.
            try {
                out() << "rows " << t << " "
                      << db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toLongLong() << "\n";
            } catch (const std::exception& e) {
                out() << "rows " << t << " unreadable: " << e.what() << "\n";
            }
        }
    out().flush();
}

// A workbench package of one database: its manifest (kind 204) and the
// database, with the package password.
bool packProject(const QString& database, const QString& target)
{
    QTemporaryDir work;
    const QString name = QFileInfo(database).fileName();
    QFile manifest(work.filePath(QStringLiteral("filelistkzj.xml")));
    if (!manifest.open(QIODevice::WriteOnly))
        return false;
    manifest.write(QStringLiteral("<ANNEX><FILE WJLB=\"204\" NRMC=\"源客户端文件\" WJM=\"%1\"/></ANNEX>").arg(name).toUtf8());
    manifest.close();
    return ziplayer::writeArchiveFiles(target, {database, manifest.fileName()}, {name, QStringLiteral("filelistkzj.xml")},
                                       {}, common::PackagePassword())
        .ok();
}

int writeSample(const QString& folder)
{
    QDir().mkpath(folder);
    QTemporaryDir work;
    const QString db = work.filePath(QStringLiteral("p.db"));
    dbfixture::ProjectFixture::create(db);
    QFile::copy(db, work.filePath(QStringLiteral("l.db")));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(work.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    write(QStringLiteral("filelistkzj.xml"), R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/></ANNEX>)");
    write(QStringLiteral("s.xml"), R"(<ZT_BDXX WJLX="1" BJBZ="1"/>)");
    write(QStringLiteral("filelistzbwj.xml"),
          R"(<ANNEX><FILE WJLB="201" NRMC="标段" WJM="s.xml"/><FILE WJLB="204" NRMC="客户端数据库文件" WJM="l.db"/></ANNEX>)");
    const QString pw = common::PackagePassword();
    const bool ok = ziplayer::writeArchive(folder + QStringLiteral("/a.tkzj"), work.path(),
                                           {QStringLiteral("p.db"), QStringLiteral("filelistkzj.xml")}, {}, pw)
                        .ok()
        && ziplayer::writeArchive(folder + QStringLiteral("/list.zbqdwj"), work.path(),
                                  {QStringLiteral("s.xml"), QStringLiteral("l.db"), QStringLiteral("filelistzbwj.xml")},
                                  {}, pw)
               .ok();
    const QString bid = folder + QStringLiteral("/bid.sdb");
    QFile::remove(bid);
    dbfixture::ProjectFixture::createForDeliverables(bid);
    out() << (ok ? "written " : "failed ") << folder << "\n";
    out().flush();
    return ok ? 0 : 1;
}

// Messages on one line each: their line breaks written as \r\n.
QString oneLine(QString text)
{
    return text.replace(QStringLiteral("\r"), QStringLiteral("\\r")).replace(QStringLiteral("\n"), QStringLiteral("\\n"));
}

int excelImport(const QStringList& args, platform::ScriptedPrompter& prompts)
{
    int kind = -1;
    QStringList positional, maps;
    QString sheetName, templateCode;
    int first = 1, last = 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--kind")) kind = value.toInt(), ++i;
        else if (a == QLatin1String("--sheet")) sheetName = value, ++i;
        else if (a == QLatin1String("--first")) first = value.toInt(), ++i;
        else if (a == QLatin1String("--last")) last = value.toInt(), ++i;
        else if (a == QLatin1String("--map")) maps << value, ++i;
        else if (a == QLatin1String("--template")) templateCode = value, ++i;
        else if (a == QLatin1String("--answer")) ++i;
        else positional << a;
    }
    if (kind < 0 || kind >= cost::kDRTypeCount || positional.size() != 3) {
        std::fprintf(stderr, "usage: quarvel-run excel-import --kind N <project.sdb> <ZYID> <book> ...\n");
        return 2;
    }
    cost::TDM dm;
    dm.connectSDB(QDir::current().absoluteFilePath(positional.at(0)));
    cost::ExcelImport import([&dm]() -> sqlite::Connection& { return dm.conSDB; },
                             [&templateCode] { return templateCode; });
    import.FDRType = cost::TDRType(kind);
    import.FZYID = positional.at(1).toInt();
    import.FXlsFileName = QDir::current().absoluteFilePath(positional.at(2));
    import.showWait = [](const QString& text) { out() << "wait: " << text << "\n"; };
    import.hideWait = [] { out() << "wait: hidden\n"; };
    import.closeDialog = [] { out() << "dialog closed\n"; };

    // The fields: the page grid of the kinds with a button (and 14, the bill
    // page's), the kind's own list for the others.
    cost::TImportGrid grid;
    const int pages[] = {cost::TZyxxPages::pgFBFX, cost::TZyxxPages::pgDJCS, cost::TZyxxPages::pgZLJE,
                         cost::TZyxxPages::pgCLZG, cost::TZyxxPages::pgZYZG, cost::TZyxxPages::pgRCJ};
    if (kind <= cost::dr_RCJHZ || kind == cost::dr_FBFX_TSDT) {
        cost::TZyxxPages unitPages([&dm]() -> cost::TDM& { return dm; });
        grid = unitPages.importGrid(unitPages.pageGrid(kind == cost::dr_FBFX_TSDT ? pages[0] : pages[kind]));
    } else {
        for (const QString& name : cost::ExcelImport::kindFields(cost::TDRType(kind)))
            grid.columns.push_back({name, false});
    }
    int rc = import.InitExcelData(&grid, import.FXlsFileName);
    if (rc == 0) {
        import.FisShowed = true;
        if (!sheetName.isEmpty())
            import.selectSheet(int(import.sheetNames().indexOf(sheetName)));
        for (const QString& m : maps) {
            const QString field = m.section(QLatin1Char('='), 0, 0);
            bool isNumber = false;
            int record = field.toInt(&isNumber);
            if (!isNumber) {
                record = -1;
                for (int i = 0; i < import.fields.size() && record < 0; ++i)
                    if (import.fields.at(i).name == field)
                        record = i;
            }
            import.setFieldPosition(record, m.section(QLatin1Char('='), 1));
        }
        import.firstRow = first;
        import.lastRow = last;
        out() << "sheet: " << import.sheetNames().value(import.activeSheet()) << "\n";
        for (int i = 0; i < import.fields.size(); ++i) {
            const cost::TFieldRecord& f = import.fields.at(i);
            out() << "field " << i << " " << f.name << " " << f.position << " "
                  << (f.column > 0 ? QString::number(f.column) : QString()) << "\n";
        }
        out().flush();
        rc = import.btn_okClick();
    }
    for (const auto& shown : prompts.shown())
        out() << shown.kind << ": " << oneLine(shown.text) << "\n";
    out() << "result " << rc << "\n";
    out().flush();
    return rc == 0 ? 0 : 1;
}

// A file taken into the work folder, standing in for a project the
// program has open already, or a template into the program folder: a plain
// copy, not forced to disk (both folders are scratch, and the road under
// test starts after them).
bool takeIntoWorkFolder(const QString& from, const QString& to)
{
    std::error_code error;
    return std::filesystem::copy_file(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                                      error);
}

// 生成控制价文件 or 生成招标文件 as the user runs it, the dialogs answered.
int generate(cost::Tfrm_ztKzj& w, const QStringList& args, platform::ScriptedPrompter& prompts)
{
    const bool tender = args.at(1) == QLatin1String("zbqdwj");
    const bool bid = args.at(1) == QLatin1String("tbqdwj");
    // The bid bill file's tables are laid out by the layouts of the tree.
    if (bid)
        w.G.gReportDir = QStringLiteral(SUITE_REPORT_LAYOUTS);
    const QString project = QDir::current().absoluteFilePath(args.at(2));
    const QString target = QDir::current().absoluteFilePath(args.at(3));
    const bool ignoreWarnings = args.contains(QStringLiteral("--ignore-warnings"));
    // Two runs of the same project write the same bytes: a fixed time and
    // numbered GUIDs in place of the clock and random ones.
    if (args.contains(QStringLiteral("--fixed-ids"))) {
        w.deliverableClock = [] { return QDateTime(QDate(2024, 1, 2), QTime(8, 30)); };
        w.deliverableGuid = [n = 0]() mutable { return QStringLiteral("%1").arg(++n, 32, 10, QLatin1Char('0')); };
    }
    const QString suffix = QFileInfo(project).suffix().toLower();
    if (suffix == QLatin1String("sdb") || suffix == QLatin1String("db")) {
        const QString name = QFileInfo(project).fileName();
        const QString working = w.G.gWorkDir + QLatin1Char('/') + name;
        if (!takeIntoWorkFolder(project, working)) {
            std::fprintf(stderr, "quarvel-run: cannot take %s into the work folder\n", qPrintable(project));
            return 2;
        }
        // Opened as the program opens a project: used from this thread only.
        w.dataModule().conSDB.open(working, sqlite::Connection::OpenMode::ReadWrite,
                                   sqlite::Connection::Threading::OneThread);
        w.G.gProjectDbName = name;
        w.setTreeNODE();
    } else {
        w.G.gOpenFileName = project;
        w.dlgOpen1Tag = -1;
        w.act0_OpenExecute();
    }
    w.UpdateActions();
    // The result view, modal: printed, then closed or told to ignore the warnings.
    QTimer views;
    views.setInterval(10);
    QObject::connect(&views, &QTimer::timeout, [&] {
        auto* view = qobject_cast<Tfrm_JYJG*>(QApplication::activeModalWidget());
        if (!view || !view->isVisible())
            return;
        const qint64 rows = w.dataModule().conSDB.scalar(QStringLiteral("select count(*) from JYJG")).toLongLong();
        out() << "view: " << view->windowTitle() << " (" << rows << " findings)\n";
        if (ignoreWarnings && view->buttonPanelWanted())
            view->Button1->click();
        else
            view->reject();
    });
    views.start();
    prompts.queuePath(target);
    if (w.cxTreeList1->topLevelItemCount() > 0)
        bid ? w.act0_sctbwjExecute() : tender ? w.act0_sczbwjExecute() : w.act0_sckzjwjExecute();
    views.stop();
    bool written = false;
    for (const auto& shown : prompts.shown()) {
        out() << shown.kind << ": " << oneLine(shown.text) << "\n";
        written = written || shown.text.startsWith(QStringLiteral("成功生成"));
    }
    prompts.clear();
    if (written) {
        QStringList entries;
        ziplayer::listEntries(target, &entries);
        for (const QString& e : entries)
            out() << "entry " << e << "\n";
    }
    out().flush();
    return written ? 0 : 1;
}

int exportYdbx(cost::Tfrm_ztKzj& w, const QStringList& args, platform::ScriptedPrompter& prompts)
{
    const QString project = QDir::current().absoluteFilePath(args.at(1));
    const QString target = QDir::current().absoluteFilePath(args.at(2));
    QString kept;
    for (int i = 3; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--kept"))
            kept = QDir::current().absoluteFilePath(args.at(i + 1));
    const QString suffix = QFileInfo(project).suffix().toLower();
    if (suffix == QLatin1String("sdb") || suffix == QLatin1String("db")) {
        const QString name = QFileInfo(project).fileName();
        const QString working = w.G.gWorkDir + QLatin1Char('/') + name;
        QDir().mkpath(w.G.gWorkDir);
        if (!takeIntoWorkFolder(project, working)) {
            std::fprintf(stderr, "quarvel-run: cannot take %s into the work folder\n", qPrintable(project));
            return 2;
        }
        // Opened as the program opens a project: used from this thread only.
        w.dataModule().conSDB.open(working, sqlite::Connection::OpenMode::ReadWrite,
                                   sqlite::Connection::Threading::OneThread);
        w.G.gProjectDbName = name;
        if (!kept.isEmpty()) {
            w.G.gSourceYdbxName = QStringLiteral("source.YDBX");
            if (!takeIntoWorkFolder(kept, w.G.gWorkDir + QLatin1Char('/') + w.G.gSourceYdbxName)) {
                std::fprintf(stderr, "quarvel-run: cannot take %s into the work folder\n", qPrintable(kept));
                return 2;
            }
        }
        w.setTreeNODE();
    } else {
        w.G.gOpenFileName = project;
        w.dlgOpen1Tag = -1;
        w.act0_OpenExecute();
    }
    w.UpdateActions();
    prompts.queuePath(target);
    w.act1_DCBZSJ2Execute();
    bool written = false;
    for (const auto& shown : prompts.shown()) {
        out() << shown.kind << ": " << oneLine(shown.text) << "\n";
        written = written || shown.text == QStringLiteral("成功导出YDB接口文件！");
    }
    prompts.clear();
    if (written) {
        QStringList entries;
        ziplayer::listEntries(cost::interchange::ydbxOutputName(target), &entries);
        for (const QString& e : entries)
            out() << "entry " << e << "\n";
    }
    out().flush();
    return written ? 0 : 1;
}

} // namespace

// One report of a project database as a PDF.
static int runReport(const QStringList& args, platform::ScriptedPrompter& prompts)
{
    bool indexOk = false;
    const int index = args.at(1).toInt(&indexOk);
    QString xmid, zyid, layouts = QStringLiteral(SUITE_REPORT_LAYOUTS);
    bool lists = false;
    for (int i = 4; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--xmid"))
            xmid = args.at(++i), lists = true;
        else if (args.at(i) == QLatin1String("--zyid"))
            zyid = args.at(++i), lists = true;
        else if (args.at(i) == QLatin1String("--layouts"))
            layouts = args.at(++i);
    }
    const QString project = QDir::current().absoluteFilePath(args.at(2));
    if (!indexOk || !QFileInfo(project).isFile()) {
        std::fprintf(stderr, "quarvel-run report: no such report or project\n");
        return 2;
    }
    sqlite::Connection db(project);
    docgen::reports::ReportRenderer renderer;
    cost::TCostReportBinder binder(&db);
    binder.frxReport1 = &renderer;
    binder.gReportDir = layouts;
    const int result = binder.setBbDbsource(index, !lists, 1, xmid, zyid);
    out() << "result " << result << "\n";
    int code = result == 0 ? 0 : 1;
    if (result == 0) {
        out() << "rows " << binder.gReportRowCount << "\n";
        docgen::reports::PdfExportSettings pdf;
        pdf.fileName = QDir::current().absoluteFilePath(args.at(3));
        QString error;
        if (renderer.exportPdf(pdf, &error)) {
            out() << "pages " << renderer.pageCount() << "\n";
        } else {
            out() << "not written: " << error << "\n";
            code = 1;
        }
    }
    for (const auto& shown : prompts.shown())
        out() << shown.kind << ": " << shown.text << "\n";
    out().flush();
    return code;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The workbench's information pages: the web engine's sandbox cannot run
    // as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quarvel-run open|save|new|sample ...\n");
        return 2;
    }
    const QString command = args.at(0);
    if (command == QLatin1String("sample"))
        return writeSample(args.at(1));
    if (command == QLatin1String("pack") && args.size() >= 3)
        return packProject(QDir::current().absoluteFilePath(args.at(1)), QDir::current().absoluteFilePath(args.at(2))) ? 0 : 1;

    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompts = *owned;
    platform::Prompter::setInstance(std::move(owned));
    if (command == QLatin1String("report") && args.size() >= 4)
        return runReport(args, prompts);
    if (command == QLatin1String("excel-import")) {
        for (int i = 1; i + 1 < args.size(); ++i)
            if (args.at(i) == QLatin1String("--answer"))
                prompts.queueAnswer(args.at(i + 1) == QLatin1String("yes") ? platform::Prompter::Answer::Yes
                                                                             : platform::Prompter::Answer::No);
        const int rc = excelImport(args, prompts);
        platform::Prompter::setInstance(nullptr);
        return rc;
    }
    bool generating = command == QLatin1String("generate");
    if (generating && (args.size() < 4 || (args.at(1) != QLatin1String("kzj") && args.at(1) != QLatin1String("zbqdwj")
                                          && args.at(1) != QLatin1String("tbqdwj")))) {
        std::fprintf(stderr, "usage: quarvel-run generate kzj|zbqdwj|tbqdwj <project> <out> [--replace yes|no] [--ignore-warnings] [--fixed-ids]\n");
        return 2;
    }
    QString to;
    QString fillDir;
    long long freeKb = -1;
    QString importDb;
    QString mapping = QStringLiteral("auto");
    int importMode = 0;
    bool zentrow = false;
    int singles = 0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--answer") || args.at(i) == QLatin1String("--replace"))
            prompts.queueAnswer(args.at(i + 1) == QLatin1String("yes") ? platform::Prompter::Answer::Yes
                                                                         : platform::Prompter::Answer::No);
        else if (args.at(i) == QLatin1String("--to"))
            to = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--leave-free-in"))
            fillDir = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--leave-free-kb"))
            freeKb = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--singles"))
            singles = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--db"))
            importDb = QDir::current().absoluteFilePath(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--mode"))
            importMode = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--edition"))
            zentrow = args.at(i + 1) == QLatin1String("zentrow");
        else if (args.at(i) == QLatin1String("--map"))
            mapping = args.at(i + 1);
    }

    // A program folder of its own with the programs' own template database,
    // so every road opens and checks as quarvel and zentrow do.
    QTemporaryDir programDir;
    QDir(programDir.path()).mkpath(QStringLiteral("db"));
    if (!takeIntoWorkFolder(QStringLiteral(SUITE_DB_TEMPLATE), programDir.filePath(QStringLiteral("db/bid.sdb")))) {
        std::fprintf(stderr, "quarvel-run: no template database at %s\n", SUITE_DB_TEMPLATE);
        return 1;
    }
    if (command == QLatin1String("import-ydb") || command == QLatin1String("export-ydb"))
        takeIntoWorkFolder(QStringLiteral(SUITE_YDB_TEMPLATE), programDir.filePath(QStringLiteral("db/mbydb.YDB")));
    platform::setProgramDir(programDir.path() + QLatin1Char('/'));

    if (generating)
        zentrow = args.at(1) == QLatin1String("zbqdwj");
    const bool exporting = command == QLatin1String("export-ydbx");
    if (exporting && args.size() < 3) {
        std::fprintf(stderr, "usage: quarvel-run export-ydbx <project> <out> [--kept <file.YDBX>] [--replace yes|no]\n");
        return 2;
    }
    int rc = 0;
    {
        cost::Tfrm_ztKzj w(zentrow ? cost::zentrowEdition() : cost::quarvelEdition());
        w.FormCreate({});
        if (exporting) {
            rc = exportYdbx(w, args, prompts);
            if (w.dataModule().conSDB.isOpen())
                w.dataModule().conSDB.close();
            w.projectPackage().EndProject();
            platform::Prompter::setInstance(nullptr);
            return rc;
        }
        if (generating) {
            rc = generate(w, args, prompts);
            w.projectPackage().EndProject();
            platform::Prompter::setInstance(nullptr);
            return rc;
        }
        // An import's end: 0 when it said its success text, the report, the
        // database given left as it is.
        const auto endImport = [&](const QString& success, bool rows = true) {
            const int result = prompts.messages().contains(success) ? 0 : 1;
            report(w, prompts, rows);
            if (!importDb.isEmpty())
                w.dataModule().conSDB.close();
            w.projectPackage().EndProject();
            platform::Prompter::setInstance(nullptr);
            return result;
        };
        if (command == QLatin1String("import")) {
            if (importMode != 0)
                w.G.gWorkMode = importMode;
            if (!importDb.isEmpty()) {
                w.dataModule().conSDB.open(importDb);
                w.G.gProjectDbName.clear();
            }
            prompts.queuePath(QDir::current().absoluteFilePath(args.at(1)));
            w.act1_drbzsj_kvExecute();
            return endImport(QStringLiteral("导入成功！"));
        }
        if (command == QLatin1String("export-ydb")) {
            if (args.size() < 3)
                return 2;
            // Opened as the program opens a project (connectSDB): used from
            // this thread only, so without SQLite's mutex on every call.
            w.dataModule().conSDB.open(QDir::current().absoluteFilePath(args.at(1)),
                                       sqlite::Connection::OpenMode::ReadWrite,
                                       sqlite::Connection::Threading::OneThread);
            w.G.gProjectDbName.clear();
            w.setTreeNODE();
            prompts.queuePath(QDir::current().absoluteFilePath(args.at(2)));
            w.act1_DCBZSJExecute();
            importDb = args.at(1);   // the database stays as it is
            return endImport(QStringLiteral("成功导出YDB接口文件！"), false);
        }
        if (command == QLatin1String("import-ydbx") || command == QLatin1String("import-ydb")) {
            if (!importDb.isEmpty()) {
                // Opened as the program opens a project (connectSDB): used
                // from this thread only.
                w.dataModule().conSDB.open(importDb, sqlite::Connection::OpenMode::ReadWrite,
                                           sqlite::Connection::Threading::OneThread);
                w.G.gProjectDbName.clear();
                w.setTreeNODE();
            }
            w.askMapping = [&] {
                if (mapping == QLatin1String("auto"))
                    return;
                Tfrm_MLDY dialog([&w]() -> sqlite::ProjectDataModule& { return w.dataModule(); },
                                 TMldyEdition::workbench());
                dialog.showTree();
                if (mapping == QLatin1String("cancel")) {
                    dialog.btn_cancelClick();
                    return;
                }
                QFile map(QDir::current().absoluteFilePath(mapping));
                if (!map.open(QIODevice::ReadOnly)) {
                    std::fprintf(stderr, "quarvel-run: cannot read %s\n", qPrintable(mapping));
                    return;
                }
                for (const QByteArray& line : map.readAll().split('\n')) {
                    const QString text = QString::fromUtf8(line).trimmed();
                    if (!text.isEmpty())
                        dialog.treeMLDYEdited(text.section(QLatin1Char('='), 0, 0), text.section(QLatin1Char('='), 1));
                }
                dialog.btn_okClick();
            };
            prompts.queuePath(QDir::current().absoluteFilePath(args.at(1)));
            const bool access = command == QLatin1String("import-ydb");
            if (access)
                w.act1_DRBZSJExecute();
            else
                w.act1_DRBZSJ2Execute();
            if (prompts.messages().contains(QStringLiteral("成功导入YDB接口文件！")))
                out() << "kept " << (access ? w.G.gSourceYdbName : w.G.gSourceYdbxName) << "\n";
            return endImport(QStringLiteral("成功导入YDB接口文件！"));
        }
        if (command == QLatin1String("new")) {
            if (args.size() < 4)
                return 2;
            w.askNewProject = [&](QString* name, QString* builder) {
                *name = args.at(1);
                *builder = args.at(2);
                return true;
            };
            w.act0_NewExecute();
            for (int i = 0; i < singles; ++i) {
                w.cxTreeList1->setCurrentItem(w.cxTreeList1->topLevelItem(0));
                w.act1_XJDXGCExecute();
            }
            prompts.queuePath(args.at(3));
            rc = w.act0_SaveExecute(true) ? 0 : 1;
        } else {
            w.G.gOpenFileName = QDir::current().absoluteFilePath(args.at(1));
            w.dlgOpen1Tag = -1;
            w.act0_OpenExecute();
            rc = w.cxTreeList1->topLevelItemCount() == 1 ? 0 : 1;
            if (rc == 0 && command == QLatin1String("save")) {
                QString error;
                if (!fillDir.isEmpty() && freeKb >= 0 && !suite::test::leaveFree(fillDir, freeKb * 1024, &error))
                    out() << "fill failed: " << error << "\n";
                if (!to.isEmpty())
                    prompts.queuePath(to);
                if (!to.isEmpty())
                    w.G.gProjectFile.clear();
                rc = w.act0_SaveExecute(true) ? 0 : 1;
            }
        }
        report(w, prompts);
        w.projectPackage().EndProject();
    }
    platform::Prompter::setInstance(nullptr);
    return rc;
}
