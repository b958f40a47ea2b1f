#pragma once
// Single projects and unit projects of the working database as the tree's
// node actions change them: numbering of a new single project, and the
// deletions with their cascade, each in one transaction so a failure
// leaves every row.

#include "cost/model/CostRow.h"

#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

namespace sqlite { class Connection; }

namespace cost {

// The project tree as the working database holds it: the one section row,
// its single projects in order, each with its unit projects (ZYID, ZYMC).
struct ProjectTree {
    struct Single {
        CostRow row;
        QList<QPair<QString, QString>> units;
    };
    CostRow section;
    std::vector<Single> singles;
};

enum class TreeRead {
    Read,
    NotOneSection,   // "标段信息有误，只能有一个标段信息！"
    Unreadable,      // "重置树目录异常！": a table the tree needs does not read
};
// Reads the tree (none of it when the answer is not Read); what failed goes
// to *detail.
TreeRead readProjectTree(sqlite::Connection& db, ProjectTree* tree, QString* detail = nullptr);
// The message of a refusal; empty for Read.
QString treeRefusalText(TreeRead read);

// Inserts a single project "单项工程" at position xh (1-based among its
// siblings) with XMID = the largest XMID + 1; returns that id.
int NewSingleProject(sqlite::Connection& db, int xh);

// Deletes one unit project and every row hanging from it; no transaction
// of its own.
void DelZyxxAndGlxx(sqlite::Connection& db, const QString& AZyid);
void DelXmxx(sqlite::Connection& db, const QString& AXmid);

// The unit projects in order, then the single project when xmid is not
// empty; all or nothing.
void DeleteNodes(sqlite::Connection& db, const QString& xmid, const QStringList& zyids);

} // namespace cost
