/*
 * Runs the bill workbook form: it opens or imports a workbook with its sheet map, shows and edits
 * the row and column tags, starts the check and saves. Workbooks are read from private copies by
 * readWorkbook, and showBook makes one the form's current workbook. An import is built on separate
 * objects, and only takeImport puts them in place of the current ones. Changing the active sheet
 * refills the tag grids from that sheet's record, and a tag chosen in a grid goes straight back to
 * the record, so a check or save works on the current tags.
 */
#include "boq/workbook/WorkbookForm.h"

#include "boq/workbook/BillExport.h"
#include "boq/workbook/SheetRecognition.h"
#include "boq/workbook/WorkbookCheck.h"
#include "common/log4me.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsxReader.h"
#include "model/sheets/SheetMapping.h"
#include "platform/Prompter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace boq::workbook {

using model::SheetInfo::IXMLSheetInfo;
using model::SheetInfo::IXMLSheetInfo_File;
using model::SheetInfo::IXMLSheetInfo_File_Sheet;

namespace {

const QString kTip = QStringLiteral("提示");

void tell(const QString& text)
{
    platform::Prompter::instance().message(text, kTip, platform::Prompter::Icon::Information);
}

void tellError(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("错误提示"), platform::Prompter::Icon::Error);
}

QString reasonOf(const std::exception& e)
{
    // A load error carries its message as Unicode text; what() of other exceptions is taken as
    // text in the local 8-bit encoding.
    if (const auto* load = dynamic_cast<const ::workbook::WorkbookLoadError*>(&e))
        return load->message();
    return QString::fromLocal8Bit(e.what());
}

bool isPackage(const QString& file)
{
    // Decides by content, not by extension: an .xlsx is a ZIP file and starts with these four
    // bytes. A file that cannot be opened counts as no package, which sends it to the office.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.peek(4) == QByteArray("PK\x03\x04", 4);
}

int visibleCount(const ::workbook::Workbook& book)
{
    return int(std::count_if(book.sheets.begin(), book.sheets.end(), [](const ::workbook::Sheet& s) {
        return s.state == ::workbook::SheetState::Visible;
    }));
}

// A copy with the source's extension in the form's private folder; empty
// when copying fails.
QString copyToPrivate(TWorkbookOffice& office, const QString& source)
{
    const QString suffix = QFileInfo(source).suffix();
    const QString copy = office.tempFile(suffix.isEmpty() ? QStringLiteral(".tmp") : QStringLiteral(".") + suffix);
    // QFile::copy does not overwrite, so a leftover under this name would make the copy fail.
    QFile::remove(copy);
    return QFile::copy(source, copy) ? copy : QString();
}

} // namespace

// Scales row or column sizes by the zoom percentage and carries the lost fractions on, so that the
// grid stays level with the sheet. At zoom 75 four sizes of 21 are 15.75 each: the carry runs 75,
// 150, 125, 100 and the results are 15, 16, 16, 16, together 63, exactly 75% of 84. The header's
// own fraction starts the carry.
GridFollowSizes followSheetSizes(int zoom, int headerBand, const std::function<int(int)>& sheetSize, int first,
                                 int limit, int available)
{
    GridFollowSizes out;
    // Fractions are kept in hundredths so that the carry is exact.
    const int head = zoom * headerBand;
    out.header = head / 100;
    int carry = head % 100;
    int used = 0;
    // Goes on while the space is not exceeded, so the last entry usually reaches past the edge and
    // the visible area has no gap at its end.
    for (int k = 0; k < limit && used <= available; ++k) {
        const int s = sheetSize(first + k);
        carry = zoom == 100 ? 0 : carry + (zoom * s) % 100;
        int h = zoom * s / 100;
        // One step is enough: the carry was below 100 and less than 100 was added, so it cannot
        // reach 200.
        if (carry >= 100) {
            ++h;
            carry -= 100;
        }
        out.sizes.push_back(h);
        used += h;
    }
    return out;
}

