#pragma once
// What Orlinde's road tests share: the program's own form table and main
// window as its main makes them, over a program folder that holds the
// staged pages and plugs (its settings private to the test), the scripted
// prompter, and the user's clicks on the trees and the lot page.

#include "bid/forms/frmJyjg.h"
#include "common/OfficeProbe.h"
#include "common/forms/frmWait.h"
#include "content/Unit_ShowdrdcPdf.h"
#include "content/HeaderBar.h"
#include "content/LazyProgramPage.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "content/WebPages.h"
#include "content/WorkbenchConversion.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "shell/FormTable.h"
#include "shell/OrlindeParts.h"
#include "bid/forms/ProgramPage.h"
#include "shell/formMain.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebViewScript.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWebEngineView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <utility>
#include <memory>

#include <gtest/gtest.h>

// Texts in failures as text, not as their bytes.
#ifndef SUITE_QSTRING_PRINTTO
#define SUITE_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
#endif

namespace orlinderoad {

inline bool waitUntil(const std::function<bool()>& condition, int ms = suite::test::kPatienceMs)
{
    return suite::test::waitUntil(condition, ms);
}

// Types a new value into a cell as the user does: a double click opens the
// cell's editor, the text replaces what was there, Enter ends the edit.
inline void typeIntoCell(QTableView* view, int row, int column, const QString& text)
{
    const QModelIndex at = view->model()->index(row, column);
    view->scrollTo(at);
    const QPoint centre = view->visualRect(at).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    suite::test::deliverQueued();
    // The cell's editor sits on the grid's viewport (the window may not be
    // the active one on the test's display, so focus is not asked).
    QWidget* editor = nullptr;
    for (QWidget* w : view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->objectName() != QLatin1String("emptyText"))
            editor = w;
    ASSERT_NE(editor, nullptr);
    if (QWidget* inner = editor->focusProxy())
        editor = inner;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
    else
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    suite::test::deliverQueued();
}

// The forms registered as Orlinde's main registers them (once a process).
inline void registerProgramForms()
{
    static const bool done = (RegisterOrlindeParts(), true);
    (void)done;
}

// One run of Orlinde as RunOrlinde starts it: the form table, the main
// window shown, the package named on the command line opened by the start
// timer. The program folder links the staged folders; what the program
// writes beside them stays in the test's folder.
class OrlindeRun {
public:
    // prepare, when given, may change the program folder before the start
    // (replaceTool puts a program of the road's own in a tool folder).
    OrlindeRun(const QString& package, platform::ScriptedPrompter* prompter,
               const std::function<void(OrlindeRun&)>& prepare = {})
        : prompts(prompter)
    {
        m_oldCurrent = QDir::currentPath();
        const QString stage = suite::test::stageDir();
        for (const QString& sub : QDir(stage).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::link(stage + QLatin1Char('/') + sub, m_program.file(sub));
        if (prepare)
            prepare(*this);
        platform::setProgramDir(m_program.path() + QLatin1Char('/'));
        registerProgramForms();
        m_forms = std::make_unique<TFormTable>();
        m_forms->createAll();
        main = m_forms->forms().frmMain;
        workbench = dynamic_cast<TfrmContent*>(m_forms->forms().frmContent.data());
        main->resize(1280, 800);
        main->show();
        main->state().CmdLineFile = package;
        main->update_timerTimer();
    }
    ~OrlindeRun()
    {
        end();
        platform::setProgramDir({});
        QDir::setCurrent(m_oldCurrent);
    }
    // The main window's close, then the forms go as after the message loop.
    void end()
    {
        if (!m_forms)
            return;
        if (main && main->isVisible())
            main->close();
        m_forms->destroyAll();
        m_forms.reset();
        main = nullptr;
        workbench = nullptr;
    }

    QStringList messages() const { return prompts->messages(); }

    QString programDir() const { return m_program.path(); }
    // Puts the script at relativePath below the program folder in place of
    // the staged program there: each linked folder on the way becomes a
    // folder of links to the staged entries, the one program replaced.
    bool replaceTool(const QString& relativePath, const QByteArray& script)
    {
        const QString file = ownPlace(relativePath);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
            return false;
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The same with a link to a program of the road's own (it is started
    // under the link's name, so it finds what stands beside the link).
    bool linkTool(const QString& relativePath, const QString& program)
    {
        return QFile::link(program, ownPlace(relativePath));
    }

    // Clicks the lot's box on the lot page as the user does: true once the
    // project holds the lot's new choice. The page is made again each time
    // it is shown, so the click waits for the new one, not the old one still
    // shown while it loads.
    bool clickLot(const QString& lotId)
    {
        xmlbind::IXMLNode lot;
        for (const xmlbind::IXMLNode& p : xmlbind::items(main->openBid().gProject, "PACKAGES", "PACKAGE"))
            if (!lot && xmlbind::childText(p, "ID") == lotId)
                lot = p;
        if (!lot)
            return false;
        const auto chosen = [&] { return xmlbind::childText(lot, "SFXY").trimmed() == QLatin1String("1"); };
        const bool was = chosen();
        suite::test::js(main->xmfb_HtPanel, QStringLiteral("window.roadOldPage = true; true"));
        main->actXmfb->trigger();
        if (!suite::test::waitJs(main->xmfb_HtPanel, QStringLiteral("window.roadOldPage === undefined"
                                                                    " && typeof window.orlinde === 'object'"
                                                                    " && document.getElementsByName('ckone').length > 0")))
            return false;
        suite::test::js(main->xmfb_HtPanel,
                        QStringLiteral("document.querySelector('input[name=ckone][BID=\"%1\"]').click(); true").arg(lotId));
        return waitUntil([&] { return chosen() != was; });
    }
    // Ticks the lot on the lot page as the user clicks its box.
    bool tickLot(const QString& lotId)
    {
        return clickLot(lotId) && waitUntil([&] { return main->isSelectedPackage(); });
    }

    QTreeWidget* tree() const
    {
        return workbench->tv1()->isVisible() ? workbench->tv1() : workbench->tv2();
    }
    QTreeWidgetItem* node(const QString& text) const
    {
        const auto found = tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The leaf the user clicks for a directory: the directory's node, or
    // its first lot's under it.
    QTreeWidgetItem* leaf(const QString& directory) const
    {
        QTreeWidgetItem* item = node(directory);
        while (item && item->childCount() > 0)
            item = item->child(0);
        return item;
    }
    // A click on the node's text, as the user changes the directory.
    void clickNode(QTreeWidgetItem* item)
    {
        tree()->scrollToItem(item);
        const QPoint at = tree()->visualItemRect(item).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        // The page is chosen through a queued message and built, its web page
        // loading, in the time after it; the roads that click in a page wait
        // for what they need in it, but a page still being replaced can
        // swallow a click, so the click lets the web engine run a moment.
        QTest::qWait(50);
    }
    QString pageShown() const { return workbench->pcContent()->currentWidget()->objectName(); }
    // The HTML form's view the form page shows (none while it loads).
    QWebEngineView* formView() const
    {
        QWebEngineView* form = nullptr;
        for (QWebEngineView* v : workbench->tp_form->findChildren<QWebEngineView*>())
            if (v->isVisible())
                form = v;
        return form;
    }

    // The content list of the top directory, by a click on it, once
    // `condition` holds in it and its link to the program is up (a click
    // before it reaches nothing).
    QWebEngineView* showTopList(const QString& condition)
    {
        clickNode(tree()->topLevelItem(0));
        QWebEngineView* list = programPage(workbench->tpLiHt_thpnl->view());
        if (!suite::test::waitJs(list, QStringLiteral("typeof window.orlinde === 'object' && (") + condition + QLatin1Char(')')))
            return nullptr;
        return list;
    }

    platform::ScriptedPrompter* prompts;
    TfrmMain* main = nullptr;
    TfrmContent* workbench = nullptr;

private:
    // relativePath's place in the program folder, its linked folders on the
    // way made folders of links to the staged entries, nothing there yet.
    QString ownPlace(const QString& relativePath)
    {
        const QStringList parts = relativePath.split(QLatin1Char('/'));
        QString at = m_program.path();
        QString staged = suite::test::stageDir();
        for (int i = 0; i + 1 < parts.size(); ++i) {
            at += QLatin1Char('/') + parts[i];
            staged += QLatin1Char('/') + parts[i];
            if (QFileInfo(at).isSymLink()) {
                QFile::remove(at);
                QDir().mkpath(at);
                for (const QString& entry : QDir(staged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                    QFile::link(staged + QLatin1Char('/') + entry, at + QLatin1Char('/') + entry);
            }
        }
        const QString file = at + QLatin1Char('/') + parts.last();
        QFile::remove(file);
        return file;
    }

    QString m_oldCurrent;
    suite::test::ScratchDir m_program;
    std::unique_ptr<TFormTable> m_forms;
};

// What is left in the program's private temporary folder (after its end:
// nothing, its run files go with it).
inline QStringList privateTempLeft()
{
    QStringList left;
    QDirIterator it(platform::privateTempDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    return left;
}

// The windows a bidder may be answering: the modal window on top, then
// every visible dialog (on a window system the stack may name another
// while a dialog is up, and some windows are shown without being modal).
inline QList<QWidget*> windowsToAnswer()
{
    QList<QWidget*> out;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        out << modal;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(top) && top->isVisible())
            out << top;
    return out;
}

// While it lives, answers the first dialog of that object name once, as
// the user answers it.
class ModalAnswer {
public:
    ModalAnswer(const QString& objectName, std::function<void(QDialog&)> answer)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this, objectName, answer = std::move(answer)] {
            for (QWidget* w : windowsToAnswer())
                if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->objectName() == objectName) {
                    m_timer.stop();
                    answer(*dialog);
                    return;
                }
        });
        m_timer.start();
    }
    // Whether the dialog came and was answered.
    bool answered() const { return !m_timer.isActive(); }

private:
    QTimer m_timer;
};

// The visible push button of that caption inside holder.
inline QPushButton* buttonIn(QWidget* holder, const QString& caption)
{
    for (QPushButton* b : holder->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible())
            return b;
    return nullptr;
}

// The group of the form page captioned name (the page is made anew after
// every change, so it is looked up each time).
inline QGroupBox* group(OrlindeRun& run, const QString& name)
{
    for (QGroupBox* g : run.workbench->tp_form->findChildren<QGroupBox*>())
        if (g->title() == name && g->isVisible())
            return g;
    return nullptr;
}

// A picture of a PDF as pdfimages -list gives it: its pixels and the width
// it is drawn at, in points.
struct PdfImage {
    int width = 0, height = 0;
    double widthPt = 0;
};

inline QList<PdfImage> pdfImages(const QString& pdf)
{
    QList<PdfImage> images;
    const QStringList rows = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).out)
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .mid(2);
    for (const QString& row : rows) {
        const QStringList f = row.simplified().split(QLatin1Char(' '));
        if (f.size() >= 14 && f[2] == QLatin1String("image"))
            images.append({f[3].toInt(), f[4].toInt(), f[3].toDouble() * 72 / f[12].toDouble()});
    }
    return images;
}

