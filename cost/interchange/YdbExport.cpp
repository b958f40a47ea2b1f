#include "cost/interchange/YdbExport.h"
#include "common/ErrorText.h"

#include "common/ClientHelpers.h"
#include "common/BlockPipe.h"
#include "common/ProgressState.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/RowScan.h"
#include "common/sqlite/Statement.h"
#include "cost/model/StandardImport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "platform/access/AccessFileWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cost::interchange {

using platform::access::AccessFileWriter;
using platform::access::AccessRowEncoder;
using platform::access::AccessValue;
using platform::access::ReadColumn;
using platform::access::ReadKind;

namespace {

const QString kHint = QStringLiteral("提示");

struct ExportedTable {
    const char* name;
    const char* label;
    const char* columns;
    const char* pageKey;   // read in pages ordered by it; nullptr: whole
    const char* count;     // the row total shown
    bool step = true;      // a step of the bar of its own
};

const ExportedTable kTables[] = {
    {"BDXX", "", "ID I, BDMC T, ZBR T, ZBDL T, ZBDLID T, TBR T, TBFR T, TBRID T, BZRQ D, XMZJ N, ZBDW T, ZBSL N, "
                 "BBH T, RJID T, RJBB T, BZ T",
     nullptr, "select count(*) RECCOUNT from BDXX "},
    {"XMXX", "单项工程:", "XH I, XMID I, XMMC T, XMZJ N, ZBDW T, ZBSL N, BZ T", nullptr,
     "select count(*) RECCOUNT from XMXX "},
    {"ZYXX", "单位工程:",
     "XH T, XMID I, ZYID I, ZYMC T, ZYDM T, BZSM T, ZYZJ N, ZBDW T, ZBSL N, JJZB N, DEMC T, QFLB T, QDJSGZ T, "
     "QDRGF N, QDCLF N, QDJXF N, QDGLF N, QDLR N, QDGF N, QDSJ N, FBFXQD N, CSXMQD N, JSCSHJ N, ZZCSHJ N, "
     "QTXMQD N, JGCLF N, ZHGR N, DEGR N, FXGR N, RGCJ N, CLCJ N, JXCJ N, DEZJF N, DERGF N, DECLF N, DEJXF N, "
     "DEGLF N, DELR N, CSRGF N, CSCLF N, CSJXF N, CSGLF N, CSLR N, CSZHGR N, CSDEGR N, CSFXGR N, SPHNTL N, "
     "BSHNTL N, WJJC N, SBF N, ZLJEHJ N, CLZGJHJ N, ZYZGJHJ N, JRGHJ N, ZCBFWFHJ N, AQWMFHJ N",
     nullptr, "select count(*) RECCOUNT from ZYXX "},
    {"ZYFYB", "单位工程信息汇总:", "ID I, XH T, ZYID I, FYLB I, FYBM T, FYMC T, JFJS T, JFXS N, JE N, ZMID I, BZ T",
     nullptr, "select count(*) RECCOUNT from ZYFYB "},
    {"ZYFYMXB", "单位工程费用明细:", "ID I, XH T, ZYID I, FYLB I, FYBM T, MC T, DW T, SL N, DJ N, JE N, BZ M", nullptr,
     "select count(*) RECCOUNT from ZYFYMXB "},
    {"FBFXQD", "分部分项清单:",
     "ZMID I, ZYID I, XH T, SJLB I, XMBM T, DEBH T, XMMC T, JLDW T, GCSL N, JSGZ T, QDZHDJ N, DEZHDJ N, HJ N, "
     "QDRGF N, QDCLF N, QDJXF N, QDGLF N, QDLR N, DERGF N, DECLF N, DEJXF N, DEGLF N, DELR N, RGC N, CLC N, "
     "JXC N, ZHGR N, WJJC N, SBF N, HSS T, BZ T, XMTZ M, ZGJ N",
     "ZMID", "select count(*) RECCOUNT from FBFXQD"},
    // The rows under a bill row and under a content row: each finds at
    // most one parent by its key, so the join counts what "in (select ...)"
    // counts, through the child's key index instead of a list of every key.
    {"HLB", "含量表:", "HLID I, ZMID I, XH I, CJBH T, CJMC T, GG T, DW T, HL N, YSJ N, SCJ N, CJLB I, PBLB T, SPLB B, "
                      "BZ T, ZGBJ B",
     "HLID", "select count(*) RECCOUNT from HLB A join FBFXQD B on B.ZMID=A.ZMID"},
    {"MXB", "明细表:", "ID I, HLID I, XH I, CJBH T, CJMC T, GG T, DW T, HL N, YSJ N, SCJ N, CJLB I", "ID",
     "select count(*) RECCOUNT from MXB A join HLB B on B.HLID=A.HLID"},
    {"CJHZB", "主要材料:", "ID I, ZYID I, XH T, CJBH T, CJMC T, GG T, HL N, DW T, YSJ N, SCJ N, CJLB I, PBLB T, "
                         "SPLB B, JGBJ B, BZ T, ZGBJ B, ZYCL B",
     "ID", "select count(*) RECCOUNT from CJHZB"},
    {"QTXMQD", "其它项目清单:", "ID I, ZYID I, XH I, XMMC T, JLDW T, JSS T, SL N, ZHDJ N, HJ N, FYLB I, BJ I", nullptr,
     "select count(*) RECCOUNT from QTXMQD "},
    // The other information too, which the import reads: the project's own
    // comes back with its file. It goes within the item features' step, so
    // the bar keeps its eleven.
    {"QTXX", "其他信息:", "ID I, ZYID I, LB I, WJMC T, TXT M, BIN Y", nullptr, "select count(*) RECCOUNT from QTXX ",
     false},
    {"XMTZB", "项目特征表:", "ID I, TZJB I, TZID I, TZMC T, TZ T", nullptr, "select count(*) RECCOUNT from XMTZB "},
};
constexpr int kSteps = 11;
// The progress window is let through at most this often (ten times a
// second): each time repaints it.
constexpr qint64 kPumpMs = 100;

// A failed write of the Access file, raised to the export's report.
class AccessWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QDateTime dateOf(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "yyyyMMddHHmmss",
                          "yyyy-MM-dd HH:mm:ss.zzz", "yyyy/MM/dd HH:mm:ss", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// A project value in the kind of its Access column; what does not read as
// that kind is written as NULL.
AccessValue accessValue(const QVariant& v, ReadKind kind, bool fiveDecimals)
{
    if (v.isNull() || !v.isValid())
        return AccessValue();
    bool ok = false;
    switch (kind) {
    case ReadKind::Integer: {
        const qint64 i = v.toLongLong(&ok);
        if (ok)
            return AccessValue(i);
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? AccessValue(qint64(std::trunc(d))) : AccessValue();
    }
    case ReadKind::Number: {
        double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return AccessValue();
        if (fiveDecimals)
            d = roundedToFiveDecimals(d);
        return AccessValue(d);
    }
    case ReadKind::Boolean: {
        const qint64 i = v.toLongLong(&ok);
        return AccessValue(ok ? i != 0 : v.toBool());
    }
    case ReadKind::DateTime: {
        const QDateTime d = dateOf(v.toString());
        return d.isValid() ? AccessValue(d) : AccessValue();
    }
    case ReadKind::Bytes:
        return AccessValue(v.toByteArray());
    case ReadKind::Text:
    case ReadKind::Memo:
    case ReadKind::Code:
        break;
    }
    return AccessValue(v.toString());
}

// Rows of one table as the file stores them, many at a time: what a
// reading thread hands the writing one.
struct RowBlock {
    platform::access::AccessRowBatch rows;
    bool last = false;   // the last block of its window of keys

    qsizetype rowCount() const { return rows.rowCount(); }
    void clear()
    {
        rows.clear();
        last = false;
    }
};

// What one reader puts its rows together with.
struct ReaderRows {
    AccessRowEncoder encoder;
    std::vector<sqlite::ScanRow::Cell> cells;   // the row being read
    std::u16string text;                        // a text's units on their way
    RowBlock block;
};

// A project row read into its reader's block, value by value by position.
// The kinds SQLite mostly holds go straight across (integers, numbers,
// UTF-8 texts without a QString); anything else takes accessValue as a
// whole. Each column's wanted kind and SQLite's kind of its value pick one
// case together, so a value costs one branch of its own.
class RowReader {
    using Kind = sqlite::ScanRow::Kind;
    // How a column's values are read.
    enum class Way : std::uint8_t { Integer, Number, FiveDecimals, Boolean, Text, Other };
    static constexpr int kKinds = 5;
    static_assert(int(Kind::Integer) < kKinds && int(Kind::Real) < kKinds && int(Kind::Text) < kKinds
                  && int(Kind::Blob) < kKinds && int(Kind::Null) < kKinds);
    static constexpr int key(Way way, Kind kind) { return int(way) * kKinds + int(kind); }

public:
    RowReader(const QList<ReadColumn>& columns, bool fiveDecimals)
    {
        for (const ReadColumn& c : columns) {
            Way way = Way::Other;
            switch (c.kind) {
            case ReadKind::Integer: way = Way::Integer; break;
            case ReadKind::Number: way = fiveDecimals ? Way::FiveDecimals : Way::Number; break;
            case ReadKind::Boolean: way = Way::Boolean; break;
            case ReadKind::Text:
            case ReadKind::Memo:
            case ReadKind::Code: way = Way::Text; break;
            case ReadKind::DateTime:
            case ReadKind::Bytes: break;
            }
            FColumns.push_back({c.kind, way});
        }
    }

    void append(const sqlite::ScanRow& row, ReaderRows& into) const
    {
        into.cells.resize(std::size_t(row.columnCount()));
        row.cells(into.cells.data());
        AccessRowEncoder& out = into.encoder;
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            const sqlite::ScanRow::Cell& cell = into.cells[i];
            switch (key(FColumns[i].way, cell.kind)) {
            case key(Way::Integer, Kind::Integer):
                out.setInteger(int(i), cell.integer);
                continue;
            case key(Way::Number, Kind::Integer):
            case key(Way::FiveDecimals, Kind::Integer):
                number(out, int(i), double(cell.integer), FColumns[i].way == Way::FiveDecimals);
                continue;
            case key(Way::Number, Kind::Real):
                number(out, int(i), cell.real, false);
                continue;
            case key(Way::FiveDecimals, Kind::Real):
                number(out, int(i), cell.real, true);
                continue;
            case key(Way::Boolean, Kind::Integer):
                out.setBoolean(int(i), cell.integer != 0);
                continue;
            case key(Way::Text, Kind::Text):
                if (!out.setAsciiText(int(i), cell.data, cell.size))
                    text(row, int(i), into);
                continue;
            case key(Way::Text, Kind::Integer): {
                // As QString::number writes it: ASCII digits.
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, cell.integer).ptr;
                out.setAsciiText(int(i), digits, end - digits);
                continue;
            }
            default:
                if (cell.kind != Kind::Null)
                    other(row, int(i), out);
                continue;
            }
        }
        if (!out.endRow(into.block.rows))
            throw AccessWriteError(out.errorString().toStdString());
    }

private:
    struct Column {
        ReadKind kind;
        Way way;
    };

