#pragma once
// Directory items answered with files, without windows: the Word template's
// download, the import of the bidder's Word or PDF file (converted to PDF at
// once), opening and previewing what was imported, the Word page's PDF and
// saved copies, and the credit-library page's PDF. Files live in the work
// folder under resources/tb; stored paths are resolved only inside it.
// Dialogs and messages go through the prompter; everything else the
// workbench supplies as hooks.

#include "model/TBWorkList.h"
#include "model/XmlBinding.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace content {

struct ItemFilesContext {
    xmlbind::IXMLNode project;     // gProject
    QString workDir;               // gWorkDir, no trailing "/"
    model::TBWorkList::IXMLTBWORK_WORKITEM workItem;   // the work log's current step
    bool vbaUsable = false;        // gVbaUsable: Word files can be converted
    QString envCheckExe;           // gEnvCheckExe
    QString tempDir;               // private temp folder: conversions and viewer copies

    // WordFileToPdf: 0 with pdf set when converted; may throw (a failure).
    std::function<int(const QString& file, QString& pdf)> wordToPdf;
    // The desktop's program for the file; false when none took it.
    std::function<bool(const QString& file)> shellOpen;
    std::function<void(const QString& program)> startProgram;   // detached, no arguments
    // SaveWordExecuteEx of the directory for the subpackage.
    std::function<void(const QString& dirId, const QString& bid)> saveDirectory;
    // ShowContent of the directory; clearReEdit clears gReEditMode first.
    std::function<void(const QString& bid, const xmlbind::IXMLNode& dir, bool clearReEdit)> showContent;
    std::function<void()> contentChanged;   // the workbench's ContentChanged
    std::function<void()> bidChanged;       // the main window's ContentChanged and updateProgress
    std::function<QDateTime()> now;
};

// What the Word page shows after an import.
struct ImportedView {
    QString pdf;                         // empty: nothing to show
    std::optional<bool> dcwordEnabled;   // set when an item was found
};

class TItemFiles {
public:
    explicit TItemFiles(ItemFilesContext context) : m_ctx(std::move(context)) {}
    ItemFilesContext& context() { return m_ctx; }

    // --- the four operations of a Word item (0 = done, -1 otherwise) -------
    // Raise VELException where the user is told through the exception handler.
    int advGridButtonClickXZ(int ACol, int ARow, const QString& AMlId, const QString& ABId);
    int advGridButtonClickSC(const QString& AMlId, const QString& ABId, QString& AFile);
    int advGridButtonClickSC(const QString& AMlId, const QString& ABId);
    int advGridButtonClickCKSCWJ(const QString& AMlId, const QString& ABId);
    int advGridButtonClickCKZHWJ(const QString& AMlId, const QString& ABId);

    // --- the Word page ---------------------------------------------------------
    // The PDF showNrlb6 loads for the directory and subpackage; empty for none.
    QString nrlb6Pdf(const xmlbind::IXMLNode& directory, const QString& bid) const;
    // The answer's own document when it exists (whatever its PDF); "" for none.
    QString nrlb6Document(const xmlbind::IXMLNode& directory, const QString& bid) const;
    // Steps after an import: the PDF to show and the document button's state;
    // messages as the page gives them.
    ImportedView nrlb6Imported(const QString& dirId, const QString& bid);
    // Saves a copy of the answer's PDF (pdf true) or of the imported document.
    void nrlb6SaveCopy(const QString& dirId, const QString& bid, bool pdf);
    // ZLMC trimmed, made a file name and cut to 80 GBK bytes with "_".
    static QString copyBaseName(const QString& zlmc);

    // --- the credit-library page ---------------------------------------------
    // The subpackage's PDF of a credit-library content when it names an
    // existing ".pdf" file; empty otherwise.
    QString cxkPdf(const xmlbind::IXMLNode& content, const QString& bid) const;
    // Records the work-folder path of a new PDF as the content's answer for
    // the subpackage.
    static void recordCxkPdf(const xmlbind::IXMLNode& content, const QString& bid, const QString& relPath);

    // A private (0600) copy of the file in the temp folder handed to the
    // desktop's program: false when no copy was made or nothing took it.
    bool openCopy(const QString& file);
    // The stored path's file inside the work folder, when it exists.
    QString existing(const QString& stored) const;

private:
    // The directory's posts of the subpackage (all when not answered per subpackage).
    static std::vector<xmlbind::IXMLNode> lotPosts(const xmlbind::IXMLNode& content, const QString& bid,
                                                   bool perLot);
    void message(const QString& text) const;
    bool hasDirectories() const;
    // The steps of advGridButtonClickSC.
    struct WordAnswer {
        xmlbind::IXMLNode content, post, item;
    };
    static WordAnswer wordAnswer(const std::vector<xmlbind::IXMLNode>& contents, bool perLot, const QString& ABId);
    QString chooseUploadFile();
    bool convertUpload(const QString& chosen, QString& convertedRel, QString& convertedFile);
    static QString replaceWordAnswer(const WordAnswer& stored, const std::vector<xmlbind::IXMLNode>& contents,
                                     const QString& lot, const QString& storedRel, const QString& convertedRel);

    ItemFilesContext m_ctx;
};

} // namespace content
