// The zip interface file: extraction, unchanged round trips of its
// documents, the works tree, the identification texts, the section-level
// writes, unit-work files that would leave the folder, and the packing list.

#include "InterfaceSample.h"

#include "cost/model/ConstructionProject.h"
#include "cost/model/InterfaceFile.h"
#include "cost/model/UnitWork.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <functional>

using namespace cost::interfacefile;
using cost::ConstructionProject::IXMLConstructionProject;
using cost::ConstructionProject::LoadConstructionProject;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

// Goes through a file because the loader takes a path. The name is fixed, so a second call with
// the same directory overwrites the first markup. The bytes are UTF-8, which XML assumes when
// there is no declaration.
IXMLConstructionProject projectFrom(const ScratchDir& dir, const QString& markup)
{
    const QString path = dir.file(QStringLiteral("Projects.xml"));
    EXPECT_TRUE(writeFile(path, markup.toUtf8()));
    return LoadConstructionProject(path);
}

// Canonical form of a file from its root element on (what stands before the
// root is not carried over by design).
QByteArray canonicalRoot(const QString& file, const QByteArray& rootTag)
{
    const auto r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // Canonical XML drops the declaration, but a comment ahead of the root can remain, so the text
    // is cut at the first root tag.
    return r.out.mid(r.out.indexOf("<" + rootTag));
}

// Resolves each unit reference to a path, in the order of the walk; the two empty callbacks are
// simply not used. A reference that cannot be resolved throws out of the walk. Paths come back
// joined by line feeds, so a tree without units gives an empty string, which split() turns into
// one empty entry and not into an empty list.
QString unitFolderList(const QString& folder, const IXMLConstructionProject& project)
{
    QStringList files;
    walkWorksTree(project->Projectfee(),
                  {{}, [&](int, int, const IXMLUnitWorks& ref) { files << unitWorkPathOrThrow(folder, ref->RelFileName()); }, {}});
    return files.join(QLatin1Char('\n'));
}

} // namespace

TEST(InterfaceFile, ExtractsLoadsAndSavesUnchanged)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    const QString archive = suite::test::makeInterfaceSample(dir.path());
    ASSERT_FALSE(archive.isEmpty());
    const QString runTemp = dir.file(QStringLiteral("run"));
    const Extraction first = extractInterfaceFile(archive, runTemp);
    // The same archive and the same parent folder again: each extraction must get a folder of its
    // own, or a second opening would overwrite the files of the first.
    const Extraction second = extractInterfaceFile(archive, runTemp);
    ASSERT_TRUE(first.ok()) << first.zip.message.toStdString();
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first.folder, second.folder);
    EXPECT_EQ(QFileInfo(first.folder).absolutePath(), QDir(runTemp).absolutePath());
    // Qt's permission flags take one hex digit per class of user, 0x0070 for the group and 0x0007
    // for others, so the mask is hexadecimal and not the octal 077 of chmod.
    EXPECT_EQ(QFileInfo(first.folder).permissions() & 0x0077, 0) << "only the user may enter";

    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    const IXMLConstructionProject project = LoadConstructionProject(QDir(first.folder).filePath(QStringLiteral("Projects.xml")));
    const QStringList units = unitFolderList(first.folder, project).split(QLatin1Char('\n'));
    // Asserted because the loop below picks out a unit by its index.
    ASSERT_EQ(units.size(), 5);

    const QString projectOut = out + QStringLiteral("/Projects.xml");
    ASSERT_TRUE(saveInterfaceDocument(project, projectOut));
    // Canonical forms show that the content is unchanged. They hide the declaration, the line ends
    // and the attribute order, so those are checked on the raw bytes below.
    EXPECT_EQ(canonicalRoot(projectOut, "ConstructionProject"),
              canonicalRoot(QDir(first.folder).filePath(QStringLiteral("Projects.xml")), "ConstructionProject"));
    const QByteArray projectBytes = readFile(projectOut);
    EXPECT_TRUE(projectBytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ConstructionProject "));
    // The empty Segment must be written as an empty attribute and not dropped, and the attributes
    // must not be sorted.
    EXPECT_TRUE(projectBytes.contains(
        "<ConstructionProject Number=\"P-01\" Name=\"" + QStringLiteral("示例建设项目").toUtf8()
        + "\" Segment=\"\" ProjectAdress=")) << "attribute order is the file's";
    EXPECT_FALSE(projectBytes.contains("<!--"));

    for (int u = 0; u < units.size(); ++u) {
        const auto unit = cost::UnitWork::LoadUnitWorks(units[u]);
        // Numbered names keep the outputs in one flat folder, so the subfolders used by some
        // references need not be made.
        const QString unitOut = out + QStringLiteral("/unit%1.xml").arg(u + 1);
        ASSERT_TRUE(saveInterfaceDocument(unit, unitOut));
        EXPECT_EQ(canonicalRoot(unitOut, "UnitWorks"), canonicalRoot(units[u], "UnitWorks")) << units[u].toStdString();
        const QByteArray bytes = readFile(unitOut);
        EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<UnitWorks>"));
        // Index 3 is the fourth unit. The output declares UTF-8 whatever the source declared, so
        // the Chinese text has to be found re-encoded; copied GBK bytes would not match.
        if (u == 3) { // declared GBK in the archive
            EXPECT_TRUE(bytes.contains(QStringLiteral("排水管网").toUtf8()));
        }
    }
}

