/*
 * Checks the directory tree behind the merged PDF's outline, and the rule that decides whether a
 * directory belongs under a given WJLB. The tree keeps entries sorted by a multi-part key, finds
 * them by ID and turns them into outline entries whose titles follow depth and numbering. The WJLB
 * check climbs from a directory to its top ancestor and exists in two forms, one over raw XML
 * nodes and one over the bound project; both run on the same XML text and must agree.
 */
#include "docgen/pdf/DirEntry.h"
#include "docgen/pdf/WJLBChild.h"

#include "model/BIDDATA.h"
#include "model/XmlBinding.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace docgen::pdf;

namespace {

// Sets only what ordering, lookup and titles need; tests fill in the other fields afterwards.
TDirEntry entry(std::vector<long long> key, const QString& id, const QString& name, int depth = 0)
{
    TDirEntry e;
    e.key = DirKey(std::move(key));
    e.ID = id;
    e.name = name;
    e.depth = depth;
    return e;
}

} // namespace

TEST(DirTree, WalksInKeyOrderAndRefusesASecondKey)
{
    TDirTree tree;
    tree.insert(entry({2}, "B", "第二章"));
    tree.insert(entry({1, 100}, "A100", "第一章第一百节", 1));   // 1*10^6 + 100*10^4 as one number
    tree.insert(entry({1}, "A", "第一章"));
    tree.insert(entry({1, 2}, "A2", "第一章第二节", 1));
    // The key decides, not the ID: X is new, but {1, 2} is taken. The refused insert must leave
    // the four entries as they were.
    EXPECT_THROW(tree.insert(entry({1, 2}, "X", "again", 1)), DuplicateDirEntry);
    EXPECT_EQ(tree.size(), 4u);

    // Keys compare part by part. Packed into one number, {1, 100} would be 1000000 + 1000000 =
    // 2000000, the same as chapter 2.
    QStringList order;
    for (const auto& [key, e] : tree)
        order << e.ID;
    // 2 before 100 among siblings, and no collision with chapter 2.
    EXPECT_EQ(order, (QStringList{"A", "A2", "A100", "B"}));
    // In packed form 3010000 is 3*10^6 + 1*10^4, so it must sort after its parent 3000000.
    EXPECT_TRUE(DirKey::fromInteger(3000000) < DirKey::fromInteger(3010000));
}

TEST(DirTree, KeepsLongIdsAndNamesWhole)
{
    TDirTree tree;
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF-and-more");   // over 32 bytes
    const QString name = QString(300, QChar(0x7AE0));                                 // 600 GBK bytes
    TDirEntry e = entry({1}, id, name);
    e.FBH = id + "-parent";
    tree.insert(e);
    TDirEntry* found = tree.findById(id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, name);
    EXPECT_EQ(found->FBH, id + "-parent");
    // The first 32 characters alone must not match, so the ID is compared at full length.
    EXPECT_EQ(tree.findById(id.left(32)), nullptr);
}

TEST(DirTree, EntriesTitleAsTheMergeJobRuleSays)
{
    struct Case {
        int depth, number, sxh, flag;
        QString name, title;
    };
    // Depth 0 gives a Chinese numeral, depth 1 the numeral in brackets, depth 2 an Arabic number.
    // With the flag set, SXH replaces number and depth no longer matters: number 5 with SXH 2
    // gives "2." at both depths.
    const std::vector<Case> cases = {
        {0, 3, 7, 0, "商务部分", "三、商务部分"},
        {1, 2, 9, 0, "资格证明", "（二）资格证明"},
        {2, 4, 1, 0, "营业执照", "4.营业执照"},
        {1, 5, 2, 1, "A包", "2.A包"},   // a lot entry: its SXH, whatever its number
        {2, 5, 2, 1, "A包", "2.A包"},
    };
    TDirTree tree;
    long long k = 0;
    for (const Case& c : cases) {
        // Counting up gives each entry a unique key in table order, so outline[3] below is the
        // fourth case, the first one with the flag set.
        TDirEntry e = entry({++k}, QString::number(k), c.name, c.depth);
        e.number = c.number;
        e.SXH = c.sxh;
        e.numberingFlag = c.flag;
        e.startPage = 10;
        tree.insert(e);
        EXPECT_EQ(model::sheets::bookmarkName(e.toOutlineEntry()), c.title);
    }
    const auto outline = tree.outline();
    // ASSERT, because the lines below index into the outline.
    ASSERT_EQ(outline.size(), cases.size());
    EXPECT_EQ(outline[3].isPackage, true);
    EXPECT_EQ(outline[0].firstPage, 10);
}

