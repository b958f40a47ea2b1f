/*
 * Checks the answers of a bid project against the rules of its contents, either over the whole bid
 * with a table of findings or over one directory with a yes or no. A Walker carries one run:
 * checkDirectory goes through the lots and contents, checkContent picks the rule for the content's
 * kind, and the rules report through row(). sweepFiles then looks at the stored files. In the
 * whole check compareAmounts comes last, because it works on flags, fees and totals that the rules
 * collect on the way. The lot table and the directory index are cached per thread between runs and
 * compared with the document at each use.
 */
#include "content/checks/BidCheck.h"
#include "model/ContentKind.h"
#include "model/AttachedFiles.h"

#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/sheets/PricedBill.h"

#include <QFileInfo>
#include <QHash>

#include <array>
#include <cmath>
#include <cstring>

namespace content::checks {

namespace {

using xmlbind::ElementView;

// Cut to a width in characters, never inside a surrogate pair.
QString cut(const QString& text, int width)
{
    if (text.size() <= width)
        return text;
    int n = width;
    // With a width of 10 and a high surrogate at index 9, n drops to 9, so the result may be one
    // unit shorter than the width. The n > 0 test keeps a width of 0 from reading index -1.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// An integer as the rules read one; nullopt when the text is none.
std::optional<int> toInt(const QString& text)
{
    bool ok = false;
    // " 7 " reads as 7, while "7.0" and an empty text give nullopt. Callers choose what nullopt
    // means through value_or or a plain comparison.
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Numbers are written with "." whatever the locale.
std::optional<double> toNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Rules that read through here see only the first XXNR of a POST; sweepFiles and the kind 20 test
// of answerRule go through all of them.
ElementView firstAnswer(const ElementView& post)
{
    return post.child("XXNRS").child("XXNR");
}

ElementView rowData(const ElementView& post)
{
    return firstAnswer(post).child("ROWDATA");
}

// The first CELL of the row with that ID decides; a CELL without ZDZ
// counts as empty.
std::optional<QString> cellValue(const ElementView& row, const QString& id)
{
    for (const ElementView& cell : row.children("CELL"))
        if (cell.childText("ID") == id)
            return cell.childText("ZDZ");
    // An absent CELL is kept apart from an empty one: tableRule takes quotes and fees only from a
    // CELL that is there, but reports both cases as a missing field.
    return std::nullopt;
}

// Looks at the first ROW only, which is enough for forms and templates; tables with several rows
// are read by tableRule itself.
bool filledIn(const ElementView& post, const QString& id)
{
    const std::optional<QString> v = cellValue(rowData(post).child("ROW"), id);
    return v && !v->isEmpty();
}

// Counts every CELL of the first ROW, whether its column is mandatory or not. formRule uses it to
// find forms saved with no value at all.
bool anyFilledIn(const ElementView& post)
{
    for (const ElementView& cell : rowData(post).child("ROW").children("CELL"))
        if (!cell.childText("ZDZ").isEmpty())
            return true;
    return false;
}

// The id finds the CELL, zdmc is searched for in the content's NR text, zdsm goes into the
// message, and sjlx marks quote, discount rate and fee fields.
struct Column {
    QString id, zdmc, zdsm, sjlx;
};

std::vector<Column> mandatoryColumns(const ElementView& content)
{
    std::vector<Column> out;
    // Only the exact text "false" in SFWK makes a column mandatory; "true", an empty text or
    // anything else leaves it optional.
    for (const ElementView& c : content.items("GRID", "COLUMN"))
        if (c.childText("SFWK") == QLatin1String("false"))
            out.push_back({c.childText("ID"), c.childText("ZDMC"), c.childText("ZDSM"), c.childText("SJLX")});
    return out;
}

// The fee kinds in the order of the amount comparison.
constexpr std::array<const char*, 3> kFeeKinds = {"93", "94", "95"};

// The result indexes m_feeFlag, m_feeValue and the tables in compareAmounts, so all of them must
// keep the order of kFeeKinds. "94" gives 1 and is thus compared with QDSJ; any other type gives
// -1.
int feeIndex(const QString& sjlx)
{
    for (int i = 0; i < 3; ++i)
        if (sjlx == QLatin1String(kFeeKinds[i]))
            return i;
    return -1;
}

// The mode decides which kinds are examined and by which rule. Only Whole collects quotes and fees
// and opens bill files; only Directory judges kind 18 by its ZHWJ; DirectoryAllLots looks at
// nothing but kind 2 in directories that belong to lots.
enum class Mode {
    Whole,              // checkBidData
    Directory,          // tbhwzxJY(ADidID, ABId)
    DirectoryAllLots,   // tbhwzxJY(ADidID)
};

struct Lot {
    QString name;
    // True when SFXY reads as 1. checkDirectory passes over the other lots without a finding.
    bool chosen = false;
};

// The subpackages by ID (the first of an ID), from the texts of their ID,
// BMC and SFXY. The content list checks a directory per row, each asking
// for them: they are made again only when one of those texts, or the list
// of subpackages, is not what it was.
QHash<QString, Lot> projectLots(const ElementView& project)
{
    // The order matters: the code below takes index 0 as the ID, 1 as the name and 2 as the
    // choice.
    static const char* const kRead[] = {"ID", "BMC", "SFXY"};
    using Texts = std::array<QByteArray, std::size(kRead)>;
    struct Cache {
        // Own copies of the bytes, so that a later comparison does not depend on pointers obtained
        // in an earlier call.
        std::vector<Texts> texts;
        QHash<QString, Lot> lots;
        bool made = false;
    };
    // One cache per thread needs no lock. The table is returned as an implicitly shared QHash, so
    // handing it out is cheap, and a caller's table stays intact when the cache is made again.
    static thread_local Cache cache;
    // Each subpackage's children are walked once, for the comparison and,
    // where something changed, for the table made again.
    std::vector<std::array<const char*, std::size(kRead)>> now;
    for (const ElementView& p : project.items("PACKAGES", "PACKAGE"))
        now.push_back(p.childrenUtf8(kRead));
    // The sizes are compared first, so the loops below may use the same index in both lists.
    bool same = cache.made && cache.texts.size() == now.size();
    for (size_t i = 0; same && i < now.size(); ++i)
        for (size_t k = 0; same && k < now[i].size(); ++k)
            same = cache.texts[i][k] == now[i][k];
    if (same)
        return cache.lots;
    // Emptied before the rebuild, with made set only at the end, so a table left half built by an
    // exception is not taken for a finished one.
    cache = Cache{};
    for (const auto& texts : now) {
        cache.texts.push_back({QByteArray(texts[0]), QByteArray(texts[1]), QByteArray(texts[2])});
        const QString id = QString::fromUtf8(texts[0]);
        // An SFXY that is no number gives nullopt, which does not equal 1, so that lot counts as
        // not chosen.
        if (!cache.lots.contains(id))
            cache.lots.insert(id, {QString::fromUtf8(texts[1]), toInt(QString::fromUtf8(texts[2])) == 1});
    }
    cache.made = true;
    return cache.lots;
}

// One content checked for one lot (or once in a common directory).
struct Subject {
    ElementView content;
    QString zlmc;
    QString lotId;       // empty in a common directory
    QString lotName;
    bool lotDirectory = false;
    QString nrmc;
    // The POSTs of the content for all lots together; lotPosts and keyedPosts narrow them to the
    // lot being checked.
    std::vector<ElementView> posts;
};

// Make a new one for each run: nothing resets missing, the flags or the fee values. The lots and
// XMLB are read once and then kept, so the project should not change while a run is going on.
class Walker {
public:
    Walker(const xmlbind::IXMLNode& project, const QString& workDir, Mode mode)
        : m_project(project), m_workDir(workDir), m_mode(mode)
    {
    }

    // Stays null in a directory check, where the count in missing is all that is wanted.
    TJyMemTable* table = nullptr;
    // Only the whole check uses it. If it is null there, each priced bill or spreadsheet that gets
    // as far as being opened is reported as a check that failed.
    IBillChecks* bills = nullptr;
    int missing = 0;

    std::vector<ElementView> directories() const { return m_project.items("DIRECTORIES", "DIRECTORY"); }

    // One directory: every chosen lot it applies to (only lotFilter when
    // given), or once when it applies to none.
    void checkDirectory(const ElementView& dir, const std::optional<QString>& lotFilter = std::nullopt)
    {
        const QString zlmc = dir.childText("ZLMC");
        const std::vector<ElementView> contents = dir.items("CONTENTS", "CONTENT");
        const std::vector<ElementView> bids = dir.items("SYBDS", "BID");
        // Only a directory without any BID counts as common and is checked once with an empty lot
        // ID. Where BIDs exist but none of their lots is chosen, nothing is checked and nothing
        // reported.
        if (bids.empty()) {
            for (const ElementView& c : contents)
                checkContent(c, zlmc, QString(), QString(), false);
            return;
        }
        for (const ElementView& bid : bids) {
            const QString lotId = bid.text();
            // An empty filter lets every lot through, the same as no filter; directoryCheck passes
            // one when the caller named no lot.
            if (lotFilter && !lotFilter->isEmpty() && *lotFilter != lotId)
                continue;
            const auto lot = lots().constFind(lotId);
            // A BID whose ID is not among the subpackages is passed over just like a lot that was
            // not chosen.
            if (lot == lots().cend() || !lot->chosen)
                continue;
            for (const ElementView& c : contents)
                checkContent(c, zlmc, lotId, lot->name, true);
        }
    }

    // After the walk: every answer's file must exist. The whole check sweeps
    // every directory; the completion check its own directory and fewer kinds.
    // The existing files of the first answers of the contents of one kind
    // (17 priced bills, 8 spreadsheets), each once.
    QStringList answerFiles(int kind) const
    {
        QStringList files;
        for (const ElementView& dir : directories())
            for (const ElementView& c : dir.items("CONTENTS", "CONTENT")) {
                // An NRLB that is no number gives nullopt, which differs from every kind, so such
                // a content is skipped.
                if (toInt(c.childText("NRLB")) != kind)
                    continue;
                for (const ElementView& post : c.items("POSTDATA", "POST")) {
                    const QString stored = firstAnswer(post).childText("NRZ");
                    const QString file = stored.isEmpty() ? QString() : work().resolve(stored);
                    if (!file.isEmpty() && !files.contains(file) && QFileInfo(file).isFile())
                        files << file;
                }
            }
        return files;
    }

    // Goes through every answer of every POST, whatever lot it belongs to, which is why the rows
    // made here carry no lot name.
    void sweepFiles(const std::vector<ElementView>& dirs)
    {
        const bool whole = m_mode == Mode::Whole;
        for (const ElementView& dir : dirs) {
            const QString zlmc = dir.childText("ZLMC");
            // Any MBTG text other than "0", an empty one included, makes the directory lot-wise
            // for the choice of the PDF route.
            const bool lotWise = dir.childText("MBTG") != QLatin1String("0");
            for (const ElementView& c : dir.items("CONTENTS", "CONTENT"))
                for (const ElementView& post : c.items("POSTDATA", "POST"))
                    for (const ElementView& x : post.items("XXNRS", "XXNR")) {
                        // The kind comes from the single answer, not from the content's NRLB, so
                        // one content can hold answers that are swept differently.
                        const model::ContentKind kind = model::contentKind(x);
                        // A file the bid PDF cannot take would be left out of it unnoticed.
                        if (kind == model::ContentKind::Attachment && fileExists(x.childText("NRZ"))
                            && model::attachedFileRoute(x.childText("NRZ"), lotWise) == model::AttachedFileRoute::None) {
                            // Unlike the report of a missing attachment further down, which
                            // belongs to the whole check, this one is made in all modes.
                            row(zlmc, QString(), c.childText("NRMC"),
                                QStringLiteral("附件文件不能转换为PDF文件，请删除后重新上传附件：") + x.childText("NRMC"));
                            continue;
                        }
                        const bool document = kind == model::ContentKind::WordDocument || kind == model::ContentKind::BillWorkbook
                                              || kind == model::ContentKind::TenderFile
                                              || (whole && kind == model::ContentKind::ExcelDocument);
                        const bool attachment = whole && (kind == model::ContentKind::Attachment || kind == model::ContentKind::AttachmentList);
                        // The kind is tested first, so no path is resolved for answers that are
                        // not swept.
                        if ((!document && !attachment) || fileExists(x.childText("NRZ")))
                            continue;
                        if (document)
                            row(zlmc, QString(), c.childText("NRMC"), QStringLiteral("内容缺录"));
                        else
                            row(zlmc, QString(), c.childText("NRMC"),
                                QStringLiteral("附件文件不存在，请删除后重新上传附件：") + x.childText("NRMC"));
                    }
        }
    }

    // The opening list's fees against the priced bill's totals.
    void compareAmounts()
    {
        // The comparison needs both sides: a quote field met by tableRule or formRule, and a
        // priced bill content reached by pricedBillRule.
        if (!m_quoteFlag || !m_pricedBillFlag)
            return;
        // One line per entry of kFeeKinds: the first text goes into the content column, the second
        // into the remark.
        static const std::array<std::array<const char*, 2>, 3> texts = {{
            {"开标一览表中的安全文明施工措施费与清单工程中的安全文明施工措施费不一致！", "安全文明施工措施费不一致！"},
            {"开标一览表中的税金与清单工程中的税金不一致！", "税金不一致！"},
            {"开标一览表中的规费与清单工程中的规费不一致！", "规费不一致！"},
        }};
        const std::array<QString, 3> totals = {m_totals.aqwmfhj, m_totals.QDSJ, m_totals.QDGF};
        for (int i = 0; i < 3; ++i) {
            if (!m_feeFlag[i])
                continue;
            // An empty or unreadable amount counts as 0, on either side.
            const double fee = toNumber(m_feeValue[i]).value_or(0);
            const double total = toNumber(totals[i]).value_or(0);
            // Differences up to and including 0.5 pass, as rounding. A fee of 1200.40 against a
            // total of 1200 differs by 0.40 and passes; against 1201 it differs by 0.60 and is
            // reported.
            if (std::fabs(fee - total) > 0.5)
                row(m_project.childText("XMMC"), QString(), QString::fromUtf8(texts[i][0]),
                    QString::fromUtf8(texts[i][1]));
        }
    }

private:
    bool whole() const { return m_mode == Mode::Whole; }

    void row(const QString& dirname, const QString& pkgname, const QString& nr, const QString& SM)
    {
        // Every finding has to come through here: directoryCheck reads only this count, and
        // formRule compares it before and after its field loop.
        ++missing;
        if (table)
            table->append(dirname, pkgname, nr, SM);
    }

    bool fileExists(const QString& stored) const
    {
        // Both answers are needed, as a stored path may resolve to something that is not a file,
        // such as a folder.
        bool isFile = false;
        return !work().resolve(stored, &isFile).isEmpty() && isFile;
    }

    // Whether the content is checked at all in this mode.
    bool examined(int kind, const ElementView& content, bool lotDirectory) const
    {
        // Only an LX that reads as 0 switches a content off; an empty or unreadable LX leaves it
        // examined. Kind 10 is never examined.
        if (toInt(content.childText("LX")) == 0 || kind == 10)
            return false;
        // In a common directory every kind other than 11 is examined, whatever the mode.
        if (!lotDirectory)
            return kind != 11;
        // A Word item of a lot counts as any other answer: its directory is
        // not complete while it waits for its file.
        if (m_mode == Mode::Directory)
            return true;
        if (m_mode == Mode::DirectoryAllLots)
            return kind == 2;
        return true;
    }

    // First settles whether there is an answer at all, then hands over to one rule. Kinds with a
    // special rule in one mode only, such as 7, 8 and 17 in Whole and 18 in Directory, fall
    // through to answerRule in the other modes.
    void checkContent(const ElementView& content, const QString& zlmc, const QString& lotId, const QString& lotName,
                      bool lotDirectory)
    {
        // An unreadable NRLB becomes -1, which matches no special branch and therefore ends in
        // answerRule.
        const int kind = toInt(content.childText("NRLB")).value_or(-1);
        if (!examined(kind, content, lotDirectory))
            return;
        Subject s{content, zlmc, lotId, lotName, lotDirectory, content.childText("NRMC"),
                  content.items("POSTDATA", "POST")};
        // In a common directory any POST counts as an answer; in a lot directory one must carry
        // the lot's ID in BBH.
        bool answered = !lotDirectory && !s.posts.empty();
        for (const ElementView& post : s.posts)
            answered = answered || post.childText("BBH") == lotId;
        if (!answered) {
            // Returning here gives one finding instead of one per field, and lets the lot rules
            // rely on at least one POST of their lot.
            row(zlmc, lotName, s.nrmc, QStringLiteral("未录入"));
            return;
        }
        // Layout 0 is a table and 2 a form; everything else, including an empty or unreadable
        // BGFS, is handled as a template.
        const int layout = toInt(content.childText("BGFS")).value_or(1);
        if (kind == 2 && layout == 0)
            tableRule(s);
        else if (kind == 2 && layout == 2)
            formRule(s, true);
        else if (kind == 2)
            templateRule(s);
        else if (kind == 23 && m_mode != Mode::DirectoryAllLots) {
            // Kind 23 in any other layout passes as soon as it has a POST.
            if (layout == 2)
                formRule(s, false);
        } else if (kind == 11)
            choiceRule(s);
        else if (m_mode == Mode::Whole && kind == 7)
            billListRule(s);
        else if (m_mode == Mode::Whole && kind == 17)
            pricedBillRule(s);
        else if (m_mode == Mode::Whole && kind == 8)
            workbookRule(s);
        else if (m_mode == Mode::Directory && kind == 18)
            convertedFileRule(s);
        else
            answerRule(s, kind);
    }

    // The POSTs of the lot (every POST in a common directory).
    std::vector<ElementView> lotPosts(const Subject& s) const
    {
        // In a common directory BBH is not looked at, unlike in keyedPosts, which there takes only
        // POSTs with an empty BBH.
        if (!s.lotDirectory)
            return s.posts;
        std::vector<ElementView> out;
        for (const ElementView& p : s.posts)
            if (p.childText("BBH") == s.lotId)
                out.push_back(p);
        return out;
    }

    // The form rules read the lot's POST; a common directory's answers are
    // saved with an empty BBH.
    std::vector<ElementView> keyedPosts(const Subject& s) const
    {
        std::vector<ElementView> out;
        for (const ElementView& p : s.posts)
            if (p.childText("BBH") == s.lotId)
                out.push_back(p);
        return out;
    }

    void tableRule(const Subject& s)
    {
        const std::vector<Column> columns = mandatoryColumns(s.content);
        for (const ElementView& post : s.posts) {
            const ElementView data = rowData(post);
            if (!data) {
                row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("表格缺录"));
                continue;
            }
            if (s.lotDirectory && post.childText("BBH") != s.lotId)
                continue;
            // Every mandatory column, in lot and common directories alike.
            const std::vector<ElementView> rows = data.children("ROW");
            for (const Column& col : columns) {
                // Gives one finding per mandatory column: three such columns over an empty table
                // make three rows, and a table without mandatory columns makes none.
                if (rows.empty()) {
                    row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("表格无数据"));
                    continue;
                }
                for (const ElementView& r : rows) {
                    const std::optional<QString> value = cellValue(r, col.id);
                    if (value && whole()) {
                        // The number test runs only while no quote has been seen on this walk. An
                        // empty first quote cell gives two findings, the bad number here and the
                        // missing field below.
                        if (col.sjlx == QLatin1String("Q") && !m_quoteFlag) {
                            m_quoteFlag = true;
                            if (!toNumber(*value))
                                row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("报价数值有误！"));
                        }
                        if (const int fee = feeIndex(col.sjlx); fee >= 0) {
                            // Each later cell of the same fee kind replaces the value, so
                            // compareAmounts sees the last one of the walk, even if it is empty.
                            m_feeFlag[fee] = true;
                            m_feeValue[fee] = *value;
                        }
                    }
                    if (!value || value->isEmpty())
                        row(s.zlmc, s.lotName, s.nrmc + QLatin1Char('-') + col.zdsm, QStringLiteral("字段缺录"));
                }
            }
        }
    }

