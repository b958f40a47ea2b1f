// Test-only driver: the node editor's page of one directory, its edits and
// its save.
//
//   editor-run <package> <directory id> [lot id] [--set TAG=TEXT]... [--price SLOT=AMOUNT;CODE]...
//              [--cell SXH:ROW:FIELD=TEXT]... [--confirm] [--out project.xml]
//       opens the package as the program does (every question answered "no"),
//       builds the page, prints it with the chosen page and the messages,
//       sets memo texts (or a choice's index) or form editors by tag, adds
//       a row to the quote table SLOT (from 0) with its currency by code,
//       sets a field of row ROW (from 0; past the end appends) of the row
//       table of group SXH and posts it,
//       saves the directory on --confirm and writes the project text to --out.
//   A project file (*.xml) in place of the package is read as it stands,
//   with its folder as the work folder (or --work DIR).

#include "RunSupport.h"
#include "boq/dm_Unit.h"
#include "content/DirectoryTrees.h"
#include "content/EditorPage.h"
#include "content/editor/FormWidgets.h"
#include "content/editor/TemplateForm.h"
#include "content/rowtables/RowTableEditor.h"
#include "content/rowtables/RowTablePage.h"
#include "model/ProductTables.h"
#include "model/BIDDATA.h"
#include "model/XmlFile.h"

#include <QApplication>

#include <cstdio>

namespace {

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void flushMessages(platform::ScriptedPrompter& prompter)
{
    for (const auto& s : prompter.shown())
        out(QStringLiteral("message: ") + s.text + (s.caption.isEmpty() ? QString() : QStringLiteral(" [") + s.caption + QLatin1Char(']')));
    prompter.clear();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList positional, sets, prices, cells;
    QString outFile, workDir;
    bool confirm = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (args.at(i) == QLatin1String("--set"))
            sets << value, ++i;
        else if (args.at(i) == QLatin1String("--price"))
            prices << value, ++i;
        else if (args.at(i) == QLatin1String("--cell"))
            cells << value, ++i;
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
                             " [--price SLOT=AMOUNT;CODE]... [--cell SXH:ROW:FIELD=TEXT]... [--confirm]"
                             " [--out project.xml] [--work DIR]\n");
        return 2;
    }
    const QString dirId = positional.at(1);
    const QString lotId = positional.value(2);

    opensave::OpenBidState state;
    xmlbind::IXMLNode project;
    try {
        if (positional.at(0).endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            project = model::BIDDATA::LoadPROJECT(positional.at(0));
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

    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompter = *owned;
    platform::Prompter::setInstance(std::move(owned));
    content::EditorHost host;
    model::ProductTables tables;
    TMainDM dm;
    content::TEditorCore core(host, {project, workDir, state.gWorkItem, &dm});
    int rc = 0;
    try {
        model::LoadProductTables(tables, project);
        dm.attach(tables);
        core.page().forms.brandName = content::editor::trademarkNames(tables);
        core.ShowContent(lotId, content::findDirectory(project, dirId));
        std::fputs(core.page().describe(workDir).toUtf8().constData(), stdout);
        std::fputs(core.page().forms.describe().toUtf8().constData(), stdout);
        std::fputs(content::describeRowTables(core.page()).toUtf8().constData(), stdout);
        if (!dm.AgentsOwner.isEmpty())
            for (const QVariantMap& a : dm.Rows(QStringLiteral("DLSMemTable")))
                out(QStringLiteral("agent %1 \"%2\"").arg(a.value("GYSBH").toString(), a.value("PPXHS").toString().trimmed()));
        flushMessages(prompter);
        content::editor::FormPage& forms = core.page().forms;
        for (const QString& s : sets) {
            const int eq = s.indexOf(QLatin1Char('='));
            const int tag = s.left(eq).toInt();
            const QString text = s.mid(eq + 1);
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
            if (slot < 0 || slot >= static_cast<int>(forms.priceTables.size())) {
                out(QStringLiteral("error: no quote table ") + QString::number(slot));
                continue;
            }
            content::editor::dbz_AddGridRowClick(forms, slot + 1000);
            const int row = static_cast<int>(forms.priceTables[slot].rows.size()) - 1;
            core.ContentChanged |= content::editor::setQuoteAmount(forms, slot, row, parts.value(0));
            const auto& list = forms.priceTables[slot].currencies;
            const auto chosen = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.FBZDM == parts.value(1); });
            core.ContentChanged |= content::editor::dbzComboBoxChange(forms, slot, static_cast<int>(chosen - list.begin()));
        }
        for (const QString& c : cells) {
            const int eq = c.indexOf(QLatin1Char('='));
            const QStringList where = c.left(eq).split(QLatin1Char(':'));
            content::TRowTablePage* page = core.page().rowTable(where.value(0).toInt());
            if (!page || where.size() != 3) {
                out(QStringLiteral("error: no row table for ") + c.left(eq));
                continue;
            }
            content::TRowTable& t = page->table();
            const int row = where.at(1).toInt();
            if (!page->mayEdit(row, where.at(2))) {
                out(QStringLiteral("refused: preset cell ") + c.left(eq));
                continue;
            }
            if (row >= t.RecordCount())
                t.Append();
            else
                t.SetRecNo(row);
            t.SetFieldValue(where.at(2), c.mid(eq + 1));
            t.Post();
            core.ContentChanged = true;
        }
        if (!cells.isEmpty())
            std::fputs(content::describeRowTables(core.page()).toUtf8().constData(), stdout);
        if (!prices.isEmpty() || !sets.isEmpty()) {
            std::fputs(forms.describe().toUtf8().constData(), stdout);
            flushMessages(prompter);
        }
        if (confirm) {
            const bool saved = core.SaveWordExecuteEx(dirId, lotId);
            out(QStringLiteral("save: ") + (saved ? QStringLiteral("true") : QStringLiteral("false"))
                + (core.lastSaveComplete() ? QString() : QStringLiteral(" (stopped early)")));
            flushMessages(prompter);
            std::fputs(content::describeRowTables(core.page()).toUtf8().constData(), stdout);
        }
        if (!outFile.isEmpty()) {
            QString error;
            if (!xmlbind::saveXmlNode(project->dom(), outFile, xmlbind::FileForm::readable(), &error)) {
                out(QStringLiteral("error: cannot write ") + outFile + QStringLiteral(": ") + error);
                rc = 1;
            }
        }
    } catch (const std::exception& e) {
        flushMessages(prompter);
        out(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        rc = 1;
    }
    platform::Prompter::setInstance(nullptr);
    if (!state.gWorkDir.isEmpty())
        QDir(state.gWorkDir).removeRecursively();
    return rc;
}
