/*
 * Puts the WordDoc and WordPages interfaces on top of a running office, so that the engine can
 * type front matter without knowing the office classes. officeWordPages returns a page source; its
 * open and add wrap a document in an OfficeWordDoc, which passes the typing calls on and closes
 * the document on Close or on destruction. Counting pages and ToPdf have to come before Close,
 * because Close leaves an empty handle behind.
 */
#include "docgen/assembly/WordPages.h"

namespace docgen::assembly {

namespace {

using docgen::office::OfficeApp;
using docgen::office::OfficeDocument;
using docgen::office::OfficeRun;

class OfficeWordDoc : public WordDoc {
public:
    OfficeWordDoc(OfficeDocument doc, const OfficeRun& run) : m_doc(doc), m_run(run) {}
    ~OfficeWordDoc() override
    {
        try {
            Close();
        } catch (...) {
            // the run's clean-up ends the office whatever state it is in
        }
    }
    void ClearParagraphAllFormatting() override { m_doc.ClearParagraphAllFormatting(); }
    void TypeParagraph() override { m_doc.TypeParagraph(); }
    void TypeText(const QString& text) override { m_doc.TypeText(text); }
    void InsertBreak(int type) override { m_doc.InsertBreak(type); }
    void EndKey() override { m_doc.EndKey(6); }
    int ParagraphsCount() override { return m_doc.ParagraphsCount(); }
    void ParagraphsItemSelect(int index) override { m_doc.ParagraphsItemSelect(index); }
    void SetAlignment(int alignment) override { m_doc.SetAlignment(alignment); }
    void SetFontName(const QString& name) override { m_doc.SetFontName(name); }
    void SetFontSize(double points) override { m_doc.SetFontSize(points); }
    void SetBold(int bold) override { m_doc.SetBold(bold); }
    void TabStopsClearAll() override { m_doc.TabStopsClearAll(); }
    void TabStopsAdd(double position, int alignment, int leader) override
    {
        m_doc.TabStopsAdd(position, alignment, leader);
    }
    int FindReplaceAll(const QString& findText, const QString& replaceWith) override
    {
        return m_doc.FindReplaceAll(findText, replaceWith);
    }
    // 2 asks the office's statistics for the number of pages.
    int PageCount() override { return m_doc.ComputeStatistics(2); }
    int ToPdf(QString& PdfFile) override { return docgen::office::WordDocToPdf(m_doc, PdfFile, m_run); }
    void Close() override
    {
        if (m_doc.isOpen()) {
            // The member is emptied before the document is closed, so when Close throws, the
            // destructor's second call finds nothing open and does not try again.
            OfficeDocument doc = m_doc;
            m_doc = OfficeDocument();
            doc.Close();
        }
    }

private:
    OfficeDocument m_doc;
    OfficeRun m_run;
};

class OfficeWordPages : public WordPages {
public:
    OfficeWordPages(OfficeApp& app, OfficeRun run) : m_app(app), m_run(std::move(run)) {}
    std::unique_ptr<WordDoc> open(const QString& fileName) override
    {
        OfficeDocument doc = m_app.DocumentsOpen(fileName, false);
        // A document that did not open is turned into null here, so callers test the pointer and
        // not the handle.
        if (!doc.isOpen())
            return nullptr;
        return std::make_unique<OfficeWordDoc>(doc, m_run);
    }
    std::unique_ptr<WordDoc> add() override { return std::make_unique<OfficeWordDoc>(m_app.DocumentsAdd(), m_run); }

private:
    // Held by reference: the caller's OfficeApp has to outlive this object. m_run is a copy,
    // handed on to each document for its PDF conversion.
    OfficeApp& m_app;
    OfficeRun m_run;
};

} // namespace

std::unique_ptr<WordPages> officeWordPages(OfficeApp& app, OfficeRun run)
{
    return std::make_unique<OfficeWordPages>(app, std::move(run));
}

} // namespace docgen::assembly
