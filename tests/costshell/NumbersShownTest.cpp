// Numbers as the user reads them, in every place the workbench shows one:
// every column of every grid (the unit project's sixteen, the section's
// three review grids), the check-result view, and every number field of
// every report layout. No value is written with an exponent.
#include "WorkbenchTestSupport.h"

#include "common/forms/JyjgModel.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "cost/shell/TDM.h"
#include "cost/shell/frames/Frames.h"
#include "docgen/reports/ReportRenderer.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using namespace cost;

namespace {

// Values that the default texts of SQLite and Qt write with an exponent.
const QVariant kValues[] = {200000.0, 1234567.891, 0.00001, 1e20, -3.5e-7, 1e15};

bool hasExponent(const QString& text)
{
    static const QRegularExpression exponent(QStringLiteral("\\d[eE][+-]?\\d"));
    return exponent.match(text).hasMatch();
}

// Every number column of the working tables (ZT_) holds the value.
void writeIntoEveryNumberColumn(const QString& database, const QVariant& value)
{
    sqlite::Connection db(database);
    QStringList tables;
    sqlite::Statement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                                       "name LIKE 'ZT\\_%' ESCAPE '\\'"));
    while (list.step())
        tables << list.text(0);
    for (const QString& table : tables) {
        sqlite::Statement columns = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        QStringList numbers;
        while (columns.step()) {
            const QString type = columns.text(2).toUpper();
            if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("NUM"))
                || type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("FLOA"))
                || type.contains(QLatin1String("DEC")))
                numbers << columns.text(1);
        }
        for (const QString& column : numbers)
            db.execute(QStringLiteral("UPDATE %1 SET %2=?").arg(table, column), {value});
    }
}

// What each visible cell of a view shows: the model's text as the view's
// delegate draws it (a delegate writes a bare double in the locale's short
// form, exponent included).
QStringList shownCells(QTableView* view)
{
    QStringList out;
    QAbstractItemModel* model = view->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            if (view->isColumnHidden(c))
                continue;
            const QModelIndex index = model->index(r, c);
            const auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index));
            const QVariant value = index.data(Qt::DisplayRole);
            out << (delegate && value.isValid() ? delegate->displayText(value, view->locale()) : value.toString());
        }
    return out;
}

bool isNumberText(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

} // namespace

// The unit project's sixteen grids (the norms and contents under every bill
// and measure item), the two footers and the section's three review grids,
// read cell by cell from the views the frames show, with each value in
// every number column of the project.
TEST(NumbersShown, EveryGridColumnInPlainDigits)
{
    costtest::WorkbenchEnvironment env;
    suite::test::ScratchDir dir;
    const QString database = dir.file(QStringLiteral("project.sdb"));
    dbfixture::ProjectFixture::create(database);
    {
        // Rows for the section's review grids of bill items and materials.
        sqlite::Connection db(database);
        db.execute(QStringLiteral("INSERT INTO ZT_FBFXQD (SJLB,SXH,XMBM,LY) VALUES (11,1,'A','1')"));
        db.execute(QStringLiteral("INSERT INTO ZT_CJHZB (BZ1,SXH,XH,CJLB) VALUES (4,1,'1',4)"));
    }
    TDM dm;
    dm.connectSDB(database);
    TWorkbenchGlobals G;
    G.gWorkMode = wmBid;
    TFrameZY unit([&dm]() -> TDM& { return dm; }, &G);
    TFrameBD section([&dm]() -> TDM& { return dm; }, &G, false);
    QTableView* const unitDetails[] = {unit.grid_fbfxhDBTableView1, unit.grid_fbfxmDBTableView1,
                                       unit.grid_djcshDBTableView1, unit.grid_djcsmDBTableView1};
    for (const QVariant& v : kValues) {
        SCOPED_TRACE(v.toString().toStdString());
        writeIntoEveryNumberColumn(database, v);
        QStringList shown;
        unit.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
        for (int p = 0; p < TZyxxPages::kPageCount; ++p) {
            unit.cxPageZYXX->setCurrentIndex(p);
            unit.pages.cxPageZYXXChange(p);
            QTableView* view = unit.views.at(p);
            shown << shownCells(view);
            // The details follow the focused row: every row's are read.
            if (p == TZyxxPages::pgFBFX || p == TZyxxPages::pgDJCS)
                for (int r = 0; r < view->model()->rowCount(); ++r) {
                    view->setCurrentIndex(view->model()->index(r, 0));
                    for (int d = p == TZyxxPages::pgFBFX ? 0 : 2, e = d + 2; d < e; ++d)
                        shown << shownCells(unitDetails[d]);
                }
        }
        shown << unit.zyzgFooter->text() << unit.jrgFooter->text();
        for (QWidget* page : {section.ts_bd_xmfjxx, section.ts_bd_psqdcsb, section.ts_bd_psclsbb}) {
            section.cxPageControl1->setCurrentWidget(page);
            for (QTableView* view : {section.grd_fjDBTableView1, section.grd_csbDBTableView1, section.grd_sbbDBTableView1})
                if (view->parentWidget() == page)
                    shown << shownCells(view);
        }
        int numbers = 0;
        for (const QString& text : shown) {
            EXPECT_FALSE(hasExponent(text)) << text.toStdString();
            numbers += isNumberText(text) ? 1 : 0;
        }
        // The value reached the cells: many show a number.
        EXPECT_GT(numbers, 100);
        EXPECT_TRUE(env.prompts->shown().empty());
    }
}

