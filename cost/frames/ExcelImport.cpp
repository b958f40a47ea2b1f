/*
 * Carries an Excel import from the chosen file up to the call of the writer that stores its rows.
 * InitExcelData loads the workbook, picks a sheet by the import kind, turns the grid's columns
 * into field records and runs the header detection on them. The user may then switch sheets, type
 * column letters or pick columns, and these steps change the same records. btn_okClick asks for
 * confirmation and runWriter dispatches on FDRType, so the kind must be set before InitExcelData
 * and stay the same until the writer has run. Column numbers are 0-based in the helpers and
 * 1-based in the records.
 */
#include "cost/frames/ExcelImport.h"

#include "common/log4me.h"
#include "common/workbook/CellText.h"
#include "common/workbook/NumberFormat.h"
#include "common/workbook/Workbook.h"
#include "common/workbook/XlsxReader.h"
#include "docgen/office/OfficeConvert.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "platform/Prompter.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace cost {

namespace {

const QString kHint = QStringLiteral("提示");

void say(const QString& text)
{
    platform::Prompter::instance().message(text, kHint);
}

// Whether the file is a zip package (the .xlsx family) by its first bytes.
bool isZipPackage(const QString& file)
{
    // A file that cannot be opened counts as no package, which leaves loadWorkbook to decide by
    // the suffix.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.peek(4) == QByteArray("PK\x03\x04", 4);
}

} // namespace

// Letters form a base-26 count without a zero digit, hence the - 1 before each recursion. For 701
// the last letter is 701 % 26 = 25, "Z", and 701 / 26 - 1 = 25 gives another "Z"; 702 gives "A"
// after the name of 26, so "AAA".
QString ColumnNameByIndex(int ACol, bool IsRCReferenceStyle)
{
    if (IsRCReferenceStyle)
        return QString::number(ACol + 1);
    if (ACol < 0)
        return {};
    const QChar letter(char16_t(u'A' + ACol % 26));
    return ACol <= 25 ? QString(letter) : ColumnNameByIndex(ACol / 26 - 1, false) + letter;
}

// Inverse of the letter style above. For "AB" it adds 2 * 1 and 1 * 26, and 28 - 1 is 27.
// Characters are not checked, so callers must pass upper-case letters only, as setFieldPosition
// does.
int ColumnIndexByName(const QString& AName)
{
    if (AName.isEmpty())
        return -1;
    // Letters as one-byte characters, at most 255 of them; a sum past the
    // integer range is no column.
    const QString name = AName.left(255);
    qint64 sum = 0;
    qint64 power = 1;
    for (qsizetype p = 0; p < name.size(); ++p) {
        const int code = name.at(name.size() - 1 - p).unicode() & 0xFF;
        sum += (code - 64) * power;
        // Testing in each round keeps the 64-bit values from overflowing on long names. The power
        // passes the int range at 26^7, so a name of eight or more characters gives -1.
        if (sum > std::numeric_limits<int>::max() || power > std::numeric_limits<int>::max())
            return -1;
        power *= 26;
    }
    return int(sum - 1);
}

QString ImportCellText(const workbook::CompactSheet& sheet, int row, int column)
{
    workbook::Cell cell;
    // Negative indexes are turned away before the sheet is asked, so callers may pass a position
    // they have not checked.
    if (row < 0 || column < 0 || !sheet.cell(row, column, &cell))
        return {};
    switch (cell.kind) {
    case workbook::CellKind::Number: return workbook::numberText(cell.number);
    case workbook::CellKind::Text: return cell.text;
    case workbook::CellKind::Boolean: return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // An error cell reads as empty text, so its error code never reaches the header detection.
    case workbook::CellKind::Error:
    case workbook::CellKind::Empty: break;
    }
    return {};
}

QString ImportShownText(const workbook::CompactWorkbook& book, const workbook::CompactSheet& sheet, int row,
                        int column)
{
    workbook::Cell cell;
    return sheet.cell(row, column, &cell) ? workbook::ShownCellText(book.book, cell) : QString();
}

