#pragma once
// One generation run's private temp folder and its silent abort.
//
// Intermediate bid content (copies, merges, unprotected parts) lives in a
// folder only the user can enter (0700), each file readable by the user
// only (0600); the folder goes when the run ends, normally or by an
// exception. Outputs are copied out of it before then.

#include <QString>

#include <exception>

namespace docgen::pdf {

// Ends the current action; the application-wide handler reports nothing
// for it. A routine that has a failure to tell shows its message first.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "SilentAbort"; }
};

class RunTempScope {
public:
    // Makes the folder under tempRoot (the system temp folder when empty);
    // raises std::runtime_error when it cannot.
    explicit RunTempScope(const QString& tempRoot = {});
    ~RunTempScope();
    RunTempScope(const RunTempScope&) = delete;
    RunTempScope& operator=(const RunTempScope&) = delete;

    // The folder, with a trailing "/": what NewTempFileName is given while
    // the run lives.
    QString path() const { return m_path; }
    // A fresh name in the folder with ext (".tmp" when blank or without
    // the leading "."); the file is made empty with mode 0600 so whatever
    // later fills it keeps that mode.
    QString NewTempFileName(const QString& ext);

private:
    QString m_path;
};

} // namespace docgen::pdf