// The texts of the messages and questions shown (not of the file choices).
inline QStringList said(const platform::ScriptedPrompter* prompter)
{
    QStringList texts;
    for (const auto& shown : prompter->shown())
        if (shown.kind == QLatin1String("message") || shown.kind == QLatin1String("ask"))
            texts << shown.text;
    return texts;
}

// 检验数据 clicked: the findings the result window lists, one text per row
// (the window closed again); none when the check said so in a message.
inline QStringList runCheck(OrlindeRun& run, platform::ScriptedPrompter* prompter)
{
    QStringList findings;
    auto* button = run.workbench->findChild<QPushButton*>(QStringLiteral("btnJy"));
    if (!button)
        return {QStringLiteral("(no 检验数据 button)")};
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TfrmJyjg*>(w); window && window->isVisible()) {
                for (int r = 0; r < window->grid->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < window->grid->columnCount(); ++c)
                        if (const QTableWidgetItem* item = window->grid->item(r, c))
                            cells << item->text();
                    findings << cells.join(QLatin1Char('|'));
                }
                window->reject();
            }
    });
    closer.start();
    prompter->clear();
    QTest::mouseClick(button, Qt::LeftButton);
    // The result window or the message may come after the click returned.
    waitUntil([&] { return !findings.isEmpty() || !prompter->messages().isEmpty(); });
    closer.stop();
    if (findings.isEmpty() && !prompter->messages().contains(QStringLiteral("未发现缺录，您可以生成投标文件！")))
        findings << QStringLiteral("(neither findings nor the all-clear message: ") + prompter->messages().join(QLatin1Char('|'))
                        + QLatin1Char(')');
    return findings;
}

