// The bill workbook page of the sample with the bill contents, on the real
// main window as a user works it: the page opened from the content list's
// 编辑内容, 校验数据 on the tender's unpriced workbook lists what is missing
// and 保存数据 says the workbook keeps errors, the prices typed into the
// sheet, 校验数据 passes, 保存数据 writes the bill data file gclqd.xml (read
// with xmllint), 导出清单文件 writes the workbook through the save dialog
// (read back with soffice), and the bid saved (unzip) and opened again
// shows the prices.
#include "OrlindeRoadSupport.h"

#include "boq/forms/ImpSheet.h"
#include "boq/forms/SheetView.h"
#include "content/WorkbookPage.h"
#include "docgen/office/OfficeConvert.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "tests/support/WorkbookBuilder.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using orlinderoad::OrlindeRun;
using orlinderoad::typeIntoCell;
using orlinderoad::waitUntil;

namespace {

class BillWorkbookRoad : public orlinderoad::SampleTenderRoad {
protected:
    BillWorkbookRoad() : SampleTenderRoad(QStringLiteral("sample-bill.egp")) {}
};

// The lot ticked (a saved bid keeps it), the workbench shown, and the bill
// workbook's page opened with 编辑内容 on its row of the content list; the
// page's sheet view.
QTableView* openWorkbookPage(OrlindeRun& run)
{
    const auto lots = xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE");
    if (lots.empty())
        return nullptr;
    if (!run.main->isSelectedPackage() && !run.tickLot(xmlbind::childText(lots.front(), "ID")))
        return nullptr;
    run.main->actTbnr->trigger();
    if (!run.workbench)
        return nullptr;
    const QString row = QStringLiteral(
        "Array.from(document.querySelectorAll('tr')).find(function (tr) {"
        " return tr.innerText.indexOf('工程量清单报价表') >= 0 && tr.querySelector('a[name=abjnr]'); })");
    QWebEngineView* list = run.showTopList(row + QStringLiteral(" !== undefined"));
    if (!list)
        return nullptr;
    suite::test::js(list, row + QStringLiteral(".querySelector('a[name=abjnr]').click(); true"));
    if (!waitUntil([&] { return run.pageShown() == QLatin1String("tp_xls_qd"); }))
        return nullptr;
    auto* sheet = run.workbench->findChild<boq::forms::TSheetView*>(QStringLiteral("dxsprdsht1"));
    return sheet && sheet->isVisible() ? sheet->table() : nullptr;
}

// The rows of the check's result window, "kind|sheet|text" each; the
// window closed again. Empty when none showed.
class ResultWindow {
public:
    ResultWindow()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("frmGCLQDJYJG"))
                return;
            ++shown;
            if (auto* grid = dialog->findChild<QTableWidget*>())
                for (int r = 0; r < grid->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < 3; ++c)
                        cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
                    rows << cells.join(QLatin1Char('|'));
                }
            dialog->reject();
        });
        m_timer.start();
    }
    int shown = 0;
    QStringList rows;

private:
    QTimer m_timer;
};

QString xpath(const QString& file, const QString& expression)
{
    const auto r = suite::test::runTool(QStringLiteral("xmllint"),
                                        {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expression), file});
    return QString::fromUtf8(r.out).trimmed();
}

