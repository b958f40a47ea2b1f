// The members that walk the workbench's content tree: the default member,
// the staged opening and its part PDFs, one PDF per category, per top
// chapter, and the directory export. Each is its table on the one engine.

#include "docgen/assembly/MemberParts.h"

#include "common/ClientHelpers.h"
#include "model/NodeWalk.h"

namespace docgen::assembly {

namespace {

using namespace detail;
using ClientHelpers::ChineseListNumber;
using ClientHelpers::ChineseParenListNumber;
using docgen::pdf::TDirEntry;

// The two texts differ only in their closing marks: this one has two and the next has three. The
// first serves as noOfficeText, the second as oldOfficeText, so the shown message tells which test
// refused.
const QString kOffice2007Twice = QStringLiteral("请您安装Office2007或者以上版本！！");
const QString kOffice2007Thrice = QStringLiteral("请您安装Office2007或者以上版本！！！");

bool pricedTop(const ContentTreeNode& n)
{
    return xmlbind::childText(n.topDirectory, "MLLB") == QLatin1String("2");
}

// Priced part: a node whose top node gives a directory goes with it only
// when that top chapter is priced; the rest: only when it is not. A node
// whose top node yields no directory passes both.
bool pricedFilter(const ContentTreeNode& n)
{
    // When a directory was found, MLLB decides. With topResolves true, a directory present and
    // MLLB "1", both sides are false and the node is left out. Without a directory the left side
    // is true and MLLB is not read.
    return !(n.topResolves && n.topDirectory) || pricedTop(n);
}

bool nonPricedFilter(const ContentTreeNode& n)
{
    // A level 0 node passes here even when its top chapter is priced. The NonPriced part PDF has
    // its own test without this exception, so a change to one does not reach the other.
    return !(n.topResolves && n.level != 0 && n.topDirectory) || !pricedTop(n);
}

// One top chapter: a top node that reads as a bid node without a directory,
// or another chapter's, is left out; one that yields nothing passes.
bool chapterFilter(const OutputCtx& c, const ContentTreeNode& n)
{
    if (n.topResolves && !n.topDirectory)
        return false;
    // The ID is compared with the chapterId of the output being built: for chapter "7" a node
    // under directory "7" stays and one under "8" goes. The null test comes first because a node
    // without a directory can still get past the test above.
    return !n.topDirectory || xmlbind::childText(n.topDirectory, "ID") == c.chapterId;
}

// The heading of a tree entry: a chapter's by its depth and number; the
// first lot after a chapter carries that chapter's number and name, later
// lots none. withParen: "（一）" at the depths the part PDFs leave bare.
QString treeHeading(const TDirEntry& e, const QString& chapterName, bool withParen)
{
    // A lot entry borrows its chapter's heading, so depth 2 here gives the form that depth 1 gives
    // a chapter below. With SXH 1, depth 2 and number 3 the heading is （三） and the chapter name,
    // or the bare name when withParen is false; SXH 2 gives none.
    if (e.numberingFlag == 1) {
        if (e.SXH != 1)
            return {};
        if (e.depth == 2)
            return withParen ? ClientHelpers::Numbered(ChineseParenListNumber(e.number), chapterName) : chapterName;
        return decimal(e.number, chapterName);
    }
    if (e.depth == 0)
        return {};
    if (e.depth == 1)
        return withParen ? ClientHelpers::Numbered(ChineseParenListNumber(e.number), e.name) : e.name;
    return decimal(e.number, e.name);
}

// A contents line: lots by their ordinal, chapters by depth and number.
QString treeContentsLine(const TDirEntry& e)
{
    // Depth is tested before the lot flag, so a depth 0 entry takes this form whatever its flag.
    // Lots further down are counted by SXH, where treeHeading uses number, the chapter's own.
    if (e.depth == 0)
        return ClientHelpers::Numbered(ChineseListNumber(e.number), e.name);
    if (e.numberingFlag == 1)
        return decimal(e.SXH, e.name);
    if (e.depth == 1)
        return ClientHelpers::Numbered(ChineseParenListNumber(e.number), e.name);
    return decimal(e.number, e.name);
}

// Word or WPS only with gVbaUsable; WPS told by its process name; Word
// before 2007 refused.
void startsWithVba(MergeMember& m, const QString& noOfficeText)
{
    m.officeStart = OfficeStart::WithVba;
    m.processNameTest = true;
    // Word 2007 reports version 12 and Word 2003 reports 11, which falls below the floor. The
    // process name test belongs with the floor: it gives WPS version 21, which passes.
    m.versionFloor = 12;
    m.noOfficeText = noOfficeText;
    m.oldOfficeText = kOffice2007Thrice;
}

// Progress texts by stage: "{n}" stands for the category's name, the walk's
// text is followed by the chapter's, completeRest (when given) ends the rest
// of a staged opening.
struct StageTexts {
    // The makers below fill this struct by position, so a text inserted in the middle shifts their
    // brace lists. merge stands last with a default because the lists leave it out and share one
    // merge text.
    QString prepare, outputStart, walk, cover, mergeDone, complete, completeRest;
    QString merge = QStringLiteral("系统正在合并文件...");
};

std::function<QString(Stage, const OutputCtx&, const QString&)> stageTexts(const StageTexts& t)
{
    // t is captured by copy. The makers pass a temporary and the returned function lives as long
    // as its member, so a reference would dangle.
    return [t](Stage s, const OutputCtx& c, const QString& chapter) -> QString {
        QString out;
        switch (s) {
        case Stage::Prepare: out = t.prepare; break;
        case Stage::OutputStart: out = t.outputStart; break;
        case Stage::Walk: out = t.walk; break;
        case Stage::Cover: out = t.cover; break;
        case Stage::Merge: out = t.merge; break;
        case Stage::MergeDone: out = t.mergeDone; break;
        case Stage::MergeDoneLines: break;
        // In the staged opening part 0 ends with complete and part 1 with completeRest. Where
        // completeRest is empty, complete serves whatever the part is.
        case Stage::Complete: out = c.part == 1 && !t.completeRest.isEmpty() ? t.completeRest : t.complete; break;
        }
        // The category name goes in before the chapter is appended, so a chapter name that itself
        // holds {n} is shown unchanged. Without a category the mark is simply removed.
        out.replace(QStringLiteral("{n}"), c.categoryName);
        if (s == Stage::Walk && !out.isEmpty())
            out += chapter;
        return out;
    };
}

// What the tree members share.
MergeMember treeMember()
{
    // Each maker gets its own copy and assigns over it, so a later assignment wins. A change here
    // reaches the makers that do not set the field again.
    MergeMember m;
    m.source = EntrySource::ContentTree;
    m.plan = OutputPlan::Single;
    m.skipEmptyTree = false;
    m.heading = [](const OutputCtx&, const TDirEntry& e, const QString& name) { return treeHeading(e, name, true); };
    m.contentsLine = treeContentsLine;
    m.pieceDeletion = PieceDeletion::Raises;
    m.templateName = [](const OutputCtx&) { return QStringLiteral("tmpl.doc"); };
    m.placeholders = [](const OutputCtx&, const ProjectFields& f) { return projectPlaceholders(f); };
    m.generatedCover = [](const OutputCtx&, const ProjectFields& f) { return commonCover(f); };
    m.coverKeys = [](const OutputCtx&, const ProjectFields& f) { return projectKeys(f); };
    m.coverPage2 = [](const OutputCtx&) { return true; };
    return m;
}

MergeMember makeDefault()
{
    MergeMember m = treeMember();
    m.name = QStringLiteral("actMergeDoc");
    m.startLog = QStringLiteral("Start MergeDoc...");
    startsWithVba(m, kNoMsOffice);
    m.library = LibraryRoad::KitOnly;
    m.randomNum = RandomNumWrite::EveryOutput;
    m.clearDigestsAtStart = true;
    // With 2 the tree is filled again when it holds no node or a single one; the default of 1 does
    // so only for an empty tree.
    m.fillBelow = 2;
    m.anonymity = AnonymityFilter::SkipAnonymousOnly;
    m.nameBytes = 200;
    m.contentLog = true;
    m.pieceDeletion = PieceDeletion::LotTells;
    m.frontPdfAnyPages = true;
    m.sink = ProgressSink::Workbench;
    m.showProgressPage = true;
    m.text = stageTexts({QStringLiteral("系统正在准备投标文件..."), {}, QStringLiteral("系统正在组织投标文件："),
                         QStringLiteral("系统正在生成封面..."), QStringLiteral("编排页码成功完成！"),
                         QStringLiteral("投标文件生成完成!"), {}});
    m.savePerOutput = false;
    m.partText = [](const OutputCtx&) { return QStringLiteral("|投标PDF文件"); };
    m.cleanupLog = QStringLiteral("Start mergedocExecute finally!");
    return m;
}

MergeMember makeStagedOpening()
{
    MergeMember m = treeMember();
    m.name = QStringLiteral("actMergeDoc3");
    m.startLog = QStringLiteral("Start MergeDoc3...");
    startsWithVba(m, kOffice2007Twice);
    m.library = LibraryRoad::ProgramFolder;
    m.plan = OutputPlan::PricedThenOther;
    m.randomNum = RandomNumWrite::EveryOutput;
    // Both outputs draw on the same tree and part picks the filter. A node without a directory
    // passes both filters, so it can appear in both PDFs.
    m.topFilter = [](const OutputCtx& c, const ContentTreeNode& n) {
        return c.part == 0 ? pricedFilter(n) : nonPricedFilter(n);
    };
    // Only the priced output is tested. The empty text for part 1 means no test, so a bid without
    // other content does not end the run here.
    m.emptyListText = [](const OutputCtx& c) {
        return c.part == 0 ? QStringLiteral("生成投标PDF文件出错，没有分步开标中的报价内容！") : QString();
    };
    m.sink = ProgressSink::Workbench;
    m.showProgressPage = true;
    m.resetBarsPerOutput = true;
    m.text = stageTexts({QStringLiteral("系统正在准备投标文件..."), {}, QStringLiteral("系统正在组织投标文件："),
                         QStringLiteral("系统正在生成封面..."), QStringLiteral("编排页码成功完成"),
                         QStringLiteral("投标文件生成完成!"), QStringLiteral("投标文件生成完成！")});
    m.partText = [](const OutputCtx& c) {
        return c.part == 0 ? QStringLiteral("12|报价部分") : QStringLiteral("4|非报价部分");
    };
    m.clearLocked = true;
    return m;
}

// The generated cover of a category's response file.
Lines categoryCover(const ProjectFields& f)
{
    // A row holds emptyBefore, text, alignment and size. The second row leaves 6 empty paragraphs,
    // then prints UPLOADWJMC centred at 36 points.
    return {{0, QStringLiteral("招标项目：") + f.XMMC, 0, 16},
            {6, f.UPLOADWJMC, 1, 36},
            {0, QStringLiteral("招标编号：") + f.ZBBH, 1, 16},
            {6, QStringLiteral("供应商：") + f.GYSMC, 1, 16},
            {0, QStringLiteral("招标机构：") + f.DLJGMC, 1, 16}};
}

MergeMember makeCategory()
{
    MergeMember m = treeMember();
    m.name = QStringLiteral("actMergeDoc5");
    m.officeStart = OfficeStart::Always;
    m.wpsFirst = true;
    m.noOfficeText = kNoMsOffice;
    m.library = LibraryRoad::ProgramFolder;
    m.plan = OutputPlan::PerCategory;
    m.skipEmptyTree = true;
    // A node without a top directory is left out here, unlike in the other filters, since it has
    // no WJLB to place it. Category 2 takes the nodes whose WJLB reads exactly "2".
    m.topFilter = [](const OutputCtx& c, const ContentTreeNode& n) {
        return n.topDirectory && xmlbind::childText(n.topDirectory, "WJLB") == QString::number(c.category);
    };
    m.nameBytes = 200;
    m.generatedCover = [](const OutputCtx&, const ProjectFields& f) { return categoryCover(f); };
    m.sink = ProgressSink::Workbench;
    m.showProgressPage = true;
    m.resetBarsPerOutput = true;
    m.text = stageTexts({{}, QStringLiteral("系统正在准备  {n}  投标文件...."), QStringLiteral("系统正在组织 {n} 响应文件："),
                         QStringLiteral("系统正在生成{n}封面..."), QStringLiteral("编排页码成功完成！"),
                         QStringLiteral("投标文件生成完成!"), {}});
    m.partText = [](const OutputCtx& c) { return QString::number(c.category) + QLatin1Char('|') + c.categoryName; };
    m.cleanupLog = QStringLiteral("Start mergedoc5Execute finally!");
    return m;
}

// One PDF per top directory of the project, from that chapter's nodes.
MergeMember topChapterBase()
{
    // The base of actMergeDoc7 and CreatePdfByDir. What sets the two apart, such as naming, cover,
    // publishing and failure handling, is assigned in their makers.
    MergeMember m = treeMember();
    m.officeStart = OfficeStart::Always;
    m.wpsFirst = true;
    m.noOfficeText = kNoMsOffice;
    m.library = LibraryRoad::ProgramFolder;
    m.plan = OutputPlan::PerTopChapter;
    m.skipEmptyTree = true;
    m.topFilter = chapterFilter;
    m.numberedDepths = 3;
    m.titlePages = true;
    m.writeBack = false;
    m.savePerOutput = false;
    m.clearLoading = false;
    return m;
}

MergeMember makeTopChapter()
{
    MergeMember m = topChapterBase();
    m.name = QStringLiteral("actMergeDoc7");
    m.pieceDeletion = PieceDeletion::RaisesWithFinalParts;
    m.frontMatter = FrontMatter::UploadedCover;
    m.sink = ProgressSink::StatusOnly;
    m.text = stageTexts({{}, {}, {}, {}, QStringLiteral("重新编排页码成功完成！"), QStringLiteral("投标文件生成完成!"), {}});
    m.partText = [](const OutputCtx& c) { return c.chapterId + QLatin1Char('|') + c.chapterName; };
    return m;
}

MergeMember makeDirectoryExport()
{
    MergeMember m = topChapterBase();
    m.name = QStringLiteral("CreatePdfByDir");
    m.naming = OutputNaming::DirectoryExport;
    m.frontMatter = FrontMatter::ExportCover;
    m.frontPdfAnyPages = true;
    // This replaces the shared placeholder function instead of adding to it, so
    // projectPlaceholders has to be called again before {WJLBNAME} is appended. A directory named
    // 商务部分 gives the value 商务文件.
    m.placeholders = [](const OutputCtx& c, const ProjectFields& f) {
        Pairs p = projectPlaceholders(f);
        p.append({QStringLiteral("{WJLBNAME}"), directoryKindText(c.chapterName)});
        return p;
    };
    // text and partText are not set for this member and stay empty std::functions; calling an
    // empty one throws, so a caller has to test first.
    m.exportFinish = true;
    m.failuresEndRoutine = true;
    m.publish = false;
    return m;
}

// The part PDFs of a staged opening: one body, the differences as data.
struct StagedPartRow {
    // The texts are narrow literals read with QString::fromUtf8, so they must be compiled as UTF-8
    // or the Chinese messages come out broken.
    StagedPart part;
    const char* name;
    const char* startLog;
    const char* suffix;
    const char* partText;
    int fillBelow;
    const char* emptyText;     // "": no test
    bool frontMatter;
    const char* prepare;
    const char* walk;
    const char* mergeDone;
    const char* complete;
};

// The rows stand in the order of the StagedPart values, because stagedPartMember uses the enum
// value as its index. Moving a row or an enum value alone would hand out the wrong part.
const StagedPartRow kStagedParts[] = {
    {StagedPart::Priced, "MergePdf_Fbkb_BJ", "Start MergePdf FbkbBJ...", "_FBKB_1.pdf", "12|报价部分", 1,
     "生成投标PDF文件出错，没有分步开标中的报价内容！", true, "系统正在准备生成报价部分文件...",
     "系统正在组织报价部分文件：", "编排页码成功完成", "投标文件生成完成!"},
    {StagedPart::NonPriced, "MergePdf_Fbkb_FBJ", "Start MergePdf FbkbFBJ...", "_FBKB_0.pdf", "4|非报价部分", 2, "",
     true, "系统正在准备生成投标文件非报价部分...", "系统正在组织投标文件：", "重新编排页码成功完成！",
     "投标文件生成完成！"},
    {StagedPart::Anonymous, "MergePdf_Fbkb_AB", "Start MergePdf FbkbAB...", "_FBKB_2.pdf", "13|暗标部分", 1,
     "生成投标PDF文件出错，没有暗标部分内容！", false, "系统正在准备投标文件...", "系统正在组织投标文件：",
     "编排页码成功完成", "投标文件生成完成!"},
};

MergeMember makeStagedPart(const StagedPartRow& r)
{
    MergeMember m = treeMember();
    m.name = QString::fromUtf8(r.name);
    m.startLog = QString::fromUtf8(r.startLog);
    startsWithVba(m, kOffice2007Twice);
    m.library = LibraryRoad::KitOnly;
    m.folder = OutputFolder::WorkDir;
    m.naming = OutputNaming::LotIdWithSuffix;
    // The caller's lot ID and this suffix make the file name: lot L1 with the priced row gives
    // L1_FBKB_1.pdf in the work folder.
    const QString suffix = QString::fromUtf8(r.suffix);
    m.suffix = [suffix](const OutputCtx&) { return suffix; };
    m.randomNum = RandomNumWrite::LotId;
    m.fillBelow = r.fillBelow;
    // The anonymous part sets no topFilter, so it draws on priced and other chapters alike and
    // leaves the choice to the anonymity filter.
    switch (r.part) {
    case StagedPart::Priced:
        m.topFilter = [](const OutputCtx&, const ContentTreeNode& n) { return pricedFilter(n); };
        m.anonymity = AnonymityFilter::SkipAnonymousOnly;
        break;
    case StagedPart::NonPriced:
        m.topFilter = [](const OutputCtx&, const ContentTreeNode& n) {
            return !(n.topResolves && n.topDirectory) || !pricedTop(n);
        };
        m.anonymity = AnonymityFilter::SkipAnonymousOnly;
        break;
    case StagedPart::Anonymous:
        m.anonymity = AnonymityFilter::OnlyAnonymousContent;
        break;
    }
    m.heading = [](const OutputCtx&, const TDirEntry& e, const QString& name) { return treeHeading(e, name, false); };
    const QString emptyText = QString::fromUtf8(r.emptyText);
    if (!emptyText.isEmpty())
        m.emptyListText = [emptyText](const OutputCtx&) { return emptyText; };
    m.frontMatter = r.frontMatter ? FrontMatter::Kit : FrontMatter::None;
    m.sink = ProgressSink::StatusOnly;
    m.text = stageTexts({QString::fromUtf8(r.prepare), {}, QString::fromUtf8(r.walk),
                         r.frontMatter ? QStringLiteral("系统正在生成封面...") : QString(), QString::fromUtf8(r.mergeDone),
                         QString::fromUtf8(r.complete), {}});
    m.savePerOutput = false;
    const QString partText = QString::fromUtf8(r.partText);
    m.partText = [partText](const OutputCtx&) { return partText; };
    m.clearLocked = true;
    return m;
}

} // namespace

QString directoryKindText(const QString& ZLMC)
{
    // The tests are separate ifs, so their order is the ranking: 商务技术文件 is first set to 商务文件 and
    // then to 技术文件.
    QString kind = QStringLiteral("XX文件");
    if (ZLMC.contains(QStringLiteral("报价")))
        kind = QStringLiteral("报价文件");
    if (ZLMC.contains(QStringLiteral("商务")))
        kind = QStringLiteral("商务文件");
    if (ZLMC.contains(QStringLiteral("技术")))
        kind = QStringLiteral("技术文件");
    return kind;
}

const MergeMember& defaultMember()
{
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // language runs the initialiser once even when threads call together.
    static const MergeMember m = makeDefault();
    return m;
}

const MergeMember& stagedOpeningMember()
{
    static const MergeMember m = makeStagedOpening();
    return m;
}

const MergeMember& categoryMember()
{
    static const MergeMember m = makeCategory();
    return m;
}

const MergeMember& topChapterMember()
{
    static const MergeMember m = makeTopChapter();
    return m;
}

const MergeMember& stagedPartMember(StagedPart part)
{
    // The first call builds all three members, whichever part is asked for. The index is not
    // checked, so part must be a declared enum value.
    static const MergeMember members[] = {makeStagedPart(kStagedParts[0]), makeStagedPart(kStagedParts[1]),
                                          makeStagedPart(kStagedParts[2])};
    return members[static_cast<int>(part)];
}

const MergeMember& directoryExportMember()
{
    static const MergeMember m = makeDirectoryExport();
    return m;
}

} // namespace docgen::assembly
