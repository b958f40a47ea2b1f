// The tender information and tender files pages and the copies of the
// tender's files out of the work folder.
#include "LotsSupport.h"

#include "bid/TenderInfo.h"

#include "common/velCommon.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace TenderInfo;
using lotstest::projectFrom;
using platform::Prompter;
using platform::ScriptedPrompter;

namespace {

// KBDD holds only blanks, which counts as not given. The name in XMMC contains angle brackets once
// it is parsed, so it shows where a page escapes text and where a window title keeps it plain.
const char kProject[] =
    "<PROJECT><ZBBH>ZB-2026-01</ZBBH><XMMC>教学楼&lt;一期&gt;</XMMC><GGRQ>2026-12-01</GGRQ>"
    "<KBSJ>2026-12-20 09:00</KBSJ><KBDD>  </KBDD><DLJGMC>某招标代理</DLJGMC><XMFZR>张三</XMFZR>"
    "<LXDH>010-1234</LXDH><GYSMC>某公司</GYSMC>"
    "<PACKAGES><PACKAGE><ID>P1</ID><BMC>一标段</BMC></PACKAGE><PACKAGE><ID>P2</ID><BMC>二标段</BMC></PACKAGE>"
    "</PACKAGES></PROJECT>";

// WJLB 0 marks a tender document and 20 an attachment; 7 is neither and must not turn up. Among
// the documents are a blank name, a file that does not exist and a path that climbs out of the
// work folder. The last attachment has no local file, just an address.
const char kFileList[] =
    "<ANNEX>"
    "<FILE WJM=\"resources/tb/zb1.pdf\" NRMC=\"招标文件正文.pdf\" WJLB=\"0\" BXH=\"P1\"/>"
    "<FILE WJM=\"resources/tb/zb2.docx\" NRMC=\"技术要求\" WJLB=\"0\" BXH=\"P2\"/>"
    "<FILE WJM=\"resources/tb/zb3.doc\" NRMC=\" \" WJLB=\"0\" BXH=\"\"/>"
    "<FILE WJM=\"resources/tb/gone.pdf\" NRMC=\"不存在\" WJLB=\"0\"/>"
    "<FILE WJM=\"../../etc/passwd\" NRMC=\"外面\" WJLB=\"0\"/>"
    "<FILE WJM=\"resources/tb/fj1.pdf\" NRMC=\"附件&quot;一&quot;.docx\" WJLB=\"20\" BXH=\"P1\"/>"
    "<FILE WJM=\"resources/tb/fj2.pdf\" NRMC=\"\" WJLB=\"20\"/>"
    "<FILE WJM=\"resources/tb/other.pdf\" NRMC=\"别的\" WJLB=\"7\"/>"
    "<FILE WJM=\"\" NRMC=\"网上的\" WJLB=\"20\" XZDZ=\"https://example.invalid/f\"/>"
    "</ANNEX>";

class TenderInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto prompter = std::make_unique<ScriptedPrompter>();
        // The plain pointer has to be taken before the move, since the unique_ptr is empty
        // afterwards. The Prompter then owns the object, so m_prompter must not be deleted here or
        // used after TearDown.
        m_prompter = prompter.get();
        Prompter::setInstance(std::move(prompter));
        m_work = m_scratch.file(QStringLiteral("work"));
        m_out = m_scratch.file(QStringLiteral("out"));
        QDir().mkpath(m_work + QStringLiteral("/resources/tb"));
        QDir().mkpath(m_out);
        // gone.pdf is left out on purpose, so its entry in the list points to nothing. The content
        // of each file names the file, which lets a test tell which source a copy came from.
        for (const char* f : {"zb1.pdf", "zb2.docx", "zb3.doc", "fj1.pdf", "fj2.pdf", "other.pdf"})
            suite::test::writeFile(m_work + QStringLiteral("/resources/tb/") + QString::fromLatin1(f),
                                   QByteArray("content of ") + f);
        m_project = projectFrom(QString::fromUtf8(kProject));
        m_files = projectFrom(QString::fromUtf8(kFileList));
    }
    // Taking the scripted prompter out again keeps its queued answers and messages from reaching
    // the next test.
    void TearDown() override { Prompter::setInstance(nullptr); }

    // Sorted by the same rule as the expected lists, so the comparison does not hang on the order
    // in which the directory is read.
    QStringList outFiles() const
    {
        QStringList names = QDir(m_out).entryList(QDir::Files);
        names.sort();
        return names;
    }

    suite::test::ScratchDir m_scratch;
    ScriptedPrompter* m_prompter = nullptr;
    QString m_work, m_out;
    xmlbind::IXMLNode m_project, m_files;
};

} // namespace

