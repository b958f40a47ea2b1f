#include "docgen/office/OfficeWorkbookBridge.h"

#include "docgen/office/OfficeSurface.h"
#include "platform/FileReplace.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace docgen::office {

namespace {

const QString kXlsxFilter = QStringLiteral("Calc MS Excel 2007 XML");
const QString kXlsFilter = QStringLiteral("MS Excel 97");

QString key(const char* k) { return QString::fromLatin1(k); }

// The document closes on every road out, a failed request's included.
struct OpenBook {
    OfficeDocument doc;
    explicit OpenBook(OfficeInstance& office, const QString& file)
        : doc(OfficeApp(&office).DocumentsOpen(file, true))
    {
    }
    ~OpenBook()
    {
        try {
            doc.Close();
        } catch (const OfficeError&) {
            // An office that failed was ended with its request.
        }
    }
};

} // namespace

void OfficeWorkbookBridge::storeThrough(const QString& source, const QString& target, const QString& filter,
                                        Conversion how)
{
    if (!QFileInfo(source).isFile())
        throw OfficeError(("no workbook at " + source).toStdString());
    platform::ReplaceGuard out(target, 0600);
    if (!out.isOpen())
        throw OfficeError(out.errorString().toStdString());
    OpenBook book(m_office, source);
    if (how.dropHiddenSheets) {
        const QJsonArray sheets = book.doc.call(key("sheets")).toArray();
        for (int i = int(sheets.size()) - 1; i >= 0; --i)
            if (!sheets.at(i).toObject().value(key("visible")).toBool())
                book.doc.call(key("delete_sheet"), {{key("sheet"), i}});
    }
    if (how.recalculate)
        book.doc.call(key("calculate_all"));
    book.doc.call(key("save_as"), {{key("file"), out.tempFile()}, {key("filter"), filter}});
    if (!out.commit())
        throw OfficeError(out.errorString().toStdString());
}

void OfficeWorkbookBridge::toWorkingXlsx(const QString& source, const QString& target, Conversion how)
{
    ++m_conversions;
    storeThrough(source, target, kXlsxFilter, how);
}

void OfficeWorkbookBridge::storeWorkbook(const QString& workingXlsx, const QString& target)
{
    const QString ext = QFileInfo(target).suffix().toLower();
    if (ext != u"xls" && ext != u"xlsx")
        throw OfficeError(("a workbook is stored as .xls or .xlsx, not as " + target).toStdString());
    storeThrough(workingXlsx, target, ext == u"xls" ? kXlsFilter : kXlsxFilter, {});
}

void OfficeWorkbookBridge::calculateAll(const QString& file)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    storeThrough(file, file, ext == u"xls" ? kXlsFilter : kXlsxFilter, {false, true});
}

QList<OfficeSheetValues> OfficeWorkbookBridge::sheetValues(const QString& file, bool calculate)
{
    OpenBook book(m_office, file);
    if (calculate)
        book.doc.call(key("calculate_all"));
    QList<OfficeSheetValues> out;
    for (const QJsonValue& s : book.doc.call(key("sheet_values")).toArray()) {
        const QJsonObject o = s.toObject();
        OfficeSheetValues sheet;
        sheet.name = o.value(key("name")).toString();
        sheet.visible = o.value(key("visible")).toBool();
        for (const QJsonValue& c : o.value(key("cells")).toArray()) {
            const QJsonArray a = c.toArray();
            sheet.cells.append({a.at(0).toInt(), a.at(1).toInt(), a.at(2).toString()});
        }
        out.append(sheet);
    }
    return out;
}

} // namespace docgen::office
