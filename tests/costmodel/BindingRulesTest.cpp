// The binding rules as the cost documents see them: create-on-read,
// attribute order, integer conversion, list positions, root checks, the two
// written forms and loading a GBK-declared file.

#include "cost/model/Annex.h"
#include "cost/model/CostFileForms.h"
#include "cost/model/CostRow.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/SectionDocument.h"
#include "cost/model/ZT_GCLQD.h"

#include "tests/support/TestSupport.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace cost;
using namespace cost::Annex;
using suite::test::fixturePath;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

// Manifests and section documents are built through the typed bindings or loaded from small files,
// and the markup that results is compared as text. Much of it concerns reads that change the
// document: asking for an absent attribute adds it empty, even when the conversion then fails.
// Later tests go through the writers built on the bindings and compare their output with fixture
// files, with xmllint or by loading it again. loadManifestText is the way from raw bytes to a
// manifest, and takes bytes so that a test can choose the encoding.
IXMLANNEX loadManifestText(const ScratchDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return LoadANNEX(path);
}

// An empty error means the action must not throw an XmlError. The message is compared only when an
// error is expected, so its default never has to match anything.
struct EdgeCase {
    const char* name;
    const char* start;        // manifest markup; nullptr: NewANNEX
    std::function<void(const IXMLANNEX&)> action;
    const char* markupAfter;  // root markup after the action
    std::optional<xmlbind::ErrorKind> error;
    const char* message = "";
};