    // Used for kind 2 with the number test and for kind 23 without it. The whole check first
    // collects quote and fee values; after that all modes test the mandatory fields the same way.
    void formRule(const Subject& s, bool numberTest)
    {
        const QString nr = s.content.childText("NR");
        std::vector<Column> columns;
        // A column matters only if the form's NR holds its name in double quotes. The quotes are
        // part of the search, so a column named bj is not found in "abj".
        for (const Column& c : mandatoryColumns(s.content))
            if (nr.contains(QLatin1Char('"') + c.zdmc + QLatin1Char('"')))
                columns.push_back(c);
        const std::vector<ElementView> posts = keyedPosts(s);
        if (whole()) {
            // Lists of field ids: quote, discount rate, the three fees.
            std::array<QStringList, 5> lists;
            for (const Column& c : columns) {
                if (c.sjlx == QLatin1String("Q")) {
                    lists[0] << c.id;
                    // Set because the form has the field, filled or not. The same goes for the fee
                    // flags, so a fee left empty is later compared as 0.
                    m_quoteFlag = true;
                } else if (c.sjlx == QLatin1String("Y")) {
                    lists[1] << c.id;
                } else if (const int fee = feeIndex(c.sjlx); fee >= 0) {
                    // The fees take lists 2 to 4: type "95" has fee index 2 and goes to list 4.
                    lists[2 + fee] << c.id;
                    m_feeFlag[fee] = true;
                }
            }
            for (const ElementView& post : posts) {
                const ElementView data = rowData(post);
                if (!data)
                    continue;
                for (const ElementView& cell : data.child("ROW").children("CELL")) {
                    const QString id = cell.childText("ID");
                    // Whole ids: the field "1" is no member of a list holding "11".
                    int list = 0;
                    // Stops at the list that holds the field; 5 means that no list does, and the
                    // cell is skipped below.
                    while (list < 5 && !lists[list].contains(id))
                        ++list;
                    const QString value = cell.childText("ZDZ");
                    if (list == 5 || value.isEmpty())
                        continue;
                    if (list == 0 && numberTest && !toNumber(value))
                        row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("报价数值有误！"));
                    // Takes the offset of 2 off again, so a value from list 3 lands in
                    // m_feeValue[1].
                    if (list >= 2)
                        m_feeValue[list - 2] = value;
                    // The first value that is not empty settles a field: with its ID gone from the
                    // list, later cells of that ID are neither tested nor stored. An empty cell
                    // does not get this far and leaves the field open.
                    lists[list].removeIf([&id](const QString& x) { return x.compare(id, Qt::CaseInsensitive) == 0; });
                }
            }
        }
        // Remembered so that the finding for a wholly empty form is added only when no mandatory
        // field has been reported; otherwise the same gap would show twice.
        const int before = missing;
        for (const Column& c : columns)
            if (posts.empty() || !filledIn(posts.front(), c.id))
                row(s.zlmc, s.lotName, s.nrmc + QLatin1Char('-') + c.zdsm, QStringLiteral("内容缺录"));
        // A form saved without a single value is no answer, whatever its
        // fields require.
        if (missing == before && (posts.empty() || !anyFilledIn(posts.front())))
            row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("内容缺录"));
    }

    void templateRule(const Subject& s)
    {
        const QString nr = s.content.childText("NR");
        const std::vector<ElementView> posts = keyedPosts(s);
        for (const Column& c : mandatoryColumns(s.content)) {
            // Templates mark their fields with braces, so a mandatory column whose {name} does not
            // occur in NR is not asked for.
            if (!nr.contains(QLatin1Char('{') + c.zdmc + QLatin1Char('}')))
                continue;
            bool filled = false;
            // A lot is judged by its first POST. In a common directory the POSTs complete each
            // other: one may fill the first field and another the second.
            if (s.lotDirectory)
                filled = !posts.empty() && filledIn(posts.front(), c.id);
            else
                for (const ElementView& post : s.posts)
                    filled = filled || filledIn(post, c.id);
            if (!filled)
                row(s.zlmc, s.lotName, s.nrmc + QLatin1Char('-') + c.zdsm, QStringLiteral("内容缺录"));
        }
    }

    // Supplier type: the maker (choice 0) names its agents.
    void choiceRule(const Subject& s)
    {
        // With an XMLB of "0" the choice is treated as an ordinary answer and no agents are asked
        // for.
        if (xmlb() == QLatin1String("0")) {
            answerRule(s, 11);
            return;
        }
        // Carries over from POST to POST: once one has named agents, the later ones pass. If the
        // first of two names none and the second does, there is one finding; the other way round
        // there is none.
        bool agentsSeen = false;
        for (const ElementView& post : lotPosts(s)) {
            const ElementView answer = firstAnswer(post);
            // An empty or unreadable choice counts as 0.
            if (toInt(answer.childText("NRZ")).value_or(0) != 0)
                continue;
            agentsSeen = agentsSeen || !answer.child("DLSMD").children("DLSXX").empty();
            if (!agentsSeen)
                row(s.zlmc, s.lotName, QStringLiteral("代理商信息"), QStringLiteral("代理商缺录"));
        }
    }

    // Any other kind: the answer names a value, or an attachment that exists.
    void answerRule(const Subject& s, int kind)
    {
        for (const ElementView& post : lotPosts(s)) {
            const std::vector<ElementView> answers = post.items("XXNRS", "XXNR");
            bool passes = false;
            if (kind == 20) {
                // For kind 20 one attachment list whose file exists is enough, wherever it stands
                // among the answers.
                for (const ElementView& x : answers)
                    passes = passes || (model::contentKind(x) == model::ContentKind::AttachmentList && fileExists(x.childText("NRZ")));
            } else {
                // Only a value is asked for here; whether a stored file exists is the business of
                // sweepFiles.
                passes = !answers.empty() && !answers.front().childText("NRZ").isEmpty();
            }
            // In a lot the first POST that passes ends the check, while in a common directory each
            // POST is judged by itself.
            if (passes && s.lotDirectory)
                return;
            if (!passes)
                row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("内容缺录"));
        }
    }

    // A priced-bill file counts once its PDF was taken from it.
    void convertedFileRule(const Subject& s)
    {
        for (const ElementView& post : lotPosts(s)) {
            // One converted file is enough for the content, in lot and common directories alike,
            // so the POSTs after it are not looked at.
            if (!firstAnswer(post).childText("ZHWJ").isEmpty())
                return;
            row(s.zlmc, s.lotName, s.nrmc, QStringLiteral("内容缺录"));
        }
    }

    void billListRule(const Subject& s)
    {
        // The answer's own text is not read: what counts is the bill entry in the work folder
        // under this content's ID.
        if (!model::sheets::hasBillEntry(m_workDir, s.content.childText("ID")))
            row(s.zlmc, s.lotName, QStringLiteral("工程量清单"), QStringLiteral("内容缺录"));
    }

    // The stored file of a bill answer, or why there is none.
    std::optional<QString> billFile(const Subject& s, const ElementView& post)
    {
        // Reports the reason itself, so callers only go on to the next POST when they get nullopt.
        // Bill rows put the content's name in the first column and the finding in the third.
        const QString stored = firstAnswer(post).childText("NRZ");
        if (stored.isEmpty()) {
            row(s.nrmc, s.lotName, QStringLiteral("内容缺录"), QString());
            return std::nullopt;
        }
        const QString file = work().resolve(stored);
        if (file.isEmpty()) {
            row(s.nrmc, s.lotName, QStringLiteral("检查数据异常！"), QString());
            return std::nullopt;
        }
        return file;
    }

    void reportBill(const Subject& s, bool checked, const std::vector<IBillChecks::Finding>& findings)
    {
        // When the check could not be carried out, its findings are dropped and a single row says
        // so.
        if (!checked) {
            row(s.nrmc, s.lotName, QStringLiteral("检查数据异常！"), QString());
            return;
        }
        for (const IBillChecks::Finding& f : findings)
            row(s.nrmc, s.lotName, f.nr, f.SM);
    }

    void pricedBillRule(const Subject& s)
    {
        // Set before any file is opened, so the amounts are compared even if no bill could be
        // read; the totals then count as 0 and each fee above 0.5 is reported.
        m_pricedBillFlag = true;
        for (const ElementView& post : s.posts) {
            const std::optional<QString> file = billFile(s, post);
            if (!file)
                continue;
            std::vector<IBillChecks::Finding> findings;
            std::optional<BillFeeTotals> totals;
            const bool checked = bills && bills->checkPricedBill(*file, findings, totals);
            reportBill(s, checked, findings);
            // The totals of the last bill that was checked and gave some are the ones
            // compareAmounts uses.
            if (checked && totals)
                m_totals = *totals;
        }
    }

    void workbookRule(const Subject& s)
    {
        for (const ElementView& post : s.posts) {
            const QString stored = firstAnswer(post).childText("NRZ");
            if (stored.isEmpty()) {
                row(s.nrmc, s.lotName, QStringLiteral("内容缺录"), QString());
                continue;
            }
            SheetRules rules;
            for (const ElementView& c : s.content.items("GRID", "COLUMN")) {
                // Only mandatory columns become rules, and the one of type "Q" is set apart as the
                // quote column.
                if (c.childText("SFWK") != QLatin1String("false"))
                    continue;
                SheetColumnRule r{c.childText("XSSX"), c.childText("ZDMC"), c.childText("CD"), c.childText("SJLX"),
                                  c.childText("XSW")};
                if (r.SJLX == QLatin1String("Q")) {
                    // An unreadable XSSX becomes -1 and is caught by the test after the loop.
                    rules.quoteColumn = toInt(r.XSSX).value_or(-1);
                    rules.quoteHeader = r.ZDMC;
                    rules.quoteCD = r.CD;
                    rules.quoteXSW = r.XSW;
                } else {
                    rules.columns.push_back(r);
                }
            }
            // The quote column must be 1 or higher and its CD and XSW must be integers: "3", "12"
            // and "2" pass, an XSSX of "0" does not. The file is looked up only afterwards, so a
            // POST gets either this finding or one about its file.
            if (rules.quoteColumn < 1 || !toInt(rules.quoteCD) || !toInt(rules.quoteXSW)) {
                row(s.nrmc, s.lotName,
                    s.lotDirectory ? QStringLiteral("招标文件校验信息设置有误!") : QStringLiteral("校验信息设置有误"),
                    QString());
                continue;
            }
            const std::optional<QString> file = billFile(s, post);
            if (!file)
                continue;
            std::vector<IBillChecks::Finding> findings;
            const bool checked = bills && bills->checkWorkbook(*file, rules, s.lotDirectory, findings);
            reportBill(s, checked, findings);
        }
    }

    ElementView m_project;
    // Taken on the first file a rule looks at: most directories need none.
    const xmlbind::StoredPathRoot& work() const
    {
        if (!m_work)
            m_work.emplace(m_workDir);
        return *m_work;
    }

    // Mutable so that const methods such as fileExists can create it at the first use.
    mutable std::optional<xmlbind::StoredPathRoot> m_work;
    QString m_workDir;
    Mode m_mode;
    // Read when first asked: the content list checks one directory per row,
    // most of which never need them.
    const QHash<QString, Lot>& lots()
    {
        // The optional tells "not read yet" from "read and empty", so a project without
        // subpackages is not read again for each BID.
        if (!m_lots)
            m_lots = projectLots(m_project);   // shared, not copied
        return *m_lots;
    }
    const QString& xmlb()
    {
        if (!m_xmlb)
            m_xmlb = m_project.childText("XMLB");
        return *m_xmlb;
    }
    std::optional<QHash<QString, Lot>> m_lots;
    std::optional<QString> m_xmlb;
    // Kept over the whole walk.
    bool m_quoteFlag = false;
    bool m_pricedBillFlag = false;
    std::array<bool, 3> m_feeFlag{};
    std::array<QString, 3> m_feeValue;
    BillFeeTotals m_totals;
};

