// The bill workbook page (kind "7") in the content workbench: the names the
// page build gives the bid's workbook and sheet description, the entry the
// directory save writes, the save button with gclqd.xml (read with xmllint),
// the check button and the exports (compared byte for byte).

#include "tests/boqhand/BoqHandFixture.h"

#include "boq/forms/FormGCLQD.h"
#include "content/WorkbookPage.h"
#include "model/XmlFile.h"
#include "model/sheets/SheetInfo.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/WorkbookBuilder.h"

#include <QPushButton>
#include <QRegularExpression>

using namespace boqhandtest;
using suite::test::Cv;

namespace {

const QString kTender = QStringLiteral("resources/zb/qd.xlsx");
const QString kTenderMap = QStringLiteral("resources/zb/qd.xml");
const QString kBook = QStringLiteral("resources/tb/bid.xlsx");
const QString kBookMap = QStringLiteral("resources/tb/bid.xml");
// Matches a description whose name was newly made. The bid's existing one, bid.xml, does not fit
// the pattern, so the two cases cannot be confused.
const QRegularExpression kNewXml(QStringLiteral("^resources/tb/[0-9A-F]{32}\\.xml$"));

// A worksheet and its description in one value. columnTags and rowTags go into the description
// file and rows into the workbook, so writePair() can make the two agree or, with another kind,
// make the check fail.
struct Sheet {
    QString name, kind;
    QStringList columnTags, rowTags;
    std::vector<std::vector<Cv>> rows;
};

// The row and column marks written into the description: a valid data row or column, an invalid
// one, and a total.
const QString V = QStringLiteral("有效数据");
const QString X = QStringLiteral("无效");
const QString T = QStringLiteral("合计");

// Bill items: a header, two items and their total; `quantity` is the second
// item's quantity. Recorded as another kind of sheet, no bill sheet is left
// and the check fails.
Sheet works(const Cv& quantity = Cv(50), const QString& kind = QStringLiteral("0"))
{
    // The figures agree with each other: 100 x 12.5 = 1250, 50 x 30 = 1500, and 1250 + 1500 =
    // 2750. The amounts are fixed, so another quantity changes that cell alone; with 7 the product
    // would be 210 while the cell still says 1500. The marks X, V, V, T make the header invalid
    // and leave two data rows.
    return {QStringLiteral("分部分项"), kind,
            {"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"},
            {X, V, V, T},
            {{"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"},
             {1, "010101001001", "平整场地", "三类土", "m2", 100, 12.5, 1250},
             {2, "010101002001", "挖一般土方", "深2m", "m3", quantity, 30, 1500},
             {Cv(), Cv(), "合计", Cv(), Cv(), Cv(), Cv(), 2750}}};
}

// Writes the workbook and its description. The ASSERT lines need a function returning void and
// leave just this helper when they fail: the caller goes on, with the failure recorded.
void writePair(const QString& book, const QString& map, const Sheet& s)
{
    // Makes the workbook's folder alone, so the description has to go to the same folder or to one
    // that already exists.
    QDir().mkpath(QFileInfo(book).path());
    suite::test::WorkbookBuilder b;
    b.sheet(s.name).rows(s.rows);
    ASSERT_TRUE(b.write(book));
    auto info = model::SheetInfo::NewSheetInfo();
    auto record = info->File()->Add()->Add();
    record->setSheetXH(QStringLiteral("1"));
    record->setSheetName(s.name);
    record->setQDType(s.kind);
    // The count comes from the row marks and not from the rows themselves, so the two lists of a
    // Sheet must have the same length for the description to be true.
    record->setRowsCount(QString::number(s.rowTags.size()));
    for (const QString& c : s.columnTags)
        record->FirstRowInfo()->Add(c);
    for (const QString& r : s.rowTags)
        record->FirstColumnInfo()->Add(r);
    ASSERT_TRUE(xmlbind::saveXmlText(info->xml(), map, xmlbind::FileForm::readable()));
}

// Reads a value with an outside parser, so the program's own XML code does not vouch for its own
// output. string() turns a count into text, gives the first node's text when several match, and
// gives an empty string when none does.
QString xpath(const QString& file, const QString& expr)
{
    const auto r = suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expr), file});
    QString out = QString::fromUtf8(r.out);
    // xmllint ends its output with a line break, which would make the comparisons with plain
    // values fail.
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

