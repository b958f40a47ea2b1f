#pragma once
// Small .xlsx workbooks written from a readable table, for the tests of the
// workbook roads (and the benchmark's bill workbook): texts (shared or
// inline, rich-text runs), numbers, Booleans, errors, formulas with their
// cached values and shared formulas, number formats, merged areas, column
// widths, hidden and very hidden sheets, the 1904 date system, strict
// namespaces. Nothing is taken from elsewhere: every part is written here.
//
//   WorkbookBuilder book;
//   book.sheet("分部分项")
//       .rows({{"序号", "项目编码", "项目名称"},
//              {1, "010101001001", "平整场地"}})
//       .cell("D2", Cv::formula("C2*2", 4))
//       .merge("B3:D5");
//   book.write(path);

#include <QString>
#include <QStringList>

#include <deque>
#include <initializer_list>
#include <map>
#include <vector>

namespace suite::test {

// One cell's content.
struct Cv {
    enum Kind { Empty, Number, Text, Boolean, Error, Rich };
    Kind kind = Empty;
    double number = 0;
    QString text;            // Text, Error code
    QStringList runs;        // Rich: the runs' texts
    QString formulaText;     // without "="; empty for no formula
    bool sharedMaster = false;
    bool sharedTaker = false;
    int sharedIndex = 0;
    QString sharedRef;       // the master's range
    bool inlineString = false;
    QString format;          // number format code; empty for General

    Cv() = default;
    Cv(int v) : kind(Number), number(v) {}
    Cv(double v) : kind(Number), number(v) {}
    Cv(const char* v) : kind(Text), text(QString::fromUtf8(v)) {}
    Cv(const QString& v) : kind(Text), text(v) {}

    static Cv boolean(bool v);
    static Cv error(const QString& code);
    static Cv rich(const QStringList& runs);
    static Cv inlineText(const QString& text);
    // A formula and its cached result.
    static Cv formula(const QString& formula, const Cv& cached);
    // The master of a shared formula over ref, and a cell that takes it.
    static Cv sharedFormula(int index, const QString& ref, const QString& formula, const Cv& cached);
    static Cv sharedTakes(int index, const Cv& cached);
    Cv withFormat(const QString& code) const;
};

class WorkbookBuilder {
public:
    enum class State { Visible, Hidden, VeryHidden };

    class Sheet {
    public:
        // Rows from the sheet's first row (or from `firstRow`, 1-based), cells
        // from column A; Cv() and "" leave a cell out.
        Sheet& rows(std::initializer_list<std::vector<Cv>> rows, int firstRow = 1);
        Sheet& rows(const std::vector<std::vector<Cv>>& rows, int firstRow = 1);
        Sheet& cell(const QString& ref, const Cv& value);
        Sheet& merge(const QString& range);
        Sheet& state(State s);
        Sheet& columnWidth(int column, double width);   // column 1-based
        // A number format the column gives the cells it leaves out.
        Sheet& columnFormat(int column, const QString& code);   // column 1-based
        // A stale dimension, as some writers leave.
        Sheet& dimension(const QString& ref);

    private:
        friend class WorkbookBuilder;
        QString m_name;
        State m_state = State::Visible;
        std::map<std::pair<int, int>, Cv> m_cells;   // (row, column), 0-based
        QStringList m_merges;
        std::map<int, double> m_widths;
        std::map<int, QString> m_columnFormats;
        QString m_dimension;
    };

    Sheet& sheet(const QString& name);
    WorkbookBuilder& date1904(bool on = true);
    // The strict namespaces and relationship types in place of the transitional ones.
    WorkbookBuilder& strict(bool on = true);
    // A calculation chain naming every formula cell, as spreadsheet programs write.
    WorkbookBuilder& calcChain(bool on = true);

    // The package's parts, by name.
    std::map<QString, QByteArray> parts() const;
    bool write(const QString& path) const;

private:
    std::deque<Sheet> m_sheets;
    bool m_date1904 = false;
    bool m_strict = false;
    bool m_calcChain = false;
};

} // namespace suite::test
