/*
 * Turns the workbook shown in the form into the bill's markup and saves that workbook together
 * with its sheet map. qdUpLocalFile runs the chain: recalculation, BuildGCLQDData, then
 * saveWorkbookAndMap, with the markup handed to the form's props only at the end. The steps share
 * the TGCLQDContext: the shown book is read, the checker gives the sheet records and takes the
 * built document, and failures end as text in LastMsg or *error. Targets are written through
 * ReplaceGuard temporary files and change only at commit.
 */
#include "boq/workbook/BillExport.h"

#include "common/ClientHelpers.h"
#include "common/workbook/XlsxCellWriter.h"
#include "model/sheets/PricedBill.h"
#include "platform/FileReplace.h"

#include <QFileInfo>

#include <stdexcept>

namespace boq::workbook {

namespace {

QString failedSave(const QString& file, const QString& reason)
{
    // With a reason the result reads "保存文件出错！bill.xls（reason）"; without one the full-width
    // brackets are left out.
    QString text = QStringLiteral("保存文件出错！") + file;
    if (!reason.isEmpty())
        text += QStringLiteral("（") + reason + QStringLiteral("）");
    return text;
}

// The workbook's bytes, in the form its target's name asks for, into the
// guard's temporary file.
bool writeWorkbook(TGCLQDContext& form, const QString& target, const QString& into, QString* reason)
{
    const QString ext = QFileInfo(target).suffix().toLower();
    // The suffix is already lower case, so "BILL.XLSX" passes. Other names are refused before the
    // package or the office is touched.
    if (ext != u"xlsx" && ext != u"xls" && ext != u"et") {
        *reason = QStringLiteral("不是 .xls、.xlsx 或 .et 文件");
        return false;
    }
    try {
        QString package;
        if (!currentPackage(form.shown, form.office, &package, reason))
            return false;
        if (ext == u"xlsx")
            return ::workbook::XlsxCellWriter::save(form.shown.book, package, into, reason);
        // The office names its format by the extension; .et takes Excel 97.
        const QString stored = form.office.tempFile(QStringLiteral(".xls"));
        form.office.use([&](docgen::office::OfficeWorkbookBridge& bridge) { bridge.storeWorkbook(package, stored); });
        // The office's result is copied onto the guard's temporary file, because that is the file
        // the caller's commit puts in place.
        return platform::replaceFileWithCopy(stored, into, reason);
    } catch (const std::exception& e) {
        *reason = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace

bool BuildGCLQDData(TGCLQDContext& form)
{
    form.props.LastMsg.clear();
    model::sheets::BillHeader header{form.props.qdXMBH, form.props.qdGYSBH, form.props.qdID,
                                     form.props.qdGFLX, form.props.qdWJMC,  form.props.qdBBH};
    try {
        std::vector<model::sheets::SheetCells> cells;
        // Without a SheetFileEntry, cells stays empty and BuildGCLQDS is still called.
        if (form.checker.SheetFileEntry) {
            for (int i = 0; i < form.checker.SheetCount; ++i) {
                const ::workbook::Sheet* sheet = form.shown.book.worksheet(i);
                // sheetCells needs a real sheet, so a missing one stops the walk. The catch below
                // drops the thrown text and sets the fixed LastMsg.
                if (!sheet)
                    throw std::out_of_range("fewer worksheets than the form counted");
                cells.push_back(sheetCells(*sheet));
            }
        }
        model::sheets::BuildGCLQDS(form.checker, form.checker.SheetFileEntry, cells, header);
        return true;
    } catch (const std::exception&) {
        form.props.LastMsg = kBuildGCLQDFailed;
        return false;
    }
}

bool saveWorkbookOnly(TGCLQDContext& form, const QString& workbookFile, QString* error)
{
    QString reason;
    platform::ReplaceGuard book(workbookFile);
    // writeWorkbook runs only when the guard is open, so after a failed opening reason is still
    // empty and the guard's own error is reported instead.
    if (!book.isOpen() || !writeWorkbook(form, workbookFile, book.tempFile(), &reason)) {
        *error = failedSave(workbookFile, book.isOpen() ? reason : book.errorString());
        return false;
    }
    if (!book.commit()) {
        *error = failedSave(workbookFile, book.errorString());
        return false;
    }
    return true;
}

namespace {

bool writeMapWithBom(const QString& xml, const QString& into)
{
    try {
        ClientHelpers::WriteTextToFile(into, xml, QStringLiteral("UTF-8"), true, false);
        // An empty file counts as a failure, just as an exception does.
        return QFileInfo(into).size() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool saveWorkbookAndMap(TGCLQDContext& form, const QString& workbookFile, const QString& mapFile, QString* error,
                        bool mapWithBom)
{
    // Tested before any file is prepared, since the map's text comes from SheetInfo further down.
    if (!form.checker.SheetInfo) {
        *error = failedSave(mapFile, QString());
        return false;
    }
    QString reason;
    platform::ReplaceGuard book(workbookFile);
    if (!book.isOpen() || !writeWorkbook(form, workbookFile, book.tempFile(), &reason)) {
        *error = failedSave(workbookFile, book.isOpen() ? reason : book.errorString());
        return false;
    }
    platform::ReplaceGuard map(mapFile);
    const QString xml = form.checker.SheetInfo->xml();
    const bool mapWritten = map.isOpen()
                            && (mapWithBom ? writeMapWithBom(xml, map.tempFile())
                                           : ClientHelpers::SaveXmlTextToFile(xml, map.tempFile()));
    if (!mapWritten) {
        *error = failedSave(mapFile, map.errorString());
        return false;
    }
    // The earlier workbook, kept until the map is in place too, so a failed
    // map puts it back.
    const QFileInfo target(workbookFile);
    // Must be taken before book.commit() replaces the file. canonicalFilePath() follows a link to
    // the real file but is empty for a missing one, hence the isFile() test.
    const platform::KeptFile earlier(platform::nativePath(target.isFile() ? target.canonicalFilePath() : workbookFile),
                                     platform::nativePath(target.absolutePath()));
    if (!book.commit()) {
        *error = failedSave(workbookFile, book.errorString());
        return false;
    }
    if (!map.commit()) {
        earlier.restore();
        *error = failedSave(mapFile, map.errorString());
        return false;
    }
    return true;
}

void qdUpLocalFile(TGCLQDContext& form)
{
    try {
        recalculate(form.shown, form.office);
    } catch (const std::exception& e) {
        form.props.qdGCLQDXML.clear();
        form.props.LastMsg = failedSave(form.props.qdUpFileName, QString::fromLocal8Bit(e.what()));
        return;
    }
    if (!BuildGCLQDData(form))
        return;
    // Taken before saving but published only after both files are in place, so the host gets no
    // markup for a failed save.
    const QString xml = form.checker.GCLQDS->xml();
    QString error;
    if (!saveWorkbookAndMap(form, form.props.qdUpFileName, form.props.qdSheetInfoFile, &error)) {
        form.props.qdGCLQDXML.clear();
        form.props.LastMsg = error;
        return;
    }
    form.props.qdGCLQDXML = xml;
}

} // namespace boq::workbook