bool rightClickKeepsSelection(bool modifiers, int row, int selectionTop, int selectionBottom)
{
    // Applies to selections of several rows only. With rows 3 to 6 selected, a click on 4 keeps
    // them and a click on 7 does not; a single selected row always gives false.
    return !modifiers && selectionBottom > selectionTop && row >= selectionTop && row <= selectionBottom;
}

TGCLQDForm::TGCLQDForm()
    : m_rowGrid(size_t(kRowGridRows)), m_columnGrid(size_t(kColumnGridColumns))
{
    checker.InitSheetCaptionLists();
}

TGCLQDForm::~TGCLQDForm() = default;

void TGCLQDForm::FormCreate()
{
    checker.checkerCreated();
    props.FIsZAV = 0;
    props.FmbXlsFile.clear();
    props.FmbXmlFile.clear();
}

void TGCLQDForm::FormClose()
{
    // The private copies and converted packages live in this folder, so the shown package must not
    // be read after closing.
    office.dropTempFolder();
}

IXMLSheetInfo_File_Sheet TGCLQDForm::activeRecord() const
{
    if (!checker.SheetInfo || !checker.SheetFileEntry)
        return nullptr;
    // The map can have fewer records than the workbook has sheets, as OpenLocalFile only reports
    // such a difference, so callers must expect null for a sheet that is shown.
    if (m_activeSheet < 0 || m_activeSheet >= checker.SheetFileEntry->Count())
        return nullptr;
    return checker.SheetFileEntry->Item(m_activeSheet);
}

::workbook::Workbook TGCLQDForm::readWorkbook(const QString& file, QString* package, bool dropHidden)
{
    // A ZIP package is read directly and is its own package file. Other formats, and any file
    // whose hidden sheets must go, pass through the office, and the converted file becomes the
    // package.
    if (!dropHidden && isPackage(file)) {
        *package = file;
        return ::workbook::XlsxReader::load(file);
    }
    const QString working = office.tempFile(QStringLiteral(".xlsx"));
    docgen::office::WorkbookConversion how;
    how.dropHiddenSheets = dropHidden;
    office.use([&](docgen::office::OfficeWorkbookBridge& bridge) { bridge.toWorkingXlsx(file, working, how); });
    *package = working;
    return ::workbook::XlsxReader::load(working);
}

// Leaves the tag grids alone; callers follow with setActiveSheet, which fills them from the new
// map.
void TGCLQDForm::showBook(::workbook::Workbook book, const QString& package)
{
    shown.book = std::move(book);
    shown.package = package;
    m_activeSheet = 0;
    m_view->workbookReplaced();
}

void TGCLQDForm::OpenLocalFile()
{
    if (props.qdDownFileName.isEmpty())
        return;
    m_view->pageActivated();
    if (!QFileInfo(props.qdDownFileName).isFile())
        return;
    try {
        // The form reads a private copy: the host may save over its file.
        const QString copy = copyToPrivate(office, props.qdDownFileName);
        if (copy.isEmpty()) {
            tellError(kOpenCountFailed);
            return;
        }
        QString package;
        ::workbook::Workbook book = readWorkbook(copy, &package, false);
        // Shown before the map is looked at, so trouble with the map still leaves the bidder a
        // readable workbook.
        showBook(std::move(book), package);
    } catch (const std::exception& e) {
        tellError(reasonOf(e));
        return;
    }
    if (shown.book.sheets.empty())
        return;
    // A workbook without a map file is a normal case: the old map is dropped, as it belongs to
    // another workbook, and no message appears.
    if (!QFileInfo(props.qdSheetInfoFile).isFile()) {
        checker.SheetInfo.reset();
        checker.SheetFileEntry.reset();
        setActiveSheet(0);
        return;
    }
    IXMLSheetInfo info;
    try {
        info = model::SheetInfo::LoadSheetInfo(props.qdSheetInfoFile);
    } catch (const std::exception&) {
        tell(kOpenMapUnreadable);
        setActiveSheet(0);
        return;
    }
    if (!info) {
        tell(kOpenMapEmpty);
        setActiveSheet(0);
        return;
    }
    checker.SheetInfo = info;
    try {
        // Exactly one File entry is accepted. With none or several the map stays loaded without an
        // entry, and the check button then answers with kCheckNoFile.
        if (info->File()->Count() == 1) {
            checker.SheetFileEntry = info->File()->Item(0);
            checker.SheetCount = int(shown.book.sheets.size());
            if (checker.SheetFileEntry->Count() != checker.SheetCount)
                tell(kOpenCountsDiffer);
        } else {
            checker.SheetFileEntry.reset();
        }
    } catch (const std::exception&) {
        tell(kOpenCountFailed);
    }
    setActiveSheet(0);
}