// The directories of a document by ID, kept while no directory is added or
// removed: the content lists ask once per row. Every answer is checked
// against the element's ID as it stands, and a miss rebuilds the index, so
// the result is that of a fresh walk.
class DirectoryIndex {
public:
    std::vector<ElementView> find(const xmlbind::IXMLNode& project, const QString& id)
    {
        const xmlbind::DocumentPtr document = project->ownerDocument();
        // Dereferences the project, so the caller has to rule out a null one; directoriesWithId
        // does.
        const pugi::xml_node dirs = xmlbind::findChildElement(project->dom(), "DIRECTORIES");
        if (!document)
            return {};
        const std::uint64_t epoch = document->epoch(), stamp = dirs ? document->stampOf(dirs) : 0;
        // All four must match. The document is held weakly: once it is gone, lock() gives null,
        // which cannot equal the document tested above, so old nodes are not used.
        const bool current = m_document.lock() == document && m_dirs == dirs && m_epoch == epoch && m_stamp == stamp;
        // A miss in an index that looks current is not final. If the directory indexed under "5"
        // now has the ID "8", asking for either finds nothing valid here and leads to the rebuild
        // below.
        if (current)
            if (std::optional<std::vector<ElementView>> found = lookUp(*document, id))
                return *found;
        m_document = document;
        m_dirs = dirs;
        m_epoch = epoch;
        m_stamp = stamp;
        m_byId.clear();
        // Without a DIRECTORIES element the handle is null, the loop does not run and the index
        // stays empty.
        for (pugi::xml_node d = dirs.first_child(); d; d = d.next_sibling())
            if (d.type() == pugi::node_element && std::strcmp(d.name(), "DIRECTORY") == 0)
                m_byId[QByteArray(xmlbind::findChildElement(d, "ID").text().get())].push_back(d);
        // Right after a rebuild nullopt simply means that no directory has this ID, so the answer
        // is an empty list.
        return lookUp(*document, id).value_or(std::vector<ElementView>());
    }

private:
    // nullopt when an indexed element no longer has that ID, or none has it.
    std::optional<std::vector<ElementView>> lookUp(xmlbind::XmlDocument& document, const QString& id) const
    {
        const auto hit = m_byId.constFind(id.toUtf8());
        if (hit == m_byId.cend())
            return std::nullopt;
        std::vector<ElementView> out;
        for (const pugi::xml_node& d : *hit) {
            const ElementView dir(document.nodeFor(d));
            // One outdated element discards the whole answer, so that the caller rebuilds instead
            // of getting part of the list.
            if (dir.childText("ID") != id)
                return std::nullopt;
            out.push_back(dir);
        }
        return out;
    }

