/*
 * Turns tagged worksheet rows into a bill document and keeps the entries of gclqd.xml. On the
 * checker's side BuildGCLQDS runs fillPricedBill, which finds each cell through the sheet's
 * layout, and returns the document as markup. mergeHandOver parses such markup and copies the rows
 * of its first GCLQD into a fresh entry, whose header values come from the target instead. Entries
 * are found by their ID and BBH texts. The file functions load the whole document, change it in
 * memory and save it, so nothing is held between calls.
 */
#include "model/sheets/PricedBill.h"

#include "model/sheets/SheetCaptionLists.h"
#include "model/XmlFile.h"
#include "model/XmlText.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>
#include <string>

namespace model::sheets {

using namespace model::gclqd411;
using model::SheetInfo::IXMLSheetInfo_File;
using model::SheetInfo::IXMLSheetInfo_File_Sheet;

namespace {

// Reads the cells of one data row through a layout's column numbers.
class RowReader {
public:
    // The cells are held by reference and must outlive the reader. The row is 1-based, as cellText
    // expects.
    RowReader(const SheetCells& cells, const xmlbind::IXMLNode& layout, int row)
        : m_cells(cells), m_layout(layout), m_row(row) {}
    // The cell text; a column number below 1 gives "".
    QString raw(const char* prefix) const
    {
        // The prefix names a layout leaf: with XHSZL at 2, raw("XH") on row 5 reads cells[4][1].
        return cellText(m_cells, m_row, layoutColumn(m_layout, QString::fromLatin1(prefix)));
    }
    // Stored texts carry the first of their two escapings.
    QString text(const char* prefix) const { return xmlbind::escapeEntities(raw(prefix)); }
    // A serial that is not a 32-bit integer becomes -1, so the row is still added.
    int serial() const
    {
        int value = -1;
        bool overflow = false;
        if (!xmlbind::parseInt32(raw("XH"), &value, &overflow) || overflow) return -1;
        return value;
    }
private:
    const SheetCells& m_cells;
    xmlbind::IXMLNode m_layout;
    int m_row;
};

// Quantities and prices are left out when their cell is empty.
template <class Row, class Setter>
void setOptional(const Row& row, Setter setter, const QString& raw, bool writeEmpty)
{
    // The test looks at the unescaped text. When the setter is skipped the attribute is never
    // written.
    if (!raw.isEmpty() || writeEmpty) ((*row).*setter)(xmlbind::escapeEntities(raw));
}

double numberOr(const QString& text, double fallback)
{
    double v = 0;
    return xmlbind::parseNumber(text, &v) ? v : fallback;
}

// The kind selects both the row group and the set of prefixes read. A kind outside the three adds
// nothing.
void addRow(const IXMLGCLQD_DATA& data, int kind, const RowReader& cells, bool writeEmpty)
{
    switch (kind) {
    case SubItemWorks: {
        auto row = data->FBFX()->Add();
        row->setXH(cells.serial());
        // The layout prefix and the attribute differ here: the column is found by XMBM but stored
        // as XMBH.
        row->setXMBH(cells.text("XMBM"));
        row->setXMMC(cells.text("XMMC"));
        row->setXMTZ(cells.text("XMTZ"));
        row->setJLDW(cells.text("JLDW"));
        setOptional(row, &TXMLGCLQD_FBFX_ROWDATA::setGCSL, cells.raw("GCSL"), writeEmpty);
        setOptional(row, &TXMLGCLQD_FBFX_ROWDATA::setZHDJ, cells.raw("ZHDJ"), writeEmpty);
        setOptional(row, &TXMLGCLQD_FBFX_ROWDATA::setHJ, cells.raw("HJ"), writeEmpty);
        break;
    }
    case MainMaterials: {
        auto row = data->ZYCL()->Add();
        row->setXH(cells.serial());
        row->setCLBM(cells.text("CLBM"));
        row->setCLMC(cells.text("CLMC"));
        row->setGG(cells.text("GG"));
        row->setDW(cells.text("DW"));
        setOptional(row, &TXMLGCLQD_ZYCL_ROWDATA::setSL, cells.raw("SL"), writeEmpty);
        setOptional(row, &TXMLGCLQD_ZYCL_ROWDATA::setDJ, cells.raw("DJ"), writeEmpty);
        break;
    }
    case MeasureItems: {
        auto row = data->CSXM()->Add();
        row->setXH(cells.serial());
        row->setXMMC(cells.text("XMMC"));
        // The column is found by JSSM but stored as XMSM.
        row->setXMSM(cells.text("JSSM"));
        row->setFL(cells.text("FL"));
        setOptional(row, &TXMLGCLQD_CSXM_ROWDATA::setJE, cells.raw("JE"), writeEmpty);
        break;
    }
    default:
        break;
    }
}

} // namespace

QString fillPricedBill(const IXMLGCLQDS& doc, const IXMLSheetInfo_File& file,
                       const std::vector<SheetCells>& workbook, const BillHeader& header, bool writeEmpty)
{
    // The checker passes the same document at each build, so rows of the previous build must go
    // first.
    doc->Clear();
    const IXMLGCLQD bill = doc->Add();
    IXMLGCLQD_DATA data;   // made by the first bill sheet

    QString totalRowAmount;
    const int sheets = file ? int(workbook.size()) : 0;
    for (int s = 0; s < sheets; ++s) {
        // Worksheets and Sheet records are paired by position, so even a worksheet outside the
        // bill needs its record. Surplus records are ignored. The throw leaves doc with what the
        // earlier sheets have put into it.
        if (s >= file->Count())
            throw std::out_of_range("worksheet " + std::to_string(s + 1) + " has no Sheet record");
        const IXMLSheetInfo_File_Sheet sheet = file->Item(s);
        const int kind = sheetKind(sheet);
        if (kind < 0) continue;
        if (!data) data = bill->DATA();
        const SheetCells& cells = workbook[size_t(s)];
        const xmlbind::IXMLNode layout = sheetLayout(sheet, kind);

        // The total starts from the one stored in the mapping, or 0 when that is not a number. It
        // is set once per sheet, so a later sheet of the same kind replaces it. Main materials get
        // -1, which copyRows does not carry over.
        if (kind == SubItemWorks)
            data->FBFX()->setHJZ(numberOr(sheet->FBFXInfo()->ZHJZ(), 0));
        else if (kind == MeasureItems)
            data->CSXM()->setHJZ(numberOr(sheet->CSXMInfo()->ZHJZ(), 0));
        else
            data->ZYCL()->setHJZ(-1);

        const auto tags = sheet->FirstColumnInfo();
        // The row count is capped by the number of tags, which keeps tags->Item(i) in range below.
        const int rows = walkedRows(sheet, cells);
        for (int i = 0; i < rows; ++i) {
            const QString tag = tags->Item(i);
            const RowReader row(cells, layout, i + 1);
            if (tag == kTagValidData) addRow(data, kind, row, writeEmpty);
            // The last total row of a sub-item sheet gives the works' total.
            if (kind == SubItemWorks && tag == kTagTotal) {
                // The text is kept even when it is not a number, while HJZ changes only when it
                // parses. With total rows "1200.5" and then "see note", the function returns "see
                // note" and HJZ stays 1200.5.
                totalRowAmount = row.raw("HJ");
                double total = 0;
                if (xmlbind::parseNumber(totalRowAmount, &total)) data->FBFX()->setHJZ(total);
            }
        }
    }
    doc->setXMBH(header.FqdXMBH);
    doc->setGYSBH(header.FqdGYSBH);
    bill->setID(header.FqdID);
    bill->setGFLX(header.FqdGFLX);
    bill->setWJMC(header.FqdWJMC);
    bill->setBBH(header.FqdBBH);
    return totalRowAmount;
}

// TotalRowAmount is assigned only after the fill returns. If the fill throws, it keeps its earlier
// value although GCLQDS has already been cleared.
QString BuildGCLQDS(SheetChecker& checker, const IXMLSheetInfo_File& file, const std::vector<SheetCells>& workbook,
                    const BillHeader& header)
{
    if (!checker.GCLQDS) checker.GCLQDS = NewGCLQDS();
    checker.TotalRowAmount = fillPricedBill(checker.GCLQDS, file, workbook, header);
    return checker.GCLQDS->xml();
}

namespace {

QString gclqdPath(const QString& workDir) { return QDir(workDir).filePath(kGclqdFileName); }

// A missing child reads like an empty one, so an entry without BBH matches an empty package ID.
QString childText(const xmlbind::IXMLNode& node, const char* name)
{
    return node->findChildText(QString::fromLatin1(name)).value_or(QString());
}

// Drops the last entry of (contentId, packageId); at most one exists.
bool removeEntry(const IXMLGCLQDS& root, const QString& contentId, const QString& packageId)
{
    for (int i = root->Count() - 1; i >= 0; --i) {
        const IXMLGCLQD entry = root->Item(i);
        // Both keys must match, because one content item may have an entry for each of several
        // subpackages.
        if (childText(entry, "ID") == contentId && childText(entry, "BBH") == packageId) {
            // Returning at once means the loop never goes on with indexes shifted by the deletion.
            root->Delete(i);
            return true;
        }
    }
    return false;
}

// The optional attributes travel only when they hold something.
template <class Row, class Setter>
void copyOptional(const Row& from, const Row& to, const char* name, Setter setter)
{
    // The value is passed on as text, so a quantity keeps its digits as they were written.
    const auto v = from->findAttribute(QString::fromLatin1(name));
    if (v && !v->isEmpty()) ((*to).*setter)(*v);
}

// Formats the number and parses it back, so the result is the value its text form stands for. It
// is 0 if that text does not parse.
double throughText(double v)
{
    double out = 0;
    xmlbind::parseNumber(xmlbind::formatNumber(v), &out);
    return out;
}

// Copies group by group and skips a group without rows altogether, its total included: an FBFX
// with HJZ 500 and no rows leaves nothing in the new entry.
void copyRows(const IXMLGCLQD& from, const IXMLGCLQD_DATA& to)
{
    const IXMLGCLQD_DATA src = from->DATA();
    if (const auto fbfx = src->FBFX(); fbfx->Count() > 0) {
        const auto dst = to->FBFX();
        dst->setHJZ(throughText(fbfx->HJZ()));
        for (int i = 0; i < fbfx->Count(); ++i) {
            const auto a = fbfx->Item(i);
            const auto b = dst->Add();
            b->setXH(a->XH());
            b->setXMBH(a->XMBH());
            b->setXMMC(a->XMMC());
            b->setXMTZ(a->XMTZ());
            b->setJLDW(a->JLDW());
            copyOptional(a, b, "GCSL", &TXMLGCLQD_FBFX_ROWDATA::setGCSL);
            copyOptional(a, b, "ZHDJ", &TXMLGCLQD_FBFX_ROWDATA::setZHDJ);
            copyOptional(a, b, "HJ", &TXMLGCLQD_FBFX_ROWDATA::setHJ);
        }
    }
    // Unlike the other two groups, no HJZ is copied for main materials.
    if (const auto zycl = src->ZYCL(); zycl->Count() > 0) {
        const auto dst = to->ZYCL();
        for (int i = 0; i < zycl->Count(); ++i) {
            const auto a = zycl->Item(i);
            const auto b = dst->Add();
            b->setXH(a->XH());
            b->setCLBM(a->CLBM());
            b->setCLMC(a->CLMC());
            b->setGG(a->GG());
            b->setDW(a->DW());
            copyOptional(a, b, "SL", &TXMLGCLQD_ZYCL_ROWDATA::setSL);
            copyOptional(a, b, "DJ", &TXMLGCLQD_ZYCL_ROWDATA::setDJ);
            copyOptional(a, b, "HJ", &TXMLGCLQD_ZYCL_ROWDATA::setHJ);
        }
    }
    if (const auto csxm = src->CSXM(); csxm->Count() > 0) {
        const auto dst = to->CSXM();
        dst->setHJZ(throughText(csxm->HJZ()));
        for (int i = 0; i < csxm->Count(); ++i) {
            const auto a = csxm->Item(i);
            const auto b = dst->Add();
            b->setXH(a->XH());
            b->setXMMC(a->XMMC());
            b->setXMSM(a->XMSM());
            b->setFL(a->FL());
            copyOptional(a, b, "JE", &TXMLGCLQD_CSXM_ROWDATA::setJE);
        }
    }
}

bool save(const IXMLGCLQDS& root, const QString& path, QString* error)
{
    return xmlbind::saveXmlText(root->xml(), path, xmlbind::FileForm::readable(), error);
}

void setError(QString* error, const QString& text)
{
    if (error) *error = text;
}

} // namespace

// The hand-over is parsed before the save, so markup that cannot be read ends in the catch with
// the file untouched. Only XmlError is turned into a false return.
bool mergeHandOver(const QString& workDir, const BillTarget& target, const QString& handOver, QString* error)
{
    const QString path = gclqdPath(workDir);
    try {
        IXMLGCLQDS root;
        if (QFileInfo::exists(path)) {
            // An existing root keeps its own XMBH and GYSBH; the target's values serve a new
            // document only.
            root = LoadGCLQDS(path);
        } else {
            root = NewGCLQDS();
            root->setXMBH(target.projectId);
            root->setGYSBH(target.supplierNo);
        }
        // Removing before adding keeps the key pair unique. The replaced entry thereby moves to
        // the end of the list.
        removeEntry(root, target.contentId, target.packageId);

        const IXMLGCLQD entry = root->Add();
        entry->setID(target.contentId);
        entry->setGFLX(target.gflx);
        // The copy is needed because replace() changes the string it is called on. A name such as
        // "bills\a.xls" is stored as "bills/a.xls".
        entry->setWJMC(QString(target.workbookFile).replace(QLatin1Char('\\'), QLatin1Char('/')));
        entry->setBBH(target.packageId);

        // The hand-over is already decoded text; the declaration only labels it.
        QString text = handOver;
        if (!text.trimmed().startsWith(QLatin1String("<?xml")))
            text.prepend(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
        const IXMLGCLQDS bill = GetGCLQDS(xmlbind::XmlDocument::loadText(text));
        // Further GCLQDs of the hand-over are ignored, as are its header fields. Without a GCLQD
        // the entry is saved with its header only.
        if (bill->Count() > 0) copyRows(bill->Item(0), entry->DATA());

        return save(root, path, error);
    } catch (const xmlbind::XmlError& e) {
        setError(error, e.message());
        return false;
    }
}

bool removeBillEntry(const QString& workDir, const QString& contentId, const QString& packageId, QString* error)
{
    const QString path = gclqdPath(workDir);
    if (!QFileInfo::exists(path)) return true;
    try {
        const IXMLGCLQDS root = LoadGCLQDS(path);
        // The result is not needed: the file is saved again whether or not an entry matched.
        removeEntry(root, contentId, packageId);
        return save(root, path, error);
    } catch (const xmlbind::XmlError& e) {
        setError(error, e.message());
        return false;
    }
}

// The subpackage plays no part here: an entry of the content item under any BBH is enough.
bool hasBillEntry(const QString& workDir, const QString& contentId)
{
    const QString path = gclqdPath(workDir);
    if (!QFileInfo::exists(path)) return false;
    try {
        const IXMLGCLQDS root = LoadGCLQDS(path);
        for (int i = 0; i < root->Count(); ++i)
            if (childText(root->Item(i), "ID") == contentId) return true;
    } catch (const xmlbind::XmlError&) {
        // A file that does not load counts as a missing entry.
    }
    return false;
}

} // namespace model::sheets