bool TGCLQDForm::runCheck()
{
    checker.CheckSheetIndex = m_activeSheet;
    // The check may recalculate an edited workbook, which gives it a new package. A changed path
    // is the sign that the view must load its values again.
    const QString before = shown.package;
    bool passed = false;
    try {
        TGCLQDContext form = context();
        // Qualified because the member checkBidData hides the free function of the same name
        // inside this class.
        passed = boq::workbook::checkBidData(form);
    } catch (const std::exception& e) {
        tellError(kCheckFailed + reasonOf(e));
    }
    if (shown.package != before)
        m_view->valuesReloaded();
    // The list decides before the verdict does: a passed check can still carry warnings, and then
    // the list is shown instead of the message of success.
    if (!results.sjjyMemTable.empty())
        m_view->showResultList();
    else if (passed)
        tell(kCheckPassed);
    setActiveSheet(checker.CheckSheetIndex);
    return passed;
}

void TGCLQDForm::tbtnCheckClick()
{
    if (!checker.SheetInfo) {
        tell(kCheckNoMap);
        return;
    }
    if (!checker.SheetFileEntry) {
        tell(kCheckNoFile);
        return;
    }
    if (checker.SheetFileEntry->Count() == 0) {
        tell(kCheckNoSheet);
        return;
    }
    runCheck();
}

int TGCLQDForm::zavCheckData(const QString&, const QString&)
{
    if (!checker.SheetInfo) {
        tell(kCheckNoMap);
        return -1;
    }
    if (!checker.SheetFileEntry) {
        tell(kCheckNoFile);
        return -1;
    }
    // Switches on the template comparison of main materials for this one run. runCheck catches
    // standard exceptions itself, so the switch is set back after a failed check too.
    props.FIsZAV = 1;
    runCheck();
    props.FIsZAV = 0;
    return -1;
}

// The quiet form of runCheck: it returns the verdict and reloads the values, but opens no result
// list, reports no success and leaves the active sheet alone.
bool TGCLQDForm::checkBidData()
{
    const QString before = shown.package;
    bool passed = false;
    try {
        TGCLQDContext form = context();
        passed = boq::workbook::checkBidData(form);
    } catch (const std::exception& e) {
        tellError(kCheckFailed + reasonOf(e));
    }
    if (shown.package != before)
        m_view->valuesReloaded();
    return passed;
}

void TGCLQDForm::tbtnImportXLSClick()
{
    const QString file = chooseImportFile();
    if (file.isEmpty())
        return;
    // Everything is built on new objects: the bidder's workbook, map and
    // tags stay until the new ones have been read.
    const QString firstCopy = privateImportCopy(file);
    if (firstCopy.isEmpty())
        return;
    const IXMLSheetInfo info = model::SheetInfo::NewSheetInfo();
    // Only the values 1 and 2 are allowed, and only 1 puts qdID into the map's MLID entry.
    if (props.FqdJYBZ != 1 && props.FqdJYBZ != 2) {
        tell(kImportCallerKind + QString::number(props.FqdJYBZ));
        return;
    }
    const IXMLSheetInfo_File entry = info->File()->Add();
    info->MLID()->Add(props.FqdJYBZ == 1 ? props.qdID : QString());
    if (!chooseImportSheets(firstCopy, entry))
        return;
    // The file is copied afresh after the dialog, so it may have changed since the names were
    // listed; readChosenSheets compares them again.
    const QString secondCopy = privateImportCopy(file);
    if (secondCopy.isEmpty())
        return;
    ::workbook::Workbook book;
    QString package;
    if (!readChosenSheets(file, secondCopy, entry, book, package))
        return;
    takeImport(info, std::move(book), package, entry->Count());
}

