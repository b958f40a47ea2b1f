// The menu command's enabling, the family's names, the bad inputs of the
// roads with the files each leaves, and the tenders that ask for sealed
// part PDFs.

#include "tests/exportlayouts/LayoutFixture.h"

#include "export/PackageRecords.h"
#include "model/BIDDATARules.h"
#include "export/layouts/LayoutExport.h"
#include "export/layouts/MenuExport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace layouttest;
using namespace suite::test;

namespace {

using enctest::KeyScope;

void menuRun(Bid& b)
{
    exportroads::ExportRun run = b.run();
    exportroads::actExportExecute(run);
}

const QString kBidDir = QStringLiteral("城区道路改造工程B1/");
const QString kBin = QStringLiteral("城区道路改造工程B1/某某建设工程有限公司_ZB-7.bin");
const QString kFile = QStringLiteral("城区道路改造工程B1/某某建设工程有限公司_ZB-7.file");

} // namespace

// Enabled exactly when all five hold; a run that changed nothing of the
// bid leaves it on, a change since the generation turns it off with the
// reason the menu tells.
TEST(MenuExport, Enabling)
{
    Bid b(Tender{});
    b.generateForLayout();
    struct Case {
        const char* name;
        std::function<void(opensave::OpenBidState&, docgen::pdf::BidPdfOutputs&)> change;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"all hold", [](auto&, auto&) {}, true},
        {"locked", [](auto& s, auto&) { s.isLocked = true; }, false},
        {"saved after generation", [](auto& s, auto&) { ++s.FSaveCount; }, false},
        {"changed", [](auto& s, auto&) { s.ContentChanged = true; }, false},
        {"no lot chosen", [](auto& s, auto&) { s.isSelectedPackage = false; }, false},
        {"no generated PDF", [](auto&, auto& p) { p.gBidPdfFile += ".gone"; }, false},
        {"nothing generated", [](auto&, auto& p) { p.gBidPdfFile.clear(); }, false},
    };
    for (const Case& c : cases) {
        opensave::OpenBidState s = b.bid;
        docgen::pdf::BidPdfOutputs p = b.pdfs;
        c.change(s, p);
        EXPECT_EQ(exportroads::actExportEnabled(s, p), c.enabled) << c.name;
    }

    // After an export the bid counts as changed (its export entries came and
    // went): the action is closed until the bid is saved and generated
    // again, and the work folder's manifest lists the entries until the save.
    b.hooks.onSave = [&b] {
        b.bid.ContentChanged = false;
        ++b.bid.FSaveCount;
    };
    b.prompter.queuePath(b.out);
    menuRun(b);
    ASSERT_TRUE(b.tree().contains(kBin)) << b.shown().join('\n').toStdString();
    EXPECT_TRUE(b.bid.ContentChanged);
    EXPECT_FALSE(exportroads::actExportEnabled(b.bid, b.pdfs));
    EXPECT_TRUE(suite::test::readFile(b.bid.gFileListXml).contains("WJLB=\"4\"")) << "listed until the next save";
    b.hooks.onSave();
    EXPECT_FALSE(exportroads::actExportEnabled(b.bid, b.pdfs)) << "saved, not generated again";
    b.bid.FCreatePdfCount = b.bid.FSaveCount;
    EXPECT_TRUE(exportroads::actExportEnabled(b.bid, b.pdfs));
    b.prompter.queuePath(b.out);
    b.prompter.queueAnswer(platform::Prompter::Answer::Yes);
    menuRun(b);
    EXPECT_TRUE(b.bid.ContentChanged);
    EXPECT_FALSE(exportroads::actExportEnabled(b.bid, b.pdfs));

    // Changed since: closed, and the reason says what to do.
    b.bid.ContentChanged = true;
    EXPECT_EQ(exportroads::actExportClosedReason(b.bid, b.pdfs),
              QStringLiteral("生成标书后投标内容有修改，请保存并重新执行“生成标书”后再导出文件。"));
    // Saved: counts differ until the next generation.
    b.bid.ContentChanged = false;
    ++b.bid.FSaveCount;
    EXPECT_EQ(exportroads::actExportClosedReason(b.bid, b.pdfs),
              QStringLiteral("生成标书后投标内容又保存过，请重新执行“生成标书”后再导出文件。"));
    b.bid.FCreatePdfCount = b.bid.FSaveCount;
    EXPECT_TRUE(exportroads::actExportEnabled(b.bid, b.pdfs));
}