    std::weak_ptr<xmlbind::XmlDocument> m_document;
    pugi::xml_node m_dirs;
    std::uint64_t m_epoch = 0, m_stamp = 0;
    // Several directories may share an ID; they are kept in document order and returned together.
    QHash<QByteArray, std::vector<pugi::xml_node>> m_byId;
};

std::vector<ElementView> directoriesWithId(const xmlbind::IXMLNode& project, const QString& id)
{
    if (!project || id.isEmpty())
        return {};
    // Holds one document at a time per thread, so a thread that switches between two projects
    // rebuilds the index at each switch.
    static thread_local DirectoryIndex index;
    return index.find(project, id);
}

// Returns true when something is missing. An ID that no directory has gives false, since there is
// nothing to check.
bool directoryCheck(const xmlbind::IXMLNode& project, const QString& workDir, const QString& ADidID,
                    const std::optional<QString>& ABId)
{
    // The presence of ABId sets the mode, not its text: an empty ABId still means Mode::Directory,
    // with all chosen lots let through by the filter.
    Walker walker(project, workDir, ABId ? Mode::Directory : Mode::DirectoryAllLots);
    const std::vector<ElementView> dirs = directoriesWithId(project, ADidID);
    for (const ElementView& dir : dirs)
        walker.checkDirectory(dir, ABId ? ABId : std::optional<QString>(QString()));
    walker.sweepFiles(dirs);
    return walker.missing > 0;
}

} // namespace

