// costdump for a zip interface file (.YDBX): the works tree with its
// numbers, then per unit-work file the position codes of the bill table and
// of the unit-price measures, and the summary rows the import would take.

#include "CostDump.h"

#include "cost/model/InterfaceFile.h"
#include "cost/model/UnitWorkRules.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

using namespace cost::interfacefile;
namespace uw = cost::unitwork;

namespace {

// Prints one unit-work file in three parts: bill table, unit-price measures, summary. One walker
// serves the first two, so their lines look alike. Load errors are not caught here but pass to the
// caller.
void dumpUnit(const QString& file, QTextStream& out)
{
    const uw::IXMLUnitWorks unit = uw::LoadUnitWorks(file);
    const uw::PositionWalker walker{
        [&](const uw::IXMLDivisionalWorks& d, const QString& code) { out << "  " << code << ' ' << d->Code() << ' ' << d->Name() << '\n'; },
        [&](const uw::IXMLListProjects& i, const QString& code) { out << "  " << code << ' ' << i->Code() << ' ' << i->Name() << '\n'; },
        [&](const uw::IXMLNorm& n, const QString& code) {
            out << "  " << code << ' ' << n->Code() << ' ' << n->Name() << '\n';
            return true;
        }};
    out << " bill table\n";
    uw::walkBillTable(unit->BillTable(), walker);
    out << " unit-price measures\n";
    uw::walkByPrice(unit->PreliminariesTable()->PreliminariesByPrice(), walker);
    out << " summary\n";
    for (const uw::SummaryRow& r : uw::readSummary(unit->Summary()))
        out << "  " << r.sequence << ' ' << r.kind->code << ' ' << r.kind->marker << ' ' << r.kind->category << ' '
            << r.kind->number << ' ' << r.name << ' ' << r.total << '\n';
}

} // namespace

int dumpInterfaceFile(const QString& path, QTextStream& out)
{
    // The files are unpacked here and read until the last unit is printed, so the folder has to
    // live for the whole function. It is removed on every return.
    QTemporaryDir temp;
    const Extraction x = extractInterfaceFile(path, temp.path());
    // Tested ahead of the general failure so that this case prints its own text and not the zip
    // message.
    if (x.status == ExtractStatus::MissingProjects) {
        out << kMissingProjectsText << '\n';
        return 1;
    }
    if (!x.ok()) {
        out << "cannot extract: " << x.zip.message << '\n';
        return 1;
    }
    try {
        const auto project = cost::ConstructionProject::LoadConstructionProject(QDir(x.folder).filePath(QString::fromLatin1(kProjectsFile)));
        // The walk only gathers the file names; the units are dumped afterwards, so the whole tree
        // is printed before the first unit's details.
        QList<QString> files;
        const QString refusal = walkWorksTree(project->Projectfee(), {
            [&](int i, const IXMLSectionalWorks& item) { out << "single " << i << ' ' << item->Name() << '\n'; },
            [&](int i, int k, const IXMLUnitWorks& ref) {
                out << "unit " << k << " of " << i << ' ' << ref->RelFileName() << '\n';
                files << ref->RelFileName();
            }, {}});
        // A refusal does not end the dump. Units gathered up to then are still printed, and the
        // exit code becomes 1 at the end.
        if (!refusal.isEmpty())
            out << refusal << '\n';
        // Numbers here run from 1 through the gathered list: the third file is unit 3, whichever
        // single project it belongs to.
        for (int k = 0; k < files.size(); ++k) {
            out << "unit " << (k + 1) << ' ' << files[k] << '\n';
            dumpUnit(unitWorkPathOrThrow(x.folder, files[k]), out);
        }
        return refusal.isEmpty() ? 0 : 1;
    } catch (const xmlbind::XmlError& e) {
        // Goes to the same stream as the dump, after whatever was already printed.
        out << "error: " << e.message() << '\n';
        return 1;
    }
}

namespace {

// Fits the function to the family's signature. The error stream stays unnamed because failures are
// written to the normal output.
int dumpInterface(const QString& file, QTextStream& out, QTextStream&)
{
    return dumpInterfaceFile(file, out);
}

const bool registered = costdump::registerFamily({"zip interface file", {"ydbx"}, &dumpInterface});

} // namespace
