/*
 * Reads and edits the section data of a bid, held in BDXX, and shows the fee summaries of the
 * whole project and of one single project. TBdxxPages fills two text lists in the order of its
 * fixed row tables; an edit starts in cxTreeList1Editing, which remembers the row, and ends in
 * cxTreeList1Edited, which writes that one column. TXmxxPages works on the project id that SetXMXX
 * stores in FXMID. Both ask the host for the data module at each access, and a missing or closed
 * database ends as a message to the user.
 */
#include "boq/pricedbill/BidSectionPages.h"

#include "boq/pricedbill/TDM.h"
#include "cost/model/CostValueForms.h"
#include "platform/Prompter.h"

#include <QRegularExpression>

#include <cmath>

namespace boq {

namespace {

void say(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"));
}

cost::TGridColumn column(const char* field, const char* caption, bool amount = false, bool hidden = false)
{
    cost::TGridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    c.hidden = hidden;
    c.readOnly = true;
    if (amount)
        c.mask = cost::NumberMask::D6;   // "0.######"
    return c;
}

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : cost::textForm(v);
}

// Without a data module every read fails as a closed database would.
sqlite::Connection& connectionOf(const TBdxxPages::DataModule& dm)
{
    // The callback is asked anew each time, so a module opened or replaced later is picked up. The
    // exception is a std::exception, which the page methods catch and turn into their read or save
    // message.
    TDM* m = dm ? dm() : nullptr;
    if (!m || !m->conSDB.isOpen())
        throw std::runtime_error("no bid database");
    return m->conSDB;
}

} // namespace

sqlite::Connection& TBdxxPages::db() const
{
    return connectionOf(m_dm);
}

sqlite::Connection& TXmxxPages::db() const
{
    return connectionOf(m_dm);
}

const QString TBdxxPages::kTenderNode = QStringLiteral("***招标信息***");
const QString TBdxxPages::kBidNode = QStringLiteral("***投标信息***");

const QVector<TBdxxRow>& TBdxxPages::tenderRows()
{
    static const QVector<TBdxxRow> rows{
        {QStringLiteral("标段名称"), QStringLiteral("BDMC")},
        {QStringLiteral("招标人"), QStringLiteral("ZBR")},
        {QStringLiteral("招标代理机构"), QStringLiteral("ZBDL")},
        {QStringLiteral("招标代理机构证书号"), QStringLiteral("ZBDLID")},
        {QStringLiteral("*不含税安全文明施工费(元)"), QStringLiteral("AQWMSGF")},
        {QStringLiteral("不含税安全文明施工费下限(%)"), QStringLiteral("AQWMSGFXX")}};
    return rows;
}

const QVector<TBdxxRow>& TBdxxPages::bidRows()
{
    // Row 0 must stay XMZJ: SetBDXX takes lastTotal from bidValues[0], and cxTreeList1Edited
    // applies the number check to position 0.
    static const QVector<TBdxxRow> rows{{QStringLiteral("*项目总价"), QStringLiteral("XMZJ")},
                                        {QStringLiteral("投标人"), QStringLiteral("TBR")},
                                        {QStringLiteral("投标法人"), QStringLiteral("TBFR")},
                                        {QStringLiteral("投标人证书号"), QStringLiteral("TBRID")}};
    return rows;
}

TBdxxPages::TBdxxPages(DataModule dm, QObject* parent) : QObject(parent), m_dm(std::move(dm))
{
    grd_hz = new cost::TPageModel(QStringLiteral("qry_bd_hz"),
                                  {column("XH", "序号"), column("XMMC", "单项工程名称"),
                                   column("XMZJ", "金额（元）", true), column("zgj", "暂估价（元）", true),
                                   column("aqwmf", "不含税安全文明措施费（元）", true), column("qdgf", "规费", true)},
                                  this);
    grd_hz->setEditable(false);
    tenderValues = QStringList(tenderRows().size(), QString());
    bidValues = QStringList(bidRows().size(), QString());
}

bool TBdxxPages::SetBDXX()
{
    // Cleared before reading, so a failed read shows blanks and not the values of an earlier bid.
    // lastTotal is left as it was.
    tenderValues = QStringList(tenderRows().size(), QString());
    bidValues = QStringList(bidRows().size(), QString());
    try {
        sqlite::Statement st = db().prepare(QStringLiteral("SELECT * FROM BDXX"));
        QVector<QVariantMap> rows;
        // Two rows are enough to tell one from several, so the loop stops there; an empty table
        // and a second row both lead to the same message.
        while (st.step() && rows.size() < 2)
            rows << st.row();
        if (rows.size() != 1) {
            say(QStringLiteral("读取数据出错，标段信息只能有一条！"));
            return false;
        }
        const QVariantMap& row = rows.front();
        for (int i = 0; i < tenderRows().size(); ++i)
            tenderValues[i] = text(row.value(tenderRows()[i].field));
        for (int i = 0; i < bidRows().size(); ++i)
            bidValues[i] = text(row.value(bidRows()[i].field));
        lastTotal = bidValues[0];
        return true;
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据出错！"));
        return false;
    }
}

