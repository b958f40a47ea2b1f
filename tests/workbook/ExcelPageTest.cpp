// The Excel page: what it answers on an empty page and for a missing file
// without starting an office, its folder rule, and, where an office with
// its UNO bridge and an X11 display are at hand, a workbook opened, docked,
// saved under WorkDir, read back and closed with no office process left.

#include "tests/workbook/WorkbookTestSupport.h"

#include "boq/excel/VelExcelFrom.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsxReader.h"
#include "platform/Prompter.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QWindow>

using namespace workbook_test;
using boq::excel::TvelExcelFrom;

namespace {

class ExcelPageTest : public ::testing::Test {
protected:
    ExcelPageTest()
    {
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        prompts = scripted.get();
        platform::Prompter::setInstance(std::move(scripted));
    }
    ~ExcelPageTest() override { platform::Prompter::setInstance(nullptr); }
    platform::ScriptedPrompter* prompts = nullptr;
    suite::test::ScratchDir dir;
};

} // namespace

TEST_F(ExcelPageTest, EmptyPageAnswersWithoutAnOffice)
{
    TvelExcelFrom page;
    EXPECT_EQ(page.OpenFile(dir.file(QStringLiteral("missing.xlsx"))), -2);
    EXPECT_TRUE(page.officePids().isEmpty());
    EXPECT_FALSE(page.Opened());
    EXPECT_TRUE(page.CloseFile());
    EXPECT_FALSE(page.SaveAsFile(QStringLiteral("out.xlsx")));
    EXPECT_FALSE(page.SaveFile());
    EXPECT_FALSE(page.Saved());
    page.setSaved(true);   // no workbook: no effect
    EXPECT_FALSE(page.Saved());
    EXPECT_TRUE(prompts->shown().empty());
    EXPECT_EQ(page.dockedWindow(), nullptr);
}

TEST_F(ExcelPageTest, WorkDirKeepsItsSlashes)
{
    TvelExcelFrom page;
    struct Case {
        QString set;
        QString read;
    };
    for (const Case& c : {Case{"", "/"}, Case{"/", "/"}, Case{"/bid/work", "/bid/work/"}, Case{"/bid/work/", "/bid/work/"}}) {
        page.setWorkDir(c.set);
        EXPECT_EQ(page.WorkDir(), c.read) << c.set.toStdString();
    }
    // A relative name with either slash opens below WorkDir: missing there.
    page.setWorkDir(dir.path());
    EXPECT_EQ(page.OpenUrlFile(QStringLiteral("sub\\none.xlsx")), -2);
}

TEST_F(ExcelPageTest, FailedOfficeStartAnswersMinusFourAndLeavesNothingRunning)
{
    const QString book = dir.file(QStringLiteral("Bill.XLSX"));
    WorkbookBuilder builder;
    builder.sheet(QStringLiteral("清单")).rows({{"序号", 1}});
    ASSERT_TRUE(builder.write(book));
    TvelExcelFrom page;
    docgen::office::OfficeOptions options;
    options.officeProgram = dir.file(QStringLiteral("no-office"));
    options.startTimeoutMs = 2000;
    page.setOfficeOptions(options);
    QSignalSpy opened(&page, &TvelExcelFrom::openedChanged);
    EXPECT_EQ(page.OpenFile(book), -4);
    EXPECT_EQ(page.newAndInsertFile(book), -4);   // the copy was made and opening failed
    EXPECT_FALSE(page.Opened());
    EXPECT_TRUE(page.officePids().isEmpty());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(page.newAndInsertFile(dir.file(QStringLiteral("gone.xls"))), 0);
}

// Why the office cannot show a window to dock; empty when it can. The
// office LibreOffice builds without windows (Debian's libreoffice-*-nogui)
// has no window plugin beside its program: it runs without a window on any
// display.
static QString officeWithoutWindows()
{
    const QString program = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("soffice"))).canonicalFilePath();
    const QStringList plugins = QDir(QFileInfo(program).path()).entryList({QStringLiteral("libvclplug_*")}, QDir::Files);
    if (!plugins.isEmpty())
        return {};
    return QStringLiteral("the office here is a build without windows (no window plugin beside %1): "
                          "nothing to dock; the windowed LibreOffice (libreoffice-calc, not -nogui) docks")
        .arg(program);
}

// On an X11 display with an office and its UNO bridge; run offscreen, the
// test runs itself again on a virtual X display of its own (xvfb-run).
TEST_F(ExcelPageTest, OpenedWorkbookIsDockedSavedAndClosed)
{
    if (!haveOffice())
        SUITE_MISSING_PIECE("soffice or python3-uno not installed");
    const QString noWindows = officeWithoutWindows();
    if (!noWindows.isEmpty())
        GTEST_SKIP() << noWindows.toStdString();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (!suite::test::haveTool(QStringLiteral("xvfb-run")))
            SUITE_MISSING_PIECE("docking needs an X11 display: xvfb-run (xvfb) is not installed");
        const auto r = suite::test::runTool(
            QStringLiteral("xvfb-run"),
            {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"),
             QStringLiteral("env"), QStringLiteral("QT_QPA_PLATFORM=xcb"), QCoreApplication::applicationFilePath(),
             QStringLiteral("--gtest_filter=ExcelPageTest.OpenedWorkbookIsDockedSavedAndClosed")});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
        return;
    }
    const QString source = dir.file(QStringLiteral("page.xlsx"));
    WorkbookBuilder builder;
    builder.sheet(QStringLiteral("清单")).rows({{"序号", "名称"}, {1, "平整场地"}});
    ASSERT_TRUE(builder.write(source));

    QList<qint64> pids;
    {
        QWidget host;
        host.resize(800, 600);
        auto* page = new TvelExcelFrom(&host);
        page->resize(800, 600);
        host.show();
        ASSERT_EQ(page->OpenFile(source), 1);
        EXPECT_TRUE(page->Opened());
        pids = page->officePids();
        EXPECT_FALSE(pids.isEmpty());
        ASSERT_NE(page->dockedWindow(), nullptr);
        EXPECT_EQ(page->dockedWindow()->parentWidget(), page);
        page->resize(90, 90);
        EXPECT_EQ(page->dockedWindow()->width(), 100);

        page->setWorkDir(dir.path());
        ASSERT_TRUE(page->SaveAsFile(QStringLiteral("saved.xlsx")));
        const ::workbook::Workbook back = ::workbook::XlsxReader::load(dir.file(QStringLiteral("saved.xlsx")));
        EXPECT_EQ(::workbook::GetCellData(back.sheets.at(0), 1, 1), QStringLiteral("平整场地"));
        EXPECT_TRUE(page->CloseFile());
        EXPECT_FALSE(page->Opened());
        EXPECT_TRUE(page->officePids().isEmpty());
    }
    for (qint64 pid : pids)
        EXPECT_FALSE(platform::processAlive(pid)) << "office process left running: " << pid;
}
