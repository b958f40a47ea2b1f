/*
 * Builds three tabbed frames whose data methods fill no widget: each one formats its own name,
 * usually with its arguments, into a text and hands it to record. The shared base constructor
 * names the frame and gives it a layout, and each derived constructor then adds a tab widget and
 * its pages to that layout. Entry fields and import buttons are created only on some pages. The
 * visibility switch for those buttons is the one call here that also changes widgets after
 * construction.
 */
#include "cost/shell/StandInFrames.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace cost {

TStandInFrame::TStandInFrame(const QString& name, QWidget* parent) : QWidget(parent)
{
    // The object name lets Qt lookups such as findChild reach the frame by the fixed name its
    // subclass passes in.
    setObjectName(name);
    // Constructing the layout with this installs it on the frame. The derived constructors depend
    // on that: their layout()->addWidget calls would otherwise go through a null pointer.
    new QVBoxLayout(this);
}

// The page gets no layout here, so a caller that wants its children arranged must add one. The tab
// widget owns the page, and tabs stand in call order.
QWidget* TStandInFrame::addPage(QTabWidget* pages, const QString& name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

TFrameBD::TFrameBD(QWidget* parent) : TStandInFrame(QStringLiteral("FrameBdxx"), parent)
{
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout()->addWidget(cxPageControl1);
    ts_bd_bdxx = addPage(cxPageControl1, QStringLiteral("ts_bd_bdxx"), QStringLiteral("项目信息"));
}

void TFrameBD::SetBDXX_KV()
{
    record(QStringLiteral("SetBDXX_KV"));
}

TFrameXM::TFrameXM(QWidget* parent) : TStandInFrame(QStringLiteral("FrameXmxx"), parent)
{
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout()->addWidget(cxPageControl1);
    ts_xm_xx = addPage(cxPageControl1, QStringLiteral("ts_xm_xx"), QStringLiteral("单项工程信息"));
    auto* box = new QVBoxLayout(ts_xm_xx);
    edtXMMC = new QLineEdit(ts_xm_xx);
    edtXMMC->setObjectName(QStringLiteral("edtXMMC"));
    edtXMMC2 = new QLineEdit(ts_xm_xx);
    edtXMMC2->setObjectName(QStringLiteral("edtXMMC2"));
    box->addWidget(edtXMMC);
    box->addWidget(edtXMMC2);
}

void TFrameXM::SetXMXX(const QString& AXmid)
{
    record(QStringLiteral("SetXMXX(%1)").arg(AXmid));
}

TFrameZY::TFrameZY(QWidget* parent) : TStandInFrame(QStringLiteral("FrameZyxx"), parent)
{
    cxPageZYXX = new QTabWidget(this);
    cxPageZYXX->setObjectName(QStringLiteral("cxPageZYXX"));
    layout()->addWidget(cxPageZYXX);
    // The numbers in the captions are plain text and match the tabs only through the order of
    // these calls: "5.其他项目" is the fifth call and so has index 4. Inserting or moving a page means
    // renumbering the captions.
    ts_zy_xx = addPage(cxPageZYXX, QStringLiteral("ts_zy_xx"), QStringLiteral("1.单位工程信息汇总"));
    ts_zy_fbfx = addPage(cxPageZYXX, QStringLiteral("ts_zy_fbfx"), QStringLiteral("2.分部分项"));
    ts_zy_djcs = addPage(cxPageZYXX, QStringLiteral("ts_zy_djcs"), QStringLiteral("3.技术措施"));
    ts_zy_zjcs = addPage(cxPageZYXX, QStringLiteral("ts_zy_zjcs"), QStringLiteral("4.组织措施"));
    ts_zy_qtxm = addPage(cxPageZYXX, QStringLiteral("ts_zy_qtxm"), QStringLiteral("5.其他项目"));
    ts_zy_zlje = addPage(cxPageZYXX, QStringLiteral("ts_zy_zlje"), QStringLiteral("6.暂列金额"));
    ts_zy_clzg = addPage(cxPageZYXX, QStringLiteral("ts_zy_clzg"), QStringLiteral("7.材料暂估价"));
    ts_zy_zyzg = addPage(cxPageZYXX, QStringLiteral("ts_zy_zyzg"), QStringLiteral("8.专业工程暂估价"));
    ts_zy_jrg = addPage(cxPageZYXX, QStringLiteral("ts_zy_jrg"), QStringLiteral("9.计日工"));
    ts_zy_zcbfwf = addPage(cxPageZYXX, QStringLiteral("ts_zy_zcbfwf"), QStringLiteral("10.总承包服务费"));
    ts_zy_rcjhz = addPage(cxPageZYXX, QStringLiteral("ts_zy_rcjhz"), QStringLiteral("11.人材机汇总"));
    auto* box = new QVBoxLayout(ts_zy_xx);
    edt_xx_zymc = new QLineEdit(ts_zy_xx);
    edt_xx_zymc->setObjectName(QStringLiteral("edt_xx_zymc"));
    box->addWidget(edt_xx_zymc);
    // These pages have no layout, so each button stays at its page's top left corner. The page
    // owns the button; importButtons only keeps pointers for gnShowButton.
    for (QWidget* page : {ts_zy_fbfx, ts_zy_djcs, ts_zy_rcjhz}) {
        auto* button = new QPushButton(QStringLiteral("导入EXCEL"), page);
        importButtons << button;
    }
}

// Common path of the methods that take both ids. The three-argument arg fills all places in one
// pass, so an id that itself contains "%3" is kept literally. For example, showFBFX with "1" and
// "2" gives "showFBFX(1,2)".
void TFrameZY::sheet(const char* name, const QString& AXmid, const QString& AZyid)
{
    record(QStringLiteral("%1(%2,%3)").arg(QLatin1String(name), AXmid, AZyid));
}

void TFrameZY::SetZYXX(const QString& AXmid, const QString& AZyid) { sheet("SetZYXX", AXmid, AZyid); }
void TFrameZY::showDWGCXX(const QString& AXmid, const QString& AZyid) { sheet("showDWGCXX", AXmid, AZyid); }
void TFrameZY::showFBFX(const QString& AXmid, const QString& AZyid) { sheet("showFBFX", AXmid, AZyid); }
void TFrameZY::showDJCS(const QString& AXmid, const QString& AZyid) { sheet("showDJCS", AXmid, AZyid); }
void TFrameZY::showZJCS(const QString& AXmid, const QString& AZyid) { sheet("showZJCS", AXmid, AZyid); }
void TFrameZY::showQTXM(const QString& AXmid, const QString& AZyid) { sheet("showQTXM", AXmid, AZyid); }
void TFrameZY::showZLJE(const QString& AXmid, const QString& AZyid) { sheet("showZLJE", AXmid, AZyid); }
void TFrameZY::showCLZG(const QString& AXmid, const QString& AZyid) { sheet("showCLZG", AXmid, AZyid); }
void TFrameZY::showZYZG(const QString& AXmid, const QString& AZyid) { sheet("showZYZG", AXmid, AZyid); }
void TFrameZY::showJRG(const QString& AXmid, const QString& AZyid) { sheet("showJRG", AXmid, AZyid); }
void TFrameZY::showFWF(const QString& AXmid, const QString& AZyid) { sheet("showFWF", AXmid, AZyid); }
void TFrameZY::showRCJ(const QString& AXmid, const QString& AZyid) { sheet("showRCJ", AXmid, AZyid); }
void TFrameZY::InsertDWGCXXHZMRX(const QString& AXmid, const QString& AZyid)
{
    sheet("InsertDWGCXXHZMRX", AXmid, AZyid);
}

void TFrameZY::gnShowButton(int ABZ, bool AVisible)
{
    // Recorded before the check on ABZ, so calls that change no button leave their text too; (2,
    // true) gives "gnShowButton(2,1)" and returns.
    record(QStringLiteral("gnShowButton(%1,%2)").arg(ABZ).arg(AVisible ? 1 : 0));
    if (ABZ != 1)
        return;
    // Showing a button on a page that is not the current tab takes visible effect only once that
    // tab is selected.
    for (QPushButton* b : importButtons)
        b->setVisible(AVisible);
}

void TFrameZY::grid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject*)
{
    record(QStringLiteral("jrgAfterSummary"));
}

// The text reference is left unnamed and unwritten, so whatever the caller put in it stands after
// the call; the footer handler below behaves the same way.
void TFrameZY::grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
    QObject*, const QVariant&, bool, QString&)
{
    record(QStringLiteral("jrgGroupText"));
}

void TFrameZY::grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
    QObject*, const QVariant&, bool, QString&)
{
    record(QStringLiteral("zyzgFooterText"));
}

} // namespace cost
