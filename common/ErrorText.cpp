/*
 * Turns a caught exception into a short Chinese message for the user and writes the original text
 * to the log. The message is built from two separate findings: a kind of failure, judged by the
 * exception's type first and its text second, and a reason, looked up by phrase in a fixed table.
 * The exception overload of failureMessage drives both, and hands the finished strings to the
 * overload that only joins them.
 */
#include "common/ErrorText.h"

#include "common/FailureDetail.h"
#include "common/log4me.h"

#include <QRegularExpression>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

namespace common {

namespace {

// typeid on a reference to a polymorphic object gives the thrown class, not std::exception.
QString typeName(const std::exception& e)
{
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must be released with free
    // and not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    // If demangling fails, the raw type name is used, so the result still names the type.
    return QString::fromUtf8(status == 0 && name ? name.get() : typeid(e).name());
}

// Only code units from U+4E00 to U+9FFF count, so a text with nothing but Chinese punctuation is
// not taken as Chinese.
bool hasChinese(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// The system's phrases, lower case, with their Chinese.
const std::pair<const char*, const char*> kReasons[] = {
    {"permission denied", "权限不足"},
    {"access denied", "权限不足"},
    {"operation not permitted", "权限不足"},
    {"no space left", "磁盘空间不足"},
    {"disk full", "磁盘空间不足"},
    {"database or disk is full", "磁盘空间不足"},
    {"read-only file system", "磁盘只读，不能写入"},
    {"readonly database", "文件只读，不能写入"},
    {"read-only database", "文件只读，不能写入"},
    {"database is locked", "数据库正被其他程序使用"},
    {"database table is locked", "数据库正被其他程序使用"},
    {"resource busy", "文件正被其他程序使用"},
    {"disk i/o error", "磁盘读写错误"},
    {"input/output error", "磁盘读写错误"},
    {"database disk image is malformed", "数据库文件已损坏"},
    {"file is not a database", "数据库文件已损坏"},
    {"malformed", "文件已损坏"},
    {"corrupt", "文件已损坏"},
    {"too many open files", "打开的文件过多"},
    {"file name too long", "文件名过长"},
    {"is a directory", "要打开的是文件夹，不是文件"},
    {"no such file or directory", "文件或文件夹不存在"},
    {"does not exist", "文件或文件夹不存在"},
    {"not found", "文件或文件夹不存在"},
    {"unable to open database file", "数据库文件打不开"},
    {"no such table", "数据库缺少表或字段"},
    {"no such column", "数据库缺少表或字段"},
    {"constraint failed", "数据不符合数据库的约束"},
    {"out of memory", "内存不足"},
    {"bad_alloc", "内存不足"},
    {"interrupted", "操作被中断"},
};

} // namespace

QString failureClassText(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("内存不足");
    // The demangled name includes namespaces, so a word found there decides the kind as well.
    // These name tests outrank the message text.
    const QString type = typeName(e).toLower();
    if (type.contains(QLatin1String("sqlite")))
        return QStringLiteral("数据库错误");
    if (type.contains(QLatin1String("access")) || type.contains(QLatin1String("ydb")) || type.contains(QLatin1String("jet")))
        return QStringLiteral("接口文件错误");
    if (type.contains(QLatin1String("xml")) || type.contains(QLatin1String("value")) || type.contains(QLatin1String("format")))
        return QStringLiteral("数据格式错误");
    if (type.contains(QLatin1String("zip")))
        return QStringLiteral("压缩文件错误");
    // Reached only when the type name told nothing: std::runtime_error("Permission denied")
    // matches "permission" here and becomes 文件读写错误.
    const QString what = QString::fromUtf8(e.what()).toLower();
    for (const char* fileWord : {"permission", "no space", "read-only", "i/o", "file", "directory", "磁盘", "文件"})
        if (what.contains(QString::fromUtf8(fileWord)))
            return QStringLiteral("文件读写错误");
    return QStringLiteral("程序运行错误");
}

QString failureReasonText(const QString& systemText)
{
    const QString lower = systemText.toLower();
    // The first match in table order wins, so a longer phrase must stand before a shorter one it
    // contains: "database disk image is malformed" comes before "malformed". Phrases must be lower
    // case to match.
    for (const auto& [phrase, chinese] : kReasons)
        if (lower.contains(QLatin1String(phrase)))
            return QString::fromUtf8(chinese);
    // Tested after the table, so a Chinese text that also holds a known English phrase is reduced
    // to that phrase's translation.
    if (hasChinese(systemText))
        return systemText.trimmed();
    if (!systemText.trimmed().isEmpty())
        LogInfo(QStringLiteral("failure: ") + systemText);
    return QStringLiteral("操作未能完成");
}

QString failureMessage(const QString& firstLine, const QString& classText, const QString& reasonText)
{
    return firstLine + QStringLiteral("\r\n异常类名称:") + classText + QStringLiteral("\r\n异常信息:") + reasonText;
}

QString failureMessage(const QString& firstLine, const std::exception& e)
{
    LogInfo(firstLine + QStringLiteral(" ") + typeName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    // FailureDetail does not derive from std::exception; this cross-cast succeeds only for an
    // exception class that inherits both.
    if (const auto* detail = dynamic_cast<const faults::FailureDetail*>(&e)) {
        const QString where = detail->failureDetail();
        if (!where.isEmpty())
            return failureMessage(firstLine, failureClassText(e), where);
    }
    return failureMessage(firstLine, failureClassText(e), failureReasonText(QString::fromUtf8(e.what())));
}

} // namespace common
