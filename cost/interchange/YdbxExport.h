#pragma once
// Exporting the open project into a zip interface file (.YDBX), without a
// window: the kept copy of the last import extracted afresh into a private
// folder, its documents overwritten by the writer, and the project document
// with the unit-work files it names packed into the chosen file. The
// archive is written beside the target and renamed over it when complete,
// so every way but success leaves an existing file as it was; the private
// folder is removed on every way out.

#include <QDateTime>
#include <QString>

#include <functional>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }

namespace cost::interchange {

inline constexpr const char* kYdbxExportFilter = "接口文件(*.YDBX)";
inline constexpr const char* kYdbxExportedText = "成功导出YDB接口文件！";
inline constexpr const char* kYdbxExportFailedText = "导出YDB接口文件失败！";
inline constexpr const char* kYdbxReplaceText = "文件已经存在，是否替换？";
inline constexpr const char* kYdbxNoSourceText = "源YDBX格式文件不存在！不能导出！";
inline constexpr const char* kYdbxSourceDamagedText =
    "YDBX文件格式错误或已损坏,无法打开,请重新导入YDBX格式文件后，再导出。 ";
inline constexpr const char* kDuplicateSingleText = "单项工程名称不能重复，请修改后再重新导出接口数据！";
inline constexpr const char* kDuplicateUnitText = "单位工程名称不能重复，请修改后再重新导出接口数据！";

// The chosen name with ".YDBX" for the text from the last "." after the
// last "/", "\" or ":"; appended when there is no such ".".
QString ydbxOutputName(const QString& chosen);

class YdbxExport {
public:
    YdbxExport(sqlite::Connection& db, platform::Prompter& prompter);

    // Where the export folder is made (the private temp folder).
    QString tempRoot;
    // ID1's version and ID2's machine text (this PC's unless set).
    QString programVersion;
    QString machineIdText;
    // The clock of MakeDate (now unless set).
    std::function<QDateTime()> now;
    // Lets the window breathe between the unit works.
    std::function<void()> pump;

    // Without a database nothing happens; the save dialog, then runFile.
    // True when the file was written (the caller says nothing more).
    bool run(const QString& keptCopy);
    // From the output name on: the replace question when the file exists
    // (only Yes goes on), the kept copy, the name checks, the writer, the
    // archive and "成功导出YDB接口文件！".
    bool runFile(const QString& chosen, const QString& keptCopy);

    // Test seam: called with "packing" just before the archive is written.
    std::function<void(const char*)> fault;

private:
    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
};

} // namespace cost::interchange