QString workbookContent(const QString& items, const QString& nr = kTender, const QString& lx = QStringLiteral("1"))
{
    // A null string and an empty one differ here: null leaves out POSTDATA altogether, while an
    // empty string that is not null would make a post for the lot with no entry in it.
    const QString posts = items.isNull() ? QString()
                                         : QStringLiteral("<POSTDATA><POST><ID>C7</ID><BBH>%1</BBH><XXNRS>%2</XXNRS></POST></POSTDATA>")
                                               .arg(kLot, items);
    // arg() with several strings replaces all the places in one pass, so a percent sign inside a
    // value is not taken for another place.
    return QStringLiteral("<CONTENT><ID>C7</ID><SXH>1</SXH><NRLB>7</NRLB><NRMC>工程量清单</NRMC><LX>%1</LX><NR>%2</NR>"
                          "<DATA><GCLQD><GFLX>2</GFLX></GCLQD></DATA>%3</CONTENT>")
        .arg(lx, nr, posts);
}

// The messages shown (the save dialogs left out).
QStringList said(const Bench& b)
{
    QStringList out;
    for (const auto& s : b.prompter->shown())
        if (s.kind == QLatin1String("message"))
            out << s.text;
    return out;
}

// The setting shared by the tests below: a Bench with one workbook content, the bill form joined
// to its page, and the tender's workbook and description on disk and in the manifest. Nothing is
// shown yet, so a test can still take files away or add the bid's own before it calls b.show().
struct Page {
    explicit Page(const QString& content) : b(content)
    {
        // The page belongs to the form, which looks it up by name among its direct children. The
        // pointer is valid as long as b lives and is not deleted here.
        page = b.form->findChild<content::TWorkbookPage*>(QStringLiteral("WorkbookPage"), Qt::FindDirectChildrenOnly);
        page->setWorkbookForm(&qd);
        writePair(b.file(kTender), b.file(kTenderMap), works());
        // Clearing this map later is how a test makes the description unknown, while deleting the
        // file makes it known but missing. The page reports the two differently.
        b.bid.gManifestFiles.insert(QStringLiteral("qd"), kTenderMap);
    }
    // Declared before b on purpose of order: members are destroyed in reverse, so the page that
    // holds a pointer to this form goes first. Swapping the two would leave that pointer dangling
    // during teardown.
    boq::forms::TFormGCLQD qd;
    Bench b;
    content::TWorkbookPage* page = nullptr;
    QString docfile() const { return b.form->veloffcie.docfile; }
    QString qdpzwj() const { return b.form->veloffcie.qdpzwj; }
    QString gclqd() const { return b.file(QStringLiteral("gclqd.xml")); }
};

} // namespace

