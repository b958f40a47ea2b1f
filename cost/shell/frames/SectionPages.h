#pragma once
// The section and single-project pages without their widgets: the HTML of
// 项目信息 and 单项工程信息 built from the project's rows, put into the
// template's element, the section's three review grids with their display
// texts, and the rows the tender edition's forms show.

#include "cost/frames/PageModel.h"

#include <QString>
#include <QStringList>

namespace sqlite { class Connection; }

namespace cost {

// The section's content for work mode 1, 2 or 4 (empty for any other).
QString bdxxSectionsHtml(sqlite::Connection& db, int workMode);

// The single project's row; false when the id has not exactly one row.
struct TXmxxValues {
    QString XMMC, XMZJ, FBFXHJ, QTXMCSHJ, QTXMHJ, GF, SJ, AQWMSGF, ZGJ;
};
bool readXmxxValues(sqlite::Connection& db, const QString& AXmid, TXmxxValues* values);
QString dxgcxxSectionHtml(const TXmxxValues& values);

// The template's text with the element of that id emptied and holding
// inner; empty when the element is missing.
QString fillTemplateElement(const QString& templateHtml, const QString& elementId, const QString& inner);

// 计税模式 of a JSMS value; empty for an unknown one.
QString jsmsText(const QString& jsms);

// The section's grid pages.
enum TBdGridPage { bdFJXX, bdPSQDCSB, bdPSCLSBB };
QString bdGridSql(TBdGridPage page);
QVector<TGridColumn> bdGridColumns(TBdGridPage page);
// The shown text of 来源 and 类别.
QString lyDisplayText(const QString& stored);
QString cjlbDisplayText(const QString& stored);

// The tender edition's section form: one row per field.
struct TFormRow {
    QString label;
    QString text;
    bool required = false;
    int kind = 1;           // 1 text, 2 fixed-list combo, 3 date
    QStringList items;      // kind 2
};
struct TFormGroup {
    QString title;
    QVector<TFormRow> rows;
};
QVector<TFormGroup> bdxxTenderForm(sqlite::Connection& db);
// The items of a combo row: split at ";" with empty items dropped.
QStringList comboItems(const QString& list);

} // namespace cost
