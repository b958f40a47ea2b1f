// The content list's rows, compared with text written out by hand.

#include "ContentFixtures.h"
#include "content/ContentList.h"
#include "content/DirectoryTrees.h"

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Checks the HTML rows made from a directory tree: each test writes a small project as XML, loads
// it, builds a tree from it and has listFor turn the tree into text, which is compared with rows
// spelled out by hand. The tree has to be built before the list, because the list starts from the
// tree's first top-level item. The work folder is a second input, since a download link and the
// check of an imported file depend on files found there. The template's empty table body is where
// the rows end up.
const char kTemplate[] = "<table><tbody id=\"tbnr_tbody\"></tbody></table>";

// A project with a chapter of two Word items (one answered, one whose
// template is missing from the work folder) and a table item answered per
// subpackage.
QString projectBody(const QString& packages)
{
    // NR names the template and NRZ the answer, both relative to the work folder, where
    // makeWorkFiles writes them. That gives D2 a download link and a checked import link.
    const QString answeredWord = contentXml(
        "C2", "6",
        "<NR>tb/tpl_d2.docx</NR><SFXZ>1</SFXZ><POSTDATA><POST><ID>C2</ID><BBH></BBH><XXNRS><XXNR><NRLB>6</NRLB>"
        "<NRZ>resources/tb/ans.docx</NRZ></XXNR></XXNRS></POST>"
        // an answer for a subpackage does not count for a directory answered once
        "<POST><ID>C2</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>6</NRLB><NRZ>resources/tb/ans.docx</NRZ></XXNR></XXNRS></POST>"
        "</POSTDATA>");
    // D1 has no content, so it gets no row and only supplies the chapter column for D2 and D3.
    // D3's name has blanks around it which the expected row no longer shows, and its last argument
    // brings the 暗标内容 marks. D4 is answered per lot, so with both lots chosen it gives two rows,
    // four in all.
    return "<PACKAGES>" + packages + "</PACKAGES><DIRECTORIES>" + directory("D1", "", "第一章 商务", "0")
           + directory("D2", "D1", "投标函", "0", {}, answeredWord)
           + directory("D3", "D1", " 法人授权书 ", "0", {}, contentXml("C3", "6", "<NR>tb/missing.docx</NR>"), "1")
           + directory("D4", "", "技术方案", "1", {"B1", "B2"}, contentXml("C4", "6") + contentXml("C5", "2"))
           + "</DIRECTORIES>";
}

// Starts at the first top-level item, which is the root 所有内容 in tv1 and the first lot's node in
// tv2. When asked is given, it collects the ids passed to the callback, in call order.
QString listFor(QTreeWidget& tv, const QString& workDir, QStringList* asked = nullptr)
{
    content::TContentList list({workDir,
                                [asked](const QString& dirId, const QString& bid) {
                                    // asked is null when a caller doesn't want the log, so it's
                                    // tested before use.
                                    if (asked)
                                        *asked << dirId + "/" + bid;
                                    // True means that the row is not complete: B1 gets true and an
                                    // empty span class, B2 gets false and the green check. Turning
                                    // the comparison round would swap the two checks.
                                    return bid != "B2";   // only D4 for B2 is complete
                                },
                                {}});
    return list.crHtmlAllNode(QString::fromLatin1(kTemplate), tv.topLevelItem(0));
}

// Writes the two files that C2 names but not tb/missing.docx, which is why D3's row has an import
// link and no download link. The content is plain text, so the rows rest on the files being there
// and not on their being real Word documents.
void makeWorkFiles(const suite::test::ScratchDir& work)
{
    QDir(work.path()).mkpath("tb");
    QDir(work.path()).mkpath("resources/tb");
    suite::test::writeFile(work.file("tb/tpl_d2.docx"), "docx");
    suite::test::writeFile(work.file("resources/tb/ans.docx"), "docx");
}

} // namespace