// The menu road's own steps: generated before the last save, the save of a
// changed manifest, the whole-bid check, an invalid encryption setting.
TEST(MenuExport, StepsBeforeTheExport)
{
    {
        Bid b(Tender{});
        b.generateForLayout();
        ++b.bid.FSaveCount;
        menuRun(b);
        EXPECT_EQ(b.shown(), QStringList{"message:提示:标书内容已修改，请重新生成标书后再执行导出！"});
        EXPECT_FALSE(b.bid.isLocked);
    }
    {
        // Export entries left in the manifest: removed, saved, counts kept equal.
        Bid b(Tender{});
        b.generateForLayout();
        b.bid.gFileList->Add()->setWJLB(4);
        b.hooks.onSave = [&b] { ++b.bid.FSaveCount; b.bid.ContentChanged = false; };
        b.hooks.checkFinds = true;
        menuRun(b);
        EXPECT_EQ(b.hooks.calls, (QStringList{"save", "check-results"}));
        EXPECT_EQ(b.bid.FCreatePdfCount, b.bid.FSaveCount);
        EXPECT_TRUE(b.shown().isEmpty());
        EXPECT_TRUE(b.tree().isEmpty());
    }
    for (const char* haskey : {"abc", "-1", "1.5", "02"}) {
        Tender t;
        t.HASKEY = haskey;
        Bid b(t);
        b.generateForLayout();
        b.prompter.queuePath(b.out);
        menuRun(b);
        EXPECT_EQ(b.shown(), QStringList{"message:错误:招标文件的加密设置有误，不能导出投标文件！"}) << haskey;
        EXPECT_TRUE(b.hooks.calls.isEmpty());
        EXPECT_TRUE(b.tree().isEmpty());
    }
}

// Names of the family: equal after the 30-byte cut get "_1" and "_2", one
// within the limit none; lot names that would climb out of the chosen
// folder stay inside it.
TEST(LayoutExport, Names)
{
    SUITE_REQUIRE_TOOL("unzip");
    {
        Tender t;
        t.DBDCLX = "2";
        Bid b(t);
        const QString longName = QString(20, QChar(0x5DE5));   // 40 GBK bytes
        b.generate({{"B1", "B1|" + longName + "甲"}, {"B2", "B2|" + longName + "乙"}, {"B3", "B1|短名"}});
        b.prompter.queuePath(b.out);
        exportroads::ExportRun run = b.run();
        EXPECT_TRUE(exportroads::familyExport(run, exportroads::Family::abdc, QString()));
        const QString cut = QString(15, QChar(0x5DE5));
        QStringList bins = b.tree().filter(QRegularExpression("\\.bin$"));
        EXPECT_EQ(bins, (QStringList{"城区道路改造工程_B1/" + cut + "_1/" + cut + "_1.bin",
                                     "城区道路改造工程_B1/" + cut + "_2/" + cut + "_2.bin",
                                     "城区道路改造工程_B1/短名/短名.bin"}));
    }
    for (const QString& bmc : {QString(".."), QString("..\\..\\x"), QString("a/b"), QString()}) {
        Tender t;
        t.DBDCLX = "3";
        t.lot1 = bmc;
        Bid b(t);
        b.generate({{"B1_1", "B1&1|投标文件"}, {"B1_7", "B1&7|投标文件"}});
        b.prompter.queuePath(b.out);
        exportroads::ExportRun run = b.run();
        exportroads::familyExport(run, exportroads::Family::abfd, QString());
        // Nothing lands beside the chosen folder.
        EXPECT_EQ(QDir(b.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{"component", "out", "work"}));
        const QString lot = bmc.isEmpty() ? "B1" : bmc == ".." ? "_" : bmc == "a/b" ? "a_b" : ".._.._x";
        // An index outside the kind table names its kind itself.
        EXPECT_EQ(b.tree().filter(".bin"), (QStringList{"城区道路改造工程/" + lot + "/7/" + lot + "_7.bin",
                                                        "城区道路改造工程/" + lot + "/技术/" + lot + "_技术.bin"}))
            << bmc.toStdString() << b.shown().join('\n').toStdString();
    }
    {
        // The default export's folder ends with the first lot the bid is
        // for: the second lot, chosen alone.
        Bid b(Tender{});
        ASSERT_TRUE(model::BIDDATA::setLotChosen(b.bid.gProject, QStringLiteral("B2"), true));
        b.generateForLayout();
        b.prompter.queuePath(b.out);
        menuRun(b);
        EXPECT_EQ(b.tree().filter(QRegularExpression("\\.bin$")),
                  QStringList{QStringLiteral("城区道路改造工程B2/某某建设工程有限公司_ZB-7.bin")})
            << b.tree().join('\n').toStdString();
    }
}

