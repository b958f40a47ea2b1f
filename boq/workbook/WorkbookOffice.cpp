/*
 * Lends callers an office bridge for the length of one call, and hands out scratch paths whose
 * folder lasts until it is dropped or the owner dies.
 */
#include "boq/workbook/WorkbookOffice.h"

#include "docgen/office/OfficeConvert.h"
#include "docgen/pdf/RunTempScope.h"

namespace boq::workbook {

TWorkbookOffice::TWorkbookOffice() = default;
// Defined here because unique_ptr needs the complete RunTempScope to delete it; the header only
// declares that type.
TWorkbookOffice::~TWorkbookOffice() = default;

void TWorkbookOffice::use(const std::function<void(docgen::office::OfficeWorkbookBridge&)>& work)
{
    if (m_bridge) {
        work(*m_bridge);
        return;
    }
    // Destroyed when this call ends, so work must not keep the reference.
    docgen::office::OfficeWorkbookBridge shared(docgen::office::SharedOffice());
    work(shared);
}

::workbook::Workbook TWorkbookOffice::loadWorkbook(const QString& file)
{
    ::workbook::Workbook book;
    use([&](docgen::office::OfficeWorkbookBridge& bridge) { book = bridge.loadWorkbook(file); });
    return book;
}

QString TWorkbookOffice::tempFolder()
{
    if (!m_folder)
        m_folder = std::make_unique<docgen::pdf::RunTempScope>();
    return m_folder->path();
}

void TWorkbookOffice::dropTempFolder()
{
    // Paths handed out earlier are stale from here on.
    m_folder.reset();
}

QString TWorkbookOffice::tempFile(const QString& ext)
{
    // Called for its side effect: m_folder may still be null before it.
    tempFolder();
    return m_folder->NewTempFileName(ext);
}

} // namespace boq::workbook