// Goes through the ways a bid's workbook can begin: its own file on disk, a copy of the tender's,
// no tender file named, or a content with LX other than 1. It checks the two relative names kept
// by the form and the full paths handed to the bill form.
TEST(WorkbookPage, BuildNamesTheBidsFiles)
{
    struct Case {
        const char* name;
        QString items;            // the lot's posted items (null: no post)
        QString nr = kTender;
        QString lx = QStringLiteral("1");
        bool bookOnDisk = false, mapOnDisk = false;
        bool manifestHasIt = true, manifestFileThere = true;
        // What the build must leave in the form's Tag: 1 when the bid's own workbook was there, 0
        // when it starts anew, and -1 when the build did not touch it.
        int tag = 0;
        QString message;          // the only one shown
    };
    const QString entry = item(QStringLiteral("7"), kBook, kBookMap);
    const std::vector<Case> cases = {
        {"workbook and description", entry, kTender, "1", true, true, true, true, 1, {}},
        {"workbook without description", entry, kTender, "1", true, false, true, true, 1, {}},
        {"no entry: the tender's copy", QString(), kTender, "1", false, false, true, true, 0, {}},
        {"description not in the manifest", QString(), kTender, "1", false, false, false, true, 0,
         content::kWorkbookDescriptionUnknown},
        {"description missing on disk", QString(), kTender, "1", false, false, true, false, 0,
         content::kWorkbookDescriptionMissing},
        {"NR empty", QString(), QString(), "1", false, false, true, true, 0, {}},
        {"LX other than 1", entry, kTender, "0", true, true, true, true, -1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Page p(workbookContent(k.items, k.nr, k.lx));
        if (k.bookOnDisk)
            writePair(p.b.file(kBook), p.b.file(kBookMap), works());
        // writePair() always writes both files, so the description is taken away again afterwards.
        // Where nothing was written the removal has no effect.
        if (!k.mapOnDisk)
            QFile::remove(p.b.file(kBookMap));
        if (!k.manifestHasIt)
            p.b.bid.gManifestFiles.clear();
        if (!k.manifestFileThere)
            QFile::remove(p.b.file(kTenderMap));
        // A value the build does not set in the other rows. If it is still there after show(), the
        // build left Tag alone, as the row with LX "0" expects.
        p.qd.Tag = -1;
        p.b.show();
        const auto& props = p.qd.props();
        QStringList shown;
        // Picks out the two messages about the description. Others that the page may show while it
        // builds are not judged in this test.
        for (const QString& m : said(p.b))
            if (m == content::kWorkbookDescriptionMissing || m == content::kWorkbookDescriptionUnknown)
                shown << m;
        EXPECT_EQ(shown, k.message.isEmpty() ? QStringList() : QStringList{k.message});
        EXPECT_EQ(p.b.currentPage(), QStringLiteral("tp_xls_qd"));
        EXPECT_TRUE(p.page->RzPanel4->isEnabled());
        EXPECT_EQ(p.qd.Tag, k.tag);
        EXPECT_EQ(props.qdID, QStringLiteral("C7"));
        EXPECT_EQ(props.qdXMBH, QStringLiteral("P1"));
        EXPECT_EQ(props.qdGFLX, QStringLiteral("2"));
        EXPECT_EQ(props.qdBBH, kLot);
        EXPECT_EQ(props.FqdJYBZ, 1);
        const QString k_name = QString::fromLatin1(k.name);
        // With LX "0" the identity values checked above are still filled in, but no file name is
        // made, and the remaining checks do not apply.
        if (k.lx != QLatin1String("1")) {
            EXPECT_EQ(p.docfile(), QString());
            EXPECT_EQ(p.qdpzwj(), QString());
            EXPECT_EQ(props.qdDownFileName, QString());
            EXPECT_EQ(props.qdSheetInfoFile, QString());
            continue;
        }
        // The form keeps relative names for the entry, while the bill form gets the same files as
        // full paths. These two lines tie the pairs together for all the rows that remain.
        EXPECT_EQ(props.qdSheetInfoFile, p.b.file(p.qdpzwj()));
        EXPECT_EQ(props.qdUpFileName, p.b.file(p.docfile()));
        if (k.bookOnDisk) {
            EXPECT_EQ(p.docfile(), kBook);
            EXPECT_EQ(props.qdDownFileName, p.b.file(kBook));
            if (k.mapOnDisk) {
                EXPECT_EQ(p.qdpzwj(), kBookMap);
            } else {
                // The recorded description is gone from disk, so its name is not used again and a
                // new one takes its place.
                EXPECT_TRUE(kNewXml.match(p.qdpzwj()).hasMatch()) << p.qdpzwj().toStdString();
            }
        } else if (!k.nr.isEmpty()) {
            // The download copy beside the tender's workbook; the bid's own
            // workbook only named.
            EXPECT_TRUE(props.qdDownFileName.startsWith(p.b.file(QStringLiteral("resources/zb/"))));
            // The copy must have a name of its own but the tender's bytes, so that work on it
            // cannot change the tender's workbook.
            EXPECT_NE(props.qdDownFileName, p.b.file(kTender));
            EXPECT_EQ(suite::test::readFile(props.qdDownFileName), suite::test::readFile(p.b.file(kTender)));
            EXPECT_TRUE(p.docfile().endsWith(QStringLiteral(".xlsx")));
            EXPECT_FALSE(QFileInfo::exists(p.b.file(p.docfile())));
            // The description is copied when the manifest names it and the file is there. Either
            // one missing means that the new name has no file behind it yet.
            const bool copied = k.manifestHasIt && k.manifestFileThere;
            EXPECT_EQ(QFileInfo::exists(p.b.file(p.qdpzwj())), copied);
            if (copied) {
                EXPECT_EQ(suite::test::readFile(p.b.file(p.qdpzwj())), suite::test::readFile(p.b.file(kTenderMap)));
            }
            EXPECT_EQ(props.FmbXlsFile, p.b.file(kTender));
            // This follows the manifest alone: in the row where the file is missing on disk the
            // path is still filled in, and it is empty just where the manifest does not list it.
            EXPECT_EQ(props.FmbXmlFile, k.manifestHasIt ? p.b.file(kTenderMap) : QString());
        } else {
            EXPECT_EQ(props.qdDownFileName, QString());
            // Without a tender file there is no extension to take over, and the new name ends in
            // .xls. The rows with a tender workbook get .xlsx, as that file has.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^resources/tb/[0-9A-F]{32}\\.xls$")).match(p.docfile()).hasMatch());
            EXPECT_TRUE(kNewXml.match(p.qdpzwj()).hasMatch());
        }
        (void)k_name;
    }
}

TEST(WorkbookPage, DirectorySaveWritesTheWorkbookEntry)
{
    if (!suite::test::haveTool(QStringLiteral("xmllint")))
        SUITE_MISSING_PIECE("outside tool not installed: xmllint");
    Page p(workbookContent(QString()));
    p.b.show();
    // Read before the save, since these are the names the page build made up and the entry must
    // carry exactly them.
    const QString book = p.docfile(), map = p.qdpzwj();
    // Set by hand, as the test makes no edit of its own that would mark the directory as changed.
    p.b.form->ContentChanged = true;
    p.b.form->editor().SaveWordExecuteEx(QStringLiteral("D1"), kLot);
    EXPECT_EQ(p.b.entries(QStringLiteral("C7")), QStringList{QStringLiteral("7|%1|%2|").arg(book, map)});
    const QString xxnr = QStringLiteral("//CONTENT[ID='C7']/POSTDATA/POST[BBH='L1']/XXNRS/XXNR");
    // The project is written to a file so that xmllint can read it. There NRZ must hold the
    // workbook and PZWJ the description, the second and third fields of the short form checked
    // above.
    const QString saved = p.b.scratch.file(QStringLiteral("project-saved.xml"));
    ASSERT_TRUE(xmlbind::saveXmlText(p.b.bid.gProject->xml(), saved, xmlbind::FileForm::readable()));
    EXPECT_EQ(xpath(saved, xxnr + QStringLiteral("/NRZ")), book);
    EXPECT_EQ(xpath(saved, xxnr + QStringLiteral("/PZWJ")), map);
}

// Saves the same lot twice beside another lot's entry, then lets the same workbook fail the check.
// It pins down what in gclqd.xml is replaced, what is removed and what is left alone.
TEST(WorkbookPage, SaveKeepsOneEntryPerContentAndLot)
{
    if (!suite::test::haveTool(QStringLiteral("xmllint")))
        SUITE_MISSING_PIECE("outside tool not installed: xmllint");
    Page p(workbookContent(item(QStringLiteral("7"), kBook, kBookMap)));
    writePair(p.b.file(kBook), p.b.file(kBookMap), works());
    // Another lot's entry, first in the file.
    suite::test::writeFile(p.gclqd(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GCLQDS XMBH=\"old\" GYSBH=\"g\">"
                                      "<GCLQD><ID>C7</ID><BBH>L2</BBH><DATA/></GCLQD></GCLQDS>");
    p.b.show();
    p.page->tbn_qd_bcsjClick();
    // The second click is the point of the test: a save that merely appended would leave two
    // entries for C7 and L1, and the count below would be 2.
    p.page->tbn_qd_bcsjClick();
    EXPECT_TRUE(p.page->tbn_qd_bcsj->isEnabled());
    // Tag goes from 1, set by the build, to 2 once a save has passed the check. The messages are
    // printed on failure because they say what the check objected to.
    EXPECT_EQ(p.qd.Tag, 2) << said(p.b).join(u'\n').toStdString();
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("count(/GCLQDS/GCLQD[ID='C7' and BBH='L1'])")), QStringLiteral("1"));
    // The lot's new entry comes after L2's, which stood first in the file. The checks on last()
    // below rely on this order.
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("/GCLQDS/GCLQD[last()]/BBH")), kLot);
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("count(/GCLQDS/GCLQD[BBH='L2'])")), QStringLiteral("1"));
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("/GCLQDS/@XMBH")), QStringLiteral("old"));
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("/GCLQDS/GCLQD[last()]/WJMC")), p.b.file(kBook));
    // Of the four rows in the sheet the two marked as valid data are written. The header and the
    // total are left out.
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("count(/GCLQDS/GCLQD[last()]/DATA/FBFX/ROWDATA)")), QStringLiteral("2"));
    EXPECT_EQ(p.b.entries(QStringLiteral("C7")), QStringList{QStringLiteral("7|%1|%2|").arg(kBook, kBookMap)});

    // The same workbook failing now: its entry goes, the workbook is still saved.
    p.b.prompter->clear();
    // Kind "2" leaves no bill sheet, so the check fails. The page has to be shown again, or the
    // form would still hold the workbook it loaded before.
    writePair(p.b.file(kBook), p.b.file(kBookMap), works(50, QStringLiteral("2")));
    p.b.show();
    // With the file gone, finding it with content at the end proves that this failing save wrote
    // it and that it is not left from before.
    QFile::remove(p.b.file(kBook));
    p.page->tbn_qd_bcsjClick();
    ASSERT_FALSE(said(p.b).isEmpty());
    EXPECT_EQ(said(p.b).last(), content::kWorkbookSavedWithErrors);
    // A failed check removes the lot's earlier entry instead of leaving outdated figures in place.
    // The other lot's entry must survive that.
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("count(/GCLQDS/GCLQD[BBH='L1'])")), QStringLiteral("0"));
    EXPECT_EQ(xpath(p.gclqd(), QStringLiteral("count(/GCLQDS/GCLQD[BBH='L2'])")), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo(p.b.file(kBook)).size() > 0);
}

