/*
 * Builds a spreadsheet package from cells a test describes, with control over details such as
 * shared formulas, inline strings and the strict namespaces. Calls on a sheet only record cells
 * and settings, keyed by zero-based row and column; no XML exists until the parts are asked for.
 * Then each sheet is written in turn, and on the way it fills the string, format and formula lists
 * that all sheets share. The parts holding those lists, and the relationships and content types
 * naming them, can therefore only be written after the last sheet. Saving puts the same parts into
 * a zip file.
 */
#include "tests/support/WorkbookBuilder.h"

#include "tests/zip/RawZip.h"

#include <QMap>

namespace suite::test {

namespace {

QString esc(const QString& s)
{
    // The ampersand goes first: replaced later, it would also hit the ampersands the other
    // replacements bring in and escape them twice.
    QString out = s;
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    out.replace(u'"', QLatin1String("&quot;"));
    return out;
}

// Column letters for a zero-based column. There is no digit for zero, hence the n - 1 at each
// step: column 25 gives Z, 26 gives AA, and for 27 n is 28, which yields B, then n = 1 yields A,
// so AB.
QString letters(int column)
{
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Reads a single cell reference into zero-based numbers: "AB12" gives column 1 * 26 + 2 - 1 = 27
// and row 11. Lower case letters are accepted; a range, a dollar sign, row 0 or missing letters
// give false and leave both outputs untouched.
bool parseRef(const QString& ref, int* row, int* column)
{
    int i = 0, col = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        col = col * 26 + (ref.at(i++).toUpper().unicode() - u'A' + 1);
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || col == 0 || r < 1)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

QString number(double v)
{
    // 17 significant digits bring any finite double back exactly when it is read again; 0.1 is
    // therefore written as 0.10000000000000001.
    return QString::number(v, 'g', 17);
}

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

Cv Cv::boolean(bool v)
{
    Cv c;
    c.kind = Boolean;
    c.number = v ? 1 : 0;
    return c;
}

Cv Cv::error(const QString& code)
{
    Cv c;
    c.kind = Error;
    c.text = code;
    return c;
}

Cv Cv::rich(const QStringList& runs)
{
    Cv c;
    c.kind = Rich;
    c.runs = runs;
    return c;
}

Cv Cv::inlineText(const QString& text)
{
    Cv c(text);
    c.inlineString = true;
    return c;
}

// The cell stays of the cached value's kind, so that kind decides how the stored result is written
// beside the formula. An Empty cached value gives a formula without a result.
Cv Cv::formula(const QString& formula, const Cv& cached)
{
    Cv c = cached;
    c.formulaText = formula;
    return c;
}

Cv Cv::sharedFormula(int index, const QString& ref, const QString& formula, const Cv& cached)
{
    Cv c = Cv::formula(formula, cached);
    c.sharedMaster = true;
    c.sharedIndex = index;
    c.sharedRef = ref;
    return c;
}

// The cell has no formula text of its own; the flag alone marks it as a formula, and the index
// ties it to the master that carries the text.
Cv Cv::sharedTakes(int index, const Cv& cached)
{
    Cv c = cached;
    c.sharedTaker = true;
    c.sharedIndex = index;
    return c;
}

Cv Cv::withFormat(const QString& code) const
{
    Cv c = *this;
    c.format = code;
    return c;
}

WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::rows(std::initializer_list<std::vector<Cv>> rows, int firstRow)
{
    // The conversion to a vector picks the other overload; handing on the list itself would call
    // this one again.
    return this->rows(std::vector<std::vector<Cv>>(rows), firstRow);
}

// `firstRow` counts from 1 as in a sheet, so 3 puts the first row at key 2. Columns start at A. A
// cell already set at the same place is replaced, unless the new value is blank.
WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::rows(const std::vector<std::vector<Cv>>& rows, int firstRow)
{
    int r = firstRow - 1;
    for (const std::vector<Cv>& row : rows) {
        // Blank values without a formula are skipped, so an empty entry leaves a gap in the row,
        // not a cell, and a format on it is not kept. A formula with an empty result still counts.
        for (size_t c = 0; c < row.size(); ++c)
            if (!(row[c].kind == Cv::Empty || (row[c].kind == Cv::Text && row[c].text.isEmpty()))
                || !row[c].formulaText.isEmpty() || row[c].sharedTaker)
                m_cells[{r, int(c)}] = row[c];
        ++r;
    }
    return *this;
}

// Unlike rows(), this stores blank values too, so a cell with only a format can be made. A
// reference that cannot be read changes nothing.
WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::cell(const QString& ref, const Cv& value)
{
    int r = 0, c = 0;
    if (parseRef(ref, &r, &c))
        m_cells[{r, c}] = value;
    return *this;
}

WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::merge(const QString& range)
{
    m_merges << range;
    return *this;
}

WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::state(State s)
{
    m_state = s;
    return *this;
}

// `column` is written to the file as given, and there A is 1; the cell keys count from 0.
WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::columnWidth(int column, double width)
{
    m_widths[column] = width;
    return *this;
}

// Counts columns from 1, as columnWidth() does. The code becomes a style number only when the
// parts are built.
WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::columnFormat(int column, const QString& code)
{
    m_columnFormats[column] = code;
    return *this;
}

// The text is written as it stands and is not compared with the cells, so it may claim a larger or
// smaller area than the sheet has.
WorkbookBuilder::Sheet& WorkbookBuilder::Sheet::dimension(const QString& ref)
{
    m_dimension = ref;
    return *this;
}

// Asking again for a name continues that sheet. A new name is appended, and its place in the list
// later sets its sheet number, part name and relationship id.
WorkbookBuilder::Sheet& WorkbookBuilder::sheet(const QString& name)
{
    for (Sheet& s : m_sheets)
        if (s.m_name == name)
            return s;
    m_sheets.emplace_back();
    m_sheets.back().m_name = name;
    return m_sheets.back();
}

WorkbookBuilder& WorkbookBuilder::date1904(bool on)
{
    m_date1904 = on;
    return *this;
}

WorkbookBuilder& WorkbookBuilder::strict(bool on)
{
    m_strict = on;
    return *this;
}

// Even when on, the part is written only if some cell has a formula.
WorkbookBuilder& WorkbookBuilder::calcChain(bool on)
{
    m_calcChain = on;
    return *this;
}

std::map<QString, QByteArray> WorkbookBuilder::parts() const
{
    // Strict and transitional files differ here in the main and relationship namespaces, and the
    // relationship types are built from the latter. The namespaces of the package itself stay the
    // same in both.
    const QString mainNs = m_strict ? QStringLiteral("http://purl.oclc.org/ooxml/spreadsheetml/main")
                                    : QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString relNs = m_strict ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships")
                                   : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QString relType = relNs + QLatin1Char('/');
    const QString ct = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");

    // Shared strings and styles first: the sheets refer to them.
    QStringList strings;
    // Finds the index of a string already listed; `strings` keeps the order in which the indexes
    // were given out.
    QMap<QString, int> stringIndex;
    QStringList formats;
    // Turns a format code into a style number, adding the code on first use. Style 0 is the plain
    // one, so the code at position i has style i + 1: the first code used gets 1, the second 2,
    // and using the first again gives 1.
    auto styleOfCode = [&](const QString& code) {
        if (code.isEmpty())
            return 0;
        qsizetype i = formats.indexOf(code);
        if (i < 0) {
            formats << code;
            i = formats.size() - 1;
        }
        return int(i) + 1;
    };
    auto styleOf = [&](const Cv& v) { return styleOfCode(v.format); };
    // The key is the finished inner markup of the entry, not the bare text, so a plain string and
    // a rich one with the same letters stay separate entries.
    auto shared = [&](const QString& si) {
        if (!stringIndex.contains(si)) {
            stringIndex.insert(si, int(strings.size()));
            strings << si;
        }
        return stringIndex.value(si);
    };

    std::map<QString, QByteArray> out;
    QString calc;
    QString sheetEntries, sheetRels, sheetTypes;
    int sheetNo = 0;
    for (const Sheet& s : m_sheets) {
        ++sheetNo;
        QString xml = QString::fromLatin1(kDeclaration);
        xml += QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\">").arg(mainNs, relNs);
        if (!s.m_dimension.isEmpty())
            xml += QStringLiteral("<dimension ref=\"%1\"/>").arg(s.m_dimension);
        xml += QStringLiteral("<sheetFormatPr defaultRowHeight=\"15\"/>");
        if (!s.m_widths.empty() || !s.m_columnFormats.empty()) {
            // Width and format of one column must end up in a single col element, so their
            // attributes are gathered per column first. The map also puts the columns in ascending
            // order.
            std::map<int, QString> cols;
            for (const auto& [c, w] : s.m_widths)
                cols[c] += QStringLiteral(" width=\"%1\" customWidth=\"1\"").arg(number(w));
            for (const auto& [c, code] : s.m_columnFormats)
                cols[c] += QStringLiteral(" style=\"%1\"").arg(styleOfCode(code));
            xml += QStringLiteral("<cols>");
            for (const auto& [c, attrs] : cols)
                xml += QStringLiteral("<col min=\"%1\" max=\"%1\"%2/>").arg(c).arg(attrs);
            xml += QStringLiteral("</cols>");
        }
        xml += QStringLiteral("<sheetData>");
        // Cells are expected in row order: a change of row closes the open row element and starts
        // the next. -1 means that none is open yet.
        int openRow = -1;
        for (const auto& [pos, v] : s.m_cells) {
            const auto [r, c] = pos;
            if (r != openRow) {
                if (openRow >= 0)
                    xml += QStringLiteral("</row>");
                xml += QStringLiteral("<row r=\"%1\">").arg(r + 1);
                openRow = r;
            }
            // The key counts from 0 and the reference from 1: row 2, column 1 is B3.
            const QString ref = letters(c) + QString::number(r + 1);
            const int style = styleOf(v);
            QString attrs = QStringLiteral(" r=\"%1\"").arg(ref);
            if (style)
                attrs += QStringLiteral(" s=\"%1\"").arg(style);
            QString body;
            // A cell that takes a shared formula has no text, so the text alone would not show it
            // as a formula.
            const bool isFormula = !v.formulaText.isEmpty() || v.sharedTaker;
            // The formula text is filled in last, so a percent sign followed by a digit in it is
            // not taken for a place marker.
            if (v.sharedMaster)
                body += QStringLiteral("<f t=\"shared\" ref=\"%1\" si=\"%2\">%3</f>").arg(v.sharedRef).arg(v.sharedIndex).arg(esc(v.formulaText));
            else if (v.sharedTaker)
                body += QStringLiteral("<f t=\"shared\" si=\"%1\"/>").arg(v.sharedIndex);
            else if (isFormula)
                body += QStringLiteral("<f>%1</f>").arg(esc(v.formulaText));
            // Every formula cell of every sheet is noted, whether or not the chain is asked for;
            // `i` is the sheetId written in the workbook part.
            if (isFormula)
                calc += QStringLiteral("<c r=\"%1\" i=\"%2\"/>").arg(ref).arg(sheetNo);
            // The kind sets the type attribute and how the value is stored. A number has no type
            // attribute, as numeric is the default.
            switch (v.kind) {
            case Cv::Number:
                body += QStringLiteral("<v>%1</v>").arg(number(v.number));
                break;
            case Cv::Boolean:
                attrs += QStringLiteral(" t=\"b\"");
                body += QStringLiteral("<v>%1</v>").arg(v.number != 0 ? 1 : 0);
                break;
            case Cv::Error:
                attrs += QStringLiteral(" t=\"e\"");
                body += QStringLiteral("<v>%1</v>").arg(esc(v.text));
                break;
            case Cv::Text:
                // A formula's text result stands directly in the cell as type str; only constants
                // go to the shared strings or inline. The formula is checked first, so it wins
                // over the inline flag.
                if (isFormula) {
                    attrs += QStringLiteral(" t=\"str\"");
                    body += QStringLiteral("<v>%1</v>").arg(esc(v.text));
                } else if (v.inlineString) {
                    attrs += QStringLiteral(" t=\"inlineStr\"");
                    body += QStringLiteral("<is><t xml:space=\"preserve\">%1</t></is>").arg(esc(v.text));
                } else {
                    attrs += QStringLiteral(" t=\"s\"");
                    body += QStringLiteral("<v>%1</v>").arg(shared(QStringLiteral("<t xml:space=\"preserve\">%1</t>").arg(esc(v.text))));
                }
                break;
            case Cv::Rich: {
                QString si;
                // Every second run is bold, which makes the runs differ in format: of "a", "b",
                // "c" only "b" is. All runs together form one shared string.
                for (qsizetype k = 0; k < v.runs.size(); ++k)
                    si += QStringLiteral("<r>%1<t xml:space=\"preserve\">%2</t></r>")
                              .arg(k % 2 ? QStringLiteral("<rPr><b/></rPr>") : QString(), esc(v.runs.at(k)));
                attrs += QStringLiteral(" t=\"s\"");
                body += QStringLiteral("<v>%1</v>").arg(shared(si));
                break;
            }
            case Cv::Empty:
                break;
            }
            // Both values go in with one call, so a place marker in the cell's text is left as
            // text. An Empty cell still gets its element, with its style and formula if it has
            // them.
            xml += QStringLiteral("<c%1>%2</c>").arg(attrs, body);
        }
        if (openRow >= 0)
            xml += QStringLiteral("</row>");
        xml += QStringLiteral("</sheetData>");
        // The schema wants the merged ranges after the sheet data, and the element is left out
        // when there are none.
        if (!s.m_merges.isEmpty()) {
            xml += QStringLiteral("<mergeCells count=\"%1\">").arg(s.m_merges.size());
            for (const QString& m : s.m_merges)
                xml += QStringLiteral("<mergeCell ref=\"%1\"/>").arg(m);
            xml += QStringLiteral("</mergeCells>");
        }
        xml += QStringLiteral("</worksheet>");
        const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheetNo);
        out[part] = xml.toUtf8();
        const char* state = s.m_state == State::Hidden ? " state=\"hidden\""
                            : s.m_state == State::VeryHidden ? " state=\"veryHidden\"" : "";
        // The sheet number serves as sheetId and as the number in the relationship id; the
        // relationship below must use the same one, or the name leads to another sheet.
        sheetEntries += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\"%3 r:id=\"rId%2\"/>")
                            .arg(esc(s.m_name))
                            .arg(sheetNo)
                            .arg(QLatin1String(state));
        // This target is relative to the xl folder, while the content type below names the part
        // from the package root.
        sheetRels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                         .arg(sheetNo)
                         .arg(relType);
        sheetTypes += QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2worksheet+xml\"/>").arg(part, ct);
    }

    // Ids after the sheets are fixed offsets: with two sheets the styles are rId3, the strings
    // rId4 and the chain rId5. A part left out leaves a gap, and the others keep their ids.
    const int n = sheetNo;
    QString rels = sheetRels;
    rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2styles\" Target=\"styles.xml\"/>").arg(n + 1).arg(relType);
    QString types = sheetTypes;
    types += QStringLiteral("<Override PartName=\"/xl/styles.xml\" ContentType=\"%1styles+xml\"/>").arg(ct);
    if (!strings.isEmpty()) {
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2sharedStrings\" Target=\"sharedStrings.xml\"/>")
                    .arg(n + 2)
                    .arg(relType);
        types += QStringLiteral("<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"%1sharedStrings+xml\"/>").arg(ct);
        QString sst = QString::fromLatin1(kDeclaration)
                      + QStringLiteral("<sst xmlns=\"%1\" count=\"%2\" uniqueCount=\"%2\">").arg(mainNs).arg(strings.size());
        // The entries were escaped when they were added; escaping here would spoil their markup.
        for (const QString& si : strings)
            sst += QStringLiteral("<si>%1</si>").arg(si);
        sst += QStringLiteral("</sst>");
        out[QStringLiteral("xl/sharedStrings.xml")] = sst.toUtf8();
    }
    if (m_calcChain && !calc.isEmpty()) {
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2calcChain\" Target=\"calcChain.xml\"/>").arg(n + 3).arg(relType);
        types += QStringLiteral("<Override PartName=\"/xl/calcChain.xml\" ContentType=\"%1calcChain+xml\"/>").arg(ct);
        out[QStringLiteral("xl/calcChain.xml")] =
            (QString::fromLatin1(kDeclaration) + QStringLiteral("<calcChain xmlns=\"%1\">%2</calcChain>").arg(mainNs, calc)).toUtf8();
    }

    QString styles = QString::fromLatin1(kDeclaration) + QStringLiteral("<styleSheet xmlns=\"%1\">").arg(mainNs);
    if (!formats.isEmpty()) {
        styles += QStringLiteral("<numFmts count=\"%1\">").arg(formats.size());
        // Ids below 164 are set aside for built-in formats, so the first code gets 164, the second
        // 165. The cell formats further down use the same sum.
        for (qsizetype i = 0; i < formats.size(); ++i)
            styles += QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"%2\"/>").arg(164 + i).arg(esc(formats.at(i)));
        styles += QStringLiteral("</numFmts>");
    }
    // The fixed minimum that the cell formats refer to by index 0. Spreadsheet programs expect the
    // first two fills to be none and gray125.
    styles += QStringLiteral("<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
    // The plain format comes first as style 0, hence one more than there are codes.
    styles += QStringLiteral("<cellXfs count=\"%1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>")
                  .arg(formats.size() + 1);
    // The order must stay that of `formats`: the entry for position i is the one that cells with
    // style i + 1 point to.
    for (qsizetype i = 0; i < formats.size(); ++i)
        styles += QStringLiteral("<xf numFmtId=\"%1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>")
                      .arg(164 + i);
    styles += QStringLiteral("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                             "</styleSheet>");
    out[QStringLiteral("xl/styles.xml")] = styles.toUtf8();

    out[QStringLiteral("xl/workbook.xml")] =
        (QString::fromLatin1(kDeclaration)
         + QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><workbookPr%3/><sheets>%4</sheets></workbook>")
               .arg(mainNs, relNs, m_date1904 ? QStringLiteral(" date1904=\"1\"") : QString(), sheetEntries))
            .toUtf8();
    out[QStringLiteral("xl/_rels/workbook.xml.rels")] =
        (QString::fromLatin1(kDeclaration)
         + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1</Relationships>")
               .arg(rels))
            .toUtf8();
    // The entry point of the package: a reader starts here to find the workbook part.
    out[QStringLiteral("_rels/.rels")] =
        (QString::fromLatin1(kDeclaration)
         + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"%1officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
               .arg(relType))
            .toUtf8();
    // The defaults cover the relationship parts by their extension; each other part has its own
    // type and needs an override.
    out[QStringLiteral("[Content_Types].xml")] =
        (QString::fromLatin1(kDeclaration)
         + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                          "<Override PartName=\"/xl/workbook.xml\" ContentType=\"%1sheet.main+xml\"/>%2</Types>")
               .arg(ct, types))
            .toUtf8();
    return out;
}

bool WorkbookBuilder::write(const QString& path) const
{
    const std::map<QString, QByteArray> all = parts();
    // The content types first, as packages order them.
    std::vector<RawEntry> entries;
    const QString types = QStringLiteral("[Content_Types].xml");
    // parts() puts this entry in on every call, so at() finds it; the loop below leaves it out so
    // that it is not stored twice.
    entries.push_back({types.toUtf8(), all.at(types)});
    for (const auto& [name, bytes] : all)
        if (name != types)
            entries.push_back({name.toUtf8(), bytes});
    return writeRawZip(path, entries);
}

} // namespace suite::test
