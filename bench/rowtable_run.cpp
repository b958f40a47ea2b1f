// Driver of bench/bench_rowtable.
//   rowtable-run <project.xml> <directory id> <lot id> <out.xml> [--work DIR]
// loads the project file and its product tables, then, timed: shows the
// directory on the workbench's form page (offscreen, the page's events run),
// saves the directory and writes the project document to out.xml. Prints
// "setup: ..." (ms from main: the application, the load, the form made and
// shown), "steps: ...", "timed: <ms>" and the table's row count.
#include "boq/dm_Unit.h"
#include "content/ContentEditor.h"
#include "content/formTbnr.h"
#include "content/rowtables/RowTablePage.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "model/XmlFile.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

// Exit codes are 2 for too few arguments, 1 when an exception is caught or the save or the write
// fails, and 0 otherwise. The prompter goes in before the project loads and comes out after the
// try block, so what the run creates inside that block is destroyed while it is still installed.
int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: rowtable-run <project.xml> <directory id> <lot id> <out.xml> [--work DIR]\n");
        return 2;
    }
    const QString dirId = args.at(2), lotId = args.at(3), outFile = args.at(4);
    QString work = QFileInfo(args.at(1)).absolutePath();
    // The bound i + 1 < size leaves a trailing --work without a value ignored; when the option is
    // repeated, the last one counts.
    for (int i = 5; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--work"))
            work = args.at(++i);

    // The reference is taken before the move because owned is empty afterwards; it is still needed
    // to print the collected messages.
    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompter = *owned;
    platform::Prompter::setInstance(std::move(owned));
    int rc = 0;
    try {
        const qint64 appMade = sinceMain.elapsed();
        opensave::OpenBidState bid;
        bid.gProject = model::BIDDATA::LoadPROJECT(args.at(1));
        bid.gWorkDir = work;
        model::ProductTables tables;
        model::LoadProductTables(tables, bid.gProject);
        const qint64 loaded = sinceMain.elapsed();
        // Locals are destroyed in reverse order, so the form goes before dm, tables and bid, which
        // it was handed by address or through dm. Keep the declarations in this order.
        TMainDM dm;
        dm.attach(tables);
        TfrmContent form;
        form.setMainDM(&dm);
        form.attach(&bid, QString(), nullptr, nullptr);
        form.resize(1200, 800);
        form.show();
        // Handles the events queued by show() now, so that their cost falls into the setup figure
        // and not into the timed steps.
        QCoreApplication::processEvents();
        const qint64 formShown = sinceMain.elapsed();
        std::printf("setup: application %lld, load %lld, form %lld\n", static_cast<long long>(appMade),
                    static_cast<long long>(loaded - appMade), static_cast<long long>(formShown - loaded));

        // The clock is never restarted, so each reading is cumulative and a step is the difference
        // of two. Readings of 40, 55, 75 and 90 print build 40, show 15, save 20, write 15 and
        // timed 90.
        QElapsedTimer clock;
        clock.start();
        form.editor().ShowContent(lotId, content::findDirectory(bid.gProject, dirId));
        const qint64 built = clock.elapsed();
        QCoreApplication::processEvents();   // the page switch and its layout
        const qint64 shown = clock.elapsed();
        const bool saved = form.editor().SaveWordExecuteEx(dirId, lotId);
        const qint64 saveDone = clock.elapsed();
        QString error;
        // Runs even when the save returned false, so the write step is measured either way.
        const bool written = xmlbind::saveXmlNode(bid.gProject->dom(), outFile, xmlbind::FileForm::readable(), &error);
        const qint64 ms = clock.elapsed();
        std::printf("steps: build %lld, show %lld, save %lld, write %lld\n", static_cast<long long>(built),
                    static_cast<long long>(shown - built), static_cast<long long>(saveDone - shown),
                    static_cast<long long>(ms - saveDone));

        // Counted after the last clock reading, so it does not add to the timing. The count stays
        // 0 if the editor is not a TContentEditor.
        int rows = 0;
        if (auto* editor = dynamic_cast<TContentEditor*>(&form.editor()))
            for (const auto& t : editor->core().page().rowTables)
                rows += t->table().RecordCount();
        std::printf("timed: %lld\nrows: %d\nsaved: %s\n", static_cast<long long>(ms), rows, saved ? "true" : "false");
        for (const QString& m : prompter.messages())
            std::printf("message: %s\n", qPrintable(m));
        if (!saved || !written) {
            std::fprintf(stderr, "error: %s\n", saved ? qPrintable(error) : "the directory was not saved");
            rc = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        rc = 1;
    }
    platform::Prompter::setInstance(nullptr);
    return rc;
}