// The file, there; "" after the message otherwise.
QString TGCLQDForm::chooseImportFile()
{
    const QString file = platform::Prompter::instance().chooseOpenFile(QStringLiteral("打开"), QString(), kImportFilter);
    if (file.isEmpty()) {
        tell(kImportNoFile);
        return {};
    }
    if (!QFileInfo(file).isFile()) {
        tell(kImportFileMissing);
        return {};
    }
    return file;
}

QString TGCLQDForm::privateImportCopy(const QString& file)
{
    QString copy;
    try {
        // An exception and a failed copy both end in an empty name, so either way there is one
        // message and the caller has one thing to test.
        copy = copyToPrivate(office, file);
    } catch (const std::exception&) {
    }
    if (copy.isEmpty())
        tell(kImportCopyFailed);
    return copy;
}

// The import dialog over the workbook's visible sheets; true when the
// bidder chose some.
bool TGCLQDForm::chooseImportSheets(const QString& copy, const IXMLSheetInfo_File& entry)
{
    QStringList visible;
    try {
        // Only the names and states: no working package for this reading.
        const ::workbook::Workbook listed = office.loadWorkbook(copy);
        for (const ::workbook::Sheet& s : listed.sheets)
            if (s.state == ::workbook::SheetState::Visible)
                visible << s.name;
    } catch (const std::exception& e) {
        tellError(reasonOf(e));
        return false;
    }
    if (impSheet.SetListBoxItem(&visible) != 0)
        return false;
    // The dialog puts the chosen sheets into this entry. It is detached again afterwards, so the
    // dialog holds no part of a map that may be discarded.
    impSheet.setSheetFile(entry);
    // Confirming with nothing chosen is treated like cancelling.
    const bool confirmed = m_view->runImportDialog(impSheet) && entry->Count() > 0;
    impSheet.setSheetFile(nullptr);
    if (!confirmed)
        impSheet.btnCancelClick();
    return confirmed;
}

// The workbook read again for the chosen sheets, which must be its first
// sheets, hidden ones counted: so all visible sheets, in their order.
// Hidden sheets leave the loaded copy through the office.
bool TGCLQDForm::readChosenSheets(const QString& file, const QString& copy, const IXMLSheetInfo_File& entry,
                                  ::workbook::Workbook& book, QString& package)
{
    try {
        book = readWorkbook(copy, &package, false);
    } catch (const std::exception& e) {
        tellError(reasonOf(e));
        return false;
    }
    // The number of visible sheets is compared with the first sheets by position, hidden ones
    // included. With A, hidden H and B, position 1 expects B and meets H, so the import is
    // refused; A, B and hidden H at the end passes.
    const int shownSheets = visibleCount(book);
    for (int i = 0; i < shownSheets; ++i) {
        if (i >= entry->Count() || size_t(i) >= book.sheets.size()
            || entry->Item(i)->SheetName() != book.sheets[size_t(i)].name) {
            tell(kImportSheetsDiffer);
            return false;
        }
        const IXMLSheetInfo_File_Sheet record = entry->Item(i);
        // Records the file the bidder picked, not the private copy that was read.
        record->setSourceFileName(file);
        record->setColumnsCount(QString::number(book.sheets[size_t(i)].columnCount()));
        record->setRowsCount(QString::number(book.sheets[size_t(i)].rowCount()));
    }
    if (!model::sheets::sheetCountAllowed(entry->Count())) {
        tell(model::sheets::kSheetCountMessage);
        return false;
    }
    // Reads again only when some sheet is not visible. The records keep their counts, because the
    // sheets dropped here all lie behind those compared above.
    if (visibleCount(book) != int(book.sheets.size())) {
        try {
            book = readWorkbook(copy, &package, true);
        } catch (const std::exception& e) {
            tellError(reasonOf(e));
            return false;
        }
    }
    return true;
}

