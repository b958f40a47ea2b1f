#pragma once
// The office the bill workbook roads reach through its bridge: the one the
// owner gives, or else the shared office, taken anew for each use (it ends
// itself when idle) and registered under the open tender's name. Beside it
// the private temporary folder (0700) of the roads' working copies, made
// when first needed and removed with this object.

#include "docgen/office/OfficeWorkbookBridge.h"

#include <QString>

#include <functional>
#include <memory>

namespace docgen::pdf {
class RunTempScope;
}

namespace boq::workbook {

class TWorkbookOffice {
public:
    TWorkbookOffice();
    ~TWorkbookOffice();
    TWorkbookOffice(const TWorkbookOffice&) = delete;
    TWorkbookOffice& operator=(const TWorkbookOffice&) = delete;

    void setBridge(docgen::office::OfficeWorkbookBridge* bridge) { m_bridge = bridge; }

    // Runs work on the bridge; OfficeError passes through.
    void use(const std::function<void(docgen::office::OfficeWorkbookBridge&)>& work);
    // The values of a workbook file as the bridge's loadWorkbook reads them:
    // the office only for what our readers do not take.
    ::workbook::Workbook loadWorkbook(const QString& file);
    // A new empty file (0600) in the private folder, ending in ext.
    QString tempFile(const QString& ext);
    QString tempFolder();
    // The private folder and all in it removed (made anew when needed).
    void dropTempFolder();

private:
    docgen::office::OfficeWorkbookBridge* m_bridge = nullptr;
    std::unique_ptr<docgen::pdf::RunTempScope> m_folder;
};

} // namespace boq::workbook
