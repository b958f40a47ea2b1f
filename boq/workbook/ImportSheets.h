#pragma once
// The import dialog's logic (`TqdImpSheet`, "确认引入的工作表和工作表类型"):
// the available and the chosen sheets, each list kept in ascending order of
// the sheet's position among the workbook's visible sheets, the two
// designations (bill items, main materials), the dialog's nine actions
// with their enabled rules, and its confirm step that writes the chosen
// sheets' records. The window over it lives with the forms.

#include "model/sheets/SheetInfo.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace boq::workbook {

inline const QString kImpSheetCaption = QStringLiteral("确认引入的工作表和工作表类型");
inline const QString kImpListInitFailed = QStringLiteral("初始化原工作表列表出错。");
inline const QString kImpNoSheetChosen = QStringLiteral("必须选定需要引入的工作表！");
inline const QString kImpNoKindSheet = QStringLiteral("不存在“分部分项”或者") + QLatin1Char('"')
                                       + QStringLiteral("主要材料") + QLatin1Char('"')
                                       + QStringLiteral("类型的工作表！");
inline const QString kImpAlreadyMaterials =
    QStringLiteral("该工作表已经被指定为主要材料了，不能再指定为分部分项。");
inline const QString kImpAlreadyWorks = QStringLiteral("该工作表已经被指定为分部分项了，不能再指定为主要材料。");

struct ImpSheetItem {
    QString name;
    int position = 0;   // 1-based among the visible sheets
    bool selected = false;
};

class TqdImpSheetLogic {
public:
    // Empties both lists, designations and edits, then lists the names with
    // positions 1, 2, ...: 0; -1 with the message when there are none to
    // take (a null list).
    int SetListBoxItem(const QStringList* AItems);

    std::vector<ImpSheetItem>& available() { return m_available; }
    std::vector<ImpSheetItem>& chosen() { return m_chosen; }
    const std::vector<ImpSheetItem>& available() const { return m_available; }
    const std::vector<ImpSheetItem>& chosen() const { return m_chosen; }
    // Selection by name (tests and the window's list boxes).
    void selectAvailable(const QStringList& names);
    void selectChosen(const QStringList& names);

    // The actions' enabled rules, evaluated when the event loop is idle.
    bool actMoveRightEnabled() const { return anySelected(m_available); }
    bool actMoveRightAllEnabled() const { return !m_available.empty(); }
    bool actMoveLeftEnabled() const { return anySelected(m_chosen); }
    bool actMoveLeftAllEnabled() const { return !m_chosen.empty(); }
    bool actSelectAllEnabled() const;
    bool actUnSelectAllEnabled() const { return anySelected(m_available); }
    bool actFanXuanEnabled() const { return true; }
    bool actZdFbfxEnabled() const { return selectedCount(m_chosen) == 1; }
    bool actZdZyclEnabled() const { return selectedCount(m_chosen) == 1; }
    bool actZdCsxmEnabled() const { return anySelected(m_chosen); }

    void actMoveRight();
    void actMoveRightAll();
    void actMoveLeft();
    void actMoveLeftAll();
    void actSelectAll();
    void actUnSelectAll();
    void actFanXuan();
    void actZdFbfx();
    void actZdZycl();

    // The File entry the confirm step writes into (the import's new map).
    void setSheetFile(const model::SheetInfo::IXMLSheetInfo_File& file) { m_file = file; }
    // Confirm: true when the dialog ends with OK, after one Sheet record
    // per chosen sheet was appended to the File entry; false (the dialog
    // stays open) after its message.
    bool btnOKClick();
    // Cancel: both lists emptied.
    void btnCancelClick();

    QString FFbfxSheetName, FFbfxSheetXH, FZyclSheetName, FZyclSheetXH;
    QString edtFbfx, edtZycl;

private:
    static bool anySelected(const std::vector<ImpSheetItem>& list);
    static int selectedCount(const std::vector<ImpSheetItem>& list);
    static void insertOrdered(std::vector<ImpSheetItem>& list, ImpSheetItem item);
    void dropDesignation(const ImpSheetItem& item);
    const ImpSheetItem* selectedChosen() const;

    std::vector<ImpSheetItem> m_available;
    std::vector<ImpSheetItem> m_chosen;
    model::SheetInfo::IXMLSheetInfo_File m_file;
};

} // namespace boq::workbook
