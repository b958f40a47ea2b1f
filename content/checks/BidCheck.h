#pragma once
// The bid's data checks over the bound project document: the whole-bid
// check (checkBidData) that writes its findings into the findings list, and
// the completion check of one directory (tbhwzxJY) that only counts them.
// Both read the document through read-only walks, so a check never adds an
// element, and resolve stored file names inside the work folder only.

#include "model/XmlBinding.h"

#include <QString>

#include <optional>
#include <vector>

namespace content::checks {

// One finding: DIRNAME, PKGNAME, NR and SM of the findings list.
struct CheckRow {
    QString dirname;
    QString pkgname;
    QString nr;
    QString SM;
    bool operator==(const CheckRow&) const = default;
};

// The findings list (jyMemTable): four text fields, each cut to its width.
class TJyMemTable {
public:
    static constexpr int kDirnameWidth = 100;
    static constexpr int kPkgnameWidth = 60;
    static constexpr int kNrWidth = 200;
    static constexpr int kSmWidth = 200;

    void clear() { m_rows.clear(); }
    void append(const QString& dirname, const QString& pkgname, const QString& nr, const QString& SM);
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<CheckRow>& rows() const { return m_rows; }

private:
    std::vector<CheckRow> m_rows;
};

// The priced bill's fee totals as read (sum of aqwmfhj, QDGF, QDSJ).
struct BillFeeTotals {
    QString aqwmfhj;
    QString QDGF;
    QString QDSJ;
};

// The column rules of a spreadsheet answer (columns with SFWK "false").
struct SheetColumnRule {
    QString XSSX, ZDMC, CD, SJLX, XSW;
};
struct SheetRules {
    int quoteColumn = -1;        // XSSX of the quote column
    QString quoteHeader, quoteCD, quoteXSW;
    std::vector<SheetColumnRule> columns;   // the other mandatory columns, in order
};

// What the priced-bill and spreadsheet rules need from the bill database
// and a spreadsheet reader. A finding is NR and SM of one row.
class IBillChecks {
public:
    struct Finding {
        QString nr, SM;
    };
    virtual ~IBillChecks() = default;
    // The normative and arithmetic checks of one bill database, and its fee
    // totals when they could be read. False: it could not be opened or
    // checked.
    virtual bool checkPricedBill(const QString& file, std::vector<Finding>& findings,
                                 std::optional<BillFeeTotals>& totals) = 0;
    // The rows of one filled workbook against the rules. False: it could
    // not be read.
    virtual bool checkWorkbook(const QString& file, const SheetRules& rules, bool lotDirectory,
                               std::vector<Finding>& findings) = 0;
    // Before a walk: the bill databases its priced bills name and the
    // workbooks its spreadsheet answers name, so their checks can read
    // ahead while the walk goes on. Nothing is changed by it; a file the
    // walk then does not check costs only the reading.
    virtual void willCheck(const QStringList& pricedBills, const QStringList& workbooks)
    {
        (void)pricedBills;
        (void)workbooks;
    }
};

// Until the bill pages can check a database or a workbook, nothing passes
// unchecked: every such answer reports "检查数据异常！".
class TUncheckedBills : public IBillChecks {
public:
    bool checkPricedBill(const QString&, std::vector<Finding>&, std::optional<BillFeeTotals>&) override { return false; }
    bool checkWorkbook(const QString&, const SheetRules&, bool, std::vector<Finding>&) override { return false; }
};

// The whole-bid check: empties the list, writes one row per finding, and
// returns true when it wrote at least one.
bool checkBidData(const xmlbind::IXMLNode& project, const QString& workDir, IBillChecks& bills,
                  TJyMemTable& jyMemTable);

// True while directory ADidID misses input for lot ABId (every lot of it
// when ABId is empty); false for an empty id or an unknown directory.
bool tbhwzxJY(const xmlbind::IXMLNode& project, const QString& workDir, const QString& ADidID, const QString& ABId);
// The all-lots form: in a lot directory only tables, forms and templates
// are examined.
bool tbhwzxJY(const xmlbind::IXMLNode& project, const QString& workDir, const QString& ADidID);

} // namespace content::checks