// A save that does not pass says one thing, and says it truly: the
// workbook was written (so too without its sheet description, which fails
// the check), or nothing was.
TEST(WorkbookPage, AFailingSaveTellsOneStory)
{
    SUITE_REQUIRE_TOOL("unzip");
    struct Case {
        const char* name;
        // Runs between show() and the click, when the workbook is already loaded. An obstacle set
        // up earlier would change how the page is built and not how it saves.
        std::function<void(Page&)> afterShow;
        QString told;
        bool written;
    };
    const std::vector<Case> cases = {
        {"no sheet description", [](Page&) {}, content::kWorkbookSavedWithErrors, true},
        {"the workbook cannot be written",
         [](Page& p) {
             QFile::remove(p.b.file(kBook));
             ASSERT_TRUE(QDir().mkdir(p.b.file(kBook)));   // its name taken by a folder
         },
         content::kWorkbookSaveFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p(workbookContent(item(QStringLiteral("7"), kBook, kBookMap)));
        // Both rows start from a sheet of kind "2", so the check cannot pass and the save has to
        // choose between its two failure messages.
        writePair(p.b.file(kBook), p.b.file(kBookMap), works(50, QStringLiteral("2")));
        // The first row loses its description before the page is built, so the form has none
        // loaded when the save is clicked.
        if (c.written)
            QFile::remove(p.b.file(kBookMap));
        p.b.show();
        c.afterShow(p);
        const QByteArray before = QFileInfo(p.b.file(kBook)).isFile() ? suite::test::readFile(p.b.file(kBook)) : QByteArray();
        p.b.prompter->clear();
        p.page->tbn_qd_bcsjClick();
        // The check may say why it failed first; of the save, one answer.
        QStringList ofTheSave = said(p.b);
        // Drops everything except the two answers a save can give, so reasons reported by the
        // check do not count, while a second answer about the save would make the list too long.
        ofTheSave.removeIf([](const QString& m) {
            return m != content::kWorkbookSaveFailed && m != content::kWorkbookSavedWithErrors;
        });
        EXPECT_EQ(ofTheSave, QStringList{c.told}) << said(p.b).join(u'|').toStdString();
        EXPECT_TRUE(p.page->tbn_qd_bcsj->isEnabled());
        if (c.written) {
            const auto list = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), p.b.file(kBook)});
            EXPECT_EQ(list.exitCode, 0);
            // An .xlsx file is a zip archive. Finding its first worksheet inside shows that a real
            // workbook was written, not an empty or cut-off file.
            EXPECT_TRUE(list.out.contains("xl/worksheets/sheet1.xml"));
            // The save writes the workbook but makes up no description for it.
            EXPECT_FALSE(QFileInfo::exists(p.b.file(kBookMap)));
            // The export is that workbook file: written, so nothing to tell.
            const QString target = p.b.scratch.file(QStringLiteral("exported.xlsx"));
            p.b.prompter->clear();
            // The queued path is the prompter's answer to the next save dialog. It is set after
            // clear(), so that the message list starts empty for the export.
            p.b.prompter->queuePath(target);
            p.page->btnExpQDClick();
            EXPECT_EQ(said(p.b), QStringList());
            EXPECT_EQ(suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), target}).exitCode, 0);
        } else {
            // The folder that took the name must still be there: the failed save may not remove it
            // to make room.
            EXPECT_TRUE(QFileInfo(p.b.file(kBook)).isDir());
        }
    }
}

