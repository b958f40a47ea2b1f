#pragma once
// The finishing engine: one write that merges the inputs and gives the
// result its outline, watermark and stamp, page footers, document
// information and, with a password, the bid PDFs' protection. The input
// files stay open until the write (their streams are read then), their
// parsed objects only until their pages are copied; the inputs are read a
// few ahead of the merge on threads of their own (one core: each in its
// turn); the large streams go into the file beside the library's writer
// (docgen/pdf/LargeStreams.h); nothing is written to disk but the output,
// which appears only once complete. The pieces are painted on a thread of
// their own while the pages are copied.
//
// Watermark and stamp are drawn once (宋体, grey, transparent, rotated 30°)
// and placed on every page as one shared form; numbers are plain text in
// Helvetica-Bold; footers are placed in the page as shown (rotated pages and
// offset boxes included) after the page's own content, which is wrapped in
// q/Q so its state cannot leak into them.

#include "docgen/pdf/DirEntry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace docgen::pdf {

// An outline item; page counts from 1.
struct OutlineNode {
    QString title;
    int page = 1;
    bool red = false;
    std::vector<OutlineNode> children;
};

struct FinishOptions {
    QStringList inputs;
    QString inputPassword;           // for every input; empty: none
    QString outFile;
    QString watermark;               // empty: none
    QString stamp;                   // drawn under the watermark; empty: none
    int skipPages = 0;               // front pages without a footer
    int numberBase = 0;              // the first footed page shows numberBase + 1
    enum class Footer { None, Dashes, Template };
    Footer footer = Footer::Dashes;  // Dashes: "- n -"
    // Template: the text with "${pageNo}" and "${TotalPage}" (the pages
    // after the skipped ones) filled.
    QString footerTemplate;
    std::optional<std::vector<OutlineNode>> outline;   // none: no outline at all
    QString ownerPassword;           // empty: not protected
    QString producer;                // empty: the kit's "vel.MakePdf"
    // Called once per page while the pages are finished (page from 1).
    std::function<void(int page, int pages)> progress;
    // For comparisons: the library's fixed /ID of its test mode (two writes
    // of one document then agree byte for byte), and the whole document
    // through the library's writer alone, large streams included.
    bool fixedId = false;
    bool writerAlone = false;
};

enum class FinishStatus { Done, NoInput, OpenFailed, Empty, WriteFailed };

struct FinishOutcome {
    FinishStatus status = FinishStatus::Done;
    // OpenFailed: the input that did not open (or is cut short, or has a
    // page tree refused as hostile); Empty: the input without pages.
    QString failedInput;
    QString detail;        // the library's reason, for the log
    int pages = 0;
    int placedStreams = 0; // large streams put in place beside the writer (0: it wrote them all)
};

FinishOutcome finishPdf(const FinishOptions& options);

// The outline of a bid: "封面" → 1 and "目录" → 2 in red, then the
// directory entries by the title rule, placed as the job outline places
// them, a depth-1 entry before any chapter under "目录", nothing below
// depth 2; an entry leads to start page + 1 + skipPages.
std::vector<OutlineNode> bidOutline(const TDirTree& tree, int skipPages);

// The footer text of a template: "${pageNo}" and "${TotalPage}" filled.
QString fillFooter(const QString& templ, int pageNo, int totalPages);

// A number in the pages' added content: at most three decimals, written as
// the library writes its own reals (QUtil::double_to_string(v, 3)); "0"
// for what rounds to nothing.
std::string contentNumber(double v);

} // namespace docgen::pdf