TEST(InterfaceFile, RefusedArchives)
{
    ScratchDir dir;
    const QString runTemp = dir.file(QStringLiteral("run"));
    const QString noProjects = dir.file(QStringLiteral("noprojects.YDBX"));
    // A sound zip that holds only a unit file, so that the refusal comes from the absent
    // Projects.xml and not from damage.
    ASSERT_TRUE(ziplayer::writeArchive(noProjects, suite::test::fixturePath(QStringLiteral("cost/interface")),
                                       {QStringLiteral("u3.xml")}).ok());
    const QString damaged = dir.file(QStringLiteral("damaged.YDBX"));
    // The first four bytes are the signature of a zip's local file header, so looking at the start
    // of the file is not enough to detect the damage.
    ASSERT_TRUE(writeFile(damaged, "PK\x03\x04 not really a zip"));
    const Extraction missing = extractInterfaceFile(noProjects, runTemp);
    EXPECT_EQ(missing.status, ExtractStatus::MissingProjects);
    const Extraction broken = extractInterfaceFile(damaged, runTemp);
    EXPECT_EQ(broken.status, ExtractStatus::Damaged);
    // Both refused extractions used this parent folder, so one check after the two covers them. It
    // also holds if the folder was never made.
    EXPECT_TRUE(QDir(runTemp).isEmpty()) << "a refused extraction leaves no folder";
    EXPECT_EQ(QString::fromUtf8(kMissingProjectsText), QStringLiteral("缺少标段工程XML文件！"));
}

