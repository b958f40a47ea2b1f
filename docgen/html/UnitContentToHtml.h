#pragma once
// Small HTML pages of directory items that are no documents of their own
// (fill-in texts, tables, headings, pictures) for the PDF conversion. Pure
// text: they read the content and its answers and write nothing back.
// Answer values are escaped; the tender's own template text is written as
// the tender gives it.

#include "model/XmlBinding.h"

#include <QString>

namespace content {

void ContentTextToHtml(const xmlbind::IXMLNode& AContent, const QString& ABid, const QString& ATitle,
                       QString& AHtml);
void ContentGridToHtml(const xmlbind::IXMLNode& AContent, const QString& ABid, const QString& ATitle,
                       QString& AHtml);
void HtmlHeadingBlock(const QString& AText, int AType, QString& AHtml);
// APath is a reference stored in the bid, resolved inside workDir; one that
// leaves it counts as missing.
void HtmlImageBlock(const QString& workDir, const QString& APath, int AType, QString& AHtml);
void WrapHtmlPage(const QString& ABody, QString& AHtml);

} // namespace content
