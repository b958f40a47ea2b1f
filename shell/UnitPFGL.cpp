/*
 * Links scoring rows to pages of PDF files: the rows stand in a list on the left, the files in
 * viewer tabs on the right. m_logic holds the data, and the list is built anew from it after a
 * page is added or removed. Showing the dialog loads the scoring file and opens the viewers;
 * closing it goes through done(), which saves the links into the project and then releases the
 * viewers. Without m_state the dialog stays empty and nothing is saved.
 */
#include "shell/UnitPFGL.h"

#include "common/log4me.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "platform/Prompter.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TfrmPFGL::TfrmPFGL(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPFGL"));
    setWindowTitle(QStringLiteral("评分关联"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    pnl_top = new QWidget(this);
    pnl_top->setObjectName(QStringLiteral("pnl_top"));
    auto* top = new QHBoxLayout(pnl_top);
    btn_ok = new QPushButton(QStringLiteral("确定"), pnl_top);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    // Stretches on both sides keep the button centred as the panel resizes.
    top->addStretch(1);
    top->addWidget(btn_ok);
    top->addStretch(1);
    outer->addWidget(pnl_top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    mlayoutc = new QScrollArea(splitter);
    mlayoutc->setObjectName(QStringLiteral("mlayoutc"));
    mlayoutc->setWidgetResizable(true);
    pc_pfgl = new QTabWidget(splitter);
    pc_pfgl->setObjectName(QStringLiteral("pc_pfgl"));
    splitter->addWidget(mlayoutc);
    splitter->addWidget(pc_pfgl);
    splitter->setStretchFactor(1, 1);
    outer->addWidget(splitter, 1);

    // close() on a visible QDialog ends in reject() and so in done(), where the links are saved;
    // the button, the Escape key and the window's own close box therefore do the same.
    connect(btn_ok, &QPushButton::clicked, this, [this] { close(); });
    resize(1000, 640);
}

TfrmPFGL::~TfrmPFGL()
{
    releaseViewers();
}

void TfrmPFGL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_state)
        return;
    m_logic.pfgl_LoadPfbzFile(m_state->gWorkDir + QLatin1Char('/') + m_state->gScoringStandardFile);
    pfgl_Display();
}

