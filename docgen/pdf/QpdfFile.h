#pragma once
// libqpdf at the kit's edge: opening a file, counting its pages, writing a
// document over a target through a temporary file beside it, and the bid
// PDFs' protection.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace docgen::pdf {

// Opens the file with the given password (empty: none); raises QPDFExc or
// std::runtime_error when it cannot be read, is cut short or has a page
// tree the library cannot walk safely (platform/pdf/InputCheck.h).
std::unique_ptr<QPDF> openPdf(const QString& file, const QString& password = {});
// Page count, or -1 when the file does not open.
int pageCountOf(const QString& file, const QString& password = {});
// Writes the document over target (a temporary file in its folder, renamed
// over it); setup adjusts the writer. False when writing failed; target
// then stays as it was.
bool writePdf(QPDF& pdf, const QString& target, const std::function<void(QPDFWriter&)>& setup = {});
// The same for any writer: body fills the temporary file, through the
// stream (each piece sent on to the disk as it is written) or by
// positioned writes on the descriptor, and answers whether it did; an
// exception or a failed write counts as false.
struct OutputTarget {
    std::string tempPath;
    FILE* file = nullptr;
    int fd = -1;
};
bool writeFileOver(const QString& target, const std::function<bool(const OutputTarget&)>& body);
// The library's writer on out's stream, with setup, as writePdf uses it.
void writePdfTo(QPDF& pdf, const OutputTarget& out, const std::function<void(QPDFWriter&)>& setup);
// 40-bit RC4, revision 2: owner password, empty user password, printing
// allowed; copying, changing and annotating denied.
void protectBidPdf(QPDFWriter& writer, const QString& ownerPassword);

} // namespace docgen::pdf
