// The node editor with the main data module and the document holder: the
// product filter and the agents of a supplier-type answer, the workbook and
// bill kinds, the work log's current entry, the attachment list's panel.

#include "EditorFixture.h"
#include "boq/dm_Unit.h"

namespace editortest {
namespace {

// Supplier S2 has a contact (LXR) and S1 has none; product P1 has one brand and P'2 has none. The
// apostrophe in P'2 is deliberate test data: product filters must treat it as part of the value.
// XMLB 1 is needed for the supplier-type choice to appear on the page.
const QString kSuppliers = QStringLiteral(
    "<XMLB>1</XMLB><XYZBGHS><XYZBGH><GYSBH>S1</GYSBH><GYSMC>甲公司</GYSMC></XYZBGH>"
    "<XYZBGH><GYSBH>S2</GYSBH><GYSMC>乙公司</GYSMC><LXR>王</LXR></XYZBGH></XYZBGHS>"
    "<PRODUCTS><PTIME><ID>P1</ID><PMMC>水泵</PMMC><TRADEMARKS><TRADEMARK><ID>T1</ID><PPBH>T1</PPBH><PPMC>牌一</PPMC>"
    "</TRADEMARK></TRADEMARKS></PTIME><PTIME><ID>P'2</ID><PMMC>风机</PMMC></PTIME></PRODUCTS>");

QString agents(const QString& inner)
{
    return QStringLiteral("<DLSMD>%1</DLSMD>").arg(inner);
}

// Each pair is "product|brand": "P1|T1" becomes PMXH P1 followed by PPXH T1. An empty list gives
// an empty GHXXS element, the form of an agent without brand rows.
QString agent(const QString& id, const QStringList& pairs)
{
    QString g;
    for (const QString& p : pairs)
        g += QStringLiteral("<PMXH>%1</PMXH><PPXH>%2</PPXH>").arg(p.section('|', 0, 0), p.section('|', 1, 1));
    return QStringLiteral("<DLSXX><ID>%1</ID>%2</DLSXX>")
        .arg(id, g.isEmpty() ? QStringLiteral("<GHXXS/>") : QStringLiteral("<GHXXS>%1</GHXXS>").arg(g));
}

// A posted answer for lot B1 with the agents inside the same XXNR as the choice. An answer with
// other agents differs from it only in the DLSMD part.
QString supplierTypeAnswer(const QString& choice, const QString& dlsmd)
{
    return QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>11</NRLB><NRZ>%1</NRZ>%2</XXNR>"
                          "</XXNRS></POST></POSTDATA>")
        .arg(choice, dlsmd);
}

class EditorData : public EditorPage {
protected:
    // The order matters. The project text is put together inside open, so projectExtra has to be
    // set before it; the tables are read from the project that open loads; and the core that
    // receives the module exists only after open.
    void openWithModule(const QString& body)
    {
        projectExtra = kSuppliers;
        open(body);
        model::LoadProductTables(tables, project);
        dm.attach(tables);
        core->context().mainDM = &dm;
    }
    model::ProductTables tables;
    TMainDM dm;
};

TEST(MainDM, TablesKeepTheirSizesAndFiltersHoldValues)
{
    TMainDM dm;
    // Values longer than their field are cut, not refused: 40 digits come back as 36 characters,
    // and the 500 characters of PPXHS in the next row as 400.
    dm.Append(QStringLiteral("DLSMemTable"), {{"GYSBH", QString(40, QLatin1Char('9'))}, {"GYSMC", "乙"}});
    dm.Append(QStringLiteral("DLSMemTable"), {{"GYSBH", "A"}, {"PPXHS", QString(500, QChar(0x4E00))}});
    const QList<QVariantMap> rows = dm.Rows(QStringLiteral("DLSMemTable"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("GYSBH").toString().size(), 36);   // kept in GYSBH order
    EXPECT_EQ(rows[1].value("GYSBH").toString(), "A");
    EXPECT_EQ(rows[1].value("PPXHS").toString().size(), 400);
    // Unknown names throw instead of being ignored, for fields as well as tables. The table name
    // is matched as a whole, so a known name with further text behind it is unknown.
    EXPECT_THROW(dm.Append(QStringLiteral("jyMemTable"), {{"nope", 1}}), std::invalid_argument);
    EXPECT_THROW(dm.Rows(QStringLiteral("PTIME_MemTable; DROP TABLE jyMemTable")), std::invalid_argument);

    struct Case {
        const char* table;
        QStringList fields;
    } cases[] = {
        {"jyMemTable", {"dirname", "pkgname", "nr", "SM"}},
        {"GHBXHSTable", {"GYSBH", "PMXH", "PPXH", "BMC", "BMS", "PPMC", "PMMC", "BXH"}},
        {"GPPYHL_MemTable", {"PMXH", "PPXH", "PPMC", "YHL", "YHLTOTAL", "YHLCOUNT"}},
        {"ZBGHSTable", {"GYSBH", "GYSMC", "FRDBXM", "LXR", "LXDH", "GYSWZ", "DWDZ", "LXRHDDH", "XZBZ"}},
    };
    // Pins the names and order of the fields of each table, and checks that the two ways of
    // counting rows agree.
    for (const Case& c : cases) {
        QStringList names;
        for (const TMemField& f : TMainDM::Fields(QString::fromLatin1(c.table)))
            names << QString::fromLatin1(f.name);
        EXPECT_EQ(names, c.fields) << c.table;
        EXPECT_EQ(dm.Rows(QString::fromLatin1(c.table)).size(), dm.RecordCount(QString::fromLatin1(c.table))) << c.table;
    }

    dm.Append(QStringLiteral("PTIME_MemTable"), {{"ID", "P'2"}, {"PMMC", "风机"}});
    dm.Append(QStringLiteral("PTIME_MemTable"), {{"ID", "P1"}, {"PMMC", "水泵"}});
    dm.FilterProducts(QStringList{QStringLiteral("P'2")});
    ASSERT_EQ(dm.Products().size(), 1);
    EXPECT_EQ(dm.Products().front().value("PMMC").toString(), "风机");
    // The list names P1 first, yet the row of P'2 comes first: the filter selects rows and does
    // not sort them.
    dm.FilterProducts(QStringList{QStringLiteral("P1"), QStringLiteral("P'2")});
    ASSERT_EQ(dm.Products().size(), 2);
    EXPECT_EQ(dm.Products().front().value("PMMC").toString(), "风机") << "in the table's order";
    // The quotes are part of the value being looked for. No product has this ID, so the result is
    // empty; a filter pasted into a query as text would match both rows.
    dm.FilterProducts(QStringList{QStringLiteral("' OR '1'='1")});
    EXPECT_TRUE(dm.Products().isEmpty());
    // No filter is different from a filter that matches nothing: nullopt brings both products
    // back.
    dm.FilterProducts(std::nullopt);
    EXPECT_EQ(dm.Products().size(), 2);
}

// Every product item the lot's catalogue lists (the brand dialog offers
// them all); a lot without catalogue, no lot or a common directory: all.
TEST_F(EditorData, ProductFilterFollowsTheLotsCatalogue)
{
    packagesXml = QStringLiteral("<PACKAGE><ID>B1</ID><CATALOGS><CATALOG><PMBH>P'2</PMBH></CATALOG><CATALOG><PMBH>P1</PMBH>"
                                 "</CATALOG></CATALOGS></PACKAGE><PACKAGE><ID>B2</ID></PACKAGE>");
    openWithModule(directory("D", "", "按标段", "1", {}, content("s", "11", 1))
                   + directory("C", "", "公共", "0", {}, content("c", "11", 1)));
    struct Case {
        const char* dir;
        const char* lot;
        std::optional<QStringList> filter;
    } cases[] = {
        {"D", "B1", QStringList{QStringLiteral("P'2"), QStringLiteral("P1")}},
        {"D", "B2", std::nullopt},   // a lot package without catalogue
        {"D", "", std::nullopt},
        {"C", "B1", std::nullopt},   // not filled per lot: no lot package
    };
    for (const Case& c : cases) {
        // A filter left over from an earlier page. Without it, the cases that expect nullopt would
        // also pass if the build never touched the filter.
        dm.FilterProducts(QStringList{QStringLiteral("stale")});
        show(QString::fromLatin1(c.dir), QString::fromLatin1(c.lot));
        EXPECT_EQ(dm.ProductFilter(), c.filter) << c.dir << "/" << c.lot;
    }
    show("D", "B1");
    QStringList offered;
    for (const QVariantMap& p : dm.Products())
        offered << p.value("ID").toString();
    // Sorted because only the set of products matters here. The apostrophe sorts before the digit,
    // so P'2 comes ahead of P1.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"P'2", "P1"}));
}

TEST_F(EditorData, AgentsAreRestoredAndWrittenBackForTheirOwnContent)
{
    // Three agents, each for a rule: S2 has one known pair and one whose product the tender does
    // not list, S7 is no supplier of this tender, and S1 has no brand rows.
    const QString posted = agents(agent("S2", {"P1|T1", "P9|T9"}) + agent("S7", {"P1|T1"}) + agent("S1", {}));
    openWithModule(directory("D", "", "目录", "1", {},
                             content("a", "11", 1, supplierTypeAnswer("0", posted))
                                 + content("b", "11", 2, supplierTypeAnswer("0", agents(agent("S1", {"P1|T1"}))))));
    show("D", "B1");
    // The list describes the content built last; the supplier the tender no
    // longer lists is gone.
    EXPECT_EQ(dm.AgentsOwner, QStringLiteral("b\nB1"));
    // Both contents use the one agent table. Moving the choice of group 1 away and back makes
    // content a its owner again and loads a's agents into it.
    core->setChoice(1, 1);
    core->setChoice(1, 0);
    EXPECT_EQ(dm.AgentsOwner, QStringLiteral("a\nB1"));
    const QList<QVariantMap> list = dm.Rows(QStringLiteral("DLSMemTable"));
    // S7 has been dropped. S1 is still in the table although it has no brand rows; it is left out
    // later, when the answer is written.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].value("GYSBH").toString(), "S1");
    EXPECT_EQ(list[1].value("PPXHS").toString(), QStringLiteral("水泵:牌一\n\n"));
    // The posted answer carries no contact, so this value was filled in from the project's
    // supplier list.
    EXPECT_EQ(list[1].value("LXR").toString(), "王");
    QStringList marks;
    for (const QVariantMap& s : dm.Rows(QStringLiteral("ZBGHSTable")))
        marks << s.value("GYSBH").toString() + "=" + s.value("XZBZ").toString();
    // XZBZ is 1 for both suppliers because both are in the restored agent list.
    EXPECT_EQ(marks, QStringList({"S1=1", "S2=1"}));

    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    // Written from the tables: agents with brand rows only.
    EXPECT_EQ(written("a"), QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>11</NRLB><NRZ>0</NRZ>"
                                           "<NRMC>名a</NRMC>")
                                + agents(agent("S2", {"P1|T1", "P9|T9"})) + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA>"));
    // The other supplier-type content keeps its own agents.
    EXPECT_EQ(written("b"), QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>11</NRLB><NRZ>0</NRZ>"
                                           "<NRMC>名b</NRMC>")
                                + agents(agent("S1", {"P1|T1"})) + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA>"));
}

// The plain fixture sets no mainDM, so there are no tables to rebuild the agents from. The posted
// DLSMD must then come back unchanged, including S3, which has no brand rows and would be dropped
// on the path with tables.
TEST_F(EditorPage, AgentsStayWithoutTheDataModule)
{
    const QString posted = agents(agent("S2", {"P1|T1"}) + agent("S3", {}));
    open(directory("D", "", "目录", "1", {}, content("a", "11", 1, supplierTypeAnswer("0", posted))));
    show("D", "B1");
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    EXPECT_EQ(written("a"), QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>11</NRLB><NRZ>0</NRZ>"
                                           "<NRMC>名a</NRMC>")
                                + posted + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA>"));
}

TEST_F(EditorPage, WorkbookAndBillKindsAreWrittenFromTheDocumentHolder)
{
    const QString old = post("B1", xxnr("7", "resources/tb/old.xls"));
    open(directory("D", "", "清单", "1", {}, content("w", "7", 1, old) + content("s", "17", 2, post("B1", xxnr("17", "x")))));
    TvelOffice office;
    office.SetWorkDir(work.path());
    core->context().veloffcie = &office;
    show("D", "B1");
    // Taken before the save, so the later comparison shows that content s kept its posts exactly.
    const QString before = written("s");

    // icontent names the content the holder's document belongs to. Only w matches, so only w may
    // take its values from the holder.
    office.icontent = content::directoryContents(content::findDirectory(project, "D")).front();
    // docfile is a full path, while the written NRZ is relative to the work directory:
    // resources/tb/new.xls. The old value old.xls is replaced, not joined by a second XXNR.
    office.docfile = work.file("resources/tb/new.xls");
    office.qdpzwj = QStringLiteral("resources/tb/new.xml");
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    EXPECT_EQ(written("w"), QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>7</NRLB>"
                                           "<NRZ>resources/tb/new.xls</NRZ><PZWJ>resources/tb/new.xml</PZWJ></XXNR>"
                                           "</XXNRS></POST></POSTDATA>"));
    EXPECT_EQ(written("s"), before);   // not the shown document: untouched
    // The entry appended last is the current one.
    ASSERT_EQ(logEntries(), 2);
    EXPECT_EQ(core->gWorkContent->ID(), "s");
}

TEST_F(EditorPage, BuildMakesTheAmountTableAndHandsOverTheCreditPage)
{
    open(directory("D", "", "目录", "1", {}, content("c", "19", 1)) + directory("E", "", "空", "0"));
    show("D", "B1");
    ASSERT_TRUE(core->page().gAmountWordsTable.has_value());
    EXPECT_EQ(core->page().gAmountWordsTable->record.value("AZWBJ").toString(), "AZWBJ");
    EXPECT_EQ(core->page().gAmountWordsTable->fields.front().size, 10);
    // The host is called once, with lot and directory, because the kind 19 content is alone in its
    // directory.
    EXPECT_EQ(host.cxk, QStringList("B1/D"));
    EXPECT_EQ(core->page().page, "tp_cxk2");
    // Building a directory without contents must drop the amount table of the page before it.
    show("E", "");
    EXPECT_FALSE(core->page().gAmountWordsTable.has_value());
}

} // namespace
} // namespace editortest