// Two separate pages: with the first, a bill file that cannot be parsed must survive a save; with
// the second, the check button is pressed when no description was loaded.
TEST(WorkbookPage, UnreadableBillFileStaysAndTheCheckNeedsItsDescription)
{
    Page p(workbookContent(item(QStringLiteral("7"), kBook, kBookMap)));
    writePair(p.b.file(kBook), p.b.file(kBookMap), works());
    // Neither element is closed, so the text is not well-formed XML and cannot be read as a bill
    // file.
    const QByteArray broken = "<GCLQDS><GCLQD>";
    suite::test::writeFile(p.gclqd(), broken);
    p.b.show();
    p.page->tbn_qd_bcsjClick();
    EXPECT_TRUE(said(p.b).contains(content::kWorkbookSaveError));
    EXPECT_EQ(suite::test::readFile(p.gclqd()), broken);
    // Still the 1 the build set, not the 2 of a save that passed, so a bill file that could not be
    // read does not count as saved.
    EXPECT_EQ(p.qd.Tag, 1);

    // No description loaded: the form's own message, nothing changes.
    Page q(workbookContent(QString()));
    q.b.bid.gManifestFiles.clear();
    q.b.show();
    // Removes the message the build gave about the unknown description, so the list below holds
    // just what the check says.
    q.b.prompter->clear();
    q.page->tbn_qd_jysjClick();
    EXPECT_EQ(said(q.b), QStringList{boq::workbook::kCheckNoMap});
    EXPECT_TRUE(q.page->RzPanel4->isEnabled());
    // The check alone writes no bill file, and none existed on this page before.
    EXPECT_FALSE(QFileInfo::exists(q.gclqd()));
}

