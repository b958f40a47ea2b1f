#pragma once
// Single projects and unit projects of the working database as the tree's
// node actions change them: numbering of a new single project, and the
// deletions with their cascade, each in one transaction so a failure
// leaves every row.

#include <QString>
#include <QStringList>

namespace sqlite { class Connection; }

namespace cost {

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