TEST_F(TenderInfoTest, InformationRowsAreEscapedAndTheOpeningPlaceOnlyWhenGiven)
{
    const QString rows = tenderInfoRows(m_project);
    // Three rows are expected with the blank KBDD, so no row for the opening place is among them.
    EXPECT_EQ(rows.count(QStringLiteral("<tr>")), 3);
    EXPECT_TRUE(rows.startsWith(QStringLiteral("    <tr>\r\n      <td class=\"table-tdbg\">招标/采购项目编号：</td>\r\n"
                                               "      <td>ZB-2026-01</td>\r\n")));
    EXPECT_TRUE(rows.contains(QStringLiteral("      <td class=\"table-tdbg\">联系电话</td>\r\n      <td>010-1234</td>\r\n")));

    // The place holds markup once it is parsed. The row is wanted with the text escaped, and no
    // raw script tag may reach the page.
    auto withPlace = projectFrom(QStringLiteral("<PROJECT><KBDD>&lt;script&gt;alert(1)&lt;/script&gt;</KBDD></PROJECT>"));
    QString html = QStringLiteral("<table><tbody id=\"veljk_zbxx_tbody\"><tr><td>x</td></tr></tbody></table>");
    ASSERT_TRUE(buildTenderInfoPage(html, withPlace));
    EXPECT_TRUE(html.contains(QStringLiteral(
        "      <td class=\"table-tdbg\">开标/开启地点：</td>\r\n"
        "      <td colspan=\"3\">&lt;script&gt;alert(1)&lt;/script&gt;</td>\r\n")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<td>x</td>")));

    const auto t = openedTenderTexts(m_project, QStringLiteral("投标文件制作系统"));
    // The caption is plain text for a window and not HTML, so the brackets of the name appear
    // unescaped here.
    EXPECT_EQ(t.caption, QStringLiteral("投标文件制作系统--教学楼<一期>"));
    EXPECT_EQ(t.pane1, QStringLiteral("招标项目编号:ZB-2026-01"));
    EXPECT_EQ(t.pane3, QStringLiteral("供应商:某公司"));
}

TEST_F(TenderInfoTest, FilesPageListsExistingDocumentsThenAttachments)
{
    QString html = QStringLiteral("<table><tbody id=\"veljk_FJLB\"></tbody></table>");
    ASSERT_TRUE(buildTenderFilesPage(html, m_project, m_files, m_work));
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 5);   // three documents, two attachments
    // A document's link carries both WJM and NRMC, so a click can propose a name. The link of an
    // attachment further down has WJM alone and no button class.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "      <td><img src=\"img/zbwj_zbwj_pdf.png\" align=\"absmiddle\">&nbsp招标文件正文.pdf</td>\r\n"
        "      <td><a class=\"btn btn-manual\" href=\"###\" WJM=\"resources/tb/zb1.pdf\" NRMC=\"招标文件正文.pdf\">下载至本地</a></td>\r\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("img/zbwj_zbwj_word.png\" align=\"absmiddle\">&nbsp技术要求")));
    // NRMC blank: the project's name, escaped.
    EXPECT_TRUE(html.contains(QStringLiteral("&nbsp教学楼&lt;一期&gt;</td>")));
    // The name ends in .docx but the icon is the one for pdf: the kind is taken from the file in
    // WJM, not from the shown name.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<img src=\"img/zbwj_zbfj_pdf.png\" align=\"absmiddle\">&nbsp附件&quot;一&quot;.docx</td>\r\n"
        "      <td><a href=\"###\" WJM=\"resources/tb/fj1.pdf\">下载至本地</a></td>")));
    // fj2 has an empty NRMC and gets this fixed label, whereas a document without a name takes the
    // project's name.
    EXPECT_TRUE(html.contains(QStringLiteral("&nbsp招标附件</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("不存在")));
    EXPECT_FALSE(html.contains(QStringLiteral("外面")));
    EXPECT_FALSE(html.contains(QStringLiteral("别的")));
    // The order of the groups is checked on one entry of each: the documents come before the
    // attachments.
    EXPECT_LT(html.indexOf(QStringLiteral("技术要求")), html.indexOf(QStringLiteral("招标附件")));
}

TEST_F(TenderInfoTest, DownloadAllWritesTheNamedFiles)
{
    // The prompter hands out what was queued, so the target folder must be queued before the call
    // and the answer to the overwrite question as well.
    m_prompter->queuePath(m_out);
    // An earlier copy of the second document: keep it (answer no).
    suite::test::writeFile(m_out + QStringLiteral("/2、zb_二标段_技术要求.docx"), "earlier");
    m_prompter->queueAnswer(Prompter::Answer::No);
    QStringList waits;
    // The first hook receives the progress text, which is collected here; the other two do
    // nothing.
    WaitHooks wait{[&](const QString& t) { waits << t; }, [] {}, [] {}};
    downloadAll(m_project, m_files, m_work, wait);

    // A name is built from number, kind, lot name, title and the extension of the stored file.
    // Each kind has its own numbering, so zb runs from 1 to 3 and fj starts at 1 again. The
    // title's own extension is dropped and quotes become underscores, so 附件"一".docx stored as a
    // pdf ends as 附件_一_.pdf. Without a lot the two underscores meet, and a blank title is replaced
    // by a fixed one.
    QStringList expected{QStringLiteral("1、fj_一标段_附件_一_.pdf"), QStringLiteral("1、zb_一标段_招标文件正文.pdf"),
                         QStringLiteral("2、fj__招标附件.pdf"), QStringLiteral("2、zb_二标段_技术要求.docx"),
                         QStringLiteral("3、zb__招标文件.doc")};
    expected.sort();
    EXPECT_EQ(outFiles(), expected);
    EXPECT_EQ(suite::test::readFile(m_out + QStringLiteral("/1、zb_一标段_招标文件正文.pdf")), "content of zb1.pdf");
    EXPECT_EQ(suite::test::readFile(m_out + QStringLiteral("/2、zb_二标段_技术要求.docx")), "earlier");
    EXPECT_EQ(suite::test::readFile(m_out + QStringLiteral("/2、fj__招标附件.pdf")), "content of fj2.pdf");
    // Six entries count (five files, one address); the running number goes on
    // into the attachments.
    EXPECT_TRUE(waits.contains(QStringLiteral("正在下载文件：5/6")));
    const QStringList shown = m_prompter->messages();
    EXPECT_TRUE(shown.contains(QStringLiteral("文件") + m_out + QStringLiteral("/2、zb_二标段_技术要求.docx已经存在，要覆盖吗？")));
    // The closing message comes even though one file was kept as it was.
    EXPECT_EQ(shown.last(), QStringLiteral("下载完成！"));
}

TEST_F(TenderInfoTest, LongNamesAreCutInGbkBytes)
{
    // The character takes two bytes in GBK, so 150 of them are already longer than the limit
    // before the number and the title are added.
    const QString lot(150, QChar(0x6807));   // 300 GBK bytes
    const QString name = downloadAllName(1, QStringLiteral("、zb_"), lot, QStringLiteral("文件"), QStringLiteral("/x/a.pdf"));
    // The title is no longer in front of the extension, so the cut took it away, yet the extension
    // is whole. chopped(4) removes ".pdf", and what is left may have 201 bytes at most.
    EXPECT_TRUE(name.endsWith(QStringLiteral("_.pdf")));
    EXPECT_LE(velCommon::ansiByteCount(name.chopped(4)), 201);
    // A slash and a colon cannot stay in a file name and become underscores. The extension keeps
    // the case it has in the stored path.
    EXPECT_EQ(downloadAllName(3, QStringLiteral("、fj_"), QString(), QStringLiteral("a/b:c"), QStringLiteral("/x/y.PDF")),
              QStringLiteral("3、fj__a_b_c.PDF"));
}

TEST_F(TenderInfoTest, OneLinkCopiesUnderTheProposedName)
{
    // The path given by the user is the final target and is used as it is; the proposed name is
    // merely a suggestion, tested separately below.
    const QString target = m_out + QStringLiteral("/chosen.pdf");
    m_prompter->queuePath(target);
    copyOneFile({{"wjm", "resources/tb/zb1.pdf"}, {"nrmc", "招标文件正文"}}, m_work);
    EXPECT_EQ(suite::test::readFile(target), "content of zb1.pdf");
    EXPECT_EQ(m_prompter->messages().last(), QStringLiteral("下载完成！"));

    // The stored extension is added unless the name already ends in it: .docx is not doubled,
    // while .doc differs from .docx and gets it appended. An empty name leaves the bare extension.
    // Slashes turn into underscores, so "../../x" becomes one plain file name and no longer steps
    // through folders.
    EXPECT_EQ(proposedCopyName(QStringLiteral("/w/zb2.docx"), QStringLiteral("要求.docx")), QStringLiteral("要求.docx"));
    EXPECT_EQ(proposedCopyName(QStringLiteral("/w/zb2.docx"), QStringLiteral("要求.doc")), QStringLiteral("要求.doc.docx"));
    EXPECT_EQ(proposedCopyName(QStringLiteral("/w/fj.pdf"), QString()), QStringLiteral(".pdf"));
    EXPECT_EQ(proposedCopyName(QStringLiteral("/w/fj.pdf"), QStringLiteral("../../x")), QStringLiteral(".._.._x.pdf"));

    // The list of messages is compared as a whole below, so those of the first copy must go first.
    m_prompter->clear();
    // No path is queued, since neither call should get as far as asking for one. A path outside
    // the work folder gets the same message as a missing file, even if something exists there.
    copyOneFile({{"wjm", "../outside.pdf"}}, m_work);
    copyOneFile({{"wjm", "resources/tb/gone.pdf"}}, m_work);
    EXPECT_EQ(m_prompter->messages(), (QStringList{QStringLiteral("文件不存在！"), QStringLiteral("文件不存在！")}));
}

TEST_F(TenderInfoTest, AttachmentMenuCopiesAttachmentsOrSaysThereAreNone)
{
    m_prompter->queuePath(m_out);
    downloadAttachments(m_files, m_work);
    // This menu names files differently from downloadAll: no number or lot, and .docx stays in the
    // title with .pdf added behind it. A blank title gives the stored file name. The entry that
    // has just an address leaves no file.
    QStringList expected{QStringLiteral("附件_一_.docx.pdf"), QStringLiteral("fj2.pdf")};
    expected.sort();
    EXPECT_EQ(outFiles(), expected);

    // Overwrite asked; no keeps the file.
    m_prompter->clear();
    m_prompter->queuePath(m_out);
    // The answers are used in the order of the list, so No belongs to fj1, saved as
    // 附件_一_.docx.pdf, and Yes to fj2.
    m_prompter->queueAnswer(Prompter::Answer::No);
    m_prompter->queueAnswer(Prompter::Answer::Yes);
    suite::test::writeFile(m_out + QStringLiteral("/fj2.pdf"), "mine");
    suite::test::writeFile(m_out + QStringLiteral("/附件_一_.docx.pdf"), "mine");
    downloadAttachments(m_files, m_work);
    EXPECT_EQ(suite::test::readFile(m_out + QStringLiteral("/附件_一_.docx.pdf")), "mine");
    EXPECT_EQ(suite::test::readFile(m_out + QStringLiteral("/fj2.pdf")), "content of fj2.pdf");
    // The question names the bare file, while the one of downloadAll gives the full path.
    EXPECT_TRUE(m_prompter->messages().contains(QStringLiteral("该目录中存在名称为：fj2.pdf的文件,您确定要覆盖吗？")));

    m_prompter->clear();
    // The list has a document but no attachment. One message is expected and nothing else, so the
    // user is told before any folder matters.
    downloadAttachments(projectFrom(QStringLiteral("<ANNEX><FILE WJM=\"resources/tb/zb1.pdf\" WJLB=\"0\"/></ANNEX>")), m_work);
    ASSERT_EQ(m_prompter->shown().size(), 1u);
    EXPECT_EQ(m_prompter->shown()[0].kind, QStringLiteral("message"));
    EXPECT_EQ(m_prompter->shown()[0].text, QStringLiteral("文件中缺少招标附件文件,无法下载"));
}
