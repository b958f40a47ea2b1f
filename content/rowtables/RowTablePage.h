#pragma once
// A content's row table as the page builds it: its fields from the grid's
// columns (rate fields per sub-section of the lot's first catalogue line,
// product fields), the preset rows, the rows posted for the lot, the grid's
// height, and the rules the grid applies while the bidder edits (preset
// cells locked, preset rows kept, the mean rate, the used models). The
// column editors themselves belong to the form editors; a column here
// carries what they need (data type, length, decimals, options).

#include "content/rowtables/RowTable.h"
#include "model/XmlBinding.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TMainDM;

namespace content {

struct TRowColumn {
    QString field;      // the field the grid column shows
    QString caption;
    QString SJLX, SJXX; // data type and option list, for the column editor
    int CD = 1, XSW = 0;
    int tag = 0;        // 2 preset column, 1 currency, 0 otherwise
    bool product = false;   // "选择商品" button column over "M_" + ID
    bool rate = false;      // a rate field of an "R" column
};

class TRowTablePage {
public:
    // Builds the table of a row-table content for the lot (lotPackage null
    // when the directory is not filled per lot); the models give posted
    // products their names and get their marks.
    TRowTablePage(const xmlbind::IXMLNode& content, const xmlbind::IXMLNode& lotPackage, const QString& lotId,
                  TMainDM* dm = nullptr);

    int sxh = 1;
    bool rowButtons = true;        // "添加行" and "删除行" besides "保存"
    std::vector<TRowColumn> columns;   // visible grid columns, in order
    QStringList productItems;      // PMBH of the lot's catalogue lines (the models offered)
    bool hasProduct = false;
    // What the product column's "选择商品" works on: the data module (none in
    // bare runs) and the work folder holding the models' pictures.
    TMainDM* mainDM = nullptr;
    QString workDir;
    TRowTable& table() { return *m_table; }
    const TRowTable& table() const { return *m_table; }

    // 20 px per row plus one, within 300..600.
    static int gridHeight(int rows);
    // Whether the cell of that field in that row may be edited.
    bool mayEdit(int row, const QString& field) const;
    bool presetCell(int row, const QString& field) const;
    // "删除行": false with "该行数据不允许删除！" for a preset row.
    bool deleteCurrent(QString* refusal);
    // Mean of every rate cell (empty or not a number counts 0), two
    // decimals; nullopt without rate cells.
    std::optional<double> meanRate() const;
    // Rebuilds GPPYHL_MemTable: per brand of the rows' products, the sum and
    // count of their rate cells and the mean (two decimals). A row whose
    // product is not in the model table counts for no brand.
    void brandRates(TMainDM& dm) const;
    // Attaches the events after filling: the empty-field warning before a
    // post (the row posts anyway), and, for a table with a product column,
    // the recalculation after post and delete.
    void attachEvents(std::function<void(const QString&)> warn, std::function<void()> recalc);
    // Marks the models of the lot's items: 1 when a row of this table uses it.
    void markModels(TMainDM& dm) const;
    // The product fields ("P_" + ID), in field order.
    QStringList productFields() const;
    QStringList rateFields() const;

private:
    std::unique_ptr<TRowTable> m_table;
};

} // namespace content
