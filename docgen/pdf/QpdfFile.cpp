#include "docgen/pdf/QpdfFile.h"

#include "platform/FileReplace.h"
#include "platform/pdf/InputCheck.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace docgen::pdf {

std::unique_ptr<QPDF> openPdf(const QString& file, const QString& password)
{
    // libqpdf would read a folder or a device as well; only files are PDFs.
    if (!QFileInfo(file).isFile())
        throw std::runtime_error("not a file: " + file.toStdString());
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    const QByteArray pwd = password.toUtf8();
    pdf->processFile(QFile::encodeName(file).constData(), pwd.constData());
    platform::pdf::checkOpenedPdf(*pdf);
    return pdf;
}

int pageCountOf(const QString& file, const QString& password)
{
    try {
        return int(openPdf(file, password)->getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

bool writePdf(QPDF& pdf, const QString& target, const std::function<void(QPDFWriter&)>& setup)
{
    platform::ReplaceGuard guard(target);
    if (!guard.isOpen())
        return false;
    try {
        QPDFWriter w(pdf, guard.tempPath().c_str());
        if (setup)
            setup(w);
        w.write();
    } catch (const std::exception&) {
        guard.cancel();
        return false;
    }
    return guard.commit();
}

void protectBidPdf(QPDFWriter& writer, const QString& ownerPassword)
{
    const QByteArray owner = ownerPassword.toUtf8();
    writer.setR2EncryptionParametersInsecure("", owner.constData(), /*print*/ true, /*modify*/ false,
                                             /*extract*/ false, /*annotate*/ false);
}

} // namespace docgen::pdf
