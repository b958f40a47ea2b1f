#pragma once
// Exporting the open project into an Access interface file (.YDB), without a
// window: the target's choice and the question before replacing it, the
// template filled table by table in one transaction of the writer, its pages
// going to a temporary file beside the target as they fill, renamed over the
// target at the end. The project database is only read: each table by one
// statement whose rows are read in place, the large ones also on a second
// connection, while the file is written on a thread of its own (with one
// processor, by the reader itself). Until the filled file lands whole on
// the target, an existing target stays byte for byte as it was and no
// temporary file is left beside it.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>

namespace common { class ProgressState; }
namespace platform { class Prompter; }
namespace platform::access { class AccessFileWriter; }
namespace sqlite { class Connection; class Statement; }

namespace cost::interchange {

inline constexpr const char* kYdbExportFilter = "接口文件(*.YDB *.ydb)";
inline constexpr const char* kYdbExportedText = "成功导出YDB接口文件！";
inline constexpr const char* kYdbReplaceText = "文件已经存在，是否替换？";
inline constexpr const char* kYdbNoTemplateText = "YDB模板文件不存在！";
inline constexpr const char* kYdbExportConnectText = "连接接口文件失败，不能导出数据！";
inline constexpr const char* kYdbSingleNamesText = "单项工程名称不能重复，请修改后再重新导出接口数据！";
inline constexpr const char* kYdbUnitNamesText = "单位工程名称不能重复，请修改后再重新导出接口数据！";
inline constexpr const char* kYdbExportFailedText = "导出YDB接口文件失败！";

class YdbExport {
public:
    YdbExport(sqlite::Connection& db, platform::Prompter& prompter, common::ProgressState& progress);

    QString templateFile;   // gYdbTemplateFile
    std::function<void()> pump;
    // The day-work kinds whose rows without a name stay out of the file.
    QStringList blankNamedFeeKinds{QStringLiteral("331"), QStringLiteral("332"), QStringLiteral("333")};
    QString filter = QString::fromUtf8(kYdbExportFilter);

    // The save dialog, then runFile; false when nothing was exported.
    bool run();
    // The chosen name, its extension replaced by ".YDB"; says what became
    // of it.
    bool runFile(const QString& chosen);

    // The target a chosen name gives.
    static QString targetOf(const QString& chosen);

private:
    // One table of the file filled from its project table (the step counts
    // the tables: the section first, then the ten others).
    void writeTable(platform::access::AccessFileWriter& file, int step, sqlite::Connection& second);
    bool hasColumns(const QString& table, const QStringList& names, const QString& key);
    void showStep(int step);

    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
    common::ProgressState& FProgress;
    QString FLastSection;   // the section's name, the window's first line
    // The window is let through at most once a pump interval: a small
    // table's step would cost its repaint and little else.
    bool pumpDue();
    QElapsedTimer FPumpClock;
    qint64 FLastPump = 0;
};

// QString::number(d, 'f', 5).toDouble() itself, for what only the text decides.
double fiveDecimalsByText(double d);

// QString::number(d, 'f', 5).toDouble(), the bill's numbers as the file
// keeps them, without the text where the result is sure without it. Inline:
// the export takes it for millions of values.
inline double roundedToFiveDecimals(double d)
{
    // Scaled by 1e5, a value far enough from a tie rounds to the integer n
    // whatever the scaling's own rounding: the printed digits are n's, and
    // the text read back is n / 1e5 correctly rounded, as the division of
    // two exact doubles is. Ties, huge values and what rounds to zero
    // (whose sign the text decides) take the text itself.
    const double scaled = d * 100000.0;
    if (std::fabs(scaled) < 0x1p50) {
        // Round to nearest by the binary point's position (no call).
        constexpr double kShift = 0x1.8p52;
        const double n = (scaled + kShift) - kShift;
        if (std::fabs(std::fabs(scaled - n) - 0.5) > 0.25 && n != 0)
            return n / 100000.0;
        if (d == 0 && !std::signbit(d))
            return 0.0;
    }
    return fiveDecimalsByText(d);
}

} // namespace cost::interchange
