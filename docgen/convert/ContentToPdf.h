#pragma once
// The content of one directory (its CONTENTS element, read as raw XML) to
// an ordered list of PDF files: stored converted files, HTML pages, answers
// composed in Word, Office files, bill reports and stored PDFs.
//
// A generation run holds one TConvertRun: the Office state (one office for
// the word processor, the spreadsheet and the presentation servers), the
// HTML printer and the run's private temp folder, where every produced file
// lies until the run ends. Its clean-up closes every document and ends the
// office it started, also after a silent abort.
//
// The converters only read the work folder; stored paths resolve inside it
// (outside, or through a link leaving it, counts as missing). The one
// writer is the picture recompression of Word-document items, when asked.

#include "docgen/assembly/ContentConversion.h"
#include "docgen/office/OfficeConvert.h"
#include "docgen/pdf/RunTempScope.h"
#include "model/XmlBinding.h"
#include "platform/Prompter.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace model {
class ProductTables;
}

namespace docgen::html {
class HtmlPrinter;
}

namespace docgen::convert {

// The bill-of-quantities report form as the converters use it: the report
// list and the export of one report with data. The real form comes with
// the bill reports; until then the stand-in lists none.
class TBaoBiaoReports {
public:
    virtual ~TBaoBiaoReports() = default;
    // Points the reports at the bill database (opened read-only in a
    // connection of its own, never the bid's); false when it cannot.
    virtual bool setBillDatabase(const QString& fileName) = 0;
    // The report list's nodes in display order (first visible child of the
    // list with firstVisible, the first child of the first top node else).
    virtual QList<int> reportNodes(bool firstVisible) = 0;
    // 0 when the report has data (AisAll: every row), 1 without data or
    // template, -1 after its own message.
    virtual int setBbDbsource(int AbbIndex, bool AisAll) = 0;
    // Prepares the report and exports it to fileName; false when it fails.
    virtual bool exportPdf(const QString& fileName) = 0;
};

// No report until the bill reports are built.
class TBaoBiaoStandIn : public TBaoBiaoReports {
public:
    bool setBillDatabase(const QString&) override { return true; }
    QList<int> reportNodes(bool) override { return {}; }
    int setBbDbsource(int, bool) override { return 1; }
    bool exportPdf(const QString&) override { return false; }
};

// What the caller's state gives a run (the program's globals, by their names).
struct ConvertSettings {
    QString workDir;                 // gWorkDir
    QString tenderFile;              // gTenderFile: the office is known by its file name
    QString blankDocFile;            // gBlankDocFile: plugs/kwd.doc
    bool vbaUsable = false;          // gVbaUsable
    bool useVba = false;             // TfrmMain::act_sz_syVba checked: pictures go into Word
    bool compressImages = false;     // TfrmMain::actCompressionImage checked
    QString XMLB;                    // the project's XMLB ("0": no single-choice answers)
    int ZBJGBZ = 0;                  // the project's ZBJGBZ
    model::ProductTables* products = nullptr;   // ZBGHSTable, PTIME_MemTable, TRADEMARK_MemTable
    TBaoBiaoReports* reports = nullptr;         // none: the stand-in
    std::shared_ptr<TBaoBiaoReports> reportsOwner;   // keeps reports alive with the settings
    QString* bidPdfFile = nullptr;   // gBidPdfFile, cleared when a listed file is missing
    docgen::office::OfficeOptions office;       // the office program and bridge (defaults: found)
    QString tempRoot;                // where the run's folder goes (empty: the private temp folder)
    // The caller's wait window: down while a message of the run shows
    // (the office's and the printer's too), up again after it.
    std::function<void()> hideWait, showWait;
};

// The workbench's converters for one generation run (TfrmContent::setConversion).
class TConvertRun : public IContentConversion {
public:
    explicit TConvertRun(ConvertSettings settings);
    ~TConvertRun() override;
    TConvertRun(const TConvertRun&) = delete;
    TConvertRun& operator=(const TConvertRun&) = delete;

    // Contents: the directory's CONTENTS element. 0 with PdfFiles the
    // produced files joined by ";"; 1 when none (PdfFiles untouched).
    // Failures show their message and raise docgen::pdf::SilentAbort.
    int ContentToPdf(const xmlbind::IXMLNode& Contents, const QString& Heading, QString& PdfFiles, int OrderKey,
                     const QString& DirectoryId) override;
    int ContentToPdfEx(const xmlbind::IXMLNode& Contents, const xmlbind::IXMLNode& PackageNode,
                       const QString& Heading, const QString& LotName, const QString& LotId, QString& PdfFiles,
                       int OrderKey, const QString& DirectoryId, const QString& ParentId) override;

    // Closes every document and ends the office (the destructor does it too).
    void Cleanup();
    // With Office automation allowed: the office started now, WordApp on it.
    bool StartWordProcessor() override;
    void EndOffice() override { Cleanup(); }
    // The front matter's office: started whatever gVbaUsable says.
    bool StartOffice(bool wpsFirst) override;
    docgen::office::OfficeApp* wordApp() override { return WordApp.isAssigned() ? &WordApp : nullptr; }
    docgen::office::OfficeRun runOffice() const override { return officeRun(); }
    int wordVersion() const override { return wordVer; }
    bool usingWps() const override { return gUsingWps; }
    void markWps() override { wordVer = 21; gUsingWps = true; }
    QString officeProcessName() const override;
    void setHasDoc(bool value) override { hasDoc = value; }
    docgen::pdf::RunTempScope* runTemp() override { return &m_temp; }
    void setWaitHooks(std::function<void()> hide, std::function<void()> show) override;
    // Shows a message of the run with the caller's wait window down.
    void tell(const QString& text, const QString& caption, platform::Prompter::Icon icon) const;

    // The Office state.
    docgen::office::OfficeApp WordApp, ExcelApp, PPTApp;
    bool hasDoc = false;
    bool hasExcel = false;
    bool hasPPT = false;
    bool gUsingWps = false;          // the office does all servers' work as Word
    int wordVer = docgen::office::kOfficeWordVersion;

    const ConvertSettings& settings() const { return m_settings; }
    ConvertSettings& settings() { return m_settings; }
    docgen::pdf::RunTempScope& temp() { return m_temp; }
    // The run's office (started on first need) and HTML printer (made on first need).
    docgen::office::OfficeInstance& office();
    docgen::html::HtmlPrinter& printer();
    docgen::office::OfficeRun officeRun() const;
    // The composed document while one is pending.
    docgen::office::OfficeDocument pendingDoc;

private:
    friend class ContentConverter;
    ConvertSettings m_settings;
    docgen::pdf::RunTempScope m_temp;
    TBaoBiaoStandIn m_noReports;
    std::unique_ptr<docgen::office::OfficeInstance> m_office;
    std::unique_ptr<docgen::html::HtmlPrinter> m_printer;
};

} // namespace docgen::convert
