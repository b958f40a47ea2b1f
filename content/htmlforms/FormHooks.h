#pragma once
// What a tender HTML form needs from the editor around it (no web engine).

#include "model/XmlBinding.h"

#include <QString>

#include <functional>

namespace content::htmlforms {

// What the form needs from the editor around it.
struct FormHooks {
    // A plain message box.
    std::function<void(const QString&)> message;
    // A "Y" cell while rates are given per brand: fills the brand-discount
    // table from the cell's lists (the template forms' loader).
    std::function<void(const xmlbind::IXMLNode& cell)> loadBrandDiscounts;
};

} // namespace content::htmlforms
