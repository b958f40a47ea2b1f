#pragma once
// What both programs' report binders read the same way from a project
// database: a statement's rows as a report dataset, and the unit tree
// (section → single projects → units) of the window. Their tables differ
// only by a prefix: the bid's database names them BDXX/XMXX/ZYXX, the cost
// workbench's ZT_BDXX/ZT_XMXX/ZT_ZYXX.

#include "docgen/reports/ReportRenderer.h"
#include "docgen/reports/ReportWindow.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace sqlite {
class Connection;
class Statement;
}

namespace docgen::reports {

inline const QString kTreeNotConnected = QStringLiteral("数据库连接失败，不能重置目录！");
inline const QString kTreeNotOneSection = QStringLiteral("标段信息有误，只能有一个标段信息！");
inline const QString kTreeFailed = QStringLiteral("重置树目录异常！");

// Every row of the statement, with its column names; raises as the
// statement does.
ReportDataset queryRows(sqlite::Connection& db, const QString& sql, const QVariantList& values = {});
// The rows of a prepared and bound statement under the given field names;
// the statement is reset after its last row.
ReportDataset readRows(sqlite::Statement& st, const QStringList& fields);

// The detail rows of one row's bands (ReportDataset::details), given the
// row's fields and values.
using RowBands = std::function<void(const QStringList& fields, const QVariantList& row,
                                    QHash<QString, ReportDataset>& bands)>;
// The statement's rows for ReportRenderer::setRows: read one by one as the
// pages are laid out and drawn, each time the renderer starts again, so a
// table of any length is never held; bands, when set, gives each row's
// band rows. The connection must outlive the source.
std::unique_ptr<ReportRows> queryRowSource(sqlite::Connection& db, const QString& sql, const QVariantList& values = {},
                                           RowBands bands = {});
// How many rows the statement gives.
int countRows(sqlite::Connection& db, const QString& sql, const QVariantList& values = {});

// Rebuilds the tree from the tables named tablePrefix + BDXX/XMXX/ZYXX, the
// section checked: 0 built; 1 not connected or not one section; 2 failed
// (the tree emptied). Each refusal is told with its text above.
int fillUnitTree(sqlite::Connection* db, const QString& tablePrefix, CheckTree& tree);

} // namespace docgen::reports
