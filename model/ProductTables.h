#pragma once
// The in-memory product, brand, model and supplier tables that the content
// editor's product dialogs work on (the data module's memory tables), kept
// in an SQLite ":memory:" database, and their fill from an opened tender.

#include <QString>

#include "common/sqlite/Connection.h"
#include "model/XmlBinding.h"

namespace model {

class ProductTables {
public:
    ProductTables();

    sqlite::Connection& db() { return m_db; }
    int rowCount(const QString& table);

    // Empties the product group (PTIME, PM_PARAMETER, TRADEMARK, MODEL,
    // Model_Param) or the supplier table.
    void clearProducts();
    void clearSuppliers();

private:
    sqlite::Connection m_db;
};

// Copies PRODUCTS and XYZBGHS of the project into the tables. Each group is
// emptied and filled only when its list has entries. A parameter whose CD
// or SXH is not a whole number raises std::invalid_argument; rows appended
// before stay.
void LoadProductTables(ProductTables& tables, const xmlbind::IXMLNode& project);

} // namespace model
