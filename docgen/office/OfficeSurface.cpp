/*
 * Turns word-processor, spreadsheet and presentation style calls into named requests with JSON
 * arguments for the office behind an OfficeInstance. An OfficeApp opens or adds a document and
 * wraps the number the office answers with in an OfficeDocument, whose methods send that number
 * along with each request. Requests block until answered, and a refusal, a time-out or an ended
 * office surfaces as OfficeError. Arguments with only some supported values are checked here
 * first, so an unsupported one raises the same error without reaching the office.
 */
#include "docgen/office/OfficeSurface.h"

#include "common/ClientHelpers.h"

#include <QFileInfo>
#include <QJsonArray>

namespace docgen::office {

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
} // namespace

// Takes the arguments by value because it adds the document's handle under "doc"; an entry of that
// name would be overwritten. No time-out is passed, so requestTimeoutMs from the office's options
// applies.
QJsonValue OfficeDocument::call(const QString& op, QJsonObject args) const
{
    if (!isOpen())
        throw OfficeError("no document");
    args.insert(key("doc"), m_handle);
    return m_office->call(op, args);
}

void OfficeDocument::Close()
{
    // Closing twice sends one request. If that request throws, the reset below is not reached and
    // the handle stays as it was.
    if (isOpen())
        call(key("close"));
    m_handle = 0;
}

void OfficeDocument::Save() { call(key("save")); }
void OfficeDocument::SaveAs(const QString& fileName) { call(key("save_as"), {{key("file"), fileName}}); }

void OfficeDocument::ExportAsFixedFormat(const QString& fileName, int format)
{
    // The three accepted values lead to the same request; the format itself is not sent.
    if (format != 17 && format != 0 && format != 32)
        throw OfficeError("unknown fixed format");
    call(key("export_pdf"), {{key("file"), fileName}});
}

int OfficeDocument::ComputeStatistics(int what)
{
    if (what != 2)
        throw OfficeError("only the page count is computed");
    // toInt gives 0 when the answer is not a number.
    return call(key("page_count")).toInt();
}

void OfficeDocument::TypeText(const QString& text) { call(key("type_text"), {{key("text"), text}}); }
void OfficeDocument::TypeParagraph() { call(key("type_paragraph")); }

void OfficeDocument::InsertBreak(int type)
{
    if (type != 2)
        throw OfficeError("only the next-page section break is inserted");
    call(key("insert_break"));
}

// The arguments are ignored, here and in EndKey.
void OfficeDocument::HomeKey(int, int) { call(key("home_key")); }
void OfficeDocument::EndKey(int) { call(key("end_key")); }
void OfficeDocument::ClearParagraphAllFormatting() { call(key("clear_paragraph_formatting")); }
int OfficeDocument::ParagraphsCount() { return call(key("paragraph_count")).toInt(); }
// The index is sent as given, with no shift or range check.
void OfficeDocument::ParagraphsItemSelect(int index) { call(key("select_paragraph"), {{key("index"), index}}); }
QString OfficeDocument::SelectionText() { return call(key("selection_text")).toString(); }

void OfficeDocument::SetAlignment(int alignment)
{
    if (alignment != 0 && alignment != 1 && alignment != 3)
        throw OfficeError("unknown alignment");
    // This and the setters below share one operation and send only the property they change.
    call(key("paragraph"), {{key("alignment"), alignment}});
}

void OfficeDocument::SetFontName(const QString& name) { call(key("paragraph"), {{key("fontName"), name}}); }
void OfficeDocument::SetFontSize(double points) { call(key("paragraph"), {{key("fontSize"), points}}); }
void OfficeDocument::SetBold(int bold) { call(key("paragraph"), {{key("bold"), bold}}); }
void OfficeDocument::TabStopsClearAll() { call(key("paragraph"), {{key("clearTabs"), true}}); }

void OfficeDocument::TabStopsAdd(double position, int alignment, int leader)
{
    // Right-aligned (2) with a dotted leader (1) is the one tab stop used.
    if (alignment != 2 || leader != 1)
        throw OfficeError("only right tab stops with dotted leaders are added");
    // Only the position travels; alignment and leader are implied by the key.
    call(key("paragraph"), {{key("rightTabPt"), position}});
}

void OfficeDocument::SetStyle(int style)
{
    if (style != -67)
        throw OfficeError("only the body-text style is set");
    call(key("paragraph"), {{key("bodyText"), true}});
}

int OfficeDocument::FindReplaceAll(const QString& findText, const QString& replaceWith)
{
    return call(key("replace_all"), {{key("find"), findText}, {key("replace"), replaceWith}}).toInt();
}

