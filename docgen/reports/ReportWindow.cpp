/*
 * Keeps the state behind the report window and runs its two outputs, the preview and the PDF
 * files. Two CheckTree objects hold the ticks: one lists the tables, the other the units the
 * binder fills in. Moving the focus makes a trial binding that decides whether the buttons are
 * enabled. Preview and output then bind again, because they share one renderer that is filled for
 * one table at a time. FormCreate must run before the report list is used, and FormShow before
 * units can be ticked.
 */
#include "docgen/reports/ReportWindow.h"

#include "common/velCommon.h"
#include "platform/Prompter.h"

#include <QDir>

namespace docgen::reports {

// The order is a contract: a title's position is the index handed to the binder and the place of
// its node in the list. Adding or moving a title means changing kReportCount and the binders with
// it.
const QStringList& reportTitles()
{
    static const QStringList titles = {
        QStringLiteral("封-3 投标总价封面"),
        QStringLiteral("扉-3 投标总价扉页"),
        QStringLiteral("表-02 工程项目投标报价汇总表"),
        QStringLiteral("表-03 单项工程投标报价汇总表"),
        QStringLiteral("表-04 单位工程投标报价汇总表"),
        QStringLiteral("表-08 分部分项工程量清单与计价表"),
        QStringLiteral("表-09 综合单价分析表"),
        QStringLiteral("表-10 单价措施项目清单与计价表"),
        QStringLiteral("表-11 总价措施项目清单与计价表"),
        QStringLiteral("表-12 其他项目清单与计价汇总表"),
        QStringLiteral("表-12-1 暂列金额明细表"),
        QStringLiteral("表-12-2 材料暂估单价表"),
        QStringLiteral("表-12-3 专业工程暂估价表"),
        QStringLiteral("表-12-4 计日工表"),
        QStringLiteral("表-12-5 总承包服务费计价表"),
        QStringLiteral("表-13 规费、税金项目计价表"),
        QStringLiteral("表-14 主要材料价格表"),
    };
    return titles;
}

// An index outside 0 to 16 gives an empty string, so reportTitles() is not read out of range.
QString layoutFile(const QString& reportDir, int AbbIndex)
{
    if (AbbIndex < 0 || AbbIndex >= kReportCount)
        return {};
    return QDir(reportDir).filePath(reportTitles()[AbbIndex] + QStringLiteral(".layout"));
}

// Returns the new node's index, which holds until clear() since nodes are appended and not moved.
// The parent must exist already, because its level is read here. The parent's state is not
// recomputed, so ticks are set after the adding, as FormCreate does.
int CheckTree::add(int parent, const QString& name, const QString& key)
{
    Node n;
    n.name = name;
    n.key = key;
    n.parent = parent;
    n.level = parent < 0 ? 0 : m_nodes[parent].level + 1;
    m_nodes.append(n);
    const int i = int(m_nodes.size()) - 1;
    if (parent >= 0)
        m_nodes[parent].children.append(i);
    return i;
}

// Walks the subtree with a work list instead of recursion. The ancestors come last, because settle
// counts the states written here.
void CheckTree::setChecked(int i, bool checked)
{
    QList<int> todo{i};
    while (!todo.isEmpty()) {
        const int n = todo.takeLast();
        m_nodes[n].state = checked ? Qt::Checked : Qt::Unchecked;
        todo += m_nodes[n].children;
    }
    settle(m_nodes[i].parent);
}

// Climbs from parent to the top node, recounting the children at each step. A mixed child counts
// as neither on nor off and so makes its parent mixed: with 17 tables and one unticked, on is 16
// and off is 1, so the top node becomes PartiallyChecked.
void CheckTree::settle(int parent)
{
    for (int p = parent; p >= 0; p = m_nodes[p].parent) {
        int on = 0, off = 0;
        for (int c : m_nodes[p].children) {
            on += m_nodes[c].state == Qt::Checked;
            off += m_nodes[c].state == Qt::Unchecked;
        }
        const int n = int(m_nodes[p].children.size());
        m_nodes[p].state = on == n ? Qt::Checked : off == n ? Qt::Unchecked : Qt::PartiallyChecked;
    }
}

QList<int> CheckTree::topNodes() const
{
    QList<int> out;
    for (int i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].parent < 0)
            out << i;
    return out;
}

// A mixed project is skipped while its checked units are still listed; a fully checked project
// appears in singleProjects and its units in units as well.
UnitLists chosenUnits(const CheckTree& tree)
{
    UnitLists out;
    for (int i = 0; i < tree.count(); ++i) {
        const CheckTree::Node& n = tree.node(i);
        if (n.state != Qt::Checked)
            continue;
        bool ok = false;
        const qlonglong key = n.key.toLongLong(&ok);
        if (!ok)
            continue;
        if (n.level == 1)
            out.singleProjects += QString::number(key) + QLatin1Char(',');
        else if (n.level == 2)
            out.units += QString::number(key) + QLatin1Char(',');
    }
    // The "-1" closes the list after the trailing comma: keys 12 and 15 give "12,15,-1". An empty
    // list stays empty, which tells the caller that nothing was chosen.
    if (!out.singleProjects.isEmpty())
        out.singleProjects += QStringLiteral("-1");
    if (!out.units.isEmpty())
        out.units += QStringLiteral("-1");
    return out;
}