// From here the import is the form's: the new map, workbook and tables.
void TGCLQDForm::takeImport(const IXMLSheetInfo& info, ::workbook::Workbook book, const QString& package, int chosen)
{
    // The cell tables belong to the previous workbook and must go before new ones are filled. The
    // sheet entry is refreshed after SheetInfo is set, since it has to come from the new map.
    checker.clearSheetTables();
    checker.SheetInfo = info;
    checker.refreshSheetFileEntry();
    checker.SheetCount = chosen;
    if (book.sheets.empty())
        book.sheets.emplace_back().name = QStringLiteral("Sheet1");
    showBook(std::move(book), package);
    // All cell tables are filled before the first sheet is recognized, so a failure here drops the
    // map before any tags were derived. The workbook stays on display.
    for (int i = 0; i < chosen; ++i) {
        const ::workbook::Sheet* sheet = shown.book.worksheet(i);
        if (!sheet || !FillCellTable(checker, i, *sheet)) {
            checker.SheetInfo.reset();
            checker.SheetFileEntry.reset();
            tell(kImportCellTable + QString::number(i + 1) + QStringLiteral("]"));
            setActiveSheet(0);
            return;
        }
    }
    for (int i = 0; i < chosen; ++i) {
        const int kind = model::sheets::sheetKind(checker.SheetFileEntry->Item(i));
        if (kind < 0 || kind > 2)
            continue;
        // Continuing would read the sheet entry that has just been dropped.
        if (!RecognizeSheet(checker, i))
            break;   // the message was shown and the map dropped
    }
    setActiveSheet(0);
}

bool TGCLQDForm::qdSaveAsFile(const QString& AFileName, bool* workbookSaved)
{
    TGCLQDContext form = context();
    QString error;
    bool saved = false;
    bool complete = false;
    // There are three cases. Without a map the workbook alone is saved and the answer is false;
    // with a map and a map file name both are saved; with a map but no file name nothing is
    // written and both results are false.
    if (!checker.SheetInfo) {
        // The workbook is saved all the same; the answer says the map was not.
        saved = saveWorkbookOnly(form, AFileName, &error);
    } else if (!props.qdSheetInfoFile.isEmpty()) {
        // Both or neither: a map that fails puts the earlier workbook back.
        saved = complete = saveWorkbookAndMap(form, AFileName, props.qdSheetInfoFile, &error, true);
    }
    if (!error.isEmpty())
        LogInfo(QStringLiteral("workbook save: ") + error);
    if (workbookSaved)
        *workbookSaved = saved;
    return complete;
}

void TGCLQDForm::setActiveSheet(int index)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // With 3 sheets an index of 7 becomes 2; without sheets the result is 0.
    m_activeSheet = std::clamp(index, 0, std::max(0, sheetCount() - 1));
    m_view->activeSheetShown(m_activeSheet);
    dxsprdsht1ActiveSheetChanged();
}

void TGCLQDForm::clearGrids()
{
    std::fill(m_rowGrid.begin(), m_rowGrid.end(), QString());
    std::fill(m_columnGrid.begin(), m_columnGrid.end(), QString());
}