void OfficeDocument::TablesAdd(const QList<QStringList>& cells, const QList<double>& widthsPt, bool centred,
                               int shadingRgb, bool headerOnly)
{
    QJsonArray rows;
    for (const QStringList& r : cells)
        rows.append(QJsonArray::fromStringList(r));
    QJsonArray widths;
    for (double w : widthsPt)
        widths.append(w);
    // A negative shadingRgb becomes JSON null, meaning no colour is given: -1 sends null, while 0
    // is a real colour value and is sent as 0. Rows go over as they are, so uneven lengths are not
    // padded here.
    call(key("add_table"), {{key("cells"), rows}, {key("widthsPt"), widths}, {key("center"), centred},
                            {key("centerHeaderOnly"), headerOnly},
                            {key("shading"), shadingRgb < 0 ? QJsonValue() : QJsonValue(shadingRgb)}});
}

int OfficeDocument::InlineShapesCount() { return call(key("picture_count")).toInt(); }
void OfficeDocument::InlineShapesItemSelect(int index) { call(key("select_picture"), {{key("index"), index}}); }

void OfficeDocument::InlineShapesAddPicture(const QString& fileName, double widthPt, double heightPt)
{
    QJsonObject a{{key("file"), QFileInfo(fileName).absoluteFilePath()}};
    // A size is sent only when both sides are positive: 200 by 0 sends neither.
    if (widthPt > 0 && heightPt > 0) {
        a.insert(key("widthPt"), widthPt);
        a.insert(key("heightPt"), heightPt);
    }
    call(key("add_picture"), a);
}

QList<SheetInfo> OfficeDocument::Worksheets()
{
    QList<SheetInfo> out;
    const QJsonArray sheets = call(key("sheets")).toArray();
    for (const QJsonValue& v : sheets) {
        const QJsonObject o = v.toObject();
        // The values are matched by position, so their order must follow SheetInfo's. A field
        // absent from the answer reads as empty, false or 0.
        out.append({o.value(key("name")).toString(), o.value(key("visible")).toBool(),
                    o.value(key("empty")).toBool(), o.value(key("columnBreaks")).toInt(),
                    o.value(key("landscape")).toBool()});
    }
    return out;
}

void OfficeDocument::SetLandscape(int sheet, bool landscape)
{
    call(key("set_orientation"), {{key("sheet"), sheet}, {key("landscape"), landscape}});
}

void OfficeDocument::FitToOnePageWide(int sheet) { call(key("fit_wide"), {{key("sheet"), sheet}}); }

void OfficeDocument::ExportSheet(int sheet, const QString& fileName)
{
    call(key("export_sheet"), {{key("sheet"), sheet}, {key("file"), fileName}});
}

void OfficeDocument::ExportSheetOnePageWide(int sheet, const QString& fileName, bool portrait)
{
    call(key("sheet_pdf"), {{key("sheet"), sheet}, {key("file"), fileName}, {key("portrait"), portrait}});
}

OfficeDocument OfficeApp::DocumentsOpen(const QString& fileName, bool readOnly)
{
    // A relative name is resolved against this process's current folder before it is sent. A
    // failed open throws inside call, so no document object is made for it.
    const int h = m_office->call(key("open"), {{key("file"), QFileInfo(fileName).absoluteFilePath()},
                                               {key("readOnly"), readOnly}})
                      .toInt();
    return OfficeDocument(m_office, h);
}

OfficeDocument OfficeApp::DocumentsAdd()
{
    return OfficeDocument(m_office, m_office->call(key("add")).toInt());
}

int OfficeApp::DocumentsCount() { return m_office->call(key("count")).toInt(); }
// The argument is ignored and everything open is closed. OfficeDocument objects still held keep
// their old handles.
void OfficeApp::DocumentsClose(int) { m_office->call(key("close_all")); }

OfficeDocument OfficeApp::WorkbooksAdd(const QString& fileName)
{
    // Opens the file as a template rather than with a readOnly flag.
    const int h = m_office->call(key("open"), {{key("file"), QFileInfo(fileName).absoluteFilePath()},
                                               {key("asTemplate"), true}})
                      .toInt();
    return OfficeDocument(m_office, h);
}

OfficeDocument OfficeApp::PresentationsOpen(const QString& fileName)
{
    const int h = m_office->call(key("open"), {{key("file"), QFileInfo(fileName).absoluteFilePath()},
                                               {key("readOnly"), true}})
                      .toInt();
    return OfficeDocument(m_office, h);
}

void OfficeApp::Quit()
{
    // The instance pointer is kept, so a later request through it starts a new office.
    if (m_office)
        m_office->end();
}

QString GetComServerProcessName(const OfficeInstance& office)
{
    const QList<qint64> pids = office.pids();
    if (pids.isEmpty())
        return {};
    QString name;
    // pids lists the office before the bridge, so the first is the office while it lives,
    // otherwise the bridge. Asking does not start an office.
    ClientHelpers::GetProcessBaseName(pids.first(), name);
    return name;
}

} // namespace docgen::office