TEST(InterfaceFile, WorksTreeNumbering)
{
    // Every reference names the same file, which lets the packing check at the end of the loop
    // show that repeated names are merged.
    const QString unit = QStringLiteral("<UnitWorks RelFileName=\"u.xml\"/>");
    const QString two = QStringLiteral("<SectionalWorks Name=\"A\">") + unit + unit + QStringLiteral("</SectionalWorks>");
    const QString three = QStringLiteral("<SectionalWorks Name=\"B\">") + unit + unit + unit + QStringLiteral("</SectionalWorks>");
    const QString nested = QStringLiteral("<SectionalWorks Name=\"C\">") + unit
                           + QStringLiteral("<SectionalWorks Name=\"D\"/></SectionalWorks>");
    const QString nestedSingle = QString::fromUtf8(kNestedSingleText);
    // Unit numbers k run on across single projects and do not start again: two units and then
    // three give "1:1,2 2:3,4,5". An empty single project still uses up an i, as in "1: 2:1,2 3:
    // 4:3,4,5". In the nested case the visits before the refused item have already been reported,
    // so a callback with lasting effects may have run by the time the refusal comes back.
    const struct {
        const char* name;
        QString fee;
        QString visits;    // "i:k,k" per single project
        QString refusal;
    } cases[] = {
        {"two and three references", two + three, QStringLiteral("1:1,2 2:3,4,5"), {}},
        {"an empty item does not advance k", QStringLiteral("<SectionalWorks/>") + two + QStringLiteral("<SectionalWorks/>") + three,
         QStringLiteral("1: 2:1,2 3: 4:3,4,5"), {}},
        // Units directly under Projectfee come after the single projects'
        // units, wherever they stand, in the single project of key 0.
        {"a unit under the section first", unit + two + three, QStringLiteral("1:1,2 2:3,4,5 0:6"), {}},
        {"units under the section first and last", unit + two + three + unit,
         QStringLiteral("1:1,2 2:3,4,5 0:6,7"), {}},
        {"units under the section alone", unit + unit, QStringLiteral("0:1,2"), {}},
        {"nested item in the third", two + three + nested + two, QStringLiteral("1:1,2 2:3,4,5"), nestedSingle},
        {"no items at all", QString(), QString(), {}},
    };
    for (const auto& c : cases) {
        // A fresh directory per case, because projectFrom writes under a fixed name.
        ScratchDir dir;
        const auto project = projectFrom(dir, QStringLiteral("<ConstructionProject><Projectfee>") + c.fee
                                                  + QStringLiteral("</Projectfee></ConstructionProject>"));
        QStringList visits;
        // The callbacks build the visits text: the first opens an entry for a single project, the
        // second adds a unit number to the newest entry, and the third opens the entry with key 0.
        // An empty return value means that the tree was accepted.
        const QString refusal = walkWorksTree(project->Projectfee(), {
            [&](int i, const IXMLSectionalWorks&) { visits << QString::number(i) + QLatin1Char(':'); },
            [&](int i, int k, const IXMLUnitWorks&) {
                // A unit must belong to the entry opened last. This relies on the opening callback
                // having run before, also for the units directly under the section.
                EXPECT_EQ(visits.last().section(QLatin1Char(':'), 0, 0), QString::number(i));
                // The comma is left out while the entry still ends in its colon: "1:" becomes
                // "1:1" and then "1:1,2".
                visits.last() += (visits.last().endsWith(QLatin1Char(':')) ? QString() : QStringLiteral(",")) + QString::number(k);
            },
            [&](const QList<IXMLUnitWorks>& refs) {
                // This callback is expected only when there are units directly under the section,
                // so a tree without them gets no "0:" entry.
                EXPECT_FALSE(refs.isEmpty());
                visits << QStringLiteral("0:");
            }});
        EXPECT_EQ(visits.join(QLatin1Char(' ')), c.visits) << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
        const WorksTreeShape shape = worksTreeShape(project->Projectfee());
        EXPECT_EQ(shape.refusal, c.refusal) << c.name;
        // One file named by several references is packed once.
        const QStringList packed = packingList(project->Projectfee());
        EXPECT_EQ(packed, c.refusal.isEmpty() ? QStringList{QStringLiteral("Projects.xml")}
                                                    + (shape.unitCount() ? QStringList{QStringLiteral("u.xml")} : QStringList())
                                              : QStringList()) << c.name;
    }
}

TEST(InterfaceFile, ProjectMustMatchTheTreeOneToOne)
{
    WorksTreeShape tree;
    // Two single projects with two and three units. The project side is given in the same form, as
    // a list of unit counts in order.
    tree.unitsPerSingle = {2, 3};
    const QString single = QString::fromUtf8(kSingleMismatchText);
    const QString unit = QString::fromUtf8(kUnitMismatchText);
    // The number of single projects decides first: {2} and {2, 3, 1} get the text for single
    // projects. With equal numbers the counts are compared by position, so {3, 2} is refused
    // although its total is also 5.
    const struct {
        QList<int> project;
        QString refusal;
    } cases[] = {
        {{2, 3}, {}},
        {{2, 3, 1}, single},   // a single project the bidder added
        {{2}, single},         // one deleted
        {{2, 4}, unit},        // a unit project added
        {{3, 2}, unit},        // one moved
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchProjectToTree(tree, c.project), c.refusal);
    // The units directly under the section, counted apart.
    EXPECT_EQ(matchProjectToTree(tree, {2, 3}, 1), unit);
    // The tree is changed step by step and the checks depend on it: the same call with 1 was
    // refused just before, while the tree had no section units, and matches now.
    tree.sectionUnits = 1;
    EXPECT_EQ(matchProjectToTree(tree, {2, 3}, 1), QString());
    EXPECT_EQ(matchProjectToTree(tree, {2, 3}, 0), unit);
    EXPECT_EQ(matchProjectToTree(tree, {2, 3}, 2), unit);
    // A refusal already held by the tree is handed back in place of the result of a count
    // comparison.
    tree.refusal = QString::fromUtf8(kNestedSingleText);
    EXPECT_EQ(matchProjectToTree(tree, {2, 3}), tree.refusal);
}