ExcelImport::ExcelImport(std::function<sqlite::Connection&()> database, std::function<QString()> templateCode)
    : m_database(std::move(database)), m_templateCode(std::move(templateCode))
{
}

// Defined here, where CompactWorkbook is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ExcelImport::~ExcelImport() = default;

QString ExcelImport::kindName(TDRType kind)
{
    // Indexed by the enum's value, so the order must follow TDRType exactly. A kind added there
    // needs its name at the same place here and a higher kDRTypeCount.
    static const char* const names[kDRTypeCount] = {
        "dr_FBFX", "dr_DJCS", "dr_ZLJE", "dr_CLZG",  "dr_ZYGCZG",    "dr_RCJHZ", "dr_CS1",     "dr_CS2",     "dr_QTXM",
        "dr_PHFW", "dr_FWF",  "dr_GF",   "dr_JRG",   "dr_GCHZB",     "dr_FBFX_TSDT", "dr_ZJCS", "dr_GCHZB02", "dr_QTXM02"};
    return kind >= 0 && kind < kDRTypeCount ? QString::fromLatin1(names[kind]) : QString();
}

// The name is compared as it stands, spaces included. Kinds can share a sheet: "措施项目（一）" suits
// both dr_DJCS and dr_CS1.
bool ExcelImport::sheetMatches(TDRType kind, const QString& name)
{
    auto has = [&name](const char* text) { return name.contains(QString::fromUtf8(text)); };
    switch (kind) {
    case dr_FBFX:
    case dr_FBFX_TSDT: return has("分部分项");
    case dr_DJCS: return has("单价措施") || (has("措施项目") && has("一"));
    case dr_ZLJE: return has("暂列金额");
    case dr_CLZG: return has("材料暂估") || (has("材料") && has("暂估"));
    case dr_ZYGCZG: return has("专业工程暂估");
    case dr_RCJHZ: return has("主要材料");
    case dr_CS1: return has("措施项目") && has("一");
    case dr_CS2:
    case dr_ZJCS: return has("措施项目") && has("二");
    case dr_QTXM:
    case dr_QTXM02: return has("其他项目清单");
    case dr_PHFW: return has("配合服务");
    case dr_FWF: return has("总承包服务");
    case dr_GF: return has("规费");
    case dr_JRG: return has("计日工");
    case dr_GCHZB:
    case dr_GCHZB02: return has("投标报价汇总表");
    }
    return false;
}

// Each list ends with a null pointer, which stops the copying loop. 序号 comes first because the
// detection gives the anchor's column to record 0, and the other names must pass the field tests
// of the kind's rules.
QStringList ExcelImport::kindFields(TDRType kind)
{
    const char* const* names = nullptr;
    static const char* const cs1[] = {"序号", "项目编码", "项目名称", "计算基础", "费率（%）", "金额（元）",
                                      "调整费率（%）", "调整后金额（元）", "备注", nullptr};
    static const char* const cs2[] = {"序号", "项目编码", "项目名称", "项目特征描述", "计量单位",
                                      "工程量", "综合单价", "合价", "备注", nullptr};
    static const char* const qtxm[] = {"序号", "项目编码", "项目名称", "计量单位", "金额（元）", "结算金额（元）",
                                       "备注", nullptr};
    static const char* const fwf[] = {"序号", "项目名称", "项目价值（元）", "服务内容", "费率（%）", "金额（元）",
                                      "备注", nullptr};
    static const char* const gf[] = {"序号", "项目编码", "项目名称", "计算基础", "计算基数", "费率（%）",
                                     "金额（元）", nullptr};
    static const char* const jrg[] = {"序号", "项目名称", "单位", "数量", "单价", "合价", "备注", nullptr};
    static const char* const gchzb[] = {"序号", "汇总内容", "金额（元）", "其中：暂估价（元）", "备注", nullptr};
    static const char* const zjcs[] = {"序号", "项目编码", "项目名称", "计算基础", "计量单位", "基数值",
                                       "费率（%）", "金额（元）", nullptr};
    static const char* const gchzb02[] = {"序号", "汇总内容", "计算基数", "费率（%）", "金额（元）", "备注", nullptr};
    static const char* const qtxm02[] = {"序号", "项目名称", "计量单位", "金额（元）", "备注", nullptr};
    switch (kind) {
    case dr_CS1: names = cs1; break;
    case dr_CS2:
    case dr_PHFW: names = cs2; break;
    case dr_QTXM: names = qtxm; break;
    case dr_FWF: names = fwf; break;
    case dr_GF: names = gf; break;
    case dr_JRG: names = jrg; break;
    case dr_GCHZB: names = gchzb; break;
    case dr_ZJCS: names = zjcs; break;
    case dr_GCHZB02: names = gchzb02; break;
    case dr_QTXM02: names = qtxm02; break;
    default: return {};
    }
    QStringList out;
    for (; *names; ++names)
        out << QString::fromUtf8(*names);
    return out;
}

