// Every layout value through the menu command and through the generate
// button's caller, without and with encryption: the folders and files made
// against trees typed by hand; each bid file listed by unzip; each
// encrypted file's pieces decrypted by openssl under its CODE and joined to
// the package's MD5VALUE (md5sum); each plain package's filelist.xml
// checked by xmllint.

#include "tests/exportlayouts/LayoutFixture.h"

#include "export/PackageRecords.h"
#include "export/layouts/LayoutExport.h"
#include "export/layouts/MenuExport.h"
#include "model/AnnexRules.h"
#include "shell/BidGeneration.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace layouttest;
using namespace suite::test;

namespace {

using enctest::KeyScope;

// The generate button's seam over the exporter, as the main window plugs it.
class Seam : public bidgen::ILayoutExports {
public:
    // Keeps only a reference, so the exporter has to outlive the seam.
    explicit Seam(exportroads::TLayoutExporter& e) : m_e(e) {}
    bool abdc_Export(const QString& folder) override { return m_e.abdc_Export(folder); }
    bool abfd_Export(const QString& folder) override { return m_e.abfd_Export(folder); }
    bool axmfd_Export(const QString& folder) override { return m_e.axmfd_Export(folder); }
    bool axmdb_Export(const QString& folder) override { return m_e.axmdb_Export(folder); }

private:
    exportroads::TLayoutExporter& m_e;
};

const QString P = QStringLiteral("投标文件（供打印）");
const QString A1 = QStringLiteral("备份/附件/业绩表.xlsx");
const QString A2 = QStringLiteral("备份/附件/资质证明.docx");

// The trees of a plain export; the bid files are the ".bin" lines.
QStringList plainTree(const QString& DBDCLX, bool menu)
{
    // The folder and file names for layout 1, and for layout 5 through the generate button; both
    // reach the last return.
    const QString one = "城区道路改造工程B1/";
    const QString sup = "某某建设工程有限公司_ZB-7.bin";
    // One folder per lot. The attachments are expected only under the last part, here lot two, and
    // the same holds for layouts 3 and 4.
    if (DBDCLX == "2") {
        const QString f = "城区道路改造工程_B1/";
        return {f + "一标段/一标段.bin", f + "一标段/" + P + "_一标段_.pdf", f + "一标段/备份/" + P + "_一标段_.pdf",
                f + "二标段/二标段.bin", f + "二标段/" + P + "_二标段_.pdf", f + "二标段/备份/" + P + "_二标段_.pdf",
                f + "二标段/" + A1, f + "二标段/" + A2};
    }
    // The folders follow the keys from layoutParts: "B1&0" becomes 一标段/商务, "B1&3" becomes 一标段/报价
    // and "B2&1" becomes 二标段/技术.
    if (DBDCLX == "3") {
        const QString f = "城区道路改造工程/";
        return {f + "一标段/商务/一标段_商务.bin", f + "一标段/商务/" + P + "_一标段_商务_.pdf",
                f + "一标段/商务/备份/" + P + "_一标段_商务_.pdf",
                f + "一标段/报价/一标段_报价.bin", f + "一标段/报价/" + P + "_一标段_报价_.pdf",
                f + "一标段/报价/备份/" + P + "_一标段_报价_.pdf",
                f + "二标段/技术/二标段_技术.bin", f + "二标段/技术/" + P + "_二标段_技术_.pdf",
                f + "二标段/技术/备份/" + P + "_二标段_技术_.pdf", f + "二标段/技术/" + A1, f + "二标段/技术/" + A2};
    }
    if (DBDCLX == "4") {
        const QString f = "城区道路改造工程/";
        return {f + "商务部分/商务部分.bin", f + "商务部分/" + P + "_商务部分_.pdf", f + "商务部分/备份/" + P + "_商务部分_.pdf",
                f + "技术部分/技术部分.bin", f + "技术部分/" + P + "_技术部分_.pdf", f + "技术部分/备份/" + P + "_技术部分_.pdf",
                f + "报价部分/报价部分.bin", f + "报价部分/" + P + "_报价部分_.pdf", f + "报价部分/备份/" + P + "_报价部分_.pdf",
                f + "报价部分/" + A1, f + "报价部分/" + A2};
    }
    // Only the menu road differs for layout 5: it also expects 商务文件.pdf, which
    // TestHooks::createPdfByDir writes, and the printable PDF only in the backup folder.
    if (DBDCLX == "5" && menu) {
        const QString f = "城区道路改造工程/";
        return {f + sup, f + "备份/商务文件.pdf", f + "备份/" + P + ".pdf", f + A1, f + A2};
    }
    return {one + sup, one + P + "-投标文件.pdf", one + "备份/" + P + "-投标文件.pdf", one + A1, one + A2};
}

// With encryption each bid file is the ".file" and the package goes into
// the backup folder beside it.
QStringList encryptedTree(const QStringList& plain)
{
    QStringList t;
    for (const QString& f : plain) {
        if (!f.endsWith(".bin")) {
            t << f;
            continue;
        }
        const QFileInfo fi(f);
        // For example "x/一标段.bin" turns into "x/一标段.file" and "x/备份/一标段.bin". completeBaseName
        // drops only the last suffix, so other dots in a name survive.
        t << fi.path() + "/" + fi.completeBaseName() + ".file" << fi.path() + "/备份/" + fi.fileName();
    }
    // The new names sort to other places than the ones they replace, and the caller compares with
    // a sorted list.
    t.sort();
    return t;
}

// Checks each file by its suffix with outside tools only. A ".bin" is opened in both modes, but
// with encryption it is the backup package and does not count as a bid file.
void checkBidFiles(const Bid& b, const QStringList& tree, bool encrypted)
{
    int bidFiles = 0;
    for (const QString& f : tree) {
        const QString path = b.out + "/" + f;
        if (f.endsWith(".file")) {
            ++bidFiles;
            const ToolResult listed = runTool("unzip", {"-l", path});
            EXPECT_EQ(listed.exitCode, 0) << f.toStdString();
            // The running number gives each encrypted file its own folder to be read into, so
            // pieces of one cannot be taken for those of another.
            const enctest::OutsideRead read = enctest::readWithOutsideTools(path, b.root.file("read-" + QString::number(bidFiles)));
            EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
            // Without this check, two empty values would pass the comparison below.
            EXPECT_FALSE(read.md5Value.isEmpty());
            EXPECT_EQ(read.joinedMd5, read.md5Value.toUpper()) << f.toStdString();
        } else if (f.endsWith(".bin")) {
            if (!encrypted)
                ++bidFiles;
            const ToolResult listed = runTool("unzip", {"-l", path});
            EXPECT_EQ(listed.exitCode, 0) << f.toStdString();
            EXPECT_TRUE(QString::fromUtf8(listed.out).contains("filelist.xml"));
            const ToolResult manifest = runTool("unzip", {"-p", path, "filelist.xml"});
            // The copy goes beside the out folder, not into it, so it never appears in tree(); the
            // next package overwrites it.
            writeFile(b.root.file("filelist-check.xml"), manifest.out);
            EXPECT_EQ(runTool("xmllint", {"--noout", b.root.file("filelist-check.xml")}).exitCode, 0) << f.toStdString();
        }
    }
    // Keeps the check from passing on a tree where no name matched either suffix.
    EXPECT_GT(bidFiles, 0);
}

} // namespace

