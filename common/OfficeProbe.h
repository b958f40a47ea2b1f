#pragma once
// Office capability probe: can this PC turn a Word document into PDF?
// LibreOffice headless stands in for Word and WPS automation. The probe runs
// its own office process with a private profile folder, so an office the
// user has open is never touched, and it ends only the process it started.

#include <QString>

inline constexpr const char* kProbeNoOffice = "请您安装Office2007或者以上版本！";
inline constexpr const char* kProbeNoPdf = "Word转换PDF文件出错，请您重新安装Office专业版！";
inline constexpr const char* kProbeEmptyPdf = "Word转换PDF文件为空，请您重新安装Office专业版！";

struct OfficeProbeOptions {
    // The office program; empty: $ORLINDE_SOFFICE when set, else "soffice"
    // on PATH.
    QString officeProgram;
    int timeoutMs = 120000;
};

// The office program the probe would start, resolved to the process that
// does the work (the Debian "soffice" wrapper forks it); empty when none.
QString ResolveOfficeProgram(const QString& requested = {});

// 0 when a PDF of more than 10 bytes came out of the test document (or a new
// blank document when it does not exist), 1 otherwise with `reason` set to
// one of the three texts above or left empty when the export itself failed.
int TestOfficeVBA(QString& reason, const QString& testDocument,
                  const OfficeProbeOptions& options = {});

// Exports a document to a fresh PDF in the temp folder; `pdfPath` receives
// its name. True on failure, false on success.
bool ExportDocumentToPdf(const QString& officeProgram, const QString& document,
                         QString& pdfPath, int timeoutMs = 120000);
