/*
 * Shows check findings in a read-only grid whose group rows run across the full width and whose
 * finding rows grow with their wrapped texts. The constructor builds the widgets and sets up
 * model, grid and delegate from the edition. At each show event FormShow settles the panel, loads
 * the rows of the data set, then spans and expands the groups, so the data set, the template code
 * and the button state have to be set before the dialog shows. Both buttons close it with reject;
 * the ignoreWarnings callback is what tells them apart.
 */
#include "common/forms/UnitJYJG.h"

#include "common/sqlite/Query.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace {

// Group rows: filled, the text 25 pixels in, bold, left-aligned and
// vertically centred, not clipped to the first cell.
// Findings: a row as high as its longest text wrapped in its column, unless
// the edition fixes the height.
class TJyjgDelegate : public QStyledItemDelegate {
public:
    TJyjgDelegate(const TJyjgModel* model, int rowHeight, QTreeView* view)
        : QStyledItemDelegate(view), m_model(model), m_rowHeight(rowHeight), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!m_model->isGroup(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(option.rect, option.palette.button());
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(option.palette.color(QPalette::ButtonText));
        // FormShow spans the first column over group rows, so option.rect is the whole row here
        // and the label is drawn once, not per column.
        const QRect text = option.rect.adjusted(25, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, m_model->groupLabel(index));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A fixed height holds for group rows too. With 0, group rows keep the base height and
        // findings are measured below.
        if (m_rowHeight > 0) {
            size.setHeight(m_rowHeight);
        } else if (!m_model->isGroup(index)) {
            const int width = m_view->header()->sectionSize(index.column()) - 8;   // the cell's text margins
            if (width > 0) {
                // The height of 100000 is only a bound out of reach, so the width alone decides
                // the wrapping. A 140-pixel column leaves 132 pixels for the text; if it wraps to
                // 48 pixels in height, the cell asks for 52. The tree takes the largest hint among
                // the row's cells.
                const QRect text = QFontMetrics(option.font).boundingRect(
                    QRect(0, 0, width, 100000), Qt::TextWordWrap, index.data().toString());
                size.setHeight(qMax(size.height(), text.height() + 4));
            }
        }
        return size;
    }

private:
    const TJyjgModel* m_model;
    int m_rowHeight;
    QTreeView* m_view;
};

} // namespace

// The line breaks are plain "\n" here; FormShow turns them into HTML breaks for Label1, while
// hint() returns the text as it stands.
const QString Tfrm_JYJG::kHint = QStringLiteral("提示信息：1、请在造价软件中对下列提示项对应的内容进行修改；\n"
                                                "　　　　　2、在造价软件中修改完成后重新导出标准规范文件；\n"
                                                "　　　　　3、将标准规范文件导入到本系统中。");

TJyjgEdition TJyjgEdition::workbench()
{
    using C = TJyjgModel::Column;
    TJyjgEdition e;
    // Values go by position: caption, field, hidden, severity, centred, width. The first column is
    // bound to no field and stays empty on findings. The columns marked hidden stay in the model
    // and are only hidden in the grid.
    e.columns = {
        C{QStringLiteral("项目名称"), {}, false, false, false, 90},
        C{QStringLiteral("类型"), QStringLiteral("LX"), false, false, false, 250},
        C{QStringLiteral("行号"), QStringLiteral("HH"), false, false, false, 60},
        C{QStringLiteral("编码"), QStringLiteral("BM"), false, false, false, 100},
        C{QStringLiteral("名称"), QStringLiteral("MC"), false, false, false, 140},
        C{QStringLiteral("填报值/投标清单文件"), QStringLiteral("TBZ"), false, false, false, 140},
        C{QStringLiteral("计算值/招标清单文件"), QStringLiteral("JSZ"), false, false, false, 140},
        C{QStringLiteral("错误级别"), QStringLiteral("CWLB"), false, true, true, 60},
        C{QStringLiteral("项目工程"), QStringLiteral("BDID"), true},
        C{QStringLiteral("XMID"), QStringLiteral("XMID"), true},
        C{QStringLiteral("XMMC"), QStringLiteral("XMMC"), true},
        C{QStringLiteral("ZYID"), QStringLiteral("ZYID"), true},
        C{QStringLiteral("ZYMC"), QStringLiteral("ZYMC"), true},
        C{QStringLiteral("JYLB"), QStringLiteral("JYLB"), true},
        C{QStringLiteral("BQMC"), QStringLiteral("BQMC"), true},
        C{QStringLiteral("BQXH"), QStringLiteral("BQXH"), true},
    };
    return e;
}

TJyjgGrid::TJyjgGrid(QWidget* parent) : QTreeView(parent) {}

void TJyjgGrid::paintEvent(QPaintEvent* event)
{
    // The base class paints first and is done with the viewport before a second painter opens on
    // it. The text is drawn only when there is no model or it has no top-level row, so it never
    // lies over findings.
    QTreeView::paintEvent(event);
    if (model() && model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, emptyText);
}

