#pragma once
// The program's own HTML pages are templates with one element, found by
// its id, that the program fills with generated rows. These routines work
// on the template's text, so the pages are built and tested without a
// browser; the page then shows the resulting text.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace PageFill {

// Text from a tender or a user made safe for element content and for
// attribute values in double quotes.
QString htmlEscape(const QString& text);

// Replaces the content of the element whose id attribute is `id`. False
// (and the text unchanged) when no such element is found.
bool setInnerHtml(QString& html, const QString& id, const QString& inner);

// Sets (or replaces) one attribute of the start tag of the element with
// that id; the value is escaped. False when there is no such element.
bool setAttribute(QString& html, const QString& id, const QString& name, const QString& value);
// Removes the attribute; false when there is no such element.
bool removeAttribute(QString& html, const QString& id, const QString& name);

bool hasElement(const QString& html, const QString& id);

// One generated line: indented by the given number of spaces, ended by CR LF.
QString line(int indent, const QString& text);

// An attribute of a clicked page element by name in any case: HTML parsers
// fold the names the program wrote (BID, WJM, NRMC) to lower case.
std::optional<QString> clickedAttribute(const QVariantMap& attributes, const QString& name);

} // namespace PageFill
