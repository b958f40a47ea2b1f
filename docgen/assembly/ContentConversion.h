#pragma once
// The converters of one directory's contents as the workbench offers them:
// a generation run (in the document-generation library above) hands the
// workbench its run object for the run's length, and the merge routines
// call the converters through the workbench.

#include "docgen/office/OfficeConvert.h"
#include "docgen/pdf/RunTempScope.h"
#include "model/XmlBinding.h"

#include <QString>

#include <functional>
#include <memory>

class IContentConversion {
public:
    virtual ~IContentConversion() = default;
    virtual int ContentToPdf(const xmlbind::IXMLNode& Contents, const QString& Heading, QString& PdfFiles,
                             int OrderKey, const QString& DirectoryId) = 0;
    virtual int ContentToPdfEx(const xmlbind::IXMLNode& Contents, const xmlbind::IXMLNode& PackageNode,
                               const QString& Heading, const QString& LotName, const QString& LotId,
                               QString& PdfFiles, int OrderKey, const QString& DirectoryId,
                               const QString& ParentId) = 0;
    // Starts the run's word processor when Office automation may be used;
    // false when it cannot start.
    virtual bool StartWordProcessor() { return true; }
    // Closes the run's documents and ends the office it started.
    virtual void EndOffice() {}

    // --- the run's office for a bid PDF's front matter ---------------------
    // Starts the run's word processor whatever gVbaUsable says (wpsFirst:
    // WPS tried before Word); false when none starts.
    virtual bool StartOffice(bool wpsFirst) { (void)wpsFirst; return false; }
    // WordApp of the started office; null before the start.
    virtual docgen::office::OfficeApp* wordApp() { return nullptr; }
    virtual docgen::office::OfficeRun runOffice() const { return {}; }
    // wordVer and gUsingWps of the run.
    virtual int wordVersion() const { return docgen::office::kOfficeWordVersion; }
    virtual bool usingWps() const { return false; }
    // The office found to be WPS by its process name (wordVer 21).
    virtual void markWps() {}
    // Base name of the office's process (GetComServerProcessName); empty when unknown.
    virtual QString officeProcessName() const { return {}; }
    virtual void setHasDoc(bool value) { (void)value; }
    // The run's private folder for every intermediate file; null: the
    // caller makes its own.
    virtual docgen::pdf::RunTempScope* runTemp() { return nullptr; }
    // The caller's wait window: taken down before each message of the
    // run and put back after it (empty hooks: no window).
    virtual void setWaitHooks(std::function<void()> hide, std::function<void()> show) {}
};
