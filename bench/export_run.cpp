// Driver of bench/bench_export: writes a generated bid's work folder, or
// runs the plain export of one (the export page's run without encryption:
// printable copies, digests, manifest, packing, content copies,
// verification) into a folder.
//
//   export-run generate WORK PART_MB FILES
//   export-run export WORK OUT

#include "export/EncryptAndExport.h"
#include "export/ExportBid.h"
#include "export/ExportState.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Creates the target's folder first, since opening a QFile does not, so callers can name files in
// folders that do not exist yet. An old file is truncated, and the result is true only if write
// takes the full byte count.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An incompressible file of mb megabytes.
bool writeRandom(const QString& path, qint64 mb)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Left uninitialised because the fill below overwrites all of it: 1,048,576 bytes are 262,144
    // whole 32-bit words, with no tail left over.
    QByteArray block(1 << 20, Qt::Uninitialized);
    QByteArray head("%PDF-1.4\n");
    for (qint64 i = 0; i < mb; ++i) {
        // Refilled for every megabyte, so that no block repeats an earlier one and packing cannot
        // shrink the file by finding repeats.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        // Only the first block gets the PDF signature. It replaces as many bytes as it has, so the
        // block keeps its size and the file stays exactly mb megabytes.
        if (i == 0)
            block.replace(0, head.size(), head);
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

// Writes the files first and collects their entries on the way, so the manifest, saved last, names
// only files that were written. The result is used as the process exit code: 0 when all was
// written, 1 at the first failed write.
int generate(const QString& work, int partMb, int files)
{
    // Also creates WORK itself, which writeRandom needs because it makes no folders.
    QDir().mkpath(work + "/resources/tb");
    const QString project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>ZB-BENCH</ID><ZBBH>ZB-BENCH-01</ZBBH>"
        "<XMMC>基准项目</XMMC><GYSBH>GYS0001</GYSBH><GYSMC>基准供应商</GYSMC><BMGYSXH>1</BMGYSXH>"
        "<HASKEY>0</HASKEY><PSLB>1</PSLB><FBKB>1</FBKB><SFQZ>0</SFQZ><PACKAGES><PACKAGE><ID>L1</ID>"
        "<BMC>第一标段</BMC><SFXY>1</SFXY></PACKAGE></PACKAGES><DIRECTORIES/></PROJECT>";
    // The ids ZB-BENCH and GYS0001 stand in both XML files and again in the verify values of
    // exportBid. Change them together.
    if (!writeBytes(work + "/zbxm.xml", project.toUtf8())
        || !writeBytes(work + "/TBWorkList.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TBWORK><WORKITEM><SXH>1</SXH></WORKITEM>"
                       "<XMBH>ZB-BENCH</XMBH><GYSBH>GYS0001</GYSBH></TBWORK>"))
        return 1;
    QString manifest = "<ANNEX><FILE WJM=\"zbxm.xml\" NRMC=\"招标数据\" WJLB=\"1\"/>";
    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("L1_FBKB_%1.pdf").arg(k);
        if (!writeRandom(work + "/" + name, partMb))
            return 1;
        // The category follows the part number: parts 0, 1 and 2 get WJLB 55, 56 and 57.
        manifest += QStringLiteral("<FILE WJM=\"%1\" NRMC=\"part\" WJLB=\"%2\" BXH=\"L1\"/>").arg(name).arg(55 + k);
    }
    QByteArray text(8000, 'x');
    for (int i = 0; i < files; ++i) {
        // The number is padded to four digits and the extension alternates: 6 gives c0006.jpg, 7
        // gives c0007.docx.
        const QString name = QStringLiteral("resources/tb/c%1.%2").arg(i, 4, 10, QLatin1Char('0'))
                                 .arg(i % 2 ? "docx" : "jpg");
        // Stamps the index over the first eight bytes, so each file has its own content and digest
        // while the length stays 8000. Index 12 writes 00000012.
        text.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
        if (!writeBytes(work + "/" + name, text))
            return 1;
        manifest += QStringLiteral("<FILE WJM=\"%1\" NRMC=\"内容%2\" WJLB=\"2\"/>").arg(name).arg(i);
    }
    manifest += "</ANNEX>";
    return writeBytes(work + "/filelist.xml", ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + manifest).toUtf8())
               ? 0
               : 1;
}

// Fills by hand the state the export works on. The bid and the context hold addresses of locals
// here, so those must stay alive until EncryptAndExportBid returns.
int exportBid(const QString& work, const QString& out)
{
    platform::ScriptedPrompter prompter;
    // Queued before the run, as the scripted answer to the question for the output folder.
    prompter.queuePath(out);
    bool changed = false, locked = false, open = true, yes = true;
    QString certcode;
    exportpack::ExportState state;
    exportpack::ExportBid bid;
    bid.workDir = work;
    // The parent of WORK: /tmp/b gives /tmp. With a trailing slash QFileInfo would return the work
    // folder itself, so pass WORK without one.
    bid.workRoot = QFileInfo(work).absolutePath();
    bid.projectXmlFile = work + "/zbxm.xml";
    bid.fileListXml = work + "/filelist.xml";
    bid.workListFile = work + "/TBWorkList.xml";
    bid.fileList = model::Annex::LoadANNEX(bid.fileListXml);
    bid.project = model::BIDDATA::LoadPROJECT(bid.projectXmlFile);
    bid.contentChanged = &changed;
    bid.locked = &locked;
    bid.tenderOpen = &open;
    // All three flags point at the same variable, so a change through one would show in the
    // others.
    bid.hasNonPricePart = bid.hasPricePart = bid.hasAnonymousPart = &yes;
    bid.certcode = &certcode;
    bid.encCertKind = &state.EncCertKind;
    exportpack::ExportRunContext c;
    c.bid = &bid;
    c.state = &state;
    c.prompter = &prompter;
    c.hooks.log = [](const QString&) {};
    c.hooks.verify = {"ZB-BENCH", "GYS0001", "", "", {}};
    const exportpack::ExportRunResult r = exportpack::EncryptAndExportBid(c);
    if (!r.exported) {
        // There is no window to show them, so the messages gathered during a failed run go to
        // stderr.
        for (const QString& m : prompter.messages())
            std::fprintf(stderr, "%s\n", qPrintable(m));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // The counts include the program name, so generate with its three values makes five. Anything
    // that fits neither form ends in exit code 2, apart from the 1 of a failed run.
    if (a.size() == 5 && a[1] == "generate")
        return generate(a[2], a[3].toInt(), a[4].toInt());
    if (a.size() == 4 && a[1] == "export")
        return exportBid(a[2], a[3]);
    std::fprintf(stderr, "usage: export-run generate WORK PART_MB FILES | export WORK OUT\n");
    return 2;
}
