// The main window's project roads: open, save, close and quit of the
// project package, and the project tree built from the working database.
#include "cost/shell/Unit_Kzj.h"

#include "common/forms/frmWait.h"
#include "common/log4me.h"
#include "cost/shell/ProjectPackage.h"
#include "cost/shell/TDM.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QTabWidget>
#include <QTreeWidget>

#include <exception>

namespace cost {

namespace {

const QString kHint = QStringLiteral("提示");

// Shows the wait window with a text and hides it on every way out.
struct WaitShown {
    explicit WaitShown(const QString& text)
    {
        if (frmWait) {
            frmWait->setMessage(text);
            frmWait->show();
            frmWait->repaint();
        }
    }
    ~WaitShown()
    {
        if (frmWait)
            frmWait->hide();
    }
};

} // namespace

TDM& Tfrm_ztKzj::dataModule()
{
    if (dm)
        return *dm;
    if (!FOwnDM)
        FOwnDM = std::make_unique<TDM>();
    return *FOwnDM;
}

TProjectPackage& Tfrm_ztKzj::projectPackage()
{
    if (!FPackage) {
        FPackage = std::make_unique<TProjectPackage>(G, dataModule().conSDB, platform::Prompter::instance(),
                                                     FEdition.isTender());
        FPackage->progress = [this](double percent) {
            ZipForgeOverallProgress(percent, ProgressPhase::None);
        };
        FPackage->notifyHost = [this] { NotifyBidProjectSaved(); };
    }
    return *FPackage;
}

void Tfrm_ztKzj::act0_OpenExecute()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    if (cxTreeList1->topLevelItemCount() > 0) {
        prompter.message(QStringLiteral("同时只能打开一个文件！"), kHint);
        return;
    }
    const QString paramExt = QFileInfo(G.gOpenFileName).fileName().section(QLatin1Char('.'), -1).toLower();
    const bool fromParam = !G.gOpenFileName.isEmpty() && dlgOpen1Tag == -1
        && (paramExt == QLatin1String("vel") || paramExt == QLatin1String("tkzj")
            || paramExt == QLatin1String("zbqdwj") || paramExt == QStringLiteral("招标清单文件"));
    if (fromParam) {
        LogInfo(QStringLiteral("OPEN File Param:") + G.gOpenFileName);
        G.gProjectFile = G.gOpenFileName;
    } else {
        const QString chosen = prompter.chooseOpenFile(QString(), QString(), FEdition.openFilter);
        if (!chosen.isEmpty()) {
            LogInfo(QStringLiteral("OPEN File sele:") + chosen);
            G.gProjectFile.clear();
            G.gOpenFileName = chosen;
        }
        if (chosen.isEmpty())
            G.gOpenFileName.clear();
    }
    G.gOpenFileName = G.gOpenFileName.trimmed();
    if (G.gOpenFileName.isEmpty() || !QFileInfo(G.gOpenFileName).isFile()) {
        LogInfo(QStringLiteral("file does not exist:") + G.gOpenFileName);
        return;
    }
    bool opened = false;
    {
        WaitShown wait(QStringLiteral("正在读取文件信息，请稍候..."));
        try {
            opened = projectPackage().OpenPackage();
        } catch (const std::exception& e) {
            prompter.message(QString::fromUtf8(e.what()), kHint);
        }
        if (opened && setTreeNODE() == 0) {
            ShowBdxxPage();
            cxTreeList1->expandAll();
            ApplyVisibilityAfterOpen();
        }
        LogInfo(QStringLiteral("打开文件结束！"));
    }
    UpdateActions();
}

bool Tfrm_ztKzj::act0_SaveExecute(bool withSender)
{
    if (G.gBusy)
        return false;
    bool saved = false;
    {
        WaitShown wait(QStringLiteral("正在保存控制价文件数据，清稍等..."));
        saved = projectPackage().SavePackage(withSender);
    }
    QApplication::processEvents();
    return saved;
}

void Tfrm_ztKzj::act0_closeExecute()
{
    if (G.gBusy)
        return;
    if (!G.gProjectFile.isEmpty())
        act0_SaveExecute(false);
    else if (platform::Prompter::instance().ask(QStringLiteral("是否保存文件？"), kHint))
        act0_SaveExecute(false);
    cxTreeList1->clear();
    pc_Main->setCurrentWidget(ts_blank);
    projectPackage().EndProject();
    UpdateActions();
}

bool Tfrm_ztKzj::act0_quitProject()
{
    if (G.gBusy)
        return false;
    if (cxTreeList1->topLevelItemCount() == 0)
        return true;
    if (platform::Prompter::instance().ask(QStringLiteral("您是否已经保存或已经生成投标清单文件？"), kHint))
        return true;
    // Not saved yet: saved now in every mode, so a bid run hands its work
    // back (Save notifies the host) instead of losing it.
    act0_SaveExecute(false);
    cxTreeList1->clear();
    pc_Main->setCurrentWidget(ts_blank);
    projectPackage().EndProject();
    return true;
}

int Tfrm_ztKzj::setTreeNODE()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    sqlite::Connection& db = dataModule().conSDB;
    if (!db.isOpen()) {
        prompter.message(QStringLiteral("数据库连接失败，不能重置目录！"), kHint);
        return 1;
    }
    cxTreeList1->clear();
    try {
        sqlite::Statement bd = db.prepare(QStringLiteral("SELECT ID, BDMC FROM ZT_BDXX"));
        QStringList section;
        int rows = 0;
        while (bd.step()) {
            ++rows;
            section = {bd.text(1), bd.text(0)};
        }
        if (rows != 1) {
            prompter.message(QStringLiteral("标段信息有误，只能有一个标段信息！"), kHint);
            return 1;
        }
        auto* root = new QTreeWidgetItem(cxTreeList1, section);
        root->setData(0, Qt::UserRole, 0);
        sqlite::Statement xm = db.prepare(QStringLiteral("SELECT XMID, XMMC FROM ZT_XMXX ORDER BY XH"));
        sqlite::Statement zy =
            db.prepare(QStringLiteral("SELECT ZYID, ZYMC FROM ZT_ZYXX WHERE XMID=? ORDER BY XH"));
        while (xm.step()) {
            auto* single = new QTreeWidgetItem(root, QStringList{xm.text(1), xm.text(0)});
            single->setData(0, Qt::UserRole, 1);
            zy.reset();
            zy.bind(1, xm.value(0));
            while (zy.step())
                (new QTreeWidgetItem(single, QStringList{zy.text(1), zy.text(0)}))->setData(0, Qt::UserRole, 2);
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("setTreeNODE: ") + QString::fromUtf8(e.what()));
        cxTreeList1->clear();
        return 2;
    }
    return 0;
}

} // namespace cost
