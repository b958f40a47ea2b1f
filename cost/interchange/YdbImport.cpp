#include "cost/interchange/YdbImport.h"

#include "common/BlockPipe.h"
#include "common/ClientHelpers.h"
#include "common/ErrorText.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "cost/interchange/KeptCopy.h"
#include "cost/model/StandardImport.h"
#include "platform/FileReplace.h"
#include "platform/FreedMemory.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cost::interchange {

using platform::access::AccessFile;
using platform::access::AccessRow;
using platform::access::AccessRowBlock;
using platform::access::AccessValue;
using sqlite::merge::InterfaceMerge;
using sqlite::merge::StagedRow;

namespace {

const QString kHint = QStringLiteral("提示");

// The file's tables in staging order, with the columns read (the layout of
// the interface file) and what the staging adds.
struct StagedTable {
    const char* name;
    const char* label;
    const char* columns;
    bool guid;          // a new GUID per row
    bool bjbz;          // BJBZ 0
    const char* key;    // read in windows of keys; nullptr: whole
};

const StagedTable kTables[] = {
    {"BDXX", "", "ID I, BDMC T, ZBR T, ZBDL T, ZBDLID T, TBR T, TBFR T, TBRID T, BZRQ D, XMZJ N, ZBDW T, ZBSL N, "
                 "BBH T, RJID T, RJBB T, BZ M",
     true, false, nullptr},
    {"XMXX", "单项工程:", "XH I, XMID I, XMMC T, XMZJ N, ZBDW T, ZBSL N, BZ M", false, false, nullptr},
    {"ZYXX", "单位工程:",
     "XH C, XMID I, ZYID I, ZYMC T, ZYDM T, BZSM M, ZYZJ N, ZBDW T, ZBSL N, JJZB N, DEMC T, QFLB T, QDJSGZ M, "
     "QDRGF N, QDCLF N, QDJXF N, QDGLF N, QDLR N, QDGF N, QDSJ N, FBFXQD N, CSXMQD N, JSCSHJ N, ZZCSHJ N, "
     "QTXMQD N, JGCLF N, ZHGR N, DEGR N, FXGR N, RGCJ N, CLCJ N, JXCJ N, DEZJF N, DERGF N, DECLF N, DEJXF N, "
     "DEGLF N, DELR N, CSRGF N, CSCLF N, CSJXF N, CSGLF N, CSLR N, CSZHGR N, CSDEGR N, CSFXGR N, SPHNTL N, "
     "BSHNTL N, WJJC N, SBF N, ZLJEHJ N, CLZGJHJ N, ZYZGJHJ N, JRGHJ N, ZCBFWFHJ N, AQWMFHJ N",
     true, false, nullptr},
    {"ZYFYB", "单位工程费用汇总:", "ID I, XH C, ZYID I, FYLB I, FYBM T, FYMC T, JFJS T, JFXS N, JE N, ZMID I, BZ T",
     true, true, nullptr},
    {"ZYFYMXB", "单位工程费用明细:", "ID I, XH C, ZYID I, FYLB I, FYBM T, MC T, DW T, SL N, DJ N, JE N, BZ M", true,
     true, nullptr},
    {"FBFXQD", "分部分项清单:",
     "ZMID I, ZYID I, XH C, SJLB I, XMBM T, DEBH T, XMMC M, JLDW T, GCSL N, JSGZ M, QDZHDJ N, DEZHDJ N, HJ N, "
     "QDRGF N, QDCLF N, QDJXF N, QDGLF N, QDLR N, DERGF N, DECLF N, DEJXF N, DEGLF N, DELR N, RGC N, CLC N, "
     "JXC N, ZHGR N, WJJC N, SBF N, HSS T, BZ T, XMTZ T, ZGJ N",
     true, true, "ZMID"},
    {"HLB", "含量表:", "HLID I, ZMID I, XH I, CJBH T, CJMC T, GG T, DW T, HL N, YSJ N, SCJ N, CJLB I, PBLB T, SPLB B, "
                      "BZ T, ZGBJ B",
     true, false, "HLID"},
    {"MXB", "明细表:", "ID I, HLID I, XH I, CJBH T, CJMC T, GG T, DW T, HL N, YSJ N, SCJ N, CJLB I", false, false,
     "ID"},
    {"CJHZB", "主要材料:", "ID I, ZYID I, XH C, CJBH T, CJMC T, GG T, HL N, DW T, YSJ N, SCJ N, CJLB I, PBLB T, "
                         "SPLB B, JGBJ B, BZ T, ZGBJ B, ZYCL B",
     true, true, "ID"},
    {"QTXMQD", "其它项目清单:", "ID I, ZYID I, XH I, XMMC T, JLDW T, JSS T, SL N, ZHDJ N, HJ N, FYLB I, BJ I", true,
     true, nullptr},
    {"QTXX", "其他信息:", "ID I, ZYID I, LB I, WJMC T, TXT M, BIN Y", true, false, nullptr},
    {"XMTZB", "项目特征:", "ID I, TZJB I, TZID I, TZMC T, TZ M", false, false, nullptr},
};
constexpr int kStagedTables = 11;   // after the section

QVariant variantOf(const AccessValue& v)
{
    switch (v.kind()) {
    case AccessValue::Kind::Null:
        return {};
    case AccessValue::Kind::Integer:
        return QVariant(v.toInteger());
    case AccessValue::Kind::Double:
        return QVariant(v.toDouble());
    case AccessValue::Kind::Boolean:
        return QVariant(qint64(v.toBool() ? 1 : 0));
    case AccessValue::Kind::Text:
        return QVariant(v.toText());
    case AccessValue::Kind::Bytes:
        return QVariant(v.toBytes());
    case AccessValue::Kind::DateTime:
        return QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    return {};
}

QString failureText(const std::exception& e)
{
    return common::failureMessage(QString::fromUtf8(kYdbFailedText), e);
}

// CAST(text AS INTEGER) as SQLite does it: blanks skipped, then the
// longest integer prefix, 0 when there is none, held at the 64-bit range.
qint64 sqliteIntegerOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    quint64 v = 0;
    bool over = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned d = unsigned(text[i] - '0');
        if (v > (std::numeric_limits<quint64>::max() - d) / 10)
            over = true;
        else
            v = v * 10 + d;
    }
    const quint64 limit = quint64(std::numeric_limits<qint64>::max());
    if (negative)
        return over || v > limit + 1 ? std::numeric_limits<qint64>::min() : qint64(0 - v);
    return over || v > limit ? std::numeric_limits<qint64>::max() : qint64(v);
}

// A reader error, raised so the import reports it like any other.
class InterfaceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

QString bracketFree(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u'(' && c != u')' && c != u'（' && c != u'）' && c != u' ')
            out += c;
    return out;
}

// ---------------------------------------------------------------- staging

YdbStaging::YdbStaging(sqlite::Connection& db, AccessFile& file, common::ProgressState& progress, int steps)
    : FDb(db), FFile(file), FProgress(progress), FSteps(steps)
{
    sqlite::merge::addRowGuidFunction(db);
}

void YdbStaging::breathe(bool force, qint64 number, qint64 total)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    if (!force && FLastPump >= 0 && clock.elapsed() - FLastPump < 40)
        return;
    FLastPump = clock.elapsed();
    // The row counter is written when the window is let through: a text
    // per row would cost more than the row.
    if (number >= 0)
        FProgress.pane2 = common::ProgressState::counter(int(number), int(total));
    FProgress.pump();
    if (pump)
        pump();
}

