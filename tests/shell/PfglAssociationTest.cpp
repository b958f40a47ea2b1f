// The scoring-item page association over a hand-written scoring standard:
// the display model, saved links back on their rows, adding, removing and
// saving pages, and the four messages.
#include "shell/PfglAssociation.h"
#include "shell/UnitPFGL.h"

#include "platform/Prompter.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using suite::test::writeFile;

namespace {

// Four saved links: two pages of I2 in lot B1, one of I2 in lot B2, and one whose psdxid is not
// this project's GYSBH. The first three carry G001 and should find their rows; the last should
// not.
const QByteArray kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>P1</ID><GYSBH>G001</GYSBH><DBDCLX></DBDCLX>"
    "<PACKAGES><PACKAGE><ID>PKG-1</ID><BMC>一标段</BMC></PACKAGE></PACKAGES>"
    "<glpszls>"
    "<glpszl psxid=\"I2\" bid=\"B1\" fdbs=\"3\" psdxid=\"G001\" wjm=\"a.pdf\" ym=\"4\"/>"
    "<glpszl psxid=\"I2\" bid=\"B2\" fdbs=\"3\" psdxid=\"G001\" wjm=\"b.pdf\" ym=\"1\"/>"
    "<glpszl psxid=\"I2\" bid=\"B1\" fdbs=\"3\" psdxid=\"G001\" wjm=\"a.pdf\" ym=\"9\"/>"
    "<glpszl psxid=\"J1\" bid=\"\" fdbs=\"1\" psdxid=\"OTHER\" wjm=\"a.pdf\" ym=\"2\"/>"
    "</glpszls></PROJECT>";

// Each test builds its own work folder, project and logic, so changing rows, links or the PDF list
// in one test cannot reach another. The constructor stops short of pfgl_Display, which lets a test
// alter the inputs first.
struct Bid {
    explicit Bid(const QByteArray& project = kProject)
    {
        QDir().mkpath(dir.file(QStringLiteral("work/pdf")));
        work = dir.file(QStringLiteral("work"));
        writeFile(work + QStringLiteral("/p.xml"), project);
        writeFile(work + QStringLiteral("/pdf/a.pdf"), "%PDF-1.4\n");
        this->project = model::BIDDATA::LoadPROJECT(work + QStringLiteral("/p.xml"));
        // EXPECT is used because the ASSERT macros return from the function and so do not compile
        // in a constructor. A failed load is reported here, but the test body still runs.
        EXPECT_EQ(logic.pfgl_LoadPfbzFile(suite::test::fixturePath(QStringLiteral("scoring/standard.xml"))), 0);
        logic.gPfglPdfList = QStringList{QStringLiteral("pdf/a.pdf")};
    }
    // Joins each link in the order psxid, bid, fdbs, psdxid, wjm, ym, so one string compare covers
    // all six fields and the order of the links.
    QStringList saved() const
    {
        QStringList out;
        const auto list = project->glpszls();
        for (int i = 0; i < list->Count(); ++i) {
            const auto g = list->Item(i);
            out << QStringList{g->psxid(), g->bid(), g->fdbs(), g->psdxid(), g->wjm(), g->ym()}.join(QLatin1Char('|'));
        }
        return out;
    }
    // Finds a row by the JSON in its hint. Both keys are needed because one item has a row in each
    // lot: I2 stands under B1 and under B2. Returns -1 when nothing matches, which must not be
    // passed on to pages(), since rows.at() needs a valid index.
    int row(const QString& psxid, const QString& bid) const
    {
        for (int i = 0; i < logic.rows.size(); ++i) {
            const QJsonObject o = QJsonDocument::fromJson(logic.rows.at(i).hint.toUtf8()).object();
            if (o.value(QStringLiteral("psxid")).toString() == psxid && o.value(QStringLiteral("bid")).toString() == bid)
                return i;
        }
        return -1;
    }
    QStringList pages(int r) const
    {
        QStringList out;
        for (const pfgl::TPfglPageItem& p : logic.rows.at(r).pages)
            out << p.caption;
        return out;
    }

    // Declared first, so it is destroyed last and the folder outlives the project and the logic
    // that were loaded from it.
    suite::test::ScratchDir dir;
    QString work;
    model::BIDDATA::IXMLPROJECT project;
    pfgl::TPfglAssociation logic;
};

} // namespace

