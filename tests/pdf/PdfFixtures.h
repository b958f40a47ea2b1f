#pragma once
// PDFs the PDF tests and the benchmark make: text pages whose words say
// which file and page they are ("<marker>-p<n>"), so pdftotext shows order.

#include <QByteArray>
#include <QString>

namespace suite::test {

// pages may be 0 (a document with no page at all).
void makeTextPdf(const QString& path, int pages, const QString& marker);

// Hostile inputs, written byte by byte with a sound cross-reference table:
// one page at the bottom of `levels` page-tree nodes nested one in the
// other, each node naming the next `kidsPerNode` times (above 1 the tree
// reaches a node twice); and one page whose tree root's /Count is beyond
// 64 bits, so the root reads as nothing and the document as no pages.
void makeDeepPageTreePdf(const QString& path, int levels, int kidsPerNode = 1);
void makeOverflowingCountPdf(const QString& path);
// Two pages, the second's /Contents as written: "4 0 R" is the first
// page's content stream; "7", "(text)" or "[4 0 R 9]" are no content.
void makeSecondPageContentsPdf(const QString& path, const QByteArray& contents);

} // namespace suite::test
