/*
 * Builds a bid in a scratch folder from a BidSpec and hands it to the export code as an ExportBid.
 * The constructor writes the project and work log and loads the project back, while the manifest
 * starts empty in memory and is filled through add and addPart. bid() passes out pointers to the
 * fixture's own flags, so a test sees what the export changed by reading the fixture afterwards.
 * The remaining methods give the content tree, a small PDF made in code, and the manifest entries
 * of one kind.
 */
#include "ExportFixture.h"

#include "model/NodeWalk.h"
#include "export/ExportBid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exportpagetest {

using suite::test::writeFile;

namespace {

// An empty contentId gives a directory with an empty CONTENTS, as used for the parents D1 and D2.
// The id also serves as the title.
QString directory(const QString& id, const QString& fbh, const QString& mllb, const QString& sfab,
                  const QString& contentId, const QString& lot)
{
    QString x = "<DIRECTORY><ID>" + id + "</ID><FBH>" + fbh + "</FBH><ZLMC>" + id + "</ZLMC><MLLB>" + mllb
                + "</MLLB><SYBDS><BID>" + lot + "</BID></SYBDS><SFAB>" + sfab + "</SFAB><CONTENTS>";
    if (!contentId.isEmpty())
        x += "<CONTENT><ID>" + contentId + "</ID><NRLB>0</NRLB><NRMC>文字</NRMC></CONTENT>";
    return x + "</CONTENTS></DIRECTORY>";
}

} // namespace

// Files are written before they are loaded. The manifest gets the project entry first, so a new
// fixture already holds one entry, or two with scoring.
Bid::Bid(const BidSpec& s) : spec(s)
{
    work = root.file(QStringLiteral("work"));
    QDir().mkpath(work + "/resources/tb");
    QString lots;
    // The first lot has the plain id and later ones a number from 2 up: "L", "L2", "L3". They
    // share one number and name, and the directories name only the first.
    for (int i = 0; i < s.lots; ++i)
        lots += "<PACKAGE><ID>" + (i ? s.lotId + QString::number(i + 1) : s.lotId) + "</ID><BBH>"
                + s.lotNumber.toHtmlEscaped() + "</BBH><BMC>" + s.lotName.toHtmlEscaped()
                + "</BMC><SFXY>1</SFXY></PACKAGE>";
    // The text fields are escaped, so a test may put characters such as & or < in them. The flags
    // and extraProject go in as they are, which lets extraProject add whole elements. WJSCBZ is
    // left out when empty, so that case is a missing element and not an empty one.
    const QString xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>" + kProjectId + "</ID><ZBBH>" + s.zbbh.toHtmlEscaped()
        + "</ZBBH><XMMC>" + s.xmmc.toHtmlEscaped() + "</XMMC><BMGYSXH>7</BMGYSXH><GYSBH>" + kSupplierNo + "</GYSBH><GYSMC>"
        + s.gysmc.toHtmlEscaped() + "</GYSMC><HASKEY>" + s.haskey + "</HASKEY><PSLB>" + s.pslb + "</PSLB><FBKB>"
        + s.fbkb + "</FBKB><SFQZ>" + s.sfqz + "</SFQZ><JMLX>" + s.jmlx + "</JMLX>"
        + (s.wjscbz.isEmpty() ? QString() : "<WJSCBZ>" + s.wjscbz + "</WJSCBZ>") + s.extraProject
        + "<PACKAGES>" + lots + "</PACKAGES><DIRECTORIES>"
        + directory("D1", "0", "1", "0", "", s.lotId) + directory("D11", "D1", "1", "0", "C11", s.lotId)
        + directory("D2", "0", "2", "0", "", s.lotId) + directory("D21", "D2", "1", "0", "C21", s.lotId)
        + directory("D3", "0", "3", "1", "C3", s.lotId) + directory("D4", "0", "26", "0", "C4", s.lotId)
        + "</DIRECTORIES><glpszls><glpszl>x</glpszl></glpszls><VERSION><FILE_VERSION>2.0.1</FILE_VERSION></VERSION></PROJECT>";
    writeFile(work + "/zbxm.xml", xml.toUtf8());
    writeFile(work + "/TBWorkList.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TBWORK><WORKITEM><SXH>1</SXH></WORKITEM><XMBH>"
                  + kProjectId.toUtf8() + "</XMBH><GYSBH>" + kSupplierNo.toUtf8() + "</GYSBH></TBWORK>");
    project = model::BIDDATA::LoadPROJECT(work + "/zbxm.xml");
    fileList = model::Annex::NewANNEX();
    add(QStringLiteral("zbxm.xml"), 1, QString(), QStringLiteral("招标数据"));
    if (s.scoring) {
        // znpsjson holds JSON inside a JSON string, hence the escaped quotes; a reader has to
        // parse twice to reach psx_id.
        put(QStringLiteral("resources/pfx.json"),
            R"([{"znpsjson":"{\"pb_review_elementList\":[{\"psx_id\":\"A1\"}]}"}])");
        add(QStringLiteral("resources/pfx.json"), 60);
    }
}

