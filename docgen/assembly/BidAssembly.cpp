/*
 * Builds bid PDFs from a project's directories: for each output the member's plan calls for, it
 * picks the chapters that belong, converts their contents, puts cover and contents pages in front
 * and merges the pieces. The MergeMember holds the switches by which the variants differ, and Run
 * holds the state of one run. Control goes through prepare, startOffice and read, then output for
 * each planned file, then cleanup. Within output the order matters: walk stores each entry's start
 * page from the body pages counted so far, front matter uses those pages, and the finishing step
 * needs the front page count.
 */
#include "docgen/assembly/BidAssembly.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "docgen/pdf/MakePdfLibrary.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfFinish.h"
#include "docgen/pdf/RunTempScope.h"
#include "docgen/pdf/WJLBChild.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace docgen::assembly {

using docgen::pdf::DirKey;
using docgen::pdf::SilentAbort;
using docgen::pdf::TDirEntry;
using docgen::pdf::TDirTree;
using xmlbind::IXMLNode;
using model::BIDDATA::readable;
using model::BIDDATA::TXMLDIRECTORY;
using model::BIDDATA::TXMLPACKAGE;
using model::BIDDATA::TXMLXXNR;

namespace {

const QString kError = QStringLiteral("错误");
const QString kHint = QStringLiteral("提示");
const QString kFont = QStringLiteral("宋体");

// Ends the whole routine after its message, without the silent abort.
struct EndRoutine {};

// A lot ID names a file in the work folder: no folder part, no "..".
bool plainFileName(const QString& name)
{
    // The ID is later joined to the output folder with a suffix, so both kinds of slash are
    // refused on every platform: "A/1" fails, "A.1" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

// A missing child reads as an empty string, because pugixml answers a null node's text with "".
// Callers therefore cannot tell an absent element from an empty one.
QString text(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.child(name).text().get());
}

QStringList bids(const pugi::xml_node& dir)
{
    // A directory without SYBDS gives an empty list, which the selection and contents() read as
    // "not tied to a lot".
    QStringList out;
    for (pugi::xml_node b : dir.child("SYBDS").children("BID"))
        out << QString::fromUtf8(b.text().get());
    return out;
}

// One chosen package with its fields read once by read(). The node is kept because the lot-wise
// conversion wants the package itself.
struct Lot {
    QString ID, BMC, BMS, BBH;
    IXMLNode node;
};

// One directory of the project, as the engine walks it.
struct Dir {
    // Both handles name the same element: node goes to the xmlbind calls and the conversion, dom
    // to the direct pugixml reads.
    IXMLNode node;
    pugi::xml_node dom;
    QString ID, FBH;
};

} // namespace

// The state and steps of one run, made fresh by BidAssembly::run() so that no counters or lists
// carry over. It holds references into the BidAssembly, which must outlive it.
struct BidAssembly::Run {
    BidAssembly& a;
    const MergeMember& m;
    AssemblyHost& host;
    IContentConversion& conv;

    // Filled only when the conversion brings no run folder of its own; temp points at whichever is
    // in use. Declared before library and pages, it is destroyed after them, so the folder
    // outlasts its users.
    std::unique_ptr<docgen::pdf::RunTempScope> ownTemp;
    docgen::pdf::RunTempScope* temp = nullptr;
    std::optional<docgen::pdf::MakePdfLibrary> library;
    // A copy of the caller's road with tempDir and lib filled in by run(). Its lib points into
    // library, so library must stay in place as long as merges run.
    docgen::pdf::MergeRoad road;
    std::unique_ptr<WordPages> pages;
    // True once startOffice() has an office running; title pages and the office covers depend on
    // it.
    bool officeRoad = false;

    // Filled once by read() and not grown afterwards. firstById() and entryDirs hand out pointers
    // into this vector, and a later push_back could invalidate them.
    std::vector<Dir> dirs;
    // The dom of each directory in the same order as dirs, in the form isWJLBChildNodes takes.
    std::vector<pugi::xml_node> dirDoms;
    std::vector<Lot> lots;
    std::vector<IXMLNode> packages;       // every PACKAGE, chosen or not
    // Fetched at the first output that walks the content tree, then reused by the later outputs of
    // the run.
    std::optional<ContentTree> treeNodes;
    // What run() answers at the end. Only exportFinish() clears it, so one export that was not
    // written does not stop the others.
    bool allWritten = true;
    // Counts outputs from 1, including those that turn out empty and are dropped; nameOutput()
    // uses it to recognise the first.
    int outputIndex = 0;
    ProjectFields fields;
    // When this is "2", finalMerge() passes an empty password instead of the configured one.
    QString HASKEY;

    // The output being built.
    OutputCtx ctx;
    // The lot of the current output, or a blank one for outputs that belong to no single lot.
    Lot lot;
    QString outputName;
    TDirTree tree;
    std::map<DirKey, const Dir*> entryDirs;   // null: a tree entry whose directory is gone
    QString outputFile;
    // The PDF pieces in their final order. The walk appends body pieces, and the front matter is
    // prepended afterwards.
    QStringList pdfList;
    // Body pages collected so far. It must grow exactly when a piece joins pdfList, or the start
    // pages of the following entries go wrong.
    int bodyPages = 0;
    // Pages in front of the body. It stays 0 when no front matter is made, which exportFinish()
    // reads as "no page numbers".
    int frontPages = 0;

    Run(BidAssembly& assembly)
        : a(assembly), m(assembly.m_member), host(assembly.m_host), conv(assembly.m_conv)
    {
    }

    docgen::pdf::BidPdfOutputs& out() { return host.outputs(); }

    // --- progress -----------------------------------------------------------

    void say(Stage stage, const QString& chapter = {})
    {
        // Without a text callback the whole run is quiet; an empty text silences just that stage.
        if (!m.text)
            return;
        const QString t = m.text(stage, ctx, chapter);
        if (t.isEmpty())
            return;
        switch (m.sink) {
        case ProgressSink::MainWindow:
            // The closing lines go to the message list alone and leave the status text as it was.
            // The other two sinks drop this stage.
            if (stage == Stage::MergeDoneLines) {
                host.messageLine(t);
                return;
            }
            host.statusText(t);
            if (stage == Stage::Walk || stage == Stage::Merge || stage == Stage::Complete)
                host.messageLine(t);
            break;
        case ProgressSink::Workbench:
            if (stage != Stage::MergeDoneLines)
                host.dispInfo(t);
            break;
        case ProgressSink::StatusOnly:
            if (stage != Stage::MergeDoneLines)
                host.statusText(t);
            break;
        }
    }

    void parts(int total, int done)
    {
        // The StatusOnly sink has no bars, so the call does nothing there.
        if (m.sink == ProgressSink::MainWindow) {
            host.bars(total, done);
        } else if (m.sink == ProgressSink::Workbench) {
            host.progressBar(1, total);
            host.progressBar(2, done);
        }
    }