TEST(InterfaceFile, IdentificationTexts)
{
    SUITE_REQUIRE_TOOL("base64");
    // Used to build the expected bytes below: the identification text is GBK before it becomes
    // Base64, so a Chinese character takes two bytes and not the three of UTF-8.
    QStringEncoder gbk("GBK");
    // Decodes with an outside tool, so that the result does not depend on the encoder under test.
    auto decoded = [](const QString& value) {
        // -i: the CR of each line break is no Base64 character.
        const auto r = runTool(QStringLiteral("base64"), {QStringLiteral("-d"), QStringLiteral("-i")}, value.toLatin1());
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    };
    const QString id1 = producerId(QStringLiteral("1.3.1.11"));
    // The version passed in becomes the third of four fields separated by semicolons.
    EXPECT_EQ(decoded(id1), QByteArray("QUENDA_BRANLOW_A;ZENTROWWJ;1.3.1.11;0"));

    // Base64 turns each started group of 3 bytes into 4 characters. 54 bytes give 18 groups and 72
    // characters, a short line without a break; 56 bytes give 19 groups, the last one padded, and
    // so a full line of 76. A full line gets its CR LF even when nothing follows, while 58 bytes
    // leave 4 characters on a second line without one.
    const struct {
        int bytes;
        int chars;          // Base64 characters before the first CR LF
        bool endsWithLine;  // the output is a whole number of 76-character lines
    } lines[] = {{54, 72, false}, {56, 76, true}, {57, 76, true}, {58, 76, false}, {114, 76, true}, {3, 4, false}};
    for (const auto& l : lines) {
        const QByteArray input(l.bytes, 'x');
        const QString text = base64Lines(input);
        // Without a CR LF the whole text is the first line, so its full size is taken.
        EXPECT_EQ(text.indexOf(QStringLiteral("\r\n")) < 0 ? text.size() : text.indexOf(QStringLiteral("\r\n")), l.chars) << l.bytes;
        EXPECT_EQ(text.endsWith(QStringLiteral("\r\n")), l.endsWithLine) << l.bytes;
        EXPECT_EQ(decoded(text), input) << l.bytes;
    }

    // Empty parts still keep their places: both separators are written.
    EXPECT_EQ(decoded(machineId({}, {}, {})), QByteArray(";;"));
    // A semicolon inside a part would look like a separator, so it becomes a vertical bar: "磁盘;1"
    // turns into "磁盘|1", and the two network addresses are joined the same way. The decoded text
    // keeps exactly two semicolons.
    EXPECT_EQ(decoded(machineId(QStringLiteral("000306A9-00100800-7FBAE3FF-BFEBFBFF"), QStringLiteral("磁盘;1"),
                                QStringLiteral("aa:bb:cc:dd:ee:ff;00:11:22:33:44:55"))),
              QByteArray(gbk.encode(QStringLiteral("000306A9-00100800-7FBAE3FF-BFEBFBFF;磁盘|1;aa:bb:cc:dd:ee:ff|00:11:22:33:44:55"))));
    // The values depend on the computer that runs the test, so only the shape is checked: two
    // separators, and a processor part that is either empty or four groups of eight hex digits in
    // capitals.
    const QByteArray here = decoded(machineIdOfThisPc());
    EXPECT_EQ(here.count(';'), 2) << here.constData();
    const QString processor = QString::fromLatin1(here.left(here.indexOf(';')));
    EXPECT_TRUE(processor.isEmpty()
                || QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{8}){3}$")).match(processor).hasMatch())
        << here.constData();
}

