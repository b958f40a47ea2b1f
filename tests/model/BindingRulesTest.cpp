// Behaviour of the binding core as the documents' users rely on it: nodes
// created on read, order of new children, integer items, lists, failures.

#include "tests/model/EdgeDoc.h"
#include "tests/model/OtherDoc.h"

#include "model/XmlBinding.h"
#include "model/XmlFile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace modeltest::Edge;
using xmlbind::XmlDocument;
using xmlbind::XmlError;

namespace {

// Checks how reads, writes and list calls on bound XML elements act on the tree beneath them,
// failures included. Most of it sits in one table: a single loop parses each row's input, runs its
// action on the root, then compares the value or failure message and the markup left behind. The
// tests after the table cover what one value and one markup text can't show, such as object
// identity, lifetime of handles, detached nodes, binding of the root and XPath variables. Markup
// is compared even after plain reads, because a typed read may itself add the node it didn't find.
IXMLPROJECT project(const char* xml) { return GetPROJECT(XmlDocument::loadText(QString::fromUtf8(xml))); }
// Counterpart of project() for an ANNEX root. Binding checks the root's name, so each input has to
// go through the helper that fits it.
IXMLANNEX annex(const char* xml) { return GetANNEX(XmlDocument::loadText(QString::fromUtf8(xml))); }

// One row of the table. Each row carries its own input and gets a freshly parsed document, so rows
// don't depend on one another or on their order.
struct Case {
    const char* name;
    const char* input;                       // PROJECT or ANNEX document
    // Takes the plain node type so that rows for both roots fit in one table; the lambdas cast
    // back with P() or A() to reach the typed accessors.
    std::function<QString(const xmlbind::IXMLNode&)> action;
    // The loop puts the returned text or the XmlError message into the same string, so this field
    // serves both outcomes. Actions that only write return QString(), which compares equal to "".
    const char* expected;                    // value read, or the failure message
    // Compared for failing rows as well, which pins down what a failed call leaves behind. Reading
    // an absent BZ as an integer fails, for example, yet the empty BZ element it created stays.
    const char* after;                       // root markup after the action
};

QString i2s(int v) { return QString::number(v); }

// Gives null when the node isn't a TXMLPROJECT, and the rows dereference the result unchecked. A
// row using P() therefore needs a PROJECT input, and one using A() an ANNEX input.
IXMLPROJECT P(const xmlbind::IXMLNode& n) { return std::dynamic_pointer_cast<TXMLPROJECT>(n); }
IXMLANNEX A(const xmlbind::IXMLNode& n) { return std::dynamic_pointer_cast<TXMLANNEX>(n); }

// List rows use two kinds of index. Insert counts every child of the holding element: with VERSION
// before PMCSDY, Insert(1) lands between them. Item, Delete and Remove count only the list's own
// items. In "delete and remove", Delete(0) turns a, b, c into b, c; Item(1) is then c, and Remove
// returns its former index 1, leaving b.
const Case kCases[] = {
    {"absent text child is created last", "<PROJECT><A>x</A></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "", "<PROJECT><A>x</A><ZBBH/></PROJECT>"},
    {"CDATA content is the value", "<PROJECT><ZBBH><![CDATA[a<b]]></ZBBH></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "a<b", "<PROJECT><ZBBH><![CDATA[a<b]]></ZBBH></PROJECT>"},
    {"element inside text child fails on read", "<PROJECT><ZBBH><X/></ZBBH></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "Element \"ZBBH\" does not contain a single text node",
     "<PROJECT><ZBBH><X/></ZBBH></PROJECT>"},
    {"element inside text child fails on write", "<PROJECT><ZBBH>a<X/></ZBBH></PROJECT>",
     [](auto n) { P(n)->setZBBH("v"); return QString(); }, "Element \"ZBBH\" does not contain a single text node",
     "<PROJECT><ZBBH>a<X/></ZBBH></PROJECT>"},
    {"comment inside text child fails", "<PROJECT><ZBBH>a<!--c--></ZBBH></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "Element \"ZBBH\" does not contain a single text node",
     "<PROJECT><ZBBH>a<!--c--></ZBBH></PROJECT>"},
    {"first of two same-named children is read", "<PROJECT><ZBBH>1</ZBBH><ZBBH>2</ZBBH></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "1", "<PROJECT><ZBBH>1</ZBBH><ZBBH>2</ZBBH></PROJECT>"},
    {"first of two same-named children is written", "<PROJECT><ZBBH>1</ZBBH><ZBBH>2</ZBBH></PROJECT>",
     [](auto n) { P(n)->setZBBH("3"); return QString(); }, "", "<PROJECT><ZBBH>3</ZBBH><ZBBH>2</ZBBH></PROJECT>"},
    {"prefixed name matches by local name", "<PROJECT xmlns:x=\"u\"><x:ZBBH>7</x:ZBBH></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "7", "<PROJECT xmlns:x=\"u\"><x:ZBBH>7</x:ZBBH></PROJECT>"},
    {"writing empty text leaves a self-closing element", "<PROJECT><ZBBH>1</ZBBH></PROJECT>",
     [](auto n) { P(n)->setZBBH(""); return P(n)->ZBBH(); }, "", "<PROJECT><ZBBH/></PROJECT>"},
    {"absent attribute is created empty", "<PROJECT/>",
     [](auto n) { return P(n)->flag(); }, "", "<PROJECT flag=\"\"/>"},
    {"empty attribute write keeps it", "<PROJECT flag=\"1\" z=\"2\"/>",
     [](auto n) { P(n)->setflag(""); return QString(); }, "", "<PROJECT flag=\"\" z=\"2\"/>"},
    {"new attribute goes after existing ones", "<PROJECT z=\"2\"/>",
     [](auto n) { P(n)->setflag("1"); return QString(); }, "", "<PROJECT z=\"2\" flag=\"1\"/>"},
    {"empty integer reads as zero where the item says so", "<PROJECT><PACKAGES><PACKAGE><SFXY/></PACKAGE></PACKAGES></PROJECT>",
     [](auto n) { return i2s(P(n)->PACKAGES()->Item(0)->SFXY()); }, "0",
     "<PROJECT><PACKAGES><PACKAGE><SFXY/></PACKAGE></PACKAGES></PROJECT>"},
    {"absent zero-rule integer is created and reads zero", "<PROJECT/>",
     [](auto n) { return i2s(P(n)->XSW()); }, "0", "<PROJECT><XSW/></PROJECT>"},
    {"empty integer fails where the item says so", "<PROJECT><PACKAGES><PACKAGE/></PACKAGES></PROJECT>",
     [](auto n) { return i2s(P(n)->PACKAGES()->Item(0)->BZ()); },
     "Could not convert variant of type (Null) into type (Integer)",
     "<PROJECT><PACKAGES><PACKAGE><BZ/></PACKAGE></PACKAGES></PROJECT>"},
    {"absent integer attribute fails and stays empty", "<ANNEX><FILE WJM=\"a\"/></ANNEX>",
     [](auto n) { return i2s(A(n)->Item(0)->WJLB()); },
     "Could not convert variant of type (Null) into type (Integer)", "<ANNEX><FILE WJM=\"a\" WJLB=\"\"/></ANNEX>"},
    {"integer item holding abc fails", "<ANNEX><FILE WJLB=\"abc\"/></ANNEX>",
     [](auto n) { return i2s(A(n)->Item(0)->WJLB()); },
     "Could not convert variant of type (OleStr) into type (Integer)", "<ANNEX><FILE WJLB=\"abc\"/></ANNEX>"},
    {"zero-rule integer holding abc fails too", "<PROJECT><XSW>abc</XSW></PROJECT>",
     [](auto n) { return i2s(P(n)->XSW()); },
     "Could not convert variant of type (OleStr) into type (Integer)", "<PROJECT><XSW>abc</XSW></PROJECT>"},
    {"integer with blanks around reads", "<ANNEX><FILE WJLB=\" 203 \"/></ANNEX>",
     [](auto n) { return i2s(A(n)->Item(0)->WJLB()); }, "203", "<ANNEX><FILE WJLB=\" 203 \"/></ANNEX>"},
    {"integer beyond 32 bits overflows", "<ANNEX><FILE WJLB=\"3000000000\"/></ANNEX>",
     [](auto n) { return i2s(A(n)->Item(0)->WJLB()); },
     "Overflow while converting variant of type (OleStr) into type (Integer)", "<ANNEX><FILE WJLB=\"3000000000\"/></ANNEX>"},
    {"integer setter writes decimal text", "<ANNEX><FILE/></ANNEX>",
     [](auto n) { A(n)->Item(0)->setWJLB(-5); return QString(); }, "", "<ANNEX><FILE WJLB=\"-5\"/></ANNEX>"},
    {"fraction is no integer", "<ANNEX><FILE WJLB=\"1.5\"/></ANNEX>",
     [](auto n) { return i2s(A(n)->Item(0)->WJLB()); },
     "Could not convert variant of type (OleStr) into type (Integer)", "<ANNEX><FILE WJLB=\"1.5\"/></ANNEX>"},
    {"double reads with a point", "<PROJECT RATE=\"1234.5\"/>",
     [](auto n) { return QString::number(P(n)->RATE(), 'f', 1); }, "1234.5", "<PROJECT RATE=\"1234.5\"/>"},
    {"double with a comma fails", "<PROJECT RATE=\"1,5\"/>",
     [](auto n) { return QString::number(P(n)->RATE()); },
     "Could not convert variant of type (OleStr) into type (Double)", "<PROJECT RATE=\"1,5\"/>"},
    {"double setter writes shortest text", "<PROJECT/>",
     [](auto n) { P(n)->setRATE(-1); P(n)->setRATE(0.1); return QString(); }, "", "<PROJECT RATE=\"0.1\"/>"},
    {"boolean reads words in any case", "<PROJECT OK=\"TRUE\"/>",
     [](auto n) { return QString(P(n)->OK() ? "yes" : "no"); }, "yes", "<PROJECT OK=\"TRUE\"/>"},
    {"boolean reads numbers", "<PROJECT OK=\"0\"/>",
     [](auto n) { return QString(P(n)->OK() ? "yes" : "no"); }, "no", "<PROJECT OK=\"0\"/>"},
    {"empty boolean fails", "<PROJECT/>",
     [](auto n) { return QString(P(n)->OK() ? "yes" : "no"); },
     "Could not convert variant of type (Null) into type (Boolean)", "<PROJECT OK=\"\"/>"},
    {"boolean setter writes lower case", "<PROJECT/>",
     [](auto n) { P(n)->setOK(true); return QString(); }, "", "<PROJECT OK=\"true\"/>"},
    {"add to list without wrapper goes after every child", "<PROJECT><PMCSDY ID=\"1\"/><VERSION/><glpszls/></PROJECT>",
     [](auto n) { P(n)->PMCSDY()->Add()->setID("2"); return i2s(P(n)->PMCSDY()->Count()); }, "2",
     "<PROJECT><PMCSDY ID=\"1\"/><VERSION/><glpszls/><PMCSDY ID=\"2\"/></PROJECT>"},
    {"insert counts all children of the holder", "<PROJECT><VERSION/><PMCSDY ID=\"1\"/></PROJECT>",
     [](auto n) { P(n)->PMCSDY()->Insert(1)->setID("0"); return P(n)->PMCSDY()->Item(0)->ID(); }, "0",
     "<PROJECT><VERSION/><PMCSDY ID=\"0\"/><PMCSDY ID=\"1\"/></PROJECT>"},
    {"insert(0) on a wrapper list makes the first item", "<PROJECT><PACKAGES><PACKAGE ID=\"a\"/></PACKAGES></PROJECT>",
     [](auto n) { P(n)->PACKAGES()->Insert(0)->setID("b"); return P(n)->PACKAGES()->Item(0)->ID(); }, "b",
     "<PROJECT><PACKAGES><PACKAGE ID=\"b\"/><PACKAGE ID=\"a\"/></PACKAGES></PROJECT>"},
    {"insert(-1) appends", "<ANNEX><FILE WJM=\"a\"/></ANNEX>",
     [](auto n) { A(n)->Insert(-1)->setWJM("b"); return i2s(A(n)->Count()); }, "2",
     "<ANNEX><FILE WJM=\"a\"/><FILE WJM=\"b\"/></ANNEX>"},
    {"insert beyond the children fails and adds nothing", "<ANNEX><FILE/><FILE/></ANNEX>",
     [](auto n) { A(n)->Insert(5); return QString(); }, "List index out of bounds (5)", "<ANNEX><FILE/><FILE/></ANNEX>"},
    {"item at count fails", "<ANNEX><FILE/><FILE/></ANNEX>",
     [](auto n) { A(n)->Item(2); return QString(); }, "List index out of bounds (2)", "<ANNEX><FILE/><FILE/></ANNEX>"},
    {"delete of a negative index fails", "<ANNEX><FILE/></ANNEX>",
     [](auto n) { A(n)->Delete(-1); return QString(); }, "List index out of bounds (-1)", "<ANNEX><FILE/></ANNEX>"},
    {"delete and remove", "<ANNEX><FILE WJM=\"a\"/><FILE WJM=\"b\"/><FILE WJM=\"c\"/></ANNEX>",
     [](auto n) { A(n)->Delete(0); return i2s(A(n)->Remove(A(n)->Item(1))); }, "1",
     "<ANNEX><FILE WJM=\"b\"/></ANNEX>"},
    {"clear of a list without wrapper keeps other children",
     "<PROJECT><PMCSDY/><VERSION>1</VERSION><PMCSDY/><ZBBH/></PROJECT>",
     [](auto n) { P(n)->PMCSDY()->Clear(); return i2s(P(n)->PMCSDY()->Count()); }, "0",
     "<PROJECT><VERSION>1</VERSION><ZBBH/></PROJECT>"},
    {"text list with wrapper adds and reads values", "<PROJECT><SYBDS><BID>L1</BID></SYBDS></PROJECT>",
     [](auto n) { P(n)->SYBDS()->Insert(0, "L0"); return P(n)->SYBDS()->Item(0) + P(n)->SYBDS()->Item(1); }, "L0L1",
     "<PROJECT><SYBDS><BID>L0</BID><BID>L1</BID></SYBDS></PROJECT>"},
    {"empty item of a text list reads as empty text", "<PROJECT><MZDZ/><MZDZ>b</MZDZ></PROJECT>",
     [](auto n) { return P(n)->MZDZ()->Item(0) + "|" + P(n)->MZDZ()->Item(1); }, "|b",
     "<PROJECT><MZDZ/><MZDZ>b</MZDZ></PROJECT>"},
    {"text list item holding an element fails", "<PROJECT><MZDZ><X/></MZDZ></PROJECT>",
     [](auto n) { return P(n)->MZDZ()->Item(0); }, "Element \"MZDZ\" does not contain a single text node",
     "<PROJECT><MZDZ><X/></MZDZ></PROJECT>"},
    {"absent element item is created empty at the end", "<PROJECT><A/></PROJECT>",
     [](auto n) { return i2s(P(n)->PACKAGES()->Count()); }, "0", "<PROJECT><A/><PACKAGES/></PROJECT>"},
    {"non-creating look-ups leave the tree alone", "<PROJECT><A>1</A><B><X/></B></PROJECT>",
     [](auto n) {
         // Only A yields a text. B exists but holds an element, so it counts as having no single
         // text, and this look-up reports that as no value where the typed read would throw. Q and
         // the attribute q are absent. The four parts join to "1---".
         QString s = n->findChildText("A").value_or("-") + n->findChildText("B").value_or("-")
                     + n->findChildText("Q").value_or("-") + n->findAttribute("q").value_or("-");
         // Asks for Q once more, as a node: a null result adds the full stop. The unchanged markup
         // then proves that none of these look-ups created Q or q, unlike the typed accessors.
         return s + (n->findChild("Q") ? "!" : ".");
     },
     "1---.", "<PROJECT><A>1</A><B><X/></B></PROJECT>"},
    {"non-creating look-up that must succeed", "<PROJECT/>",
     [](auto n) { n->childNodeOrFail("A"); return QString(); }, "Node \"A\" not found", "<PROJECT/>"},
    {"setters drop characters XML cannot hold", "<PROJECT/>",
     [](auto n) { P(n)->setZBBH(QString::fromUtf16(u"a\x01" "b\xFFFF" "c\xD800")); return P(n)->ZBBH(); }, "abc",
     "<PROJECT><ZBBH>abc</ZBBH></PROJECT>"},
    // An element's leading text is held in the element itself; to the
    // binding it is still the first child node.
    {"leading text counts as a child when inserting", "<PROJECT>t<PMCSDY ID=\"1\"/></PROJECT>",
     [](auto n) { P(n)->PMCSDY()->Insert(0)->setID("0"); return i2s(n->childNodeCount()); }, "3",
     "<PROJECT><PMCSDY ID=\"0\"/>t<PMCSDY ID=\"1\"/></PROJECT>"},
    {"insert after leading text", "<PROJECT>t<PMCSDY ID=\"1\"/></PROJECT>",
     [](auto n) { P(n)->PMCSDY()->Insert(1)->setID("0"); return P(n)->PMCSDY()->Item(0)->ID(); }, "0",
     "<PROJECT>t<PMCSDY ID=\"0\"/><PMCSDY ID=\"1\"/></PROJECT>"},
    {"text emptied and set again", "<PROJECT><ZBBH>x</ZBBH><XMMC>y</XMMC></PROJECT>",
     [](auto n) {
         // Leaves ZBBH without text but keeps the element, so the part before the bar in the
         // result is empty.
         P(n)->setZBBH("");
         // Goes through the generic setter, naming the child and its form, instead of a typed
         // accessor. The new value is longer than the old "y" and not ASCII, and it must replace
         // the old text completely.
         n->setString(xmlbind::ItemForm::TextChild, "XMMC", "长一些的新值");
         return P(n)->ZBBH() + "|" + n->getString(xmlbind::ItemForm::TextChild, "XMMC");
     },
     "|长一些的新值", "<PROJECT><ZBBH/><XMMC>长一些的新值</XMMC></PROJECT>"},
    {"mixed content reads whole and is no single text", "<PROJECT><A>x<B>z</B>y</A></PROJECT>",
     [](auto n) { return n->findChild("A")->text() + n->findChildText("A").value_or("-"); }, "xzy-",
     "<PROJECT><A>x<B>z</B>y</A></PROJECT>"},
    {"leading text with an element after it is no single text", "<PROJECT><ZBBH>x<B/></ZBBH></PROJECT>",
     [](auto n) { return P(n)->ZBBH(); }, "Element \"ZBBH\" does not contain a single text node",
     "<PROJECT><ZBBH>x<B/></ZBBH></PROJECT>"},
    {"removing the element between two texts", "<PROJECT><A>x<B/>y</A></PROJECT>",
     [](auto n) { auto a = n->findChild("A"); a->removeChild(a->findChild("B")); return i2s(a->childNodeCount()); },
     "2", "<PROJECT><A>xy</A></PROJECT>"},
    {"blank text goes as reading it back would drop it", "<PROJECT><ZBBH>x</ZBBH><A>x<B/></A></PROJECT>",
     [](auto n) {
         // A value made only of blanks. After dropBlankText below it must be gone, leaving a
         // self-closing ZBBH that reads as empty.
         P(n)->setZBBH(" \t ");
         // C doesn't exist yet, so the write creates it as the last child of A, after B. The text
         // "x" in front of B isn't blank and has to survive the clean-up.
         n->findChild("A")->setString(xmlbind::ItemForm::TextChild, "C", "c");
         // Called on the root's DOM node, yet it must reach text inside child elements, since the
         // blank text sits in ZBBH.
         xmlbind::dropBlankText(n->dom());
         return P(n)->ZBBH();
     },
     "", "<PROJECT><ZBBH/><A>x<B/><C>c</C></A></PROJECT>"},
    {"set text replaces the own text and keeps the elements", "<PROJECT><A>x<B>z</B>y<!--c--></A></PROJECT>",
     [](auto n) { auto a = n->findChild("A"); a->setText("新"); return a->text() + "|" + i2s(a->childNodeCount()); },
     "新z|3", "<PROJECT><A>新<B>z</B><!--c--></A></PROJECT>"},
    {"set text to empty leaves no text", "<PROJECT><A>x<B/></A><C>y</C></PROJECT>",
     [](auto n) { n->findChild("A")->setText(""); n->findChild("C")->setText(""); return n->findChild("C")->text(); },
     "", "<PROJECT><A><B/></A><C/></PROJECT>"},
    {"set text of a list item beside its attributes", "<ANNEX><FILE WJM=\"a\"/></ANNEX>",
     [](auto n) { A(n)->Item(0)->setText("p$000.enc"); A(n)->Add(); return i2s(A(n)->Count()) + A(n)->Item(0)->text(); },
     "2p$000.enc", "<ANNEX><FILE WJM=\"a\">p$000.enc</FILE><FILE/></ANNEX>"},
    {"unicode attribute names", "<ANNEX><FILE 标记=\"是\"/></ANNEX>",
     [](auto n) { return A(n)->Item(0)->BJ(); }, "是", "<ANNEX><FILE 标记=\"是\"/></ANNEX>"},
};

} // namespace

// Runs all rows in one test. The checks are EXPECT and not ASSERT, so a failing row doesn't keep
// the later ones from running.
TEST(BindingRules, TableOfCases)
{
    for (const Case& c : kCases) {
        // Every row fails at the same source lines, so the row's name in the failure output is
        // what tells them apart.
        SCOPED_TRACE(c.name);
        // Looks at the very first bytes, so an ANNEX input must begin with its root tag, with no
        // declaration or blank before it. Any other input is treated as a PROJECT document.
        const bool isAnnex = QByteArray(c.input).startsWith("<ANNEX");
        // Both branches are converted to the base handle because the two typed handles have no
        // common type for the conditional operator. Parsing happens outside the try block, so a
        // broken input can't pass for the expected failure of an action.
        xmlbind::IXMLNode root = isAnnex ? xmlbind::IXMLNode(annex(c.input)) : xmlbind::IXMLNode(project(c.input));
        QString got;
        try {
            got = c.action(root);
        } catch (const XmlError& e) {
            // Replaces the still empty result with the message. Only XmlError is turned into a
            // result; another exception type would leave the loop and fail the test.
            got = e.message();
        }
        EXPECT_EQ(got, QString::fromUtf8(c.expected));
        // The root handle is held across the action, so its markup can still be read after a
        // failure. This is the element's own text, without the XML declaration that the document's
        // text begins with.
        EXPECT_EQ(root->xml(), QString::fromUtf8(c.after));
    }
}

// Children stand in the order in which they were first touched, whether by a write, a read or a
// list's Add. B is set before A here and therefore stays in front of it.
TEST(BindingRules, NewDocumentKeepsOrderOfFirstAccess)
{
    auto p = NewPROJECT();
    p->setB("2");
    p->setA("1");
    // The returned text is ignored: the read alone adds the empty C, which fixes its place between
    // A and PMCSDY.
    p->C();
    p->PMCSDY()->Add();
    p->setZBBH("z");
    EXPECT_EQ(p->xml(), "<PROJECT><B>2</B><A>1</A><C/><PMCSDY/><ZBBH>z</ZBBH></PROJECT>");
    // The document's text is the declaration followed directly by the root's markup, with no line
    // break between them.
    EXPECT_EQ(p->ownerDocument()->xml(), "<?xml version=\"1.0\"?>" + p->xml());
}

// Compares raw pointers, not contents: asking twice for the same element or list must give one and
// the same object, whichever way it is reached.
TEST(BindingRules, SameElementGivesSameObject)
{
    auto p = project("<PROJECT><PACKAGES><PACKAGE ID=\"a\"/></PACKAGES><PMCSDY/></PROJECT>");
    EXPECT_EQ(p->PACKAGES().get(), p->PACKAGES().get());
    EXPECT_EQ(p->PACKAGES()->Item(0).get(), p->PACKAGES()->Item(0).get());
    // PMCSDY items lie directly in the root, so this list has no wrapper element of its own to be
    // identified by, and still the same list object must come back.
    EXPECT_EQ(p->PMCSDY().get(), p->PMCSDY().get());
    // The generic child list must hand out the object the typed accessor gave. PACKAGES is the
    // first child in the input, hence front().
    EXPECT_EQ(p->childElements().front().get(), p->PACKAGES().get());
    // A look-up by XPath reaches the same object with its own class.
    auto viaXPath = p->selectNode("PACKAGES/PACKAGE[@ID=$id]", {{"id", "a"}});
    EXPECT_EQ(viaXPath.get(), p->PACKAGES()->Item(0).get());
    // The object found by XPath must also carry its typed class; a plain node would make this cast
    // give null.
    EXPECT_TRUE(std::dynamic_pointer_cast<TXMLPACKAGE>(viaXPath));
}

// A handle to an inner element must be enough to keep the whole document usable once the handles
// to the root and the document have gone.
TEST(BindingRules, HandlesKeepTheDocumentAlive)
{
    IXMLPACKAGE item;
    {
        // The document handle was only a temporary inside project(), so p is the last handle to
        // the root here and ends with this block.
        auto p = project("<PROJECT><PACKAGES><PACKAGE ID=\"a\"/></PACKAGES></PROJECT>");
        item = p->PACKAGES()->Item(0);
    }
    EXPECT_EQ(item->ID(), "a");
    // Walks up from PACKAGE over PACKAGES to PROJECT, which shows that the ancestors are still
    // there and not just the item itself.
    EXPECT_EQ(item->parentNode()->parentNode()->nodeName(), "PROJECT");
}

// A handle to a deleted item must fail from then on, and must never come to stand for an item
// added later.
TEST(BindingRules, RemovedItemsAreDetachedAndNotReused)
{
    auto p = project("<PROJECT><PACKAGES><PACKAGE ID=\"a\"/><PACKAGE ID=\"b\"/></PACKAGES></PROJECT>");
    // Holding this handle keeps the removed object allocated, so the new item can't get the same
    // address by chance and the pointer comparison below means something.
    auto first = p->PACKAGES()->Item(0);
    p->PACKAGES()->Delete(0);
    auto added = p->PACKAGES()->Add();
    EXPECT_NE(added.get(), first.get());
    // The new item starts without an ID; seeing "a" here would mean that the deleted element had
    // come back.
    EXPECT_EQ(added->ID(), "");
    try {
        // Must throw, although reading an absent attribute on an attached node would create it and
        // return an empty text.
        first->ID();
        FAIL() << "detached node answered";
    } catch (const XmlError& e) {
        EXPECT_EQ(e.kind(), xmlbind::ErrorKind::Detached);
    }
    // Two items, less the deleted one, plus the added one. The failed read hasn't changed the
    // list.
    EXPECT_EQ(p->PACKAGES()->Count(), 2);
}

TEST(BindingRules, RootOfAnotherNameIsNotSupported)
{
    auto doc = XmlDocument::loadText("<ANNEX/>");
    try {
        // A root that exists under another name is refused; it is neither renamed nor replaced, as
        // the checks after the catch block show.
        GetPROJECT(doc);
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_EQ(e.message(), "Interface not supported");
    }
    // The root is then a plain node.
    auto root = doc->documentElement();
    EXPECT_FALSE(std::dynamic_pointer_cast<TXMLPROJECT>(root));
    EXPECT_EQ(root->nodeName(), "ANNEX");
}

// Without any root, binding creates one with the expected name instead of failing. Only a root
// with a different name is an error.
TEST(BindingRules, BindCreatesMissingRootOnEmptyDocument)
{
    auto a = GetANNEX(XmlDocument::create());
    EXPECT_EQ(a->xml(), "<ANNEX/>");
}

// Uses two document units in one source file, each with a class called TXMLString_List, to show
// that they can live side by side.
TEST(BindingRules, UnitsDeclareSameNamesInTheirOwnNamespaces)
{
    auto other = modeltest::Other::New标段();
    other->set名称("一标段");
    other->ZB()->set序号(3);
    // This text list has no wrapper either, so Add puts a YTZ element holding the value straight
    // into the root.
    other->YTZ()->Add("x");
    EXPECT_EQ(other->xml(), "<标段 名称=\"一标段\"><ZB 序号=\"3\"/><YTZ>x</YTZ></标段>");
    auto edge = NewPROJECT();
    edge->MZDZ()->Add("y");
    // Checked while compiling: the equally named list classes must be two distinct types, one for
    // each namespace.
    static_assert(!std::is_same_v<modeltest::Other::TXMLString_List, modeltest::Edge::TXMLString_List>);
}

TEST(BindingRules, XPathTakesValuesOnlyAsVariables)
{
    // The first ID contains both an apostrophe and a double quote. An XPath 1.0 string literal has
    // no escape for its own quote, so no single literal could hold this value; a variable can.
    auto p = project("<PROJECT><PACKAGES>"
                     "<PACKAGE ID=\"a'b&quot;c\"><BZ>1</BZ></PACKAGE>"
                     "<PACKAGE ID=\"x\"><BZ>2</BZ></PACKAGE>"
                     "</PACKAGES></PROJECT>");
    const char* query = "PACKAGES/PACKAGE[@ID=$id]";
    auto hits = p->selectNodes(query, {{"id", QString::fromUtf8("a'b\"c")}});
    ASSERT_EQ(hits.size(), 1u);
    // BZ tells the two items apart: 1 proves that the one with the quotes in its ID was found.
    EXPECT_EQ(std::dynamic_pointer_cast<TXMLPACKAGE>(hits[0])->BZ(), 1);
    // A value shaped like an injection is only ever a value.
    EXPECT_TRUE(p->selectNodes(query, {{"id", "x' or '1'='1"}}).empty());
    // The value above would end a single-quoted literal, this one a double-quoted literal. Neither
    // equals an ID, so both queries find nothing.
    EXPECT_TRUE(p->selectNodes(query, {{"id", "\"] | //*[\""}}).empty());
    try {
        // A variable that is used but not supplied raises an error of kind XPath; it doesn't count
        // as an empty value that simply matches nothing.
        p->selectNodes("PACKAGES/PACKAGE[@ID=$missing]");
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_EQ(e.kind(), xmlbind::ErrorKind::XPath);
    }
}

// One list handle is kept through the whole test, and its counts and items must match the tree
// after each change, whichever way the change was made.
TEST(BindingRules, ItemListsFollowEveryChange)
{
    auto p = project("<PROJECT><PMCSDY ID=\"a\"/></PROJECT>");
    auto list = p->PMCSDY();
    EXPECT_EQ(list->Count(), 1);
    p->addChild("PMCSDY");                         // through the generic node
    EXPECT_EQ(list->Count(), 2);
    // Goes in front of "a", so the list now holds z, a and the item without an ID that addChild
    // made.
    list->Insert(0)->setID("z");
    EXPECT_EQ(list->Item(0)->ID(), "z");
    EXPECT_EQ(list->Item(1)->ID(), "a");
    p->dom().append_child("PMCSDY");               // straight on the DOM, then told
    // A change made directly on the DOM has to be announced before the list is read again. With
    // touch() the three items become four.
    p->ownerDocument()->touch();
    EXPECT_EQ(list->Count(), 4);
    // Item(1) is "a", and Remove returns the index it had. Deleting index 0 next takes away "z",
    // which leaves the two items without an ID.
    EXPECT_EQ(list->Remove(list->Item(1)), 1);
    list->Delete(0);
    EXPECT_EQ(list->Count(), 2);
    // Alternating adds and later reads over a long list: 2 + 1000 gives 1002 items, and the last
    // one, at index 1001, has the ID 999.
    for (int i = 0; i < 1000; ++i) list->Add()->setID(QString::number(i));
    EXPECT_EQ(list->Count(), 1002);
    EXPECT_EQ(list->Item(1001)->ID(), "999");
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    // With every item gone the root has no children left, so it is written self-closing.
    EXPECT_EQ(p->xml(), "<PROJECT/>");
}