TEST(CostBindingRules, EdgeCasesOfTheManifest)
{
    ScratchDir dir;
    // The markup is given for failing cases as well, since a failed read may still leave a trace:
    // an absent WJLB is first added empty after WJM and then fails to convert from Null, whereas
    // "abc" stays untouched. 3000000000 is above the 32-bit limit of 2147483647 and reports
    // Overflow, not Conversion. Insert accepts positions from 0 up to the count, where it appends;
    // Item stops one short of the count.
    const EdgeCase cases[] = {
        {"setter order is the written order", nullptr,
         [](const IXMLANNEX& m) {
             auto e = m->Add();
             e->setWJLB(201);
             e->setNRMC(QStringLiteral("标段"));
             e->setWJM(QStringLiteral("A.xml"));
         },
         R"(<ANNEX><FILE WJLB="201" NRMC="标段" WJM="A.xml"/></ANNEX>)", std::nullopt},
        {"absent WJLB fails and stays empty", R"(<ANNEX><FILE WJM="A.xml"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Item(0)->WJLB(); },
         R"(<ANNEX><FILE WJM="A.xml" WJLB=""/></ANNEX>)", xmlbind::ErrorKind::Conversion,
         "Could not convert variant of type (Null) into type (Integer)"},
        {"absent NRMC reads empty and is added", R"(<ANNEX><FILE WJLB="202"/></ANNEX>)",
         [](const IXMLANNEX& m) { EXPECT_EQ(m->Item(0)->NRMC(), ""); },
         R"(<ANNEX><FILE WJLB="202" NRMC=""/></ANNEX>)", std::nullopt},
        {"blanks around an integer", R"(<ANNEX><FILE WJLB=" 203 "/></ANNEX>)",
         [](const IXMLANNEX& m) { EXPECT_EQ(m->Item(0)->WJLB(), 203); },
         R"(<ANNEX><FILE WJLB=" 203 "/></ANNEX>)", std::nullopt},
        {"text is no integer", R"(<ANNEX><FILE WJLB="abc"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Item(0)->WJLB(); },
         R"(<ANNEX><FILE WJLB="abc"/></ANNEX>)", xmlbind::ErrorKind::Conversion,
         "Could not convert variant of type (OleStr) into type (Integer)"},
        {"integer overflow", R"(<ANNEX><FILE WJLB="3000000000"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Item(0)->WJLB(); },
         R"(<ANNEX><FILE WJLB="3000000000"/></ANNEX>)", xmlbind::ErrorKind::Overflow,
         "Overflow while converting variant of type (OleStr) into type (Integer)"},
        {"negative integer setter", nullptr, [](const IXMLANNEX& m) { m->Add()->setWJLB(-5); },
         R"(<ANNEX><FILE WJLB="-5"/></ANNEX>)", std::nullopt},
        {"empty text keeps the attribute", nullptr, [](const IXMLANNEX& m) { m->Add()->setBXH(QString()); },
         R"(<ANNEX><FILE BXH=""/></ANNEX>)", std::nullopt},
        {"insert 0 into an empty manifest", nullptr,
         [](const IXMLANNEX& m) { m->Insert(0)->setWJM("first"); },
         R"(<ANNEX><FILE WJM="first"/></ANNEX>)", std::nullopt},
        {"insert 2 after two entries appends", R"(<ANNEX><FILE WJM="a"/><FILE WJM="b"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Insert(2)->setWJM("c"); },
         R"(<ANNEX><FILE WJM="a"/><FILE WJM="b"/><FILE WJM="c"/></ANNEX>)", std::nullopt},
        {"insert 1 of three places second",
         R"(<ANNEX><FILE WJM="a"/><FILE WJM="b"/><FILE WJM="c"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Insert(1)->setWJM("x"); },
         R"(<ANNEX><FILE WJM="a"/><FILE WJM="x"/><FILE WJM="b"/><FILE WJM="c"/></ANNEX>)", std::nullopt},
        {"insert 5 of two fails and adds nothing", R"(<ANNEX><FILE WJM="a"/><FILE WJM="b"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Insert(5); },
         R"(<ANNEX><FILE WJM="a"/><FILE WJM="b"/></ANNEX>)", xmlbind::ErrorKind::ListIndex,
         "List index out of bounds (5)"},
        {"item at the count fails", R"(<ANNEX><FILE WJM="a"/></ANNEX>)",
         [](const IXMLANNEX& m) { m->Item(1); },
         R"(<ANNEX><FILE WJM="a"/></ANNEX>)", xmlbind::ErrorKind::ListIndex, "List index out of bounds (1)"},
        {"delete moves the next entry up", R"(<ANNEX><FILE WJM="a"/><FILE WJM="b"/></ANNEX>)",
         [](const IXMLANNEX& m) {
             // Positions are not stable over a Delete: index 0 now names what was index 1.
             m->Delete(0);
             EXPECT_EQ(m->Item(0)->WJM(), "b");
         },
         R"(<ANNEX><FILE WJM="b"/></ANNEX>)", std::nullopt},
    };
    int n = 0;
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter goes up only for cases that load markup, which gives each of them a file of
        // its own in the shared directory.
        IXMLANNEX m = c.start ? loadManifestText(dir, QStringLiteral("m%1.xml").arg(++n), c.start) : NewANNEX();
        std::optional<xmlbind::ErrorKind> got;
        QString message;
        try {
            c.action(m);
        } catch (const xmlbind::XmlError& e) {
            got = e.kind();
            message = e.message();
        }
        // Compared without a condition, so an unexpected XmlError fails a case that names none,
        // and a missing one fails a case that does.
        EXPECT_EQ(got, c.error);
        if (c.error) {
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(m->xml(), QString::fromUtf8(c.markupAfter));
    }
}

TEST(CostBindingRules, ChildGettersCreateOnceAndRootsAreChecked)
{
    ZT_GCLQD::IXMLZT_BDXX section = ZT_GCLQD::NewZT_BDXX();
    section->setGUID("G");
    section->ZT_XMXX()->Add()->setXH("1");
    // This getter alone adds the ZT_TBXX element, behind the ZT_XMXX that Add() made before it.
    // The markup below shows it although nothing was set on it.
    auto info = section->ZT_TBXX();
    EXPECT_EQ(section->xml(), R"(<ZT_BDXX GUID="G"><ZT_XMXX XH="1"/><ZT_TBXX/></ZT_BDXX>)");
    EXPECT_EQ(section->ZT_TBXX(), info);                  // the same element, not a second one
    EXPECT_EQ(section->ZT_XMXX(), section->ZT_XMXX());    // one list object per node
    // Reading an absent attribute of a typed integer fails and leaves it empty.
    EXPECT_THROW(info->GQ(), xmlbind::XmlError);
    EXPECT_EQ(info->xml(), R"(<ZT_TBXX GQ=""/>)");

    // The unit document reads its lists without adding elements.
    ZT_GCLQD::IXMLZT_ZYXX unit = ZT_GCLQD::NewZT_ZYXX();
    // Asking for the list and its count leaves the document as it was, in contrast to the
    // single-element getter above.
    EXPECT_EQ(unit->ZT_QTXX()->Count(), 0);
    EXPECT_EQ(unit->xml(), "<ZT_ZYXX/>");

    ScratchDir dir;
    // The name is the one the control-price manifest uses, so the load can fail only on the
    // content: the root is ZT_BDXX where ANNEX is required.
    const QString path = dir.file("filelistkzj.xml");
    ASSERT_TRUE(writeFile(path, R"(<?xml version="1.0"?><ZT_BDXX GUID="x"/>)"));
    try {
        LoadANNEX(path);
        FAIL() << "a section document loaded as a manifest";
    } catch (const xmlbind::XmlError& e) {
        EXPECT_EQ(e.kind(), xmlbind::ErrorKind::InterfaceNotSupported);
        EXPECT_EQ(e.message(), "Interface not supported");
    }
    // Markup that is not well formed and a file that does not exist surface as the same exception
    // type, so a caller needs one handler for both.
    ASSERT_TRUE(writeFile(path, "<ANNEX><FILE></ANNEX>"));
    EXPECT_THROW(LoadANNEX(path), xmlbind::XmlError);
    EXPECT_THROW(LoadANNEX(dir.file("missing.xml")), xmlbind::XmlError);
}