TEST(InterfaceFile, SectionLevelWrites)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    // No SystemInfo, TenderInfo or ProjectInfo: the export makes them.
    const auto project = projectFrom(dir, QStringLiteral(
        "<ConstructionProject Number=\"7\" FileKind=\"x\"><Projectfee Name=\"N\" Total=\"1\"/></ConstructionProject>"));
    // The total has six decimals and is expected back with five, both in ProjectInfo and in
    // Projectfee.
    SectionValues v{QStringLiteral("一标段"), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("C-9"), 1234.567891};
    const QString id2 = machineId(QStringLiteral("P"), QStringLiteral("D"), QStringLiteral("M"));
    // The time is passed in and not taken from the system clock, so MakeDate can be compared
    // exactly. The one-digit month, day and time parts show that zeros are filled in.
    writeSectionLevel(project, v, QStringLiteral("2.0.1.5"), id2, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    const QString file = dir.file(QStringLiteral("out.xml"));
    ASSERT_TRUE(saveInterfaceDocument(project, file));
    // Read back from the saved file, so that the checks below cover what was written out and not
    // only the tree in memory.
    const auto again = LoadConstructionProject(file);
    EXPECT_EQ(again->Segment(), QStringLiteral("一标段"));
    EXPECT_EQ(again->TenderInfo()->TendereeInfo()->Tenderee(), QStringLiteral("甲"));
    EXPECT_EQ(again->TenderInfo()->ProxyInfo()->Proxy(), QStringLiteral("乙"));
    EXPECT_EQ(again->TenderInfo()->ProxyInfo()->CertNo(), QStringLiteral("C-9"));
    EXPECT_EQ(again->ProjectInfo()->Total(), QStringLiteral("1234.56789"));
    EXPECT_EQ(again->Projectfee()->Total(), QStringLiteral("1234.56789"));
    EXPECT_EQ(again->Projectfee()->Name(), QStringLiteral("N")) << "not written";
    EXPECT_EQ(again->SystemInfo()->ID1(), producerId(QStringLiteral("2.0.1.5")));
    EXPECT_EQ(again->SystemInfo()->ID2(), id2);
    EXPECT_EQ(again->SystemInfo()->MakeDate(), QStringLiteral("2024-03-05 07:08:09"));
    // Looked up in the raw bytes because "x" is no integer and reading it through the typed getter
    // would fail.
    EXPECT_TRUE(readFile(file).contains("FileKind=\"x\"")) << "an unread integer stays as it was";
    EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0);
}

TEST(InterfaceFile, UnitFilesOutsideTheFolderAreMissing)
{
    SUITE_REQUIRE_TOOL("unzip");
    ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("x"));
    // The folder lies inside the scratch directory, next to outside.xml. The paths that lead out
    // through the parent thus reach a file that exists, and a plain existence test would accept
    // them.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("outside.xml")), "<UnitWorks/>"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Projects.xml"), "<ConstructionProject/>"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/in.xml"), "<UnitWorks/>"));
    // With this link "up/outside.xml" contains no ".." and still ends outside the folder. Refusing
    // it takes resolving links, not just looking at the text of the path.
    ASSERT_TRUE(QFile::link(dir.path(), folder + QStringLiteral("/up")));
    // A step to the parent, an absolute path, a drive letter, a way out through a real subfolder,
    // a link and an empty name.
    const char* outside[] = {"../outside.xml", "/etc/hostname", "C:\\x.xml", "sub/../../outside.xml",
                             "up/outside.xml", ""};
    for (const char* rel : outside) {
        const QString name = QString::fromUtf8(rel);
        // The same name is tried in three ways: the lookup returns an empty path, the throwing
        // form raises a Load error, and packing reports Missing.
        EXPECT_TRUE(unitWorkFile(folder, name).isEmpty()) << rel;
        try {
            // The exception is expected while the argument is evaluated, before the loader is
            // entered. If nothing is thrown, the next line records the failure.
            cost::UnitWork::LoadUnitWorks(unitWorkPathOrThrow(folder, name));
            ADD_FAILURE() << rel << " was loaded";
        } catch (const xmlbind::XmlError& e) {
            EXPECT_EQ(e.kind(), xmlbind::ErrorKind::Load) << rel;
        }
        const QString target = dir.file(QStringLiteral("out.YDBX"));
        const auto packed = packInterfaceFile(target, folder, {QStringLiteral("Projects.xml"), name});
        EXPECT_EQ(packed.status, ziplayer::ZipStatus::Missing) << rel;
        // Projects.xml comes first in the list and does exist, so this shows that a later missing
        // name leaves no partly filled archive behind.
        EXPECT_FALSE(QFileInfo::exists(target)) << rel;
    }
    // The counterpart to the refusals: a backslash in a reference counts as a folder separator,
    // and a file inside the folder is found.
    EXPECT_EQ(unitWorkFile(folder, QStringLiteral("sub\\in.xml")), folder + QStringLiteral("/sub/in.xml"));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("outside.xml"))), QByteArray("<UnitWorks/>"));
}

