/*
 * Builds small HTML pages from a content's template text or column grid plus the answers one bid
 * posted, along with heading and picture fragments and a page shell for them. The text page and
 * the grid page exclude each other: BGFS "1" leads to the first, "0" to the second. Both find the
 * answers under POSTDATA by the bid's BBH and match cells to columns by ID. The output string is
 * cleared first and filled only on success, so an empty result means there is no page. Nothing is
 * kept between calls.
 */
#include "docgen/html/UnitContentToHtml.h"
#include "model/ContentKind.h"
#include "model/RowTableRates.h"

#include "common/ClientHelpers.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlXPath.h"
#include "bid/PageFill.h"

#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace content {

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Shown where no answer exists. The spaces are non-breaking because ordinary ones would collapse
// and leave no visible line.
const QString kBlank = QStringLiteral("<u>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</u>");

// Ends every text with a line break, the last one too, so results can be joined directly.
QString lines(std::initializer_list<const char*> texts)
{
    QString out;
    for (const char* t : texts)
        out += QString::fromUtf8(t) + kCrLf;
    return out;
}

QString pageHead()
{
    return lines({"<html>", "<head>", "    <title></title>",
                  "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"});
}

// The doubled backslashes reach the page as CSS character escapes, which keeps the font name ASCII
// in the source and in the page.
const char kMainRule[] = "        .main{line-height:25px;font-size:1rem;font-family:\\5b8b\\4f53;}";
const char kParagraphRule[] = "        .main p{text-indent:2em;font-size:1rem;font-family:\\5b8b\\4f53;}";

QString liveStyle()
{
    return lines({"    <style type=\"text/css\">", kMainRule, kParagraphRule, "    </style>"});
}

// Wraps the same rules in an HTML comment, so they have no effect: unlike the fill-in text, pages
// using this get no indent or line height from the main class.
QString commentedStyle()
{
    return lines({"    <!--style type=\"text/css\">", kMainRule, kParagraphRule, "    </style-->"});
}

QString bodyStart()
{
    return lines({"</head>", "<body>", "<div class=\"main\">"});
}

// Closes body and html only. A caller that used bodyStart must close its main div first.
const char kBodyEnd[] = "</body>\r\n</html>";

QString cellValue(const pugi::xml_node& zdz)
{
    return QString::fromUtf8(zdz.child_value());
}

std::vector<IXMLNode> columns(const IXMLNode& content)
{
    return xmlbind::items(content, "GRID", "COLUMN");
}

} // namespace

void ContentTextToHtml(const IXMLNode& AContent, const QString& ABid, const QString& ATitle, QString& AHtml)
{
    AHtml.clear();
    QString text = childText(AContent, "NR");
    if (model::contentKind(AContent) != model::ContentKind::Table || childText(AContent, "BGFS") != QLatin1String("1")
        || text.isEmpty())
        return;

    QString html = pageHead() + liveStyle() + bodyStart();
    if (!ATitle.isEmpty())
        html += QStringLiteral("<center><b>") + ATitle + QStringLiteral("</b></center>") + kCrLf + QStringLiteral("<br>");

    // One paragraph break per line break, whatever its form.
    QString paragraphs;
    // Closes one paragraph and opens the next. The outer pair is added when the page is assembled,
    // so the tags stay balanced.
    const QString breakText = QStringLiteral("</P>\r\n<P>");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A break is two characters only when the second is the opposite one. "a\r\nb\n\nc"
            // gives one break between a and b, but two between b and c, which keeps the empty
            // paragraph.
            const QChar pair = c == QLatin1Char('\r') ? QLatin1Char('\n') : QLatin1Char('\r');
            if (i + 1 < text.size() && text[i + 1] == pair)
                ++i;
            paragraphs += breakText;
        } else {
            paragraphs += c;
        }
    }
    // Answers are filled in after this pass, so line breaks inside an answer are not turned into
    // paragraph breaks here.
    text = paragraphs;

    const IXMLNode postData = xmlbind::child(AContent, "POSTDATA");
    for (const IXMLNode& col : columns(AContent)) {
        const QString id = childText(col, "ID");
        const QString field = childText(col, "ZDMC");
        // Without an ID no answer can be looked up, and without a field name there is no
        // placeholder to replace.
        if (id.isEmpty() || field.isEmpty())
            continue;
        // Stays null when nothing was posted for this column, which selects the blank line below.
        // A ZDZ that exists but is empty gives an empty underline instead.
        pugi::xml_node zdz;
        if (postData)
            zdz = xmlbind::selectElement(postData->dom(),
                                         ".//POST[BBH=$bid]/XXNRS/XXNR[NRLB='2']/ROWDATA/ROW/CELL[ID=$id]/ZDZ",
                                         {{QStringLiteral("bid"), ABid}, {QStringLiteral("id"), id}});
        // The answer is stored escaped: its plain text, escaped once for the page.
        const QString value =
            zdz ? QStringLiteral("<u>") + PageFill::htmlEscape(ClientHelpers::XmlUnescape(cellValue(zdz))) + QStringLiteral("</u>")
                : kBlank;
        // Replaces every occurrence, so a field named twice in the text shows its answer in both
        // places. With field Price and answer 5, "{Price}" becomes "<u>5</u>".
        text.replace(QLatin1Char('{') + field + QLatin1Char('}'), value);
    }
    html += QStringLiteral("<P>") + text + kCrLf + QStringLiteral("</P>") + kCrLf + QStringLiteral("</div>") + kCrLf
            + QString::fromLatin1(kBodyEnd);
    AHtml = html;
}

