#include "tests/pdf/PdfFixtures.h"

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>

namespace suite::test {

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
    QPDFWriter w(pdf, QFile::encodeName(path).constData());
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
}

} // namespace suite::test