// The binder receives pointers to members of this object, so the object must stay at its address
// for as long as the binder uses them.
TBaoBiaoLogic::TBaoBiaoLogic(TReportBinder& binder, QString reportDir, ReportEdition edition)
    : m_binder(binder), m_reportDir(std::move(reportDir)), m_edition(std::move(edition))
{
    m_binder.frxReport1 = &frxReport1;
    m_binder.cxtrlstML = &cxtrlstML;
    m_binder.gReportDir = m_reportDir;
}

// The top node gets index 0 and the tables 1 to 17, which is why FormShow focuses node 1 for the
// first table.
void TBaoBiaoLogic::FormCreate()
{
    tl_bblist.clear();
    const int top = tl_bblist.add(-1, kAllReports);
    for (const QString& t : reportTitles())
        tl_bblist.add(top, t);
    tl_bblist.setChecked(top, true);
    m_focused = -1;
    m_ylEnabled = m_dyEnabled = false;
}

// The binder's result is passed on unchanged; the report list is rebuilt even when the unit tree
// could not be.
int TBaoBiaoLogic::FormShow()
{
    const int result = m_binder.setTreeNODE(cxtrlstML);
    if (m_edition.rebuildOnShow) {
        FormCreate();
        focusReport(1);
    }
    return result;
}

int TBaoBiaoLogic::reportIndexOf(int node) const
{
    if (node < 0 || node >= tl_bblist.count() || tl_bblist.node(node).level != 1)
        return -1;
    const int parent = tl_bblist.node(node).parent;
    return int(tl_bblist.node(parent).children.indexOf(node));
}

// The buttons go off first, so the top node, no node or a table without data leaves them off. The
// trial binding takes all units, so a table can enable the preview and still have nothing for the
// ticked ones.
void TBaoBiaoLogic::focusReport(int node)
{
    m_focused = node;
    m_ylEnabled = m_dyEnabled = false;
    const int index = reportIndexOf(node);
    if (index < 0)
        return;
    if (m_binder.setBbDbsource(index, true) == 0)
        m_ylEnabled = m_dyEnabled = true;
}

bool TBaoBiaoLogic::btnYLClick()
{
    const int index = reportIndexOf(m_focused);
    if (index < 0 || m_binder.setBbDbsource(index, false) != 0)
        return false;
    QString error;
    if (runProgress)
        runProgress(QStringLiteral("正在准备报表：") + reportTitles()[index]);
    // The empty text ends the progress display before a message or the preview opens.
    const QByteArray pdf = frxReport1.prepare(&error);
    if (runProgress)
        runProgress(QString());
    if (pdf.isEmpty()) {
        platform::Prompter::instance().message(kBindFailed, QStringLiteral("提示"), platform::Prompter::Icon::Error);
        return false;
    }
    if (showPreview)
        showPreview(pdf, reportTitles()[index]);
    return true;
}

QString TBaoBiaoLogic::btnDYClick()
{
    const QList<int> tops = tl_bblist.topNodes();
    if (tops.isEmpty())
        return {};
    platform::Prompter& prompter = platform::Prompter::instance();
    const int top = tops.first();
    if (tl_bblist.state(top) == Qt::Unchecked) {
        prompter.message(kNoReportChecked, QStringLiteral("提示"), platform::Prompter::Icon::Information);
        return {};
    }
    const QString chosen = prompter.chooseFolder(m_edition.folderCaption, QString());
    if (chosen.isEmpty())
        return {};
    const QString folder = QDir(chosen).filePath(m_edition.folderPrefix + velCommon::NewGuidStr());
    if (!QDir().mkpath(folder)) {
        prompter.message(QStringLiteral("不能创建文件夹：") + folder, QStringLiteral("错误"),
                         platform::Prompter::Icon::Error);
        return {};
    }
    const QList<int> children = tl_bblist.node(top).children;
    int written = 0;
    // k serves as both child position and report index, since FormCreate adds the tables in title
    // order. A table that does not bind is passed over, and a failed export does not stop the
    // rest.
    for (int k = 0; k < children.size(); ++k) {
        if (tl_bblist.state(children[k]) != Qt::Checked)
            continue;
        if (m_binder.setBbDbsource(k, m_edition.printAllUnits) != 0)
            continue;
        frxPDFExport1.showDialog = false;
        frxPDFExport1.fileName = QDir(folder).filePath(reportTitles()[k] + QStringLiteral(".pdf"));
        QString error;
        if (runProgress)
            runProgress(QStringLiteral("正在导出报表：") + reportTitles()[k]);
        const bool exported = frxReport1.exportPdf(frxPDFExport1, &error);
        if (runProgress)
            runProgress(QString());
        if (!exported)
            prompter.message(kBindFailed, QStringLiteral("提示"), platform::Prompter::Icon::Error);
        else
            ++written;
    }
    // The files went into a folder of their own: the user is told which.
    if (written > 0)
        prompter.message(QStringLiteral("已输出%1张报表到文件夹：\n%2").arg(written).arg(QDir::toNativeSeparators(folder)),
                         QStringLiteral("提示"));
    else
        prompter.message(QStringLiteral("没有输出报表：所选报表都没有数据。"), QStringLiteral("提示"));
    return folder;
}

} // namespace docgen::reports