TEST(CostBindingRules, CompactFormIsByteEqualToTheHandWrittenFiles)
{
    ScratchDir dir;
    // The writer kind decides the file name: ControlPrice gives filelistkzj.xml, BidList
    // filelisttbwj.xml and TenderList filelistzbwj.xml.
    PackageManifest empty(PackageWriterKind::ControlPrice);
    ASSERT_TRUE(empty.write(dir.path()));
    EXPECT_EQ(readFile(dir.file("filelistkzj.xml")), readFile(fixturePath("costmodel/empty-annex.xml")));

    // The blanks around BX-01 belong to the input, and the fixture fixes what becomes of them. The
    // order of the two add calls matters as well, because the comparison is byte for byte.
    PackageManifest bid(PackageWriterKind::BidList, QStringLiteral(" BX-01 "));
    bid.addUnitWork(QStringLiteral("建筑工程"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF.xml"));
    bid.addSection(QStringLiteral("实验中学教学楼工程"), QStringLiteral("FEDCBA9876543210FEDCBA9876543210.xml"));
    ASSERT_TRUE(bid.write(dir.path()));
    EXPECT_EQ(readFile(dir.file("filelisttbwj.xml")), readFile(fixturePath("costmodel/manifest-compact.xml")));

    // A control-price section document: root in the writer's order, no
    // RJID, one single project naming one unit document.
    ZT_GCLQD::IXMLZT_BDXX section = ZT_GCLQD::NewZT_BDXX();
    // The row mixes text, integers and a null on purpose of the comparison, so the fixture also
    // fixes how these are written or left out.
    const CostRow row(QStringLiteral("ZT_BDXX"),
                      {{"GUID", "B7D1C0E2A3F54B6C8D9E0F1A2B3C4D5E"}, {"ID", qint64(1)},
                       {"XMBH", "XM-2026-001"}, {"BDMC", "实验中学教学楼工程"}, {"ZBR", "实验中学"},
                       {"WJLX", qint64(3)}, {"JSMS", qint64(2)}, {"BZ", QVariant()}});
    SectionOptions options;
    // The time and the program version are set by hand, so the written bytes cannot depend on the
    // clock or the build.
    options.now = QDateTime(QDate(2026, 3, 17), QTime(8, 30, 5));
    options.programVersion = QStringLiteral("1.0.0.0");
    fillSectionRoot(section, row, PackageWriterKind::ControlPrice, options);
    // Reals with and without decimals, a zero and a null stand side by side, because their written
    // forms are part of the byte comparison.
    const CostRow project(QStringLiteral("ZT_XMXX"),
                          {{"GUID", "X1"}, {"XH", qint64(1)}, {"XMID", qint64(1)}, {"XMMC", "教学楼"},
                           {"XMZJ", 1234.567}, {"FBFXHJ", 1234.5}, {"QTXMCSHJ", 100.0}, {"QTXMHJ", QVariant()},
                           {"GF", 0.0}, {"SJ", 64.3}, {"AQWMSGF", 10.0}, {"ZGJ", qint64(100)}});
    addSingleProject(section, project, PackageWriterKind::ControlPrice)
        ->Add()->setFILENAME(QStringLiteral("0123456789ABCDEF0123456789ABCDEF.xml"));
    ASSERT_TRUE(writeCostDocument(section, dir.file("section.xml"), CostFileForm::Compact));
    EXPECT_EQ(readFile(dir.file("section.xml")), readFile(fixturePath("costmodel/section-compact.xml")));
}

TEST(CostBindingRules, ProjectTreeModelCarriesTheStoredValues)
{
    const CostRow section(QStringLiteral("ZT_BDXX"), {{"ID", qint64(7)}, {"BDMC", "标段"}, {"ZBR", "单位"}});
    const std::vector<CostRow> projects = {
        CostRow(QStringLiteral("ZT_XMXX"), {{"XH", qint64(1)}, {"XMID", qint64(3)}, {"XMMC", "教学楼"},
                                            {"XMZJ", 100.0}, {"ZBDW", QVariant()}, {"ZBSL", 1.0}, {"BZ", "b"}}),
    };
    ZT_GCLQD::IXMLZT_BDXX tree = newProjectTreeModel(section, projects);
    // BDXXID is not in the project row; it is the section's ID, 7, carried down to the project.
    // Whole reals are written without decimals, 100.0 as "100", and the null ZBDW becomes an empty
    // attribute instead of being left out.
    EXPECT_EQ(tree->xml(), R"(<ZT_BDXX ID="7" BDMC="标段" ZBR="单位"><ZT_XMXX BDXXID="7" XH="1" XMID="3" )"
                           R"(XMMC="教学楼" XMZJ="100" ZBDW="" ZBSL="1" BZ="b"/></ZT_BDXX>)");
}

TEST(CostBindingRules, IndentedFormIsAcceptedByXmllint)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    PackageManifest tender(PackageWriterKind::TenderList);
    // The names hold &, <, > and quotes, which must be escaped for xmllint to accept the file and
    // for the reload to give the same text.
    tender.addUnitWork(QStringLiteral("建筑工程 & <安装>"), QStringLiteral("A.xml"));
    tender.addSection(QStringLiteral("标段\"一\""), QStringLiteral("B.xml"));
    ASSERT_TRUE(tender.write(dir.path()));
    const QString path = dir.file("filelistzbwj.xml");
    const QByteArray bytes = readFile(path);
    // The indented form uses CRLF line ends and two blanks per level. The start is compared as
    // bytes, since an XML parser would normalize the line ends and hide a change.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ANNEX>\r\n  <FILE "))
        << bytes.left(80).toStdString();
    const auto lint = runTool("xmllint", {"--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    // The same entries read back in order.
    IXMLANNEX again = LoadANNEX(path);
    ASSERT_EQ(again->Count(), 2);
    EXPECT_EQ(again->Item(0)->NRMC(), QStringLiteral("建筑工程 & <安装>"));
    // The section was added second and reads back second, with 201 as its WJLB.
    EXPECT_EQ(again->Item(1)->WJLB(), 201);
}

TEST(CostBindingRules, GbkDeclaredManifestLoads)
{
    ScratchDir dir;
    QStringEncoder gbk("GBK");
    // Whether Qt can encode GBK depends on how it was built, so this stops the test before an
    // unusable encoder produces misleading bytes.
    ASSERT_TRUE(gbk.isValid());
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<ANNEX>\r\n  <FILE WJLB=\"204\" NRMC=\"客户端数据库文件\" WJM=\"数据.db\"/>\r\n</ANNEX>\r\n");
    const QByteArray bytes = gbk.encode(text);
    // Shows that the bytes really are not UTF-8. Were they equal, the load would succeed without
    // the declared encoding being used at all.
    ASSERT_NE(bytes, text.toUtf8());
    IXMLANNEX m = loadManifestText(dir, QStringLiteral("gbk.xml"), bytes);
    ASSERT_EQ(m->Count(), 1);
    EXPECT_EQ(m->Item(0)->WJLB(), 204);
    EXPECT_EQ(m->Item(0)->NRMC(), QStringLiteral("客户端数据库文件"));
    EXPECT_EQ(m->Item(0)->WJM(), QStringLiteral("数据.db"));
}

} // namespace
