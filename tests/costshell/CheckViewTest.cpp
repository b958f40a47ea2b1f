// The check-result view as the workbench shows it: captions and pass texts
// per caller, the hint and the button panel, the ignore-warnings mark, the
// groups with their labels and the error-level column; and the logged
// request to show a finding.
#include "CheckTestSupport.h"
#include "common/log4me.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace suite::test;
using costtest::CheckWorkbench;
using costtest::checkProject;

namespace {

// What the view showed while it was up.
struct Seen {
    bool shown = false;
    QString title, emptyText, label;
    bool hintPanel = false, hint = false, buttons = false;
    int findings = -1;
};

// Runs `show` (which shows the view modally); once the view is up, notes what
// it shows and then runs `close` on it.
Seen whileShown(Tfrm_JYJG& view, const std::function<void()>& show,
                const std::function<void()>& close = {})
{
    Seen seen;
    QTimer::singleShot(0, &view, [&] {
        seen.shown = view.isVisible();
        seen.title = view.windowTitle();
        seen.emptyText = view.emptyText();
        seen.label = view.hint();
        seen.hintPanel = view.pnl1->isVisible();
        seen.hint = view.Label1->isVisible();
        seen.buttons = view.pnl_top_right_btn->isVisible();
        seen.findings = view.model()->findingCount();
        if (close)
            close();
        else
            view.reject();
    });
    show();
    return seen;
}

// The model's tree as lines: a group's label, a finding's visible cells.
QStringList treeText(const TJyjgModel& m, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList lines;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (m.isGroup(i)) {
            lines << QString(depth, QLatin1Char(' ')) + QLatin1Char('[') + m.groupLabel(i) + QLatin1Char(']');
            lines << treeText(m, i, depth + 1);
        } else {
            QStringList cells;
            for (int c = 1; c < 8; ++c)
                cells << m.index(r, c, parent).data().toString();
            lines << QString(depth, QLatin1Char(' ')) + cells.join(QLatin1Char('|'));
        }
    }
    return lines;
}

} // namespace

TEST(CheckView, EachActionShowsItsCaptionAndPassText)
{
    struct Case {
        const char* action;
        bool tender;
        int mode;
        const char* fixture;
        const char* title;
        const char* emptyText;
        int findings;
    };
    const Case cases[] = {
        {"act0_gfxjc", false, 2, "", "规范性检查", "通过规范性检查", 0},
        {"act0_sjxjy", false, 4, "", "算术性检查", "通过算数性检查", 0},
        {"act0_gfxjc", true, 1, "", "规范性检查", "通过规范性检查", 0},
        {"act0_gfxjc", false, 4, "compliance", "规范性检查", "通过规范性检查", 14},
        {"act0_sjxjy", false, 2, "arithmetic", "算术性检查", "通过算数性检查", 5},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.fixture);
        CheckWorkbench b(checkProject(dir, QString::fromLatin1(c.fixture)), c.tender, c.mode);
        // Through the toolbar's action, as a user reaches it.
        QAction* action = b.w.action(QString::fromLatin1(c.action));
        ASSERT_TRUE(action->isEnabled());
        const Seen seen = whileShown(b.view, [&] { action->trigger(); });
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen.emptyText, QString::fromUtf8(c.emptyText));
        EXPECT_FALSE(seen.buttons);
        EXPECT_EQ(seen.findings, c.findings);
        EXPECT_TRUE(b.env.prompts->shown().empty());
    }
}

// The hint belongs to the templates that have it; the buttons follow the
// caller for every template, so a generation with warnings can go on.
TEST(CheckView, HintAndButtonPanel)
{
    struct Case {
        const char* templateCode;
        int showButtons;
        bool hintPanel, hint, buttons;
    };
    const Case cases[] = {
        {"", 0, true, true, false},
        {"DUNMEREMB01", 1, true, true, true},
        {"TSDTMB01", 1, true, false, true},
        {"TSDTMB02", 0, false, false, false},
    };
    ScratchDir dir;
    CheckWorkbench b(checkProject(dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateCode);
        b.w.G.gTemplateCode = QString::fromLatin1(c.templateCode);
        const Seen seen = whileShown(b.view, [&] {
            b.w.ShowCheckResults(QStringLiteral("规范性检查有警告信息"), QStringLiteral("通过规范性检查"), c.showButtons);
        });
        EXPECT_EQ(seen.title, QStringLiteral("规范性检查有警告信息"));
        EXPECT_EQ(seen.hintPanel, c.hintPanel);
        EXPECT_EQ(seen.hint, c.hint);
        EXPECT_EQ(seen.label, c.hint ? Tfrm_JYJG::kHint : QString());
        EXPECT_EQ(seen.buttons, c.buttons);
    }
    EXPECT_TRUE(Tfrm_JYJG::kHint.contains(QStringLiteral("\n　　　　　2、在造价软件中修改完成后重新导出标准规范文件；\n")));
}

TEST(CheckView, IgnoreWarningsMarksTheWindowAndExitDoesNot)
{
    ScratchDir dir;
    CheckWorkbench b(checkProject(dir, QStringLiteral("compliance")));
    b.w.G.gTemplateCode = QStringLiteral("TSDTMB01");
    for (const char* button : {"Button2", "Button1"}) {
        SCOPED_TRACE(button);
        b.w.FJYJG_HLJG = 0;
        int result = -1;
        const Seen seen = whileShown(
            b.view,
            [&] {
                b.w.ShowCheckResults(QStringLiteral("规范性检查有警告信息"), QStringLiteral("通过规范性检查"), 1);
                result = b.view.result();
            },
            [&] { QTest::mouseClick(b.view.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton); });
        EXPECT_TRUE(seen.buttons);
        EXPECT_EQ(result, int(QDialog::Rejected));
        EXPECT_EQ(b.w.FJYJG_HLJG, QLatin1String(button) == QLatin1String("Button1") ? 1 : 0);
        EXPECT_FALSE(b.view.isVisible());
    }
    EXPECT_EQ(b.view.Button1->text(), QStringLiteral("忽略警告继续生成"));
    EXPECT_EQ(b.view.Button2->text(), QStringLiteral("退出"));
}