bool TBdxxPages::cxTreeList1Editing(bool underBidNode, int position, int column)
{
    // A refused start leaves FNodeIndex on the row accepted before.
    if (!underBidNode || column != 1 || position < 0 || position >= bidRows().size())
        return false;
    FNodeIndex = position;
    return true;
}

bool TBdxxPages::isNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return number.match(text).hasMatch();
}

QString TBdxxPages::cxTreeList1Edited(const QString& text)
{
    // No edit was started, so there is no column to write; the text goes back unchanged.
    if (FNodeIndex < 0 || FNodeIndex >= bidRows().size())
        return text;
    QVariant value = text;
    if (FNodeIndex == 0) {
        if (!isNumber(text))
            return lastTotal;
        // The total is stored as a number while the cell keeps the typed text: " 12.50 " goes to
        // the database as 12.5.
        value = text.trimmed().toDouble();
    }
    // There is no WHERE: the update relies on BDXX holding the single row that SetBDXX insists on.
    try {
        // The column comes from the fixed row list; the text is bound.
        db().execute(QStringLiteral("UPDATE BDXX SET %1=?").arg(bidRows()[FNodeIndex].field), {value});
    } catch (const std::exception&) {
        say(QStringLiteral("保存数据出错！"));
        return text;
    }
    // Reached after a successful update, so lastTotal and bidValues keep their former texts when
    // the write fails.
    if (FNodeIndex == 0)
        lastTotal = text;
    bidValues[FNodeIndex] = text;
    return text;
}

void TBdxxPages::showXMFYHZ()
{
    try {
        grd_hz->open(db(), QStringLiteral("SELECT * FROM GCXMBJHZB"), {});
        // summaryFooter adds up the rows the model holds and fetches none itself, so the rows are
        // loaded to the end here.
        grd_hz->fetchAll();
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据出错！"));
    }
}

QVector<double> TBdxxPages::summaryFooter() const
{
    QVector<double> sums(4, 0.0);
    // This order fixes the meaning of the four returned sums. A null amount counts as 0.
    const char* fields[] = {"XMZJ", "zgj", "aqwmf", "qdgf"};
    for (int r = 0; r < grd_hz->rowCount(); ++r)
        for (int i = 0; i < 4; ++i)
            sums[i] += grd_hz->value(r, QString::fromLatin1(fields[i])).toDouble();
    return sums;
}

void TBdxxPages::cxPageControl1Change(int page)
{
    if (page == 0)
        SetBDXX();
    else if (page == 1)
        showXMFYHZ();
}

// ---- single project ---------------------------------------------------------

TXmxxPages::TXmxxPages(TBdxxPages::DataModule dm, QObject* parent) : QObject(parent), m_dm(std::move(dm))
{
    grid_xm_fyhz = new cost::TPageModel(QStringLiteral("qry_xm_dxgcfhz"),
                                        {column("XH", "序号"), column("MC", "名称"), column("ZJ", "金额（元）", true),
                                         column("ZGJ", "暂估价（元）", true), column("AQWMF", "不含税安全文明措施费", true),
                                         column("QDGF", "规费", true), column("XMID", "XMID", false, true)},
                                        this);
    // A row whose safe construction fee is the flag "1" takes no edit; the
    // summary is a view without a key, so the model refuses every write.
    grid_xm_fyhz->setEditable(false);
    grid_xm_fyhz->setEditRule([this](int row, int) {
        return grid_xm_fyhz->value(row, QStringLiteral("AQWMF")).toString().trimmed() == QLatin1String("1");
    });
}

bool TXmxxPages::SetXMXX(const QString& AXmid)
{
    bool ok = false;
    // An id that is no whole number leaves FXMID and both edits as they were.
    const int id = AXmid.trimmed().toInt(&ok);
    if (!ok) {
        say(QStringLiteral("单项工程ID错误！"));
        return false;
    }
    // Set before the query, so FXMID names the new project even when the read below fails, and
    // ShowDxgcfhz then works with that id.
    FXMID = id;
    try {
        sqlite::Statement st = db().prepare(QStringLiteral("SELECT XMMC, ZBSL, XMZJ FROM XMXX WHERE XMID=?"));
        st.bind(1, id);
        QVector<QVariantMap> rows;
        while (st.step() && rows.size() < 2)
            rows << st.row();
        // The edits are filled after this check, so a missing or doubled XMID keeps the former
        // texts.
        if (rows.size() != 1) {
            say(QStringLiteral("读取数据出错，标段信息有误！_") + AXmid);
            return false;
        }
        edtXMMC = text(rows.front().value(QStringLiteral("XMMC")));
        edtXMZJ = text(rows.front().value(QStringLiteral("XMZJ")));
        return true;
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据出错！"));
        return false;
    }
}

void TXmxxPages::ShowDxgcfhz()
{
    try {
        grid_xm_fyhz->open(db(), QStringLiteral("SELECT * FROM DXGCBJHZB WHERE XMID=:XMID ORDER BY lb, xmid"),
                           {{QStringLiteral("XMID"), FXMID}});
        grid_xm_fyhz->fetchAll();
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据出错！"));
    }
}

void TXmxxPages::cxPageControl1Change(int page)
{
    if (page == 0)
        SetXMXX(QString::number(FXMID));
    else if (page == 1)
        ShowDxgcfhz();
}

} // namespace boq
