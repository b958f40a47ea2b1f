#pragma once
// The main data module TMainDM: the in-memory tables of the open tender's
// catalogue and suppliers (filled at open through model::ProductTables), the
// agents of the supplier-type content being edited with their brands, the
// brand totals of the editor's grids and the list of check findings. All
// tables live in one SQLite database; a filter holds a value that is bound
// as a parameter, never SQL text.

#include "model/ProductTables.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

enum class TMemFieldType { String, Integer, SmallInt, Float };

struct TMemField {
    const char* name;
    TMemFieldType type;
    int size;   // characters of a string field; 0 otherwise
};

// One agent of a supplier-type answer and its product–brand pairs.
struct TAgentBrand {
    QString PMXH, PPXH;
};
struct TAgent {
    QString GYSBH;
    QList<TAgentBrand> brands;
};

class TMainDM : public QObject {
public:
    explicit TMainDM(QObject* parent = nullptr);
    ~TMainDM() override;

    // Shares the tables that opening a tender fills; the module's own tables
    // are added to that database. Until then it works on a database of its own.
    void attach(model::ProductTables& tables);
    sqlite::Connection& db();

    // The declared fields of a table, in order; empty for a name that is not
    // a table of the module.
    static const std::vector<TMemField>& Fields(const QString& table);
    // Rows as field name -> value, in the table's order (DLSMemTable by
    // GYSBH, MODEL_MemTable by TM_ID, the others as appended).
    QList<QVariantMap> Rows(const QString& table);
    int RecordCount(const QString& table);
    // Appends a row; texts longer than their field are cut to its size, a
    // name that is no field of the table raises std::invalid_argument.
    void Append(const QString& table, const QVariantMap& values);
    void Empty(const QString& table);

    // --- rows by value -----------------------------------------------------
    // The rows whose fields equal the values of match (every row for an empty
    // match), in the table's order; values are bound, field names checked.
    QList<QVariantMap> RowsWhere(const QString& table, const QVariantMap& match);
    // Sets values on the matching rows (texts cut as Append cuts them); the
    // number of rows changed.
    int UpdateWhere(const QString& table, const QVariantMap& match, const QVariantMap& values);
    int DeleteWhere(const QString& table, const QVariantMap& match);
    // Suppliers not yet an agent (XZBZ 0); unused models (XZBZ 0) of any of
    // the products, in the table's order.
    QList<QVariantMap> FreeSuppliers();
    QList<QVariantMap> FreeModels(const QStringList& productIds);
    // The name of a brand named by its number, else by its ID.
    std::optional<QString> BrandName(const QString& key);

    // --- product filter of PTIME_MemTable --------------------------------------
    // Product ids filter the table to those products (in the table's order);
    // nullopt switches the filter off.
    void FilterProducts(const std::optional<QStringList>& productIds);
    const std::optional<QStringList>& ProductFilter() const { return m_ptimeFilter; }
    // PTIME_MemTable as filtered.
    QList<QVariantMap> Products();

    // --- agents of a supplier-type content -------------------------------------
    // Empties DLSMemTable and GHBXHSTable, frees every supplier (XZBZ 0) and
    // fills the agents again from posted ones: a supplier the tender no
    // longer lists is dropped; brand names come from the filtered products
    // and the brands, one line "product:brand" per pair in PPXHS.
    void RestoreAgents(const QList<TAgent>& posted);
    // The agents the save writes: each row of DLSMemTable with at least one
    // brand row, in table order, its brands in their order.
    QList<TAgent> AgentsToPost();
    // Which content and lot the agent tables describe ("" for none).
    QString AgentsOwner;

private:
    void addOwnTables();
    std::unique_ptr<model::ProductTables> m_own;
    model::ProductTables* m_tables = nullptr;
    std::optional<QStringList> m_ptimeFilter;
};