    static void number(AccessRowEncoder& out, int i, double d, bool fiveDecimals)
    {
        if (std::isfinite(d))
            out.setDouble(i, fiveDecimals ? roundedToFiveDecimals(d) : d);
    }

    // A text beyond ASCII: its UTF-16 units.
    static void text(const sqlite::ScanRow& row, int i, ReaderRows& into)
    {
        std::u16string& units = into.text;
        units.clear();
        row.appendText(into.cells[std::size_t(i)], i, units);
        into.encoder.setText(i, QStringView(units.data(), qsizetype(units.size())));
    }

    void other(const sqlite::ScanRow& row, int i, AccessRowEncoder& out) const
    {
        const ReadKind wanted = FColumns[std::size_t(i)].kind;
        out.set(i, accessValue(row.value(i), wanted, FColumns[std::size_t(i)].way == Way::FiveDecimals));
    }

    std::vector<Column> FColumns;
};

constexpr qsizetype kBlockRows = 256;
constexpr qint64 kWindowRows = 2048;

// Windows of a table's keys, [from(w), from(w + 1)), in key order.
struct KeyWindows {
    qint64 first = 0;
    qint64 width = 0;
    int count = 1;   // a single window holds every row (no bounds)
    qint64 from(int w) const { return first + w * width; }
};