// The sample's 投标函（表单）: every field typed (and the radio clicked) as
// the page sees a user's input, then 确认修改.
inline void answerLetterForm(OrlindeRun& run, platform::ScriptedPrompter* prompter)
{
    QTreeWidgetItem* letter = run.leaf(QStringLiteral("投标函（表单）"));
    ASSERT_NE(letter, nullptr);
    run.clickNode(letter);
    ASSERT_EQ(run.pageShown(), QStringLiteral("tp_form"));
    QWebEngineView* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = run.formView()) != nullptr; }));
    ASSERT_TRUE(suite::test::waitJs(form, QStringLiteral("document.getElementsByName('C07').length > 0")));
    const QVariant filled = suite::test::js(form, QStringLiteral(
        "(function(){var v={C01:'示例照明科技有限公司',C02:'24小时到场',C03:'3年',C05:'乙级',C06:'1280000.50',"
        "C07:'11010519491231002X'};for(var k in v){var e=document.getElementsByName(k)[0];e.value=v[k];"
        "e.dispatchEvent(new Event('input',{bubbles:true}));e.dispatchEvent(new Event('change',{bubbles:true}));}"
        "document.getElementById('C04_1').click();return document.getElementsByName('C01')[0].value;})()"));
    EXPECT_EQ(filled.toString(), QStringLiteral("示例照明科技有限公司"));
    prompter->clear();
    QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
    suite::test::deliverQueued();
    EXPECT_TRUE(said(prompter).isEmpty()) << said(prompter).join(QLatin1Char('|')).toStdString();
}

