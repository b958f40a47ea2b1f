#pragma once
// The bid composer's data module of the priced bill: the connections to the
// bid database of the current node, to an interface file and to the tender's
// credit-library database, and the queries the bid-data frame, its pages, the
// interface-file import and export, the bid bill writer, the rule runs and
// the reports share. Every connection is pointed at its file by its user.

#include "common/sqlite/ProjectDataModule.h"

#include <QString>
#include <QVariantMap>

namespace boq {

class TDM : public sqlite::ProjectDataModule {
public:
    TDM();

    void connectGGDB(const QString& databaseFile);
    void disconnectGGDB();

    // An other-items row takes its amount as its all-in unit price.
    static void qry_zy_qtxmBeforePost(QVariantMap& row);

    sqlite::Connection conGGDB;       // the tender's credit-library database

    sqlite::Query qry_ggdb1{QStringLiteral("qry_ggdb1"), &conGGDB};
    sqlite::Query qry_ggdb2{QStringLiteral("qry_ggdb2"), &conGGDB};

    // Credit-library datasets (data sources ds_cxk_*).
    sqlite::Query qy_cxk_zzxx{QStringLiteral("qy_cxk_zzxx"), &conGGDB};
    sqlite::Query qy_cxk_qyyj{QStringLiteral("qy_cxk_qyyj"), &conGGDB};
    sqlite::Query qy_cxk_qyhj{QStringLiteral("qy_cxk_qyhj"), &conGGDB};
    sqlite::Query qy_cxk_qt{QStringLiteral("qy_cxk_qt"), &conGGDB};
    sqlite::Query qy_cxk_fj{QStringLiteral("qy_cxk_fj"), &conGGDB};
};

} // namespace boq