// Bad inputs of the default export and the files left after each.
TEST(MenuExport, BadInputs)
{
    SUITE_REQUIRE_TOOL("cmp");
    const QString changed = "message:错误:投标PDF文件已经被修改，不能导出投标文件！";
    const QString missing = "message:提示:导出投标文件失败！缺少投标PDF文件，请重新生成投标文件后再导出！";
    struct Case {
        const char* name;
        Tender tender;
        std::vector<std::pair<QString, QString>> parts;
        std::function<void(Bid&)> change;
        QStringList shown;
        bool exported;
    };
    Tender a;
    Tender bTender;
    bTender.FBKB = "1";
    Tender c;
    c.TbwjPdfScfs = "1";
    const std::vector<std::pair<QString, QString>> two = {{"fbj", "4|商务部分"}, {"bj", "12|报价部分"}};
    const std::vector<Case> cases = {
        {"changed part PDF", a, {}, [](Bid& b) { writeFile(b.pdfs.gBidPdfFile, "%PDF-1.4 changed"); }, {changed}, false},
        {"no recorded digest", a, {}, [](Bid& b) { b.pdfs.gBidPdfDigests.clear(); }, {changed}, false},
        {"missing part, case A", a, {}, [](Bid& b) { QFile::remove(b.pdfs.gBidPdfFile); }, {missing}, false},
        {"missing part, case B", bTender, two, [](Bid& b) { QFile::remove(b.bid.gPdfOutputDir + "/bj.pdf"); },
         {missing}, false},
        {"missing part, case C skips", c, two, [](Bid& b) { QFile::remove(b.bid.gPdfOutputDir + "/bj.pdf"); }, {}, true},
        {"case B with three parts", bTender, {{"x", "4|x"}, {"y", "12|y"}, {"z", "12|z"}}, [](Bid&) {},
         {"message:提示:导出失败！缺少投标PDF文件，请重新生成投标文件后再导出！"}, false},
        {"case B, equal sizes", bTender, two,
         [](Bid& b) {
             for (const char* n : {"fbj", "bj"}) {
                 const QString f = b.bid.gPdfOutputDir + "/" + n + ".pdf";
                 writeFile(f, "%PDF-1.4 same size");
                 b.pdfs.gBidPdfDigests = {};
             }
             for (const char* n : {"fbj", "bj"})
                 b.pdfs.gBidPdfDigests.add(n, enctest::md5sumOf(b.bid.gPdfOutputDir + "/" + n + ".pdf"));
         },
         {"message:提示:导出投标文件失败！\r\n报价文件与非报价文件大小相同了，请先保存投标文件，再重新打开投标文件制件系统！"},
         false},
        {"cancelled folder dialog", a, {}, [](Bid& b) { b.prompter.clear(); }, {}, false},
        {"packing fails", a, {}, [](Bid& b) { QFile::remove(b.work + "/resources/a.docx"); },
         {"message:导出错误:投标文件打包失败，请重新选择目录导出！"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bid b(k.tender);
        if (k.parts.empty())
            b.generateForLayout();
        else
            b.generate(k.parts);
        if (std::string(k.name) != "cancelled folder dialog")
            b.prompter.queuePath(b.out);
        k.change(b);
        menuRun(b);
        EXPECT_EQ(b.shown().filter("message:"), k.shown);
        EXPECT_EQ(b.tree().contains(kBin), k.exported) << b.tree().join('\n').toStdString();
        EXPECT_FALSE(b.bid.isLocked);
        if (std::string(k.name) == "missing part, case C skips") {
            EXPECT_TRUE(b.hooks.statuses.contains("文件数：2"));
        }
        // No new file waits under a fresh name, and an export that did not
        // happen leaves no printable copy and no folder of its own.
        for (const QString& f : b.tree())
            EXPECT_FALSE(QFileInfo(f).completeBaseName().contains(QRegularExpression("^[0-9A-F]{32}$"))) << f.toStdString();
        if (!k.exported) {
            EXPECT_TRUE(b.tree().isEmpty()) << b.tree().join('\n').toStdString();
            EXPECT_TRUE(QDir(b.out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        }
    }
}

// A second run over an earlier export: the question comes first; a failed
// packing, encryption or verification leaves the earlier bid file as it was.
TEST(MenuExport, EarlierBidFileKept)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("cmp");
    KeyScope key;
    struct Case {
        const char* name;
        bool encrypted;
        std::function<void(Bid&)> change;
        QString message;
    };
    const std::vector<Case> cases = {
        {"overwrite answered No", false, [](Bid& b) { b.prompter.queueAnswer(platform::Prompter::Answer::No); }, ""},
        {"packing fails", false, [](Bid& b) { QFile::remove(b.work + "/resources/a.docx"); },
         "message:导出错误:投标文件打包失败，请重新选择目录导出！"},
        {"verification fails", false, [](Bid& b) { b.hooks.verifyFails = true; },
         "message:提示:文件校验出错，投标文件不完整！"},
        {"encryption fails", true, [](Bid& b) { b.hooks.encFails = true; }, "message:导出错误:加密失败"},
        {"verification of the encrypted file fails", true, [](Bid& b) { b.hooks.verifyFails = true; },
         "message:提示:文件校验出错，投标文件不完整！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tender t;
        t.HASKEY = k.encrypted ? "1" : "0";
        Bid b(t);
        b.generateForLayout();
        b.prompter.queuePath(b.out);
        menuRun(b);
        const QString target = b.out + "/" + (k.encrypted ? kFile : kBin);
        ASSERT_TRUE(QFileInfo(target).isFile()) << b.shown().join('\n').toStdString();
        QFile::copy(target, b.root.file("earlier"));
        const QStringList before = b.tree();
        b.prompter.clear();
        b.hooks.calls.clear();
        // The next generation, a changed part.
        b.generateForLayout();
        writeFile(b.pdfs.gBidPdfFile, "%PDF-1.4 a later generation, longer than before");
        b.pdfs.gBidPdfDigests = {};
        b.pdfs.gBidPdfDigests.add("bid", enctest::md5sumOf(b.pdfs.gBidPdfFile));
        b.prompter.queuePath(b.out);
        k.change(b);
        menuRun(b);
        const QStringList shown = b.shown();
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(shown.at(1), "ask:覆盖提示:文件\"" + QDir::toNativeSeparators(target) + "\"已经存在，您确定要覆盖此文件吗？");
        EXPECT_EQ(shown.filter("message:").join('\n'), k.message);
        EXPECT_EQ(runTool("cmp", {target, b.root.file("earlier")}).exitCode, 0);
        // Only the printable copies may change; no new bid file is left.
        EXPECT_EQ(b.tree(), before);
    }
}

// abdc_Export with a part whose text has no "|": not listed, the count
// message shown, the other part exported.
TEST(LayoutExport, PartWithoutBar)
{
    Tender t;
    t.DBDCLX = "2";
    Bid b(t);
    b.generate({{"B1", "B1"}, {"B2", "B2|二标段"}});
    b.prompter.queuePath(b.out);
    exportroads::ExportRun run = b.run();
    EXPECT_TRUE(exportroads::familyExport(run, exportroads::Family::abdc, QString()));
    EXPECT_EQ(b.shown().filter("message:"),
              QStringList{"message:错误:签章后的文件不对！请保存文件后重新打开投标文件制作系统。"});
    EXPECT_EQ(b.tree().filter(".bin"), QStringList{"城区道路改造工程_B1/二标段/二标段.bin"});
}

// Tenders that ask for sealed part PDFs: every routine seals each part into
// its work copy through the sealing routine and a stand-in seal tool, and
// the packed copy is the sealed output (md5sum equals the seal result file).
TEST(LayoutExport, SealedParts)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    struct Case {
        QString DBDCLX;
        bool generateButton;
    };
    for (const Case& c : {Case{"1", false}, Case{"2", false}, Case{"3", false}, Case{"4", false}, Case{"5", false},
                          Case{"1", true}}) {
        SCOPED_TRACE(QString("%1 %2").arg(c.DBDCLX, c.generateButton ? "axmdb" : "menu").toStdString());
        Tender t;
        t.DBDCLX = c.DBDCLX;
        t.HASKEY = "2";
        Bid b(t);
        b.generateForLayout();
        exportroads::ExportRun run = b.run();
        if (c.generateButton) {
            enctest::registerToken(enctest::pki()->tokenFolder);
            b.prompter.queueSecret(enctest::kPin);
            EXPECT_TRUE(exportroads::defaultExport(run, exportroads::DefaultVariant::Axmdb, b.out));
        } else {
            b.prompter.queuePath(b.out);
            exportroads::actExportExecute(run);
        }
        EXPECT_EQ(b.shown().filter("message:").join('\n'), QString());
        const int parts = int(b.pdfs.tbwjStrList.size());
        EXPECT_EQ(b.hooks.calls.filter("seal:").size(), parts);
        // Each plain package (beside its .file, in the backup folder) holds
        // the sealed work copy.
        int checked = 0;
        for (const QString& f : b.tree().filter(QRegularExpression("/备份/[^/]+\\.bin$"))) {
            const QString into = b.root.file("unz" + QString::number(checked));
            runTool("unzip", {"-q", b.out + "/" + f, "-d", into});
            for (const QString& name : b.pdfs.tbwjStrList) {
                const QString packed = into + "/" + name + ".pdf";
                if (!QFileInfo(packed).isFile())
                    continue;
                ++checked;
                EXPECT_EQ(enctest::md5sumOf(packed),
                          QString::fromLatin1(readFile(b.work + "/" + name + ".pdf.result")).trimmed().toUpper());
                EXPECT_TRUE(readFile(packed).contains("% sealed"));
            }
        }
        EXPECT_EQ(checked, parts);
    }
}

// A generation of the default layout lists the whole bid and its anonymous
// part: the menu's default export, amldc_Export and the generate button's
// export pack both (kinds 4 and 13), seal the whole bid only, and make a
// printable copy of each; a listed anonymous part whose PDF is gone stops
// the export before anything is packed.
TEST(LayoutExport, TheAnonymousPartGoesWithTheWholeBid)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    const std::vector<std::pair<QString, QString>> parts{{"whole", "|投标PDF文件"}, {"blind", "13|暗标部分"}};
    struct Case {
        const char* name;
        QString DBDCLX;
        exportroads::DefaultVariant variant;
    };
    for (const Case& c : {Case{"menu", "1", exportroads::DefaultVariant::Menu},
                          Case{"amldc_Export", "5", exportroads::DefaultVariant::Amldc},
                          Case{"axmdb_Export", "1", exportroads::DefaultVariant::Axmdb}}) {
        SCOPED_TRACE(c.name);
        Tender t;
        t.DBDCLX = c.DBDCLX;
        t.SFQZ = "1";
        Bid b(t);
        b.generate(parts);
        exportroads::ExportRun run = b.run();
        if (c.variant == exportroads::DefaultVariant::Axmdb) {
            enctest::registerToken(enctest::pki()->tokenFolder);
            b.prompter.queueSecret(enctest::kPin);
            b.hooks.keyPassword = enctest::kPin;
            EXPECT_TRUE(exportroads::defaultExport(run, c.variant, b.out));
        } else {
            b.prompter.queuePath(b.out);
            exportroads::actExportExecute(run);
        }
        EXPECT_EQ(b.shown().filter("message:").join('\n'), QString());
        // The anonymous part is not sealed, nor counted by the seal tool.
        EXPECT_EQ(b.hooks.calls.filter("seal:"), QStringList{"seal:1/1"});
        const QStringList packages = b.tree().filter(QRegularExpression("\\.bin$"));
        ASSERT_EQ(packages.size(), 1) << b.tree().join('|').toStdString();
        const QString into = b.root.file("unz");
        runTool("unzip", {"-q", b.out + "/" + packages.front(), "-d", into});
        const QString manifest = QString::fromUtf8(readFile(into + "/filelist.xml"));
        EXPECT_TRUE(manifest.contains("WJLB=\"4\"")) << manifest.toStdString();
        EXPECT_TRUE(manifest.contains("WJLB=\"13\"")) << manifest.toStdString();
        EXPECT_EQ(readFile(into + "/blind.pdf"), readFile(b.bid.gPdfOutputDir + "/blind.pdf")) << "packed as generated";
        EXPECT_FALSE(b.tree().filter("投标文件（供打印）-暗标部分.pdf").isEmpty()) << b.tree().join('|').toStdString();
        EXPECT_FALSE(b.bid.gFileList->xml().contains("WJLB=\"13\"")) << "the copy's entry goes with the run";
    }
    {
        SCOPED_TRACE("the anonymous part's PDF gone");
        Bid b(Tender{});
        b.generate(parts);
        QFile::remove(b.bid.gPdfOutputDir + "/blind.pdf");
        b.prompter.queuePath(b.out);
        menuRun(b);
        EXPECT_EQ(b.shown().filter("message:"),
                  QStringList{"message:提示:导出投标文件失败！缺少投标PDF文件，请重新生成投标文件后再导出！"});
        EXPECT_TRUE(b.tree().filter(QRegularExpression("\\.(bin|file)$")).isEmpty());
    }
}

// The generate button's one-file export tests the key unless the scan-code
// or cloud certificate encrypts: the general client's key through the
// password question, the province's key through its own PIN question. A
// wrong password or PIN ends the export with one message that names it,
// exports and seals nothing (the key is tested before the parts are sealed)
// and leaves the bid open.
TEST(LayoutExport, KeyTestOfTheGenerateButton)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    struct Case {
        const char* name;
        int encCertKind;
        QString password;   // typed into the password question
        bool tested, exported;
        int supplierKeyKind = 0;
        QString pin = enctest::kPin;   // typed into the key's own PIN question
    };
    const Case cases[] = {
        {"general key, right password", 0, enctest::kPin, true, true},
        {"general key, wrong password", 0, "0000", true, false},
        {"scan code: no key test", 1, "0000", false, true},
        {"cloud certificate: no key test", 2, "0000", false, true},
        {"province key, right PIN", 0, "", true, true, 8},
        {"province key, wrong PIN", 0, "", true, false, 8, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tender t;
        t.HASKEY = "1";
        t.SFQZ = "1";
        Bid b(t);
        b.generateForLayout();
        b.bid.SupplierKeyKind = std::uint8_t(c.supplierKeyKind);
        // The province's keys are named by their CN alone.
        const bool province = c.supplierKeyKind == 8;
        enctest::registerToken(province ? enctest::pki()->cnTokenFolder : enctest::pki()->tokenFolder);
        b.prompter.queueSecret(c.pin);
        b.hooks.keyPassword = c.password;
        exportpack::ExportState state;
        exportroads::ExportRun run = b.run();
        run.EncCertKind = c.encCertKind;
        run.exportState = &state;
        EXPECT_EQ(exportroads::defaultExport(run, exportroads::DefaultVariant::Axmdb, b.out), c.exported)
            << b.shown().join('|').toStdString();
        // The general client's key is tested with the password dialog's
        // answer; the province's key asks its PIN itself, once.
        EXPECT_EQ(b.hooks.calls.contains("password"), c.tested && !province);
        if (province) {
            EXPECT_EQ(b.shown().filter("secret:").size(), 1) << b.shown().join('|').toStdString();
        }
        if (c.tested && !c.exported) {
            EXPECT_EQ(b.shown().filter("message:"),
                      QStringList{"message:错误:导出投标文件失败！\r\n您输入的数字证书（电子钥匙）的密码错误！"});
        }
        EXPECT_EQ(b.tree().contains(kFile), c.exported);
        // The key is tested before anything is sealed: a wrong password
        // seals nothing.
        EXPECT_EQ(b.hooks.calls.filter("seal:").size(), c.exported ? 1 : 0);
        // The password the key test checked stays for the bid's later
        // exports; a refused one is forgotten.
        EXPECT_EQ(state.gKeyPassword, c.tested && c.exported ? c.password : QString());
        EXPECT_FALSE(b.bid.isLocked);
    }
}