// Most of the state is passed as pointers into this fixture, so the fixture has to outlive the
// result. supplierKeyKind is handed over as it stands now, so a test sets it before this call.
exportpack::ExportBid Bid::bid()
{
    exportpack::ExportBid b;
    b.workDir = work;
    b.workRoot = root.path();
    b.projectXmlFile = work + "/zbxm.xml";
    b.fileListXml = work + "/filelist.xml";
    b.workListFile = work + "/TBWorkList.xml";
    // Empty when the spec has no scoring, matching the manifest, which then has no kind-60 entry.
    b.scoringItemsFile = spec.scoring ? QStringLiteral("resources/pfx.json") : QString();
    b.fileList = fileList;
    b.project = project;
    b.contentChanged = &contentChanged;
    b.locked = &locked;
    b.tenderOpen = &tenderOpen;
    b.hasNonPricePart = &hasNonPrice;
    b.hasPricePart = &hasPrice;
    b.hasAnonymousPart = &hasAnonymous;
    b.supplierKeyKind = supplierKeyKind;
    b.certcode = &certcode;
    b.sealCertKind = &state.SealCertKind;
    b.encCertKind = &state.EncCertKind;
    b.sealCertKindRemembered = &state.SealCertKindRemembered;
    b.encCertKindRemembered = &state.EncCertKindRemembered;
    b.certChoiceConfirmed = &state.CertChoiceConfirmed;
    return b;
}

// Pairs each directory with its topmost ancestor, found by following FBH upwards. D11 names D1,
// and D1 names "0", which is no directory's id, so D11 is paired with D1 and D1 with itself.
std::vector<exportpack::ContentTreeNode> Bid::tree() const
{
    std::vector<exportpack::ContentTreeNode> nodes;
    nodes.push_back({});   // "所有内容"
    const auto dirs = project->findChild("DIRECTORIES")->childElements();
    for (const auto& d : dirs) {
        xmlbind::IXMLNode top = d;
        // At most ten steps up, so directories that name each other as parent cannot loop forever.
        for (int guard = 0; guard < 10; ++guard) {
            const QString fbh = xmlbind::childText(top, "FBH");
            xmlbind::IXMLNode parent;
            for (const auto& p : dirs)
                if (xmlbind::childText(p, "ID") == fbh)
                    parent = p;
            if (!parent)
                break;
            top = parent;
        }
        nodes.push_back({d, top});
    }
    return nodes;
}

// Writes a one-page PDF whose text is the marker. The marker goes into a PDF string unescaped, so
// it should hold no backslash or unpaired parenthesis, and only Latin-1 characters survive.
QByteArray Bid::pdf(const QString& marker)
{
    const QByteArray text = "BT /F1 12 Tf 20 100 Td (" + marker.toLatin1() + ") Tj ET";
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    // An object's number is its place in offsets, so the five calls below must keep their order:
    // references such as "4 0 R" are typed by hand.
    auto obj = [&](const QByteArray& body) {
        offsets << out.size();
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
    obj("<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream");
    obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Taken before the table is added, because startxref must give the position where the table
    // begins.
    const int xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    // Every entry must be exactly 20 bytes: ten digits and ten more characters, including the
    // space before the newline. The first object follows the 9-byte header, so its entry starts
    // with 0000000009.
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Makes missing folders on the way and writes the file, but leaves the manifest alone; a listed
// file needs add as well.
QString Bid::put(const QString& relative, const QByteArray& bytes) const
{
    const QString path = work + "/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, bytes);
    return path;
}

// Neither looks for the file nor for an earlier entry with the same name. BXH is set only when
// given, so it otherwise stays absent. The entry is returned so the caller can set more on it.
model::Annex::IXMLFILE_ Bid::add(const QString& wjm, int kind, const QString& bxh, const QString& nrmc)
{
    auto e = fileList->Add();
    e->setWJM(wjm);
    e->setNRMC(nrmc);
    e->setWJLB(kind);
    if (!bxh.isEmpty())
        e->setBXH(bxh);
    return e;
}

// The number in the file name is the kind less 55, so kind 56 gives "_FBKB_1.pdf" after the lot
// id. The PDF is written before its digest is taken, and only a sealed part gets XDLJ.
model::Annex::IXMLFILE_ Bid::addPart(int kind, bool sealed)
{
    const QString name = spec.lotId + "_FBKB_" + QString::number(kind - 55) + ".pdf";
    put(name, pdf("part " + QString::number(kind)));
    auto e = add(name, kind, spec.lotId);
    e->setQMSJ(exportpack::upperMd5(work + "/" + name));
    if (sealed)
        e->setXDLJ("2");
    return e;
}

int Bid::count(int kind) const
{
    return static_cast<int>(entries(kind).size());
}

// Keeps manifest order and returns every entry of the kind, so duplicates show up in count too.
std::vector<model::Annex::IXMLFILE_> Bid::entries(int kind) const
{
    std::vector<model::Annex::IXMLFILE_> out;
    for (int i = 0; i < fileList->Count(); ++i)
        if (exportpack::kindOf(fileList->Item(i)) == kind)
            out.push_back(fileList->Item(i));
    return out;
}

} // namespace exportpagetest