    [[noreturn]] void fail(const QString& message)
    {
        // The message comes before the throw, so whoever catches SilentAbort has nothing left to
        // tell the user.
        platform::Prompter::instance().message(message, kError, platform::Prompter::Icon::Error);
        throw SilentAbort();
    }

    // --- the output's folder and name, the run's start and its office --------

    QString outputFolder() const
    {
        // An explicit output folder wins over the member's choice between the work folder and the
        // PDF folder.
        if (!a.m_in.outputDir.isEmpty())
            return a.m_in.outputDir;
        return m.folder == OutputFolder::WorkDir ? a.m_in.workDir : a.m_in.pdfOutputDir;
    }

    // The GUID that prepare() has already stored in the project; nameOutput() gives it to the
    // output that must match the stored value.
    QString runName;

    QString lotFile() const
    {
        // The suffix depends on the current ctx, which is still the blank one when prepare() calls
        // this.
        return outputFolder() + QLatin1Char('/') + a.m_in.lotId + (m.suffix ? m.suffix(ctx) : QString());
    }

    void prepare()
    {
        if (!m.startLog.isEmpty())
            LogInfo(m.startLog);
        if (m.clearDigestsAtStart)
            out().gBidPdfDigests.clear();
        if (m.showProgressPage)
            host.showProgressPage();
        // The names are fixed before any output is built, so the project's random number and
        // gBidPdfFile already agree while the run works. With LotId the number is the lot ID; the
        // other settings except None draw a fresh GUID.
        if (m.randomNum == RandomNumWrite::LotId) {
            a.m_in.project->setRandomNum(a.m_in.lotId);
            out().gBidPdfFile = lotFile();
        } else if (m.randomNum != RandomNumWrite::None) {
            runName = ClientHelpers::NewGuidStr2();
            a.m_in.project->setRandomNum(runName);
            out().gBidPdfFile = outputFolder() + QLatin1Char('/') + runName + QStringLiteral(".pdf");
        }
    }

    // Answers whether an office runs for the front matter.
    bool startOffice()
    {
        // WithVba asks for an office only when its VBA is usable. Without an office the run still
        // goes on, and ByOffice front matter falls back to the kit.
        const bool wanted = m.officeStart == OfficeStart::Always
                            || (m.officeStart == OfficeStart::WithVba && a.m_in.vbaUsable);
        if (!wanted)
            return false;
        if (!conv.StartOffice(m.wpsFirst))
            fail(m.noOfficeText);
        if (m.processNameTest) {
            try {
                if (conv.officeProcessName().toLower().contains(QLatin1String("wps")))
                    conv.markWps();
            } catch (...) {
                // the test only refines the version; a failure leaves it
            }
        }
        // The floor does not apply to WPS, and a floor of 0 switches the test off. With a floor of
        // 12, version 11 of another office is turned away. This must follow the process name test,
        // since markWps() can change what usingWps() answers.
        if (m.versionFloor > 0 && conv.wordVersion() < m.versionFloor && !conv.usingWps()) {
            // The office already started goes now, not with a later run.
            conv.EndOffice();
            fail(m.oldOfficeText);
        }
        return true;
    }

    // --- the project's directories and the rules that select and order them --

    void read()
    {
        // Reads the project once per run, before any output. Later steps work from dirs, lots and
        // packages and do not query the lists again, apart from writeBack().
        const IXMLNode project = a.m_in.project;
        for (const IXMLNode& d : xmlbind::items(project, "DIRECTORIES", "DIRECTORY")) {
            Dir dir{d, d->dom(), text(d->dom(), "ID"), text(d->dom(), "FBH")};
            dirs.push_back(dir);
            dirDoms.push_back(dir.dom);
        }
        for (const IXMLNode& p : xmlbind::items(project, "PACKAGES", "PACKAGE")) {
            packages.push_back(p);
            const pugi::xml_node n = p->dom();
            // An empty or non-numeric SFXY converts to 0, so such a package is no lot. It is
            // already in packages by then, where firstPackage() can still find it.
            if (text(n, "SFXY").trimmed().toInt() == 0)
                continue;
            lots.push_back(Lot{text(n, "ID"), text(n, "BMC"), text(n, "BMS"), text(n, "BBH"), p});
        }
        const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(a.m_in.project);
        fields.XMMC = tender.findXMMC();
        fields.UPLOADWJMC = tender.findUPLOADWJMC();
        fields.ZBBH = tender.findZBBH();
        fields.GYSMC = tender.findGYSMC();
        fields.DLJGMC = tender.findDLJGMC();
        HASKEY = tender.findHASKEY();
    }

    const Dir* firstById(const QString& id) const
    {
        // With duplicate IDs the first in document order wins. The pointer is into dirs, and null
        // means that no directory has the ID.
        for (const Dir& d : dirs)
            if (d.ID == id)
                return &d;
        return nullptr;
    }

    bool childListsLot(const Dir& dir, const QString& lotId) const
    {
        // Looks at direct children only: a grandchild that lists the lot does not count.
        for (const Dir& c : dirs)
            if (c.FBH == dir.ID && bids(c.dom).contains(lotId))
                return true;
        return false;
    }

    bool isCommon(const Dir& dir) const
    {
        // A directory is common when at least one direct child lists no lots, or when it has no
        // children and lists none itself. If each of its children names lots, it is not common,
        // even when its own list is empty.
        bool hasChild = false;
        for (const Dir& c : dirs) {
            if (c.FBH != dir.ID)
                continue;
            hasChild = true;
            if (bids(c.dom).isEmpty())
                return true;
        }
        return !hasChild && bids(dir.dom).isEmpty();
    }

    bool selected(const Dir& dir) const
    {
        // Cover directories stay out of the chapters in every selection; uploadedCoverFile() reads
        // them on its own.
        if (text(dir.dom, "MLLB") == QLatin1String("26"))
            return false;
        // The category test comes on top of the lot test below: a directory has to pass both.
        if (m.selection == Selection::CategoryAndLot) {
            bool bz = false;
            docgen::pdf::isWJLBChildNodes(dirDoms, dir.ID, dir.FBH, QString::number(ctx.category), bz);
            if (!bz)
                return false;
        }
        // In the common output the current lot is blank, so the lot test would be meaningless and
        // isCommon() decides alone.
        if (m.selection == Selection::CommonOrOwnLot && ctx.common)
            return isCommon(dir);
        // A parent is taken when a direct child lists the lot, so the child keeps its chapter
        // heading above it. contents() then leaves out the parent's own contents if it does not
        // list the lot itself.
        const bool lotApplies = bids(dir.dom).contains(lot.ID) || childListsLot(dir, lot.ID);
        if (m.selection == Selection::CommonOrOwnLot)
            return lotApplies;
        // Outside CommonOrOwnLot, a directory with MBTG "0" belongs to every lot's output;
        // contents() converts it without a lot.
        return lotApplies || text(dir.dom, "MBTG") == QLatin1String("0");
    }

