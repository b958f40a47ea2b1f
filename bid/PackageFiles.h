#pragma once
// The files beside an opened package that the open and save roads share:
// <name>.bak (the last good package), ~<name>.bak (the safety copy while a
// save runs) and the text of an archive file failure.

#include <QString>

namespace opensave {

// The file a chosen package path names, links resolved, so that the roads
// read, lock, back up and save the real file (a link stays a link); the
// path as given when it does not exist.
QString realPackagePath(const QString& chosen);

QString bakFileFor(const QString& packageFile);          // <name>.bak
QString safetyFileFor(const QString& packageFile);       // ~<name>.bak

inline constexpr const char* kExtractFailureText =
    "打开投标文件失败！请查看临时文件是否被占用、关闭所有word进程、或者重新启动电脑！";
// kExtractFailureText, then "\n[<code>]:<message>".
QString extractFailureMessage(int code, const QString& message);

} // namespace opensave
