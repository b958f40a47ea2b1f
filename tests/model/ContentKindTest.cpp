// Content kinds read from their stored text: only the exact decimal texts
// name a kind, and each kind writes back the text it was read from.

#include "model/BIDDATA.h"
#include "model/ContentKind.h"
#include "model/XmlBinding.h"

#include <gtest/gtest.h>

using model::ContentKind;

// Checks the link between stored texts and content kinds at three levels: the bare conversion, the
// look-up in a content element, and the typed accessor of a bound project. All three must agree
// that only an exact text names a kind and that anything else gives Unknown without an error.
// Writing a kind must produce the text that reads back as the same kind.
TEST(ContentKind, StoredTexts)
{
    struct Row {
        const char* stored;
        ContentKind kind;
    } rows[] = {
        {"0", ContentKind::Text},          {"1", ContentKind::Pictures},
        {"2", ContentKind::Table},         {"3", ContentKind::Attachment},
        {"6", ContentKind::WordDocument},  {"7", ContentKind::BillWorkbook},
        {"8", ContentKind::ExcelDocument}, {"10", ContentKind::TenderFile},
        {"11", ContentKind::SupplierType}, {"17", ContentKind::BillDatabase},
        {"18", ContentKind::PricedBill},   {"19", ContentKind::CreditMaterials},
        {"20", ContentKind::AttachmentList}, {"23", ContentKind::HtmlForm},
        // Compared as stored: no trimming, no leading zeros, no other codes.
        {"", ContentKind::Unknown},        {" 2", ContentKind::Unknown},
        {"02", ContentKind::Unknown},      {"5", ContentKind::Unknown},
        {"2.0", ContentKind::Unknown},     {"abc", ContentKind::Unknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        const QString stored = QString::fromLatin1(r.stored);
        EXPECT_EQ(model::parseContentKind(stored), r.kind);
        // Unknown stands for many texts, so it can't be turned back into the one it came from; its
        // own text is empty, as checked after the loop.
        if (r.kind != ContentKind::Unknown) {
            EXPECT_EQ(model::contentKindText(r.kind), stored);
        }
    }
    EXPECT_TRUE(model::contentKindText(ContentKind::Unknown).isEmpty());
}

TEST(ContentKind, ReadFromTheContentElement)
{
    const xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadText(QStringLiteral(
        "<CONTENTS><CONTENT><NRLB>18</NRLB></CONTENT><CONTENT><NRLB>6 </NRLB></CONTENT><CONTENT/></CONTENTS>"));
    // The three elements hold an exact text, a text with a trailing blank, and no NRLB at all.
    const std::vector<xmlbind::IXMLNode> contents = xmlbind::children(doc->documentElement(), "CONTENT");
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(model::contentKind(contents[0]), ContentKind::PricedBill);
    // The overload taking an ElementView must give the same answer as the one taking a node
    // handle.
    EXPECT_EQ(model::contentKind(xmlbind::ElementView(contents[0])), ContentKind::PricedBill);
    EXPECT_EQ(model::contentKind(contents[1]), ContentKind::Unknown);
    EXPECT_EQ(model::contentKind(contents[2]), ContentKind::Unknown);
    // A null handle is accepted and gives Unknown, so callers can pass on a look-up that found
    // nothing.
    EXPECT_EQ(model::contentKind(xmlbind::IXMLNode()), ContentKind::Unknown);
    EXPECT_TRUE(model::isDocumentKind(ContentKind::TenderFile));
    EXPECT_FALSE(model::isDocumentKind(ContentKind::BillWorkbook));
}

TEST(ContentKind, TypedAccessorOfTheBoundContent)
{
    const xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadText(QStringLiteral(
        "<PROJECT><DIRECTORIES><DIRECTORY><CONTENTS><CONTENT><NRLB>18</NRLB></CONTENT>"
        "<CONTENT><NRLB>02</NRLB></CONTENT></CONTENTS></DIRECTORY></DIRECTORIES></PROJECT>"));
    const model::BIDDATA::IXMLPROJECT project = model::BIDDATA::GetPROJECT(doc);
    const auto contents = project->DIRECTORIES()->Item(0)->CONTENTS();
    EXPECT_EQ(contents->Item(0)->NRLB(), ContentKind::PricedBill);
    // "02" isn't read as the number 2, so the accessor gives Unknown instead of Table.
    EXPECT_EQ(contents->Item(1)->NRLB(), ContentKind::Unknown);
    contents->Item(1)->setNRLB(ContentKind::HtmlForm);
    // Reads the raw child text to show that the setter replaced "02" with the stored form of the
    // kind, not just a value held in the object.
    EXPECT_EQ(xmlbind::childText(contents->Item(1), "NRLB"), QStringLiteral("23"));
    EXPECT_EQ(model::contentKind(contents->Item(1)), ContentKind::HtmlForm);
}