TEST(ContentList, RowsOfTheFullTree)
{
    suite::test::ScratchDir work;
    makeWorkFiles(work);
    const auto project = loadProject(work, projectBody(package("B1", "一标段", true) + package("B2", "二标段", true)));
    QTreeWidget tv;
    tv.setObjectName("tv1");
    content::TDirectoryTrees trees;
    trees.getDirectoriesTreeF(&tv, project);

    QStringList asked;
    // The row number runs on across chapters. Element ids join a prefix, the directory id and the
    // lot id, as in abjnr_D4_B1; a directory answered once has no lot id, so its ids end in an
    // underscore, as in adrwj_D2_. Lines end in CR LF, and a blank line stands between rows but
    // not after the last one.
    const QString expected = QString::fromUtf8(
        "<table><tbody id=\"tbnr_tbody\">\r\n"
        "    <tr>\r\n"
        "        <td class=\"tc\">1</td>\r\n"
        "        <td>第一章 商务</td>\r\n"
        "        <td>投标函</td>\r\n"
        "        <td class=\"right-ico\">\r\n"
        "            <a href=\"#\" class=\"btn btn-action\" name=\"axzmb\" id=\"axzmb_D2_\" mlid=\"D2\" bid=\"\">下载模板<span class=\"fa fa-check-circle green\" id=\"sxzmb_D2_\" mlid=\"D2\" bid=\"\"></span></a>\r\n"
        "            <a href=\"#\" class=\"btn btn-action\" name=\"adrwj\" id=\"adrwj_D2_\" mlid=\"D2\" bid=\"\">导入文件<span class=\"fa fa-check-circle green\" id=\"sdrwj_D2_\" mlid=\"D2\" bid=\"\"></span></a>\r\n"
        "        </td>\r\n"
        "        <td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_D2_\" mlid=\"D2\" bid=\"\">PDF预览</a></td>\r\n"
        "    </tr>\r\n"
        "\r\n"
        "    <tr>\r\n"
        "        <td class=\"tc\">2</td>\r\n"
        "        <td>第一章 商务</td>\r\n"
        "        <td>法人授权书 (暗标内容)<span style=\"color: red;\">（暗标内容）</span></td>\r\n"
        "        <td class=\"right-ico\">\r\n"
        "            <a href=\"#\" class=\"btn btn-action\" name=\"adrwj\" id=\"adrwj_D3_\" mlid=\"D3\" bid=\"\">导入文件<span class=\"\" id=\"sdrwj_D3_\" mlid=\"D3\" bid=\"\"></span></a>\r\n"
        "        </td>\r\n"
        "        <td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_D3_\" mlid=\"D3\" bid=\"\">PDF预览</a></td>\r\n"
        "    </tr>\r\n"
        "\r\n"
        "    <tr>\r\n"
        "        <td class=\"tc\">3</td>\r\n"
        "        <td>技术方案</td>\r\n"
        "        <td>一标段</td>\r\n"
        "        <td class=\"right-ico\">\r\n"
        "            <a href=\"#\" class=\"btn btn-action\" name=\"abjnr\" id=\"abjnr_D4_B1\" mlid=\"D4\" bid=\"B1\">编辑内容<span class=\"\" id=\"sbjnr_D4_B1\" mlid=\"D4\" bid=\"B1\"></span></a>\r\n"
        "        </td>\r\n"
        "        <td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_D4_B1\" mlid=\"D4\" bid=\"B1\">PDF预览</a></td>\r\n"
        "    </tr>\r\n"
        "\r\n"
        "    <tr>\r\n"
        "        <td class=\"tc\">4</td>\r\n"
        "        <td>技术方案</td>\r\n"
        "        <td>二标段</td>\r\n"
        "        <td class=\"right-ico\">\r\n"
        "            <a href=\"#\" class=\"btn btn-action\" name=\"abjnr\" id=\"abjnr_D4_B2\" mlid=\"D4\" bid=\"B2\">编辑内容<span class=\"fa fa-check-circle green\" id=\"sbjnr_D4_B2\" mlid=\"D4\" bid=\"B2\"></span></a>\r\n"
        "        </td>\r\n"
        "        <td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_D4_B2\" mlid=\"D4\" bid=\"B2\">PDF预览</a></td>\r\n"
        "    </tr>\r\n"
        "</tbody></table>");
    EXPECT_EQ(listFor(tv, work.path(), &asked), expected);
    // The callback is asked just for the two D4 rows, once each and in row order; D2 and D3 get
    // their marks without it.
    EXPECT_EQ(asked, (QStringList{"D4/B1", "D4/B2"}));

    // A rebuild numbers from 1 again; a deleted answer loses its check.
    QFile::remove(work.file("resources/tb/ans.docx"));
    // The tree and the project are the same as before and only the file is gone, so the check must
    // come from looking at the disk at each listing, not from the NRZ entry alone.
    const QString again = listFor(tv, work.path());
    EXPECT_TRUE(again.contains("<td class=\"tc\">1</td>"));
    EXPECT_TRUE(again.contains("导入文件<span class=\"\" id=\"sdrwj_D2_\""));
}

