#pragma once
// The generation's report route: the bill reports of a type-17 content
// drawn from the node's bid database, opened read-only in a connection of
// its own (the bid's connection is never repointed), in list order.

#include "boq/reports/BillReportBinder.h"
#include "common/sqlite/Connection.h"
#include "docgen/convert/ContentToPdf.h"
#include "docgen/reports/ReportRenderer.h"
#include "docgen/reports/ReportWindow.h"

namespace docgen::convert {

class TBillReportsRoute : public TBaoBiaoReports {
public:
    // reportDir: the folder of the layouts (bb/ beside the program).
    explicit TBillReportsRoute(QString reportDir);

    bool setBillDatabase(const QString& fileName) override;
    // The seventeen in list order, whichever the caller asks for.
    QList<int> reportNodes(bool firstVisible) override;
    int setBbDbsource(int AbbIndex, bool AisAll) override;
    bool exportPdf(const QString& fileName) override;

    const sqlite::Connection& connection() const { return m_db; }

private:
    sqlite::Connection m_db;
    docgen::reports::ReportRenderer frxReport1;
    docgen::reports::PdfExportSettings frxPDFExport1;
    docgen::reports::CheckTree m_tree;   // never shown: every unit
    boq::reports::TBillReportBinder m_binder;
};

} // namespace docgen::convert