TEST(PfglAssociation, DisplayModelGroupsAndRows)
{
    Bid b;
    ASSERT_EQ(b.logic.pfgl_Display(b.project, b.work), QString());
    ASSERT_EQ(b.logic.groups.size(), 3);
    const pfgl::TPfglGroup& g1 = b.logic.groups.at(0);
    EXPECT_TRUE(g1.hasLot);
    EXPECT_EQ(g1.packageName, QStringLiteral("一标段"));
    // The first two groups are followed by one that closes the standard only at the second, so the
    // flag marks the last group of a standard, not each group.
    EXPECT_FALSE(g1.closesStandard);
    // The project lists a single package, so this lot has no name to show and gets the fallback
    // text instead of being dropped.
    EXPECT_EQ(b.logic.groups.at(1).packageName, QStringLiteral("没有找到对应的包名称"));
    EXPECT_TRUE(b.logic.groups.at(1).closesStandard);
    EXPECT_FALSE(b.logic.groups.at(2).hasLot);
    EXPECT_TRUE(b.logic.groups.at(2).closesStandard);
    ASSERT_EQ(g1.subGroups.size(), 2);
    EXPECT_EQ(g1.subGroups.at(0).psbzmc, QStringLiteral("商务部分"));
    EXPECT_EQ(g1.subGroups.at(1).psbzmc, QStringLiteral("技术部分"));
    QStringList texts;
    QList<bool> odd;
    for (int r : g1.subGroups.at(0).rows + g1.subGroups.at(1).rows) {
        texts << b.logic.rows.at(r).psx;
        odd << b.logic.rows.at(r).odd;
    }
    EXPECT_EQ(texts, (QStringList{"企业资质", "类似业绩", "人员配置", "技术方案"}));
    // The alternation restarts at false: three rows give false, true, false, and the single row of
    // the next part begins at false again.
    EXPECT_EQ(odd, (QList<bool>{false, true, false, false}));   // counted within each standard
    EXPECT_EQ(b.logic.rows.size(), 9);
    const QJsonObject hint = QJsonDocument::fromJson(b.logic.rows.at(b.row("I2", "B2")).hint.toUtf8()).object();
    // The whole object is compared, so an extra or missing key fails as well. These four values
    // are what a saved link of the row carries besides its file and page.
    EXPECT_EQ(hint, (QJsonObject{{"psxid", "I2"}, {"bid", "B2"}, {"fdbs", "3"}, {"psdxid", "G001"}}));
    // Rows of the group without a lot hold an empty bid, which is why the J1 row is looked up with
    // an empty string.
    EXPECT_EQ(QJsonDocument::fromJson(b.logic.rows.last().hint.toUtf8()).object().value("bid").toString(), QString());
    ASSERT_EQ(b.logic.tabs.size(), 1);
    EXPECT_EQ(b.logic.tabs.first().caption, QStringLiteral("投标文件_1"));
    EXPECT_EQ(b.logic.tabs.first().relativePath, QStringLiteral("pdf/a.pdf"));
}

TEST(PfglAssociation, SavedLinksReturnToTheirRowsAndSaveBack)
{
    Bid b;
    ASSERT_EQ(b.logic.pfgl_Display(b.project, b.work), QString());
    // Both saved pages of one item come back, the other lot's apart.
    EXPECT_EQ(b.pages(b.row("I2", "B1")), (QStringList{"#4", "#9"}));
    // This link names b.pdf, which is not in gPfglPdfList, yet it still returns to its row.
    EXPECT_EQ(b.pages(b.row("I2", "B2")), QStringList{"#1"});
    EXPECT_TRUE(b.pages(b.row("J1", "")).isEmpty());   // another supplier's link

    const int r = b.row("I1", "B1");
    // The page argument counts from 0 while captions and the saved ym count from 1: index 2 shows
    // as #3 and is saved as 3.
    EXPECT_EQ(b.logic.addPage(r, QStringLiteral("pdf/a.pdf"), 2), QString());
    EXPECT_EQ(b.pages(r), QStringList{"#3"});
    // The second argument is the position in the row's page list, not a page number: position 0 is
    // #4, so #9 remains.
    b.logic.removePage(b.row("I2", "B1"), 0);
    b.logic.save(b.project);
    // Saving rebuilds the list in row order from the pages on the rows. The new I1 link therefore
    // comes first, and the J1 link, which was on no row, is not among the three.
    EXPECT_EQ(b.saved(), (QStringList{"I1|B1|2|G001|a.pdf|3", "I2|B1|3|G001|a.pdf|9", "I2|B2|3|G001|b.pdf|1"}));
}

