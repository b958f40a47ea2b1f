#pragma once
// The in-memory product, brand, model and supplier tables that the content
// editor's product dialogs work on (the data module's memory tables), kept
// in an SQLite ":memory:" database, and their fill from an opened tender.

#include <QString>

#include <exception>
#include <memory>

#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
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

// The same fill made ahead of time (the open makes it while the project
// file is written): the rows wait in an open transaction until commit(),
// which then raises whatever the fill raised (the rows before it stay, as
// above). Dropped uncommitted, the rows go again and the tables are as they
// were. Reads the project only while it is made.
class ProductTablesFill {
public:
    ProductTablesFill(ProductTables& tables, const xmlbind::IXMLNode& project);
    ProductTablesFill(const ProductTablesFill&) = delete;
    ProductTablesFill& operator=(const ProductTablesFill&) = delete;

    // Whether the rows came from the document project belongs to.
    bool readFrom(const xmlbind::IXMLNode& project) const;
    void commit();

private:
    sqlite::Connection* m_db = nullptr;
    std::unique_ptr<sqlite::Transaction> m_transaction;
    std::weak_ptr<xmlbind::XmlDocument> m_document;
    std::exception_ptr m_error;
};

} // namespace model