// The texts are cut as they are stored, so callers need not know the widths of the columns.
void TJyMemTable::append(const QString& dirname, const QString& pkgname, const QString& nr, const QString& SM)
{
    m_rows.push_back({cut(dirname, kDirnameWidth), cut(pkgname, kPkgnameWidth), cut(nr, kNrWidth), cut(SM, kSmWidth)});
}

// Returns true when there are findings, which are then in jyMemTable; rows from an earlier run are
// cleared first.
bool checkBidData(const xmlbind::IXMLNode& project, const QString& workDir, IBillChecks& bills,
                  TJyMemTable& jyMemTable)
{
    jyMemTable.clear();
    Walker walker(project, workDir, Mode::Whole);
    walker.table = &jyMemTable;
    walker.bills = &bills;
    // Names the priced bills and spreadsheets before the walk asks for any of them. Only files
    // that exist are listed, each once.
    bills.willCheck(walker.answerFiles(17), walker.answerFiles(8));
    for (const ElementView& dir : walker.directories())
        walker.checkDirectory(dir);
    walker.sweepFiles(walker.directories());
    walker.compareAmounts();
    return jyMemTable.RecordCount() > 0;
}

bool tbhwzxJY(const xmlbind::IXMLNode& project, const QString& workDir, const QString& ADidID, const QString& ABId)
{
    // A blank ID counts as nothing missing.
    if (ADidID.trimmed().isEmpty())
        return false;
    return directoryCheck(project, workDir, ADidID, ABId);
}

// Has no lot to go by, so lot directories are checked for kind 2 only, over all chosen lots. An
// empty ID gives false through directoriesWithId.
bool tbhwzxJY(const xmlbind::IXMLNode& project, const QString& workDir, const QString& ADidID)
{
    return directoryCheck(project, workDir, ADidID, std::nullopt);
}

} // namespace content::checks