void TfrmPFGL::pfgl_Display()
{
    if (!m_state || !m_state->gProject)
        return;
    releaseViewers();
    const QString message = m_logic.pfgl_Display(m_state->gProject, m_state->gWorkDir);
    rebuildItems();
    for (const pfgl::TPfglTab& tab : m_logic.tabs) {
        auto* viewer = new TPDFiumMainFrame(pc_pfgl);
        viewer->frmInit();
        viewer->setToolTip(tab.relativePath);
        try {
            viewer->LoadFile(tab.fileName);
        } catch (const std::exception& e) {
            // A PDF that does not load keeps its tab. addPageClick then finds no pages in it and
            // passes -1.
            LogInfo(QStringLiteral("PFGL pdf --- ") + QString::fromLocal8Bit(e.what()));
        }
        const int index = pc_pfgl->addTab(viewer, tab.caption);
        pc_pfgl->setTabToolTip(index, tab.relativePath);
        m_viewers << viewer;
    }
    if (!message.isEmpty()) {
        platform::Prompter::instance().message(message, QStringLiteral("提示"));
        // This can run inside showEvent, so closing waits for the event loop; with the dialog as
        // context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// Builds a whole new list and then swaps it in. The buttons carry the row and page numbers of this
// build: after page 0 of three is removed, the old page 1 is page 0 while its button still says 1.
// A change to the rows or pages in m_logic must therefore be followed by a rebuild.
void TfrmPFGL::rebuildItems()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (const pfgl::TPfglGroup& group : m_logic.groups) {
        auto* box = new QGroupBox(content);
        auto* boxLayout = new QVBoxLayout(box);
        if (group.hasLot) {
            auto* name = new QLabel(group.packageName, box);
            name->setWordWrap(true);
            boxLayout->addWidget(name);
            boxLayout->addWidget(separator(box));
        }
        for (const pfgl::TPfglSubGroup& sub : group.subGroups) {
            auto* subBox = new QGroupBox(sub.psbzmc, box);
            auto* subLayout = new QVBoxLayout(subBox);
            for (int r : sub.rows) {
                const pfgl::TPfglRow& row = m_logic.rows.at(r);
                auto* line = new QWidget(subBox);
                line->setAutoFillBackground(true);
                QPalette pal = line->palette();
                pal.setColor(QPalette::Window, row.odd ? QColor(0xF3, 0xF6, 0xFA) : QColor(Qt::white));
                line->setPalette(pal);
                auto* h = new QHBoxLayout(line);
                auto* text = new QLabel(row.psx, line);
                text->setWordWrap(true);
                text->setTextFormat(Qt::PlainText);
                h->addWidget(text, 1);
                auto* right = new QVBoxLayout;
                for (int p = 0; p < row.pages.size(); ++p) {
                    auto* pageLine = new QHBoxLayout;
                    auto* caption = new QLabel(row.pages.at(p).caption, line);
                    caption->setProperty("tag", pfgl::kTagPage);
                    caption->setToolTip(row.pages.at(p).hint);
                    auto* del = new QToolButton(line);
                    del->setText(QStringLiteral("删除"));
                    del->setAutoRaise(true);
                    connect(del, &QToolButton::clicked, this, [this, r, p] {
                        m_logic.removePage(r, p);
                        // The clicked button belongs to the list that the rebuild deletes, so the
                        // rebuild waits until the signal has returned.
                        QTimer::singleShot(0, this, [this] { rebuildItems(); });
                    });
                    pageLine->addWidget(caption);
                    pageLine->addStretch();
                    pageLine->addWidget(del);
                    right->addLayout(pageLine);
                }
                auto* locate = new QToolButton(line);
                locate->setText(QStringLiteral("定位"));
                locate->setAutoRaise(true);
                locate->setProperty("tag", pfgl::kTagLocate);
                locate->setToolTip(row.hint);
                connect(locate, &QToolButton::clicked, this, [this, r] { addPageClick(r); });
                right->addWidget(locate);
                h->addLayout(right);
                subLayout->addWidget(line);
            }
            boxLayout->addWidget(subBox);
        }
        column->addWidget(box);
        if (group.closesStandard)
            column->addWidget(separator(content));
    }
    column->addStretch();
    // takeWidget() hands the old list over to the caller, who must delete it; on the first build
    // it returns null, which delete accepts.
    delete mlayoutc->takeWidget();
    mlayoutc->setWidget(content);
}

void TfrmPFGL::addPageClick(int row)
{
    auto* viewer = qobject_cast<TPDFiumMainFrame*>(pc_pfgl->currentWidget());
    // -1 with an empty hint stands for no page. Otherwise the page counts from 0 and the hint is
    // the viewer's tooltip, where pfgl_Display put the file's relative path, so that tooltip is
    // data and not just help.
    int page = -1;
    QString hint;
    if (viewer && viewer->document() && viewer->document()->pageCount() > 0) {
        page = viewer->PDFium->pageNavigator()->currentPage();
        hint = viewer->toolTip();
    }
    const QString message = m_logic.addPage(row, hint, page);
    if (!message.isEmpty()) {
        platform::Prompter::instance().message(message, QStringLiteral("提示"));
        return;
    }
    QTimer::singleShot(0, this, [this] { rebuildItems(); });
}

void TfrmPFGL::releaseViewers()
{
    while (pc_pfgl && pc_pfgl->count() > 0) {
        QWidget* w = pc_pfgl->widget(0);
        // removeTab() takes the page out without destroying it, so the viewer is closed down and
        // deleted by hand. Index 0 is right each time because the other tabs move up.
        pc_pfgl->removeTab(0);
        if (auto* viewer = qobject_cast<TPDFiumMainFrame*>(w))
            viewer->frmUnInit();
        delete w;
    }
    m_viewers.clear();
}

void TfrmPFGL::done(int result)
{
    // Saves before QDialog::done() hides the dialog, as isVisible() would be false afterwards; a
    // call on a hidden dialog saves nothing.
    if (isVisible() && m_state && m_state->gProject)
        m_logic.save(m_state->gProject);
    releaseViewers();
    QDialog::done(result);
}
