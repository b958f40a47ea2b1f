// Test-only driver: the navigator's trees and the content list of a tender.
//
//   content-run open <package> [--lots all|first|none] [--work-root DIR]
//       opens the package as the program does (every question answered
//       "no"), chooses the lots, and prints both trees and the list's rows.
//   content-run project <project.xml> [--work DIR] [--lots ...] [--repeat N] [--quiet]
//       the same over a project file; --quiet prints only the time of the
//       builds (both trees and the list, N times).

#include "content/ContentList.h"
#include "content/checks/BidCheck.h"
#include "content/DirectoryTrees.h"
#include "RunSupport.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/ProgramPaths.h"
#include "bid/TenderOpen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void printTree(QTreeWidget& tv)
{
    for (QTreeWidgetItem* n : content::treeNodes(&tv)) {
        int depth = 0;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
            ++depth;
        out(QString(depth * 2, QLatin1Char(' ')) + n->text(0));
    }
}

void chooseLots(const xmlbind::IXMLNode& project, const QString& lots)
{
    bool first = true;
    for (const xmlbind::IXMLNode& p : content::projectPackages(project)) {
        const bool chosen = lots == QLatin1String("all") || (lots == QLatin1String("first") && first);
        p->setString(xmlbind::ItemForm::TextChild, "SFXY", chosen ? QStringLiteral("1") : QStringLiteral("0"));
        first = false;
    }
}

// Builds both trees and the list; the list's rows.
QString build(const xmlbind::IXMLNode& project, const QString& workDir, QTreeWidget& tv1, QTreeWidget& tv2,
              content::TDirectoryTrees& trees)
{
    trees.getDirectoriesTreeF(&tv1, project);
    trees.getDirectoriesTreeB(&tv2, project);
    content::TContentList list({workDir,
                                [&](const QString& dirId, const QString& bid) {
                                    return content::checks::tbhwzxJY(project, workDir, dirId, bid);
                                },
                                [](const QString& text) { out(QStringLiteral("message: ") + text); }});
    QTreeWidget& shown = content::projectPackages(project).size() == 1 ? tv2 : tv1;
    list.HtmlAllNode(shown.topLevelItem(0));
    return list.rows();
}

} // namespace

int main(int argc, char** argv)
{
    // The trees are widgets that are never drawn: the minimal platform
    // starts no font database (offscreen loads every font at its end).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args.at(1) != QLatin1String("open") && args.at(1) != QLatin1String("project"))) {
        std::fprintf(stderr, "usage: content-run open <package> [--lots all|first|none] [--work-root DIR]\n"
                             "       content-run project <project.xml> [--work DIR] [--lots all|first|none]"
                             " [--repeat N] [--quiet]\n");
        return 2;
    }
    QString lots = QStringLiteral("all"), workDir, workRoot;
    int repeat = 1;
    bool quiet = false;
    for (int i = 3; i < args.size(); ++i) {
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (args.at(i) == QLatin1String("--quiet"))
            quiet = true;
        else if (args.at(i) == QLatin1String("--lots"))
            lots = value, ++i;
        else if (args.at(i) == QLatin1String("--work"))
            workDir = value, ++i;
        else if (args.at(i) == QLatin1String("--work-root"))
            workRoot = value, ++i;
        else if (args.at(i) == QLatin1String("--repeat"))
            repeat = qMax(1, value.toInt()), ++i;
    }

    xmlbind::IXMLNode project;
    opensave::OpenBidState state;
    try {
        if (args.at(1) == QLatin1String("open")) {
            if (!contentrun::openPackage(args.at(2), workRoot, state)) {
                out(QStringLiteral("error: the package did not open"));
                return 1;
            }
            project = state.gProject;
            workDir = state.gWorkDir;
        } else {
            project = model::BIDDATA::LoadPROJECT(args.at(2));
        }
    } catch (const std::exception& e) {
        out(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    chooseLots(project, lots);

    QTreeWidget tv1, tv2;
    tv1.setObjectName(QStringLiteral("tv1"));
    tv2.setObjectName(QStringLiteral("tv2"));
    content::TDirectoryTrees trees;
    QElapsedTimer timer;
    timer.start();
    QString rows;
    for (int i = 0; i < repeat; ++i)
        rows = build(project, workDir, tv1, tv2, trees);
    const qint64 ms = timer.elapsed();
    if (quiet) {
        // Nothing is left to write: the trees and the document are not taken
        // apart node by node before the process ends.
        out(QStringLiteral("build-ms: ") + QString::number(ms));
        std::fflush(stdout);
        std::_Exit(0);
    }
    out(QStringLiteral("tv1:"));
    printTree(tv1);
    out(QStringLiteral("tv2:"));
    printTree(tv2);
    out(QStringLiteral("list:"));
    std::fputs(rows.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    if (!state.gWorkDir.isEmpty())
        QDir(state.gWorkDir).removeRecursively();
    return 0;
}