// Null until a workbook is loaded and a sheet chosen, so callers have to test the result.
const workbook::CompactSheet* ExcelImport::sheet() const
{
    return m_book && m_activeSheet >= 0 ? m_book->worksheet(m_activeSheet) : nullptr;
}

int ExcelImport::templateVariant() const
{
    const QString code = m_templateCode ? m_templateCode() : QString();
    if (code == QLatin1String("TSDTMB01"))
        return 1;
    if (code == QLatin1String("TSDTMB02"))
        return 2;
    return 0;
}

void ExcelImport::loadWorkbook(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    // The content counts before the name: a package saved as .xls still goes to the package
    // reader. A file merely named .xlsx or .xlsm goes there too, not to the bridge.
    if (isZipPackage(file) || suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")) {
        m_book = std::make_unique<workbook::CompactWorkbook>(workbook::CompactWorkbook::load(file));
        return;
    }
    // Any other workbook (.xls, .et) as the bridge reads it: an Excel 97
    // workbook by our reader, the office only for what that does not take.
    m_book = std::make_unique<workbook::CompactWorkbook>(workbook::CompactWorkbook::fromWorkbook(
        docgen::office::OfficeWorkbookBridge(docgen::office::SharedOffice()).loadWorkbook(file)));
}

// All state of the previous import is dropped before the file is looked at, so a missing file
// leaves no old sheets or fields behind. The row range and the kind are not touched.
int ExcelImport::InitExcelData(const TImportGrid* Sender, const QString& AXlsFileName)
{
    m_sheetNames.clear();
    fields.clear();
    focusedField = -1;
    m_book.reset();
    m_activeSheet = -1;
    if (!QFileInfo(AXlsFileName).isFile()) {
        say(QStringLiteral("文件不存在，不能导入！"));
        return -1;
    }
    try {
        loadWorkbook(AXlsFileName);
        // The first sheet is the fallback when no name matches. The loop does not stop at a match,
        // so with matches at 1 and 3 sheet 3 is chosen.
        int chosen = 0;
        for (int i = 0; i < m_book->worksheetCount(); ++i) {
            const QString name = m_book->worksheet(i)->name;
            m_sheetNames << name;
            if (sheetMatches(FDRType, name))
                chosen = i;
        }
        // Thrown to reach the handler below, which logs it and gives the user the same message as
        // a failed load.
        if (m_sheetNames.isEmpty())
            throw std::runtime_error("the workbook holds no worksheet");
        m_activeSheet = chosen;

        // Without a grid the field list stays empty, no record has the focus, and the detection
        // further down returns at once.
        if (Sender) {
            qsizetype count = Sender->columns.size();
            // The cut counts grid columns, before 类型 is skipped: with 类型 among the first 11
            // columns, dr_FBFX gets 10 fields. min keeps a shorter grid at its own length.
            if (Sender->banded && m_templateCode && m_templateCode() == QLatin1String("TSDTMB02")) {
                if (FDRType == dr_FBFX)
                    count = std::min<qsizetype>(count, 11);
                else if (FDRType == dr_DJCS)
                    count = std::min<qsizetype>(count, 9);
            }
            for (qsizetype i = 0; i < count; ++i) {
                const QString& caption = Sender->columns.at(i).caption;
                if (Sender->banded && caption == QStringLiteral("类型"))
                    continue;
                // Hidden columns become records too. Position and column start empty, and 0 marks
                // a field without a column.
                fields.push_back({caption, QString(), 0});
            }
        }
        if (!fields.isEmpty())
            focusedField = 0;
        InitExcelCol();
        return 0;
    } catch (const workbook::WorkbookLoadError& e) {
        // Both handlers only log and then fall through to the common message and the -1 below.
        LogInfo(QStringLiteral("Excel import: ") + e.message());
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("Excel import: ") + QString::fromUtf8(e.what()));
    }
    say(QStringLiteral("初始化Excel文件中的数据出现异常，不能导入！"));
    return -1;
}