namespace {

// Directories: ID, FBH, WJLB (null: no WJLB element).
const char* kProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROJECT><DIRECTORIES>
<DIRECTORY><ID>T3</ID><FBH></FBH><WJLB>3</WJLB></DIRECTORY>
<DIRECTORY><ID>T1</ID><FBH></FBH><WJLB>1</WJLB></DIRECTORY>
<DIRECTORY><ID>C1</ID><FBH>T1</FBH><WJLB>3</WJLB></DIRECTORY>
<DIRECTORY><ID>G1</ID><FBH>C1</FBH><WJLB>0</WJLB></DIRECTORY>
<DIRECTORY><ID>NOWJLB</ID><FBH></FBH></DIRECTORY>
<DIRECTORY><ID>DUP</ID><FBH></FBH><WJLB>2</WJLB></DIRECTORY>
<DIRECTORY><ID>DUP</ID><FBH></FBH><WJLB>4</WJLB></DIRECTORY>
<DIRECTORY><ID>L1</ID><FBH>L2</FBH><WJLB>1</WJLB></DIRECTORY>
<DIRECTORY><ID>L2</ID><FBH>L1</FBH><WJLB>1</WJLB></DIRECTORY>
<DIRECTORY><ID>SELF</ID><FBH>SELF</FBH><WJLB>1</WJLB></DIRECTORY>
</DIRECTORIES></PROJECT>)";

} // namespace

// The walk follows FBH upwards until it is empty, then compares that top directory's WJLB with the
// one asked for.
TEST(WJLBChild, BothFormsAnswerAlike)
{
    struct Case {
        const char* id;
        const char* fbh;
        const char* wjlb;
        bool answer;
    };
    // For G1 the walk goes C1, then T1, whose FBH is empty and whose WJLB is 1. So only "1" is
    // true; C1's own 3 and G1's own 0 do not count. GONE has no parent and is its own top, but no
    // such ID exists, so even an empty WJLB does not match.
    const std::vector<Case> cases = {
        {"T3", "", "3", true},    {"T3", "", "0", false},        // a top directory, its own WJLB
        {"G1", "C1", "1", true},  {"G1", "C1", "0", false},      // third level: the top decides
        {"G1", "C1", "3", false}, {"X", "NOPARENT", "1", false}, // parent missing
        {"NOWJLB", "", "", true}, {"NOWJLB", "", "1", false},    // no WJLB element: empty text
        {"DUP", "", "2", true},   {"DUP", "", "4", false},       // first in document order
        {"L1", "L2", "1", false}, {"SELF", "SELF", "1", false},  // loops end as outside
        {"GONE", "", "", false},                                 // top not found again
    };
    // The nodes in dirs are handles into this document, so it must live as long as they are used.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kProject));
    std::vector<pugi::xml_node> dirs;
    for (pugi::xml_node d : doc.child("PROJECT").child("DIRECTORIES").children("DIRECTORY"))
        dirs.push_back(d);
    model::BIDDATA::IXMLPROJECT project =
        model::BIDDATA::GetPROJECT(xmlbind::XmlDocument::loadText(QString::fromUtf8(kProject)));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.wjlb);
        // Both start as false because the functions do not write a negative answer.
        bool raw = false, bound = false;
        isWJLBChildNodes(dirs, c.id, c.fbh, c.wjlb, raw);
        isWJLBChildNodes(project, c.id, c.fbh, c.wjlb, bound);
        EXPECT_EQ(raw, c.answer);
        EXPECT_EQ(bound, c.answer);
    }
    // The flag is only ever set: an earlier true stays.
    bool bz = true;
    // This same call answers false in the table above, so the true that remains is the earlier
    // one.
    isWJLBChildNodes(dirs, "T3", "", "0", bz);
    EXPECT_TRUE(bz);
}
