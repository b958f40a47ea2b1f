#pragma once
// The words a failure is told in. Where a message names the failure's class
// and text ("异常类名称:…", "异常信息:…"), the user reads a kind of failure
// and a reason in Chinese, never a C++ type name or the system's English;
// the original text goes to the log.

#include <QString>

#include <exception>

namespace common {

// The kind of failure: 数据库错误, 文件读写错误, 数据格式错误, 接口文件错误,
// 压缩文件错误, 内存不足, 程序运行错误.
QString failureClassText(const std::exception& e);
// The reason in the user's words: a text in Chinese stays as it is; the
// system's English ("Permission denied", "No space left on device", SQLite's
// "database is locked" ...) becomes its Chinese (权限不足, 磁盘空间不足 ...);
// anything else is said as "操作未能完成".
QString failureReasonText(const QString& systemText);
// firstLine, then "异常类名称:" and the kind, then "异常信息:" and the reason
// (a faults::FailureDetail's own where it has one), on lines of their own
// (CR LF).
QString failureMessage(const QString& firstLine, const QString& classText, const QString& reasonText);
QString failureMessage(const QString& firstLine, const std::exception& e);

} // namespace common
