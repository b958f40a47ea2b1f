#pragma once
// The report window's logic without widgets: the report list with its
// check boxes, the unit tree the binder builds, the focus rule of the two
// buttons, the preview of one table and the PDF output of the checked
// tables into a new folder. The binder of each program fills the renderer;
// the edition gives the program's own texts.

#include "docgen/reports/ReportRenderer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace docgen::reports {

// The seventeen tables in list order; the position is the report index.
const QStringList& reportTitles();
inline constexpr int kReportCount = 17;
// The top node of the report list.
inline const QString kAllReports = QStringLiteral("所有报表");
inline const QString kNoReportChecked = QStringLiteral("请选择需要打印的报表！");
inline const QString kBindFailed = QStringLiteral("设置报表数据源出错！");
// The layout file of a table in the report folder.
QString layoutFile(const QString& reportDir, int AbbIndex);

// A tree with three-state check boxes, nodes kept in display order.
class CheckTree {
public:
    struct Node {
        QString name;
        QString key;
        int level = 0;
        int parent = -1;
        QList<int> children;
        Qt::CheckState state = Qt::Unchecked;
    };

    void clear() { m_nodes.clear(); }
    // Adds a node as the last child of parent (-1: a top node); nodes must
    // be added in display order (a parent's children before its next sibling).
    int add(int parent, const QString& name, const QString& key = {});
    int count() const { return int(m_nodes.size()); }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    const Node& node(int i) const { return m_nodes[i]; }
    // Checks or unchecks the node and everything below it; the parents
    // above take the mixed state where their children differ.
    void setChecked(int i, bool checked);
    Qt::CheckState state(int i) const { return m_nodes[i].state; }
    QList<int> topNodes() const;

private:
    void settle(int parent);
    QList<Node> m_nodes;
};

// What a program binds: the tree and one table at a time into the renderer.
class TReportBinder {
public:
    virtual ~TReportBinder() = default;
    // Rebuilds the unit tree; 0 built, 1 not connected or not one section,
    // 2 failed (each with its message).
    virtual int setTreeNODE(CheckTree& ATreeL) = 0;
    // 0 bound with data, 1 nothing to print, -1 after its message. AisAll
    // false: only the units checked in the window's tree.
    virtual int setBbDbsource(int AbbIndex, bool AisAll) = 0;

    // Set by the window before the first call.
    ReportRenderer* frxReport1 = nullptr;
    const CheckTree* cxtrlstML = nullptr;
    QString gReportDir;
};

// The chosen units of the tree (fully checked nodes only): level-1 keys
// and level-2 keys, each list ending in "-1" when not empty. Keys that are
// not integers are left out, so the lists stay numbers.
struct UnitLists {
    QString singleProjects;
    QString units;
};
UnitLists chosenUnits(const CheckTree& tree);

// The texts and rules in which the programs' windows differ.
struct ReportEdition {
    QString folderCaption = QStringLiteral("选择保存的文件夹");
    QString folderPrefix = QStringLiteral("报表输入目录_");
    bool printAllUnits = true;   // the PDF output binds with AisAll true
    // Showing rebuilds the report list too and focuses its first table.
    bool rebuildOnShow = false;
    // One progress box while a table is prepared or exported.
    bool progressBox = false;
};

class TBaoBiaoLogic {
public:
    TBaoBiaoLogic(TReportBinder& binder, QString reportDir, ReportEdition edition = {});

    // The report list: "所有报表" with the seventeen, all checked.
    void FormCreate();
    // Rebuilds the unit tree through the binder.
    int FormShow();
    // Focus moved to a node of the report list (-1: none).
    void focusReport(int node);
    int focusedNode() const { return m_focused; }
    const ReportEdition& edition() const { return m_edition; }
    bool btnYLEnabled() const { return m_ylEnabled; }
    bool btnDYEnabled() const { return m_dyEnabled; }
    // The table index of a report-list node, -1 for the top node.
    int reportIndexOf(int node) const;

    // "预览": binds the focused table for the ticked units and hands the
    // drawn PDF to showPreview; false when there is nothing to show.
    bool btnYLClick();
    // "打印": one PDF per checked table with data into a new folder below
    // the one the user chooses. The folder written, empty when none.
    QString btnDYClick();

    std::function<void(const QByteArray& pdf, const QString& title)> showPreview;
    // A table's run begins (its text) and ends (an empty text).
    std::function<void(const QString& text)> runProgress;

    CheckTree tl_bblist;
    CheckTree cxtrlstML;
    ReportRenderer frxReport1;
    PdfExportSettings frxPDFExport1;

private:
    TReportBinder& m_binder;
    QString m_reportDir;
    ReportEdition m_edition;
    int m_focused = -1;
    bool m_ylEnabled = false;
    bool m_dyEnabled = false;
};

} // namespace docgen::reports
