#pragma once
// The bill reports' renderer: a layout (JSON, bb/<title>.layout) over a
// dataset of named values and the report variables, laid out on pages and
// drawn in 宋体 through DrawnPdf, its text layer mended before the file is
// kept. One class serves every table; the layouts are data.
//
// Fields are found by a list of names, matched without regard to case, the
// first present winning, so one layout reads the bid composer's datasets
// and the cost workbench's alike.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace docgen::reports {

// Rows of named values. details holds, per row, the detail rows of each
// band (表-09: "DE" and "CL" beneath each item); empty for other tables.
// A value as a report cell shows it in a column's number form ("2": two
// decimals, "integer", "stored" or none: as stored); numbers never with an
// exponent.
QString reportCellText(const QVariant& value, const QString& numberForm);

struct ReportDataset {
    QStringList fields;
    QList<QVariantList> rows;
    QList<QHash<QString, ReportDataset>> details;

    bool isEmpty() const { return rows.isEmpty(); }
    // The index of the first of names present (case ignored), or -1.
    int fieldIndex(const QStringList& names) const;
    QVariant value(int row, const QStringList& names) const;
    void append(const QVariantMap& row);
};

// What the PDF output is told (the export filter's settings that matter).
struct PdfExportSettings {
    bool showDialog = false;
    QString fileName;
    QString producer;   // empty: the application's name
};

class ReportRenderer {
public:
    ReportRenderer();

    // Forgets the layout, the dataset and the variables.
    void clear();
    // Loads a layout file; false with the reason when it is missing or not
    // a layout.
    bool loadFromFile(const QString& fileName, QString* error = nullptr);
    bool loadFromJson(const QByteArray& json, QString* error = nullptr);
    bool isLoaded() const { return !m_layout.isEmpty(); }
    const QJsonObject& layout() const { return m_layout; }

    void setDataset(ReportDataset data) { m_data = std::move(data); }
    const ReportDataset& dataset() const { return m_data; }
    // Values, never expressions: a quote in a name stays a quote.
    void setVariable(const QString& name, const QVariant& value) { m_vars.insert(name, value); }
    const QVariantMap& variables() const { return m_vars; }

    // Lays out and draws the report; the mended PDF bytes, empty on failure
    // (error says why).
    QByteArray prepare(QString* error = nullptr);
    int pageCount() const { return m_pages; }
    // Prepares and writes settings.fileName through a temporary file that
    // is renamed over it; false (nothing written) on failure.
    bool exportPdf(const PdfExportSettings& settings, QString* error = nullptr);

    QString producer;   // for prepare(); empty: the application's name

private:
    QJsonObject m_layout;
    ReportDataset m_data;
    QVariantMap m_vars;
    int m_pages = 0;
};

} // namespace docgen::reports
