/*
 * Ties a report renderer, a report tree and a private read-only connection together, so that a
 * caller can select a bill database, load one report's data at a time and export it as PDF.
 */
#include "content/BillReportsRoute.h"

#include <exception>

namespace docgen::convert {

TBillReportsRoute::TBillReportsRoute(QString reportDir)
{
    m_binder.frxReport1 = &frxReport1;
    m_binder.cxtrlstML = &m_tree;
    m_binder.gReportDir = std::move(reportDir);
}

bool TBillReportsRoute::setBillDatabase(const QString& fileName)
{
    // The binder lets go of the connection before it is closed and gets it back only after a
    // successful open.
    m_binder.setConnection(nullptr);
    try {
        m_db.close();
        m_db.open(fileName, sqlite::Connection::OpenMode::ReadOnly);
    } catch (const std::exception&) {
        m_db.close();
        return false;
    }
    m_binder.setConnection(&m_db);
    return true;
}

QList<int> TBillReportsRoute::reportNodes(bool)
{
    QList<int> out;
    for (int i = 0; i < docgen::reports::kReportCount; ++i)
        out << i;
    return out;
}

int TBillReportsRoute::setBbDbsource(int AbbIndex, bool AisAll)
{
    if (!m_db.isOpen())
        return 1;
    return m_binder.setBbDbsource(AbbIndex, AisAll);
}

bool TBillReportsRoute::exportPdf(const QString& fileName)
{
    frxPDFExport1.showDialog = false;
    frxPDFExport1.fileName = fileName;
    return frxReport1.exportPdf(frxPDFExport1);
}

} // namespace docgen::convert