// Five layouts, with and without encryption, over two roads make 20 rounds. Each builds a new Bid,
// so no files, prompts or logged calls carry over.
TEST(LayoutRoads, EveryLayoutBothRoadsWithAndWithoutEncryption)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    KeyScope key;
    for (const char* layout : {"1", "2", "3", "4", "5"}) {
        for (bool encrypt : {false, true}) {
            for (bool menu : {true, false}) {
                SCOPED_TRACE(QString("DBDCLX %1 %2 %3").arg(layout, encrypt ? "encrypted" : "plain",
                                                            menu ? "menu" : "generate button")
                                 .toStdString());
                Tender t;
                t.DBDCLX = layout;
                t.HASKEY = encrypt ? "1" : "0";
                Bid b(t);
                b.generateForLayout();
                const QString ext = encrypt ? ".file" : ".bin";
                if (menu) {
                    // The folder answer has to be waiting before the export starts, because the
                    // command asks for it while it runs.
                    b.prompter.queuePath(b.out);
                    exportroads::ExportRun run = b.run();
                    exportroads::actExportExecute(run);
                    EXPECT_FALSE(b.bid.isLocked);
                    // A plain export must not touch the component at all, so these calls are
                    // expected exactly when the tender asks for encryption.
                    EXPECT_EQ(b.hooks.calls.contains("create:1"), encrypt);
                    EXPECT_EQ(b.hooks.calls.contains("release:1"), encrypt);
                    // The export entries are gone again.
                    for (int i = 0; i < b.bid.gFileList->Count(); ++i) {
                        const auto k = model::Annex::entryKind(b.bid.gFileList->Item(i));
                        // An entry whose kind cannot be read fails here too, not only one of an
                        // export kind.
                        EXPECT_TRUE(k && !exportroads::exportEntryKinds().count(*k));
                    }
                } else {
                    // Each call of the lambda builds a new run over the same Bid, so results still
                    // land in b.
                    exportroads::TLayoutExporter exporter([&b] { return b.run(); });
                    Seam seam(exporter);
                    // Layouts 2, 3 and 4 get a queued folder answer as well as the folder
                    // argument; 1 and 5 have to manage with the argument alone.
                    if (QString(layout) != "1" && QString(layout) != "5")
                        b.prompter.queuePath(b.out);
                    // Locked beforehand, so the check after the export shows that this road
                    // releases the lock.
                    b.bid.isLocked = true;
                    // The key test reads the software token standing in for the key.
                    enctest::registerToken(enctest::pki()->tokenFolder);
                    b.prompter.queueSecret(enctest::kPin);
                    EXPECT_TRUE(bidgen::runLayoutExport(seam, bidgen::layoutExportFor(layout), b.out));
                    EXPECT_FALSE(b.bid.isLocked);
                }
                // tree() returns sorted names, so the hand-typed list is sorted too before it is
                // compared or converted.
                QStringList want = plainTree(layout, menu);
                want.sort();
                if (encrypt)
                    want = encryptedTree(want);
                EXPECT_EQ(b.tree(), want);
                checkBidFiles(b, b.tree(), encrypt);
                // Any message shown during the export fails the round, and the joined text puts it
                // into the failure output.
                EXPECT_EQ(b.shown().filter("message:").join("\n"), QString()) << b.shown().join("\n").toStdString();
                // One verification per bid file: layout 3 has three parts, so three calls.
                // Counting by ext leaves out the backup ".bin" packages of an encrypted export.
                EXPECT_EQ(b.hooks.calls.filter("verify").size(), want.filter(ext).size());
            }
        }
    }
}
