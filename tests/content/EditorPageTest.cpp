// The node editor's page without a window: what a build lays out, the
// handlers of its buttons and items, and the directory save, checked on the
// written project with xmllint.

#include "EditorFixture.h"

#include <QBuffer>
#include <QImage>

namespace editortest {
namespace {

// Tags carry the group number. A button's tag is the group times 100 plus a code: 202 is code 2 of
// group 2. An item's tag is the group times 10000 plus a number: 20001 belongs to group 2.
// Handlers get nothing but the tag, so these numbers are how a click finds its content.
TEST_F(EditorPage, BuildLaysOutEachKindWithItsTags)
{
    const QString flags = QStringLiteral("<LX>1</LX><ZJWZ>1</ZJWZ><ZJTP>1</ZJTP>");
    // The posted texts are escaped once more inside the XML: A&amp;lt;B is read as A&lt;B and
    // shown as A<B. The list also holds posts of lot B2, pictures and files that do not exist, and
    // paths that lead out of the work directory; none of them may appear on the page.
    open(directory("D", "", "目录", "1", {},
                   content("t0", "0", 1, QStringLiteral("<LX>0</LX><NR>模板</NR>") + post("B1", xxnr("0", "不显示")))
                       + content("t1", "0", 2, flags + post("B1", xxnr("0", "A&amp;lt;B") + xxnr("1", "resources/tb/a.jpg", "图")
                                                                      + xxnr("1", "resources/tb/gone.jpg", "缺"))
                                                   + post("B2", xxnr("0", "别的标段")))
                       + content("p", "1", 3, QStringLiteral("<ZJFJ>1</ZJFJ>") + post("B1", xxnr("1", "resources/tb/a.jpg", "主")
                                                                                        + xxnr("1", "resources/tb/b.jpg", "次")))
                       + content("f", "3", 4, post("B1", xxnr("3", "resources/tb/f1.doc", "一", "resources/tb/stale.pdf")
                                                             + xxnr("3", "resources/tb/missing.doc", "缺")
                                                             + xxnr("3", "../../x", "逃")
                                                             + xxnr("3", "/etc/passwd", "绝对")))
                       + content("s1", "11", 5, post("B1", xxnr("11", "1"))) + content("s2", "11", 6, post("B1", xxnr("11", "x")))
                       + content("s3", "11", 7) + content("w6", "6", 8) + content("w8", "8", 9) + content("w10", "10", 10))
         + directory("E", "", "空", "0") + directory("L", "", "清单", "0", {}, content("a1", "20", 1) + content("a2", "20", 2)
                                                                                + content("a3", "20", 3)));
    show("D", "B1");
    // The item number runs on across the groups: text 1 and picture 2 in group 2, second picture 3
    // in group 3, file 4 in group 4. Entries that are left out use no number. A template text and
    // the main picture take 0 instead. In group 1 the posted text is ignored because LX is 0. An
    // unreadable supplier choice and a missing one both give -1. Kinds 6, 8 and 10 get no group
    // beside other contents.
    EXPECT_EQ(page(), QStringLiteral(
                          "page tp_form\n"
                          "group 1 \"名t0\"\n"
                          "  memo 10000 text=\"模板\" readonly\n"
                          "group 2 \"名t1\"\n"
                          "  button 200 删除内容\n  button 201 追加文字\n  button 202 追加图片\n"
                          "  memo 20001 text=\"A<B\"\n"
                          "  picture 20002 caption=a.jpg hint=图\n"
                          "group 3 \"名p\"\n"
                          "  button 300 删除内容\n  button 303 追加附件\n  button 300 载入图片\n"
                          "  picture 30000 caption=a.jpg hint=主\n"
                          "  picture 30003 caption=b.jpg hint=次\n"
                          "group 4 \"名f\" panel\n"
                          "  button 403 添加文件\n  button 400 删除文件\n  button 407 上移\n  button 411 下移\n"
                          "  file 40004 text=\"一\" hint=resources/tb/f1.doc\n"
                          "group 5 \"名s1\"\n  choice 500 chosen=1 text=\"请选择供应商类型\"\n"
                          "group 6 \"名s2\"\n  choice 600 chosen=-1 text=\"请选择供应商类型\"\n"
                          "group 7 \"名s3\"\n  choice 700 chosen=-1 text=\"请选择供应商类型\"\n"));
    EXPECT_EQ(prompter->messages(), QStringList(3, QStringLiteral("招标文件错误！")));
    EXPECT_EQ(prompter->shown().front().caption, QStringLiteral("错误提示"));
    EXPECT_TRUE(core->ContentChanged) << "the stale converted PDF was cleared";
    // The build already changed the project itself, before any save, which is why the changed flag
    // is up after a mere display.
    EXPECT_EQ(written("f").count(QStringLiteral("stale.pdf")), 0);

    // Without the supplier-type kind the choice is not shown at all.
    project->setString(xmlbind::ItemForm::TextChild, "XMLB", QStringLiteral("0"));
    // The page is built again because the kind is read from the project during the build.
    show("D", "B1");
    EXPECT_FALSE(page().contains(QStringLiteral("choice")));

    show("E");
    EXPECT_EQ(page(), QStringLiteral("page tp_form\n"));

    // A directory that holds nothing but attachment lists goes to the attachment page, one list
    // per content, with no groups.
    show("L");
    EXPECT_EQ(page(), QStringLiteral("page tp_HtPanel\n"
                                     "attachment-list \"名a1\" a1\nattachment-list \"名a2\" a2\nattachment-list \"名a3\" a3\n"
                                     "heading \"清单\" splitter 10\n"));
}

// An attachment list beside other contents: the form page shows the other
// contents and, in content order, a group for the list with its files and
// the button to its page, whichever comes first; alone the list keeps the
// attachment page.
TEST_F(EditorPage, AttachmentListBesideOtherContentsHasItsGroupOnTheFormPage)
{
    // NRMC packs several values separated by bars, and only the part before the first one is
    // shown. The second entry points to a file that does not exist and is left out.
    const QString attached =
        post("B1", xxnr("20", "resources/tb/p.pdf", "营业执照.pdf|/home|2026-12-01 10:00:00") + xxnr("20", "resources/tb/gone.pdf", "缺"))
        + QString();
    open(directory("D", "", "资格证明", "1", {QStringLiteral("B1")},
                   content("t", "0", 1, QStringLiteral("<LX>1</LX><NR>说明</NR>")) + content("a", "20", 2, attached))
         + directory("R", "", "倒序", "1", {QStringLiteral("B1")},
                     content("a2", "20", 1) + content("t2", "0", 2, QStringLiteral("<LX>1</LX><NR>说明</NR>"))));
    show("D", "B1");
    // Button 220 is group 2 with code 20; in directory R the list comes first and the same button
    // is 120. The list is described twice: as a group and as the entry for the attachment page.
    EXPECT_EQ(page(), QStringLiteral("page tp_form\n"
                                     "group 1 \"名t\"\n  memo 10000 text=\"说明\"\n"
                                     "group 2 \"名a\"\n  button 220 编辑附件\n  attached \"营业执照.pdf\"\n"
                                     "attachment-list \"名a\" a\nheading \"资格证明\" splitter 10\n"));
    show("R", "B1");
    EXPECT_EQ(page(), QStringLiteral("page tp_form\n"
                                     "group 1 \"名a2\"\n  button 120 编辑附件\n  attached \"\"\n"
                                     "group 2 \"名t2\"\n  memo 20000 text=\"说明\"\n"
                                     "attachment-list \"名a2\" a2\nheading \"倒序\" splitter 10\n"));
    // A file attached on the attachment page shows once the groups are read again.
    const xmlbind::IXMLNode a2 = content::findDirectory(project, QStringLiteral("R"));
    ASSERT_TRUE(a2);
    for (const xmlbind::IXMLNode& c : content::directoryContents(a2))
        if (xmlbind::childText(c, "ID") == QLatin1String("a2")) {
            // Content a2 starts without POSTDATA, so this chain relies on childNode creating what
            // is missing. The post is put straight into the project, as a change made behind the
            // page's back.
            const xmlbind::IXMLNode p = c->childNode(QStringLiteral("POSTDATA"))->addChild(QStringLiteral("POST"));
            // The lot must be the one on display, as the group lists only files of that lot.
            p->setString(xmlbind::ItemForm::TextChild, "BBH", QStringLiteral("B1"));
            const xmlbind::IXMLNode x = p->childNode(QStringLiteral("XXNRS"))->addChild(QStringLiteral("XXNR"));
            x->setString(xmlbind::ItemForm::TextChild, "NRLB", QStringLiteral("20"));
            x->setString(xmlbind::ItemForm::TextChild, "NRZ", QStringLiteral("resources/tb/a.jpg"));
        }
    core->refreshLinkedFiles();
    // This entry has no NRMC, so the file's own name is shown instead.
    EXPECT_EQ(core->page().group(1)->attachedFiles, QStringList{QStringLiteral("a.jpg")});
}

// A credit-library content beside other contents: the form page shows the
// other contents and, in content order, a group for it with the lot's PDF and
// the button to its page, and says nothing; alone it keeps its own page.
TEST_F(EditorPage, CreditLibraryItemBesideOtherContentsHasItsGroupOnTheFormPage)
{
    const QString address = QStringLiteral("<NR>https://127.0.0.1:9/cxk</NR><NRXZ>1</NRXZ>");
    open(directory("D", "", "资质", "1", {QStringLiteral("B1"), QStringLiteral("B2")},
                   content("k", "19", 1, address + post("B1", xxnr("19", "resources/tb/p.pdf")))
                       + content("t", "0", 2, QStringLiteral("<LX>1</LX><NR>说明</NR>")))
         + directory("A", "", "单独", "1", {QStringLiteral("B1")}, content("k2", "19", 1, address)));
    // Button 121 is group 1 with code 21. The content's address is not opened or complained about
    // here, which the empty message list confirms.
    show("D", "B1");
    EXPECT_EQ(page(), QStringLiteral("page tp_form\n"
                                     "group 1 \"名k\"\n  button 121 编辑诚信库材料\n  credit \"p.pdf\"\n"
                                     "group 2 \"名t\"\n  memo 20000 text=\"说明\"\n"));
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('|').toStdString();
    EXPECT_TRUE(host.cxk.isEmpty()) << "the credit page is not filled for a directory of two contents";
    // Another lot has no PDF yet.
    show("D", "B2");
    // Groups are looked up by the content's number, which starts at 1. For B2 the group remains,
    // with its link but without a file, because the post belongs to B1.
    const content::PageGroup* credit = core->page().group(1);
    ASSERT_NE(credit, nullptr);
    EXPECT_TRUE(credit->creditLink);
    EXPECT_EQ(credit->attachedFiles, QStringList{});
    show("A", "B1");
    // As the only content it gets the page of its own, and no groups are built.
    EXPECT_EQ(core->page().page, QStringLiteral("tp_cxk2"));
    EXPECT_TRUE(core->page().groups.empty());
}

// The proof file (ZZHWJ) is posted for B2 only. B1 therefore still gets the page for editing its
// files, while B2 gets tp_nrlb2 without editors. Content n has a negative number and d repeats the
// number of f; each is refused with a message, and f, which came first, keeps number 1.
TEST_F(EditorPage, ProofOfTheLotOnlyAndBadNumbersAreRefused)
{
    const QString proofs = QStringLiteral("<POSTDATA><POST><BBH>B2</BBH><ZZHWJ>resources/tb/p.pdf</ZZHWJ></POST></POSTDATA>");
    open(directory("D", "", "目录", "1", {}, content("f", "3", 1, proofs) + content("n", "0", -1) + content("d", "0", 1)));
    show("D", "B1");
    EXPECT_EQ(page(), QStringLiteral("page tp_form\ngroup 1 \"名f\" panel\n  button 103 添加文件\n  button 100 删除文件\n"
                                     "  button 107 上移\n  button 111 下移\n"));
    EXPECT_EQ(prompter->messages(), QStringList(2, QStringLiteral("招标文件错误！")));
    show("D", "B2");
    EXPECT_EQ(core->page().page, QStringLiteral("tp_nrlb2"));
    EXPECT_FALSE(core->page().editorsBuilt);
}

TEST_F(EditorPage, AppendLimitsFiltersAndSizes)
{
    // At most two appended items (ZJNRS), pictures as jpg or png only, and at most 0.5 MB each,
    // which is 0.5 * 1024 * 1024 = 524288 bytes.
    open(directory("D", "", "目录", "0", {},
                   content("t", "0", 2, QStringLiteral("<LX>1</LX><ZJWZ>1</ZJWZ><ZJTP>1</ZJTP><ZJNRS>2</ZJNRS>"
                                                       "<ZJTPLX>jpg|png</ZJTPLX><ZJTPDX>0.5</ZJTPDX>"))));
    show("D");
    const QString small = temp.file(QStringLiteral("small.png")), big = temp.file(QStringLiteral("big.png"));
    // Pictures padded to their sizes (a reader stops at the picture's end).
    const auto picture = [](int size) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(&buffer, "PNG");
        // The padding makes the file exactly as long as asked. size must not be less than the
        // encoded picture, which a 4 by 4 image keeps small.
        return bytes + QByteArray(size - bytes.size(), '\0');
    };
    suite::test::writeFile(small, picture(524288));
    // One byte over the limit; the other file sits exactly on it and is accepted.
    suite::test::writeFile(big, picture(524289));
    // A kind the tender does not list, and a text named as a picture, are
    // refused before anything is copied.
    const QString word = temp.file(QStringLiteral("letter.docx")), fake = temp.file(QStringLiteral("fake.png"));
    suite::test::writeFile(word, "PK");
    suite::test::writeFile(fake, "this is text");
    // The queued path is the answer to the next file dialog, so each click that opens one needs
    // its own entry.
    prompter->queuePath(word);
    core->btnAppendTPClick(202);
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("您选择的文件格式不符合要求，只能上传jpg、png格式的文件！"));
    prompter->queuePath(fake);
    core->btnAppendTPClick(202);
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("您选择的文件不是有效的图片文件，不能上传！"));
    // The one item is the empty memo the group started with; refused files add nothing.
    EXPECT_EQ(core->page().group(2)->items.size(), 1u);

    prompter->queuePath(big);
    core->btnAppendTPClick(202);
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("追加失败，图片文件必须小于0.5兆！"));
    // The picture is the first append and the first text the second, so the second text is over
    // the limit. Refused files did not count towards it.
    prompter->queuePath(small);
    core->btnAppendTPClick(202);
    core->btnAppendWZClick(201);
    core->btnAppendWZClick(201);
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("本节点最多允许追加个数为2，不能在追加!"));
    // Six files come from the fixture, and the seventh is the copy of small.png.
    EXPECT_EQ(QDir(work.file(QStringLiteral("resources/tb"))).entryList(QDir::Files).size(), 7) << "one copy only";
    const content::PageGroup* g = core->page().group(2);
    ASSERT_EQ(g->items.size(), 3u);
    // The hint keeps the name the user chose, whereas the caption only has to end in the same
    // extension.
    EXPECT_EQ(g->items[1].hint, QStringLiteral("small.png"));
    EXPECT_TRUE(g->items[1].caption.endsWith(QStringLiteral(".png")));

    // Nothing was saved, so the rebuild drops the appended items and starts counting again. With
    // the initial memo, two more appends make three items.
    show("D");
    core->btnAppendWZClick(201);
    core->btnAppendWZClick(201);
    EXPECT_EQ(core->page().group(2)->items.size(), 3u) << "two appends again after a rebuild";

    // The listed extensions become a pattern for the dialog; the third argument is used only when
    // the tender lists none.
    EXPECT_EQ(TEditorCore::fileFilter(QStringLiteral("jpg|png"), QStringLiteral("图片文件"), QStringLiteral("x")),
              QStringLiteral("图片文件(*.jpg;*.png)|*.jpg;*.png"));
    EXPECT_EQ(TEditorCore::fileFilter(QString(), QStringLiteral("图片文件"), QStringLiteral("图片文件(*.jpg)|*.jpg")),
              QStringLiteral("图片文件(*.jpg)|*.jpg"));
}

