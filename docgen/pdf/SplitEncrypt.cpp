/*
 * Goes through the named PDFs in the output folder, cuts those above the page limit into numbered
 * parts and, depending on Mode, protects what results. Parts are written by writePart as new
 * files, while a file within the limit is protected in place. New names and texts are collected on
 * the side and reach the caller's lists only after the closing count check, so a failed call
 * leaves both lists unchanged even though files may already have been written.
 */
#include "docgen/pdf/SplitEncrypt.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/QpdfFile.h"
#include "docgen/pdf/RunTempScope.h"

#include "platform/Prompter.h"

#include <QFileInfo>

#include <algorithm>

namespace docgen::pdf {

namespace {

void showError(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("错误"), platform::Prompter::Icon::Error);
}

// Pages first..last (from 1) of source into target, protected unless
// password is null. One write: the unprotected part never reaches a disk.
bool writePart(QPDF& source, int first, int last, const QString& target, const QString* password)
{
    QPDF part;
    part.emptyPDF();
    const std::vector<QPDFObjectHandle>& pages = source.getAllPages();
    // Pages count from 1 but the vector from 0. The added pages still draw their stream data from
    // source, so source must stay alive until writePdf has finished.
    for (int p = first; p <= last; ++p)
        part.addPage(pages[size_t(p - 1)], false);
    setKitInformation(part);
    return writePdf(part, target, [&](QPDFWriter& w) {
        if (password)
            protectBidPdf(w, *password);
    });
}

} // namespace

int effectivePageLimit(int PageLimit)
{
    return PageLimit < 10 || PageLimit > 100000 ? 8000 : PageLimit;
}

int SplitEncryptPdfFiles(QStringList& Names, NamedTexts& Parts, int PageLimit, const QString& Password,
                         int Mode, const QString& pdfOutputDir)
{
    const int limit = effectivePageLimit(PageLimit);
    // Password has two roles: in Mode 2 it opens the input and nothing is protected; otherwise the
    // input is opened without a password and Password becomes the owner password.
    const bool protect = Mode != 2;
    QString dir = pdfOutputDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');

    QStringList newNames;
    NamedTexts newParts;
    bool split = false;
    for (const QString& name : std::as_const(Names)) {
        const QString file = dir + name + QStringLiteral(".pdf");
        if (!QFileInfo(file).isFile())
            continue;
        std::unique_ptr<QPDF> pdf;
        try {
            pdf = openPdf(file, Mode == 2 ? Password : QString());
        } catch (const std::exception&) {
            showError(QStringLiteral("不能打开PDF文件！"));
            return 1;
        }
        const int count = int(pdf->getAllPages().size());
        if (count < 1) {
            showError(QStringLiteral("取PDF文件页码出错，文件为空！"));
            return 1;
        }
        const QString partText = Parts.value(name);
        if (count > limit) {
            split = true;
            // With a limit of 8000 and 20000 pages the parts are 1-8000, 8001-16000 and
            // 16001-20000; k = 4 ends the loop because 24000 is not below 20000.
            for (int k = 1; (k - 1) * limit < count; ++k) {
                const QString partName = name + QLatin1Char('_') + QString::number(k);
                const int first = (k - 1) * limit + 1;
                const int last = std::min(k * limit, count);
                bool ok = false;
                try {
                    ok = writePart(*pdf, first, last, dir + partName + QStringLiteral(".pdf"),
                                   protect ? &Password : nullptr);
                } catch (const std::exception&) {
                    ok = false;
                }
                if (!ok) {
                    showError(QStringLiteral("加密分割后的文件失败！请重新导出！"));
                    throw SilentAbort();
                }
                newNames << partName;
                newParts.add(partName, partText + QLatin1Char('_') + QString::number(k));
            }
        } else {
            if (protect) {
                // The document is released first, since encryptPDFFile reads the same path again
                // and replaces it.
                pdf.reset();
                // Protected beside the file and renamed over it: on failure
                // the file stays as it was and the call fails.
                if (encryptPDFFile(file, file, Password) != 0)
                    return 1;
            }
            newNames << name;
            newParts.add(name, partText);
        }
    }

    // Files not found were skipped without a message, so a shorter list here is what reports them
    // as a failure.
    if (!split)
        return newNames.size() == Names.size() ? 0 : 1;
    if (newNames.size() <= Names.size())
        return 1;
    Names = newNames;
    Parts = newParts;
    return 0;
}

} // namespace docgen::pdf
