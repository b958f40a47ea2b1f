#pragma once
// PDFs the PDF tests and the benchmark make: text pages whose words say
// which file and page they are ("<marker>-p<n>"), so pdftotext shows order.

#include <QString>

namespace suite::test {

// pages may be 0 (a document with no page at all).
void makeTextPdf(const QString& path, int pages, const QString& marker);

} // namespace suite::test