// The sample's anonymous part 技术偏离说明, a template form: its 偏离项
// typed (keys) over the sample's answer and confirmed with 确认修改.
inline void answerDeviationForm(OrlindeRun& run, platform::ScriptedPrompter* prompter, const QString& deviation)
{
    QTreeWidgetItem* item = run.leaf(QStringLiteral("技术偏离说明(暗标内容)"));
    ASSERT_NE(item, nullptr) << "the tree shows no 技术偏离说明(暗标内容)";
    run.clickNode(item);
    ASSERT_TRUE(waitUntil([&] { return run.pageShown() == QLatin1String("tp_form"); }, suite::test::kPatienceMs))
        << "技术偏离说明 shows " << run.pageShown().toStdString();
    QWidget* rows = run.workbench->tp_form->findChild<QWidget*>(QStringLiteral("templateForm"));
    ASSERT_NE(rows, nullptr);
    QLineEdit* field = nullptr;
    for (QLineEdit* e : rows->findChildren<QLineEdit*>())
        if (e->property("tag").toInt() == 10200)   // C02 of the content with SXH 1
            field = e;
    ASSERT_NE(field, nullptr) << "no editor of 偏离项";
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, deviation);
    ASSERT_EQ(field->text(), deviation);
    prompter->clear();
    QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
    EXPECT_TRUE(said(prompter).isEmpty()) << said(prompter).join(QLatin1Char('|')).toStdString();
}

// A one-page PDF the bidder has, for an upload.
inline void writeProofPdf(const QString& file, const QString& text)
{
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), text);
}