TEST(ContentList, RowsOfTheSubpackageTree)
{
    suite::test::ScratchDir work;
    makeWorkFiles(work);
    // With B1 as the only package, D4's second id B2 matches nothing, and D4 gives one row instead
    // of two.
    const auto project = loadProject(work, projectBody(package("B1", "一标段", true)));
    QTreeWidget tv;
    tv.setObjectName("tv2");
    content::TDirectoryTrees trees;
    trees.getDirectoriesTreeB(&tv, project);

    const QString list = listFor(tv, work.path());
    // D2 and D3 under the chapter, then D4 straight under the lot node.
    const QString thirdRow = QString::fromUtf8(
        "    <tr>\r\n"
        "        <td class=\"tc\">3</td>\r\n"
        "        <td>内容</td>\r\n"
        "        <td>技术方案</td>\r\n"
        "        <td class=\"right-ico\">\r\n"
        "            <a href=\"#\" class=\"btn btn-action\" name=\"abjnr\" id=\"abjnr_D4_B1\" mlid=\"D4\" bid=\"B1\">编辑内容<span class=\"\" id=\"sbjnr_D4_B1\" mlid=\"D4\" bid=\"B1\"></span></a>\r\n"
        "        </td>\r\n"
        "        <td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_D4_B1\" mlid=\"D4\" bid=\"B1\">PDF预览</a></td>\r\n"
        "    </tr>\r\n");
    // D4's parent here is the lot node, and in a project with one package that node is called 内容,
    // so this word fills the chapter column and the directory's own name moves to the second one.
    EXPECT_TRUE(list.contains(thirdRow)) << list.toStdString();
    // D2, D3 and D4 give one row each; a fourth would mean that the chapter or the lot node had
    // been listed as an item.
    EXPECT_EQ(list.count("<tr>"), 3);
    EXPECT_TRUE(list.contains("<td>第一章 商务</td>\r\n        <td>投标函</td>"));
}

TEST(ContentList, TenderTextsAndIdsAreEscaped)
{
    suite::test::ScratchDir work;
    // The XML parser decodes the entities, so the list receives names with real angle brackets and
    // has to encode them again. The directory id also holds a double quote, which is legal in
    // element text but would end an HTML attribute.
    const auto project = loadProject(
        work, "<PACKAGES>" + package("B1", "一标段", true) + package("B2", "二&lt;i&gt;标段", true) + "</PACKAGES><DIRECTORIES>"
                  + directory("D\"&lt;x", "", "&lt;img src=x onerror=alert(1)&gt;", "1", {"B1", "B2"}, contentXml("C", "2"))
                  + "</DIRECTORIES>");
    QTreeWidget tv;
    tv.setObjectName("tv1");
    content::TDirectoryTrees trees;
    trees.getDirectoriesTreeF(&tv, project);
    const QString list = listFor(tv, work.path());
    EXPECT_FALSE(list.contains("<img")) << list.toStdString();
    EXPECT_FALSE(list.contains("<i>"));
    EXPECT_TRUE(list.contains("<td>&lt;img src=x onerror=alert(1)&gt;</td>"));
    EXPECT_TRUE(list.contains("<td>二&lt;i&gt;标段</td>"));
    // The id is written inside a quoted attribute, so its quote must become an entity as well;
    // left as it is, the mlid value would end after the D.
    EXPECT_TRUE(list.contains("mlid=\"D&quot;&lt;x\" bid=\"B1\""));
}
