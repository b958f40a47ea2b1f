#pragma once
// The word-processor pages of a bid PDF's front matter (chapter title pages,
// cover, contents pages) as the engine types them. The office form drives
// the run's office; tests give their own.

#include "docgen/office/OfficeConvert.h"

#include <QString>

#include <memory>

namespace docgen::assembly {

class WordDoc {
public:
    virtual ~WordDoc() = default;
    virtual void ClearParagraphAllFormatting() = 0;
    virtual void TypeParagraph() = 0;
    virtual void TypeText(const QString& text) = 0;
    virtual void InsertBreak(int type) = 0;
    // The selection to the document's end.
    virtual void EndKey() = 0;
    virtual int ParagraphsCount() = 0;
    virtual void ParagraphsItemSelect(int index) = 0;
    virtual void SetAlignment(int alignment) = 0;
    virtual void SetFontName(const QString& name) = 0;
    virtual void SetFontSize(double points) = 0;
    virtual void SetBold(int bold) = 0;
    virtual void TabStopsClearAll() = 0;
    virtual void TabStopsAdd(double position, int alignment, int leader) = 0;
    virtual int FindReplaceAll(const QString& findText, const QString& replaceWith) = 0;
    virtual int PageCount() = 0;
    // WordDocToPdf: 0 with PdfFile written; failures tell and abort by themselves.
    virtual int ToPdf(QString& PdfFile) = 0;
    // Close(0): never saved.
    virtual void Close() = 0;
};

class WordPages {
public:
    virtual ~WordPages() = default;
    // Opens fileName (a copy the run made); null when it cannot.
    virtual std::unique_ptr<WordDoc> open(const QString& fileName) = 0;
    // Documents.Add: a new blank document.
    virtual std::unique_ptr<WordDoc> add() = 0;
};

// The run's office.
std::unique_ptr<WordPages> officeWordPages(docgen::office::OfficeApp& app, docgen::office::OfficeRun run);

} // namespace docgen::assembly
