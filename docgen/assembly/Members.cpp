/*
 * Builds the settings tables that tell the assembly engine how four merge routines differ: which
 * outputs to plan, which chapters to select, how to number them, and what the cover, progress and
 * part texts say. Each factory fills a MergeMember with plain values and callbacks that capture
 * nothing, so a text depends only on the arguments passed in. The lot-and-category table is the
 * base of the per-lot one, which in turn is the base of the one-lot one; the common-part table
 * starts from the defaults. The accessors at the end build each table on first use and hand out a
 * reference to it.
 */
#include "docgen/assembly/MemberParts.h"

#include "common/ClientHelpers.h"

namespace docgen::assembly {

namespace detail {

using ClientHelpers::ChineseListNumber;
using ClientHelpers::ChineseParenListNumber;

// The extern declaration in MemberParts.h gives this constant external linkage; without it a
// namespace-scope const would be private to this file and other members' tables could not link to
// it.
const QString kNoMsOffice = QStringLiteral("您可能没有安装微软Office！建议您安装Office2007及以上版本！");

QString decimal(int number, const QString& name)
{
    return ClientHelpers::Numbered(QString::number(number) + QLatin1Char('.'), name);
}

// Only depth 0 gets the "一、" form; depth 2 and deeper get the same parenthesised form as depth 1.
QString chineseLine(int depth, int number, const QString& name)
{
    return ClientHelpers::Numbered(depth == 0 ? ChineseListNumber(number) : ChineseParenListNumber(number), name);
}

// The bid number goes in under both {ZBBH} and {XMBH}, so a template may use either key.
Pairs projectPlaceholders(const ProjectFields& f)
{
    return {{QStringLiteral("{XMMC}"), f.XMMC},   {QStringLiteral("{WJMC}"), f.UPLOADWJMC},
            {QStringLiteral("{ZBBH}"), f.ZBBH},   {QStringLiteral("{XMBH}"), f.ZBBH},
            {QStringLiteral("{GYSMC}"), f.GYSMC}, {QStringLiteral("{DLJGMC}"), f.DLJGMC}};
}

Lines commonCover(const ProjectFields& f)
{
    return {{0, QStringLiteral("招标项目：") + f.XMMC, 0, 16},
            {6, f.UPLOADWJMC, 1, 36},
            {1, QStringLiteral("招标编号：") + f.ZBBH, 1, 16},
            {6, QStringLiteral("供应商：") + f.GYSMC, 1, 16},
            {1, QStringLiteral("招标机构：") + f.DLJGMC, 1, 16}};
}

// The keys carry no braces, unlike the placeholders, and the bid number appears under XMBH only. A
// caller that needs lot keys inserts them into the returned values.
docgen::pdf::CoverValues projectKeys(const ProjectFields& f)
{
    return {{QStringLiteral("XMMC"), f.XMMC},
            {QStringLiteral("WJMC"), f.UPLOADWJMC},
            {QStringLiteral("XMBH"), f.ZBBH},
            {QStringLiteral("GYSMC"), f.GYSMC},
            {QStringLiteral("DLJGMC"), f.DLJGMC}};
}

} // namespace detail

namespace {

using namespace detail;
using docgen::pdf::TDirEntry;

const QString kNoOffice = QStringLiteral("您可能没有安装Office！建议您安装Office2007及以上版本！");

// The same, with "1." from the third level down.
QString decimalDeepLine(int depth, int number, const QString& name)
{
    // Depth 2 is caught before chineseLine can give it parentheses: number 4 becomes "（四）" at
    // depth 1 but "4." at depth 2.
    return depth >= 2 ? decimal(number, name) : chineseLine(depth, number, name);
}

// Gives text for depth 1 only, for example "（三）" with the name for number 3. Any other depth
// returns an empty string, although the contents line still numbers those entries.
QString parenAtOne(const OutputCtx&, const TDirEntry& e, const QString& name)
{
    return e.depth == 1 ? ClientHelpers::Numbered(ChineseParenListNumber(e.number), name) : QString();
}

// Holds the project's six pairs plus {BMC} and {BMS} for the lot. The six are written out again
// here, so a new project placeholder has to be added in projectPlaceholders as well.
Pairs allPlaceholders(const OutputCtx& c, const ProjectFields& f)
{
    return {{QStringLiteral("{XMMC}"), f.XMMC},   {QStringLiteral("{WJMC}"), f.UPLOADWJMC},
            {QStringLiteral("{ZBBH}"), f.ZBBH},   {QStringLiteral("{XMBH}"), f.ZBBH},
            {QStringLiteral("{BMC}"), c.BMC},     {QStringLiteral("{BMS}"), c.BMS},
            {QStringLiteral("{GYSMC}"), f.GYSMC}, {QStringLiteral("{DLJGMC}"), f.DLJGMC}};
}

// The generated cover of a lot's output.
Lines lotCover(const OutputCtx& c, const ProjectFields& f)
{
    // Has the common cover's five rows, some under other labels, with the two lot rows placed
    // between the bid number and the supplier.
    return {{0, QStringLiteral("项目名称：") + f.XMMC, 0, 16},
            {6, f.UPLOADWJMC, 1, 36},
            {0, QStringLiteral("项目编号：") + f.ZBBH, 1, 16},
            {0, QStringLiteral("包 编 号：") + c.BMC, 1, 16},
            {0, QStringLiteral("包 名 称：") + c.BMS, 1, 16},
            {6, QStringLiteral("供应商：") + f.GYSMC, 1, 16},
            {0, QStringLiteral("招标机构：") + f.DLJGMC, 1, 16}};
}

// Base table for makePerLot and, through it, makeOneLot: a value changed here reaches both unless
// they override it.
MergeMember makeLotCategory()
{
    MergeMember m;
    m.name = QStringLiteral("actMergeDoc4");
    m.officeStart = OfficeStart::Always;
    m.noOfficeText = kNoMsOffice;
    m.library = LibraryRoad::ProgramFolder;
    m.plan = OutputPlan::LotByCategory;
    m.selection = Selection::CategoryAndLot;
    m.heading = parenAtOne;
    m.contentsLine = [](const TDirEntry& e) { return chineseLine(e.depth, e.number, e.name); };
    m.titlePages = true;
    m.templateName = [](const OutputCtx&) { return QStringLiteral("tmpl2.doc"); };
    m.placeholders = allPlaceholders;
    m.generatedCover = lotCover;
    m.resetClearsDigests = true;
    m.sink = ProgressSink::MainWindow;
    m.text = [](Stage s, const OutputCtx& c, const QString& chapter) -> QString {
        const QString part = c.BMC + QLatin1Char('_') + c.categoryName;
        // There is no default case, so a compiler that checks enum switches can point out a newly
        // added Stage; the return after the switch covers a value outside the listed ones.
        switch (s) {
        case Stage::Prepare: return {};
        case Stage::OutputStart: return {};
        case Stage::Walk: return QStringLiteral("系统正在组织投标文件(") + part + QStringLiteral("):") + chapter;
        case Stage::Cover: return QStringLiteral("系统正在生成封面(") + part + QLatin1Char(')');
        case Stage::Merge: return QStringLiteral("系统正在合并文件...");
        case Stage::MergeDone: return QStringLiteral("重新编排页码成功完成！");
        case Stage::MergeDoneLines: return QStringLiteral("编排页码成功完成！");
        case Stage::Complete: return QStringLiteral("投标文件生成完成!");
        }
        return {};
    };
    // Joins lot ID, category number and display name. Lot ID "A1", category 2, BMC "3" and
    // category name "X" give "A1&2|3_X"; the part before the bar tells apart two categories of one
    // lot.
    m.partText = [](const OutputCtx& c) {
        return c.lotId + QLatin1Char('&') + QString::number(c.category) + QLatin1Char('|') + c.BMC + QLatin1Char('_')
               + c.categoryName;
    };
    return m;
}

// Copies the lot-and-category table, then replaces what depended on the category: plan, selection,
// progress texts and part text. Office start, library road, depth-1 heading, title pages,
// template, placeholders and generated cover are inherited unchanged.
MergeMember makePerLot()
{
    MergeMember m = makeLotCategory();
    m.name = QStringLiteral("actMergeDoc6");
    m.noOfficeText = kNoOffice;
    m.plan = OutputPlan::PerLot;
    m.randomNum = RandomNumWrite::AtStart;
    m.selection = Selection::Lot;
    m.contentsLine = [](const TDirEntry& e) { return decimalDeepLine(e.depth, e.number, e.name); };
    m.resetClearsDigests = false;
    m.sink = ProgressSink::Workbench;
    m.text = [](Stage s, const OutputCtx& c, const QString& chapter) -> QString {
        switch (s) {
        case Stage::Prepare: return {};
        case Stage::OutputStart: return {};
        case Stage::Walk: return QStringLiteral("系统正在组织投标文件(") + c.BMC + QStringLiteral("):") + chapter;
        case Stage::Cover: return QStringLiteral("系统正在生成封面(") + c.BMC + QLatin1Char(')');
        case Stage::Merge: return QStringLiteral("系统正在合并文件...");
        case Stage::MergeDone: return QStringLiteral("重新编排页码成功完成！");
        case Stage::MergeDoneLines: return {};
        case Stage::Complete: return QStringLiteral("投标文件生成完成！");
        }
        return {};
    };
    // With no category in play the ID stands alone before the bar: "A1|3".
    m.partText = [](const OutputCtx& c) { return c.lotId + QLatin1Char('|') + c.BMC; };
    return m;
}

// One table serves two kinds of output, the common part and the single lots. The callbacks test
// c.common on each call, so a text or cover changed for one kind must keep the other branch
// intact.
MergeMember makeCommonPart()
{
    MergeMember m;
    m.name = QStringLiteral("actMergeDoc2");
    m.startLog = QStringLiteral("Start MergeDoc2...");
    m.officeStart = OfficeStart::WithVba;
    m.processNameTest = true;
    m.versionFloor = 12;
    m.noOfficeText = kNoMsOffice;
    m.oldOfficeText = QStringLiteral("请安装Office2007及以上版本！");
    m.library = LibraryRoad::KitOnly;
    m.plan = OutputPlan::CommonThenLots;
    m.randomNum = RandomNumWrite::AtStartIsCommonName;
    m.skipEmptyTree = false;
    m.clearDigestsAtStart = true;
    m.selection = Selection::CommonOrOwnLot;
    // Depth 1 is numbered in both kinds of output, depth 2 only in a lot's. Number 3 at depth 2
    // gives "3." with the name for a lot and an empty string for the common part.
    m.heading = [](const OutputCtx& c, const TDirEntry& e, const QString& name) -> QString {
        if (e.depth == 1)
            return ClientHelpers::Numbered(ChineseParenListNumber(e.number), name);
        if (e.depth == 2 && !c.common)
            return decimal(e.number, name);
        return {};
    };
    m.contentsLine = [](const TDirEntry& e) { return chineseLine(e.depth, e.number, e.name); };
    m.titlePages = false;
    m.templateName = [](const OutputCtx& c) {
        return c.common ? QStringLiteral("tmpl.doc") : QStringLiteral("tmpl2.doc");
    };
    m.templateOnlyWithoutWps = true;
    // The common part belongs to no lot, so its list leaves out {BMC} and {BMS}.
    m.placeholders = [](const OutputCtx& c, const ProjectFields& f) {
        return c.common ? projectPlaceholders(f) : allPlaceholders(c, f);
    };
    m.generatedCover = [](const OutputCtx& c, const ProjectFields& f) {
        return c.common ? commonCover(f) : lotCover(c, f);
    };
    // Starts from the project's keys and adds BBH and BMC for a lot; BMS is not passed on.
    m.coverKeys = [](const OutputCtx& c, const ProjectFields& f) {
        docgen::pdf::CoverValues v = projectKeys(f);
        if (!c.common) {
            v.insert(QStringLiteral("BBH"), c.BBH);
            v.insert(QStringLiteral("BMC"), c.BMC);
        }
        return v;
    };
    m.coverPage2 = [](const OutputCtx& c) { return !c.common; };
    m.resetClearsDigests = false;
    m.secondMergeTest = true;
    m.sink = ProgressSink::Workbench;
    m.text = [](Stage s, const OutputCtx& c, const QString& chapter) -> QString {
        switch (s) {
        case Stage::Prepare: return QStringLiteral("系统正在准备投标文件...");
        case Stage::OutputStart: return {};
        case Stage::Walk:
            return c.common ? QStringLiteral("系统正在组织投标文件：") + chapter
                            : QStringLiteral("系统正在组织投标文件(") + c.BMC + QStringLiteral("):") + chapter;
        case Stage::Cover:
            return c.common ? QStringLiteral("系统正在生成封面...")
                            : QStringLiteral("系统正在生成封面(") + c.BMC + QLatin1Char(')');
        case Stage::Merge: return QStringLiteral("系统正在合并文件...");
        case Stage::MergeDone: return QStringLiteral("重新编排页码成功完成！");
        case Stage::MergeDoneLines: return {};
        case Stage::Complete:
            // The two texts differ in their last character: an ASCII exclamation mark for the
            // common part, a full-width one for a lot.
            return c.common ? QStringLiteral("投标文件生成完成!") : QStringLiteral("投标文件生成完成！");
        }
        return {};
    };
    // The common part has an empty ID before the bar, where a lot has its own, as in "A1|3".
    m.partText = [](const OutputCtx& c) {
        return c.common ? QStringLiteral("|公共部分") : c.lotId + QLatin1Char('|') + c.BMC;
    };
    m.clearLocked = true;
    return m;
}

// Third step of the chain: starts from makePerLot, so it keeps that table's selection by lot,
// random-number setting and contents numbering, along with what makePerLot itself inherited.
MergeMember makeOneLot()
{
    MergeMember m = makePerLot();
    m.name = QStringLiteral("MergePdf_absc");
    m.versionFloor = 12;
    m.oldOfficeText =
        QStringLiteral("无法正常启动PDF虚拟打印，请重新启动机器在试，如果还存在问题请重新安装PDFCreator打印驱动");
    m.library = LibraryRoad::KitOnly;
    m.plan = OutputPlan::OneLot;
    m.folder = OutputFolder::WorkDir;
    m.skipEmptyTree = false;
    // The depth-1 heading is the bare name, while the inherited contents line still numbers the
    // same entry.
    m.heading = [](const OutputCtx&, const TDirEntry& e, const QString& name) {
        return e.depth == 1 ? name : QString();
    };
    m.titlePages = false;
    m.sink = ProgressSink::StatusOnly;
    m.text = [](Stage s, const OutputCtx& c, const QString& chapter) -> QString {
        switch (s) {
        case Stage::Prepare: return {};
        case Stage::OutputStart: return {};
        case Stage::Walk: return QStringLiteral("系统正在组织投标文件(") + c.BMC + QStringLiteral("):") + chapter;
        case Stage::Cover: return QStringLiteral("系统正在生成封面(") + c.BMC + QLatin1Char(')');
        case Stage::Merge: return QStringLiteral("系统正在合并文件...(") + c.BMC + QLatin1Char(')');
        case Stage::MergeDone: return QStringLiteral("重新编排页码成功完成！");
        case Stage::MergeDoneLines: return {};
        case Stage::Complete: return QStringLiteral("投标文件生成完成！");
        }
        return {};
    };
    m.savePerOutput = false;
    // BMC passes through SanitizeFileName here, unlike in the other part texts of these tables;
    // the lot ID is left as it is.
    m.partText = [](const OutputCtx& c) {
        return c.lotId + QLatin1Char('|') + ClientHelpers::SanitizeFileName(c.BMC);
    };
    return m;
}

} // namespace

// The table is built once, on the first call, and lives until the program ends. BidAssembly stores
// only a reference to its member, so the object handed to it must outlive the run, as this one
// does.
const MergeMember& lotCategoryMember()
{
    static const MergeMember m = makeLotCategory();
    return m;
}

const MergeMember& perLotMember()
{
    static const MergeMember m = makePerLot();
    return m;
}

const MergeMember& commonPartMember()
{
    static const MergeMember m = makeCommonPart();
    return m;
}

// The table is made from fresh factory calls, not from the object perLotMember returns, so the
// accessors can be called in any order.
const MergeMember& oneLotMember()
{
    static const MergeMember m = makeOneLot();
    return m;
}

} // namespace docgen::assembly