TEST(PfglAssociation, Messages)
{
    {
        Bid b;
        b.logic.gPfglPdfList.clear();
        EXPECT_EQ(b.logic.pfgl_Display(b.project, b.work), QStringLiteral("没有投标PDF文件，不能进行评分关联"));
        EXPECT_EQ(b.logic.groups.size(), 3);   // the list stays built
        b.logic.save(b.project);                // links not placed: the bid's links stay
        EXPECT_EQ(b.saved().size(), 4);
    }
    {
        Bid b;
        // The list now has one file that exists and one that does not. The message reports the
        // loss, while the existing file still gets its tab.
        b.logic.gPfglPdfList << QStringLiteral("pdf/gone.pdf");
        EXPECT_EQ(b.logic.pfgl_Display(b.project, b.work), QStringLiteral("投标PDF文件丢失，不能进行评分关联"));
        EXPECT_EQ(b.logic.tabs.size(), 1);
    }
    {
        Bid b;
        ASSERT_EQ(b.logic.pfgl_Display(b.project, b.work), QString());
        // Only row 0 is damaged. Row 2 keeps a readable hint, so the next two calls get past the
        // hint check and fail on the path and on the page index.
        b.logic.rows[0].hint = QStringLiteral("not json");
        EXPECT_EQ(b.logic.addPage(0, QStringLiteral("pdf/a.pdf"), 0), QStringLiteral("关联数据有问题，不能添加页码"));
        EXPECT_EQ(b.logic.addPage(2, QString(), 0), QStringLiteral("读取PDF文件页码信息出错，不能定位！"));
        EXPECT_EQ(b.logic.addPage(2, QStringLiteral("pdf/a.pdf"), -1), QStringLiteral("读取PDF文件页码信息出错，不能定位！"));
        EXPECT_TRUE(b.logic.rows.at(2).pages.isEmpty());
    }
}

TEST(PfglAssociation, OtherLayoutsAndMissingStandard)
{
    // kProject is const and replace() changes the array in place, so it works on a copy.
    Bid b(QByteArray(kProject).replace("<DBDCLX></DBDCLX>", "<DBDCLX>2</DBDCLX>"));
    EXPECT_EQ(b.logic.pfgl_Display(b.project, b.work), QString());
    EXPECT_TRUE(b.logic.groups.isEmpty());
    // A failed load must leave the standard already loaded in place. Both a missing file and one
    // with an unclosed root are tried against this value.
    const auto before = b.logic.Fsxmpfbz;
    EXPECT_EQ(b.logic.pfgl_LoadPfbzFile(b.dir.file(QStringLiteral("none.xml"))), -1);
    writeFile(b.dir.file(QStringLiteral("bad.xml")), "<xmpfbzs>");
    EXPECT_EQ(b.logic.pfgl_LoadPfbzFile(b.dir.file(QStringLiteral("bad.xml"))), -1);
    EXPECT_EQ(b.logic.Fsxmpfbz, before);
}

TEST(PfglAssociation, FormWithoutPdfsSaysSoAndCloses)
{
    Bid b;
    QDir().mkpath(b.work);
    QFile::copy(suite::test::fixturePath(QStringLiteral("scoring/standard.xml")), b.work + QStringLiteral("/pfbz.xml"));
    // Declared before the form, which only gets a pointer to it, so the state outlives the form.
    opensave::OpenBidState state;
    state.gWorkDir = b.work;
    state.gScoringStandardFile = QStringLiteral("pfbz.xml");
    state.gProject = b.project;
    auto scripted = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = scripted.get();
    platform::Prompter::setInstance(std::move(scripted));
    {
        TfrmPFGL form;
        form.setOpenBid(&state);
        form.show();
        // The wait runs the event loop, so it does not matter whether the form closes inside
        // show() or from a later event.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, suite::test::kPatienceMs));
        EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("没有投标PDF文件，不能进行评分关联")});
        // The groups are there even though the form closed with the message: the list is built
        // before the missing PDFs end the work.
        EXPECT_EQ(form.association().groups.size(), 3);
    }
    EXPECT_EQ(b.saved().size(), 4);
    // The scripted prompter is dropped only after the form's block has ended, and the raw pointer
    // to it is not used past this point.
    platform::Prompter::setInstance(nullptr);
}
