#pragma once
// Small HTML pages of directory items that are no documents of their own
// (fill-in texts, tables, headings, pictures) for the PDF conversion. Pure
// text: they read the content and its answers and write nothing back.
// Answer values are escaped; the tender's own template text is written as
// the tender gives it.

#include "model/XmlBinding.h"

#include <QString>

#include <functional>

namespace content {

// What a row table's page needs to show the table as the bidder saw it:
// the lot whose sub-sections split a rate column ("R"), and the names of
// the product models a product column ("P") stores by their ID.
struct RowTableShown {
    xmlbind::IXMLNode lotPackage;   // null: a rate column is a plain text column
    std::function<QString(const QString& modelId)> modelName;   // empty answer or null: the ID itself
};

void ContentTextToHtml(const xmlbind::IXMLNode& AContent, const QString& ABid, const QString& ATitle,
                       QString& AHtml);
void ContentGridToHtml(const xmlbind::IXMLNode& AContent, const QString& ABid, const QString& ATitle,
                       QString& AHtml, const RowTableShown& shown = {});
// The number of columns that page prints (a rate column once per sub-section).
int ContentGridShownColumns(const xmlbind::IXMLNode& AContent, const QString& ABid, const RowTableShown& shown = {});
void HtmlHeadingBlock(const QString& AText, int AType, QString& AHtml);
// APath is a reference stored in the bid, resolved inside workDir; one that
// leaves it counts as missing.
void HtmlImageBlock(const QString& workDir, const QString& APath, int AType, QString& AHtml);
void WrapHtmlPage(const QString& ABody, QString& AHtml);

} // namespace content
