// Numbers as the user reads them, in every place the workbench shows one:
// every column of every grid (the unit project's sixteen, the section's
// three review grids), the check-result view, and every number field of
// every report layout. No value is written with an exponent.
#include "common/forms/JyjgModel.h"
#include "cost/shell/TDM.h"
#include "cost/shell/frames/SectionPages.h"
#include "cost/shell/frames/UnitZYXXPages.h"
#include "docgen/reports/ReportRenderer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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

} // namespace

TEST(NumbersShown, EveryGridColumnInPlainDigits)
{
    TDM dm;
    TZyxxPages pages([&dm]() -> TDM& { return dm; });
    QList<TPageModel*> grids = {pages.grid_xx,   pages.grid_fbfx, pages.grid_fbfxh, pages.grid_fbfxm, pages.grid_djcs,
                                pages.grid_djcsh, pages.grid_djcsm, pages.grid_zjcs, pages.grid_qtxm,  pages.grid_zlje,
                                pages.grid_clzg,  pages.grid_zyzg, pages.grid_jrg,   pages.grid_fwf,   pages.grid_rcj,
                                pages.grid_jgcl};
    QVector<QVector<TGridColumn>> columnSets;
    for (TPageModel* g : grids)
        columnSets << g->columns();
    for (TBdGridPage p : {bdFJXX, bdPSQDCSB, bdPSCLSBB})
        columnSets << bdGridColumns(p);
    int checked = 0;
    for (const auto& columns : columnSets)
        for (const TGridColumn& c : columns)
            for (const QVariant& v : kValues) {
                const QString shown = maskedText(v, c.mask);
                EXPECT_FALSE(hasExponent(shown)) << c.field.toStdString() << " shows " << shown.toStdString();
                ++checked;
            }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(maskedText(200000.0, std::nullopt), QStringLiteral("200000"));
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
