// The main window's imports: the exchange-standard import (the guard, the
// precondition (the tender edition prepares a project database instead),
// the file choice, then the window-free import, and the tree and section
// page after it), and the zip interface file's (the guard, then the
// window-free import with the mapping dialog, and the tree after it).
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/KzjRunGuard.h"

#include "common/log4me.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/velCommon.h"
#include "cost/model/ExchangeStandard.h"
#include "cost/interchange/YdbxImport.h"
#include "cost/model/StandardImport.h"
#include "cost/shell/TDM.h"
#include "common/forms/UnitMLDY.h"
#include "common/forms/frmShowMessage.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

namespace cost {

namespace {

// Both import actions take the same road: refuse to start while gBusy is set, attach the progress
// window, run the import, and on success keep the returned file name in G for the next run and
// refresh the window through showImportedProject. The exchange-standard import first settles its
// mode and needs an open database, which prepareTenderDatabase supplies in the tender edition. The
// zip import leaves its preconditions to the run and adds the mapping dialog.
const QString kHint = QStringLiteral("提示");

// The tender edition's project database when none is open: the named one
// in the work folder, or a fresh copy of the template. Returns why it could
// not be had (empty when connected); then nothing has changed.
QString prepareTenderDatabase(TWorkbenchGlobals& G, sqlite::Connection& db)
{
    QDir().mkpath(G.gWorkDir);
    QString name = G.gProjectDbName;
    bool made = false;
    // A name alone is not enough: if its file has gone from the work folder, a fresh copy is made
    // under a new name.
    if (name.isEmpty() || !QFileInfo(G.gWorkDir + QLatin1Char('/') + name).isFile()) {
        if (!QFileInfo(G.gDbTemplateFile).isFile()) {
            LogInfo(QStringLiteral("import database: no template ") + G.gDbTemplateFile);
            return QStringLiteral("数据库模板文件丢失，不能导入数据！");
        }
        // A new GUID as the name keeps the copy from landing on a database already in the folder.
        name = velCommon::NewGuidStr() + QStringLiteral(".sdb");
        QString error;
        if (!platform::replaceFileWithCopy(G.gDbTemplateFile, G.gWorkDir + QLatin1Char('/') + name, &error)) {
            LogInfo(QStringLiteral("import database: ") + error);
            return QStringLiteral("不能在工作文件夹中建立工程数据库，不能导入数据！\n工作文件夹：") + G.gWorkDir;
        }
        // Remembers that the file is this call's own, which decides below whether a failure may
        // delete it.
        made = true;
    }
    const QString path = G.gWorkDir + QLatin1Char('/') + name;
    // A database that does not read is no project to import into.
    QString damage = sqlite::projectDatabaseDamage(path, made ? QString() : G.gDbTemplateFile);
    // The file is examined before db is touched; an exception while opening becomes the same
    // damage text, so both failures leave through one exit.
    if (damage.isEmpty()) {
        try {
            db.close();
            db.open(path);
        } catch (const std::exception& e) {
            damage = QString::fromUtf8(e.what());
        }
    }
    if (!damage.isEmpty()) {
        LogInfo(QStringLiteral("import database: ") + damage);
        db.close();
        // Only the copy made here is removed; a project database that was there before stays on
        // disk.
        if (made)
            QFile::remove(path);
        return QStringLiteral("工程数据库不能打开，不能导入数据！");
    }
    // Set last, so every refusal above leaves the earlier name in place.
    G.gProjectDbName = name;
    return {};
}

} // namespace

void Tfrm_ztKzj::act1_drbzsj_kvExecute()
{
    // Events are processed during these runs, so a second click can arrive before the first has
    // finished; it is dropped silently.
    if (G.gBusy)
        return;
    G.gBusy = true;
    exchange::ImportProgress progress;
    if (!frmShowMessage)
        frmShowMessage = new TfrmShowMessage(this);
    frmShowMessage->follow(progress);
    // Takes over the busy flag and the progress state: none of the returns below resets gBusy
    // itself, so the guard must stay ahead of them.
    const KzjRunGuard guard{G.gBusy, progress};

    platform::Prompter& prompter = platform::Prompter::instance();
    sqlite::Connection& db = dataModule().conSDB;
    std::optional<exchange::ImportMode> mode;
    if (FEdition.isTender()) {
        if (!db.isOpen()) {
            const QString refusal = prepareTenderDatabase(G, db);
            if (!refusal.isEmpty()) {
                prompter.message(refusal, kHint, platform::Prompter::Icon::Warning);
                return;
            }
        }
        // The edition alone decides here; gWorkMode is not consulted.
        mode = exchange::ImportMode::Tender;
    } else {
        if (!db.isOpen()) {
            prompter.message(QStringLiteral("请先打开清单招标文件后再导入数据。"), kHint,
                             platform::Prompter::Icon::Information);
            return;
        }
        if (G.gWorkMode == wmControlPrice)
            mode = exchange::ImportMode::ControlPrice;
        else if (G.gWorkMode == wmBid)
            mode = exchange::ImportMode::Bid;
    }
    QString filter;
    if (mode == exchange::ImportMode::ControlPrice)
        filter = QStringLiteral("接口文件(*.TSKZJ *.tskzj)");
    else if (mode == exchange::ImportMode::Bid)
        filter = QStringLiteral("接口文件(*.TSTB *.tstb)");
    else if (mode == exchange::ImportMode::Tender)
        filter = QStringLiteral("接口文件(*.TSZB *.tszb)");
    // An empty name means the choice was cancelled, and the import ends without a message.
    const QString file = prompter.chooseOpenFile(QString(), QString(), filter);
    if (file.isEmpty())
        return;
    // Any work mode other than control price or bid leaves mode empty; this stops it before *mode
    // is read below, which an empty optional does not allow.
    if (!mode) {
        prompter.message(QStringLiteral("程序有误，不能识别需要打开文件的类型。"), QString());
        return;
    }

    exchange::StandardImport run(db, prompter, progress);
    // The previously kept name goes in and is replaced only after success, so a failed import
    // leaves gSourceYdbName and gBdDoc as they were.
    const exchange::ImportOutcome outcome = run.run(file, *mode, G.gWorkDir, G.gSourceYdbName);
    if (!outcome.imported)
        return;
    G.gSourceYdbName = outcome.keptName;
    G.gBdDoc = outcome.document;
    showImportedProject(progress, QStringLiteral("导入成功！"));
}

void Tfrm_ztKzj::act1_DRBZSJ2Execute()
{
    if (G.gBusy)
        return;
    G.gBusy = true;
    sqlite::merge::MergeProgress progress;
    if (!frmShowMessage)
        frmShowMessage = new TfrmShowMessage(this);
    frmShowMessage->follow(progress);
    const KzjRunGuard guard{G.gBusy, progress};

    // The dialog gets a function, not the data module itself, because the form table may set dm
    // after the dialog has been made.
    if (!frm_MLDY)
        frm_MLDY = new Tfrm_MLDY([this]() -> sqlite::ProjectDataModule& { return dataModule(); },
                                 TMldyEdition::workbench(), this);
    platform::Prompter& prompter = platform::Prompter::instance();
    interchange::YdbxImport run(dataModule().conSDB, prompter, progress);
    run.tempRoot = G.gTempDir;
    run.pump = [] { QApplication::processEvents(); };
    // Either way the import waits here until the mapping is done, as exec is modal.
    run.showMapping = [this] {
        if (askMapping)
            askMapping();
        else
            frm_MLDY->exec();
    };
    const interchange::YdbxOutcome outcome = run.run(G.gWorkDir, G.gSourceYdbxName);
    if (!outcome.imported)
        return;
    G.gSourceYdbxName = outcome.keptName;
    showImportedProject(progress, QString::fromUtf8(interchange::kYdbxImportedText));
}

// Common ending of the imports, called while progress is still followed. The tree comes first,
// since the page and the actions depend on it, and the message last, since it waits for the user.
void Tfrm_ztKzj::showImportedProject(common::ProgressState& progress, const QString& message)
{
    setTreeNODE();
    progress.hide();
    // Lets the hidden progress window disappear from the screen before the message opens.
    QApplication::processEvents();
    // Also covers a rebuild that failed: setTreeNODE's result is not read, and an empty tree just
    // skips the page.
    if (cxTreeList1->topLevelItemCount() > 0) {
        // The quiet selection does not show the page itself, so ShowBdxxPage is called explicitly
        // and the page is loaded once.
        focusNodeQuietly(cxTreeList1->topLevelItem(0));
        ShowBdxxPage();
        cxTreeList1->expandAll();
    }
    UpdateActions();
    platform::Prompter::instance().message(message, kHint);
}

} // namespace cost
