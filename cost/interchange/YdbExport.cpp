#include "cost/interchange/YdbExport.h"
#include "common/ErrorText.h"

#include "common/ClientHelpers.h"
#include "common/ProgressState.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "cost/model/StandardImport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "platform/access/AccessFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace cost::interchange {

using platform::access::AccessFileWriter;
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
    {"HLB", "含量表:", "HLID I, ZMID I, XH I, CJBH T, CJMC T, GG T, DW T, HL N, YSJ N, SCJ N, CJLB I, PBLB T, SPLB B, "
                      "BZ T, ZGBJ B",
     "HLID", "select count(*) RECCOUNT from HLB where ZMID in (select ZMID from FBFXQD)"},
    {"MXB", "明细表:", "ID I, HLID I, XH I, CJBH T, CJMC T, GG T, DW T, HL N, YSJ N, SCJ N, CJLB I", "ID",
     "select count(*) RECCOUNT from MXB where HLID in (select HLID from HLB)"},
    {"CJHZB", "主要材料:", "ID I, ZYID I, XH T, CJBH T, CJMC T, GG T, HL N, DW T, YSJ N, SCJ N, CJLB I, PBLB T, "
                         "SPLB B, JGBJ B, BZ T, ZGBJ B, ZYCL B",
     "ID", "select count(*) RECCOUNT from CJHZB"},
    {"QTXMQD", "其它项目清单:", "ID I, ZYID I, XH I, XMMC T, JLDW T, JSS T, SL N, ZHDJ N, HJ N, FYLB I, BJ I", nullptr,
     "select count(*) RECCOUNT from QTXMQD "},
    {"XMTZB", "项目特征表:", "ID I, TZJB I, TZID I, TZMC T, TZ T", nullptr, "select count(*) RECCOUNT from XMTZB "},
};
constexpr int kSteps = 11;
constexpr int kPage = 5000;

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
            d = QString::number(d, 'f', 5).toDouble();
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

QString failureText(const std::exception& e)
{
    return common::failureMessage(QString::fromUtf8(kYdbExportFailedText), e);
}

} // namespace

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
    const QString work = QDir(workDir).filePath(ClientHelpers::NewGuidStr2() + QStringLiteral(".mdb"));
    struct RemoveWork {
        QString path;
        common::ProgressState& progress;
        ~RemoveWork()
        {
            QFile::remove(path);
            progress.hide();
        }
    } removeWork{work, FProgress};
    AccessFileWriter conYDB;
    QString error;
    if (!platform::replaceFileWithCopy(templateFile, work, &error) || !conYDB.open(work)) {
        LogInfo(QStringLiteral("ydb export connect: ") + (error.isEmpty() ? conYDB.errorString() : error));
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

    try {
        for (int step = 0; step < kSteps; ++step) {
            const ExportedTable& t = kTables[step];
            const QString table = QString::fromLatin1(t.name);
            const QList<ReadColumn> columns = platform::access::readColumns(QString::fromLatin1(t.columns));
            const bool fiveDecimals = table == QLatin1String("FBFXQD");
            const bool dayWork = table == QLatin1String("ZYFYMXB");
            QStringList names;
            for (const ReadColumn& c : columns)
                names << c.name;
            if (!conYDB.emptyTable(table))
                throw AccessWriteError(conYDB.errorString().toStdString());
            const int insert = conYDB.prepareInsert(table, names);
            if (insert < 0)
                throw AccessWriteError(conYDB.errorString().toStdString());
            const int total = FDb.scalar(QString::fromLatin1(t.count)).toInt();
            if (step > 0)
                FProgress.pane1 = QString::fromUtf8(t.label);
            QString lastSection;
            int number = 0;
            const auto write = [&](sqlite::Statement& rows) {
                int read = 0;
                while (rows.step()) {
                    ++read;
                    ++number;
                    if (step > 0)
                        FProgress.pane2 = common::ProgressState::counter(number, total);
                    if (dayWork) {
                        const QString kind = rows.text(QStringLiteral("FYLB"));
                        if (blankNamedFeeKinds.contains(kind) && rows.text(QStringLiteral("MC")).trimmed().isEmpty())
                            continue;
                    }
                    QList<AccessValue> values;
                    values.reserve(columns.size());
                    for (const ReadColumn& c : columns)
                        values << accessValue(rows.value(c.name), c.kind, fiveDecimals && c.kind == ReadKind::Number);
                    if (!conYDB.insertRow(insert, values))
                        throw AccessWriteError(conYDB.errorString().toStdString());
                    if (step == 0)
                        lastSection = rows.text(QStringLiteral("BDMC"));
                    if (number % 99 == 0 && pump) {
                        FProgress.pump();
                        pump();
                    }
                }
                return read;
            };
            if (t.pageKey) {
                // Page until a page comes back short, so rows whose parent
                // is gone are written too.
                for (qint64 offset = 0;; offset += kPage) {
                    sqlite::Statement rows = FDb.prepare(QStringLiteral("SELECT * FROM %1 order by %2 limit %3 offset %4")
                                                             .arg(table, QString::fromLatin1(t.pageKey))
                                                             .arg(kPage)
                                                             .arg(offset));
                    if (write(rows) < kPage)
                        break;
                }
            } else {
                sqlite::Statement rows = FDb.prepare(QStringLiteral("SELECT * FROM ") + table);
                write(rows);
            }
            if (step == 0) {
                FProgress.line1 = lastSection;
                FProgress.line1Visible = true;
                FProgress.line2 = QStringLiteral(" ");
                FProgress.line2Visible = false;
                FProgress.bar2.visible = false;
                FProgress.pane1.clear();
                FProgress.pane2.clear();
                FProgress.bar1 = {true, kSteps, 1, common::ProgressState::counter(1, kSteps)};
                FProgress.show();
            } else {
                FProgress.bar1.position = step + 1;
                FProgress.bar1.text = common::ProgressState::counter(step + 1, kSteps);
                FProgress.pump();
            }
            if (pump)
                pump();
        }
        if (!conYDB.commit())
            throw AccessWriteError(conYDB.errorString().toStdString());
        conYDB.close();
        if (!platform::replaceFileWithCopy(work, target, &error))
            throw AccessWriteError(error.toStdString());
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

} // namespace cost::interchange
