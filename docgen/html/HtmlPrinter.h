#pragma once
// HTML pages of a generation run printed to PDF: the pending body of text,
// picture and attachment items, table pages and tender form pages filled in
// a hidden page. One printer per run, on one off-the-record profile whose
// pages load only their own files and files of the work and run folders.
// Pages print with scripts off; form pages run theirs only while filled.
//
// Every failure shows its message and raises docgen::pdf::SilentAbort.

#include "model/XmlBinding.h"
#include "platform/Prompter.h"

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace model {
class ProductTables;
}

namespace docgen::html {

// The page layouts the runs print with.
QPageLayout StandardLayout();                 // A4 portrait; wide content shrunk to the width
QPageLayout GridLayout(int shownColumns);     // grids of the lot-wise conversion
QPageLayout DefaultLayout();                  // type 23 pages

// Headings owed to an attachment's first text or picture item.
struct AttachmentHeadings {
    bool pending = false;        // the attachment-heading flag
    bool firstContent = false;   // the content is its directory's first
    QString heading;             // the directory's Heading
    QString contentTitle;
};

// A table or form item of a conversion.
struct TableItem {
    xmlbind::IXMLNode content;   // the CONTENT element
    xmlbind::IXMLNode answer;    // the item's answers (ROWDATA/ROW/CELL)
    int itemType = 2;            // 2 table, 23 form
    int contentType = 1;         // the content's own type
    bool lotWise = false;        // the lot-wise conversion (page sizes by columns)
    QString title;
    QString lotId;
    QString lotName;             // the lot-wise titles end in "(标段:" + lotName + ")"
    int zbjgbz = 0;              // the project's ZBJGBZ
    model::ProductTables* brands = nullptr;   // brands and models of the tender
    xmlbind::IXMLNode lotPackage;  // the lot's PACKAGE in the lot-wise conversion
};

class HtmlPrinter : public QObject {
    Q_OBJECT
public:
    // workDir: the open tender's work folder; runDir: the run's private
    // folder (RunTempScope::path()), where pages and PDFs are written.
    HtmlPrinter(const QString& workDir, const QString& runDir, QObject* parent = nullptr);
    ~HtmlPrinter() override;

    // Where the printer's messages go (unset: the prompter).
    std::function<void(const QString& text, const QString& caption, platform::Prompter::Icon icon)> tell;

    // The browser wait's limit (loading, filling, printing).
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

    // PDFs produced so far, in order.
    const QStringList& files() const { return m_files; }
    // The page file written last (in the run's folder).
    const QString& lastPageFile() const { return m_lastPageFile; }

    // Writes the page (UTF-8, BOM for form pages) into the run folder,
    // prints it and adds the PDF.
    void PrintPage(const QString& html, const QPageLayout& layout, bool withBom);

    // The pending body.
    const QString& pendingBody() const { return m_body; }
    void TextItem(const QString& NRZ, AttachmentHeadings* headings);
    void PictureItem(const QString& NRZ, bool wordConversion);
    void AttachmentItem(const QString& NRZ, AttachmentHeadings* headings);
    // A picture on a page of its own (the pending body printed first).
    void PicturePage(const QString& NRZ);
    void Flush();

    // Grid, text-with-fields and form pages by BGFS; type 23 forms.
    void TablePage(const TableItem& item);

    // The form's markup filled with the answers (steps before printing).
    QString FillFormPage(const TableItem& item);

private:
    // printed: the controls replaced by what they hold, as the PDF shows them.
    QString fillForm(const TableItem& item, bool printed);
    void appendHeadings(AttachmentHeadings* headings);
    void append(const QString& block);
    QString writePage(const QString& html, bool withBom);
    bool loadPage(QWebEnginePage* page, const QString& file);
    [[noreturn]] void fail(const QString& text);
    void say(const QString& text, const QString& caption, platform::Prompter::Icon icon);

    QString m_workDir;
    QString m_runDir;
    int m_timeLimitMs = 30000;
    QStringList m_files;
    QString m_lastPageFile;
    QString m_body;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_printPage = nullptr;
};

// The form's markup after the fixed replacements of tender HTML.
QString CleanFormBody(QString body);

} // namespace docgen::html
