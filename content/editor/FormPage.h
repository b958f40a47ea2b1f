#pragma once
// The typed editors of a directory's form contents, without a window: the
// rows of each template form, the editors with their properties and values,
// the amount-words table, the multi-currency quote tables and the per-brand
// discount table. One page build fills it; the form widgets show it and
// feed edits back; the directory save reads it.

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace content::editor {

enum class ElementKind {
    Label,
    Amount,      // an amount of money (currency editor)
    Words,       // the read-only capital words of an amount (negative tag)
    Rate,        // one discount-rate mask editor
    BrandGrid,   // the per-brand discount grid
    PriceTable,  // the multi-currency quote table with its buttons
    Number,      // a number mask editor
    Text,        // a text editor
};

struct FormElement {
    ElementKind kind = ElementKind::Label;
    int tag = 0;                 // editors: nn * 100 + SXH * 10000
    QString text;                // label caption; the text of mask and text editors
    QString sjlx, columnId;
    int maxLength = 0;           // 0: no limit
    int decimals = 0;            // amount editors
    int width = 0;               // 0: not set
    QString displayFormat;       // amount editors ("￥,0.00")
    QString maxValueText;        // amount editors: the bound as written
    double maxValue = 0;
    QString mask;                // regular expression of mask editors and quote amounts
    QString hint;
    bool showHint = false;
    bool readOnly = false;
    std::optional<double> value; // amount editors; empty when the editor holds no value
    QString wordsField;          // words field: its field in the amount-words table
    int table = -1;              // price table: index into FormPage::priceTables
};

struct FormRow {
    std::vector<FormElement> elements;
    bool separatorAfter = false;
};

struct FormContent {
    int sxh = 1;
    QString contentId;
    std::vector<FormRow> rows;
};

struct Currency {   // one item of a quote table's currency list (TObjDBZ)
    QString FBZDM, FBZMC;
};

struct PriceRow {
    QString DBZ_BJJE, DBZ_BJBZ, DBZ_BZDM;
};

// One multi-currency quote table (dbz_memdb entry), its grid and buttons.
struct PriceTable {
    int Tag = 0;                 // the column number nn
    int editorTag = 0;           // the group box's tag
    QString mask;                // of the amount column
    std::vector<Currency> currencies;
    bool readOnly = false;       // amounts and currencies (SFZDJS 1)
    std::vector<PriceRow> rows;
    int current = -1;            // the current row; -1 when the table is empty
    bool editing = false;        // the current row holds input not posted yet
};

struct BrandRate {   // one record of the per-brand discount table
    QString PMXH, PPXH, PPMC, YHL;
};

struct FormPage {
    std::vector<FormContent> contents;
    std::vector<int> editorList;              // listed editors' tags, in creation order
    std::map<QString, QString> amountWords;   // the one-record words table: field -> text
    std::vector<PriceTable> priceTables;      // index = the grid's tag
    std::vector<BrandRate> brandRates;        // the per-brand discount table
    bool brandRatesAutoEdit = true;           // off once a computed content shows the grid
    int yhlTextEdit = 0;                      // tag of the computed single rate editor; 0 when none
    int labelCount = 0;

    // The brand names of the open tender by brand id; empty when unknown.
    std::function<QString(const QString& brandId)> brandName;
    // The form page's width in pixels, for the editors' widths.
    int pageWidth = 1000;

    // A new page build: everything but the services above.
    void reset();
    FormElement* element(int tag);
    const FormContent* content(int sxh) const;
    // Every editor of the page in text form, one line per row element.
    QString describe() const;
};

} // namespace content::editor
