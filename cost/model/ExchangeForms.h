#pragma once
// How the import reads the exchange-standard document's text: the three
// value forms (Decimal, Date, Code), and per element which attribute has
// which form and whether the import converts its Decimals itself or hands
// the text on. The facts are data here so the walkers stay plain.

#include "model/XmlBinding.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace cost::exchange {

// Decimal: "." in any locale, blanks around allowed; empty or no number is 0.
double decimalValue(const QString& text);
// The cost price of a review item: a value only when present and a number.
std::optional<double> optionalDecimal(const xmlbind::IXMLNode& node, const char* name);

// The current date and time, injected so tests can fix it.
using Clock = std::function<QDateTime()>;
// Date: "yyyy-MM-dd" (one-digit month and day allowed), optionally followed
// by a time "H:mm[:ss[.zzz]]" after a blank or "T"; anything else is now().
QDateTime dateValue(const QString& text, const Clock& now);

// Code and flag: the binding's integer and boolean conversions with their
// errors; an absent attribute fails as an empty one does, without being
// added to the element.
int codeValue(const xmlbind::IXMLNode& node, const char* name);
bool flagValue(const xmlbind::IXMLNode& node, const char* name);

enum class ValueForm {
    Text,
    Decimal,
    Date,
    Code,
    Flag,
    OptionalDecimal,   // 成本价 of 评审清单措施
};

// Whether the import converts an element's Decimals itself: every Decimal
// is read as a number wherever its element stands (0 when it is none).
enum class DecimalRule {
    None,                    // the element has no Decimal
    Converts,
};

struct AttributeForm {
    const char* name;
    ValueForm form;
};

struct ElementForms {
    const char* tag;
    DecimalRule rule;
    std::vector<AttributeForm> attributes;   // in the element table's order
};

// The forms of an element by its tag (UTF-8); nullptr for an element
// without attributes or one the standard does not name.
const ElementForms* elementForms(std::string_view tag);

} // namespace cost::exchange
