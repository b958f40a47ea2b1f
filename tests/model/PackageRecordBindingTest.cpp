// The typed encryption manifest as its writers and the verifier use it: the
// share lists over one parent, the pieces and their sizes read back.

#include "model/BIDINFO.h"

#include "model/XmlBinding.h"

#include <gtest/gtest.h>

using namespace model::BIDINFO;
using xmlbind::XmlDocument;

namespace {

// Binding needs a root named BIDINFO; the returned interface is all a test holds of the parsed
// document.
IXMLBIDINFO manifest(const char* xml)
{
    return XmlDocument::loadBytes(QByteArray(xml))->bindRoot<TXMLBIDINFO>("BIDINFO", false);
}

} // namespace

TEST(PackageRecordBinding, ShareListsInterleaveAndSeeOnlyTheirTag)
{
    const IXMLBIDINFO m = NewBIDINFO();
    // Reading KEYS and SPLITE on an empty manifest creates both elements, so SPLITE is already the
    // first child of KEYS before any share is added.
    const IXMLBIDINFO_KEYS_SPLITE splite = m->KEYS()->SPLITE();
    for (int xh = 1; xh <= 3; ++xh) {
        // Both lists append to the same SPLITE element, so the children stand in call order, D1,
        // E1, D2, E2, and are not grouped by tag.
        const auto deck = splite->DECK()->Add();
        deck->setXH(xh);
        deck->setVALUE(QStringLiteral("D%1").arg(xh));
        const auto enck = splite->ENCK()->Add();
        enck->setXH(xh);
        enck->setVALUE(QStringLiteral("E%1").arg(xh));
    }
    // Set after the shares on purpose: CODE is created by this call and so lands behind SPLITE in
    // the expected markup.
    m->KEYS()->setCODE(QStringLiteral("K"));
    EXPECT_EQ(m->xml(), QStringLiteral("<BIDINFO><KEYS><SPLITE>"
                                       "<DECK XH=\"1\" VALUE=\"D1\"/><ENCK XH=\"1\" VALUE=\"E1\"/>"
                                       "<DECK XH=\"2\" VALUE=\"D2\"/><ENCK XH=\"2\" VALUE=\"E2\"/>"
                                       "<DECK XH=\"3\" VALUE=\"D3\"/><ENCK XH=\"3\" VALUE=\"E3\"/>"
                                       "</SPLITE><CODE>K</CODE></KEYS></BIDINFO>"));
    EXPECT_EQ(splite->DECK()->Count(), 3);
    // An index counts only the list's own tag: E2 is the fourth child of SPLITE but item 1 of
    // ENCK.
    EXPECT_EQ(splite->ENCK()->Item(1)->VALUE(), QStringLiteral("E2"));
    EXPECT_EQ(splite->DECK()->Item(2)->XH(), 3);

    // A reader finds the items by tag, whatever their order.
    const IXMLBIDINFO read = manifest("<BIDINFO><KEYS><SPLITE><ENCK XH=\"2\"/><ENCK XH=\"1\"/><DECK XH=\" 7 \"/>"
                                      "</SPLITE></KEYS></BIDINFO>");
    EXPECT_EQ(read->KEYS()->SPLITE()->ENCK()->Count(), 2);
    // The only DECK is the third child yet item 0, and the blanks around its number are ignored.
    EXPECT_EQ(read->KEYS()->SPLITE()->DECK()->Item(0)->XH(), 7);
}

TEST(PackageRecordBinding, PiecesReadAsTheVerifierReadsThem)
{
    const IXMLBIDINFO m = manifest("<BIDINFO><ENCFILES>"
                                   "<FILES SIZE=\" 20971520 \">a.bin$000.enc</FILES><FILES SIZE=\"\">a.bin$001.enc</FILES>"
                                   "<FILES>a.bin$002.enc</FILES></ENCFILES><GYSID>四川某某建设有限公司</GYSID></BIDINFO>");
    const IXMLBIDINFO_ENCFILES files = m->ENCFILES();
    ASSERT_EQ(files->Count(), 3);
    EXPECT_EQ(files->Item(0)->SIZE(), 20971520.0);
    // A SIZE that is present but empty reads as 0 and does not throw.
    EXPECT_EQ(files->Item(1)->SIZE(), 0.0);
    EXPECT_EQ(files->Item(2)->SIZE(), 0.0);   // absent: created empty, reads 0
    EXPECT_EQ(files->Item(1)->text(), QStringLiteral("a.bin$001.enc"));
    EXPECT_EQ(m->GYSID(), QStringLiteral("四川某某建设有限公司"));

    // A fresh manifest: reading ENCFILES leaves an empty element and no item.
    const IXMLBIDINFO fresh = NewBIDINFO();
    // This must be checked before ENCFILES is touched, because the getter itself adds the element.
    EXPECT_EQ(fresh->xml(), QStringLiteral("<BIDINFO/>"));
    EXPECT_EQ(fresh->ENCFILES()->Count(), 0);
    EXPECT_EQ(fresh->xml(), QStringLiteral("<BIDINFO><ENCFILES/></BIDINFO>"));
}
