#pragma once
// Saving the edited cells of a workbook into a copy of the .xlsx package it
// was read from. Every entry is copied as stored except the worksheet parts
// that hold edits, where only the edited cells change: a number becomes a
// value, a text an inline string, a text starting with "=" a formula without
// a result. The calculation chain goes (its part, relationship and content
// type), as it would name cells that no longer hold formulas; results are
// the office's to compute when a reader needs them. The whole package is
// written through the file-replacement unit, so a failed save leaves the
// target as it was; the target may be the source itself.

#include "common/workbook/Workbook.h"

#include <QString>

namespace workbook {

class XlsxCellWriter {
public:
    // False with *error set when the source cannot be read or the target
    // cannot be written.
    static bool save(const Workbook& book, const QString& source, const QString& target, QString* error = nullptr);
};

} // namespace workbook