// The rows of a table go from the readers' statements into the file: each
// reader takes its turn of windows (w = reader, reader + readers, ...) and
// hands its rows on in blocks through a short queue of its own; the writing
// thread takes them back window by window, so the file gets the rows in
// the order one statement would give them. Only that thread touches the
// file until it is joined. Any failure stops every queue; the first one is
// raised once all threads are joined. With one processor there is no
// writing thread (it would only take turns with the reader): the one
// reader writes each block itself as it fills.
class TableCopy {
public:
    TableCopy(AccessFileWriter& file, int insert, const RowReader& reader, int readers, const KeyWindows& windows)
        : FFile(file), FInsert(insert), FReader(reader), FWindows(windows), FPipes(std::size_t(readers)),
          FInline(readers == 1 && QThread::idealThreadCount() < 2)
    {
    }
    ~TableCopy() { stopAndJoin(); }

    // Starts the writing thread, and one thread for each reader but the
    // first (the caller's), running read(reader, its statement).
    void start(const std::function<void(int reader)>& otherReader)
    {
        if (FInline)
            return;
        FThreads.emplace_back([this] { write(); });
        for (std::size_t r = 1; r < FPipes.size(); ++r)
            FThreads.emplace_back([this, r, otherReader] { guarded([&] { otherReader(int(r)); }); });
    }