// A workbook's first sheet as CSV lines, as the office reads the file.
QStringList officeCsv(const QString& book)
{
    suite::test::ScratchDir out;
    const auto r = suite::test::runTool(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + out.file(QStringLiteral("profile")), QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
         out.path(), book},
        {}, suite::test::kPatienceMs);
    const QString csv = out.file(QFileInfo(book).completeBaseName() + QStringLiteral(".csv"));
    if (r.exitCode != 0 || !QFileInfo::exists(csv))
        return {QStringLiteral("(soffice read nothing: ") + QString::fromUtf8(r.err) + QLatin1Char(')')};
    return QString::fromUtf8(suite::test::readFile(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(BillWorkbookRoad, CheckedPricedSavedAndExportedFromThePage)
{
    SUITE_REQUIRE_TOOL("xmllint");
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("soffice");
    // The messages and questions shown (the file choices left out).
    const auto said = [&] {
        QStringList texts;
        for (const auto& shown : scope.prompter->shown())
            if (shown.kind == QLatin1String("message") || shown.kind == QLatin1String("ask"))
                texts << shown.text;
        return texts;
    };
    {
        OrlindeRun run(package, scope.prompter);
        ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
        QTableView* sheet = openWorkbookPage(run);
        ASSERT_NE(sheet, nullptr) << run.pageShown().toStdString() << " " << said().join(QLatin1Char('|')).toStdString();
        const QString lot = xmlbind::childText(xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE").front(), "ID");
        const QString billData = run.main->openBid().gWorkDir + QStringLiteral("/gclqd.xml");
        auto* check = run.workbench->findChild<QPushButton*>(QStringLiteral("tbn_qd_jysj"));
        auto* save = run.workbench->findChild<QPushButton*>(QStringLiteral("tbn_qd_bcsj"));
        auto* exportBill = run.workbench->findChild<QPushButton*>(QStringLiteral("btnExpQD"));
        ASSERT_TRUE(check && save && exportBill);
        for (QPushButton* b : {check, save, exportBill})
            EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
        // The tender's workbook as the page opened it: quantities, no prices.
        EXPECT_EQ(sheet->model()->index(1, 2).data().toString(), QStringLiteral("路灯基础"));
        EXPECT_EQ(sheet->model()->index(1, 6).data().toString(), QString());

        // --- 校验数据 and 保存数据 on the unpriced workbook -------------------
        {
            ResultWindow results;
            scope.prompter->clear();
            QTest::mouseClick(check, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return results.shown > 0 || !said().isEmpty(); }));
            EXPECT_EQ(results.rows, (QStringList{QStringLiteral("错误|分部分项_1|第2行选择为有效行，但是合价 数据值为空！"),
                                                 QStringLiteral("错误|分部分项_1|第3行选择为有效行，但是合价 数据值为空！"),
                                                 QStringLiteral("错误|分部分项_1|第4行选择为合计，但是合价 数据值为空！")}));
            EXPECT_EQ(said(), QStringList());
            EXPECT_TRUE(check->isEnabled());
        }
        scope.prompter->clear();
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !said().isEmpty(); }));
        EXPECT_EQ(said(), QStringList{content::kWorkbookSavedWithErrors});
        EXPECT_FALSE(QFileInfo::exists(billData)) << "a failing workbook has no bill data";

        // --- the prices typed in; 校验数据 passes, 保存数据 writes gclqd.xml -----
        typeIntoCell(sheet, 1, 6, QStringLiteral("1250.5"));
        typeIntoCell(sheet, 1, 7, QStringLiteral("50020"));
        typeIntoCell(sheet, 2, 6, QStringLiteral("3180"));
        typeIntoCell(sheet, 2, 7, QStringLiteral("127200"));
        typeIntoCell(sheet, 3, 7, QStringLiteral("177220"));
        EXPECT_EQ(sheet->model()->index(2, 6).data().toString(), QStringLiteral("3180"));
        {
            ResultWindow results;
            scope.prompter->clear();
            QTest::mouseClick(check, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return results.shown > 0 || !said().isEmpty(); }));
            EXPECT_EQ(said(), QStringList{QStringLiteral("校验成功！")});
            EXPECT_EQ(results.shown, 0) << results.rows.join(QLatin1Char('\n')).toStdString();
        }
        {
            ResultWindow results;
            scope.prompter->clear();
            QTest::mouseClick(save, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(billData) || !said().isEmpty(); }));
            suite::test::deliverQueued();
            EXPECT_EQ(said(), QStringList());
            EXPECT_EQ(results.shown, 0);
        }
        const QString bill = QStringLiteral("/GCLQDS/GCLQD[ID='N11' and BBH='%1']").arg(lot);
        EXPECT_EQ(xpath(billData, QStringLiteral("count(%1)").arg(bill)), QStringLiteral("1"));
        EXPECT_EQ(xpath(billData, bill + QStringLiteral("/DATA/FBFX/@HJZ")), QStringLiteral("177220"));
        EXPECT_EQ(xpath(billData, QStringLiteral("count(%1/DATA/FBFX/ROWDATA)").arg(bill)), QStringLiteral("2"));
        EXPECT_EQ(xpath(billData, bill + QStringLiteral("/DATA/FBFX/ROWDATA[@XMBH='040801001001']/@ZHDJ")),
                  QStringLiteral("1250.5"));
        EXPECT_EQ(xpath(billData, bill + QStringLiteral("/DATA/FBFX/ROWDATA[@XMBH='040807001001']/@HJ")),
                  QStringLiteral("127200"));

        // --- 导出清单文件: the workbook through the save dialog ------------------
        const QString target = packages.file(QStringLiteral("导出清单"));
        scope.prompter->clear();
        scope.prompter->queuePath(target);
        QTest::mouseClick(exportBill, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(target + QStringLiteral(".xls")) || !said().isEmpty(); }));
        suite::test::deliverQueued();
        EXPECT_EQ(said(), QStringList());
        ASSERT_FALSE(scope.prompter->shown().empty());
        EXPECT_EQ(scope.prompter->shown().front().kind, QStringLiteral("save"));
        const QStringList rows = officeCsv(target + QStringLiteral(".xls"));
        EXPECT_TRUE(rows.contains(QStringLiteral("1,040801001001,路灯基础,C25混凝土,座,40,1250.5,50020")))
            << rows.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("2,040807001001,路灯安装,双臂12m,套,40,3180,127200")))
            << rows.join(QLatin1Char('\n')).toStdString();

        // --- the bid saved: the package carries the bill data ------------------
        scope.prompter->clear();
        run.main->actSave->trigger();
        EXPECT_EQ(run.main->RzStatusPane4->text(), QStringLiteral("保存内容:成功"));
        run.end();
    }
    const auto packed = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), package, QStringLiteral("gclqd.xml")});
    ASSERT_EQ(packed.exitCode, 0) << "gclqd.xml is not in the saved package";
    const QString unpacked = packages.file(QStringLiteral("gclqd.xml"));
    ASSERT_TRUE(suite::test::writeFile(unpacked, packed.out));
    EXPECT_EQ(xpath(unpacked, QStringLiteral("/GCLQDS/GCLQD[ID='N11']/DATA/FBFX/@HJZ")), QStringLiteral("177220"));

    // --- opened again: the page shows the bid's own workbook with its prices ----
    OrlindeRun again(package, scope.prompter);
    ASSERT_TRUE(again.main->openBid().gTenderOpen);
    QTableView* sheet = openWorkbookPage(again);
    ASSERT_NE(sheet, nullptr) << again.pageShown().toStdString();
    EXPECT_EQ(sheet->model()->index(1, 6).data().toString(), QStringLiteral("1250.5"));
    EXPECT_EQ(sheet->model()->index(3, 7).data().toString(), QStringLiteral("177220"));
}

