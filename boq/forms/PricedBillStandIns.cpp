/*
 * Implements a page that remembers the keys it is given: SetZYXX stores one pair with the page
 * name, while showDWGCXX stores a separate pair and writes it to the label.
 */
#include "boq/forms/PricedBillStandIns.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Called from the constructor's initialiser list; the QWidget base is already built by then, so
// the page can take a name, a layout and a child.
QLabel* keysLabel(QWidget* page, const char* name)
{
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(page);
    label->setObjectName(QStringLiteral("lblKeys"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label);
    return label;
}

} // namespace

TFrameZY::TFrameZY(QWidget* parent) : QWidget(parent), lblKeys(keysLabel(this, "FrameZyxx")) {}

void TFrameZY::SetZYXX(const QString& AXmid, const QString& AZyid)
{
    FXMID = AXmid;
    FZYID = AZyid;
    currentPage = QStringLiteral("ts_zy_xx");
}

void TFrameZY::showDWGCXX(const QString& AXmid, const QString& AZyid)
{
    shownXmid = AXmid;
    shownZyid = AZyid;
    lblKeys->setText(QStringLiteral("1.单位工程信息汇总\nXMID: ") + AXmid + QStringLiteral("\nZYID: ") + AZyid);
}

void TFrameZY::grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
    QObject*, const QVariant&, bool, QString&)
{
}

void TFrameZY::grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
    QObject*, const QVariant&, bool, QString&)
{
}