// The sample's 证明材料附件: the PDF uploaded with 上传本地文件; the page
// then lists it.
inline void uploadProof(OrlindeRun& run, platform::ScriptedPrompter* prompter, const QString& pdf)
{
    QTreeWidgetItem* attachments = run.leaf(QStringLiteral("证明材料附件"));
    ASSERT_NE(attachments, nullptr);
    run.clickNode(attachments);
    auto* right = run.workbench->findChild<QWebEngineView*>(QStringLiteral("tphtp_HtPanel_r"));
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(suite::test::waitJs(right, QStringLiteral("!!window.orlinde && document.getElementById('fj_right_scwj') !== null")));
    prompter->clear();
    prompter->queuePath(pdf);
    suite::test::js(right, QStringLiteral("document.getElementById('fj_right_scwj').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !prompter->shown().empty(); }, suite::test::kPatienceMs));
    EXPECT_EQ(prompter->shown().front().kind, QStringLiteral("open"));
    ASSERT_TRUE(suite::test::waitJs(right, QStringLiteral("document.body.innerText.indexOf('%1') >= 0")
                                               .arg(QFileInfo(pdf).fileName()),
                                    suite::test::kPatienceMs))
        << prompter->messages().join(QLatin1Char('|')).toStdString();
}

// The XML of one content of the open bid ("" when there is none).
inline QString contentXml(const opensave::OpenBidState& bid, const QString& id)
{
    for (const xmlbind::IXMLNode& dir : xmlbind::items(bid.gProject, "DIRECTORIES", "DIRECTORY"))
        for (const xmlbind::IXMLNode& c : xmlbind::items(dir, "CONTENTS", "CONTENT"))
            if (xmlbind::childText(c, "ID") == id)
                return c->xml();
    return {};
}

// The column of the row table whose header is that text (-1 when none).
inline int rowTableColumn(QTableView* grid, const QString& header)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// A text typed into a cell of the row table through the cell's editor, Enter
// ending the edit.
inline void typeIntoRowTable(QTableView* grid, int row, int column, const QString& text)
{
    const QModelIndex cell = grid->model()->index(row, column);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* edit = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    ASSERT_NE(edit, nullptr) << "no editor in column " << column;
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A product chosen for a product cell with the button at the cell's right
// end (选择商品): the model of that name in the chooser, or the first it
// offers when model is empty, then 确定. The name chosen, empty when the
// chooser offered none (it is closed then).
inline QString chooseProduct(QTableView* grid, int row, int column, const QString& model = {})
{
    QString chosen;
    const ModalAnswer picker(QStringLiteral("frm_ChoosePPXH"), [&](QDialog& dialog) {
        auto* models = dialog.findChild<QTableView*>(QStringLiteral("grd_PPXH"));
        for (int r = 0; models && r < models->model()->rowCount() && chosen.isEmpty(); ++r) {
            const QString name = models->model()->index(r, 0).data().toString();
            if (model.isEmpty() || name == model) {
                models->setCurrentIndex(models->model()->index(r, 0));
                chosen = name;
            }
        }
        if (chosen.isEmpty())
            dialog.reject();
        else
            dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    const QModelIndex cell = grid->model()->index(row, column);
    grid->scrollTo(cell);
    const QRect rect = grid->visualRect(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
    waitUntil([&] { return picker.answered(); });
    return chosen;
}

// The row table of the directory's form page answered in its first row: a
// rate typed into each rate column (优惠率…, one a sub-section of the lot),
// in order, and the model of that name chosen for 投标型号. Left on the page
// unconfirmed, its grid in grid (the caller may answer more of it).
inline void answerRowTable(OrlindeRun& run, const QString& directory, const QStringList& rates, const QString& model,
                           QTableView** grid = nullptr)
{
    run.clickNode(run.leaf(directory));
    ASSERT_EQ(run.pageShown(), QStringLiteral("tp_form")) << directory.toStdString();
    auto* table = run.workbench->tp_form->findChild<QTableView*>(QStringLiteral("rowTable1"));
    ASSERT_NE(table, nullptr);
    QList<int> rateColumns;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (table->model()->headerData(c, Qt::Horizontal).toString().startsWith(QStringLiteral("优惠率")))
            rateColumns << c;
    ASSERT_EQ(rateColumns.size(), rates.size());
    const int product = rowTableColumn(table, QStringLiteral("投标型号"));
    ASSERT_GE(product, 0);
    for (int i = 0; i < rates.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(typeIntoRowTable(table, 0, rateColumns[i], rates[i]));
    EXPECT_EQ(chooseProduct(table, 0, product, model), model) << "选择商品 does not offer " << model.toStdString();
    EXPECT_EQ(table->model()->index(0, product).data().toString(), model);
    for (int i = 0; i < rates.size(); ++i)
        EXPECT_EQ(table->model()->index(0, rateColumns[i]).data().toString(), rates[i]);
    if (grid)
        *grid = table;
}

// A Word file imported on the page of a directory whose one content (of
// that id) is a Word document: the page shown by a click in the tree,
// 导入投标文件, the file chosen, the office converting it (once the probe
// says the office is usable). Done when the content names a converted file
// other than before, or when something was said (which fails).
inline void importWordOnItsPage(OrlindeRun& run, platform::ScriptedPrompter* prompter, OfficeProbeRun& probe,
                                const QString& directory, const QString& contentId, const QString& doc)
{
    probe.waitForSettled();
    ASSERT_TRUE(run.main->vbaUsable()) << probe.reason().toStdString();
    run.clickNode(run.leaf(directory));
    ASSERT_EQ(run.pageShown(), QStringLiteral("tp_nrlb6")) << directory.toStdString();
    const opensave::OpenBidState& bid = run.main->openBid();
    const QString before = contentXml(bid, contentId);
    prompter->clear();
    prompter->queuePath(doc);
    QTest::mouseClick(run.workbench->findChild<QPushButton*>(QStringLiteral("nrlb6_drtbnr")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const QString now = contentXml(bid, contentId);
        return (now != before && now.contains(QStringLiteral("<ZHWJ>"))) || !said(prompter).isEmpty();
    }, 120000));
    EXPECT_TRUE(said(prompter).isEmpty()) << said(prompter).join(QLatin1Char('|')).toStdString();
}

// The sample's first lot, the one its roads bid for.
inline const QString kSampleLot = QStringLiteral("B0000000000000000000000000000001");

// The sample's lot ticked, 投标内容 shown and every item 检验数据 lists
// answered (the uploaded proof written in folder), then the check clean.
// One routine for every road that exports the sample or a tender made from
// it, so further items of the sample are answered on all of them.
inline void answerTheSample(OrlindeRun& run, platform::ScriptedPrompter* prompter, const QString& folder)
{
    ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run.tickLot(kSampleLot));
    run.main->actTbnr->trigger();
    ASSERT_NE(run.workbench, nullptr);
    const QString proof = folder + QStringLiteral("/业绩证明.pdf");
    writeProofPdf(proof, QStringLiteral("业绩证明"));
    ASSERT_NO_FATAL_FAILURE(uploadProof(run, prompter, proof));
    // The form last: its 确认修改 brings the progress up to date (the
    // upload alone leaves it behind).
    ASSERT_NO_FATAL_FAILURE(answerLetterForm(run, prompter));
    const QStringList findings = runCheck(run, prompter);
    ASSERT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
}

// A menu of the main window's menu bar opened with a click on its title,
// then the item clicked; false when the menu does not offer it enabled
// (the menu closed again).
inline bool chooseFromMenu(TfrmMain* main, const QString& title, QAction* item)
{
    QMenuBar* bar = main->menuBar();
    QMenu* menu = nullptr;
    for (QAction* top : bar->actions())
        if (top->menu() && top->text() == title) {
            menu = top->menu();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        }
    if (!menu || !waitUntil([menu] { return menu->isVisible(); }))
        return false;
    if (!menu->actions().contains(item) || !item->isVisible() || !item->isEnabled()) {
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

// A scripted prompter installed for the test, and the wait window the forms
// use; both undone at the end.
class PromptScope {
public:
    explicit PromptScope(std::unique_ptr<platform::ScriptedPrompter> p = std::make_unique<platform::ScriptedPrompter>())
    {
        prompter = p.get();
        prompter->defaultAnswer = platform::Prompter::Answer::No;
        platform::Prompter::setInstance(std::move(p));
    }
    ~PromptScope() { platform::Prompter::setInstance(nullptr); }
    platform::ScriptedPrompter* prompter = nullptr;
};

// A road over a private copy of a staged sample tender (samples/<sample>).
class SampleTenderRoad : public ::testing::Test {
protected:
    explicit SampleTenderRoad(QString sample = QStringLiteral("sample.egp")) : m_sample(std::move(sample)) {}
    void SetUp() override
    {
        package = packages.file(m_sample);
        ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/") + m_sample, package));
        QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString m_sample;
    PromptScope scope;
    suite::test::ScratchDir packages;
    QString package;
};

} // namespace orlinderoad