bool YdbStaging::stageSection()
{
    FDb.execute(QStringLiteral("DELETE FROM Y_BDXX"));
    const StagedTable& t = kTables[0];
    std::vector<AccessRow> rows;
    if (!FFile.readRows(QString::fromLatin1(t.name), platform::access::readColumns(QString::fromLatin1(t.columns)),
                        [&](const AccessRow& r) {
                            if (rows.size() < 2)
                                rows.push_back(r);
                        }))
        throw InterfaceFileError(FFile.errorString().toStdString());
    if (rows.size() != 1)
        return false;
    const auto columns = platform::access::readColumns(QString::fromLatin1(t.columns));
    QStringList names{QStringLiteral("GUID")};
    for (const auto& c : columns)
        names << c.name;
    QVariantList values{velCommon::NewRowGuidStr()};
    for (const AccessValue& v : rows.front())
        values << variantOf(v);
    FDb.insert(QStringLiteral("Y_BDXX"), names, values);
    return true;
}

std::vector<std::pair<qint64, qint64>> YdbStaging::billParentMarks()
{
    struct Row {
        qint64 zmid, zyid, xh;
        std::uint32_t xhAt, xhSize;   // XH as the staged text, within texts
        bool zyidNull, xhNull;
        int sjlb;
        std::uint32_t codeAt, codeSize;
        bool codeNull;
    };
    std::vector<Row> rows;
    // Room for every row at once: grown by doubling, the list would hold
    // twice its rows for a moment.
    rows.reserve(std::size_t(std::max<qint64>(FFile.rowCount(QStringLiteral("FBFXQD")), 0)));
    std::string codes, texts;
    bool ordered = true;
    const auto columns = platform::access::readColumns(QStringLiteral("ZMID I, ZYID I, XH C, SJLB I, XMBM T"));
    if (!FFile.readBlocks(QStringLiteral("FBFXQD"), columns, QString(), 4096, [&](AccessRowBlock& b) {
            for (qsizetype r = 0; r < b.rowCount(); ++r) {
                if (b.isNull(r, 0))   // a row without a key is not staged
                    continue;
                Row row{b.integer(r, 0), b.isNull(r, 1) ? 0 : b.integer(r, 1), 0, std::uint32_t(texts.size()), 0, b.isNull(r, 1),
                        b.isNull(r, 2), b.isNull(r, 3) ? 0 : int(b.integer(r, 3)), std::uint32_t(codes.size()), 0,
                        b.isNull(r, 4)};
                if (!row.codeNull) {
                    const QByteArrayView code = b.data(r, 4);
                    codes.append(code.data(), std::size_t(code.size()));
                    row.codeSize = std::uint32_t(code.size());
                }
                switch (b.kind(r, 2)) {
                case AccessValue::Kind::Null:
                    break;
                case AccessValue::Kind::Integer: {
                    row.xh = b.integer(r, 2);
                    const std::string text = std::to_string(row.xh);
                    texts += text;
                    row.xhSize = std::uint32_t(text.size());
                    break;
                }
                case AccessValue::Kind::Text: {
                    const QByteArrayView text = b.data(r, 2);
                    texts.append(text.data(), std::size_t(text.size()));
                    row.xhSize = std::uint32_t(text.size());
                    row.xh = sqliteIntegerOf(std::string_view(text.data(), std::size_t(text.size())));
                    break;
                }
                default:
                    // A number kept as a REAL: its staged text is SQLite's
                    // own, so the merge's walk marks these bills alone.
                    ordered = false;
                }
                rows.push_back(std::move(row));
            }
        }))
        throw InterfaceFileError(FFile.errorString().toStdString());
    if (!ordered)
        return {};
    FBillKnown = true;
    // The order of the bill passes: by unit, then XH as the staged text
    // sorts in "cast(xh as integer), xh", then the key; NULLs first, as
    // SQLite sorts them.
    const std::string_view staged(texts);
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (a.zyidNull != b.zyidNull)
            return a.zyidNull;
        if (a.zyid != b.zyid)
            return a.zyid < b.zyid;
        if (a.xhNull != b.xhNull)
            return a.xhNull;
        if (a.xh != b.xh)
            return a.xh < b.xh;
        if (const int c = staged.substr(a.xhAt, a.xhSize).compare(staged.substr(b.xhAt, b.xhSize)))
            return c < 0;
        return a.zmid < b.zmid;
    });
    std::vector<std::pair<qint64, qint64>> marks;
    marks.reserve(rows.size());
    // The merge walks the same rows in this order: they are handed on.
    FBill.rows.clear();
    FBill.rows.reserve(rows.size());
    FBill.codes = std::move(codes);
    sqlite::merge::BillTrail trail;
    for (const Row& r : rows) {
        const qint64 parent = trail.parentOf(r.zmid, r.sjlb);
        FBill.rows.push_back({r.zmid, r.zyid, parent, r.codeAt, r.codeSize, r.sjlb, r.zyidNull, r.codeNull});
        if (parent >= 0)
            marks.emplace_back(r.zmid, parent);
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

std::optional<sqlite::merge::StagedBill> YdbStaging::takeBill()
{
    if (!FBillKnown)
        return std::nullopt;
    FBillKnown = false;
    return std::move(FBill);
}

namespace {

// Drops the table's indexes; the statements that make them again, in the
// order they were made.
std::vector<QString> dropIndexes(sqlite::Connection& db, const QString& table)
{
    std::vector<QString> indexes;
    {
        sqlite::Statement list = db.prepare(QStringLiteral(
            "select sql from sqlite_master where type='index' and tbl_name=? and sql is not null order by rowid"));
        list.bind(1, table);
        while (list.step())
            indexes.push_back(list.text(0));
    }
    if (!indexes.empty()) {
        sqlite::Statement names = db.prepare(
            QStringLiteral("select name from sqlite_master where type='index' and tbl_name=? and sql is not null"));
        names.bind(1, table);
        QStringList drops;
        while (names.step())
            drops << QStringLiteral("DROP INDEX \"%1\";").arg(names.text(0));
        db.executeScript(drops.join(QLatin1Char(' ')));
    }
    return indexes;
}

// The insert of one staged table's rows: the file's columns, then what the
// staging adds (a GUID drawn inside SQLite, BJBZ 0, the parent mark BZ3).
// The rows of a block go in kBatch to a statement (a statement per row
// cost more than many of the rows), the block's last few one by one; the
// caller ends each block with endBlock().
class StagedInsert {
public:
    using Marks = std::vector<std::pair<qint64, qint64>>;

    // With marks: each row's BZ3 is its key's parent mark, NULL for a key
    // without one.
    StagedInsert(sqlite::Connection& db, const StagedTable& t, const QList<platform::access::ReadColumn>& columns,
                 const Marks* marks)
        : FMarks(marks), FBjbz(t.bjbz)
    {
        const QString table = QString::fromLatin1(t.name);
        QStringList names, params;
        if (t.guid)
            names << QStringLiteral("GUID");
        for (const auto& c : columns)
            names << c.name;
        if (t.bjbz)
            names << QStringLiteral("BJBZ");
        if (marks)
            names << QStringLiteral("BZ3");
        // The key of each row drawn inside SQLite.
        for (const QString& n : names)
            params << (n == QLatin1String("GUID") ? QStringLiteral("row_guid()") : QStringLiteral("?"));
        FWidth = int(names.size()) - (t.guid ? 1 : 0);
        const QString insert = QStringLiteral("INSERT INTO Y_%1(%2) values").arg(table, names.join(QLatin1Char(',')));
        const QString row = QLatin1Char('(') + params.join(QLatin1Char(',')) + QLatin1Char(')');
        QString rows = row;
        for (int i = 1; i < kBatch; ++i)
            rows += QLatin1Char(',') + row;
        FSingle.emplace(db.prepare(insert + row), FWidth);
        FBatch.emplace(db.prepare(insert + rows), FWidth * kBatch);
        // A NULL item feature is staged as the empty text.
        for (int i = 0; i < columns.size(); ++i) {
            if (table == QLatin1String("FBFXQD") && columns[i].name == QLatin1String("XMTZ"))
                FXmtz = i;
            if (columns[i].name == QLatin1String("ZMID"))
                FKey = i;
        }
        if (t.bjbz) {
            FSingle->statement.bind(int(columns.size()) + 1, 0);
            for (int j = 0; j < kBatch; ++j)
                FBatch->statement.bind(j * FWidth + int(columns.size()) + 1, 0);
        }
    }

    // Texts and bytes go in from the block without a copy, so a row waits
    // only within its block; a NULL is bound only where the row before in
    // that place held a value (a reset keeps the values bound), the
    // constant BJBZ once.
    void add(const AccessRowBlock& block, qsizetype row)
    {
        if (FBlock != &block)
            endBlock();
        FBlock = &block;
        FPending.push_back(row);
        if (int(FPending.size()) == kBatch) {
            write(*FBatch, 0, kBatch);
            FPending.clear();
        }
    }

    void endBlock()
    {
        for (std::size_t i = 0; i < FPending.size(); ++i)
            write(*FSingle, int(i), 1);
        FPending.clear();
        FBlock = nullptr;
    }

private:
    static constexpr int kBatch = 16;

    struct Insert {
        Insert(sqlite::Statement st, int params) : statement(std::move(st)), boundNull(std::size_t(params) + 1, 0) {}
        sqlite::Statement statement;
        std::vector<char> boundNull;
    };

    // Rows FPending[from, from + count) into st's row places, then run.
    void write(Insert& st, int from, int count)
    {
        st.statement.reset();
        for (int j = 0; j < count; ++j) {
            const qsizetype row = FPending[std::size_t(from + j)];
            int p = j * FWidth + 1;
            for (int i = 0; i < FBlock->columnCount(); ++i, ++p)
                bindValue(st, p, *FBlock, row, i);
            if (FBjbz)
                ++p;
            if (FMarks) {
                const qint64 zmid = FKey < 0 || FBlock->isNull(row, FKey) ? 0 : FBlock->integer(row, FKey);
                const auto at = std::lower_bound(FMarks->begin(), FMarks->end(), std::pair<qint64, qint64>(zmid, 0),
                                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                if (at != FMarks->end() && at->first == zmid) {
                    char* mark = FMarkText[std::size_t(j)].data();
                    const auto end = std::to_chars(mark, mark + kMarkSize, at->second).ptr;
                    st.statement.bindStaticUtf8(p, QByteArrayView(mark, end - mark));
                    st.boundNull[std::size_t(p)] = 0;
                } else {
                    bindNull(st, p);
                }
            }
        }
        st.statement.run();
    }

    static void bindNull(Insert& st, int p)
    {
        if (!st.boundNull[std::size_t(p)])
            st.statement.bind(p, nullptr);
        st.boundNull[std::size_t(p)] = 1;
    }

    void bindValue(Insert& st, int p, const AccessRowBlock& block, qsizetype row, int i)
    {
        const AccessValue::Kind kind = block.kind(row, i);
        if (kind == AccessValue::Kind::Null && i != FXmtz) {
            bindNull(st, p);
            return;
        }
        st.boundNull[std::size_t(p)] = 0;
        sqlite::Statement& insert = st.statement;
        switch (kind) {
        case AccessValue::Kind::Null:
            insert.bindStaticUtf8(p, QByteArrayView());
            break;
        case AccessValue::Kind::Integer:
        case AccessValue::Kind::Boolean:
            insert.bind(p, block.integer(row, i));
            break;
        case AccessValue::Kind::Double:
            insert.bind(p, block.number(row, i));
            break;
        case AccessValue::Kind::Text:
            insert.bindStaticUtf8(p, block.data(row, i));
            break;
        case AccessValue::Kind::Bytes:
            insert.bindStaticBlob(p, block.data(row, i));
            break;
        case AccessValue::Kind::DateTime: {
            const QString text = block.dateTime(row, i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (text.isNull())
                insert.bind(p, nullptr);
            else
                insert.bind(p, text);
            break;
        }
        }
    }

    static constexpr std::size_t kMarkSize = 24;
    std::optional<Insert> FSingle, FBatch;
    const Marks* FMarks;
    const bool FBjbz;
    int FWidth = 0;
    int FXmtz = -1, FKey = -1;
    const AccessRowBlock* FBlock = nullptr;
    std::vector<qsizetype> FPending;
    std::array<std::array<char, kMarkSize>, kBatch> FMarkText{};
};

// Reads the table's rows in blocks on a thread of its own while this one
// hands each row to take, through a short queue: reading and writing
// overlap as in a pipe. Only that thread touches the file until it is
// joined; a failure of take stops it before the error goes on. False: the
// file could not be read. With one processor the rows go in as they are
// read, on this thread: a reading thread would only take turns with it.
template <typename Take>
bool pipeRows(AccessFile& file, const QString& table, const QList<platform::access::ReadColumn>& columns,
              const char* key, const std::function<void(qint64)>& window, const Take& take)
{
    constexpr qsizetype kBlockRows = 256;
    if (QThread::idealThreadCount() < 2)
        return file.readBlocks(
            table, columns, key ? QString::fromLatin1(key) : QString(), kBlockRows,
            [&](AccessRowBlock& block) {
                for (qsizetype r = 0; r < block.rowCount(); ++r)
                    take(block, r);
            },
            window);
    common::BlockPipe<AccessRowBlock> pipe;
    bool ok = false;
    std::thread reader([&] {
        // Nothing may escape the thread: a failure is a file not read.
        try {
            ok = file.readBlocks(
                table, columns, key ? QString::fromLatin1(key) : QString(), kBlockRows,
                [&](AccessRowBlock& block) {
                    if (!pipe.hand(block))
                        throw std::runtime_error("stopped");   // ends the read; not a failure of the file
                },
                window);
        } catch (...) {
            ok = false;
        }
        pipe.close();
    });
    struct Join {
        common::BlockPipe<AccessRowBlock>& pipe;
        std::thread& thread;
        ~Join()
        {
            if (thread.joinable()) {
                pipe.stop();
                thread.join();
            }
        }
    } join{pipe, reader};
    AccessRowBlock block;
    while (pipe.take(block))
        for (qsizetype r = 0; r < block.rowCount(); ++r)
            take(block, r);
    reader.join();
    return ok;
}

// The table staged aside while this connection stages the bill: the
// contents, most rows of a file after the bill's.
constexpr int kAsideTable = 6;

} // namespace

// One table staged on a thread of its own, into the scratch database on a
// connection of its own (no journal, no syncing: the scratch goes with the
// staging), made as the project's table is made, so that the project's
// connection copies it in whole as SQLite copies a table of the same make:
// rows and index entries in order, without binding a value. The thread
// reads the file on a handle of its own. A failure is raised by finish();
// going out of scope stops the thread.
class AsideStaging {
public:
    AsideStaging(sqlite::Connection& db, const QString& scratchPath, const QString& filePath, int index)
        : m_table(kTables[index])
    {
        sqlite::Statement st = db.prepare(QStringLiteral("select sql from sqlite_master where tbl_name=? and sql is "
                                                         "not null order by type<>'table', rowid"));
        st.bind(1, QStringLiteral("Y_") + QString::fromLatin1(m_table.name));
        while (st.step())
            m_make << st.text(0);
        m_thread = std::thread([this, scratchPath, filePath] {
            try {
                run(scratchPath, filePath);
                // What this thread held goes back before the merge.
                platform::returnFreedMemory();
            } catch (const InterfaceFileError& e) {
                m_fileError = true;
                m_error = e.what();
            } catch (const std::exception& e) {
                m_error = e.what();
            } catch (...) {
                m_error = "the staging aside stopped";
            }
        });
    }
    ~AsideStaging()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    AsideStaging(const AsideStaging&) = delete;
    AsideStaging& operator=(const AsideStaging&) = delete;

    // Waits for the thread, calling wait (rows staged so far, rows of the
    // table) every 40 ms; the rows staged, or the thread's failure raised.
    qint64 finish(const std::function<void(qint64, qint64)>& wait)
    {
        while (!m_done.load()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_finished.wait_for(lock, std::chrono::milliseconds(40), [this] { return m_done.load(); });
            lock.unlock();
            if (wait && !m_done.load())
                wait(m_rows.load(), m_total.load());
        }
        m_thread.join();
        if (m_fileError)
            throw InterfaceFileError(m_error);
        if (!m_error.empty())
            throw std::runtime_error(m_error);
        return m_rows.load();
    }
    qint64 total() const { return m_total.load(); }

private:
    void run(const QString& scratchPath, const QString& filePath)
    {
        struct Done {
            AsideStaging& aside;
            ~Done()
            {
                std::lock_guard<std::mutex> lock(aside.m_mutex);
                aside.m_done.store(true);
                aside.m_finished.notify_all();
            }
        } done{*this};
        if (m_make.isEmpty())
            throw std::runtime_error("the staging table is missing");
        AccessFile file;
        if (!file.openMapped(filePath))
            throw InterfaceFileError(file.errorString().toStdString());
        const QString table = QString::fromLatin1(m_table.name);
        const auto columns = platform::access::readColumns(QString::fromLatin1(m_table.columns));
        const qint64 total = file.rowCount(table);
        if (total < 0)
            throw InterfaceFileError(file.errorString().toStdString());
        m_total.store(total);
        sqlite::Connection scratch(scratchPath, sqlite::Connection::OpenMode::ReadWrite,
                                   sqlite::Connection::Threading::OneThread);
        scratch.executeScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"));
        sqlite::merge::addRowGuidFunction(scratch);
        sqlite::Transaction tx(scratch, sqlite::Transaction::Mode::Immediate);
        scratch.execute(m_make.first());
        {
            StagedInsert insert(scratch, m_table, columns, nullptr);
            // Read on this thread: it keeps pace with the bill's staging so.
            const bool ok = file.readBlocks(table, columns, QString::fromLatin1(m_table.key), 256, [&](AccessRowBlock& block) {
                if (m_stop.load())
                    throw std::runtime_error("the staging aside was stopped");
                for (qsizetype r = 0; r < block.rowCount(); ++r)
                    insert.add(block, r);
                insert.endBlock();
                m_rows.fetch_add(block.rowCount());
            });
            if (!ok)
                throw InterfaceFileError(file.errorString().toStdString());
        }
        // The indexes once the rows are in, as the project's table has them.
        for (qsizetype i = 1; i < m_make.size(); ++i)
            scratch.execute(m_make[i]);
        tx.commit();
    }

    const StagedTable& m_table;
    QStringList m_make;   // the table's statement, then its indexes'
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::atomic<bool> m_done{false}, m_stop{false};
    std::atomic<qint64> m_rows{0}, m_total{0};
    bool m_fileError = false;
    std::string m_error;
};

void YdbStaging::copyAside(int index, AsideStaging& aside)
{
    const StagedTable& t = kTables[index];
    const QString table = QStringLiteral("Y_") + QString::fromLatin1(t.name);
    FProgress.pane1 = QString::fromUtf8(t.label);
    const qint64 rows = aside.finish([this](qint64 number, qint64 total) { breathe(false, number, total); });
    // The table keeps its indexes: emptied whole and filled in key order,
    // they are copied as they stand.
    FDb.execute(QStringLiteral("delete from ") + table);
    FDb.execute(QStringLiteral("insert into main.%1 select * from %2.%1").arg(table, scratchSchema));
    FProgress.pane2 = common::ProgressState::counter(int(rows), int(aside.total()));
}

void YdbStaging::stage(int index)
{
    if (index < 1)
        return;
    const StagedTable& t = kTables[index];
    const QString table = QString::fromLatin1(t.name);
    const auto columns = platform::access::readColumns(QString::fromLatin1(t.columns));
    const qint64 total = FFile.rowCount(table);
    if (total < 0)
        throw InterfaceFileError(FFile.errorString().toStdString());
    FProgress.pane1 = QString::fromUtf8(t.label);
    // The rows go in without index upkeep: the table's indexes are dropped
    // and made again, with their own statements, once the rows are in. A
    // rollback brings them back like the rows.
    const std::vector<QString> indexes = dropIndexes(FDb, QStringLiteral("Y_") + table);
    FDb.execute(QStringLiteral("delete from Y_") + table);

    // The norm rows' parent marks, worked out before the rows go in, so
    // they are written with them.
    const bool marking = parentMarks && table == QLatin1String("FBFXQD");
    const StagedInsert::Marks marks = marking ? billParentMarks() : StagedInsert::Marks{};
    if (marking)
        platform::returnFreedMemory();   // what the sorting held goes back
    StagedInsert insert(FDb, t, columns, marking ? &marks : nullptr);
    int number = 0;
    const bool ok = pipeRows(
        FFile, table, columns, t.key,
        [&](qint64 start) {
            if (window)
                window(table, start);
        },
        [&](const AccessRowBlock& block, qsizetype row) {
            ++number;
            insert.add(block, row);
            if (row + 1 == block.rowCount())
                insert.endBlock();
            if (number % 64 == 0 || number == total)
                breathe(number == total, number, total);
        });
    if (!ok)
        throw InterfaceFileError(FFile.errorString().toStdString());
    FProgress.pane2 = common::ProgressState::counter(number, int(total));
    for (const QString& index : indexes)
        FDb.execute(index);
}

void YdbStaging::stageTables()
{
    // With a scratch, the contents go in beside the bill.
    std::optional<AsideStaging> aside;
    if (!scratchSchema.isEmpty())
        aside.emplace(FDb, scratchPath, FFile.fileName(), kAsideTable);
    for (int i = 1; i <= kStagedTables; ++i) {
        if (aside && i == kAsideTable)
            copyAside(i, *aside);
        else
            stage(i);
        platform::returnFreedMemory();
        FProgress.bar1.position = i + 1;
        FProgress.bar1.text = common::ProgressState::counter(i + 1, FSteps);
        breathe(true);
    }
}

// ---------------------------------------------------------------- policy

namespace {

const char* const kUnitNumbers[] = {
    "ZYZJ", "JJZB", "QFLB", "QDJSGZ", "QDRGF", "QDCLF", "QDJXF", "QDGLF", "QDLR", "QDGF", "QDSJ", "FBFXQD",
    "CSXMQD", "JSCSHJ", "ZZCSHJ", "QTXMQD", "JGCLF", "ZHGR", "DEGR", "FXGR", "RGCJ", "CLCJ", "JXCJ", "DEZJF",
    "DERGF", "DECLF", "DEJXF", "DEGLF", "DELR", "CSRGF", "CSCLF", "CSJXF", "CSGLF", "CSLR", "CSZHGR", "CSDEGR",
    "CSFXGR", "SPHNTL", "BSHNTL", "WJJC", "SBF", "ZLJEHJ", "CLZGJHJ", "ZYZGJHJ", "JRGHJ", "ZCBFWFHJ", "AQWMFHJ"};

QString unitUpdate()
{
    QStringList sets;
    for (const char* c : kUnitNumbers)
        sets << QStringLiteral("%1=:%1").arg(QLatin1String(c));
    return QStringLiteral("update ZYXX set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ZYID=:ZYID");
}

// The project side of a bracket-free name.
#define BRACKET_FREE(col)                                                                                          \
    "trim(replace(replace(replace(replace(replace(" col ",'(',''),')',''),'（',''),'）',''),' ',''))"

const char* const kFeeByMark = "update ZYFYB set JE=:JE where ZYID=:ZYID and BZ=:BZ";
const char* const kFeeByName =
    "update ZYFYB set JE=:JE where ZYID=:ZYID and (trim(FYMC)=trim(:FYMC) or trim(FYMC)=trim(:FYMC2))";

const char* const kMeasureByCode = "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE where ZYID=:ZYID and FYLB=:FYLB and BZ=:BZ";
const char* const kMeasureLookup =
    "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and " BRACKET_FREE("mc") "=trim(:MC) limit 2";
const char* const kMeasureUpdate =
    "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE where ZYID=:ZYID and FYLB=:FYLB and " BRACKET_FREE("mc") "=trim(:MC)";
// An added row keeps the file's key where the project has no row of it, so
// a row of the project's own that comes back is found again by it.
#define FILE_KEY(table) "(select case when exists(select 1 from ZT_" table " where ID=:ID) then null else :ID end)"
const char* const kDetailInsert = "INSERT INTO ZYFYMXB (ID,GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ) VALUES "
                                  "(" FILE_KEY("ZYFYMXB") ",:GUID,:ZYID,:XH,:FYLB,:FYBM,:MC,:DW,:SL,:DJ,:JE,:BZ,:BJBZ)";
const char* const kEitherName =
    "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and (MC=:MC or MC=:MC2) limit 2";
const char* const kEitherNameUpdate =
    "update ZYFYMXB set JE=:JE,BZ=:BZ where ZYID=:ZYID and FYLB=:FYLB and (MC=:MC or MC=:MC2)";
const char* const kStoredName = "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and MC=:MC limit 2";
const char* const kStoredNameUpdate =
    "update ZYFYMXB set JE=:JE,BZ=:BZ where ZYID=:ZYID and FYLB=:FYLB and MC=:MC";
const char* const kEitherTrimmed = "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and "
                                   "(trim(MC)=trim(:MC) or trim(MC)=trim(:MC2)) limit 2";
// After the estimates' assignments (?1 to ?3).
const char* const kMaterialWhere = " where ZYID=?4 and FYLB=?5 and FYBM=?6 and (MC=?7 or MC=?8)";
const char* const kTrimmedName =
    "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and trim(MC)=trim(:MC) limit 2";
const char* const kSpecialtyWhere = " where ZYID=?4 and FYLB=?5 and trim(MC)=trim(?6)";
const char* const kTrimmedNameUpdate =
    "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE,BZ=:BZ where ZYID=:ZYID and FYLB=:FYLB and trim(MC)=trim(:MC)";
// The pattern comes only from the constant fee names.
const char* const kFeeNameLike = "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE,BZ=:BZ where ZYID=:ZYID and FYLB=:FYLB "
                                 "and trim(MC) like '%'||:NAME||'%'";
const char* const kCodeNameUnit =
    "select 1 from ZYFYMXB where ZYID=:ZYID and FYLB=:FYLB and FYBM=:FYBM and MC=:MC and DW=:DW limit 2";
const char* const kCodeNameUnitUpdate = "update ZYFYMXB set SL=:SL,DJ=:DJ,JE=:JE,BZ=:BZ where ZYID=:ZYID and "
                                        "FYLB=:FYLB and FYBM=:FYBM and MC=:MC and DW=:DW";

const char* const kMaterialLookup =
    "select 1 from CJHZB where ZYID=:ZYID and ifnull(CJBH,'')=ifnull(:CJBH,'') and ifnull(CJMC,'')=ifnull(:CJMC,'') "
    "and ifnull(GG,'')=ifnull(:GG,'') and ifnull(DW,'')=ifnull(:DW,'') and zycl=1 limit 2";
const char* const kMaterialMark =
    "update CJHZB set BJBZ=:BJBZ,GUID=:GUID where ZYID=:ZYID and ifnull(CJBH,'')=ifnull(:CJBH,'') and "
    "ifnull(CJMC,'')=ifnull(:CJMC,'') and ifnull(GG,'')=ifnull(:GG,'') and ifnull(DW,'')=ifnull(:DW,'') ";
const char* const kMaterialInsert =
    "insert into CJHZB( GUID, ZYID, XH, CJBH, CJMC, GG, HL, DW, YSJ, SCJ, CJLB, PBLB, SPLB, JGBJ, BZ, ZGBJ, ZYCL, "
    "BJBZ) values(:GUID,:ZYID,:XH,:CJBH,:CJMC,:GG,:HL,:DW,:YSJ,:SCJ,:CJLB,:PBLB,:SPLB,:JGBJ,:BZ,:ZGBJ,:ZYCL,:BJBZ)";

const char* const kOtherLookup = "select 1 from QTXMQD where ZYID=:ZYID and FYLB=:FYLB and " BRACKET_FREE(
    "XMMC") "=trim(:XMMC) limit 2";
const char* const kOtherUpdate = "update QTXMQD set JLDW=:JLDW,JSS=:JSS,SL=:SL,ZHDJ=:ZHDJ,HJ=:HJ where ZYID=:ZYID "
                                 "and " BRACKET_FREE("XMMC") "=trim(:XMMC) and FYLB=:FYLB";
const char* const kOtherInsert = "insert into QTXMQD(ID, GUID, ZYID, XH, XMMC, JLDW, JSS, SL, ZHDJ, HJ, FYLB, BJ, BJBZ) "
                                 "values(" FILE_KEY("QTXMQD") ",:GUID,:ZYID,:XH,:XMMC,:JLDW,:JSS,:SL,:ZHDJ,:HJ,:FYLB,:BJ,"
                                 ":BJBZ)";
#undef FILE_KEY

const char* const kMeasureCodes[] = {"QDAWF", "AQSCF",  "WMSGCSF", "YCWRFZZJF", "YJSGF", "ECBY",
                                     "DYSGF", "LSBHSS", "SBBHF",   "QTCSF",     "QT_21"};

#undef BRACKET_FREE

QString sql(const char* text)
{
    return QString::fromUtf8(text);
}

QString materialUpdate()
{
    return QStringLiteral("update ZYFYMXB set ") + sqlite::merge::materialEstimateSet() + sql(kMaterialWhere);
}

QString specialtyUpdate()
{
    return QStringLiteral("update ZYFYMXB set ") + sqlite::merge::specialtyEstimateSet() + sql(kSpecialtyWhere);
}

// A fee detail's JE read as a number, 0 when it is none.
double amountOf(const QVariant& v)
{
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

} // namespace

QStringList YdbMergePolicy::perRowStatements()
{
    QStringList out{unitUpdate(), materialUpdate(), specialtyUpdate()};
    for (const char* s :
         {kFeeByMark, kFeeByName, kMeasureByCode, kMeasureLookup, kMeasureUpdate, kDetailInsert, kEitherName,
          kEitherNameUpdate, kStoredName, kStoredNameUpdate, kEitherTrimmed, kTrimmedName, kTrimmedNameUpdate, kFeeNameLike, kCodeNameUnit, kCodeNameUnitUpdate, kMaterialLookup,
          kMaterialMark, kMaterialInsert, kOtherLookup, kOtherUpdate, kOtherInsert})
        out << sql(s);
    return out;
}

QStringList YdbMergePolicy::carriedColumns(const QString& table) const
{
    QStringList out;
    for (const StagedTable& t : kTables)
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            for (const auto& c : platform::access::readColumns(QString::fromLatin1(t.columns)))
                out << c.name;
    if (table.compare(QLatin1String("FBFXQD"), Qt::CaseInsensitive) == 0)
        out << QStringLiteral("BZ3");
    return out;
}

void YdbMergePolicy::unitRow(InterfaceMerge& merge, const StagedRow& staged, qint64 unit)
{
    QVariantList values;
    for (const char* c : kUnitNumbers)
        values << staged.value(c);
    values << unit;
    merge.execute(unitUpdate(), values);
}

void YdbMergePolicy::feeSummaryByName(InterfaceMerge& merge, const StagedRow& fee, qint64 unit)
{
    const QString name = fee.text("FYMC").trimmed();
    const QVariant je = fee.value("JE");
    const auto byMark = [&](const char* mark) {
        merge.execute(sql(kFeeByMark), {je, unit, QString::fromLatin1(mark)});
    };
    // The piece of the fee code after the name's first "." decides whether
    // a work-injury row is the accident insurance.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString piece = fee.text("FYBM").trimmed().mid(dot < 0 ? 0 : dot + 1, 10);
    if ((name.contains(QStringLiteral("工伤保险")) && !piece.contains(QLatin1Char('.')))
        || (name.contains(QStringLiteral("意外")) && name.contains(QStringLiteral("保险"))))
        byMark("YWSHBX");
    else if (name.contains(QStringLiteral("工程排污")))
        byMark("GCPWF");
    else if (name.contains(QStringLiteral("社会保险")) || name.contains(QStringLiteral("社会保障"))
             || name.contains(QStringLiteral("定额规费")))
        byMark("SHBZF");
    else if (name.contains(QStringLiteral("住房公积金")))
        byMark("ZFGJJ");
    else if (name.contains(QStringLiteral("养老保险费")))
        byMark("YLBXF");
    else if (!name.isEmpty())
        feeByPlainName(merge, fee, unit);
}

void YdbMergePolicy::feeByPlainName(InterfaceMerge& merge, const StagedRow& fee, qint64 unit)
{
    merge.updateFeeByName(fee, unit);
}

void YdbMergePolicy::feeDetail(InterfaceMerge& merge, const StagedRow& d, qint64 unit)
{
    const int kind = d.integer("FYLB");
    const QString name = d.text("MC");
    const QString half = velCommon::ToHalfWidth(name);
    const QVariant sl = d.value("SL"), dj = d.value("DJ"), je = d.value("JE"), bz = d.value("BZ"),
                   code = d.value("FYBM"), dw = d.value("DW");
    const auto byTrimmedName = [&] { return merge.exactlyOne(sql(kTrimmedName), {unit, kind, name}); };
    switch (kind) {
    case 21: {
        if (amountOf(je) <= 0)
            return;
        const QString marker = d.text("BZ").trimmed();
        for (const char* c : kMeasureCodes)
            if (marker == QLatin1String(c)) {
                merge.execute(sql(kMeasureByCode), {sl, dj, je, unit, kind, bz});
                return;
            }
        const QString free = bracketFree(name);
        if (merge.exactlyOne(sql(kMeasureLookup), {unit, kind, free}))
            merge.execute(sql(kMeasureUpdate), {sl, dj, je, unit, kind, velCommon::ToHalfWidth(free)});
        else
            merge.execute(sql(kDetailInsert), {d.value("ID"), velCommon::NewRowGuidStr(), unit, d.value("XH"), 21, code,
                                               name, dw, sl, dj, je, bz, 0});
        return;
    }
    case 31:
        if (merge.exactlyOne(sql(kEitherName), {unit, kind, half, name}))
            merge.execute(sql(kEitherNameUpdate), {je, bz, unit, kind, half, name});
        else if (merge.exactlyOne(sql(kStoredName), {unit, kind, name}))
            merge.execute(sql(kStoredNameUpdate), {je, bz, unit, kind, name});
        return;
    case 321:
        if (merge.exactlyOne(sql(kEitherTrimmed), {unit, kind, half, name}))
            merge.execute(materialUpdate(), {dj, bz, je, unit, kind, code, half, name});
        return;
    case 322:
        if (byTrimmedName())
            merge.execute(specialtyUpdate(), {sl, dj, je, unit, kind, name});
        return;
    case 331:
    case 332:
    case 333:
        if (!name.isEmpty() && byTrimmedName())
            merge.execute(sql(kTrimmedNameUpdate), {sl, dj, je, bz, unit, kind, name});
        return;
    case 34:
        if (byTrimmedName())
            merge.execute(sql(kTrimmedNameUpdate), {sl, dj, je, bz, unit, kind, name});
        return;
    case 41: {
        if (amountOf(je) <= 0)
            return;
        if (byTrimmedName()) {
            merge.execute(sql(kTrimmedNameUpdate), {sl, dj, je, bz, unit, kind, name});
            return;
        }
        const QString n = name.trimmed();
        const QString fee = sqlite::merge::feeNamePiece(n);
        if (!fee.isEmpty())
            merge.execute(sql(kFeeNameLike), {sl, dj, je, bz, unit, kind, fee});
        return;
    }
    default:
        if (merge.exactlyOne(sql(kCodeNameUnit), {unit, kind, code, name, dw}))
            merge.execute(sql(kCodeNameUnitUpdate), {sl, dj, je, bz, unit, kind, code, name, dw});
    }
}

void YdbMergePolicy::resourceSummary(InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    // The tender's main materials, the rows the loop below walks.
    const int total = merge.count(QStringLiteral("select count(*) RECCOUNT from M_CJHZB where zycl=1"));
    merge.progress().caption(QStringLiteral("主要材料:"));
    // The project table has more columns than these; they are named.
    merge.refill(QStringLiteral("CJHZB"),
                 QStringLiteral("ID,ZYID,XH,CJBH,CJMC,GG,HL,DW,YSJ,SCJ,CJLB,PBLB,SPLB,JGBJ,BZ,ZGBJ,GUID,ZYCL,BJBZ,BZ1,"
                                "BZ2,BZ3,BZ4,BZ5,BZ6,BZ7"),
                 QStringLiteral("SELECT A.ID,B.ID ZYID,A.XH,A.CJBH,A.CJMC,A.GG,A.HL,A.DW,A.YSJ,A.SCJ,A.CJLB,A.PBLB,"
                                "A.SPLB,A.JGBJ,A.BZ,A.ZGBJ,A.GUID,A.ZYCL,A.BJBZ,A.BZ1,A.BZ2,A.BZ3,A.BZ4,A.BZ5,A.BZ6,"
                                "A.BZ7 FROM Y_CJHZB A, MLDY B WHERE A.ZYID=B.DYID and B.LB=3"),
                 QString(), QStringLiteral("SELECT A.ID FROM Y_CJHZB A, MLDY B WHERE A.ZYID=B.DYID and B.LB=3"));
    sqlite::Statement lookup = db.prepare(sql(kMaterialLookup));
    sqlite::Statement mark = db.prepare(sql(kMaterialMark));
    sqlite::Statement insert = db.prepare(sql(kMaterialInsert));
    sqlite::merge::forEachRow(db, QStringLiteral("select * from M_CJHZB where zycl=1"), {}, [&](const StagedRow& m, int n) {
        merge.progress().row(n, total, true);
        const QVariantList key{m.value("ZYID"), m.value("CJBH"), m.value("CJMC"), m.value("GG"), m.value("DW")};
        lookup.reset();
        lookup.bindAll(key);
        const bool one = lookup.step() && !lookup.step();
        if (one) {
            mark.reset();
            mark.bindAll(QVariantList{m.value("BJBZ"), m.value("GUID")} + key);
            mark.run();
            return;
        }
        insert.reset();
        insert.bindAll({velCommon::NewRowGuidStr(), m.value("ZYID"), m.value("XH"), m.value("CJBH"),
                        m.value("CJMC"), m.value("GG"), m.value("HL"), m.value("DW"), m.value("YSJ"),
                        m.value("SCJ"), m.value("CJLB"), m.value("PBLB"), m.value("SPLB"), m.value("JGBJ"),
                        m.value("BZ"), m.value("ZGBJ"), m.value("ZYCL"), m.value("BJBZ")});
        insert.run();
    });
}

void YdbMergePolicy::otherItems(InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    const int total = merge.count(QStringLiteral("select count(*) RECCOUNT from Y_QTXMQD where BJ not in (2,3,4)"));
    merge.progress().caption(QStringLiteral("其他项目清单:"));
    db.execute(QStringLiteral("delete from QTXMQD where BJBZ is null or BJBZ=0"));
    // Read first: the loop writes the project table, not the staging.
    sqlite::merge::forEachRow(
        db,
        QStringLiteral("select A.*,ML.ID DYZYID from Y_QTXMQD A,MLDY ML where bj not in (2,3,4) and "
                       "A.ZYID=ML.DYID and ML.LB=3 "),
        {}, [&](const StagedRow& q, int n) {
            merge.progress().row(n, total, true);
            const QVariant unit = q.value("DYZYID"), kind = q.value("FYLB");
            const QString free = bracketFree(q.text("XMMC"));
            if (merge.exactlyOne(sql(kOtherLookup), {unit, kind, free}))
                merge.execute(sql(kOtherUpdate), {q.value("JLDW"), q.value("JSS"), q.value("SL"), q.value("ZHDJ"),
                                                  q.value("HJ"), unit, free, kind});
            else
                merge.execute(sql(kOtherInsert), {q.value("ID"), velCommon::NewRowGuidStr(), unit, q.value("XH"),
                                                  q.value("XMMC"),
                                                  q.value("JLDW"), q.value("JSS"), q.value("SL"), q.value("ZHDJ"),
                                                  q.value("HJ"), kind, q.value("BJ"), 0});
        });
}

// ---------------------------------------------------------------- the import

YdbImport::YdbImport(sqlite::Connection& db, platform::Prompter& prompter, sqlite::merge::MergeProgress& progress)
    : FDb(db), FPrompter(prompter), FProgress(progress)
{
}

YdbOutcome YdbImport::run(const QString& workDir, const QString& previousKept)
{
    if (!FDb.isOpen())
        return {};
    const QString file = FPrompter.chooseOpenFile(QString(), QString(), filter);
    if (file.isEmpty())
        return {};
    return runFile(file, workDir, previousKept);
}

namespace {

// The kept copy's flush to disk, on a thread of its own while the file is
// staged.
class KeptFlush {
public:
    explicit KeptFlush(platform::ReplaceGuard& kept) : m_thread([this, &kept] { m_ok = kept.flush(); }) {}
    ~KeptFlush() { wait(); }
    bool wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_ok;
    }

private:
    bool m_ok = false;
    std::thread m_thread;
};

// The scratch database of the staging aside (YdbStaging::scratchSchema):
// a file of the temporary folder, attached before the staging's transaction
// (no transaction attaches) and detached and removed once that is over,
// before the import's own. None with one or two processors, or when the
// staging belongs to the import's transaction.
class YdbScratch {
public:
    static constexpr const char* kSchema = "ydb_scratch";

    YdbScratch(sqlite::Connection& db, bool wanted) : m_db(db)
    {
        if (!wanted || QThread::idealThreadCount() < 3)
            return;
        m_file.setFileTemplate(platform::tempDir() + QStringLiteral("ydb-staging-XXXXXX.sdb"));
        if (!m_file.open())
            return;
        m_file.close();
        try {
            db.attach(m_file.fileName(), QString::fromLatin1(kSchema));
            m_attached = true;
        } catch (const std::exception& e) {
            LogInfo(QStringLiteral("ydb import scratch: ") + QString::fromUtf8(e.what()));
        }
    }
    ~YdbScratch() { detach(); }
    YdbScratch(const YdbScratch&) = delete;
    YdbScratch& operator=(const YdbScratch&) = delete;

    bool attached() const { return m_attached; }
    QString path() const { return m_file.fileName(); }
    void detach()
    {
        if (!m_attached)
            return;
        m_attached = false;
        try {
            m_db.detach(QString::fromLatin1(kSchema));
        } catch (const std::exception& e) {
            LogInfo(QStringLiteral("ydb import scratch: ") + QString::fromUtf8(e.what()));
        }
    }

private:
    sqlite::Connection& m_db;
    QTemporaryFile m_file;
    bool m_attached = false;
};

// A setting of the connection for the import, its own value back
// afterwards.
class Setting {
public:
    Setting(sqlite::Connection& db, const QString& name, const QString& value)
        : m_db(db), m_pragma(name), m_before(db.scalar(QStringLiteral("PRAGMA ") + name))
    {
        m_db.execute(QStringLiteral("PRAGMA %1=%2").arg(name, value));
    }
    ~Setting()
    {
        try {
            m_db.execute(QStringLiteral("PRAGMA %1=%2").arg(m_pragma).arg(m_before.toLongLong()));
        } catch (const std::exception&) {
        }
    }

private:
    sqlite::Connection& m_db;
    QString m_pragma;
    QVariant m_before;
};

// The connection as the import sets it. Last of all, with the connection's
// own settings back: what the import held goes back to the system before
// the project is shown again.
struct ImportSettings {
    struct ReturnMemory {
        ~ReturnMemory() { platform::returnFreedMemory(); }
    } returnMemory;
    // Hundreds of thousands of rows in one transaction: a page cache of
    // 16 MB keeps SQLite from spilling pages to the file at every turn; a
    // larger one only holds more of the file at once (measured: no faster,
    // a hundred megabytes more).
    Setting cacheSize;
    // The staging and the reset empty tables of hundreds of thousands of
    // rows that are filled again at once: their freed pages are not
    // overwritten with zeros one by one (the library's default here), only
    // where a page is written anyway.
    Setting secureDelete;
    // The staging's and the merge's journals hold a hundred megabytes each:
    // kept between the two (a zeroed header ends a transaction as surely as
    // a removed file), the second writes over the first's blocks, and the
    // file goes once, when the project's own mode is back.
    struct PersistentJournal {
        explicit PersistentJournal(sqlite::Connection& db) : m_db(db)
        {
            // Only over the default mode; a mode that cannot change stays.
            try {
                m_on = db.scalar(QStringLiteral("PRAGMA main.journal_mode")).toString().compare(
                           QLatin1String("delete"), Qt::CaseInsensitive) == 0
                    && db.scalar(QStringLiteral("PRAGMA main.journal_mode=PERSIST")).toString().compare(
                           QLatin1String("persist"), Qt::CaseInsensitive) == 0;
            } catch (const std::exception& e) {
                LogInfo(QStringLiteral("ydb import journal: ") + QString::fromUtf8(e.what()));
            }
        }
        ~PersistentJournal()
        {
            if (!m_on)
                return;
            try {
                m_db.scalar(QStringLiteral("PRAGMA main.journal_mode=DELETE"));
            } catch (const std::exception&) {
            }
        }
        sqlite::Connection& m_db;
        bool m_on = false;
    } journal;
    explicit ImportSettings(sqlite::Connection& db)
        : cacheSize(db, QStringLiteral("cache_size"), QStringLiteral("-16384")),
          secureDelete(db, QStringLiteral("secure_delete"), QStringLiteral("FAST")), journal(db)
    {
    }
};

} // namespace

YdbOutcome YdbImport::runFile(const QString& file, const QString& workDir, const QString& previousKept)
{
    YdbOutcome outcome;
    if (!FDb.isOpen())
        return outcome;

    // The new copy takes a new name; the previous one stays until the merge
    // is committed. Every way out but success removes the new copy.
    KeptCopy kept(workDir, copyName ? copyName() : ClientHelpers::NewGuidStr2() + QStringLiteral(".YDB"), previousKept,
                  [this] { FProgress.hide(); });
    // The copy is made by the kernel and read whole into memory at once;
    // its flush to disk runs on a thread of their own while the file is
    // staged. Only once the staging has read the file and closed it does
    // the copy take its kept name, before the staging is committed: read,
    // then keep.
    platform::ReplaceGuard keptFile(kept.path());
    AccessFile conYDB;
    if (!openCopy(file, keptFile, conYDB))
        return outcome;
    KeptFlush flush(keptFile);
    if (pump)
        pump();

    // Set before the import's one transaction begins and put back after it
    // ends: a journal mode is not changed inside a transaction that wrote.
    const ImportSettings settings(FDb);
    // When the staging belongs to the import's one transaction, the steps'
    // own transactions below are its savepoints; any way out but success
    // rolls it all back.
    std::optional<sqlite::Transaction> whole;
    if (stagingInImport && !begin(whole))
        return outcome;
    QElapsedTimer clock;
    clock.start();
    std::optional<sqlite::merge::StagedBill> bill;
    const auto keepCopy = [&] {
        conYDB.close();
        if (!flush.wait() || !keptFile.commit())
            throw InterfaceFileError("the kept copy: " + keptFile.error());
    };
    bool stagedOk = false;
    {
        YdbScratch scratch(FDb, !stagingInImport);
        stagedOk = stageFile(conYDB, keepCopy, bill, scratch.attached() ? scratch.path() : QString());
    }
    if (!stagedOk)
        return outcome;
    conYDB.close();
    const qint64 staged = clock.elapsed();
    if (!mergeStaged(std::move(bill), whole, clock, staged))
        return outcome;

    outcome.imported = true;
    outcome.keptName = kept.keep();
    return outcome;
}

bool YdbImport::openCopy(const QString& file, platform::ReplaceGuard& keptFile, AccessFile& conYDB)
{
    QString error;
    if (keptFile.isOpen() && platform::copyFileInto(file, keptFile.tempFile(), &error)
        && conYDB.openMapped(keptFile.tempFile()))
        return true;
    if (!keptFile.isOpen())
        error = keptFile.errorString();
    LogInfo(QStringLiteral("ydb import connect: ") + (error.isEmpty() ? conYDB.errorString() : error));
    FPrompter.message(QString::fromUtf8(kYdbConnectFailedText), kHint);
    return false;
}

bool YdbImport::begin(std::optional<sqlite::Transaction>& whole)
{
    try {
        whole.emplace(FDb, sqlite::Transaction::Mode::Immediate);
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("ydb import begin: ") + QString::fromUtf8(e.what()));
        fail(failureText(e));
        return false;
    }
}

void YdbImport::fail(const QString& message)
{
    FProgress.hide();
    FPrompter.message(message, kHint);
}

bool YdbImport::stageFile(AccessFile& conYDB, const std::function<void()>& keepCopy,
                          std::optional<sqlite::merge::StagedBill>& bill, const QString& scratch)
{
    try {
        // With a scratch attached the transaction takes the project alone
        // at its first write: begun at once, it would hold the scratch too,
        // which the thread staging aside writes.
        sqlite::Transaction staging(FDb, scratch.isEmpty() ? sqlite::Transaction::Mode::Immediate
                                                           : sqlite::Transaction::Mode::Deferred);
        YdbStaging stager(FDb, conYDB, FProgress, stagingSteps);
        stager.pump = pump;
        if (!scratch.isEmpty()) {
            stager.scratchSchema = QString::fromLatin1(YdbScratch::kSchema);
            stager.scratchPath = scratch;
        }
        // The own rules' first bill pass is the one the staging knows.
        stager.parentMarks = policy == nullptr;
        if (!stager.stageSection()) {
            staging.rollback();
            fail(QString::fromUtf8(kYdbSectionText));
            return false;
        }
        if (sectionCheck) {
            const QString refusal = sectionCheck(FDb);
            if (!refusal.isEmpty()) {
                staging.rollback();
                fail(refusal);
                return false;
            }
        }
        showStaging();
        stager.stageTables();
        bill = stager.takeBill();
        keepCopy();
        staging.commit();
        return true;
    } catch (const InterfaceFileError& e) {
        // A file the reader cannot read is one it cannot connect to.
        LogInfo(QStringLiteral("ydb import read: ") + QString::fromUtf8(e.what()));
        fail(QString::fromUtf8(kYdbConnectFailedText));
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("ydb import staging: ") + QString::fromUtf8(e.what()));
        fail(failureText(e));
    } catch (...) {
        fail(QString::fromUtf8(kYdbFailedText));
    }
    return false;
}

void YdbImport::showStaging()
{
    FProgress.line1 = QStringLiteral("正在导入数据，请稍等...");
    FProgress.line1Visible = true;
    FProgress.line2 = QStringLiteral(" ");
    FProgress.line2Visible = false;
    FProgress.bar1 = {true, stagingSteps, 1, common::ProgressState::counter(1, stagingSteps)};
    FProgress.bar2.visible = false;
    FProgress.pane1.clear();
    FProgress.pane2.clear();
    FProgress.show();
    if (pump)
        pump();
}

void YdbImport::resetFromSnapshot()
{
    if (beforeReset)
        beforeReset(FDb);
    // The rows as they stand are set aside: the merge gives the rows that
    // come back their own values of what the file does not carry.
    sqlite::merge::keepRowsBefore(FDb, {QStringLiteral("BDXX"), QStringLiteral("XMXX"), QStringLiteral("ZYXX"),
                                        QStringLiteral("ZYFYB"), QStringLiteral("ZYFYMXB"), QStringLiteral("QTXMQD")});
    // On the working tables the views stand for: no trigger per row. The
    // bill rows, their contents and details, the resource summary, other
    // information and item features are left as they are: the merge fills
    // those tables again from the staging (and the snapshot) before
    // anything reads them, each row that comes back under its key keeping
    // what the file does not carry.
    FDb.executeScript(QStringLiteral(
        "DELETE FROM ZT_BDXX; DELETE FROM ZT_XMXX; DELETE FROM ZT_ZYXX; DELETE FROM ZT_ZYFYB; DELETE FROM ZT_ZYFYMXB; "
        "DELETE FROM ZT_QTXMQD;"
        "INSERT INTO ZT_BDXX SELECT * FROM M_BDXX WHERE (BDMC is not null and BDMC<>'');"
        "INSERT INTO ZT_XMXX SELECT * FROM M_XMXX;"
        "INSERT INTO ZT_ZYXX SELECT A.* FROM M_ZYXX A, ZT_XMXX B WHERE A.XMID=B.XMID;"
        "INSERT INTO ZT_ZYFYB SELECT * FROM M_ZYFYB;"
        "INSERT INTO ZT_ZYFYMXB SELECT * FROM M_ZYFYMXB ;"
        "update ZT_ZYFYMXB set JE=0;"
        "INSERT INTO ZT_QTXMQD SELECT A.* FROM M_QTXMQD A ;"));
}

bool YdbImport::mergeStaged(std::optional<sqlite::merge::StagedBill> bill, std::optional<sqlite::Transaction>& whole,
                            const QElapsedTimer& clock, qint64 staged)
{
    YdbMergePolicy ownPolicy;
    // From the reset to the end of the merge one transaction: a cancelled
    // or refused mapping or a failed merge leaves the project's tables as
    // they were. The dialog works inside it.
    MappedMerge merge(FDb, FPrompter, FProgress, policy ? *policy : ownPolicy, "ydb", kYdbFailedText);
    merge.pump = pump;
    merge.showMapping = showMapping;
    merge.autoMap = autoMap;
    merge.mergeFault = mergeFault;
    merge.beforeMapping = [this] { resetFromSnapshot(); };
    merge.sectionRequired = true;
    qint64 mapped = 0;
    merge.mapped = [&] { mapped = clock.elapsed(); };
    // The staging sorted the bill as the merge walks it.
    merge.stagedBill = std::move(bill);
    bill.reset();
    merge.committed = [&] {
        if (whole)
            whole->commit();
        LogInfo(QStringLiteral("ydb import: staged in %1 ms, reset and mapping %2 ms, merged in %3 ms")
                    .arg(staged)
                    .arg(mapped - staged)
                    .arg(clock.elapsed() - mapped));
    };
    return merge.run();
}

} // namespace cost::interchange
