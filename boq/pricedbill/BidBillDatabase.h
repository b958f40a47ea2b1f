#pragma once
// The bid's own bill database: a copy of the empty template into which the
// tender's bill tables are taken (three families of twelve tables), child
// rows only where their parent row came along.

#include <QString>
#include <QStringList>

namespace sqlite { class Connection; }

namespace boq {

// The statements of the copy, in their order: the 36 deletes, then the 36
// inserts from the attached tender database "zbDB".
QStringList BidBillCopyStatements();

// Copies the tender database to a private temporary file, the template to
// target (replacing it), opens target on `connection`, attaches the copy,
// runs the deletes and inserts in one transaction, detaches and removes the
// copy. On failure the temporary copy and target are removed, `connection`
// is closed and *error says why; false.
bool MakeBidBillDatabase(sqlite::Connection& connection, const QString& tenderDb, const QString& templateDb,
                         const QString& target, const QString& tempDir, QString* error = nullptr);

} // namespace boq
