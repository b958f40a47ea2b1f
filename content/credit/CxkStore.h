#pragma once
// The local credit-library store: six tables in the tender database
// (khddb.s3db) reached through the data module's connection conGGDB. Values
// reach the statements only as bound parameters; table names come from the
// fixed category table.

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace boq {
class TDM;
}

namespace credit {

inline constexpr const char* kCxkStoreName = "CXK";

// The tables in creation order and their creating statements.
const QStringList& cxkTableNames();
QString cxkCreateStatement(const QString& table);

// Connects conGGDB to fileName and makes sure the six tables exist in their
// current layout; a store whose CXK_ZZXX lacks UGUID is dropped and made
// again, in one transaction. -1 for another store name, 0 when done, 1 on
// failure (told to the user with the caption "提示"; nothing is dropped).
int OpenLocalDb(boq::TDM& dm, const QString& ADbName, const QString& AFileName);
// Rows changed; -1 for another store name, an empty statement or a closed
// connection. Errors of the statement are thrown (sqlite::SqliteError).
int ExecLocalDbSql(boq::TDM& dm, const QString& ADbName, const QString& ASql, const QVariantList& values = {});
// Rows returned through qry_ggdb1 (closed afterwards); 0 for another store
// name, an empty statement or a closed connection.
int CountLocalDbRows(boq::TDM& dm, const QString& ADbName, const QString& ASql, const QVariantList& values = {});

// The kind table of a category (CXK_ZZXX for "0" and "1", CXK_QYYJ for "2",
// CXK_QYHJ for "3", CXK_QYQT for "9"); empty for anything else.
QString cxkKindTable(const QString& lb);
// The name field shown for a category's rows.
QString cxkNameField(const QString& lb);

// Statements of the store. Scope values are bound in the order the comment
// gives.
namespace cxksql {
QString scopeCheck(const QString& kind);        // LB, MLID, BID, UGUID
QString recordInsert(const QString& lb);        // LB, BID, MLID, SXH, JID, fields..., UGUID
QString attachmentsOfCategory();                // LB: JID, FJID of every stored attachment
QString attachmentInsert();                     // LB, BID, MLID, SXH, JID, FJID, FJMC, XZDZ, FJ
QString headerInsert();                         // LB, BID, MLID, GURL, UGUID
QString scopeList(const QString& kind);         // MLID, LB, BID, UGUID
QString selectedList(const QString& kind, bool oneJid);   // MLID, LB, BID, UGUID [, JID]
QString selectedAttachmentCount(const QString& kind);     // MLID, LB, BID, UGUID
QString recordAttachments();                    // LB, JID
QString previewAttachments(bool byMlid, bool byJid);      // LB [, MLID] [, JID]
QString scopeClearAttachments(const QString& kind);       // LB, BID, MLID, UGUID
QString scopeClearRecords(const QString& kind);           // LB, BID, MLID, UGUID
QString postTick(const QString& kind);          // XZBZ, ID
QString postOrder(const QString& kind);         // SXH, ID
QString storePicture();                         // XZTP, ID
} // namespace cxksql

} // namespace credit
