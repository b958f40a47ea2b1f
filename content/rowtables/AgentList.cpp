/*
 * Keeps a row table in step with DLSMemTable and fills its rows from choice dialogs. The
 * constructor hooks the table's events and loads the rows: an edit marks the supplier, a post or
 * delete writes the whole table back and loads it again. The button handlers work on the table's
 * current row, so a choice reaches DLSMemTable only with the post that follows. chooseProduct does
 * the same kind of fill for a row table with a product column.
 */
#include "content/rowtables/AgentList.h"

#include "boq/dm_Unit.h"
#include "content/rowtables/ChoiceDialogs.h"

namespace content {

namespace {

const QString kAgents = QStringLiteral("DLSMemTable");
const QString kSuppliers = QStringLiteral("ZBGHSTable");
const QString kBrands = QStringLiteral("GHBXHSTable");
const char* const kSupplierFields[] = {"GYSBH", "GYSMC", "FRDBXM", "LXR", "LXDH", "DWDZ"};

std::vector<TRowField> agentFields(bool brandColumn)
{
    std::vector<TRowField> fields;
    for (const TMemField& f : TMainDM::Fields(kAgents)) {
        const QString name = QString::fromLatin1(f.name);
        // Size 0 means no length limit, as TRowTable::cut returns the text unchanged for it. Every
        // field starts hidden but stays in the table, so GYSBH travels with its row unseen.
        TRowField field{name, 0, name, false, false};
        if (name == QLatin1String("GYSMC"))
            field.label = QStringLiteral("代理商名称"), field.visible = true;
        else if (name == QLatin1String("PPXHS"))
            field.label = QStringLiteral("代理品牌"), field.visible = brandColumn;
        fields.push_back(field);
    }
    return fields;
}

} // namespace

DialogExec modalExec()
{
    return [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
}

TAgentList::TAgentList(TMainDM& dm, bool brandColumn, std::function<void()> contentChanged, QWidget* dialogParent)
    : m_dm(dm), m_table(agentFields(brandColumn)), m_contentChanged(std::move(contentChanged)), m_parent(dialogParent),
      m_brandColumn(brandColumn)
{
    // Both columns are filled by their dialogs only.
    m_table.setReadOnlyField(QStringLiteral("GYSMC"));
    m_table.setReadOnlyField(QStringLiteral("PPXHS"));
    m_table.AfterEdit = [this] { afterEdit(); };
    m_table.AfterPost = [this] { afterPost(); };
    m_table.AfterDelete = [this] { store(); };
    Reload();
}

void TAgentList::Reload()
{
    QList<QStringList> rows;
    for (const QVariantMap& r : m_dm.Rows(kAgents)) {
        QStringList row;
        // Load takes values by position, so each row is built in the order of the table's own
        // fields.
        for (const TRowField& f : m_table.fields())
            row << r.value(f.name).toString();
        rows << row;
    }
    m_table.Load(rows);
}

void TAgentList::afterEdit()
{
    const QString gysbh = m_table.FieldValue(QStringLiteral("GYSBH"));
    // Marks the supplier already in the row, before a dialog replaces it. A new row does not get
    // here, as Append does not call AfterEdit.
    m_dm.UpdateWhere(kSuppliers, {{"GYSBH", gysbh}}, {{"XZBZ", 1}});
    if (m_table.FieldValue(QStringLiteral("PPXHS")).isEmpty())
        m_dm.DeleteWhere(kBrands, {{"GYSBH", gysbh}});
}

void TAgentList::afterPost()
{
    // Read before store, which reloads the table and puts the current row back to 0.
    const QString gysbh = m_table.FieldValue(QStringLiteral("GYSBH"));
    store();
    // The table keeps its rows in GYSBH order: follow the posted row.
    for (int r = 0; r < m_table.RecordCount(); ++r)
        if (m_table.Value(r, QStringLiteral("GYSBH")) == gysbh) {
            // With numbers 01 and 03 and a posted 02, the row comes back at index 1 and is made
            // current; of equal numbers the first is taken.
            m_table.SetRecNo(r);
            break;
        }
    if (m_contentChanged)
        m_contentChanged();
}

void TAgentList::store()
{
    // A call that arrives while a store is running returns here, so the half-refilled table is not
    // emptied a second time.
    if (m_storing)
        return;
    m_storing = true;
    m_dm.Empty(kAgents);
    for (int r = 0; r < m_table.RecordCount(); ++r) {
        QVariantMap values;
        for (const TRowField& f : m_table.fields())
            values.insert(f.name, m_table.Value(r, f.name));
        m_dm.Append(kAgents, values);
    }
    Reload();
    m_storing = false;
}

void TAgentList::gd_DLSXXButtonClick()
{
    TfrmChooseGHS dialog(m_dm, m_parent);
    if (!exec(dialog))
        return;
    // Edit comes after the dialog, so a cancel leaves the row untouched. On an empty table it
    // appends a row.
    m_table.Edit();
    const QList<QVariantMap> found = m_dm.RowsWhere(kSuppliers, {{"GYSBH", dialog.m_GYSBH}});
    if (found.isEmpty())
        return;   // nothing chosen: the row stays as it was, in edit mode
    for (const char* field : kSupplierFields)
        m_table.SetFieldValue(QString::fromLatin1(field), found.front().value(QString::fromLatin1(field)).toString());
    m_dm.UpdateWhere(kSuppliers, {{"GYSBH", dialog.m_GYSBH}}, {{"XZBZ", 1}});
}

void TAgentList::gd_GHSXXButtonClick()
{
    // Edit mode first: its event clears the brand rows of a row without brand
    // text, which must happen before the dialog writes the new ones.
    m_table.Edit();
    TfrmChoosePMXH dialog(m_dm, m_table.FieldValue(QStringLiteral("GYSBH")), m_parent);
    if (!exec(dialog))
        return;
    m_table.SetFieldValue(QStringLiteral("PPXHS"), dialog.m_PPXHS);
}

void TAgentList::BtnAddDLSRowClick()
{
    m_table.Append();
}

void TAgentList::BtnDelDLSRowClick()
{
    // The agent keeps its mark and brand rows until the list is built again.
    if (!m_table.IsEmpty())
        m_table.Delete();
}

void TAgentList::BtnSaveDLSClick()
{
    // Post already reports through afterPost; the call below also reports when no row was pending.
    if (m_table.Editing())
        m_table.Post();
    if (m_contentChanged)
        m_contentChanged();
}

bool chooseProduct(TMainDM& dm, TRowTable& table, const QString& columnId, const QStringList& pkgPMBH,
                   const QString& workDir, const DialogExec& exec, QWidget* dialogParent)
{
    Tfrm_ChoosePPXH dialog(dm, pkgPMBH, workDir, dialogParent);
    if (!exec(dialog))
        return false;
    if (!table.Editing())
        table.Edit();
    // For columnId 3 the fields are P_3 and M_3; SetFieldValue throws if the table lacks one of
    // them.
    table.SetFieldValue(QStringLiteral("P_") + columnId, dialog.m_PPBH);
    table.SetFieldValue(QStringLiteral("M_") + columnId, dialog.m_CPMC);
    return true;
}

} // namespace content
