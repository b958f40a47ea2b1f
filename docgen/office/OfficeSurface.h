#pragma once
// The automation surface the bid composer drives, on one headless office:
// the word-processor, spreadsheet and presentation servers are the same
// process, so `WordApp`, `ExcelApp` and `PPTApp` are handles on it. Calls
// keep the servers' constants (17 PDF, alignment 0/1/3, bold toggle
// 9999998, tab stop (416, 2, 1), style -67) and raise OfficeError when the
// office fails.

#include "docgen/office/OfficeInstance.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace docgen::office {

// What the word-processor test of the members reads: an office that does
// all the servers' work reports version 16 and is never WPS.
inline constexpr int kOfficeWordVersion = 16;

struct SheetInfo {
    QString name;
    bool visible = true;
    bool empty = false;          // no cell content and no drawing object
    int columnBreaks = 0;        // inside the used area; counted only for shown, printing, landscape sheets
    bool landscape = false;
};

class OfficeDocument {
public:
    OfficeDocument() = default;
    OfficeDocument(OfficeInstance* office, int handle) : m_office(office), m_handle(handle) {}
    bool isOpen() const { return m_office && m_handle > 0; }
    int handle() const { return m_handle; }

    void Close();                                    // Close(0): without saving
    void Save();
    void SaveAs(const QString& fileName);            // in the document's own format
    void ExportAsFixedFormat(const QString& fileName, int format = 17);
    int ComputeStatistics(int what = 2);             // 2: pages

    // Word: the selection, one text cursor of the document.
    void TypeText(const QString& text);
    void TypeParagraph();
    void InsertBreak(int type = 2);                  // 2: section break, next page
    void HomeKey(int unit = 5, int extend = 0);
    void EndKey(int unit = 6);
    void ClearParagraphAllFormatting();
    int ParagraphsCount();
    void ParagraphsItemSelect(int index);            // from 1; the selection spans it
    QString SelectionText();
    void SetAlignment(int alignment);                // 0 left, 1 centred, 3 justified
    void SetFontName(const QString& name);
    void SetFontSize(double points);
    void SetBold(int bold);                          // 0, 1 or 9999998 (toggle)
    void TabStopsClearAll();
    void TabStopsAdd(double position, int alignment = 2, int leader = 1);
    void SetStyle(int style);                        // -67: body text
    // Find/Replace all, no wildcards; the number replaced.
    int FindReplaceAll(const QString& findText, const QString& replaceWith);
    // A table at the selection: first row shaded (shadingRgb < 0: none),
    // cells centred (only the first row's with headerOnly).
    void TablesAdd(const QList<QStringList>& cells, const QList<double>& widthsPt, bool centred,
                   int shadingRgb, bool headerOnly = false);
    int InlineShapesCount();
    void InlineShapesItemSelect(int index);          // from 1; the selection spans it
    // Not linked, saved with the document.
    void InlineShapesAddPicture(const QString& fileName, double widthPt = 0, double heightPt = 0);

    // Workbooks: sheets counted from 0.
    QList<SheetInfo> Worksheets();
    void SetLandscape(int sheet, bool landscape);
    void FitToOnePageWide(int sheet);
    void ExportSheet(int sheet, const QString& fileName);
    // FitToOnePageWide (after SetLandscape(sheet, false) when `portrait`)
    // and ExportSheet as one layout of the sheet; the style is left changed.
    void ExportSheetOnePageWide(int sheet, const QString& fileName, bool portrait);

    // Through the bridge, for the layer's own routines.
    QJsonValue call(const QString& op, QJsonObject args = {}) const;

private:
    OfficeInstance* m_office = nullptr;
    int m_handle = 0;
};

// `WordApp`, `ExcelApp`, `PPTApp`: handles on the office.
class OfficeApp {
public:
    OfficeApp() = default;
    explicit OfficeApp(OfficeInstance* office) : m_office(office) {}
    bool isAssigned() const { return m_office != nullptr; }
    OfficeInstance* office() const { return m_office; }

    // Read-only when it will not be saved.
    OfficeDocument DocumentsOpen(const QString& fileName, bool readOnly = false);
    // Documents.Add(, false, 0, true): a new blank document.
    OfficeDocument DocumentsAdd();
    int DocumentsCount();
    void DocumentsClose(int saveChanges = 0);
    // Workbooks.Add(FileName): a copy of the workbook opened as a new book.
    OfficeDocument WorkbooksAdd(const QString& fileName);
    // Presentations.Open(FileName, ReadOnly := true, WithWindow := 0).
    OfficeDocument PresentationsOpen(const QString& fileName);
    void Quit();

private:
    OfficeInstance* m_office = nullptr;
};

// The office process's base name (the members test it for "wps").
QString GetComServerProcessName(const OfficeInstance& office);
// Nothing is set up after a creation here; the answer is always 0.
inline int AfterOfficeAppCreate(OfficeApp&) { return 0; }

} // namespace docgen::office
