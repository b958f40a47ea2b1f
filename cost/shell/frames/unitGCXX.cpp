/*
 * Builds the four tabs of the section frame and fills a tab from the project database each time it
 * becomes current. A tab change reaches cxPageControl1Change, which picks the loader: tab 0 gets
 * an HTML page filled from a template or, in the tender edition, a form of display-only editors,
 * while tabs 1 to 3 reopen their table models. The database connection is asked of m_dataModule at
 * each load and not kept. A standard exception during a load ends in a message box and does not
 * travel on into the tab widget's signal.
 */
#include "cost/shell/frames/unitGCXX.h"

#include "common/web/ReadOnlyPageHost.h"
#include "cost/shell/TDM.h"
#include "cost/shell/frames/ReadOnlyLook.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace cost {

namespace {

void say(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"));
}

// The same font is set on the label and the editor and measures the value's width in addlcItem_xx,
// so a change here keeps the box and its text in step.
QFont rowFont()
{
    // 宋体 where it is installed, else a face with Chinese glyphs: a Latin
    // face with Chinese only by fallback measures the line too low, and the
    // editors show their text pushed up against the frame.
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    f.setPointSize(14);
    return f;
}

} // namespace

// Alx picks the editor: 2 is a combo box with the items of Aqtxx, 3 a date box, any other value a
// line edit. The unnamed parameter is ignored; the row belongs to AlcGroup, and the returned
// editor is deleted with it.
QWidget* addlcItem_xx(const QString& Alabxx, const QString& Aedtxx, QGroupBox* AlcGroup, QWidget*, int Abtbz, int Alx,
                      const QString& Aqtxx)
{
    auto* line = new QWidget(AlcGroup);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(Alabxx, line);
    label->setFont(rowFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(300);
    row->addWidget(label);
    QWidget* editor = nullptr;
    if (Alx == 2) {
        auto* combo = new QComboBox(line);
        combo->addItems(comboItems(Aqtxx));
        // A value that is not among the items gives index -1, which leaves the box blank instead
        // of showing a wrong choice.
        combo->setCurrentIndex(combo->findText(Aedtxx));
        editor = combo;
    } else if (Alx == 3) {
        auto* dateEdit = new QDateEdit(line);
        dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        const QDate date = QDate::fromString(Aedtxx, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid()) {
            dateEdit->setDate(date);
        } else {
            // No date shows as none, not as the editor's own 2000-01-01.
            dateEdit->setSpecialValueText(QStringLiteral(" "));
            dateEdit->setDate(dateEdit->minimumDate());
        }
        editor = dateEdit;
    } else {
        auto* edit = new QLineEdit(Aedtxx, line);
        // A name wider than the box opens at its start, not its end.
        edit->setCursorPosition(0);
        setReadOnlyLook(edit, true);
        editor = edit;
    }
    // The section's values are shown, not edited: nothing here is stored.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setEnabled(false);
    if (auto* date = qobject_cast<QDateEdit*>(editor))
        setReadOnlyLook(date, true);
    editor->setFont(rowFont());
    // At least the form's width, and as wide as the value (a long 项目名称
    // shows whole).
    const int textWidth = QFontMetrics(rowFont()).horizontalAdvance(Aedtxx) + 24;
    // Equal minimum and maximum fix the width. A value measuring 200 pixels gives 224 and the box
    // stays at 300; one measuring 400 gives a box of 424.
    editor->setMinimumWidth(std::max(300, textWidth));
    editor->setMaximumWidth(std::max(300, textWidth));
    row->addWidget(editor);
    // The item caption right of the editor: a red "*" on required rows.
    auto* mark = new QLabel(Abtbz == 1 ? QStringLiteral("*") : QStringLiteral(" "), line);
    mark->setObjectName(QStringLiteral("requiredMark"));
    mark->setStyleSheet(QStringLiteral("color: red"));
    row->addWidget(mark);
    row->addStretch();
    // The row is laid out only when the group already has a vertical layout, so the caller must
    // install that first.
    if (auto* box = qobject_cast<QVBoxLayout*>(AlcGroup->layout()))
        box->addWidget(line);
    return editor;
}

TFrameBD::TFrameBD(std::function<TDM&()> dataModule, const TWorkbenchGlobals* globals, bool tenderEdition,
                   QWidget* parent)
    : QWidget(parent), m_dataModule(std::move(dataModule)), m_globals(globals), m_tender(tenderEdition)
{
    setObjectName(QStringLiteral("FrameBdxx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(cxPageControl1);

    // Each sheet gets its layout here because the code below adds its content through layout().
    // The order of the calls fixes the tab indexes that cxPageControl1Change switches on.
    auto sheet = [this](const char* name, const char* caption) {
        auto* w = new QWidget(cxPageControl1);
        w->setObjectName(QString::fromLatin1(name));
        new QVBoxLayout(w);
        cxPageControl1->addTab(w, QString::fromUtf8(caption));
        return w;
    };
    ts_bd_bdxx = sheet("ts_bd_bdxx", "项目信息");
    if (m_tender) {
        auto* scroll = new QScrollArea(ts_bd_bdxx);
        scroll->setWidgetResizable(true);
        // Stays null outside the tender edition; buildTenderForm uses it unchecked and is called
        // only when m_tender is set. The scroll area takes ownership of it in setWidget.
        gcxx_lc_bdxx = new QWidget;
        gcxx_lc_bdxx->setObjectName(QStringLiteral("gcxx_lc_bdxx"));
        new QVBoxLayout(gcxx_lc_bdxx);
        scroll->setWidget(gcxx_lc_bdxx);
        ts_bd_bdxx->layout()->addWidget(scroll);
    }
    ts_bd_xmfjxx = sheet("ts_bd_xmfjxx", "项目附加信息");
    ts_bd_psqdcsb = sheet("ts_bd_psqdcsb", "评审清单措施表");
    ts_bd_psclsbb = sheet("ts_bd_psclsbb", "评审材料设备表");

    // Makes a model and its view on one page, both owned by that page. View and model columns
    // share their indexes, so the hidden flags carry over one to one.
    auto grid = [](QWidget* page, const char* query, const char* viewName, TBdGridPage kind, TPageModel** model) {
        *model = new TPageModel(QString::fromLatin1(query), bdGridColumns(kind), page);
        auto* view = new QTableView(page);
        view->setObjectName(QString::fromLatin1(viewName));
        view->setModel(*model);
        view->verticalHeader()->hide();
        for (int c = 0; c < (*model)->columns().size(); ++c)
            view->setColumnHidden(c, (*model)->columns()[c].hidden);
        page->layout()->addWidget(view);
        return view;
    };
    grd_fjDBTableView1 = grid(ts_bd_xmfjxx, "qry_gcxx_fjxx", "grd_fjDBTableView1", bdFJXX, &qry_gcxx_fjxx);
    grd_csbDBTableView1 = grid(ts_bd_psqdcsb, "qry_gcxx_psqdcsb", "grd_csbDBTableView1", bdPSQDCSB, &qry_gcxx_psqdcsb);
    grd_sbbDBTableView1 = grid(ts_bd_psclsbb, "qry_gcxx_psclsbb", "grd_sbbDBTableView1", bdPSCLSBB, &qry_gcxx_psclsbb);
    // 序号 numbers the rows from 1 (a count from 0 reads as wrong to anyone).
    auto numbered = [](int row, int column, const QString& text) {
        return column == 0 ? QString::number(row + 1) : text;
    };
    qry_gcxx_fjxx->setDisplayText(numbered);
    const int ly = qry_gcxx_psqdcsb->columnOf(QStringLiteral("LY"));
    // The LY column is translated first and the rest falls through to the numbering, so column 0
    // still shows 1 for row 0. The third grid below has no numbering and shows its first column's
    // own text.
    qry_gcxx_psqdcsb->setDisplayText([numbered, ly](int row, int column, const QString& text) {
        return column == ly ? lyDisplayText(text) : numbered(row, column, text);
    });
    const int cjlb = qry_gcxx_psclsbb->columnOf(QStringLiteral("CJLB"));
    qry_gcxx_psclsbb->setDisplayText(
        [cjlb](int, int column, const QString& text) { return column == cjlb ? cjlbDisplayText(text) : text; });

    // Connected after the tabs are added, so the change signal of the first tab loads nothing
    // during construction. Tab 0 stays unfilled until SetBDXX_KV is called or the user comes back
    // to it.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, &TFrameBD::cxPageControl1Change);
}

void TFrameBD::SetBDXX_KV()
{
    // Without globals the mode counts as 0 and the method returns here, which is why m_globals is
    // used unchecked further down. Only modes 1, 2 and 4 show anything; in others the tab keeps
    // what it had.
    const int mode = m_globals ? m_globals->gWorkMode : 0;
    if (mode != 1 && mode != 2 && mode != 4)
        return;
    try {
        sqlite::Connection& db = m_dataModule().conSDB;
        if (m_tender) {
            buildTenderForm();
            return;
        }
        if (!bdxx_HtPanel) {
            // Made when first shown: the web engine starts only for a page that is seen.
            bdxx_HtPanel = new TReadOnlyPageHost(ts_bd_bdxx);
            bdxx_HtPanel->setObjectName(QStringLiteral("bdxx_HtPanel"));
            ts_bd_bdxx->layout()->addWidget(bdxx_HtPanel);
        }
        bdxx_HtPanel->setHtmlDir(m_globals->gResDir + QStringLiteral("/html/"));
        const QString page = bdxx_HtPanel->templateText(QStringLiteral("mb_bdxx.html"));
        const QString filled = fillTemplateElement(page, QStringLiteral("jk_bd_bdxx"), bdxxSectionsHtml(db, mode));
        // An empty result from the filling falls back to the bare template, so the tab shows the
        // page without its values.
        bdxx_HtPanel->showHtml(filled.isEmpty() ? page : filled);
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据出错！"));
    }
}

void TFrameBD::buildTenderForm()
{
    // The rows are read before the old form is touched, so a failed read leaves the previous form
    // on screen and SetBDXX_KV shows the message.
    const QVector<TFormGroup> groups = bdxxTenderForm(m_dataModule().conSDB);
    gcxx_lc_bdxx->setUpdatesEnabled(false);
    for (QObject* child : gcxx_lc_bdxx->children())
        if (child->isWidgetType())
            delete child;
    for (const TFormGroup& g : groups) {
        auto* box = new QGroupBox(g.title, gcxx_lc_bdxx);
        box->setAlignment(Qt::AlignHCenter);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(10, 20, 10, 20);
        // The choices travel as one string joined with semicolons, which addlcItem_xx hands to
        // comboItems. The required flag becomes 1 or 0, and only 1 draws the red star.
        for (const TFormRow& r : g.rows)
            addlcItem_xx(r.label, r.text, box, gcxx_lc_bdxx, r.required ? 1 : 0, r.kind,
                         r.items.join(QLatin1Char(';')));
        gcxx_lc_bdxx->layout()->addWidget(box);
    }
    gcxx_lc_bdxx->setUpdatesEnabled(true);
}

// Runs the page's query without parameters. The page kind must be the one the model's columns were
// built from in the constructor, since bdGridColumns and bdGridSql are both keyed by it.
void TFrameBD::showGrid(TPageModel* grid, TBdGridPage page)
{
    try {
        grid->open(m_dataModule().conSDB, bdGridSql(page), {});
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

void TFrameBD::showXMFJXX() { showGrid(qry_gcxx_fjxx, bdFJXX); }
void TFrameBD::showPSQDCSB() { showGrid(qry_gcxx_psqdcsb, bdPSQDCSB); }
void TFrameBD::showPSCLSBB() { showGrid(qry_gcxx_psclsbb, bdPSCLSBB); }

// Each visit to a tab reads its data again, so edits made elsewhere show up on return. An index of
// -1, sent when no tab is left, falls to the default and does nothing.
void TFrameBD::cxPageControl1Change(int page)
{
    switch (page) {
    case 0: SetBDXX_KV(); break;
    case 1: showXMFJXX(); break;
    case 2: showPSQDCSB(); break;
    case 3: showPSCLSBB(); break;
    default: break;
    }
}

} // namespace cost