    // One reader's rows: its windows of rows, through its scan (bound to
    // each window's keys when there are windows), whose function puts them
    // into block. between() runs after each row, outside the statement.
    void read(int reader, sqlite::RowScan& scan, RowBlock& block, const std::function<void()>& between = {})
    {
        common::BlockPipe<RowBlock>& pipe = FPipes[std::size_t(reader)];
        for (int w = reader; w < FWindows.count; w += int(FPipes.size())) {
            if (FWindows.count > 1) {
                scan.statement().reset();
                scan.statement().bind(1, FWindows.from(w));
                scan.statement().bind(2, FWindows.from(w + 1));
            }
            while (scan.step()) {
                if (between)
                    between();
                if (block.rowCount() >= kBlockRows && !handOn(pipe, block))
                    return;
            }
            block.last = true;
            if (!handOn(pipe, block))
                return;
        }
        pipe.close();
    }

    // Waits for every thread; raises the first failure.
    void finish()
    {
        for (std::thread& t : FThreads)
            if (t.joinable())
                t.join();
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

private:
    // The block to the writing thread, or (one processor) into the file
    // here; emptied either way.
    bool handOn(common::BlockPipe<RowBlock>& pipe, RowBlock& block)
    {
        if (!FInline)
            return pipe.hand(block);
        insert(block);
        block.clear();
        return true;
    }

    void insert(const RowBlock& block)
    {
        if (!FFile.insertRows(FInsert, block.rows))
            throw AccessWriteError(FFile.errorString().toStdString());
    }

    void write()
    {
        guarded([&] {
            RowBlock block;
            for (int w = 0; w < FWindows.count; ++w) {
                common::BlockPipe<RowBlock>& pipe = FPipes[std::size_t(w) % FPipes.size()];
                do {
                    if (!pipe.take(block))
                        return;
                    insert(block);
                } while (!block.last);
            }
        });
    }

    // Runs f; a failure is kept (the first one) and stops every queue.
    void guarded(const std::function<void()>& f)
    {
        try {
            f();
        } catch (...) {
            std::lock_guard<std::mutex> held(FLock);
            if (!FFailure)
                FFailure = std::current_exception();
            for (auto& pipe : FPipes)
                pipe.stop();
        }
    }

    void stopAndJoin()
    {
        for (auto& pipe : FPipes)
            pipe.stop();
        for (std::thread& t : FThreads)
            if (t.joinable())
                t.join();
    }

    AccessFileWriter& FFile;
    const int FInsert;
    const RowReader& FReader;
    const KeyWindows FWindows;
    std::vector<common::BlockPipe<RowBlock>> FPipes;
    const bool FInline;
    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::exception_ptr FFailure;
};

// The windows of keys a second connection (opened on the same file when it
// is not yet) reads in turn with db, or one window: db alone. Worth it with a core to spare,
// on a project file that no transaction of db holds open (the other would
// not see its rows), for a key that is the table's row id (never NULL, never
// twice, in order).
KeyWindows keyWindows(sqlite::Connection& db, const QString& table, const QString& key, sqlite::Connection& second)
{
    if (QThread::idealThreadCount() < 3 || db.path().isEmpty() || db.inTransaction())
        return {};
    bool rowId = false;
    {
        sqlite::Statement plan = db.prepare(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM %1 WHERE %2>=?1 AND %2<?2").arg(table, key));
        while (plan.step())
            rowId = rowId || plan.text(3).contains(QLatin1String("INTEGER PRIMARY KEY"));
    }
    if (!rowId)
        return {};
    // Each asked alone, so each takes SQLite's short way.
    const qint64 count = db.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    const qint64 low = db.scalar(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 LIMIT 1").arg(table, key)).toLongLong();
    const qint64 high =
        db.scalar(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 DESC LIMIT 1").arg(table, key)).toLongLong();
    constexpr qint64 kKeyLimit = qint64(1) << 53;
    if (count < 2 * kWindowRows || low < -kKeyLimit || high > kKeyLimit)
        return {};
    try {
        if (!second.isOpen())
            second.open(db.path(), sqlite::Connection::OpenMode::ReadOnly, sqlite::Connection::Threading::OneThread);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("ydb export, one reader: ") + QString::fromUtf8(e.what()));
        return {};
    }
    KeyWindows windows;
    windows.first = low;
    windows.count = int(count / kWindowRows);
    windows.width = (high - low) / windows.count + 1;
    return windows;
}

QString failureText(const std::exception& e)
{
    return common::failureMessage(QString::fromUtf8(kYdbExportFailedText), e);
}

} // namespace

double fiveDecimalsByText(double d)
{
    return QString::number(d, 'f', 5).toDouble();
}

YdbExport::YdbExport(sqlite::Connection& db, platform::Prompter& prompter, common::ProgressState& progress)
    : FDb(db), FPrompter(prompter), FProgress(progress)
{
}

QString YdbExport::targetOf(const QString& chosen)
{
    const QFileInfo fi(chosen);
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.dir().filePath(base + QStringLiteral(".YDB"));
}

bool YdbExport::run()
{
    if (!FDb.isOpen())
        return false;
    const QString file = FPrompter.chooseSaveFile(QString(), QString(), filter);
    if (file.isEmpty())
        return false;
    return runFile(file);
}

bool YdbExport::runFile(const QString& chosen)
{
    if (!FDb.isOpen())
        return false;
    const QString target = targetOf(chosen);
    // Yes only consents: the old file stays until the new one replaces it.
    if (QFileInfo::exists(target)
        && FPrompter.askYesNoCancel(QString::fromUtf8(kYdbReplaceText), QStringLiteral("提示信息"))
               != platform::Prompter::Answer::Yes)
        return false;
    if (!QFileInfo::exists(templateFile)) {
        FPrompter.message(QString::fromUtf8(kYdbNoTemplateText), kHint);
        return false;
    }
    struct HideProgress {
        common::ProgressState& progress;
        ~HideProgress() { progress.hide(); }
    } hideProgress{FProgress};
    // The template is read and filled in memory; its pages go to the
    // target's temporary file as they fill, which is renamed over the
    // target at the end.
    AccessFileWriter conYDB;
    if (!conYDB.open(templateFile)) {
        LogInfo(QStringLiteral("ydb export connect: ") + conYDB.errorString());
        FPrompter.message(QString::fromUtf8(kYdbExportConnectText), kHint);
        return false;
    }
    if (FDb.prepare(QStringLiteral("select xmmc from xmxx group by xmmc having count(*)>1")).step()) {
        FPrompter.message(QString::fromUtf8(kYdbSingleNamesText), kHint);
        return false;
    }
    if (FDb.prepare(QStringLiteral("select xmid,zymc from zyxx group by xmid,zymc having count(*)>1")).step()) {
        FPrompter.message(QString::fromUtf8(kYdbUnitNamesText), kHint);
        return false;
    }

    // A second reader of the large tables, opened once for them.
    sqlite::Connection second;
    try {
        // The file goes to disk while it is filled.
        if (!conYDB.writeAheadTo(target))
            throw AccessWriteError(conYDB.errorString().toStdString());
        int step = 0;
        for (int table = 0; table < int(std::size(kTables)); ++table) {
            writeTable(conYDB, table, second);
            if (kTables[table].step)
                showStep(step++);
        }
        if (!conYDB.saveAs(target))
            throw AccessWriteError(conYDB.errorString().toStdString());
        conYDB.close();
    } catch (const std::exception& e) {
        conYDB.rollback();
        LogInfo(QStringLiteral("ydb export: ") + QString::fromUtf8(e.what()));
        FProgress.hide();
        FPrompter.message(failureText(e), kHint);
        return false;
    }
    FProgress.hide();
    FPrompter.message(QString::fromUtf8(kYdbExportedText), kHint);
    return true;
}

void YdbExport::writeTable(AccessFileWriter& file, int step, sqlite::Connection& second)
{
    const ExportedTable& t = kTables[step];
    const QString table = QString::fromLatin1(t.name);
    const QList<ReadColumn> columns = platform::access::readColumns(QString::fromLatin1(t.columns));
    QStringList names;
    for (const ReadColumn& c : columns)
        names << c.name;
    if (!file.emptyTable(table))
        throw AccessWriteError(file.errorString().toStdString());
    const int insert = file.prepareInsert(table, names);
    if (insert < 0)
        throw AccessWriteError(file.errorString().toStdString());
    const int total = FDb.scalar(QString::fromLatin1(t.count)).toInt();
    if (step > 0)
        FProgress.pane1 = QString::fromUtf8(t.label);
    const QString key = t.pageKey ? QString::fromLatin1(t.pageKey) : QString();
    if (step == 0)
        FLastSection.clear();
    if (!hasColumns(table, names, key))
        return;

    // One statement for the whole table, in key order where the table has
    // one (so rows whose parent is gone are written too); a large table
    // whose key is its row id also on a second connection, window by
    // window.
    const KeyWindows windows = key.isEmpty() ? KeyWindows() : keyWindows(FDb, table, key, second);
    const QString list = names.join(QLatin1Char(','));
    const QString from = table
                         + (windows.count > 1 ? QStringLiteral(" WHERE %1>=?1 AND %1<?2").arg(key) : QString())
                         + (key.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + key);
    const bool dayWork = table == QLatin1String("ZYFYMXB");
    const int kind = dayWork ? int(names.indexOf(QStringLiteral("FYLB"))) : -1;
    const int name = dayWork ? int(names.indexOf(QStringLiteral("MC"))) : -1;
    const int section = step == 0 ? int(names.indexOf(QStringLiteral("BDMC"))) : -1;
    const RowReader reader(columns, table == QLatin1String("FBFXQD"));

    // The scans' functions put the rows into these blocks; the copy's
    // threads are stopped and joined before the scans go.
    const auto readerRows = [&] {
        std::optional<AccessRowEncoder> encoder = file.encoder(insert);
        if (!encoder)
            throw AccessWriteError(file.errorString().toStdString());
        return ReaderRows{std::move(*encoder), {}, {}, {}};
    };
    ReaderRows first = readerRows();
    std::optional<ReaderRows> other;
    std::atomic<int> rowsRead{0};
    sqlite::RowScan rows(FDb, list, from, [&](const sqlite::ScanRow& row) {
        ++rowsRead;
        if (dayWork && blankNamedFeeKinds.contains(row.text(kind)) && row.text(name).trimmed().isEmpty())
            return;
        reader.append(row, first);
        if (step == 0)
            FLastSection = row.text(section);
    });
    std::optional<sqlite::RowScan> secondRows;
    if (windows.count > 1) {
        other.emplace(readerRows());
        secondRows.emplace(second, list, from, [&](const sqlite::ScanRow& row) {
            ++rowsRead;
            reader.append(row, *other);
        });
    }
    TableCopy copy(file, insert, reader, secondRows ? 2 : 1, windows);
    copy.start([&](int) { copy.read(1, *secondRows, other->block); });
    int number = 0;
    copy.read(0, rows, first.block, [&] {
        if (!pump || ++number % 64 != 0 || !pumpDue())
            return;
        // The counter is written when the window is let through: a text
        // per row would cost more than the row.
        if (step > 0)
            FProgress.pane2 = common::ProgressState::counter(rowsRead.load(), total);
        FProgress.pump();
        pump();
    });
    copy.finish();
    if (step > 0 && rowsRead.load() > 0)
        FProgress.pane2 = common::ProgressState::counter(rowsRead.load(), total);
}

bool YdbExport::hasColumns(const QString& table, const QStringList& names, const QString& key)
{
    // A column the project table lacks fails the export at its first row,
    // as reading the row by the column's name does; a table without rows
    // has nothing to write.
    sqlite::Statement all = FDb.prepare(QStringLiteral("SELECT * FROM ") + table
                                        + (key.isEmpty() ? QString() : QStringLiteral(" order by ") + key));
    for (const QString& n : names) {
        if (all.columnIndex(n) < 0) {
            if (all.step())
                all.value(n);   // raises
            return false;
        }
    }
    return true;
}

void YdbExport::showStep(int step)
{
    if (step == 0) {
        FProgress.line1 = FLastSection;
        FProgress.line1Visible = true;
        FProgress.line2 = QStringLiteral(" ");
        FProgress.line2Visible = false;
        FProgress.bar2.visible = false;
        FProgress.pane1.clear();
        FProgress.pane2.clear();
        FProgress.bar1 = {true, kSteps, 1, common::ProgressState::counter(1, kSteps)};
        FProgress.show();
        FPumpClock.start();
        FLastPump = 0;
    } else {
        FProgress.bar1.position = step + 1;
        FProgress.bar1.text = common::ProgressState::counter(step + 1, kSteps);
        // The state stands; the window shows it at its next turn.
        if (!pumpDue())
            return;
        FProgress.pump();
    }
    if (pump)
        pump();
}

bool YdbExport::pumpDue()
{
    if (!FPumpClock.isValid())
        FPumpClock.start();
    const qint64 now = FPumpClock.elapsed();
    if (now - FLastPump < kPumpMs)
        return false;
    FLastPump = now;
    return true;
}

} // namespace cost::interchange