// dr_FBFX_TSDT is detected as dr_FBFX; FDRType itself stays unchanged for the writer.
int ExcelImport::InitExcelCol()
{
    detect(FDRType == dr_FBFX_TSDT ? dr_FBFX : FDRType);
    return 0;
}

// An index outside the sheet list changes nothing. While the dialog is not shown, the records keep
// their columns and only the active sheet moves.
void ExcelImport::selectSheet(int index)
{
    if (!m_book || index < 0 || index >= m_sheetNames.size())
        return;
    m_activeSheet = index;
    if (FisShowed)
        InitExcelCol();
}

// Anything but A to Z is dropped and the first two letters are kept: "3b-cd" becomes "BC", index
// 54, so column 55.
void ExcelImport::setFieldPosition(int record, const QString& text)
{
    if (record < 0 || record >= fields.size())
        return;
    QString letters;
    for (const QChar c : text.toUpper())
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z') && letters.size() < 2)
            letters += c;
    fields[record].position = letters;
    // Two letters reach at most "ZZ", 702, so the conversion cannot hit its range limit here.
    fields[record].column = letters.isEmpty() ? 0 : ColumnIndexByName(letters) + 1;
}

void ExcelImport::pickColumn(int column)
{
    if (fields.isEmpty() || focusedField < 0 || focusedField >= fields.size() || column < 0)
        return;
    fields[focusedField].position = ColumnNameByIndex(column, false);
    fields[focusedField].column = column + 1;
    // The remainder wraps the focus: with 9 records, 8 is followed by 0. Repeated picks thus fill
    // the list in order.
    focusedField = (focusedField + 1) % int(fields.size());
}

// A refused question returns -1 before any writer starts. runWriter asks nothing, so a direct call
// begins the import at once.
int ExcelImport::btn_okClick()
{
    if (!platform::Prompter::instance().ask(QStringLiteral("您确定要导入数据吗？"), kHint))
        return -1;
    return runWriter();
}

int ExcelImport::runWriter()
{
    switch (FDRType) {
    case dr_FBFX:
    case dr_FBFX_TSDT: return ImpFbfxData();
    case dr_DJCS: return ImpDjcsData();
    case dr_ZLJE: return ImpZljeData();
    case dr_CLZG: return ImpClzgData();
    case dr_ZYGCZG: return ImpZyzgData();
    case dr_RCJHZ: return ImpRcjData();
    case dr_CS1: return ImpCS1Data();
    case dr_CS2: return ImpCS2Data();
    case dr_QTXM: return ImpQtxmData();
    case dr_PHFW: return ImpPhfwData();
    case dr_FWF: return ImpFWFData();
    case dr_GF: return ImpGFData();
    case dr_JRG: return ImpJRGData();
    case dr_GCHZB: return ImpGCHZBData();
    case dr_ZJCS: return ImpZjcsData();
    case dr_GCHZB02: return ImpGCHZB02Data();
    case dr_QTXM02: return ImpQtxm02Data();
    }
    // Only a value outside the enumerators gets here, and no writer has run.
    return -1;
}

} // namespace cost