// Groups by section, single project, unit project and sheet, in ascending
// order; single and unit projects named by their first finding; sheets by
// the kind table (3 and 4 alike, 31 its own, others empty); "0" a warning.
TEST(CheckView, GroupsLabelsAndErrorLevels)
{
    const QStringList fields = {"BDID", "XMID", "XMMC", "ZYID", "ZYMC", "JYLB", "LX", "HH", "BM", "MC", "TBZ", "JSZ", "CWLB"};
    const QVector<QVector<QVariant>> rows = {
        {1, 2, "室外工程", 3, "室外道路", 4, "甲", "SJ", "0", "费用汇总表", 186.0, 192.0, QString("0")},
        {1, 1, "教学楼", 2, "安装工程", 3, "乙", "", "2", "分部分项", 320.0, 300.0, 0},
        {1, 1, "教学楼二", 2, "安装二", 31, "丙", "", "3", "汇总", "", "", 1},
        {1, 1, "教学楼三", 1, "建筑工程", 15, "丁", "", "4", "其他", QVariant(), QVariant(), QString("x")},
    };
    TJyjgModel model;
    model.setColumns(TJyjgEdition::workbench().columns);
    model.load(fields, rows);
    EXPECT_EQ(treeText(model), QStringList({
                                   "[项目工程]",
                                   " [教学楼]",
                                   "  [建筑工程]",
                                   "   []",
                                   "    丁||4|其他|||错误",
                                   "  [安装工程]",
                                   "   [单位工程信息]",
                                   "    乙||2|分部分项|320|300|警告",
                                   "   [单位工程投标报价汇总表]",
                                   "    丙||3|汇总|||错误",
                                   " [室外工程]",
                                   "  [室外道路]",
                                   "   [单位工程信息]",
                                   "    甲|SJ|0|费用汇总表|186|192|警告",
                               }));
    EXPECT_EQ(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);

    // The grid shows the visible columns in order and hides the others.
    Tfrm_JYJG view;
    QStringList visible;
    for (int c = 0; c < view.grd_jy->model()->columnCount(); ++c)
        if (!view.grd_jy->isColumnHidden(c))
            visible << view.grd_jy->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(visible, QStringList({"项目名称", "类型", "行号", "编码", "名称", "填报值/投标清单文件",
                                    "计算值/招标清单文件", "错误级别"}));
    EXPECT_FALSE(view.grd_jy->header()->sectionsMovable());
    EXPECT_EQ(view.size(), QSize(1000, 625));
}

// A double click on a finding neither edits it nor closes the view.
TEST(CheckView, DoubleClickDoesNothing)
{
    ScratchDir dir;
    CheckWorkbench b(checkProject(dir, QStringLiteral("compliance")));
    b.w.G.gWorkMode = 4;
    ASSERT_TRUE(b.w.RunComplianceCheck().ran);
    bool stillShown = false;
    int editors = -1;
    whileShown(
        b.view, [&] { b.w.ShowCheckResults(QStringLiteral("规范性检查"), QStringLiteral("通过规范性检查"), 0); },
        [&] {
            QModelIndex i = b.view.model()->index(0, 0);
            while (b.view.model()->isGroup(i))
                i = b.view.model()->index(0, 0, i);
            const QRect cell = b.view.grd_jy->visualRect(i.siblingAtColumn(1));
            QTest::mouseDClick(b.view.grd_jy->viewport(), Qt::LeftButton, {}, cell.center());
            editors = int(b.view.grd_jy->viewport()->findChildren<QLineEdit*>().size());
            stillShown = b.view.isVisible();
            b.view.reject();
        });
    EXPECT_EQ(editors, 0);
    EXPECT_TRUE(stillShown);
}

// The request to show a finding logs its two lines and moves nothing.
TEST(CheckView, FindingRequestIsLogged)
{
    ScratchDir dir;
    CheckWorkbench b(checkProject(dir));
    const QString prog = b.env.programDir() + QLatin1Char('/');
    writeFile(prog + QStringLiteral("log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
    log4me::setLogClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)); });
    log4me::log4meStart(prog);
    b.w.F_JYJG_BDID = QStringLiteral("1");
    b.w.F_JYJG_XMID = QStringLiteral("2");
    b.w.F_JYJG_ZYID = QStringLiteral("3");
    b.w.F_JYJG_JYLB = QStringLiteral("5");
    b.w.F_JYJG_JLROWID = QStringLiteral("102");
    b.w.F_JYJG_HH = QString();
    QWidget* before = b.w.pc_Main->currentWidget();
    b.w.ShowErrorItemMsg();
    log4me::log4meStop();
    log4me::setLogClock({});
    const QString log = QStringDecoder("GBK").decode(readFile(prog + QStringLiteral("logs/2026-03-04.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("[info ]ShowErrorItemMsg BDID:1  XMID:2  ZYID:3\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[info ]JYLB:5  JLROWID:102  HH:\r\n"))) << log.toStdString();
    EXPECT_EQ(b.w.pc_Main->currentWidget(), before);
}