TEST(WorkbookPage, ExportsCopyThroughTheSaveDialog)
{
    Page p(workbookContent(item(QStringLiteral("7"), kBook, kBookMap)));
    // The quantity 7 makes the bid's workbook differ from the tender's, which has 50. Otherwise
    // the comparisons below could not tell which of the two an export had copied.
    writePair(p.b.file(kBook), p.b.file(kBookMap), works(7));
    p.b.show();
    const QString target = p.b.scratch.file(QStringLiteral("out.xls"));
    const auto cmp = [](const QString& a, const QString& b) {
        return suite::test::runTool(QStringLiteral("cmp"), {a, b}).exitCode == 0;
    };
    p.b.prompter->queuePath(target);
    p.page->btnExpQDMBClick();
    EXPECT_TRUE(cmp(p.b.file(kTender), target));
    // The answer has no extension and the export adds .xls. The bid's file is an .xlsx, so the
    // equal bytes also show that the export copies and does not convert.
    p.b.prompter->queuePath(p.b.scratch.file(QStringLiteral("doc")));
    p.page->btnExportXLS1Click();
    EXPECT_TRUE(cmp(p.b.file(kBook), p.b.scratch.file(QStringLiteral("doc.xls"))));
    // Cancelled: nothing happens.
    p.b.prompter->clear();
    p.page->btnExpQDMBClick();
    p.page->btnExportXLS0Click();
    EXPECT_TRUE(cmp(p.b.file(kTender), target));
    EXPECT_EQ(said(p.b), QStringList{});
    // Without a template.
    QFile::remove(p.b.file(kTender));
    p.b.prompter->queuePath(target);
    p.page->btnExportXLS0Click();
    EXPECT_EQ(said(p.b), QStringList{content::kWorkbookNoTemplate});
    // Before an import.
    p.b.prompter->clear();
    // 0 is the state of a bid that has no workbook of its own yet, so there is nothing to export
    // and the user is told so.
    p.qd.Tag = 0;
    p.page->btnExportXLS1Click();
    EXPECT_EQ(said(p.b), QStringList{content::kWorkbookNotImported});
    // A target that cannot be written (its folder takes no file) keeps its
    // bytes.
    p.qd.Tag = 1;
    const QString lockedTarget = p.b.scratch.file(QStringLiteral("locked/out.xls"));
    QDir().mkpath(QFileInfo(lockedTarget).path());
    ASSERT_TRUE(QFile::copy(target, lockedTarget));
    const QByteArray before = suite::test::readFile(lockedTarget);
    suite::test::ReadOnlyFolder locked(QFileInfo(lockedTarget).path());
    // The folder may not have become read-only on this system, and then the export would simply
    // succeed. The checks are left out in that case.
    if (locked.made()) {
        p.b.prompter->clear();
        p.b.prompter->queuePath(lockedTarget);
        p.page->btnExportXLS1Click();
        // The lock is lifted before the checks, so the folder is writable again whatever they find
        // and the scratch folder can be cleared away.
        locked.release();
        EXPECT_EQ(said(p.b), QStringList{content::kWorkbookExportFailed});
        EXPECT_EQ(suite::test::readFile(lockedTarget), before);
    }
}
