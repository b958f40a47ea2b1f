/*
 * Shows one single project in one of two forms, fixed at construction: the tender edition fills a
 * group of amount boxes, the other shows a name box with an HTML page below it. The constructor
 * makes the boxes for both and hides the group where the page is used, so their pointers are valid
 * in either edition. SetXMXX reads the row through the data module and fills the form in use. It
 * keeps the id in FXMID, from which a return to the first tab loads the row again.
 */
#include "cost/shell/frames/UnitDXGCXX.h"

#include "common/web/ReadOnlyPageHost.h"
#include "cost/shell/TDM.h"
#include "cost/shell/frames/ReadOnlyLook.h"
#include "cost/shell/frames/SectionPages.h"
#include "platform/Prompter.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace cost {

TFrameXM::TFrameXM(std::function<TDM&()> dataModule, const TWorkbenchGlobals* globals, bool tenderEdition,
                   QWidget* parent)
    : QWidget(parent), m_dataModule(std::move(dataModule)), m_globals(globals), m_tender(tenderEdition)
{
    setObjectName(QStringLiteral("FrameXmxx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(cxPageControl1);
    ts_xm_xx = new QWidget(cxPageControl1);
    ts_xm_xx->setObjectName(QStringLiteral("ts_xm_xx"));
    cxPageControl1->addTab(ts_xm_xx, QStringLiteral("单项工程信息"));
    auto* box = new QVBoxLayout(ts_xm_xx);

    auto* group = new QGroupBox(QStringLiteral("单项工程信息"), ts_xm_xx);
    auto* form = new QFormLayout(group);
    edtXMMC = new QLineEdit(group);
    edtXMMC->setObjectName(QStringLiteral("edtXMMC"));
    if (m_tender) {
        form->addRow(QStringLiteral("1.单项工程名称："), edtXMMC);
    } else {
        // The page itself only shows; the name is given in a box above it,
        // as the unit project's is on its first sheet.
        auto* nameRow = new QFormLayout;
        // The box was made as a child of the group, which this edition hides; on the sheet it
        // stays visible.
        edtXMMC->setParent(ts_xm_xx);
        nameRow->addRow(QStringLiteral("1.单项工程名称："), edtXMMC);
        box->addLayout(nameRow);
    }
    // Captions padded with blanks to one width, as the form lines them up.
    const std::pair<const char*, QDoubleSpinBox**> amounts[] = {
        {"2.单项工程费：      ", &edtXMZJ},   {"3.分部分项合计：    ", &edtFbfxhj},
        {"4.措施项目合计：    ", &edtCsxmhj}, {"5.其他项目合计：    ", &edtqtxmhj},
        {"6.规费：            ", &edtGF},     {"7.税金：            ", &edtSJ},
        {"8.安全文明施工费：  ", &edtAQWMSGF}, {"9.暂估价：          ", &edtZGJ}};
    // The object names pair with amounts by position, so both lists have to keep one order.
    const char* names[] = {"edtXMZJ", "edtFbfxhj", "edtCsxmhj", "edtqtxmhj", "edtGF", "edtSJ", "edtAQWMSGF", "edtZGJ"};
    int i = 0;
    for (const auto& [caption, box2] : amounts) {
        auto* spin = new QDoubleSpinBox(group);
        spin->setObjectName(QString::fromLatin1(names[i++]));
        spin->setDecimals(2);
        // A QDoubleSpinBox starts with a range of 0 to 99.99 and setValue clamps to it, so without
        // this an amount of 120000.50 would show as 99.99.
        spin->setRange(-1e15, 1e15);
        setReadOnlyLook(spin, true);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        *box2 = spin;
        form->addRow(QString::fromUtf8(caption), spin);
    }
    edtXMMC2 = new QLineEdit(group);
    edtXMMC2->setObjectName(QStringLiteral("edtXMMC2"));
    edtXMMC2->hide();
    box->addWidget(group);
    if (m_tender)
        box->addStretch();
    else
        group->hide();
    // Connected last: the first addTab makes its tab current and emits the signal, which would
    // otherwise call SetXMXX before an id is known.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, &TFrameXM::cxPageControl1Change);
}

void TFrameXM::SetXMXX(const QString& AXmid)
{
    platform::Prompter& prompter = platform::Prompter::instance();
    bool ok = false;
    // An empty text or one that is no whole number ends here, with FXMID and the shown values
    // unchanged.
    const int id = AXmid.toInt(&ok);
    if (!ok) {
        prompter.message(QStringLiteral("单项工程ID错误！"), QStringLiteral("提示"));
        return;
    }
    // Set before the row is read, so a later return to the tab tries this id again even if the
    // reading fails now.
    FXMID = id;
    try {
        TXmxxValues v;
        if (!readXmxxValues(m_dataModule().conSDB, AXmid, &v)) {
            prompter.message(QStringLiteral("读取数据出错，标段信息有误！_") + AXmid, QStringLiteral("提示"));
            return;
        }
        edtXMMC->setText(v.XMMC);
        edtXMMC->setCursorPosition(0);   // a long name opens at its start
        if (m_tender) {
            // Amounts and boxes pair by position; a change in one list needs the same change in
            // the other.
            const QString amounts[] = {v.XMZJ, v.FBFXHJ, v.QTXMCSHJ, v.QTXMHJ, v.GF, v.SJ, v.AQWMSGF, v.ZGJ};
            QDoubleSpinBox* boxes[] = {edtXMZJ, edtFbfxhj, edtCsxmhj, edtqtxmhj, edtGF, edtSJ, edtAQWMSGF, edtZGJ};
            for (int i = 0; i < 8; ++i)
                boxes[i]->setValue(amounts[i].toDouble());
            return;
        }
        if (!dxgcxx_HtPanel) {
            // Made when first shown: the web engine starts only for a page that is seen.
            dxgcxx_HtPanel = new TReadOnlyPageHost(ts_xm_xx);
            dxgcxx_HtPanel->setObjectName(QStringLiteral("dxgcxx_HtPanel"));
            // The page takes the height below the name box.
            static_cast<QVBoxLayout*>(ts_xm_xx->layout())->addWidget(dxgcxx_HtPanel, 1);
        }
        // This edition needs m_globals to be set, since the template directory is built from
        // gResDir.
        dxgcxx_HtPanel->setHtmlDir(m_globals->gResDir + QStringLiteral("/html/"));
        const QString page = dxgcxx_HtPanel->templateText(QStringLiteral("mb_dxgcxx.html"));
        const QString filled = fillTemplateElement(page, QStringLiteral("jk_bd_dxgcxx"), dxgcxxSectionHtml(v));
        // Without the element jk_bd_dxgcxx in the template the result is empty, and the panel
        // keeps what it showed before.
        if (!filled.isEmpty())
            dxgcxx_HtPanel->showHtml(filled);
    } catch (const std::exception&) {
        prompter.message(QStringLiteral("读取数据出错！"), QStringLiteral("提示"));
    }
}

void TFrameXM::cxPageControl1Change(int page)
{
    if (page == 0)
        SetXMXX(QString::number(FXMID));
}

} // namespace cost
