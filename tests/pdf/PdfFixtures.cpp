/*
 * Builds the PDFs that the tests feed to the merges and counts. Ordinary documents are made
 * through the qpdf library. The malformed ones are put together as raw text, object by object, so
 * that nothing corrects their faults on the way out. For those, an object's number is its position
 * in the list, counted from 1, and references are worked out from that; inserting an object in the
 * middle would make later references point at the wrong one.
 */
#include "tests/pdf/PdfFixtures.h"

#ifndef POINTERHOLDER_TRANSITION
// This must be defined before the qpdf headers are included, since they read it to decide whether
// the old PointerHolder type is offered.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArrayList>
#include <QFile>

#include <stdexcept>
#include <vector>

namespace suite::test {

// Page n shows the marker followed by "-p" and n. The marker goes into a PDF string unescaped, so
// it must not hold unbalanced parentheses or backslashes. With 0 pages the loop adds nothing and
// the document has no page.
void makeTextPdf(const QString& path, int pages, const QString& marker)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    const std::string m = marker.toStdString();
    for (int n = 1; n <= pages; ++n) {
        const std::string text = "BT /F1 24 Tf 72 720 Td (" + m + "-p" + std::to_string(n) + ") Tj ET";
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, text));
        page.replaceKey("/Resources", resources);
        pdf.addPage(page, false);
    }
    // The writer keeps the name until it writes.
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter w(pdf, name.constData());
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
}

namespace {

// Objects 1..n in order, the catalog first, with a classic xref table.
void writeObjects(const QString& path, const QByteArrayList& objects)
{
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte, as the table requires.
        offsets.push_back(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry must be exactly 20 bytes long, including the space before the line break, because
    // readers find entries by multiplying.
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ref(qsizetype n)
{
    return QByteArray::number(n) + " 0 R";
}

// A page under node `parent` and its contents, as the next two objects.
void appendPage(QByteArrayList& objects, qsizetype parent)
{
    const QByteArray text = "BT /F1 24 Tf 72 720 Td (page) Tj ET";
    // The size is read before anything is appended. With two objects in the list, the page becomes
    // object 3 and refers to object 2 + 2 = 4, its contents.
    objects << "<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 612 792] /Contents " +
                   ref(objects.size() + 2) + " >>";
    objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
}

} // namespace

// With 64 levels, objects 2 to 65 are the nodes, 66 is the page and 67 its contents. More than one
// kid per node repeats the same reference, so 40 levels of 2 give 2^40 paths to a single page in a
// small file.
void makeDeepPageTreePdf(const QString& path, int levels, int kidsPerNode)
{
    QByteArrayList objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    // Node k (object k + 2) holds node k + 1; the last one holds the page.
    for (int k = 0; k < levels; ++k) {
        QByteArrayList kids;
        for (int i = 0; i < kidsPerNode; ++i)
            kids << ref(k + 3);
        objects << "<< /Type /Pages /Kids [" + kids.join(' ') + "] /Count 1" +
                       (k ? " /Parent " + ref(k + 1) : QByteArray()) + " >>";
    }
    appendPage(objects, levels + 1);
    writeObjects(path, objects);
}

void makeOverflowingCountPdf(const QString& path)
{
    // The count is larger than a 64-bit integer can hold, while the tree itself has one ordinary
    // page.
    QByteArrayList objects{"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 99999999999999999999 >>"};
    appendPage(objects, 2);
    writeObjects(path, objects);
}

void makeSecondPageContentsPdf(const QString& path, const QByteArray& contents)
{
    QByteArrayList objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"};
    appendPage(objects, 2);
    // This page is object 5, after the first page and its stream in 3 and 4. The contents are
    // inserted as given, so "4 0 R" shares the first page's stream.
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>";
    writeObjects(path, objects);
}

} // namespace suite::test
