/*
 * Checks priced bill databases and quotation workbooks and collects what is wrong as findings.
 * willCheck may start reading the files on other threads; checkPricedBill and checkWorkbook then
 * use those results only if the file's time and size are unchanged, and otherwise read the file
 * themselves, so calling willCheck first is optional. The returned bool says whether a check could
 * be carried out, not whether the file passed: a completed check with findings still returns true.
 */
#include "content/PricedBillChecks.h"

#include "boq/pricedbill/BidDataChecks.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "common/workbook/CellText.h"
#include "common/workbook/NumberMask.h"
#include "common/workbook/XlsxReader.h"
#include "boq/workbook/WorkbookOffice.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "common/sqlite/Connection.h"
#include "platform/Prompter.h"

#include "common/sqlite/CheckScript.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <future>

namespace content {

namespace {

// A file as it stood when it was read ahead.
struct Stamp {
    QDateTime modified;
    qint64 size = -1;
    explicit Stamp(const QString& file) : modified(QFileInfo(file).lastModified()), size(QFileInfo(file).size()) {}
    bool operator==(const Stamp&) const = default;
};

// The rule scripts look rows up all over the bill: with SQLite's default
// 2 MB of pages a 50 MB bill's pages are read from the file five times
// over, with 16 MB each about once.
void useLargerCache(sqlite::Connection& db)
{
    // A negative cache_size counts KiB, so -16384 is 16 MB. The setting belongs to one connection,
    // which is why each connection opened here needs its own call.
    db.executeScript(QStringLiteral("PRAGMA cache_size = -16384"));
}

// Tells zip-based workbooks by their first four bytes, whatever the file's extension. Only these
// are read ahead with XlsxReader; other files wait for readValues.
bool isPackage(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.peek(4) == QByteArray("PK\x03\x04", 4);
}

} // namespace

// Rows read in advance for the two rule scripts of one bill. The futures come from std::async, so
// destroying an entry waits for reads still running.
struct TPricedBillChecks::Ahead {
    Stamp stamp;
    std::future<std::optional<sqlite::CheckRows>> compliance, arithmetic;
};

// One workbook reading, either still running in the background or already finished by loaded().
// The shared future lets several directories fetch the same book, where a plain future could be
// read only once.
struct TPricedBillChecks::BookAhead {
    Stamp stamp;
    std::shared_future<std::shared_ptr<const workbook::Workbook>> book;
};

// Starts the reads and returns without waiting for them. The workers capture only the file name
// and open their own files, so the two maps are touched by the calling thread alone. A file that
// already has an entry is not read again here; whether that entry is still valid is decided when
// it is used.
void TPricedBillChecks::willCheck(const QStringList& pricedBills, const QStringList& workbooks)
{
    if (QThread::idealThreadCount() < 2)
        return;   // on one core the checks read as they go
    // Braced initialisers are evaluated left to right, so the stamp is taken before the read
    // starts. A change during the read then makes the stamps differ, and the reading is not used.
    for (const QString& file : workbooks)
        if (!m_books.count(file) && isPackage(file))
            m_books.emplace(file, std::make_unique<BookAhead>(BookAhead{
                                      Stamp(file), std::async(std::launch::async, [file] {
                                                       return std::make_shared<const workbook::Workbook>(
                                                           workbook::XlsxReader::load(file));
                                                   }).share()}));
    for (const QString& file : pricedBills) {
        if (m_ahead.count(file))
            continue;
        auto ahead = std::make_unique<Ahead>(Ahead{Stamp(file), {}, {}});
        // Runs once per script, each on its own thread with its own read-only connection, which is
        // opened, used and closed on that thread.
        const auto read = [file](const QString& script) {
            sqlite::Connection db(file, sqlite::Connection::OpenMode::ReadOnly, sqlite::Connection::Threading::OneThread);
            useLargerCache(db);
            return sqlite::readCheckRows(db, script);
        };
        ahead->compliance = std::async(std::launch::async, read, boq::Tfrm_JCSQL::redt_GFXJC_GGZY());
        ahead->arithmetic = std::async(std::launch::async, read, boq::Tfrm_JCSQL::redt_SSXJC_GGZY());
        m_ahead.emplace(file, std::move(ahead));
    }
}

// Runs the compliance rules, then the arithmetic rules, and finally sums the fees. A rule run that
// fails ends the check with false, and findings may by then already hold the compliance entry.
bool TPricedBillChecks::checkPricedBill(const QString& file, std::vector<Finding>& findings,
                                        std::optional<checks::BillFeeTotals>& totals)
{
    try {
        if (!QFileInfo(file).isFile())
            return false;
        // What was read ahead, if it still stands: a read that failed, or a
        // file changed since, is read by the run itself.
        std::optional<sqlite::CheckRows> complianceRows, arithmeticRows;
        if (const auto it = m_ahead.find(file); it != m_ahead.end()) {
            // The entry leaves the map before use, so rows read ahead serve one check only. The
            // bill is opened for writing below, and a later check has to see its new state.
            const std::unique_ptr<Ahead> ahead = std::move(it->second);
            m_ahead.erase(it);
            const auto rows = [](std::future<std::optional<sqlite::CheckRows>>& f) {
                try {
                    return f.get();
                } catch (const std::exception&) {
                    return std::optional<sqlite::CheckRows>();
                }
            };
            complianceRows = rows(ahead->compliance);
            arithmeticRows = rows(ahead->arithmetic);
            // Compared only after both reads have ended, so a change made while they ran is
            // noticed too. Both row sets are dropped together, and the runs then get a null
            // pointer and read for themselves.
            if (!(Stamp(file) == ahead->stamp))
                complianceRows = arithmeticRows = std::nullopt;
        }
        sqlite::Connection db(file, sqlite::Connection::OpenMode::ReadWrite);
        useLargerCache(db);
        platform::Prompter& prompter = platform::Prompter::instance();
        using Run = int (*)(sqlite::Connection&, platform::Prompter&, const sqlite::CheckRows*);
        // Gives -1 when the rule run fails, otherwise the number of rows in jyjg after it. That
        // count has to be taken before the next run, since both runs are judged by the same table.
        const auto findingsAfter = [&](Run run, const std::optional<sqlite::CheckRows>& ahead) -> int {
            if (run(db, prompter, ahead ? &*ahead : nullptr) != 0)
                return -1;
            return db.scalar(QStringLiteral("select count(*) from jyjg")).toInt();
        };
        const int compliance = findingsAfter(&boq::ZT_ZBWJ_GFXJY, complianceRows);
        if (compliance < 0)
            return false;
        if (compliance > 0)
            findings.push_back({QStringLiteral("规范性检查有误不能导出！"), QString()});
        const int arithmetic = findingsAfter(&boq::ZT_KZJ_SJXJY, arithmeticRows);
        if (arithmetic < 0)
            return false;
        if (arithmetic > 0)
            findings.push_back({QStringLiteral("算数性检查有误不能导出！"), QString()});
        // Sums without grouping give one row even for an empty zyxx, and ifnull turns their nulls
        // into 0, so the totals are then zeros rather than unset.
        sqlite::Statement st = db.prepare(QStringLiteral(
            "select ifnull(sum(aqwmfhj),0) as aqwmfhj, ifnull(sum(QDGF),0) as QDGF, ifnull(sum(QDSJ),0) as QDSJ from zyxx"));
        if (st.step())
            totals = checks::BillFeeTotals{st.text(0), st.text(1), st.text(2)};
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("priced bill check: ") + file + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
}

namespace {

// Empty text, decimals such as "2.5" and numbers beyond the int range give nullopt, so callers can
// tell a bad setting from a real 0.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Tests a value against a digit and decimal limit given as text. With digits "8" and decimals "0"
// the mask becomes \-?\d{1,8}, so "-120" fits and "1.5" does not. Decimals that are no whole
// number count as 1 in the test below and so keep the general pattern.
bool fitsNumber(const QString& value, const QString& digits, const QString& decimals)
{
    QString mask = ClientHelpers::NumberRegexPattern(QStringLiteral("N"), digits.trimmed(), decimals.trimmed());
    // No decimals allowed: "\\d{1,0}" is no valid expression and would refuse
    // every value, so the decimal part goes.
    if (wholeNumber(decimals).value_or(1) <= 0)
        mask = QStringLiteral("\\-?\\d{1,") + digits.trimmed() + QLatin1Char('}');
    return workbook::checkMask(mask, value) != workbook::MaskState::Refused;
}

// 第<row>行"<header>"
QString cellName(int row, const QString& header)
{
    return QStringLiteral("第%1行\"%2\"").arg(row).arg(header);
}

// Takes row and column counted from 1, as the rules and messages do, and shifts them to the
// reader's zero base: row 2, column 3 becomes GetCellData(sheet, 2, 1), with the column first.
QString valueAt(const workbook::Sheet& sheet, int row, int column)
{
    return workbook::GetCellData(sheet, column - 1, row - 1).trimmed();
}

} // namespace

TPricedBillChecks::TPricedBillChecks() = default;
TPricedBillChecks::~TPricedBillChecks() = default;

workbook::Workbook TPricedBillChecks::readValues(const QString& file)
{
    // The office reader is made on first need and kept, so runs whose workbooks were all read
    // ahead never create it.
    if (!m_office)
        m_office = std::make_unique<boq::workbook::TWorkbookOffice>();
    return m_office->loadWorkbook(file);
}

// Returns the stored reading while the stamp matches, waiting if it is still running. Otherwise it
// reads the file now and replaces the entry. The caller shares ownership, so its book stays valid
// even if the entry is replaced later.
std::shared_ptr<const workbook::Workbook> TPricedBillChecks::loaded(const QString& file)
{
    // Read ahead or read before and unchanged since: that reading (a failed
    // one is tried again).
    const Stamp now(file);
    if (const auto it = m_books.find(file); it != m_books.end() && now == it->second->stamp) {
        try {
            return it->second->book.get();
        } catch (const std::exception&) {
        }
    }
    auto book = std::make_shared<const workbook::Workbook>(readValues(file));
    // Kept for the run: a bid's directories often answer with the same file.
    std::promise<std::shared_ptr<const workbook::Workbook>> read;
    // A promise that is already fulfilled gives a ready future, so this reading is stored in the
    // same form as one from a background thread.
    read.set_value(book);
    m_books.insert_or_assign(file, std::make_unique<BookAhead>(BookAhead{now, read.get_future().share()}));
    return book;
}

// Finds the sheet by its quote header in row 1, then checks each row that has a quote. A workbook
// without such a sheet returns true and adds no finding.
bool TPricedBillChecks::checkWorkbook(const QString& file, const checks::SheetRules& rules, bool lotDirectory,
                                      std::vector<Finding>& findings)
{
    try {
        if (!QFileInfo(file).isFile())
            return false;
        const std::shared_ptr<const workbook::Workbook> held = loaded(file);
        const workbook::Workbook& book = *held;
        const int q = rules.quoteColumn;
        const workbook::Sheet* sheet = nullptr;
        for (int i = 0; i < book.worksheetCount() && !sheet; ++i) {
            const workbook::Sheet* s = book.worksheet(i);
            if (s && valueAt(*s, 1, q) == rules.quoteHeader.trimmed())
                sheet = s;
        }
        if (!sheet)
            return true;
        const QString settingWrong = QStringLiteral("校验信息设置有误");
        const QString numberSettingWrong = lotDirectory ? QStringLiteral("招标文件校验信息设置有误") : settingWrong;
        for (int row = 2; row <= sheet->rowCount(); ++row) {
            const QString v = valueAt(*sheet, row, q);
            if (v.isEmpty())
                continue;
            const workbook::Cell* quote = sheet->cell(row - 1, q - 1);
            // A formula is reported whatever its result. Here and after a badly formed quote, the
            // row's other columns are not looked at, so such a row gives one finding.
            if (quote && quote->hasFormula) {
                findings.push_back({cellName(row, rules.quoteHeader) + QStringLiteral("列内有计算公式"), QStringLiteral("不能输入公式")});
                continue;
            }
            if (!fitsNumber(v, rules.quoteCD, rules.quoteXSW)) {
                findings.push_back({cellName(row, rules.quoteHeader) + QStringLiteral("列内容输入有误"),
                                    QStringLiteral("请输入长度不大于") + rules.quoteCD + QStringLiteral("位，且小数位不大于")
                                        + rules.quoteXSW + QStringLiteral("位的数据！")});
                continue;
            }
            for (const checks::SheetColumnRule& c : rules.columns) {
                // XSSX holds the column number as text, counted from 1. The rule applies only when
                // that column's header in row 1 equals ZDMC; otherwise it is passed over without a
                // finding.
                const std::optional<int> column = wholeNumber(c.XSSX);
                if (!column || *column < 1 || valueAt(*sheet, 1, *column) != c.ZDMC.trimmed())
                    continue;
                const QString value = valueAt(*sheet, row, *column);
                const QString name = cellName(row, c.ZDMC);
                if (value.isEmpty()) {
                    findings.push_back({name + QStringLiteral("列内容缺录"), QString()});
                } else if (c.SJLX.trimmed() == QLatin1String("N")) {
                    // A limit that is no whole number is reported as a wrong setting instead of
                    // blaming the value. This sits inside the row loop, so the same message is
                    // added again for each row concerned.
                    if (!wholeNumber(c.CD) || !wholeNumber(c.XSW))
                        findings.push_back({numberSettingWrong, QString()});
                    else if (!fitsNumber(value, c.CD, c.XSW))
                        findings.push_back({name + QStringLiteral("列内容输入有误"),
                                            QStringLiteral("请输入长度不大于") + c.CD + QStringLiteral("位，且小数位不大于") + c.XSW
                                                + QStringLiteral("位的数据！")});
                } else {
                    const std::optional<int> cd = wholeNumber(c.CD);
                    if (!cd)
                        findings.push_back({settingWrong, QString()});
                    else if (velCommon::ansiByteCount(value) > *cd)
                        findings.push_back({name + QStringLiteral("列内容输入有误"),
                                            QStringLiteral("请输入长度不大于") + c.CD + QStringLiteral("位的内容！")});
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("workbook check: ") + file + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace content
