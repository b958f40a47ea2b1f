/*
 * Moves sheets between an available and a chosen list, designates one chosen sheet for bill items
 * and another for main materials, and writes the chosen ones as records of a File entry.
 * SetListBoxItem comes first, because it gives each sheet the position that identifies it from
 * then on: the position orders both lists, and its decimal text is what the designations store and
 * btnOKClick compares. The entry must be set through setSheetFile before btnOKClick can succeed.
 */
#include "boq/workbook/ImportSheets.h"

#include "platform/Prompter.h"

#include <algorithm>

namespace boq::workbook {

namespace {

void tell(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"), platform::Prompter::Icon::Information);
}

// Sets the flag both ways: an item whose name is not in the list loses its selection.
void selectByName(std::vector<ImpSheetItem>& list, const QStringList& names)
{
    for (ImpSheetItem& item : list)
        item.selected = names.contains(item.name);
}

} // namespace

bool TqdImpSheetLogic::anySelected(const std::vector<ImpSheetItem>& list)
{
    return std::any_of(list.begin(), list.end(), [](const ImpSheetItem& i) { return i.selected; });
}

int TqdImpSheetLogic::selectedCount(const std::vector<ImpSheetItem>& list)
{
    return int(std::count_if(list.begin(), list.end(), [](const ImpSheetItem& i) { return i.selected; }));
}

// Keeps a list ascending by position: adding 2 to 1 and 3 gives 1, 2, 3. The binary search relies
// on the list being in that order already.
void TqdImpSheetLogic::insertOrdered(std::vector<ImpSheetItem>& list, ImpSheetItem item)
{
    // After the last item whose position is not greater than its own.
    auto at = std::upper_bound(list.begin(), list.end(), item.position,
                               [](int position, const ImpSheetItem& i) { return position < i.position; });
    // An item arrives unselected, so a selection made in one list does not act in the other.
    item.selected = false;
    list.insert(at, std::move(item));
}

int TqdImpSheetLogic::SetListBoxItem(const QStringList* AItems)
{
    m_available.clear();
    m_chosen.clear();
    FFbfxSheetName.clear();
    FFbfxSheetXH.clear();
    FZyclSheetName.clear();
    FZyclSheetXH.clear();
    edtFbfx.clear();
    edtZycl.clear();
    if (!AItems) {
        tell(kImpListInitFailed);
        return -1;
    }
    int position = 0;
    for (const QString& name : *AItems)
        m_available.push_back({name, ++position, false});
    return 0;
}

void TqdImpSheetLogic::selectAvailable(const QStringList& names) { selectByName(m_available, names); }
void TqdImpSheetLogic::selectChosen(const QStringList& names) { selectByName(m_chosen, names); }

// False for an empty list as well as for one that is fully selected.
bool TqdImpSheetLogic::actSelectAllEnabled() const
{
    return std::any_of(m_available.begin(), m_available.end(), [](const ImpSheetItem& i) { return !i.selected; });
}

void TqdImpSheetLogic::actMoveRight()
{
    // The remaining items go into a second list, so nothing is erased from the vector being
    // walked, and their order is kept.
    std::vector<ImpSheetItem> stay;
    for (ImpSheetItem& item : m_available) {
        if (item.selected)
            insertOrdered(m_chosen, item);
        else
            stay.push_back(item);
    }
    m_available = std::move(stay);
}

void TqdImpSheetLogic::actMoveRightAll()
{
    for (ImpSheetItem& item : m_available)
        insertOrdered(m_chosen, item);
    m_available.clear();
}

// Called for each item that leaves the chosen list, so that no designation stays on a sheet moved
// back.
void TqdImpSheetLogic::dropDesignation(const ImpSheetItem& item)
{
    const QString xh = QString::number(item.position);
    if (FFbfxSheetXH == xh) {
        FFbfxSheetName.clear();
        FFbfxSheetXH.clear();
        edtFbfx.clear();
    }
    if (FZyclSheetXH == xh) {
        FZyclSheetName.clear();
        FZyclSheetXH.clear();
        edtZycl.clear();
    }
}

void TqdImpSheetLogic::actMoveLeft()
{
    std::vector<ImpSheetItem> stay;
    for (ImpSheetItem& item : m_chosen) {
        if (item.selected) {
            dropDesignation(item);
            insertOrdered(m_available, item);
        } else {
            stay.push_back(item);
        }
    }
    m_chosen = std::move(stay);
}

void TqdImpSheetLogic::actMoveLeftAll()
{
    for (ImpSheetItem& item : m_chosen) {
        dropDesignation(item);
        insertOrdered(m_available, item);
    }
    m_chosen.clear();
}

void TqdImpSheetLogic::actSelectAll()
{
    for (ImpSheetItem& item : m_available)
        item.selected = true;
}

void TqdImpSheetLogic::actUnSelectAll()
{
    for (ImpSheetItem& item : m_available)
        item.selected = false;
}

void TqdImpSheetLogic::actFanXuan()
{
    for (ImpSheetItem& item : m_available)
        item.selected = !item.selected;
}

// The pointer refers into m_chosen and is valid only until that vector changes.
const ImpSheetItem* TqdImpSheetLogic::selectedChosen() const
{
    for (const ImpSheetItem& item : m_chosen)
        if (item.selected)
            return &item;
    return nullptr;
}

// The old designation goes before the checks, so a call with nothing selected, or with the main
// materials sheet selected, ends with no bill items sheet instead of the former one.
void TqdImpSheetLogic::actZdFbfx()
{
    FFbfxSheetName.clear();
    FFbfxSheetXH.clear();
    edtFbfx.clear();
    const ImpSheetItem* item = selectedChosen();
    if (!item)
        return;
    if (FZyclSheetXH == QString::number(item->position)) {
        tell(kImpAlreadyMaterials);
        return;
    }
    FFbfxSheetName = item->name;
    FFbfxSheetXH = QString::number(item->position);
    edtFbfx = item->name;
}

void TqdImpSheetLogic::actZdZycl()
{
    FZyclSheetName.clear();
    FZyclSheetXH.clear();
    edtZycl.clear();
    const ImpSheetItem* item = selectedChosen();
    if (!item)
        return;
    // One sheet cannot have both kinds: if sheet 2 holds the bill items, choosing it here shows
    // the message and leaves main materials without a sheet.
    if (FFbfxSheetXH == QString::number(item->position)) {
        tell(kImpAlreadyWorks);
        return;
    }
    FZyclSheetName = item->name;
    FZyclSheetXH = QString::number(item->position);
    edtZycl = item->name;
}

bool TqdImpSheetLogic::btnOKClick()
{
    const model::SheetInfo::IXMLSheetInfo_File& AFile = m_file;
    if (m_chosen.empty()) {
        tell(kImpNoSheetChosen);
        return false;
    }
    if (FFbfxSheetXH.isEmpty() && FZyclSheetXH.isEmpty()) {
        tell(kImpNoKindSheet);
        return false;
    }
    if (!AFile)
        return false;
    try {
        // Records are numbered anew, while designations are compared by the original position.
        // With sheets 2 and 5 chosen and 5 designated for bill items, SheetXH becomes 1 and 2, and
        // QDType 3 and 0.
        int n = 0;
        for (const ImpSheetItem& item : m_chosen) {
            const QString xh = QString::number(item.position);
            auto record = AFile->Add();
            ++n;
            record->setSheetXH(QString::number(n));
            record->setSheetName(item.name);
            record->setSourceFileName(QString());
            record->setTempSheetName(QStringLiteral("Sheet") + QString::number(n));
            record->setTempPlateFileName(QString());
            record->setQDType(xh == FFbfxSheetXH ? QStringLiteral("0")
                              : xh == FZyclSheetXH ? QStringLiteral("1")
                                                   : QStringLiteral("3"));
        }
    } catch (const std::exception&) {
        // A failure part way leaves no partial set of records; the lists are kept, so the confirm
        // step can be repeated.
        AFile->Clear();
        return false;
    }
    m_available.clear();
    m_chosen.clear();
    return true;
}

// Designations and edit texts stay as they are; SetListBoxItem clears them.
void TqdImpSheetLogic::btnCancelClick()
{
    m_available.clear();
    m_chosen.clear();
}

} // namespace boq::workbook