namespace {

// One printed column of a grid page: a column of the content, or one of
// the sub-sections its rates split into.
struct PrintedColumn {
    IXMLNode column;
    // Ready HTML that may contain a br tag, so it is written to the page without escaping.
    QString header;
    bool rate = false;
    // Matched against the subsection of each posted rate to pick the value for this cell.
    QString subsection;   // rate columns
    bool product = false;
};

// Both the page and the column count are built on this list, so they agree. With four columns, one
// of them hidden and one a rate column over three sub-sections, the result is 2 + 3 = 5. A
// sub-section list that is present but empty drops the rate column altogether.
std::vector<PrintedColumn> printedColumns(const IXMLNode& content, const QString& bid, const RowTableShown& shown)
{
    const std::optional<std::vector<model::RateSubsection>> subsections =
        model::rateSubsections(xmlbind::ElementView(shown.lotPackage), bid);
    std::vector<PrintedColumn> out;
    for (const IXMLNode& col : columns(content)) {
        if (childText(col, "SFXS") == QLatin1String("0"))
            continue;
        const QString caption = ClientHelpers::XmlUnescape(childText(col, "ZDSM"));
        const QString type = childText(col, "SJLX");
        if (type == QLatin1String("R") && subsections) {
            for (const model::RateSubsection& s : *subsections)
                out.push_back({col, caption + QStringLiteral("<br>(") + PageFill::htmlEscape(s.name) + QLatin1Char(')'), true,
                               s.id, false});
            continue;
        }
        // A rate column also arrives here when there is no sub-section list; it then reads its
        // cells like plain text.
        out.push_back({col, caption, false, {}, type == QLatin1String("P")});
    }
    return out;
}

} // namespace

// Checks neither the content kind nor BGFS, so a positive number does not mean that
// ContentGridToHtml will produce a page.
int ContentGridShownColumns(const IXMLNode& AContent, const QString& ABid, const RowTableShown& shown)
{
    return static_cast<int>(printedColumns(AContent, ABid, shown).size());
}