TEST_F(EditorPage, FileListMovesDeletesAndOpensCopies)
{
    // Both contents hold files, numbered through the page: f has 10001 and 10002. The last file of
    // f has a neighbour in g, which is what the second move down must not swap with.
    open(directory("D", "", "目录", "0", {},
                   content("f", "3", 1, post("", xxnr("3", "resources/tb/f1.doc", "一") + xxnr("3", "resources/tb/f2.doc", "二")))
                       + content("g", "3", 2, post("", xxnr("3", "resources/tb/f3.doc", "三")))));
    show("D");
    // The steps build on each other: selection and order carry over from one row to the next, so
    // rows cannot be moved or removed on their own. An empty message means that nothing may be
    // said.
    const struct {
        const char* step;
        int tag;   // button or item tag
        const char* order;
        const char* message;
    } steps[] = {
        {"up", 100, "一二", "请先选择需要上移的内容！"},
        {"del", 100, "一二", "请先选择需要删除的内容！"},
        {"click", 10001, "一二", ""},
        {"up", 100, "一二", ""},        // the first stays first
        {"down", 100, "二一", ""},      // the selection follows the file
        {"down", 100, "二一", ""},      // never into the next content
        {"bad", 100, "二一", "不支持的类型！"},
    };
    for (const auto& s : steps) {
        prompter->clear();
        const QString step = QString::fromLatin1(s.step);
        if (step == QLatin1String("up")) core->btnMoveUpZFJClick(s.tag);
        else if (step == QLatin1String("down")) core->btnMoveDownZFJClick(s.tag);
        else if (step == QLatin1String("del")) core->btnDelZJClick(s.tag);
        else if (step == QLatin1String("click")) core->zjnrOnClick(s.tag);
        else core->btnAppendZFJClick(s.tag, false);
        // The order is read as one string from the texts, so 二一 means the second file now stands
        // first.
        QString order;
        for (const content::PageItem& i : core->page().group(1)->items)
            order += i.text;
        EXPECT_EQ(order, QString::fromUtf8(s.order)) << s.step;
        EXPECT_EQ(prompter->messages().join(QString()), QString::fromUtf8(s.message)) << s.step;
    }
    EXPECT_EQ(core->page().group(2)->items.front().text, QStringLiteral("三"));

    // Opening hands over a private copy, never the stored file.
    core->fjButtonClick(10002);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_TRUE(host.opened.front().startsWith(temp.path()));
    // Neither the group nor others may read the copy, as the file may hold bid documents and lies
    // in a temporary folder.
    EXPECT_EQ(QFileInfo(host.opened.front()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    core->zjnrOnClick(10002);
    // Deleting works on the selection made by the click before it; one of the two files remains
    // and the change is flagged.
    core->btnDelZJClick(100);
    EXPECT_EQ(core->page().group(1)->items.size(), 1u);
    EXPECT_TRUE(core->ContentChanged);
}

TEST_F(EditorPage, FailedCopyChangesNothing)
{
    open(directory("D", "", "目录", "0", {}, content("f", "3", 1)));
    show("D");
    // A proper file of an allowed kind, so that the copy is the first step that can fail.
    const QString chosen = temp.file(QStringLiteral("new.doc"));
    suite::test::writeFile(chosen, "doc");
    // A file in the folder's place fails the copy for any user, root included.
    QDir(work.file(QStringLiteral("resources/tb"))).removeRecursively();
    suite::test::writeFile(work.file(QStringLiteral("resources/tb")), "not a folder");
    prompter->queuePath(chosen);
    // The error goes through to the caller. Item, running number and changed flag must be
    // untouched, so the copy has to come before any change to the page.
    EXPECT_THROW(core->btnAppendZFJClick(103), std::runtime_error);
    EXPECT_TRUE(core->page().group(1)->items.empty());
    EXPECT_EQ(core->page().nrFlowNo, 0);
    EXPECT_FALSE(core->ContentChanged);
}

TEST_F(EditorPage, SaveTidiesPostsAndWritesThePage)
{
    SUITE_REQUIRE_TOOL("xmllint");
    // Four posts: an empty one for B1, one for B2, one without a lot, and a second one for B1. In
    // a directory filled per lot the save keeps the last post of the shown lot and those of other
    // lots, and removes the earlier B1 post and the one without a lot.
    const QString twoLots = QStringLiteral("<POSTDATA><POST><ID>old</ID><BBH>B1</BBH><XXNRS/></POST>"
                                           "<POST><ID>t</ID><BBH>B2</BBH><XXNRS>") + xxnr("0", "二") + QStringLiteral("</XXNRS></POST>"
                                           "<POST><ID>t</ID><BBH></BBH></POST>"
                                           "<POST><ID>t</ID><BBH>B1</BBH><XXNRS>") + xxnr("0", "旧") + QStringLiteral("</XXNRS></POST></POSTDATA>");
    const QString word = QStringLiteral("<POSTDATA><POST><ID>w</ID><BBH>B1</BBH><XXNRS>") + xxnr("6", "resources/tb/f1.doc")
                         + QStringLiteral("</XXNRS></POST></POSTDATA>");
    open(directory("D", "", "目录", "1", {},
                   content("t", "0", 1, QStringLiteral("<LX>1</LX><ZJWZ>1</ZJWZ>") + twoLots) + content("w", "6", 2, word)
                       + content("s", "11", 3))
         + directory("C", "", "共用", "0", {}, content("c", "1", 1, QStringLiteral("<POSTDATA><POST><BBH>B1</BBH></POST>"
                                                                                     "<POST><BBH></BBH></POST></POSTDATA>"))));
    const QString wordBefore = written("w");

    show("D", "B1");
    // Item 1 is the text from the last B1 post, so the new text replaces 旧 and adds no second
    // entry.
    core->setItemText(10001, QStringLiteral("a<b & c"));
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    // The text is escaped once for the stored value and once more by the XML: < becomes &lt; and
    // then &amp;lt;, and & becomes &amp;amp;. The display undoes the inner step, which is why the
    // text shows back as typed. The surviving B1 post keeps its ID.
    const QString expected = QStringLiteral(
        "<POSTDATA><POST><ID>t</ID><BBH>B2</BBH><XXNRS><XXNR><NRLB>0</NRLB><NRZ>二</NRZ></XXNR></XXNRS></POST>"
        "<POST><ID>t</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>0</NRLB><NRZ>a&amp;lt;b &amp;amp; c</NRZ></XXNR></XXNRS></POST></POSTDATA>");
    EXPECT_EQ(written("t"), expected);
    EXPECT_EQ(written("w"), wordBefore) << "the Word item's posts are its uploader's";
    EXPECT_EQ(written("s"), QString()) << "no choice, no post";
    // Each of the three contents is logged, also the Word item and the unanswered choice, whose
    // posts were not written.
    EXPECT_EQ(logEntries(), 3);
    EXPECT_EQ(step->CONTENTS()->Item(0)->PKGID(), QStringLiteral("B1"));
    EXPECT_FALSE(core->ContentChanged);
    EXPECT_TRUE(host.markedChanged);
    EXPECT_EQ(project->WJSCBZ(), QStringLiteral("10"));

    // Saving again changes nothing; the text shows back as typed.
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    EXPECT_EQ(written("t"), expected);
    show("D", "B1");
    EXPECT_EQ(core->page().group(1)->items.front().text, QStringLiteral("a<b & c"));

    // A common directory keeps its last post without a lot.
    show("C", "B1");
    ASSERT_TRUE(core->SaveWordExecuteEx("C", "B1"));
    EXPECT_EQ(written("c"), QStringLiteral("<POSTDATA><POST><BBH/><XXNRS/></POST></POSTDATA>"));
}

TEST_F(EditorPage, SaveRefusalsAndFailuresLoseNothing)
{
    SUITE_REQUIRE_TOOL("xmllint");
    open(directory("D", "", "目录", "1", {}, content("t", "0", 1, QStringLiteral("<LX>1</LX>") + post("B1", xxnr("0", "留"))))
         + directory("E", "", "另一个", "1", {}, content("u", "0", 1, QStringLiteral("<LX>1</LX>") + post("B1", xxnr("0", "别动")))));
    // The whole project as text, so a refused save that changed anything, even outside the
    // content, would be noticed.
    const QString before = project->ownerDocument()->xml();
    show("D", "B1");
    core->setItemText(10001, QStringLiteral("改"));

    // The four reasons for a refusal: no directory, a host that is already locked, a directory
    // other than the one on display, and a lot other than the one on display. The last two keep
    // the edits of one page from being written to another.
    const struct {
        const char* dir;
        const char* lot;
        bool locked;
    } refused[] = {{"", "B1", false}, {"D", "B1", true}, {"E", "B1", false}, {"D", "B2", false}};
    for (const auto& r : refused) {
        host.setLocked(r.locked);
        EXPECT_FALSE(core->SaveWordExecuteEx(QString::fromLatin1(r.dir), QString::fromLatin1(r.lot))) << r.dir << r.lot;
        // A refused save must leave the lock as it found it; releasing a lock held by someone else
        // would let a second save run into theirs.
        EXPECT_EQ(host.isLocked(), r.locked);
        EXPECT_FALSE(host.markedChanged);
        EXPECT_EQ(project->ownerDocument()->xml(), before) << r.dir << r.lot;
        // A refusal returns false but does not count as an incomplete save, since nothing was
        // begun.
        EXPECT_TRUE(core->lastSaveComplete());
    }
    host.setLocked(false);

    // The content has number 1, so reading the page for it throws. The old post must survive,
    // which requires reading the page before touching the posts.
    core->failAt = 1;
    EXPECT_THROW(core->SaveWordExecuteEx("D", "B1"), std::runtime_error);
    EXPECT_EQ(written("t"), QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>0</NRLB><NRZ>留</NRZ></XXNR></XXNRS></POST></POSTDATA>"));
    EXPECT_TRUE(core->ContentChanged);
    EXPECT_FALSE(core->lastSaveComplete());
    // The lock has to be released on the way out of the exception too, or every later save would
    // be refused.
    EXPECT_FALSE(host.isLocked());
}

TEST_F(EditorPage, FormCheckStopKeepsTheEditsPending)
{
    // Content h, of kind 23, sits between two texts. The failing check stops the save there, after
    // t and before l.
    open(directory("D", "", "目录", "0", {}, content("t", "0", 1, QStringLiteral("<LX>1</LX>")) + content("h", "23", 2)
                                                    + content("l", "0", 3, QStringLiteral("<LX>1</LX>"))));
    show("D");
    core->setItemText(10000, QStringLiteral("一"));
    core->setItemText(30000, QStringLiteral("三"));
    core->checkPasses = false;
    // The result is true although the save stopped half way. Callers that need to know whether
    // everything was written must ask lastSaveComplete as well.
    EXPECT_TRUE(core->SaveWordExecuteEx("D", "")) << "the first content was written";
    EXPECT_FALSE(core->lastSaveComplete());
    EXPECT_TRUE(core->ContentChanged);
    // One entry for t only: h and l were not reached as far as the log, and l has no post either.
    EXPECT_EQ(logEntries(), 1);
    EXPECT_EQ(xmlbind::items(content::directoryContents(content::findDirectory(project, "D")).back(), "POSTDATA", "POST").size(), 0u);
    // The edit to l was still pending, so the same save can simply be repeated; this time it runs
    // to the end and clears the flag.
    core->checkPasses = true;
    EXPECT_TRUE(core->SaveWordExecuteEx("D", ""));
    EXPECT_TRUE(core->lastSaveComplete());
    EXPECT_FALSE(core->ContentChanged);
}

} // namespace
} // namespace editortest