    static long long orderNumber(const QString& sxh)
    {
        // A bad number raises and so ends the run, because it would put the chapter in a wrong
        // place. selectTree() can be lenient with the same field, since its order comes from the
        // node index.
        bool ok = false;
        const long long n = sxh.trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error("SXH is not a number: " + sxh.toStdString());
        return n;
    }

    // The whole SXH path from the top chapter; nothing when the parent chain
    // comes back on itself (the directory is then outside every output).
    std::optional<std::vector<long long>> orderPath(const Dir& dir, int& depth) const
    {
        // Example: a directory with SXH 3, below one with 1, below a top chapter with 2, gives the
        // path {2, 1, 3} and depth 2.
        std::vector<long long> path{orderNumber(text(dir.dom, "SXH"))};
        QSet<QString> seen{dir.ID};
        depth = 0;
        QString fbh = dir.FBH;
        while (!fbh.trimmed().isEmpty()) {
            const Dir* parent = firstById(fbh);
            // A parent ID that matches no directory ends the path here, so the last directory
            // found counts as the top.
            if (!parent)
                break;
            // Without this test, two directories naming each other as parent would keep the loop
            // going forever.
            if (seen.contains(parent->ID))
                return std::nullopt;
            seen.insert(parent->ID);
            // Each ancestor goes in front, because the chain is climbed from the bottom while the
            // path reads from the top.
            path.insert(path.begin(), orderNumber(text(parent->dom, "SXH")));
            ++depth;
            fbh = parent->FBH;
        }
        // Depth is capped at 3 to fit the four counters in walk(). The path keeps its full length,
        // so deeper directories are still ordered correctly.
        depth = std::min(depth, 3);
        return path;
    }

    // --- the selection, from the project or the workbench's content tree -----

    const ContentTree& contentTree()
    {
        // A member that walks the content tree cannot work without the callback, so its absence
        // raises instead of giving an empty output.
        if (!treeNodes) {
            if (!a.m_in.contentTree)
                throw std::runtime_error("the member walks the content tree, and the run has none");
            treeNodes = a.m_in.contentTree(m.fillBelow);
        }
        return *treeNodes;
    }

    QString entryName(const QString& name) const
    {
        // The limit is in ANSI bytes, not characters; a limit of 0 leaves the name whole.
        return m.nameBytes > 0 ? velCommon::TruncateAnsiBytes(name, m.nameBytes, QStringLiteral("...")) : name;
    }