void TGCLQDForm::dxsprdsht1ActiveSheetChanged()
{
    if (shown.book.sheets.empty())
        return;
    FOldSheetIndex = m_activeSheet;
    FOldTop = 0;
    FOldLeft = 0;
    // Everything is emptied first, so a sheet without a record or of an unknown kind shows blank
    // grids rather than the tags of the sheet before it.
    ColumnCaptionList.clear();
    RowKindList.clear();
    clearGrids();
    checker.activeSheetKindChanged(-1);
    try {
        const IXMLSheetInfo_File_Sheet record = activeRecord();
        const int kind = record ? model::sheets::sheetKind(record) : -1;
        if (const model::sheets::SheetVocabulary* words = checker.sheetVocabulary(kind)) {
            ColumnCaptionList = words->offeredColumnTags;
            RowKindList = words->rowTags;
            checker.activeSheetKindChanged(kind);
            const auto columns = record->FirstRowInfo();
            for (int c = 0; c < columns->Count() && c < kColumnGridColumns; ++c)
                m_columnGrid[size_t(c)] = columns->Item(c);
            const auto rows = record->FirstColumnInfo();
            // Row tags start at grid index 1, so tag r goes to r + 1, while column tags keep their
            // index. Tags beyond the grid are not shown but stay in the record.
            for (int r = 0; r < rows->Count() && r + 1 < kRowGridRows; ++r)
                m_rowGrid[size_t(r + 1)] = rows->Item(r);
        }
    } catch (const std::exception&) {
        tellError(kSheetChangeFailed);
    }
    m_view->gridsRefreshed();
}

void TGCLQDForm::AdvStringGrid1ComboChange(int ARow, const QString& ASelection)
{
    if (ARow < 1 || ARow >= kRowGridRows)
        return;
    m_rowGrid[size_t(ARow)] = ASelection;
    const IXMLSheetInfo_File_Sheet record = activeRecord();
    if (!record)
        return;
    const auto list = record->FirstColumnInfo();
    // ARow is 1-based, the list 0-based. An existing tag is replaced in place.
    if (list->Count() >= ARow) {
        list->Nodes(ARow - 1)->setText(ASelection);
        return;
    }
    // Fills the gap so the new tag lands at its own row: with 2 tags and ARow 5, two empty ones
    // are added and the selection becomes the fifth.
    while (list->Count() < ARow - 1)
        list->Add(QString());
    list->Add(ASelection);
}

void TGCLQDForm::AdvStringGrid2ComboChange(int ACol, const QString& ASelection)
{
    if (ACol < 0 || ACol >= kColumnGridColumns)
        return;
    m_columnGrid[size_t(ACol)] = ASelection;
    const IXMLSheetInfo_File_Sheet record = activeRecord();
    if (!record)
        return;
    const auto list = record->FirstRowInfo();
    // Columns are 0-based, hence the strict comparison here where the row version allows equality:
    // ACol 4 needs at least 5 entries to be replaced in place.
    if (list->Count() > ACol) {
        list->Nodes(ACol)->setText(ASelection);
        return;
    }
    while (list->Count() < ACol)
        list->Add(QString());
    list->Add(ASelection);
}

void TGCLQDForm::markRows(int top, int bottom, int index)
{
    if (index < 0 || index >= RowKindList.size() || RowKindList.size() <= 1)
        return;
    // Row 0 carries no tag, so a selection that includes it starts at 1. Going through the combo
    // handler updates grid and record together.
    for (int r = std::max(top, 1); r <= bottom && r < kRowGridRows; ++r)
        AdvStringGrid1ComboChange(r, RowKindList.at(index));
}

QString TGCLQDForm::editText(int sheet, int row, int column) const
{
    const ::workbook::Sheet* s = shown.book.worksheet(sheet);
    if (!s)
        return QString();
    // A formula is offered as its source with a leading "=", because editing the computed value
    // would replace the formula by a constant.
    const ::workbook::Cell* cell = s->cell(row, column);
    if (cell && cell->hasFormula)
        return QStringLiteral("=") + cell->formula;
    return ::workbook::GetCellData(*s, column, row);
}

void TGCLQDForm::editCell(int sheet, int row, int column, const QString& text)
{
    ::workbook::Sheet* s = shown.book.worksheet(sheet);
    if (!s)
        return;
    ::workbook::enterCellText(shown.book, *s, row, column, text);
}

} // namespace boq::workbook