Tfrm_JYJG::Tfrm_JYJG(const TJyjgEdition& edition, QWidget* parent) : QDialog(parent), FEdition(edition)
{
    setObjectName(QStringLiteral("frm_JYJG"));
    resize(1000, 625);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(75);
    auto* top = new QHBoxLayout(pnl1);
    top->setContentsMargins(8, 4, 8, 2);
    Label1 = new QLabel(pnl1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont hintFont(QStringLiteral("宋体"));
    hintFont.setPixelSize(20);
    hintFont.setBold(true);
    Label1->setFont(hintFont);
    Label1->setStyleSheet(QStringLiteral("color: red;"));
    Label1->setTextFormat(Qt::RichText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(Label1, 1);
    pnl_top_right_btn = new QWidget(pnl1);
    pnl_top_right_btn->setObjectName(QStringLiteral("pnl_top_right_btn"));
    pnl_top_right_btn->setFixedWidth(264);
    auto* buttons = new QHBoxLayout(pnl_top_right_btn);
    Button1 = new QPushButton(QStringLiteral("忽略警告继续生成"), pnl_top_right_btn);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("退出"), pnl_top_right_btn);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    top->addWidget(pnl_top_right_btn, 0, Qt::AlignRight);
    box->addWidget(pnl1);
    // Hidden until showHLJGBTN(1) asks for the buttons.
    pnl_top_right_btn->hide();
    if (!FEdition.panels)
        pnl1->hide();

    FModel = new TJyjgModel(this);
    FModel->setColumns(FEdition.columns);
    FModel->setKindLimit(FEdition.kindLimit);
    grd_jy = new TJyjgGrid(this);
    grd_jy->setObjectName(QStringLiteral("grd_jy"));
    // The header has no sections before the model is set, so the widths and hidden flags further
    // down must come after this call, and the model must have its columns by now.
    grd_jy->setModel(FModel);
    grd_jy->setItemDelegate(new TJyjgDelegate(FModel, FEdition.rowHeight, grd_jy));
    grd_jy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_jy->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_jy->setWordWrap(true);
    // Row heights differ with the wrapped text; uniform heights would give every row the height of
    // the first.
    grd_jy->setUniformRowHeights(false);
    grd_jy->setAllColumnsShowFocus(true);
    grd_jy->header()->setSectionsMovable(false);
    // A wider or narrower column wraps its texts anew.
    connect(grd_jy->header(), &QHeaderView::sectionResized, grd_jy, [this] { grd_jy->doItemsLayout(); });
    grd_jy->header()->setSectionResizeMode(QHeaderView::Interactive);
    // A width of 0 leaves the section at the header's default size.
    for (int c = 0; c < FEdition.columns.size(); ++c)
        if (FEdition.columns.at(c).width > 0)
            grd_jy->header()->resizeSection(c, FEdition.columns.at(c).width);
    for (int c = 0; c < FEdition.columns.size(); ++c)
        grd_jy->setColumnHidden(c, FEdition.columns.at(c).hidden);
    box->addWidget(grd_jy, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->hide();
    box->addWidget(StatusBar1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_JYJG::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfrm_JYJG::Button2Click);
}

void Tfrm_JYJG::showHLJGBTN(int ABZ)
{
    // Only the value 1 shows the buttons. The enclosing pnl1 is not touched here: FormShow reads
    // FShowButtons to decide on it, so call this before the dialog shows.
    FShowButtons = ABZ == 1;
    pnl_top_right_btn->setVisible(FShowButtons);
}

void Tfrm_JYJG::setEmptyText(const QString& text)
{
    grd_jy->emptyText = text;
    grd_jy->viewport()->update();
}

void Tfrm_JYJG::showEvent(QShowEvent* event)
{
    // Runs at each show event, so a dialog that is kept and shown again picks up the current rows
    // of its data set.
    QDialog::showEvent(event);
    FormShow();
}

void Tfrm_JYJG::FormShow()
{
    // Puts the middle of the dialog on the middle of the primary screen's free area. With
    // 1920x1040 free from (0,0) the centre is (959,519); a 1000x625 dialog has its own at
    // (499,312) and moves to (460,207).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (FEdition.panels) {
        // These templates show no hint; the buttons still follow the caller,
        // or a generation with warnings could neither go on nor stop apart.
        const bool hint = templateCode != QLatin1String("TSDTMB01") && templateCode != QLatin1String("TSDTMB02");
        // Kept apart from Label1, which holds the marked-up text. The escaping has to come before
        // the line breaks are replaced, or the inserted tags would be escaped as well and show as
        // text.
        FHint = hint ? kHint : QString();
        // Three lines in the 75-pixel panel: the lines are set 22 pixels
        // apart, as CJK faces here space them wider than their size.
        Label1->setText(hint ? QStringLiteral("<p style=\"margin:0; white-space:pre; line-height:22px; "
                                              "-qt-line-height-type:fixed;\">")
                                   + FHint.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"))
                                   + QStringLiteral("</p>")
                             : QString());
        Label1->setVisible(hint);
        // With neither hint nor buttons the panel would be an empty strip, so it goes entirely and
        // the grid takes its place.
        pnl1->setVisible(hint || FShowButtons);
    }
    // Without a data set the model is loaded with nothing, which clears the findings of an earlier
    // show and brings up the empty-grid text.
    if (FDataSet)
        FModel->load(*FDataSet);
    else
        FModel->load({}, {});
    // Spans belong to rows of the loaded model, so they are set after each load. The walk goes
    // down only into group rows, as findings have no children; the lambda is held in a
    // std::function so that it can call itself.
    std::function<void(const QModelIndex&)> span = [&](const QModelIndex& parent) {
        for (int row = 0; row < FModel->rowCount(parent); ++row) {
            const QModelIndex child = FModel->index(row, 0, parent);
            if (FModel->isGroup(child)) {
                grd_jy->setFirstColumnSpanned(row, parent, true);
                span(child);
            }
        }
    };
    span({});
    grd_jy->expandAll();
}

void Tfrm_JYJG::Button1Click()
{
    // The callback is optional and runs before the dialog closes, so the caller's mark is already
    // set when exec() returns.
    if (ignoreWarnings)
        ignoreWarnings();
    reject();
}

void Tfrm_JYJG::Button2Click()
{
    // Gives the same result code as Button1. A caller that must know whether to go on has to look
    // at what ignoreWarnings did, not at the dialog's result.
    reject();
}