    // The tree's nodes in index order, each kept one an entry: a lot node
    // one of its own, numbered by its place among the lots after the last
    // chapter entry; the key is the running count.
    void selectTree()
    {
        const ContentTree& nodes = contentTree();
        // Restarts for each output, so the keys run 1, 2, 3 in node order whatever the SXH values
        // are.
        long long key = 0;
        int ordinal = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const ContentTreeNode& n = nodes[i];
            if (!n.hasData)
                continue;
            // The member's filter narrows the tree to the current output through ctx. It is asked
            // before the directory or package of the node is read.
            if (m.topFilter && !m.topFilter(ctx, n))
                continue;
            if (!n.resolves || (!n.directory && !n.package))
                continue;
            if (n.directory && readable<TXMLDIRECTORY>(n.directory).findMLLB() == QLatin1String("26"))
                continue;
            if (m.anonymity == AnonymityFilter::SkipAnonymousOnly && n.anonymousOnly)
                continue;
            if (m.anonymity == AnonymityFilter::OnlyAnonymousContent && !n.anonymousContent)
                continue;
            TDirEntry e;
            // A provisional number. walk() replaces it, except for chapters deeper than the member
            // numbers.
            e.number = int(i);
            e.key = DirKey::fromInteger(++key);
            // Levels count from 1 and depths from 0, so a top node gets depth 0.
            e.depth = n.level - 1;
            e.startPage = -1;
            const QString dirId = n.directory ? readable<TXMLDIRECTORY>(n.directory).findID() : QString();
            if (n.package) {
                const TXMLPACKAGE& lot = readable<TXMLPACKAGE>(n.package);
                e.ID = lot.findID();
                // A lot entry names its directory as parent; contents() takes the contents from
                // that directory and the values from the package.
                e.FBH = dirId;
                // Two lot nodes after a chapter get 1 and 2; the next chapter entry resets the
                // count.
                e.SXH = ++ordinal;
                e.name = entryName(lot.findBMC());
                e.numberingFlag = 1;
            } else {
                ordinal = 0;
                const TXMLDIRECTORY& directory = readable<TXMLDIRECTORY>(n.directory);
                e.ID = dirId;
                e.FBH = directory.findFBH();
                bool ok = false;
                e.SXH = directory.findSXH().trimmed().toInt(&ok);
                // The number is informative here, as the key alone orders the entries, so an
                // unreadable SXH becomes 0 instead of ending the run.
                if (!ok)
                    e.SXH = 0;
                e.name = entryName(directory.findZLMC());
                e.numberingFlag = 0;
            }
            tree.insert(e);
            // A lot entry is tied to the directory it hangs below, a chapter to its own. The
            // pointer is null when no directory has that ID; walk() then lists the entry without
            // converting anything.
            entryDirs[e.key] = firstById(e.numberingFlag == 1 ? e.FBH : e.ID);
        }
    }

    void select()
    {
        if (m.source == EntrySource::ContentTree) {
            selectTree();
            return;
        }
        for (const Dir& dir : dirs) {
            if (!selected(dir))
                continue;
            int depth = 0;
            const std::optional<std::vector<long long>> path = orderPath(dir, depth);
            // A directory whose parents form a loop has no place in the order and is left out
            // without a message.
            if (!path)
                continue;
            TDirEntry e;
            e.ID = dir.ID;
            e.FBH = dir.FBH;
            // The entry keeps just its own number, the last of the path, while the key holds the
            // whole path.
            e.SXH = int(path->back());
            e.name = text(dir.dom, "ZLMC");
            e.key = DirKey(*path);
            e.depth = depth;
            e.startPage = -1;
            e.numberingFlag = 0;
            tree.insert(e);
            entryDirs[e.key] = &dir;
        }
        // Must wait until all entries are in the tree, because it judges each top chapter by the
        // entry that follows it.
        dropEmptyTopChapters();
    }

    // A top chapter without contents and without a chapter of the output
    // below it gives no page; the workbench's tree does not show it either,
    // so neither the outline nor the contents list it.
    void dropEmptyTopChapters()
    {
        // The keys are collected first and erased afterwards. Erasing inside the loop would
        // invalidate the iterator and change which entry counts as the next one.
        std::vector<DirKey> empty;
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            const TDirEntry& e = it->second;
            if (e.depth != 0)
                continue;
            const Dir* dir = entryDirs[it->first];
            if (dir && xmlbind::child(dir->node, "CONTENTS") && !xmlbind::children(xmlbind::child(dir->node, "CONTENTS"), "CONTENT").empty())
                continue;
            const auto next = std::next(it);
            // Looking one entry ahead is enough. With depths 0, 0, 1 and no contents in the first
            // two, the first is dropped and the second stays, because a deeper entry follows it.
            if (next != tree.end() && next->second.depth > 0)
                continue;
            empty.push_back(it->first);
        }
        for (const DirKey& key : empty) {
            tree.erase(key);
            entryDirs.erase(key);
        }
    }

    // --- conversion, chapter title pages and the contents' entries -----------

    QString tempName(const QString& ext) { return temp->NewTempFileName(ext); }

    std::unique_ptr<WordDoc> blankDoc()
    {
        // The configured blank document is used through a copy. If it is missing, cannot be copied
        // or does not open, the office makes a new document instead.
        const QString blank = a.m_in.blankDocFile;
        if (!blank.isEmpty() && QFileInfo::exists(blank)) {
            const QString copy = tempName(QStringLiteral(".doc"));
            if (platform::replaceFileWithCopy(blank, copy)) {
                if (std::unique_ptr<WordDoc> d = pages->open(copy))
                    return d;
            }
        }
        return pages->add();
    }

    void titlePage(const TDirEntry& e)
    {
        std::unique_ptr<WordDoc> doc = blankDoc();
        // The flag tells the conversion that a document is open and is taken back after Close();
        // the two calls must stay paired around the document's life.
        conv.setHasDoc(true);
        doc->ClearParagraphAllFormatting();
        for (int i = 0; i < 8; ++i)
            doc->TypeParagraph();
        doc->ParagraphsItemSelect(doc->ParagraphsCount());
        doc->SetAlignment(1);
        doc->SetFontName(kFont);
        doc->SetFontSize(28);
        doc->TypeText(ClientHelpers::Numbered(ClientHelpers::ChineseListNumber(e.number), e.name.trimmed()));
        // The pages are counted while the document is open, but added to bodyPages only if the PDF
        // was made, so the count matches the pieces in pdfList.
        const int n = doc->PageCount();
        QString pdf;
        if (n >= 1 && doc->ToPdf(pdf) == 0) {
            pdfList << pdf;
            bodyPages += n;
        }
        doc->Close();
        conv.setHasDoc(false);
    }

    IXMLNode firstPackage(const QString& id) const
    {
        // Searches all packages and not just the chosen lots, because a lot node of the content
        // tree may name a package that SFXY leaves out. The first match wins.
        for (const IXMLNode& p : packages)
            if (readable<TXMLPACKAGE>(p).findID() == id)
                return p;
        return nullptr;
    }

    // A part file merged into another goes; one that cannot, as the member says.
    void removePiece(const QString& file, bool lotEntry)
    {
        if (QFile::remove(file))
            return;
        switch (m.pieceDeletion) {
        case PieceDeletion::Quiet:
            return;
        case PieceDeletion::LotTells:
            // A lot's piece that stays behind is shown as a warning and the run goes on; a
            // chapter's piece under the same setting raises below.
            if (lotEntry) {
                platform::Prompter::instance().message(file, kHint, platform::Prompter::Icon::Warning);
                return;
            }
            break;
        case PieceDeletion::Raises:
        case PieceDeletion::RaisesWithFinalParts:
            break;
        }
        throw std::runtime_error("cannot delete " + file.toStdString());
    }

    // A failed merge: the silent abort, or for the directory export the end
    // of the routine.
    [[noreturn]] void mergeFailed(const QString& message)
    {
        // EndRoutine makes run() answer false, while SilentAbort from fail() passes through run()
        // to its caller. Both follow a message, and both still go through cleanup().
        if (m.failuresEndRoutine) {
            platform::Prompter::instance().message(message, kError, platform::Prompter::Icon::Error);
            throw EndRoutine();
        }
        fail(message);
    }

    void contents(const TDirEntry& e, const Dir& dir, int orderKey)
    {
        const IXMLNode contentsNode = xmlbind::child(dir.node, "CONTENTS");
        if (!contentsNode)
            return;
        // The heading comes from the directory's full ZLMC, not from e.name, which may have been
        // shortened.
        const QString heading = m.heading ? m.heading(ctx, e, text(dir.dom, "ZLMC").trimmed()) : QString();
        QString files;
        // Each early return below leaves pdfList and bodyPages untouched, so an entry without
        // pages keeps its place in the outline and the next entry starts on the same page.
        int answer = 1;
        const bool lotEntry = e.numberingFlag == 1;
        if (m.source == EntrySource::ContentTree) {
            if (lotEntry) {
                // The package may be gone although the tree still shows it; the entry then adds no
                // pages.
                const IXMLNode package = firstPackage(e.ID);
                if (!package)
                    return;
                answer = conv.ContentToPdfEx(contentsNode, package, heading, e.name, e.ID, files, orderKey, e.ID,
                                             e.FBH);
            } else if (bids(dir.dom).isEmpty()) {
                if (m.contentLog)
                    LogInfo(QStringLiteral("Content:") + heading + QStringLiteral(";;") + e.ID);
                answer = conv.ContentToPdf(contentsNode, heading, files, orderKey, e.ID);
            } else {
                return;   // its lot entries carry the contents
            }
        } else {
            // Decides whether the lot's own values go into the conversion. For CommonOrOwnLot the
            // kind of output decides, for the other selections the directory's MBTG.
            const bool lotWise = m.selection == Selection::CommonOrOwnLot
                                     ? !ctx.common
                                     : text(dir.dom, "MBTG") != QLatin1String("0");
            if (lotWise) {
                // The directory can be here just because a child lists the lot. It then serves as
                // a heading, and the child brings the contents.
                if (!bids(dir.dom).contains(lot.ID))
                    return;
                answer = conv.ContentToPdfEx(contentsNode, lot.node, heading, lot.BMC, lot.ID, files, orderKey,
                                             dir.ID, dir.FBH);
            } else {
                answer = conv.ContentToPdf(contentsNode, heading, files, orderKey, dir.ID);
            }
        }
        // A refused conversion costs this entry its pages but does not end the run.
        if (answer != 0)
            return;
        // The conversion answers its files as one string parted by semicolons. A single file is
        // used as it is; two or more are merged first, so each entry adds at most one piece.
        const QStringList list = files.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (list.isEmpty())
            return;
        QString file = list.first();
        if (list.size() >= 2) {
            const QString merged = tempName(QStringLiteral(".tmp"));
            int n = 0;
            if (docgen::pdf::vel_m_MergePdfFileList(road, list, merged, n) != 0) {
                // The name was published before the build, so it is taken back before the abort;
                // no such file will be written.
                if (m.publish)
                    out().gBidPdfFile.clear();
                mergeFailed(QStringLiteral("合并PDF文件出错！"));
            }
            // Runs after the merge has succeeded, since until then the pieces are the only copies
            // of the pages.
            for (const QString& f : list)
                removePiece(f, lotEntry);
            file = merged;
        }
        int n = 0;
        // A file whose pages cannot be counted is left out altogether; adding it without its count
        // would shift every later start page.
        if (docgen::pdf::QGetPdfPageCount(file, n) == 0) {
            bodyPages += n;
            pdfList << file;
        }
    }

    // Chapter entries are numbered by depth, each counter resetting the next
    // deeper one; deeper than the member numbers, an entry keeps its number.
    // A lot entry takes the number of the chapter entry before it.
    void walk()
    {
        // With two or more numbered depths, entries of depth 0, 1, 1, 0, 1 get the numbers 1, 1,
        // 2, 2, 1: each new top chapter starts its sections again at 1.
        int counters[4] = {0, 0, 0, 0};
        int walked = 0;
        int lastChapter = 0;
        for (auto& [key, e] : tree) {
            ++walked;
            if (e.numberingFlag == 1) {
                e.number = lastChapter;
            } else {
                // A content tree node of level 0 would give depth -1, which must not index the
                // counters.
                const int d = std::max(e.depth, 0);
                if (d < std::min(m.numberedDepths, 4)) {
                    ++counters[d];
                    if (d + 1 <= 3)
                        counters[d + 1] = 0;
                    e.number = counters[d];
                }
                lastChapter = e.number;
            }
            // Zero-based, and set before the title page and the contents are added, so the
            // chapter's entry points at its title page when it has one. If 5 body pages exist, the
            // entry starts at index 5.
            e.startPage = bodyPages;
            const Dir* dir = entryDirs.at(key);
            say(Stage::Walk, dir ? text(dir->dom, "ZLMC") : QString());
            parts(int(tree.size()), walked);
            host.pump();
            // Title pages need a running office; without one the chapter begins directly with its
            // contents. Lot entries get none, whatever their depth.
            if (m.titlePages && e.depth == 0 && e.numberingFlag == 0 && officeRoad)
                titlePage(e);
            // The running count goes to the conversion as the order key, so it follows the order
            // of the tree and counts lot entries too.
            if (dir)
                contents(e, *dir, walked);
        }
    }

    // --- the cover and the contents pages ------------------------------------

    void typeLine(WordDoc& doc, const CoverLine& line)
    {
        for (int i = 0; i < line.emptyBefore; ++i)
            doc.TypeParagraph();
        // The text goes into the last paragraph, and the paragraph typed at the end leaves a fresh
        // one for the next line.
        doc.ParagraphsItemSelect(doc.ParagraphsCount());
        doc.SetAlignment(line.alignment);
        doc.SetFontName(kFont);
        doc.SetFontSize(line.size);
        doc.TypeText(line.text);
        doc.TypeParagraph();
    }

    // The cover of the office road: a copy of the member's template with its
    // placeholders, else the generated one.
    std::unique_ptr<WordDoc> templateCover()
    {
        std::unique_ptr<WordDoc> doc;
        // An empty template name chooses the generated cover. So do a missing template file and,
        // for members that say so, a running WPS.
        const QString tmpl = m.templateName ? m.templateName(ctx) : QString();
        const QString tmplFile = a.m_in.programDir + QStringLiteral("/plugs/") + tmpl;
        const bool useTemplate = !tmpl.isEmpty() && QFileInfo::exists(tmplFile)
                                 && !(m.templateOnlyWithoutWps && conv.usingWps());
        if (useTemplate) {
            // A copy in the run's folder: the installed template never changes.
            const QString copy = tempName(QStringLiteral(".doc"));
            if (platform::replaceFileWithCopy(tmplFile, copy))
                doc = pages->open(copy);
        }
        // This tests the opened document and not useTemplate, so a failed copy or open also ends
        // in the generated cover.
        if (doc) {
            for (const auto& [find, value] : m.placeholders(ctx, fields))
                doc->FindReplaceAll(find, value);
            doc->EndKey();
        } else {
            doc = blankDoc();
            doc->ClearParagraphAllFormatting();
            doc->TypeParagraph();
            for (const CoverLine& line : m.generatedCover(ctx, fields))
                typeLine(*doc, line);
        }
        return doc;
    }

    // The first uploaded file of a cover directory (MLLB "26") that lies in
    // the work folder; empty when there is none.
    QString uploadedCoverFile() const
    {
        // Resolves the stored paths against the work folder. Directories, contents, posts and XXNR
        // nodes are taken in document order, and entries that resolve to no file are passed over.
        const xmlbind::StoredPathRoot root(a.m_in.workDir);
        for (const Dir& d : dirs) {
            if (text(d.dom, "MLLB") != QLatin1String("26"))
                continue;
            for (const IXMLNode& c : xmlbind::items(d.node, "CONTENTS", "CONTENT"))
                for (const IXMLNode& p : xmlbind::items(c, "POSTDATA", "POST"))
                    for (const IXMLNode& x : xmlbind::items(p, "XXNRS", "XXNR")) {
                        bool isFile = false;
                        const QString file = root.resolve(readable<TXMLXXNR>(x).findNRZ(), &isFile);
                        if (!file.isEmpty() && isFile)
                            return file;
                    }
        }
        return {};
    }

    // The bidder's cover, opened as a copy in the run's folder; null without one.
    std::unique_ptr<WordDoc> uploadedCover()
    {
        const QString file = uploadedCoverFile();
        if (file.isEmpty())
            return nullptr;
        const QString suffix = QFileInfo(file).suffix();
        // The copy keeps the upload's extension, so a .docx is not opened under the name of a
        // .doc; a file without one gets .doc.
        const QString copy = tempName(suffix.isEmpty() ? QStringLiteral(".doc") : QLatin1Char('.') + suffix);
        if (!platform::replaceFileWithCopy(file, copy))
            return nullptr;
        std::unique_ptr<WordDoc> doc = pages->open(copy);
        if (doc)
            doc->EndKey();
        return doc;
    }

    // The directory export's cover: a copy of plugs/ZDYFM02.doc, else a new
    // document, with its placeholders; null (after its message) without one.
    std::unique_ptr<WordDoc> exportCover()
    {
        const QString file = tempName(QStringLiteral(".doc"));
        const QString tmpl = a.m_in.programDir + QStringLiteral("/plugs/ZDYFM02.doc");
        if (QFileInfo::exists(tmpl))
            platform::replaceFileWithCopy(tmpl, file);
        else
            docgen::office::AddNewWordDoc(file, a.m_in.vbaUsable, a.m_in.blankDocFile, conv.runOffice());
        // The size test covers both ways of making the file: a failed copy or a failed new
        // document leaves it missing or empty, and a missing file has size 0 as well.
        std::unique_ptr<WordDoc> doc = QFileInfo(file).size() > 0 ? pages->open(file) : nullptr;
        if (!doc) {
            platform::Prompter::instance().message(QStringLiteral("封面文件创建失败！"), kHint,
                                                   platform::Prompter::Icon::Warning);
            return nullptr;
        }
        for (const auto& [find, value] : m.placeholders(ctx, fields))
            doc->FindReplaceAll(find, value);
        doc->EndKey();
        return doc;
    }

    // Contents pages after the cover, in the same document, then the
    // document to PDF at the head of the list.
    void contentsPages(std::unique_ptr<WordDoc> doc)
    {
        // Takes over the finished cover document and closes it on both branches below. The walk
        // must be done before this, because the lines print its start pages.
        conv.setHasDoc(true);
        // Contents pages, in the same document.
        doc->InsertBreak(2);
        doc->ParagraphsItemSelect(doc->ParagraphsCount());
        doc->SetAlignment(1);
        doc->SetFontName(kFont);
        doc->SetFontSize(18);
        doc->SetBold(9999998);
        doc->TypeText(QStringLiteral("目  录"));
        for (const auto& [key, e] : tree) {
            doc->TypeParagraph();
            doc->ParagraphsItemSelect(doc->ParagraphsCount());
            doc->SetAlignment(3);
            doc->SetBold(e.depth == 0 ? 1 : 0);
            doc->SetFontSize(12);
            // Gives 0, 3, 7 and 11 blanks for depths 0 to 3.
            const int indent = e.depth == 0 ? 0 : 4 * e.depth - 1;
            // Numbers count from the first body page: startPage 0 prints as 1. The front pages are
            // not added, as their count is known only after these lines are typed.
            doc->TypeText(QString(indent, QLatin1Char(' ')) + m.contentsLine(e)
                          + QLatin1Char('\t') + QString::number(e.startPage + 1));
            // The earlier stops go first, so the tab typed before the page number lands on the one
            // stop set here.
            doc->TabStopsClearAll();
            doc->TabStopsAdd(416, 2, 1);
        }
        const int n = doc->PageCount();
        // Members with frontPdfAnyPages take the document even when the office reports no pages.
        if (n >= 1 || m.frontPdfAnyPages) {
            QString pdf;
            doc->ToPdf(pdf);
            doc->Close();
            // The body pieces are already in the list, so the cover and contents go in front of
            // them.
            pdfList.prepend(pdf);
            frontPages = n;
        } else {
            doc->Close();
        }
        conv.setHasDoc(false);
    }

    void frontMatter()
    {
        // Only ByOffice has the kit as a fallback. An uploaded or export cover that cannot be had
        // drops the contents pages too; frontPages then stays 0 and the output consists of the
        // body alone.
        switch (m.frontMatter) {
        case FrontMatter::ByOffice:
            if (officeRoad)
                contentsPages(templateCover());
            else
                kitFrontMatter();
            break;
        case FrontMatter::Kit:
            kitFrontMatter();
            break;
        case FrontMatter::None:
            break;
        case FrontMatter::UploadedCover:
            if (officeRoad)
                if (std::unique_ptr<WordDoc> doc = uploadedCover())
                    contentsPages(std::move(doc));
            break;
        case FrontMatter::ExportCover:
            if (officeRoad)
                if (std::unique_ptr<WordDoc> doc = exportCover())
                    contentsPages(std::move(doc));
            break;
        }
    }

    void kitFrontMatter()
    {
        // Works without an office: the cover and the contents are drawn as separate PDFs, joined,
        // and the joined file goes in front of the body.
        const docgen::pdf::CoverValues values = m.coverKeys(ctx, fields);
        QString cover = tempName(QStringLiteral(".pdf"));
        if (m.coverPage2 && m.coverPage2(ctx))
            docgen::pdf::MakePdfCoverPage2(1, values, cover);
        else
            docgen::pdf::MakePdfCoverPage(1, values, cover);
        const QString toc = tempName(QStringLiteral(".pdf"));
        int tocPages = 0;
        if (docgen::pdf::MakePdfTocPage(1, toc, tree, tocPages) != 0) {
            host.dispInfo(QStringLiteral("生成目录出错，不能生成投标文件！"));
            fail(QStringLiteral("生成目录出错，不能生成投标文件！"));
        }
        const QString front = tempName(QStringLiteral(".pdf"));
        int pc = 0;
        docgen::pdf::vel_m_MergePdfFile(road, cover, toc, front, pc);
        int n = 0;
        // The merge is judged by its result: the file must have a size and at least one countable
        // page.
        if (QFileInfo(front).size() > 0 && docgen::pdf::QGetPdfPageCount(front, n) == 0 && n > 0) {
            pdfList.prepend(front);
            frontPages = n;
        }
        // output() set frontPages to 0, so 0 here means that the joined file was not usable. The
        // run stops instead of giving a bid without its front.
        if (frontPages == 0) {
            host.dispInfo(QStringLiteral("合并目录出错，不能生成投标文件！"));
            fail(QStringLiteral("合并目录出错，不能生成投标文件！"));
        }
    }

    // --- the final merge, write-back and the output -------------------------

    void resetOutputs()
    {
        // Called when a final merge fails, so that the parts and the file name collected by
        // earlier outputs do not pass for a complete result. Digests are dropped only for members
        // that ask for it.
        out().gBidPdfParts.clear();
        out().tbwjStrList.clear();
        if (m.resetClearsDigests)
            out().gBidPdfDigests.clear();
        out().gBidPdfFile.clear();
    }

    // Answers the merged file, or nothing when there was nothing to merge.
    std::optional<QString> finalMerge()
    {
        // Nothing to merge is not an error here: output() restores the earlier file name and moves
        // on.
        if (pdfList.isEmpty())
            return std::nullopt;
        say(Stage::Merge);
        const QString password = HASKEY == QLatin1String("2") ? QString() : a.m_in.bidPdf.Password;
        const QString merged = tempName(QStringLiteral(".pdf"));
        // The merge also gets the watermark, the output's name, the number of front pages and the
        // tree, so all of these must be final before this call.
        const int r = docgen::pdf::vel_m_MergePdfFileListAndAddInfo(road, pdfList, merged, password,
                                                                    a.m_in.bidPdf.Watermark, outputName, 0,
                                                                    frontPages, &tree);
        // Both tests are needed: an answer of 0 does not count when the merged file is missing or
        // empty.
        if (r != 0 || QFileInfo(merged).size() == 0) {
            platform::Prompter::instance().message(m.mergeFailedText, kError, platform::Prompter::Icon::Error);
            resetOutputs();
            throw SilentAbort();
        }
        // The pieces go only after the merged file has proved good. One that cannot be deleted
        // stays behind, except under RaisesWithFinalParts.
        for (const QString& f : pdfList)
            if (!QFile::remove(f) && m.pieceDeletion == PieceDeletion::RaisesWithFinalParts)
                throw std::runtime_error("cannot delete " + f.toStdString());
        if (m.secondMergeTest && !QFileInfo::exists(merged)) {
            platform::Prompter::instance().message(m.pagesFailedText, kError, platform::Prompter::Icon::Error);
            resetOutputs();
            throw SilentAbort();
        }
        // Each sink hears its own form of the news: only the main window takes the first call.
        say(Stage::MergeDoneLines);
        say(Stage::MergeDone);
        return merged;
    }

    // Page numbers of the chapters (lot entries have no directory of their own).
    void writeBack()
    {
        const IXMLNode project = a.m_in.project;
        const std::vector<IXMLNode> all = xmlbind::items(project, "DIRECTORIES", "DIRECTORY");
        for (const auto& [key, e] : tree) {
            if (e.numberingFlag == 1)
                continue;
            // The page in the finished file, counted from 1 and with the front pages included.
            // With startPage 4 and 3 front pages, 8 is written, while the contents page prints 5.
            const QString page = QString::number(e.startPage + 1 + frontPages);
            for (const IXMLNode& d : all) {
                // No break after a match: directories sharing the ID all get the page.
                if (readable<TXMLDIRECTORY>(d).findID() != e.ID)
                    continue;
                for (const IXMLNode& c : xmlbind::items(d, "CONTENTS", "CONTENT"))
                    for (const IXMLNode& p : xmlbind::items(c, "POSTDATA", "POST"))
                        if (auto post = std::dynamic_pointer_cast<model::BIDDATA::TXMLPOST>(p))
                            post->setNRYM(page);
                        else
                            p->childNode(QStringLiteral("NRYM"))->setText(page);
            }
        }
    }

    // The directory export's file of the top directory, made safe; empty
    // when the name would leave the folder.
    QString exportFileName() const
    {
        const QString name =
            ClientHelpers::SanitizeFileName(ctx.chapterName + QLatin1Char('_') + ctx.chapterId) + QStringLiteral(".PDF");
        const QDir folder(outputFolder());
        const QString path = folder.absoluteFilePath(name);
        // Compares the finished path with what was asked. If the folder or the name came out
        // different, the answer is empty and exportFinish() refuses the output.
        if (QFileInfo(path).absolutePath() != folder.absolutePath() || QFileInfo(path).fileName() != name)
            return {};
        return path;
    }

    // The directory export's finishing, one write straight to the output's
    // name: a file that did not open ends the routine; a write that failed
    // drops the output. Its watermark failure ("生成投标文件出错，不能添加水印！",
    // empty caption) cannot happen: the watermark is drawn in the same write,
    // so there is never an unmarked file to go on with.
    void exportFinish()
    {
        // A list of one piece or none writes no file, and this does not count as a failure.
        if (pdfList.size() <= 1)
            return;
        if (outputFile.isEmpty()) {
            LogInfo(QStringLiteral("CreatePdfByDir: refused the file name of ") + ctx.chapterId);
            // The run goes on with the next top chapter, but its final answer becomes false.
            allWritten = false;
            return;
        }
        docgen::pdf::FinishOptions o;
        o.inputs = pdfList;
        o.outFile = outputFile;
        o.watermark = a.m_in.bidPdf.Watermark;
        // The front pages are passed as skipped, the same count that shifts the outline below.
        o.skipPages = frontPages;
        o.numberBase = 0;
        // Without front matter the body carries no numbers.
        o.footer = frontPages > 0 ? docgen::pdf::FinishOptions::Footer::Dashes
                                  : docgen::pdf::FinishOptions::Footer::None;
        o.outline = docgen::pdf::bidOutline(tree, frontPages);
        o.ownerPassword = a.m_in.bidPdf.Password;
        const docgen::pdf::FinishOutcome r = docgen::pdf::finishPdf(o);
        // A failed write costs just this output, whereas the statuses below go to mergeFailed()
        // and stop the remaining ones too.
        if (r.status == docgen::pdf::FinishStatus::WriteFailed) {
            LogInfo(QStringLiteral("CreatePdfByDir: not written, ") + outputFile + QStringLiteral(": ") + r.detail);
            allWritten = false;
            return;
        }
        if (r.status != docgen::pdf::FinishStatus::Done) {
            LogInfo(QStringLiteral("CreatePdfByDir: ") + r.failedInput + QStringLiteral(" ") + r.detail);
            mergeFailed(m.mergeFailedText);
        }
    }

    void nameOutput()
    {
        // Counted before the switch, so the first output sees 1.
        ++outputIndex;
        switch (m.naming) {
        case OutputNaming::Guid:
            // Under EveryOutput the first output takes the GUID that prepare() stored, and each
            // later one draws a new GUID and stores that. Under AtStartIsCommonName only the
            // common output takes the stored name, and the lots' names are not written to the
            // project.
            if ((ctx.common && m.randomNum == RandomNumWrite::AtStartIsCommonName)
                || (outputIndex == 1 && m.randomNum == RandomNumWrite::EveryOutput)) {
                outputName = runName;
            } else {
                outputName = ClientHelpers::NewGuidStr2();
                if (m.randomNum == RandomNumWrite::EveryOutput)
                    a.m_in.project->setRandomNum(outputName);
            }
            outputFile = outputFolder() + QLatin1Char('/') + outputName + QStringLiteral(".pdf");
            break;
        case OutputNaming::LotIdWithSuffix:
            outputName = a.m_in.lotId;
            outputFile = lotFile();
            break;
        case OutputNaming::DirectoryExport:
            outputName.clear();
            outputFile = exportFileName();
            break;
        }
        // Published before the build; output() puts the earlier name back if this output writes
        // nothing.
        if (m.publish)
            out().gBidPdfFile = outputFile;
    }

    void output()
    {
        // gBidPdfFile names the last file written: an output that writes
        // none gives the earlier name back.
        const QString earlierFile = out().gBidPdfFile;
        nameOutput();
        say(Stage::OutputStart);
        if (m.resetBarsPerOutput)
            parts(0, 0);
        // One Run builds several outputs, so all per-output state is emptied here. A left-over
        // piece or page count would end up in the next file.
        tree.clear();
        entryDirs.clear();
        pdfList.clear();
        bodyPages = 0;
        frontPages = 0;
        select();
        if (m.skipEmptyTree && tree.empty()) {
            if (m.publish)
                out().gBidPdfFile = earlierFile;
            return;
        }
        walk();
        // The callback may answer an empty text for outputs that are allowed to be empty; any
        // other text ends the whole run, not just this output.
        if (m.emptyListText && pdfList.isEmpty()) {
            const QString message = m.emptyListText(ctx);
            if (!message.isEmpty()) {
                out().gBidPdfFile.clear();
                fail(message);
            }
        }
        say(Stage::Cover);
        frontMatter();
        // The export writes its own file, so the final merge, the write-back, the saving and the
        // publishing below do not apply to it.
        if (m.exportFinish) {
            exportFinish();
            return;
        }
        const std::optional<QString> merged = finalMerge();
        if (!merged) {
            if (m.publish)
                out().gBidPdfFile = earlierFile;
            return;
        }
        // Comes before the save, so the saved bid carries the new page numbers, and after the
        // front matter, whose page count they include.
        if (m.writeBack)
            writeBack();
        if (m.savePerOutput && !host.saveBid())
            throw SilentAbort();
        if (!m.publish)
            return;
        // The folder is made just before publishing, so outputs that were dropped do not leave an
        // empty one.
        QDir().mkpath(outputFolder());
        docgen::pdf::publishBidPdf(out(), *merged, outputFile, m.partText(ctx), outputName);
        // Completion is announced only when the published name stands for a file on disk.
        if (QFileInfo::exists(out().gBidPdfFile))
            say(Stage::Complete);
    }

    void outputs()
    {
        const QStringList& categories = a.m_in.fileCategories;
        switch (m.plan) {
        case OutputPlan::LotByCategory:
            // One output for each pair: 2 lots and 3 categories give 6 files, all categories of
            // the first lot coming first.
            for (const Lot& l : lots) {
                lot = l;
                for (int c = 0; c < categories.size(); ++c) {
                    ctx = OutputCtx{false, l.ID, l.BMC, l.BMS, l.BBH, c, categories[c]};
                    output();
                }
            }
            break;
        case OutputPlan::PerLot:
            for (const Lot& l : lots) {
                lot = l;
                ctx = OutputCtx{false, l.ID, l.BMC, l.BMS, l.BBH, -1, {}};
                output();
            }
            break;
        case OutputPlan::CommonThenLots:
            // The common output runs with a blank lot and ctx.common set, which switches select()
            // and contents() to the rules without a lot.
            lot = Lot();
            ctx = OutputCtx();
            ctx.common = true;
            output();
            for (const Lot& l : lots) {
                lot = l;
                ctx = OutputCtx{false, l.ID, l.BMC, l.BMS, l.BBH, -1, {}};
                output();
            }
            break;
        case OutputPlan::OneLot:
            for (const Lot& l : lots) {
                // The first chosen lot with the wanted ID is built; if none matches, no output is
                // made.
                if (l.ID != a.m_in.lotId)
                    continue;
                lot = l;
                ctx = OutputCtx{false, l.ID, l.BMC, l.BMS, l.BBH, -1, {}};
                output();
                break;
            }
            break;
        case OutputPlan::Single:
            lot = Lot();
            ctx = OutputCtx();
            output();
            break;
        case OutputPlan::PricedThenOther:
            lot = Lot();
            // The two outputs differ only in ctx.part, which the member's callbacks can read.
            for (int part = 0; part < 2; ++part) {
                ctx = OutputCtx();
                ctx.part = part;
                output();
            }
            break;
        case OutputPlan::PerCategory:
            lot = Lot();
            for (int c = 0; c < categories.size(); ++c) {
                ctx = OutputCtx();
                // The index, not the name, goes to the category test in selected(); the name
                // travels along for the callbacks.
                ctx.category = c;
                ctx.categoryName = categories[c];
                output();
            }
            break;
        case OutputPlan::PerTopChapter:
            lot = Lot();
            for (const Dir& d : dirs) {
                // Each directory without a parent ID starts an output of its own, named by
                // exportFileName() after its ID and ZLMC.
                if (!d.FBH.isEmpty())
                    continue;
                ctx = OutputCtx();
                ctx.chapterId = d.ID;
                ctx.chapterName = text(d.dom, "ZLMC");
                output();
            }
            break;
        }
    }

    void cleanup()
    {
        // Called once on every way out after the office stage. The steps go from users to what
        // they use: pages, office, library.
        if (!m.cleanupLog.isEmpty())
            LogInfo(m.cleanupLog);
        try {
            // The Word pages work through the office, so they go before it is ended. Errors are
            // swallowed because this also runs inside catch blocks, where a new exception would
            // replace the one being reported.
            pages.reset();
            conv.EndOffice();
        } catch (...) {
            LogInfo(QStringLiteral("except close winword !"));
        }
        // road.lib points at this object, so no merge may follow.
        library.reset();
        if (m.clearLoading)
            host.setLoading(false);
        if (m.clearLocked)
            host.setLocked(false);
    }

    bool needsWordPages() const
    {
        // Members that use the kit or no front matter, and no title pages, need no Word documents
        // of their own even when an office runs for the conversion.
        return m.titlePages || m.frontMatter == FrontMatter::ByOffice || m.frontMatter == FrontMatter::UploadedCover
               || m.frontMatter == FrontMatter::ExportCover;
    }

    bool run()
    {
        if (m.naming == OutputNaming::LotIdWithSuffix && !plainFileName(a.m_in.lotId)) {
            // Never joined as a path: the part is simply not made, which its caller reports.
            LogInfo(m.name + QStringLiteral(": the lot ID is not a plain file name"));
            // This return comes before cleanup() could run, so the host's flags are released here.
            if (m.clearLoading)
                host.setLoading(false);
            if (m.clearLocked)
                host.setLocked(false);
            return false;
        }
        prepare();
        // Stands before the try block, so a failure in it does not reach cleanup(); startOffice()
        // ends a rejected office itself.
        officeRoad = startOffice();
        try {
            // The conversion's folder is shared when it has one, so its pieces and the merge files
            // lie together.
            temp = conv.runTemp();
            if (!temp) {
                ownTemp = std::make_unique<docgen::pdf::RunTempScope>();
                temp = ownTemp.get();
            }
            // The folder is handed over with a trailing slash, added when the caller left it off.
            if (m.library == LibraryRoad::ProgramFolder)
                library.emplace(a.m_in.programDir.endsWith(QLatin1Char('/')) ? a.m_in.programDir
                                                                             : a.m_in.programDir + QLatin1Char('/'));
            else
                library.emplace(docgen::pdf::MakePdfLibrary::kitOnly());
            road = a.m_in.road;
            road.tempDir = temp->path();
            road.lib = &*library;
            if (officeRoad && needsWordPages()) {
                // A factory set on the BidAssembly takes the place of the office pages. If it is
                // absent or answers null, the conversion's Word application is needed, and without
                // that the run fails.
                pages = a.wordPages ? a.wordPages(conv) : nullptr;
                if (!pages) {
                    docgen::office::OfficeApp* app = conv.wordApp();
                    if (!app)
                        fail(m.noOfficeText);
                    pages = officeWordPages(*app, conv.runOffice());
                }
            }
            read();
            say(Stage::Prepare);
            // The bars are reset only when the member has a text for this stage, so quiet members
            // leave them alone.
            if (m.sink == ProgressSink::Workbench && m.text && !m.text(Stage::Prepare, ctx, {}).isEmpty())
                host.progressBar(1, 0), host.progressBar(2, 0);
            outputs();
        } catch (const EndRoutine&) {
            cleanup();
            return false;
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
        // True also when outputs were dropped as empty; false means that an export was refused or
        // could not be written.
        return allWritten;
    }
};

BidAssembly::BidAssembly(const MergeMember& member, AssemblyInputs inputs, IContentConversion& conversion,
                         AssemblyHost& host)
    : m_member(member), m_in(std::move(inputs)), m_conv(conversion), m_host(host)
{
}

BidAssembly::~BidAssembly() = default;

bool BidAssembly::run()
{
    // Each call gets its own Run, so a second call starts from clean counters and reads the
    // project again.
    Run r(*this);
    return r.run();
}

// Shortcut for a single run with the standard Word pages: the temporary BidAssembly lives until
// run() returns, and there is no chance to set a wordPages factory.
bool runMergeMember(const MergeMember& member, AssemblyInputs inputs, IContentConversion& conversion,
                    AssemblyHost& host)
{
    return BidAssembly(member, std::move(inputs), conversion, host).run();
}

} // namespace docgen::assembly
