/*
 * Builds a two-lot bid on disk, opens it as model state, and supplies the hooks an export run
 * calls in place of the windows. The Bid constructor writes the work folder first and then loads
 * the project and manifest from it; generate adds part PDFs for tests that need them, and run ties
 * bid, PDFs, prompter and hooks together. During a run the hooks log into calls, while encryption
 * and sealing go on to the real routines. Afterwards tree and shown give the files made and the
 * prompts shown, in a form tests compare directly.
 */
#include "tests/exportlayouts/LayoutFixture.h"

#include "common/ClientHelpers.h"
#include "export/EncPackUnit.h"
#include "export/seal/PdfSeal.h"
#include "model/AnnexRules.h"
#include "model/BIDDATA.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace suite::test;

namespace layouttest {

// The call is logged before encFails is looked at, so a test that forces a failure still sees the
// attempt in calls. Otherwise the real component encrypts the file, and its ErrCode, not a return
// value, decides the result.
bool TestHooks::encPack(const QString& fname, const QString& encfname, const QString& bakdir, const QString& Abid,
                        const QString& ADuanID, const QString& Adbdclx)
{
    calls << QString("encPack:%1|%2|%3").arg(Abid, ADuanID, Adbdclx);
    if (encFails)
        return false;
    enctest::registerToken(enctest::pki()->tokenFolder);
    encpack::TEncPack pack;
    platform::ScriptedPrompter prompter;
    pack.prompter = &prompter;
    // The component as the tender fills it: its key-user set, SFQM "0".
    enctest::RunSetup s;
    s.sfqm = QStringLiteral("0");
    // The kind is read at call time through the pointer to the open bid, so a change a test makes
    // after construction still counts; with no bid set it falls back to 0.
    s.supplierKeyKind = openBid ? openBid->SupplierKeyKind : 0;
    enctest::fillPack(pack, workDir, s);
    pack.EncFile(fname, encfname, 7, bakdir);
    return pack.ErrCode == 0;
}

// Returns the sealing routine's own code unchanged, so callers see its real results. The call is
// logged as current/total, for example "seal:2/3".
int TestHooks::seal(const QString& in, const QString& out, int total, int current)
{
    calls << QString("seal:%1/%2").arg(current).arg(total);
    // The sealing routine over a stand-in seal tool (USB key, general
    // authority: the third tool), which seals by appending bytes and writes
    // the MD5 of the saved PDF into the seal result file; a copy of that file
    // stays beside the output, since the routine's run folder goes.
    const QString toolDir = workDir + "/SealTool/";
    // The script is written once per component folder; later calls for the same bid reuse it.
    if (!QFileInfo::exists(toolDir + "gossamy")) {
        QDir().mkpath(toolDir);
        // The script copies argument 1 to argument 2, appends a "% sealed" line ending in argument
        // 7, and only then takes the MD5, so the digest covers the appended bytes. md5sum prints
        // the 32 hex digits before the file name, and cut keeps just those. The && chain ends at
        // the first step that fails, so no result file is written after a failed copy.
        writeFile(toolDir + "gossamy",
                  "#!/bin/sh\ncp \"$1\" \"$2\" && printf '\\n%% sealed %s\\n' \"$7\" >> \"$2\" &&"
                  " md5sum \"$2\" | cut -c1-32 > \"$3\" && cp \"$3\" \"$2.result\"\n");
        // A script needs the execute bit before it can be started as a program.
        QFile::setPermissions(toolDir + "gossamy", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    exportseal::TSealContext c;
    c.SealCertKind = 0;
    c.SupplierKeyKind = 0;
    c.sealToolDir = toolDir;
    c.tempDir = workDir + "/seal-runs";
    QDir().mkpath(c.tempDir);
    // The part PDFs made by generate are only a header and filler with no page tree, so the page
    // count is given as a fixed 1 instead of being read from the file.
    c.GetPdfCountByFile = [](const QString&) { return 1; };
    platform::ScriptedPrompter prompter;
    prompter.defaultAnswer = platform::Prompter::Answer::No;
    c.prompter = &prompter;
    return exportseal::DovIvod_XZCA(c, in, out, total, current);
}

// Writes one category PDF into the given folder; the tree expected for layout 5 through the menu
// lists this file under 备份.
void TestHooks::createPdfByDir(const QString& folder)
{
    calls << "CreatePdfByDir";
    writeFile(folder + "/商务文件.pdf", "%PDF-1.4 category");
}

namespace {

// The directories differ in lot, part kind and posted items so that each kind of cut keeps another
// set. D2 serves both lots: P2a is for B1, P2b for B2, and P2c names no lot and is expected in the
// packages of either. D5 has an empty WJLB but names D2 in FBH, and is expected wherever B1's part
// 1 is kept. D3 also names none.jpg, which is never written, and only q1.jpg is expected in the
// manifest.
QString directories()
{
    return QStringLiteral(
        "<DIRECTORY><ID>D1</ID><FBH></FBH><ZLMC>资格</ZLMC><WJLB>0</WJLB><MBTG>0</MBTG><SYBDS><BID>B2</BID></SYBDS>"
        "<CONTENTS><CONTENT><ID>C1</ID><NRMC>营业执照</NRMC><POSTDATA><POST><ID>P1</ID><XXNRS><XXNR><NRLB>1</NRLB>"
        "<NRZ>resources/common.pdf</NRZ><NRMC>营业执照</NRMC></XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS>"
        "</DIRECTORY>"
        "<DIRECTORY><ID>D2</ID><FBH></FBH><ZLMC>技术</ZLMC><WJLB>1</WJLB><MBTG>1</MBTG><SYBDS><BID>B1</BID><BID>B2</BID>"
        "</SYBDS><CONTENTS><CONTENT><ID>C2</ID><NRMC>技术方案</NRMC><POSTDATA>"
        "<POST><ID>P2a</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>1</NRLB><NRZ>resources/t1.pdf</NRZ><NRMC>t1</NRMC></XXNR>"
        "</XXNRS></POST>"
        "<POST><ID>P2b</ID><BBH>B2</BBH><XXNRS><XXNR><NRLB>3</NRLB><NRZ>resources/t2.pdf</NRZ><NRMC>t2</NRMC></XXNR>"
        "</XXNRS></POST>"
        "<POST><ID>P2c</ID><XXNRS><XXNR><NRLB>6</NRLB><NRZ>resources/t0.pdf</NRZ></XXNR></XXNRS></POST>"
        "</POSTDATA></CONTENT></CONTENTS></DIRECTORY>"
        "<DIRECTORY><ID>D3</ID><FBH></FBH><ZLMC>报价一</ZLMC><WJLB>3</WJLB><MBTG>1</MBTG><SYBDS><BID>B1</BID></SYBDS>"
        "<CONTENTS><CONTENT><ID>C3</ID><NRMC>报价表</NRMC><POSTDATA><POST><ID>P3</ID><BBH>B1</BBH><XXNRS><XXNR>"
        "<NRLB>2</NRLB><ROWDATA><ROW><CELL><ID>X</ID><MZDZS><MZDZ>resources/none.jpg</MZDZ>"
        "<MZDZ>resources/q1.jpg</MZDZ></MZDZS></CELL></ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA></CONTENT>"
        "</CONTENTS></DIRECTORY>"
        "<DIRECTORY><ID>D4</ID><FBH></FBH><ZLMC>报价二</ZLMC><WJLB>3</WJLB><MBTG>1</MBTG><SYBDS><BID>B2</BID></SYBDS>"
        "<CONTENTS><CONTENT><ID>C4</ID><POSTDATA><POST><ID>P4</ID><BBH>B2</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA>"
        "<ROW><CELL><ID>X</ID><MZDZS><MZDZ>resources/q2.jpg</MZDZ></MZDZS></CELL></ROW></ROWDATA></XXNR></XXNRS>"
        "</POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>"
        "<DIRECTORY><ID>D5</ID><FBH>D2</FBH><ZLMC>技术附件</ZLMC><WJLB></WJLB><MBTG>1</MBTG><SYBDS><BID>B1</BID></SYBDS>"
        "<CONTENTS><CONTENT><ID>C5</ID><NRMC>n5</NRMC><NR>resources/n5.pdf</NR><POSTDATA><POST><ID>P5</ID><BBH>B1</BBH>"
        "<XXNRS><XXNR><NRLB>9</NRLB></XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>"
        "<DIRECTORY><ID>D7</ID><FBH></FBH><ZLMC>其它</ZLMC><WJLB>7</WJLB><MBTG>1</MBTG><SYBDS><BID>B1</BID></SYBDS></DIRECTORY>");
}

} // namespace

// The hooks keep a pointer to this object's own bid, so a Bid has to stay where it was built. The
// tender is copied, so a temporary may be passed in.
Bid::Bid(const Tender& t) : tender(t)
{
    work = root.file("work");
    out = root.file("out");
    QDir().mkpath(work + "/resources");
    QDir().mkpath(work + "/pdfoutput");
    QDir().mkpath(out);
    hooks.workDir = root.file("component");
    hooks.openBid = &bid;
    QDir().mkpath(hooks.workDir);
    // Tender values are joined in without escaping, so they have to be valid XML text already. The
    // POSTFBXX entry marked "old" is there to be replaced: a package for lot B1 is expected to
    // hold just [B1|].
    const QString project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>" + enctest::kProjectId + "</ID><ZBBH>ZB-7</ZBBH><XMMC>"
        + t.XMMC + "</XMMC><GYSBH>" + enctest::kSupplier + "</GYSBH><GYSMC>某某建设工程有限公司</GYSMC><HASKEY>" + t.HASKEY
        + "</HASKEY><JMLX>" + t.JMLX + "</JMLX><PSLB>" + t.PSLB + "</PSLB><SFQZ>" + t.SFQZ + "</SFQZ><SFQM>0</SFQM><DBDCLX>"
        + t.DBDCLX + "</DBDCLX><TbwjPdfScfs>" + t.TbwjPdfScfs + "</TbwjPdfScfs><FBKB>" + t.FBKB
        + "</FBKB><PACKAGES><PACKAGE><ID>B1</ID><BMC>" + t.lot1 + "</BMC></PACKAGE><PACKAGE><ID>B2</ID><BMC>" + t.lot2
        + "</BMC></PACKAGE></PACKAGES><DIRECTORIES>" + directories()
        + "</DIRECTORIES><POSTFBXXS><POSTFBXX><BID>old</BID><WJLB>old</WJLB></POSTFBXX></POSTFBXXS></PROJECT>";
    writeFile(work + "/ZB-7.xml", project.toUtf8());
    // Each file's content includes its own name, so no two share a digest and a mix-up between
    // them shows.
    for (const char* f : {"common.pdf", "t1.pdf", "t2.pdf", "t0.pdf", "q1.jpg", "q2.jpg", "n5.pdf", "stale.pdf"})
        writeFile(work + "/resources/" + f, QByteArray("bytes of ") + f);
    writeFile(work + "/resources/a.docx", "a word attachment");
    writeFile(work + "/resources/b.xlsx", "an excel attachment");
    writeFile(work + "/old12.pdf", "%PDF-1.4 an earlier priced part");
    writeFile(work + "/gclqd.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GCLQD/>");
    writeFile(work + "/TBWorkList.xml", enctest::BidPackage().workLog);
    // The entries cover the naming cases of the attachments: 资质证明 has no extension and is expected
    // as .docx, and 业绩表.XLSX is expected with a lower-case one. The kind-7 entry for stale.pdf is
    // expected to be missing from every cut-down package.
    writeFile(work + "/filelist.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANNEX>"
              "<FILE WJM=\"ZB-7.xml\" NRMC=\"ZB-7\" WJLB=\"1\"/>"
              "<FILE WJM=\"resources/a.docx\" NRMC=\"资质证明\" WJLB=\"2\"/>"
              "<FILE WJM=\"resources/b.xlsx\" NRMC=\"业绩表.XLSX\" WJLB=\"2\"/>"
              "<FILE WJM=\"resources/common.pdf\" NRMC=\"营业执照\" WJLB=\"2\"/>"
              "<FILE WJM=\"old12.pdf\" NRMC=\"old12.pdf\" WJLB=\"12\"/>"
              "<FILE WJM=\"resources/stale.pdf\" NRMC=\"stale\" WJLB=\"7\"/>"
              "</ANNEX>");
    bid.gWorkDir = work;
    bid.gPdfOutputDir = work + "/pdfoutput";
    bid.gFileListXml = work + "/filelist.xml";
    bid.gProjectXmlFile = work + "/ZB-7.xml";
    bid.gWorkListFile = work + "/TBWorkList.xml";
    // Loading and renewing the digests read the files written above, so these steps have to come
    // after all the writes.
    bid.gProject = model::BIDDATA::LoadPROJECT(bid.gProjectXmlFile);
    bid.gFileList = model::Annex::LoadANNEX(bid.gFileListXml);
    model::Annex::renewDigests(bid.gFileList, work);
    bid.gTenderOpen = true;
    bid.isSelectedPackage = true;
    bid.FSaveCount = 3;
    bid.FCreatePdfCount = 3;
}

// Replaces the lists of the last generation, but PDFs it left in pdfoutput stay unless a new part
// has the same name.
void Bid::generate(const std::vector<std::pair<QString, QString>>& parts)
{
    pdfs.reset();
    int n = 0;
    for (const auto& [name, value] : parts) {
        const QString file = bid.gPdfOutputDir + "/" + name + ".pdf";
        // The filler grows by 7 bytes per part (7, 14, 21), so the parts differ in length as well
        // as in name.
        writeFile(file, "%PDF-1.4 part " + name.toUtf8() + QByteArray(++n * 7, 'x'));
        pdfs.tbwjStrList << name;
        pdfs.gBidPdfParts.add(name, value);
        // The digest is taken from the file on disk, so the write has to come first; it is kept in
        // upper case.
        pdfs.gBidPdfDigests.add(name, ClientHelpers::FileMD5Hex(file).toUpper());
        if (pdfs.gBidPdfFile.isEmpty())
            pdfs.gBidPdfFile = file;
    }
}

void Bid::generateForLayout()
{
    generate(layoutParts(tender.DBDCLX));
}

// Each value is a key, a bar and a title, and the key's form depends on the layout: a lot ("B1"),
// a lot and part kind ("B1&0"), or a part kind alone ("0"). Layout 3 leaves out some pairs on
// purpose of the expected tree, which has B1 with kinds 0 and 3 and B2 with kind 1. Any other
// value, such as "1" or "5", gives a single part.
std::vector<std::pair<QString, QString>> layoutParts(const QString& DBDCLX)
{
    if (DBDCLX == "2")
        return {{"B1", "B1|一标段"}, {"B2", "B2|二标段"}};
    if (DBDCLX == "3")
        return {{"B1_0", "B1&0|投标文件"}, {"B1_3", "B1&3|投标文件"}, {"B2_1", "B2&1|投标文件"}};
    if (DBDCLX == "4")
        return {{"P0", "0|商务部分"}, {"P1", "1|技术部分"}, {"P3", "3|报价部分"}};
    return {{"bid", "4|投标文件"}};
}

// Tests read the outcome from this Bid's own bid, prompter and hooks, so it has to outlive the
// run.
exportroads::ExportRun Bid::run()
{
    return exportroads::ExportRun{bid, pdfs, prompter, hooks, 0, nullptr};
}

// Hidden files are included so that leftovers show up; empty folders are not listed. Directory
// iteration has no fixed order, hence the sort.
QStringList Bid::tree() const
{
    QStringList files;
    QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(out).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Each prompt becomes "kind:caption:text", so filtering on "message:" picks out the messages.
QStringList Bid::shown() const
{
    QStringList s;
    for (const auto& m : prompter.shown())
        s << m.kind + ":" + m.caption + ":" + m.text;
    return s;
}

} // namespace layouttest