// 导入工程量清单文件 on the page with an Excel 97 workbook: the sheet
// dialog lists its visible sheets (a hidden one left out), the bidder moves
// them over, marks the bill-items sheet and confirms, and the sheet view
// shows the imported cells.
TEST_F(BillWorkbookRoad, AnXlsWorkbookImportedFromThePage)
{
    SUITE_REQUIRE_TOOL("soffice");
    suite::test::WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项工程量清单"))
        .rows({{"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量"},
               {1, "010101001001", "平整场地", "三类土", "m2", 120.5}});
    book.sheet(QStringLiteral("说明")).state(suite::test::WorkbookBuilder::State::Hidden).rows({{"隐藏"}});
    const QString xlsx = packages.file(QStringLiteral("import.xlsx")), xls = packages.file(QStringLiteral("import.xls"));
    ASSERT_TRUE(book.write(xlsx));
    docgen::office::OfficeWorkbookBridge(docgen::office::SharedOffice()).storeWorkbook(xlsx, xls);
    docgen::office::EndSharedOffice();

    OrlindeRun run(package, scope.prompter);
    ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    QTableView* sheet = openWorkbookPage(run);
    ASSERT_NE(sheet, nullptr) << run.pageShown().toStdString();
    auto* import = run.workbench->findChild<QPushButton*>(QStringLiteral("btnImpQD"));
    ASSERT_TRUE(import && import->isVisible() && import->isEnabled());
    QStringList listed;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<boq::forms::TqdImpSheet*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        for (int i = 0; i < dialog->RzListBox1->count(); ++i) {
            listed << dialog->RzListBox1->item(i)->text();
            dialog->RzListBox1->item(i)->setSelected(true);
        }
        dialog->actMoveRight->trigger();
        if (dialog->RzListBox2->count() > 0) {
            dialog->RzListBox2->item(0)->setSelected(true);
            dialog->actZdFbfx->trigger();   // the bill-items sheet
        }
        dialog->btnOK->click();
        if (dialog->isVisible())
            dialog->reject();   // refused: the road fails below, it does not hang
    });
    answer.start();
    scope.prompter->queuePath(xls);
    import->click();
    EXPECT_EQ(listed, QStringList{QStringLiteral("分部分项工程量清单")});
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->index(1, 2).data().toString() == QStringLiteral("平整场地"); }))
        << run.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sheet->model()->index(1, 5).data().toString(), QStringLiteral("120.5"));
}
