// Test-only driver: the node editor's page of one directory, its edits and
// its save.
//
//   editor-run <package> <directory id> [lot id] [--set TAG=TEXT]... [--price SLOT=AMOUNT;CODE]...
//              [--cell SXH:ROW:FIELD=TEXT | --row SXH:ROW | --press SXH:CAPTION | --field SXH:NAME=TEXT]...
//              [--confirm] [--out project.xml] [--html-dir DIR]
//       opens the package as the program does (every question answered "no"),
//       builds the page, prints it with the chosen page and the messages,
//       sets memo texts (or a choice's index) or form editors by tag, adds
//       a row to the quote table SLOT (from 0) with its currency by code;
//       then, in the order given: sets a field of row ROW (from 0; past the
//       end appends) of the row table of group SXH and posts it, makes ROW
//       the table's current row, presses a button of the table ("保存",
//       "删除行", "添加行"), or sets the field NAME of the HTML form of group
//       SXH (a radio group: the radio of that value is checked);
//       saves the directory on --confirm and writes the project text to --out.
//   HTML forms load the page header from DIR (default: the staged res/html).
//   A project file (*.xml) in place of the package is read as it stands,
//   with its folder as the work folder (or --work DIR).

#include "RunSupport.h"
#include "boq/dm_Unit.h"
#include "content/DirectoryTrees.h"
#include "content/EditorPage.h"
#include "content/editor/FormWidgets.h"
#include "content/editor/TemplateForm.h"
#include "content/htmlforms/HtmlFormPages.h"
#include "content/htmlforms/HtmlFormView.h"
#include "content/rowtables/RowTableEditor.h"
#include "content/rowtables/RowTablePage.h"
#include "content/rowtables/RowTableWidget.h"
#include "model/ProductTables.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"
#include "model/XmlFile.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>

#include <cstdio>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Prints the messages gathered since the last call and clears them, so each appears once, next to
// the step that raised it.
void flushMessages(platform::ScriptedPrompter& prompter)
{
    for (const auto& s : prompter.shown())
        out(QStringLiteral("message: ") + s.text + (s.caption.isEmpty() ? QString() : QStringLiteral(" [") + s.caption + QLatin1Char(']')));
    prompter.clear();
}

// One edit of the row tables or HTML forms, in the order given.
struct Action {
    // The option is kept as typed, dashes included, and the main loop compares against that form.
    QString option, value;
};

// "SXH:REST" split at the first colon; false when there is none.
bool splitGroup(const QString& value, int& sxh, QString& rest)
{
    // "3:0:NAME=x" gives 3 and "0:NAME=x". Without a colon, or with text before it that is not a
    // number, the result is false, yet both outputs have been written; callers must test the
    // result before using them.
    const int colon = value.indexOf(QLatin1Char(':'));
    bool ok = false;
    sxh = value.left(colon).toInt(&ok);
    rest = value.mid(colon + 1);
    return colon > 0 && ok;
}