TEST(InterfaceFile, PackingListInDocumentOrder)
{
    SUITE_REQUIRE_TOOL("unzip");
    ScratchDir dir;
    const QString archive = suite::test::makeInterfaceSample(dir.path());
    const Extraction x = extractInterfaceFile(archive, dir.file(QStringLiteral("run")));
    ASSERT_TRUE(x.ok());
    const auto project = LoadConstructionProject(QDir(x.folder).filePath(QStringLiteral("Projects.xml")));
    // The names come from the loaded document and not from a listing of the folder, so the
    // references decide both what is packed and in which order.
    const QStringList names = packingList(project->Projectfee());
    const QString target = dir.file(QStringLiteral("new.YDBX"));
    const auto packed = packInterfaceFile(target, x.folder, names);
    ASSERT_TRUE(packed.ok()) << packed.message.toStdString();
    const auto listed = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), target});
    EXPECT_EQ(listed.out, QByteArray("Projects.xml\nunits/u1.xml\nunits/u2.xml\nu3.xml\nu4.xml\nu5.xml\n"));
}

#ifdef COSTDUMP_PROGRAM
TEST(InterfaceFile, CostdumpPrintsTreeCodesAndSummary)
{
    ScratchDir dir;
    const QString archive = suite::test::makeInterfaceSample(dir.path());
    const auto r = runTool(QStringLiteral(COSTDUMP_PROGRAM), {archive});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    const QString out = QString::fromUtf8(r.out);
    // Matched at the start, so the tree has to be the first thing printed. The references appear
    // as the document writes them, backslash and "./" included, and the unit numbers run on from
    // the first single project into the second.
    EXPECT_TRUE(out.startsWith(QStringLiteral(
        "single 1 单项一\nunit 1 of 1 units\\u1.xml\nunit 2 of 1 units/u2.xml\n"
        "single 2 单项二\nunit 3 of 2 u3.xml\nunit 4 of 2 u4.xml\nunit 5 of 2 ./u5.xml\n"))) << r.out.constData();
    // The order of these lines is not checked. Each text ends with its line feed, so the beginning
    // of a longer line does not count as a match.
    for (const char* line : {"  1F0;Q1;D0;D0; 1-1-1 挖土附加\n", "  1F1;Q0;D1; 5-2 模板\n", "  2Q0; 011701001 直接清单\n",
                             "  4E0;D0;O0; 17-1 脚手架搭拆\n", "  4D0; 011702001 模板\n",
                             "  1 101001 ZHGR_10 1 1.1 综合工日 12\n", "  3 101199 QT_30 1 3.8 其他 5\n",
                             "unit 4 u4.xml\n bill table\n  1F0; 04 管道铺设\n"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line;
}
#endif

TEST(InterfaceFile, BindingReachesEveryShape)
{
    const QString base = suite::test::fixturePath(QStringLiteral("cost/interface"));
    const auto project = LoadConstructionProject(base + QStringLiteral("/Projects.xml"));
    // The items nest within their own kind; this chain goes down to the third level, where only
    // the right depth gives this remark.
    EXPECT_EQ(project->ProjectInfo()->AttrInfos()->Item(0)->Item(0)->Item(0)->Remark(), QStringLiteral("第三层"));
    EXPECT_EQ(project->Projectfee()->EquipmentCostSum()->Item(0)->Charges()->Item(0)->Item(0)->Name(), QStringLiteral("装卸"));
    // Codes such as Kind are read as integers, while amounts and quantities further down are
    // compared as text, just as they are written.
    EXPECT_EQ(project->Projectfee()->EquipmentCostSum()->Item(0)->Kind(), 1);
    EXPECT_EQ(project->SpecifyCostSum()->Item(0)->Kind(), 1);
    EXPECT_EQ(project->Projectfee()->SectionalWorks()->Item(0)->UnitWorks()->Item(0)->ValuationMethod(), 1);
    EXPECT_EQ(project->FileKind(), 2);

    namespace U = cost::UnitWork;
    const auto unit = U::LoadUnitWorks(base + QStringLiteral("/units/u1.xml"));
    EXPECT_EQ(unit->Configure()->Decimal()->Quantity(), 3);
    EXPECT_EQ(unit->Configure()->ChargeTables()->Item(0)->Item(0)->Item(0)->Name(), QStringLiteral("其中"));
    EXPECT_EQ(unit->PreliminariesTable()->Costs()->Labor(), QStringLiteral("1"));
    const auto bill = unit->BillTable();
    EXPECT_EQ(bill->Costs()->Material(), QStringLiteral("500"));
    // A Norm list exists both directly under the bill table and inside a divisional work. The
    // different codes X-2 and X-1 show which level was read.
    EXPECT_EQ(bill->Norm()->Item(0)->Code(), QStringLiteral("X-2"));
    EXPECT_EQ(bill->DivisionalWorks()->Item(1)->Norm()->Item(0)->Code(), QStringLiteral("X-1"));
    const auto item = bill->DivisionalWorks()->Item(0)->ListProjects()->Item(1);
    EXPECT_TRUE(item->Major());
    const auto norm = item->Norm()->Item(0);
    EXPECT_EQ(norm->ResElements()->ResElementItem()->Item(0)->Item(0)->ResID(), QStringLiteral("R2"));
    // ResElements can hold norms of its own next to its resource items, and both lists are reached
    // from the same parent.
    EXPECT_EQ(norm->ResElements()->Norm()->Item(0)->Code(), QStringLiteral("1-1-1"));
    EXPECT_FALSE(item->BillAnalysis()->BillResElements()->Item(0)->MaterialAppraisals());
    EXPECT_EQ(item->BillAnalysis()->NormAnalysis()->Item(0)->LaborPrice(), QStringLiteral("10"));
    EXPECT_EQ(unit->PreliminariesTable()->PreliminariesByTotal()->DivisionalWorks()->Item(0)->ListProjects()->Item(0)->Rate(),
              QStringLiteral("3.5"));
    // One day-work group sits inside another here, and the item is found only below the inner one.
    EXPECT_EQ(unit->DayWorks()->DayWorkGroup()->Item(0)->DayWorkGroup()->Item(0)->DayWorkItem()->Item(0)->Name(),
              QStringLiteral("水泥"));
    EXPECT_EQ(unit->Resource()->Item(1)->Item(0)->ResID(), QStringLiteral("R3a"));
    EXPECT_EQ(unit->Resource()->Item(1)->Provider(), 1);
    EXPECT_EQ(unit->ContractorMaterials()->PriceIndexTable()->Item(0)->Weight(), QStringLiteral("0.2"));
    EXPECT_EQ(unit->SitevisaCosts()->Item(0)->Code(), QStringLiteral("V1"));

    // Integers and booleans fail only where they are read.
    const struct {
        const char* name;
        std::function<void()> read;
    } failing[] = {
        {"Decimal/Appraisals", [&] { unit->Configure()->Decimal()->Appraisals(); }},
        {"nested ChargeItem/Decimal", [&] { unit->Configure()->ChargeTables()->Item(0)->Item(0)->Item(0)->Decimal(); }},
        {"absent MaterialAppraisals",
         [&] { bill->DivisionalWorks()->Item(0)->ListProjects()->Item(0)->BillAnalysis()->BillResElements()->Add()->MaterialAppraisals(); }},
        {"ExtraItem/Kind", [&] { unit->ExtraTable()->Item(1)->Kind(); }},
    };
    for (const auto& f : failing)
        EXPECT_THROW(f.read(), xmlbind::XmlError) << f.name;
}