void ContentGridToHtml(const IXMLNode& AContent, const QString& ABid, const QString& ATitle, QString& AHtml,
                       const RowTableShown& shown)
{
    AHtml.clear();
    const std::vector<IXMLNode> cols = columns(AContent);
    // The emptiness test counts hidden columns too: a grid whose columns are all hidden still
    // gives a page, with an empty header row.
    if (model::contentKind(AContent) != model::ContentKind::Table || childText(AContent, "BGFS") != QLatin1String("0")
        || cols.empty())
        return;
    const std::vector<PrintedColumn> printed = printedColumns(AContent, ABid, shown);

    // The only live rule lets long unbroken values wrap inside their cell instead of widening the
    // table.
    QString html = pageHead() + commentedStyle()
                   + lines({"    <style type=\"text/css\">", "        table td {word-break: break-all;}", "    </style>"})
                   + bodyStart();
    if (!ATitle.isEmpty())
        html += QStringLiteral("<center><b>") + ATitle + QStringLiteral("</b></center>") + kCrLf + QStringLiteral("<br>") + kCrLf;
    html += lines({"<table cellspacing=0 cellpadding=0 border=1 width=100%>", "<tr>"});
    for (const PrintedColumn& c : printed)
        html += QStringLiteral("<td align=center>") + c.header + QStringLiteral("</td>") + kCrLf;
    html += QStringLiteral("</tr>") + kCrLf;

    // The first POST of this bid wins; later ones with the same BBH are ignored.
    IXMLNode post;
    for (const IXMLNode& p : xmlbind::items(AContent, "POSTDATA", "POST"))
        if (childText(p, "BBH") == ABid) {
            post = p;
            break;
        }
    const std::vector<IXMLNode> answers = xmlbind::items(post, "XXNRS", "XXNR");
    // Rows are printed only for exactly one answer that is itself a table. Otherwise the page ends
    // after its header row.
    if (answers.size() == 1 && model::contentKind(answers[0]) == model::ContentKind::Table) {
        const xmlbind::ElementView answer(answers[0]);
        const std::vector<xmlbind::ElementView> discounts = answer.items("DISCOUNTS", "DISCOUNT");
        // The same lookup as in printedColumns, with the same lot and bid, so the number of rates
        // per row fits the printed rate columns.
        const std::optional<std::vector<model::RateSubsection>> lotRates =
            model::rateSubsections(xmlbind::ElementView(shown.lotPackage), ABid);
        const int perRow = lotRates ? static_cast<int>(lotRates->size()) : 0;
        int index = 0;
        for (const IXMLNode& row : xmlbind::items(answers[0], "ROWDATA", "ROW")) {
            // The row number starts at zero and must advance for every ROW in document order,
            // because the discounts are kept in a list apart from the rows.
            const std::vector<std::pair<QString, QString>> rates = model::postedRowRates(discounts, index++, perRow);
            html += QStringLiteral("<tr>") + kCrLf;
            for (const PrintedColumn& c : printed) {
                const QString id = childText(c.column, "ID");
                QString value;
                if (c.rate) {
                    // Matching goes by sub-section, not position. A sub-section without a posted
                    // rate leaves its cell empty.
                    for (const auto& [subsection, rate] : rates)
                        if (subsection == c.subsection) {
                            value = ClientHelpers::XmlUnescape(rate);
                            break;
                        }
                } else if (!id.isEmpty() && !childText(c.column, "ZDMC").isEmpty()) {
                    // The leading dot keeps the search inside this row. Without it the path would
                    // start at the document root, and each row could show another row's cell.
                    const pugi::xml_node zdz = xmlbind::selectElement(row->dom(), ".//CELL[ID=$id]/ZDZ",
                                                                      {{QStringLiteral("id"), id}});
                    value = zdz ? ClientHelpers::XmlUnescape(cellValue(zdz)) : QString();
                    // The lookup needs the unescaped ID, and the name it returns is escaped below
                    // like any other value.
                    if (c.product && shown.modelName && !value.isEmpty()) {
                        const QString name = shown.modelName(value);
                        if (!name.isEmpty())
                            value = name;
                    }
                } else {
                    continue;   // a column without ID or field name has its header only
                }
                // Values were unescaped above and are escaped once here: a stored "A &amp; B"
                // prints as A & B rather than showing the entity.
                html += QStringLiteral("<td align=center>") + PageFill::htmlEscape(value) + QStringLiteral("</td>") + kCrLf;
            }
            html += QStringLiteral("</tr>") + kCrLf;
        }
    }
    html += QStringLiteral("</table>") + kCrLf + lines({"<P>", "</P>", "</div>"}) + QString::fromLatin1(kBodyEnd);
    AHtml = html;
}

// The text goes in as markup without escaping, so a caller with plain text must escape it
// beforehand.
void HtmlHeadingBlock(const QString& AText, int AType, QString& AHtml)
{
    AHtml.clear();
    static const char* const kOpen[] = {
        "<div align=\"center\"><b><font style=\"font-size:22pt;font-family:\\5b8b\\4f53;font-weight:bold\">",
        "<div align=\"left\"><b><font style=\"font-size:16pt;font-family:\\5b8b\\4f53;font-weight:bold\">",
        "<div align=\"left\"><b><font style=\"font-size:12pt;font-family:\\5b8b\\4f53;font-weight:bold\">",
    };
    // Guards the array access below. Type 2, for example, takes entry 1, the left-aligned 16pt
    // heading.
    if (AText.isEmpty() || AType < 1 || AType > 3)
        return;
    AHtml = QStringLiteral("<div class=\"main\">") + kCrLf + QString::fromUtf8(kOpen[AType - 1]) + AText
            + QStringLiteral("</font></b></div>") + kCrLf + QStringLiteral("<br>") + kCrLf + QStringLiteral("</div>") + kCrLf;
}

// Type 1 is the only one that yields a block; a missing file or a folder leaves the result empty.
void HtmlImageBlock(const QString& workDir, const QString& APath, int AType, QString& AHtml)
{
    AHtml.clear();
    if (AType != 1)
        return;
    const QString file = xmlbind::resolveStoredPath(workDir, APath);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The encoded URL is pure ASCII, so the Latin-1 conversion loses nothing; a space becomes %20.
    // An ampersand can remain, which is why the address is still escaped for the attribute.
    const QString src = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded());
    AHtml = QStringLiteral("<div>") + kCrLf + QStringLiteral("<div align=\"center\"><b><img src=\"")
            + PageFill::htmlEscape(src)
            // The cap as style: pages print with scripts off, and it keeps proportions.
            + QStringLiteral("\" style=\"max-width:780px; max-height:1000px\" />")
            + QStringLiteral("</b></div>") + kCrLf + QStringLiteral("<br>") + kCrLf + QStringLiteral("</div>") + kCrLf;
}

// Opens no main div, since heading blocks bring their own. The body is inserted unchanged and must
// be balanced markup.
void WrapHtmlPage(const QString& ABody, QString& AHtml)
{
    AHtml = pageHead() + commentedStyle() + lines({"</head>", "<body>"}) + ABody + kCrLf + QString::fromLatin1(kBodyEnd);
}

} // namespace content