// The value the page shows for a field: a radio group's checked value.
QString fieldValue(content::htmlforms::THtmlFormPage& page, const QString& name)
{
    // Looking up a radio group by name gives a single button, which need not be the checked one,
    // so all INPUT elements are searched for the checked button of that name. An unknown field and
    // a group with nothing checked both give an empty string.
    const auto e = page.GetElementByName(name);
    if (!e || e->type != QLatin1String("radio"))
        return e ? e->value : QString();
    for (const auto& r : page.GetElementByName_Ex(QStringLiteral("INPUT")))
        if (r.type == QLatin1String("radio") && r.name == e->name && r.checked)
            return r.value;
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this must come earlier. A value
    // already set by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The HTML forms' browser: its sandbox cannot run as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Sets and prices are gathered apart from the actions. Their order relative to the actions on
    // the command line is lost: all sets run first, then all prices, then the actions as given.
    QStringList positional, sets, prices;
    std::vector<Action> actions;
    QString outFile, workDir;
    // SUITE_STAGE_DIR replaces the folder fixed at build time, and --html-dir replaces both.
    QString htmlDir = qEnvironmentVariableIsEmpty("SUITE_STAGE_DIR")
                          ? QStringLiteral(EDITOR_RUN_STAGE_DIR "/res/html")
                          : qEnvironmentVariable("SUITE_STAGE_DIR") + QStringLiteral("/res/html");
    bool confirm = false;
    for (int i = 1; i < args.size(); ++i) {
        // An option at the very end gets an empty value. Each branch that uses the value also
        // steps i past it, otherwise the value would be read again as a positional argument.
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (args.at(i) == QLatin1String("--set"))
            sets << value, ++i;
        else if (args.at(i) == QLatin1String("--price"))
            prices << value, ++i;
        else if (args.at(i) == QLatin1String("--cell") || args.at(i) == QLatin1String("--row")
                 || args.at(i) == QLatin1String("--press") || args.at(i) == QLatin1String("--field"))
            actions.push_back({args.at(i), value}), ++i;
        else if (args.at(i) == QLatin1String("--html-dir"))
            htmlDir = value, ++i;
        else if (args.at(i) == QLatin1String("--out"))
            outFile = value, ++i;
        else if (args.at(i) == QLatin1String("--work"))
            workDir = value, ++i;
        else if (args.at(i) == QLatin1String("--confirm"))
            confirm = true;
        else
            positional << args.at(i);
    }
    if (positional.size() < 2) {
        std::fprintf(stderr, "usage: editor-run <package|project.xml> <directory id> [lot id] [--set TAG=TEXT]..."
                             " [--price SLOT=AMOUNT;CODE]... [--cell SXH:ROW:FIELD=TEXT | --row SXH:ROW"
                             " | --press SXH:CAPTION | --field SXH:NAME=TEXT]... [--confirm]"
                             " [--out project.xml] [--work DIR] [--html-dir DIR]\n");
        return 2;
    }
    const QString dirId = positional.at(1);
    // Empty when no lot id is given.
    const QString lotId = positional.value(2);

    opensave::OpenBidState state;
    xmlbind::IXMLNode project;
    try {
        if (positional.at(0).endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            project = model::BIDDATA::LoadPROJECT(positional.at(0));
            // An explicit --work wins here. For a package the work folder comes from the opened
            // state instead, and --work has no effect.
            if (workDir.isEmpty())
                workDir = QFileInfo(positional.at(0)).absolutePath();
        } else {
            if (!contentrun::openPackage(positional.at(0), QString(), state)) {
                out(QStringLiteral("error: the package did not open"));
                return 1;
            }
            project = state.gProject;
            workDir = state.gWorkDir;
        }
    } catch (const std::exception& e) {
        out(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return 1;
    }

    // The prompter is handed over to Prompter, which owns it from here on; the reference stays
    // usable until setInstance(nullptr) near the end.
    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompter = *owned;
    platform::Prompter::setInstance(std::move(owned));
    content::EditorHost host;
    model::ProductTables tables;
    TMainDM dm;
    // The core is given the address of dm, so dm is declared first and outlives it. The tables are
    // attached to dm only later, before the page is built.
    content::TEditorCore core(host, {project, workDir, state.gWorkItem, &dm});
    content::htmlforms::FormHooks hooks;
    // Form messages go to the installed prompter, so flushMessages prints them among the others.
    hooks.message = [](const QString& text) { platform::Prompter::instance().message(text, QStringLiteral("提示")); };
    // Both lambdas hold references and read at the time of the call: the first returns the folder
    // of the page header, the second looks up ZBJGBZ in the project and is true for 2 or 3. Text
    // that is not a number becomes 0 and gives false.
    content::htmlforms::THtmlFormPages htmlForms(
        [&] { return htmlDir; },
        [&] {
            const int zbjgbz = xmlbind::childText(project, "ZBJGBZ").toInt();
            return zbjgbz == 2 || zbjgbz == 3;
        },
        std::move(hooks));
    core.context().htmlForms = &htmlForms;
    // The row tables' grids with their buttons, made when first pressed.
    std::map<int, std::unique_ptr<QWidget>> grids;
    // Returns null if the group has no row table. Otherwise the widget is built once and kept, so
    // later actions on the same group work on the same grid. Its callback marks the content as
    // changed, as the direct edits below do themselves.
    const auto grid = [&](int sxh) -> QWidget* {
        content::TRowTablePage* page = core.page().rowTable(sxh);
        if (!page)
            return nullptr;
        std::unique_ptr<QWidget>& w = grids[sxh];
        if (!w)
            w.reset(content::RowTableWidget(*page, nullptr, [&core] { core.ContentChanged = true; }));
        return w.get();
    };
    // Becomes 1 only for an exception or a failed write of the project. A mistyped field, button
    // or slot prints an error line and the run goes on with exit code 0, so callers have to read
    // the output.
    int rc = 0;
    try {
        // Tables are loaded, attached to dm and used for the brand names before ShowContent builds
        // the page.
        model::LoadProductTables(tables, project);
        dm.attach(tables);
        core.page().forms.brandName = content::editor::trademarkNames(tables);
        core.ShowContent(lotId, content::findDirectory(project, dirId));
        // The state before any edit, for comparison with what is printed again after the edits.
        std::fputs(core.page().describe(workDir).toUtf8().constData(), stdout);
        std::fputs(core.page().forms.describe().toUtf8().constData(), stdout);
        std::fputs(content::describeRowTables(core.page()).toUtf8().constData(), stdout);
        if (!dm.AgentsOwner.isEmpty())
            for (const QVariantMap& a : dm.Rows(QStringLiteral("DLSMemTable")))
                out(QStringLiteral("agent %1 \"%2\"").arg(a.value("GYSBH").toString(), a.value("PPXHS").toString().trimmed()));
        flushMessages(prompter);
        content::editor::FormPage& forms = core.page().forms;
        for (const QString& s : sets) {
            // Only the first equals sign separates, so the text may contain more of them.
            const int eq = s.indexOf(QLatin1Char('='));
            const int tag = s.left(eq).toInt();
            const QString text = s.mid(eq + 1);
            // A form editor with this tag comes first. Otherwise a multiple of 100 below 10000
            // whose group exists sets that group's choice: 300=1 picks index 1 in group 3. Any
            // other tag is an item's text, so 301=abc goes to setItemText with 301.
            const content::PageGroup* g = core.page().group(tag / 100);
            if (forms.element(tag))
                core.ContentChanged |= content::editor::setEditorText(forms, tag, text);
            else if (g && tag % 100 == 0 && tag < 10000)
                core.setChoice(tag / 100, text.toInt());
            else
                core.setItemText(tag, text);
        }
        for (const QString& p : prices) {
            const int eq = p.indexOf(QLatin1Char('='));
            const int slot = p.left(eq).toInt();
            const QStringList parts = p.mid(eq + 1).split(QLatin1Char(';'));
            // Checked before the slot is used as an index; a slot that is not in the list is
            // reported and the next price is tried.
            if (slot < 0 || slot >= static_cast<int>(forms.priceTables.size())) {
                out(QStringLiteral("error: no quote table ") + QString::number(slot));
                continue;
            }
            // The click handler expects the slot plus 1000, so slot 2 is passed as 1002, while the
            // calls after it take the plain slot.
            content::editor::dbz_AddGridRowClick(forms, slot + 1000);
            // The new row is the last one, which is why the row must be added before its index is
            // taken.
            const int row = static_cast<int>(forms.priceTables[slot].rows.size()) - 1;
            core.ContentChanged |= content::editor::setQuoteAmount(forms, slot, row, parts.value(0));
            const auto& list = forms.priceTables[slot].currencies;
            // The currency is given by its FBZDM code but set by its position in the list: a code
            // found in the third entry passes 2.
            const auto chosen = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.FBZDM == parts.value(1); });
            core.ContentChanged |= content::editor::dbzComboBoxChange(forms, slot, static_cast<int>(chosen - list.begin()));
        }
        // Set as soon as an action finds its row table, even if the edit is then refused; it
        // decides whether the tables are printed again.
        bool tablesEdited = false;
        for (const Action& a : actions) {
            int sxh = 0;
            QString rest;
            const bool grouped = splitGroup(a.value, sxh, rest);
            // Handled before the row table lookup, since the group number here belongs to an HTML
            // form and need not have a row table.
            if (a.option == QLatin1String("--field")) {
                content::htmlforms::THtmlFormPage* page = grouped ? htmlForms.page(sxh) : nullptr;
                const int eq = rest.indexOf(QLatin1Char('='));
                const QString name = rest.left(eq);
                // The name must not be empty, hence eq > 0. A bad group, an unknown form and an
                // unknown field all end in the same error line.
                const auto e = page && eq > 0 ? page->GetElementByName(name) : std::nullopt;
                if (!e) {
                    out(QStringLiteral("error: no form field ") + a.value.left(a.value.indexOf(QLatin1Char('='))));
                    continue;
                }
                const QString text = rest.mid(eq + 1);
                if (e->type == QLatin1String("radio")) {
                    // Every button of the group is set, not only the matching one, so the old
                    // choice is cleared. A value that no button has leaves the whole group
                    // unchecked, and the line printed below then shows an empty value.
                    for (const auto& r : page->GetElementByName_Ex(QStringLiteral("INPUT")))
                        if (r.type == QLatin1String("radio") && r.name == e->name)
                            page->setElementChecked(r, r.value == text);
                } else {
                    page->setElementValue(*e, text);
                }
                // Prints what the page now holds, read back from it rather than repeated from the
                // command line.
                out(QStringLiteral("field %1:%2 = %3").arg(QString::number(sxh), name, fieldValue(*page, name)));
                core.ContentChanged = true;
                continue;
            }
            content::TRowTablePage* page = grouped ? core.page().rowTable(sxh) : nullptr;
            if (!page) {
                out(QStringLiteral("error: no row table for ") + a.value.left(a.value.indexOf(QLatin1Char('='))));
                continue;
            }
            content::TRowTable& t = page->table();
            tablesEdited = true;
            if (a.option == QLatin1String("--press")) {
                // Buttons are found by their visible caption; if two share it, the last one found
                // is pressed.
                QPushButton* button = nullptr;
                for (QPushButton* b : grid(sxh)->findChildren<QPushButton*>())
                    if (b->text() == rest)
                        button = b;
                if (!button) {
                    out(QStringLiteral("error: no button ") + a.value);
                    continue;
                }
                // Clicking the real button runs what is connected to it before click returns, so
                // the counts printed next already show the effect.
                button->click();
                out(QStringLiteral("pressed %1: rows %2 current %3").arg(a.value, QString::number(t.RecordCount()), QString::number(t.RecNo())));
                flushMessages(prompter);
                continue;
            }
            if (a.option == QLatin1String("--row")) {
                // The row is chosen through the grid's view, the way a user would select it, so
                // that the grid and a later --press agree on the current row.
                auto* view = grid(sxh)->findChild<QTableView*>();
                view->setCurrentIndex(t.index(rest.toInt(), 0));
                continue;
            }
            const int eq = a.value.indexOf(QLatin1Char('='));
            // The part before the equals sign must split into exactly three pieces, as in
            // 4:0:NAME; anything else is reported and skipped.
            const QStringList where = a.value.left(eq).split(QLatin1Char(':'));
            if (where.size() != 3) {
                out(QStringLiteral("error: no row table for ") + a.value.left(eq));
                continue;
            }
            const int row = where.at(1).toInt();
            // Asked before the table is touched, so a refused edit neither adds a row nor moves
            // the current one.
            if (!page->mayEdit(row, where.at(2))) {
                out(QStringLiteral("refused: preset cell ") + a.value.left(eq));
                continue;
            }
            // However far past the end the number is, one row is added: with 2 rows, row 7 becomes
            // the third row. The value below goes to the current row, so this step has to come
            // before it.
            if (row >= t.RecordCount())
                t.Append();
            else
                t.SetRecNo(row);
            t.SetFieldValue(where.at(2), a.value.mid(eq + 1));
            t.Post();
            core.ContentChanged = true;
        }
        if (tablesEdited)
            std::fputs(content::describeRowTables(core.page()).toUtf8().constData(), stdout);
        if (!prices.isEmpty() || !sets.isEmpty()) {
            std::fputs(forms.describe().toUtf8().constData(), stdout);
            flushMessages(prompter);
        }
        if (confirm) {
            // The directory comes first here, while ShowContent takes the lot first. The return
            // value and lastSaveComplete are separate answers and both are printed. The tables are
            // then printed again to show them as they are after the save.
            const bool saved = core.SaveWordExecuteEx(dirId, lotId);
            out(QStringLiteral("save: ") + (saved ? QStringLiteral("true") : QStringLiteral("false"))
                + (core.lastSaveComplete() ? QString() : QStringLiteral(" (stopped early)")));
            flushMessages(prompter);
            std::fputs(content::describeRowTables(core.page()).toUtf8().constData(), stdout);
        }
        // Independent of --confirm: without it, the project is written without the directory's
        // save having run. A failed write only sets the exit code, so the cleanup below still
        // takes place.
        if (!outFile.isEmpty()) {
            QString error;
            if (!xmlbind::saveXmlNode(project->dom(), outFile, xmlbind::FileForm::readable(), &error)) {
                out(QStringLiteral("error: cannot write ") + outFile + QStringLiteral(": ") + error);
                rc = 1;
            }
        }
    } catch (const std::exception& e) {
        // Messages raised before the exception are printed first, which keeps the output in the
        // order things happened.
        flushMessages(prompter);
        out(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        rc = 1;
    }
    // Ends the life of the scripted prompter, so the reference to it must not be used after this.
    platform::Prompter::setInstance(nullptr);
    // Tests the opened package's own folder, not workDir, so a folder named by --work or the one
    // holding a project file is not deleted.
    if (!state.gWorkDir.isEmpty())
        QDir(state.gWorkDir).removeRecursively();
    return rc;
}
