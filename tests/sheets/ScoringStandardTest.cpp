// The tender's scoring standard, read from a GBK file as tenders carry it.

#include "model/sheets/xmpfbz.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace model::xmpfbz;
using namespace suite::test;

// Loads scoring standards through Loadxmpfbzs and checks both the tree it returns and the errors
// it raises. The first test walks a fixture from the root list down to nested items with Count and
// Item, so its expected values depend on the order of elements in that fixture. The second writes
// small files to a scratch directory and compares the kind of XmlError raised for a foreign root,
// a truncated document and a missing file.
TEST(ScoringStandard, ListsStandardsSectionsAndItems)
{
    IXMLXmpfbzs root = Loadxmpfbzs(fixturePath("sheets/scoring-standard.xml"));
    ASSERT_EQ(root->Count(), 3);

    const IXMLXmpfbzs_xmpfbz first = root->Item(0);
    EXPECT_EQ(first->bzmc(), "综合评估法");
    EXPECT_EQ(first->pbbf(), "");   // absent attribute
    ASSERT_EQ(first->pfbzfbs()->Count(), 2);
    EXPECT_EQ(first->pfbzfbs()->Item(1)->bid(), "B2");
    EXPECT_EQ(first->pfbzfbs()->Item(1)->fbxh(), "PKG-X");

    const IXMLXmpfbzs_xmpfbz_psbzs_psbz section = first->psbzs()->Item(0);
    EXPECT_EQ(section->psbzmc(), "商务部分");
    EXPECT_EQ(section->psbzlbfws()->Item(0)->pslb(), "2");
    // Nested items belong to their parent, not to the section's list.
    ASSERT_EQ(section->psxs()->Count(), 2);
    const IXMLPb_psx item = section->psxs()->Item(0);
    EXPECT_EQ(item->id(), "I1");
    EXPECT_EQ(item->pslb(), "2");
    EXPECT_EQ(item->psx(), "企业资质");
    EXPECT_EQ(section->psxs()->Item(1)->id(), "I2");
    // Mixed children: each list keeps its own tag in document order.
    ASSERT_EQ(item->pb_psx()->Count(), 2);
    EXPECT_EQ(item->pb_psx()->Item(0)->psx(), "子项一");
    EXPECT_EQ(item->pb_psx()->Item(1)->psx(), "子项二");
    ASSERT_EQ(item->pb_psxz()->Count(), 2);
    EXPECT_EQ(item->pb_psxz()->Item(1)->pssm(), "b");
    // Two children make index 2 the first one past the end; Item raises an error there instead of
    // returning an empty value.
    EXPECT_THROW(item->pb_psxz()->Item(2), xmlbind::XmlError);

    // No pfbzfbs element, or an empty one: a block without subpackages.
    EXPECT_EQ(root->Item(1)->pfbzfbs()->Count(), 0);
    EXPECT_EQ(root->Item(1)->psbzs()->Item(0)->psxs()->Count(), 0);
    EXPECT_EQ(root->Item(2)->pfbzfbs()->Count(), 0);
    EXPECT_EQ(root->Item(2)->psbzs()->Count(), 0);
}

TEST(ScoringStandard, LoadFailures)
{
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("empty.xml"), "<xmpfbzs/>"));
    EXPECT_EQ(Loadxmpfbzs(dir.file("empty.xml"))->Count(), 0);

    ASSERT_TRUE(writeFile(dir.file("other.xml"), "<SheetInfo/>"));
    ASSERT_TRUE(writeFile(dir.file("broken.xml"), "<xmpfbzs><xmpfbz>"));
    const std::vector<std::pair<QString, xmlbind::ErrorKind>> cases = {
        {dir.file("other.xml"), xmlbind::ErrorKind::InterfaceNotSupported},
        {dir.file("broken.xml"), xmlbind::ErrorKind::Load},
        {dir.file("missing.xml"), xmlbind::ErrorKind::Load},
    };
    for (const auto& [file, kind] : cases) {
        // The catch is needed to compare the kind, which EXPECT_THROW on the type alone would not
        // do. ADD_FAILURE is reached only when the load returns normally.
        try {
            Loadxmpfbzs(file);
            ADD_FAILURE() << "loaded " << file.toStdString();
        } catch (const xmlbind::XmlError& e) {
            EXPECT_EQ(e.kind(), kind) << file.toStdString();
        }
    }
}