TEST(NumbersShown, CheckResultsInPlainDigits)
{
    TJyjgModel model;
    model.setColumns({{QStringLiteral("填报值/投标清单文件"), QStringLiteral("TBZ")},
                      {QStringLiteral("计算值/招标清单文件"), QStringLiteral("JSZ")}});
    const QStringList fields = {"BDID", "XMID", "XMMC", "ZYID", "ZYMC", "JYLB", "BQXH", "JLROWID", "BQMC", "LX", "HH",
                                "BM",   "MC",   "TBZ",  "JSZ",  "CWLB"};
    model.load(fields, {{"1", "1", "一号楼", "1", "土建", 4, 1, 0, "x", "差", "", "7", "税金", 200000.0, 0.00001, 1}});
    QStringList shown;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            for (int c = 0; c < model.columnCount(parent); ++c)
                shown << model.index(r, c, parent).data().toString();
            walk(model.index(r, 0, parent));
        }
    };
    walk({});
    EXPECT_TRUE(shown.contains(QStringLiteral("200000"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("0.00001"))) << shown.join('|').toStdString();
    for (const QString& s : shown)
        EXPECT_FALSE(hasExponent(s)) << s.toStdString();
}

TEST(NumbersShown, EveryReportFieldInPlainDigits)
{
    const QDir layouts(QStringLiteral(REPORTS_LAYOUT_DIR));
    const QStringList files = layouts.entryList({QStringLiteral("*.layout")}, QDir::Files);
    ASSERT_EQ(files.size(), 17);
    int checked = 0;
    for (const QString& name : files) {
        QFile f(layouts.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QJsonObject layout = QJsonDocument::fromJson(f.readAll()).object();
        QJsonArray columns = layout.value(QStringLiteral("columns")).toArray();
        for (const QJsonValue& band : layout.value(QStringLiteral("bands")).toArray())
            for (const QJsonValue& c : band.toObject().value(QStringLiteral("columns")).toArray())
                columns.append(c);
        for (const QJsonValue& cv : columns) {
            const QJsonObject c = cv.toObject();
            if (!c.contains(QStringLiteral("fields")))
                continue;
            const QString form = c.value(QStringLiteral("number")).toVariant().toString();
            for (const QVariant& v : kValues) {
                const QString shown = docgen::reports::reportCellText(v, form);
                EXPECT_FALSE(hasExponent(shown)) << name.toStdString() << " " << form.toStdString() << " shows "
                                                 << shown.toStdString();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}
