// Loads from files take exactly the documents `xmllint --noout` takes, fail
// with the parser's reason in the load-failure form, and refuse nesting past
// the limit; the writer copes with any depth.

#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "model/TBWorkList.h"

#include "model/XmlBinding.h"
#include "model/XmlFile.h"
#include "common/xml/XmlWellFormed.h"
#include "tests/support/TestSupport.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <functional>

using namespace suite::test;
using xmlbind::XmlDocument;
using xmlbind::XmlError;

namespace {

// The message of a failed load of path, or "(loaded)".
QString loadMessage(const std::function<void()>& load)
{
    // Only XmlError is turned into text. Another exception type passes through and fails the
    // calling test, so a load that breaks in an unexpected way cannot pass for an ordinary
    // refusal.
    try {
        load();
    } catch (const XmlError& e) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. A wrong kind is recorded as a failure and the message still goes back to the
        // caller.
        EXPECT_EQ(e.kind(), xmlbind::ErrorKind::Load);
        return e.message();
    }
    // Callers compare with this exact string to tell success from failure, so it must stay unlike
    // any reason the parser gives.
    return QStringLiteral("(loaded)");
}

// The encoder is looked up by name, so it depends on the converters Qt was built with. ASCII comes
// out unchanged in GBK, which lets callers join the result to plain markup and declarations.
QByteArray gbk(const QString& s) { return QStringEncoder("GBK").encode(s); }

// One input document and the verdict expected of it. The table is run by both the whole-load and
// the framed-load test, so a new row has to hold for both.
struct Case {
    const char* what;
    QByteArray bytes;
    const char* reason;   // start of the parser's reason when the load fails; null when it loads
};

std::vector<Case> cases()
{
    const QByteArray gbkDecl = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    return {
        // Not well-formed.
        {"bare ampersand in text", "<PROJECT><ZBDL>\xE4\xBB\xA3\xE7\x90\x86&\xE5\x92\xA8\xE8\xAF\xA2</ZBDL></PROJECT>",
         "EntityRef: expecting ';'"},
        {"bare ampersand before a blank", "<r>A & B</r>", "xmlParseEntityRef: no name"},
        {"bare ampersand in GBK text", gbkDecl + gbk(QStringLiteral("<PROJECT><ZBDL>代理&咨询</ZBDL></PROJECT>")),
         "EntityRef: expecting ';'"},
        {"bare less-than in text", "<r>a < b</r>", "StartTag: invalid element name"},
        {"less-than in an attribute", "<r a=\"<\"/>", "Unescaped '<' not allowed in attributes values"},
        {"undefined entity", "<r>&nbsp;</r>", "Entity 'nbsp' not defined"},
        {"mismatched tags", "<a><b></a></b>", "Opening and ending tag mismatch: b line 1 and a"},
        {"duplicate attribute", "<r a=\"1\" a=\"2\"/>", "Attribute a redefined"},
        {"text after the root", "<r/>tail", "Extra content at the end of the document"},
        {"second root", "<r/><s/>", "Extra content at the end of the document"},
        {"unclosed root", "<r><s/>", "Premature end of data in tag r line 1"},
        {"empty file", "", "Document is empty"},
        {"control character in text", "<r>a\x01</r>", "PCDATA invalid Char value 1"},
        {"control character in an attribute", "<r a=\"\x02\"/>", "invalid character in attribute value"},
        {"unquoted attribute", "<r a=1/>", "AttValue: \" or ' expected"},
        {"end of CDATA in text", "<r>a]]>b</r>", "Sequence ']]>' not allowed in content"},
        {"double hyphen in a comment", "<r><!-- a -- b --></r>", "Double hyphen within comment"},
        {"invalid UTF-8", "<r>\xFF\xFE</r>", "An invalid character was found in text content."},
        {"invalid GBK", gbkDecl + "<r>\x81\x7F</r>", "An invalid character was found in text content."},
        {"reserved PI target", "<r><?xml version=\"1.0\"?></r>", "XML declaration allowed only at the start of the document"},
        // Well-formed, and tricky.
        {"CDATA holding markup", "<r><![CDATA[a & b < c ]] > d]]></r>", nullptr},
        {"character references", "<r a=\"&#x9;&#60;\">&#x4E2D;&#20013;&amp;&lt;&gt;&quot;&apos;</r>", nullptr},
        {"comments and instructions", "<?xml version=\"1.0\"?>\n<!-- c --><?pi data?><r><!-- x --><?p q?></r>\n<!-- after -->",
         nullptr},
        {"GBK declared", gbkDecl + gbk(QStringLiteral("<PROJECT><ZBDL>代理&amp;咨询</ZBDL></PROJECT>")), nullptr},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF<r>\xE4\xB8\xAD</r>", nullptr},
        {"UTF-16 with byte-order mark", QByteArray("\xFF\xFE<\0r\0/\0>\0", 10), nullptr},
        {"entity of the internal subset", "<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>", nullptr},
        {"prefix never bound", "<a:b/>", nullptr},
        {"nested 200 levels", QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200), nullptr},
        {"UTF-8 past 10 MB", "<r>" + ("<a b=\"" + QByteArray(1000, 'x') + "\"/>\n").repeated(11000) + "</r>", nullptr},
    };
}

// Each file gets two independent checks: the loader against xmllint, and the loader against the
// table. The second one also notices when an installed xmllint judges a document differently from
// what the table expects.
TEST(WellFormedLoad, FailsExactlyWhenXmllintFails)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QStringLiteral("case%1.xml").arg(n++));
        ASSERT_TRUE(writeFile(file, c.bytes));
        // Exit code 0 is the whole verdict; what xmllint prints is not compared.
        const bool xmllintTakes = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode == 0;
        const QString message = loadMessage([&] { XmlDocument::loadFile(file); });
        const bool weTake = message == QLatin1String("(loaded)");
        EXPECT_EQ(weTake, xmllintTakes) << message.toStdString();
        EXPECT_EQ(weTake, c.reason == nullptr) << message.toStdString();
        // The reason is matched by its start only, so the table may leave out whatever follows.
        // The split keeps empty parts, so a message whose last line is blank, as an empty file may
        // give, still counts as three.
        if (c.reason) {
            // reason, "Line: n", the line's text
            const QStringList parts = message.split(QLatin1Char('\n'));
            // Fatal, because the next lines index parts and would read past the end of a shorter
            // list.
            ASSERT_EQ(parts.size(), 3) << message.toStdString();
            EXPECT_TRUE(parts[0].startsWith(QString::fromUtf8(c.reason))) << message.toStdString();
            EXPECT_TRUE(parts[1].startsWith(QLatin1String("Line: "))) << message.toStdString();
        }
    }
}

TEST(WellFormedLoad, TypedLoadsCarryTheReasonLineAndSource)
{
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("project.xml"));
    writeFile(file, "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<PROJECT>\n"
                        + gbk(QStringLiteral("<ZBDL>某代理&咨询公司</ZBDL>\n</PROJECT>")));
    const QString message = loadMessage([&] { model::BIDDATA::LoadPROJECT(file); });
    // The whole message is compared here, not just its start. The quoted source line must come
    // back decoded from GBK, without its line break.
    EXPECT_EQ(message, QStringLiteral("EntityRef: expecting ';'\nLine: 3\n<ZBDL>某代理&咨询公司</ZBDL>"));
}

TEST(WellFormedLoad, ExternalEntitiesAreNeverRead)
{
    ScratchDir dir;
    const QString secret = dir.file(QStringLiteral("secret.txt"));
    writeFile(secret, "top secret");
    const QString file = dir.file(QStringLiteral("x.xml"));
    writeFile(file, "<!DOCTYPE TBWORK [<!ENTITY e SYSTEM \"file://" + secret.toUtf8()
                        + "\">]><TBWORK><XMBH>&e;</XMBH></TBWORK>");
    // The load itself must succeed: it is not wrapped in loadMessage, so an XmlError would fail
    // the test. The entity is declared and used, yet the file's content must not show up in the
    // result.
    const auto log = model::TBWorkList::LoadTBWORK(file);
    EXPECT_FALSE(log->xml().contains(QLatin1String("top secret")));
}

// GB2312 labels routinely hide GBK characters; the loader reads them as GBK
// (xmllint refuses them).
TEST(WellFormedLoad, Gb2312LabelledFilesReadAsGbk)
{
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("x.xml"));
    // The character used is in GBK but not in GB2312, so a decoder that took the label literally
    // could not return it.
    writeFile(file, "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + gbk(QStringLiteral("<TBWORK><XMBH>镕</XMBH></TBWORK>")));
    EXPECT_EQ(model::TBWorkList::LoadTBWORK(file)->XMBH(), QStringLiteral("镕"));
}

QByteArray nested(const char* root, int levels)
{
    return "<" + QByteArray(root) + ">" + QByteArray("<a>").repeated(levels - 1) + QByteArray("</a>").repeated(levels - 1)
           + "</" + root + ">";
}

TEST(WellFormedLoad, NestingPastTheLimitIsRefused)
{
    ScratchDir dir;
    const QString reason = xmlbind::tooDeepReason();
    // The literal pins the number in the message, while the boundary loads below follow
    // kMaxXmlDepth. A changed limit has to be changed here as well.
    EXPECT_EQ(reason, QStringLiteral("Elements are nested more than 256 levels deep."));
    const QString file = dir.file(QStringLiteral("deep.xml"));
    struct Road {
        const char* root;
        std::function<void()> load;
    };
    // The lambdas capture file by reference and run later, so each call reads whatever was last
    // written to that path.
    const Road roads[] = {
        {"PROJECT", [&] { model::BIDDATA::LoadPROJECT(file); }},
        {"ANNEX", [&] { model::Annex::LoadANNEX(file); }},
        {"TBWORK", [&] { model::TBWorkList::LoadTBWORK(file); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.root);
        // Far past the limit first: code that used one stack frame per level could run out of
        // stack here instead of reporting the reason.
        writeFile(file, nested(road.root, 60000));
        EXPECT_TRUE(loadMessage(road.load).startsWith(reason + QStringLiteral("\nLine: 1\n")));
        // Then both sides of the boundary: exactly the limit loads, and one more level is refused.
        writeFile(file, nested(road.root, xmlbind::kMaxXmlDepth));
        EXPECT_EQ(loadMessage(road.load), QStringLiteral("(loaded)"));
        writeFile(file, nested(road.root, xmlbind::kMaxXmlDepth + 1));
        // The streamed message is evaluated only when the expectation fails, so the second load
        // does not normally run.
        EXPECT_TRUE(loadMessage(road.load).startsWith(reason)) << loadMessage(road.load).toStdString();
    }
    // Text that never was a file meets the same limit.
    const QString deepText = QString::fromLatin1(nested("TBWORK", 60000));
    EXPECT_TRUE(loadMessage([&] { XmlDocument::loadText(deepText); }).startsWith(reason));
}

TEST(WellFormedLoad, WriterAndWalksCopeWithAnyDepth)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    // Built in memory, where no load limit applies. The indented form pads
    // each line by its depth, so it is tried on a shallower tree.
    struct Form {
        int levels;
        xmlbind::FileForm form;
    };
    // Padding grows with the square of the depth. At one character per level, opening and closing
    // lines together take about 9 million characters for 3000 levels, but 3.6 billion for 60000.
    for (const Form& f : {Form{60000, xmlbind::FileForm::compact(false)}, Form{3000, xmlbind::FileForm::readable()}}) {
        SCOPED_TRACE(f.levels);
        auto doc = XmlDocument::create();
        pugi::xml_node n = doc->dom().append_child("TBWORK");
        // n steps down to each new child, which builds a single chain below the root without
        // recursion.
        for (int i = 0; i < f.levels; ++i) n = n.append_child("a");
        n.append_child(pugi::node_pcdata).set_value("x&y");
        // The nodes were added through pugi directly and not through the document's own calls, so
        // touch() comes after the edits and before the first read through documentElement().
        doc->touch();
        const auto root = doc->documentElement();
        EXPECT_EQ(root->text(), QStringLiteral("x&y"));
        const QString markup = root->xml();
        // 8 for <TBWORK>, 7 for each <a></a> pair, 7 for x&amp;y with its ampersand escaped, and 9
        // for the closing root tag. With 3000 levels that is 21024 characters, so a lost level or
        // a missing escape changes the sum.
        EXPECT_EQ(markup.size(), qsizetype(8 + f.levels * 7 + 7 + 9));
        const QString file = dir.file(QStringLiteral("deep.xml"));
        QString error;
        ASSERT_TRUE(xmlbind::saveXmlText(markup, file, f.form, &error)) << error.toStdString();
        // --huge lifts xmllint's own depth limit, which would otherwise refuse these files
        // although they are well-formed.
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--huge"), QStringLiteral("--noout"), file}).exitCode, 0);
    }
}

} // namespace

// A file read in its frame fails exactly where the whole load fails, or is
// left to the whole load; nothing it takes reads otherwise.
TEST(FramedLoad, FailsWhereTheWholeLoadFails)
{
    ScratchDir dir;
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QStringLiteral("framed%1.xml").arg(n++));
        ASSERT_TRUE(writeFile(file, c.bytes));
        const bool wholeTakes = loadMessage([&] { XmlDocument::loadFile(file); }) == QLatin1String("(loaded)");
        // Declared outside the lambda because loadMessage hands back only text, and a null result
        // has to be told apart from a frame.
        xmlbind::DocumentPtr framed;
        const QString message = loadMessage([&] { framed = XmlDocument::loadFramed(file, "a"); });
        // Three outcomes are possible. A frame requires that the whole load succeeds, a thrown
        // error requires that it fails, and a null result claims nothing, since the file is then
        // left to the whole load.
        if (message == QLatin1String("(loaded)"))
            EXPECT_TRUE(wholeTakes || !framed);
        else
            EXPECT_FALSE(wholeTakes) << message.toStdString();
    }
}

// The frame and its pieces hold what the whole load holds; a frame with
// text, CDATA or a document type, or a file not plain UTF-8, is left whole.
TEST(FramedLoad, FrameAndPiecesEqualTheWholeDocument)
{
    struct Shape {
        const char* what;
        QByteArray bytes;
        bool framed;
    };
    const QByteArray gbkDecl = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    // The first shape has three pieces: two inside <d> and one directly under the root. The <p> in
    // a comment, in an instruction and in CDATA must not be taken for tags, nor the '>' in an
    // attribute for a tag's end. The inner <p> belongs to the piece around it.
    const std::vector<Shape> shapes = {
        {"pieces at two depths",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- head -->\n<r k=\"a&amp;b &#x4E2D;\">\n"
         " <d n=\"1\"><p x=\"1\"><s y=\"2\"/><s>t &lt; u</s></p><p x=\"a>b\" z='\"'/></d>\n"
         " <p x=\"\xE4\xB8\xAD\"><!-- <p> --><?pi <p>?><s><![CDATA[</p> ]]></s><p>inner</p></p>\n</r>\n",
         true},
        {"no pieces", "<r><d a=\"1\"/><d/></r>", true},
        {"text in the frame", "<r><d>text</d><p/></r>", false},
        {"CDATA in the frame", "<r><![CDATA[x]]><p/></r>", false},
        {"document type", "<!DOCTYPE r [<!ENTITY e \"v\">]><r><p>&e;</p></r>", false},
        {"GBK declared", gbkDecl + gbk(QStringLiteral("<r><p a=\"中\"/></r>")), false},
    };
    ScratchDir dir;
    int n = 0;
    for (const Shape& c : shapes) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QStringLiteral("shape%1.xml").arg(n++));
        ASSERT_TRUE(writeFile(file, c.bytes));
        const xmlbind::DocumentPtr whole = XmlDocument::loadFile(file);
        const xmlbind::DocumentPtr framed = XmlDocument::loadFramed(file, "p");
        ASSERT_EQ(framed != nullptr, c.framed);
        if (!framed) continue;
        // Each piece in document order as the whole load has it.
        std::vector<pugi::xml_node> placeholders;
        // The placeholders stand in the frame where the pieces were, so document order is what
        // pairs them with the originals by index.
        for (pugi::xpath_node e : framed->dom().select_nodes("//p")) placeholders.push_back(e.node());
        std::vector<pugi::xml_node> originals;
        // Outermost elements only, because a nested one travels inside its parent's piece. It also
        // means no original lies within another, so emptying one further down leaves the other
        // handles valid.
        for (pugi::xpath_node e : whole->dom().select_nodes("//p[not(ancestor::p)]")) originals.push_back(e.node());
        ASSERT_EQ(placeholders.size(), originals.size());
        for (size_t i = 0; i < originals.size(); ++i) {
            ASSERT_TRUE(framed->isPiece(placeholders[i]));
            const xmlbind::DocumentPtr piece = framed->loadPiece(placeholders[i]);
            EXPECT_EQ(piece->documentElement()->xml(), whole->nodeFor(originals[i])->xml());
        }
        // Without the pieces' content, the frame is the whole document.
        for (pugi::xml_node p : originals) {
            while (p.first_child()) p.remove_child(p.first_child());
            while (p.first_attribute()) p.remove_attribute(p.first_attribute());
        }
        // The stripping destroys the originals' content, so it has to come after the piece
        // comparison. As it goes through pugi directly, touch() precedes the next read.
        whole->touch();
        EXPECT_EQ(framed->documentElement()->xml(), whole->documentElement()->xml());
    }
}

// Blank runs between markup leave the buffer a loaded DOM lives in; the
// document reads as the whole text parsed, whatever holds '>' and blanks.
TEST(IndentedLoad, ReadsAsTheWholeTextParsed)
{
    ScratchDir dir;
    QString body = QStringLiteral(
        "<ROOT a=\"x > y\">\r\n\t<A>1 > </A>\r\n\t<B>  > \t<C/> &gt; </B>\r\n\t<!-- a > \r\n <b -->\r\n"
        "\t<D><![CDATA[ > \r\n <x> ]]>  </D>\r\n\t<?pi  > \r\n <?>\r\n\t<E q='y>'>\r\n\t\t<F>甲 乙</F>\r\n\t</E>\r\n"
        "\t<G> </G>\r\n");
    // Every record carries its own number, so one that is lost, repeated or out of place makes the
    // comparison fail.
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("\t<H>\r\n\t\t<I>%1</I>\r\n\t</H>\r\n").arg(i);
    body += QStringLiteral("</ROOT>\r\n");
    struct Form { const char* name; QByteArray bytes; };
    const Form forms[] = {
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body.toUtf8()},
        {"bom", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n" + body.toUtf8()},
        {"gbk", "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n" + gbk(body)},
    };
    // The reference is parsed from a string without a declaration. Comparing from the root element
    // down keeps the differing declarations and the byte-order mark out of the result.
    const QString whole = XmlDocument::loadText(body)->documentElement()->xml();
    // Equality alone would still hold if both loads dropped the blank after a '>' in text, so the
    // reference itself is checked for it.
    EXPECT_TRUE(whole.contains(QStringLiteral("<A>1 &gt; </A>"))) << qPrintable(whole.left(200));
    for (const Form& f : forms) {
        const QString file = dir.file(QStringLiteral("i.xml"));
        ASSERT_TRUE(writeFile(file, f.bytes));
        EXPECT_EQ(XmlDocument::loadFile(file)->documentElement()->xml(), whole) << f.name;
    }
}

// Read piece by piece, a document is the one the whole load gives; frames
// of other kinds are left to it.
TEST(CompactLoad, GivesTheDocumentOfTheWholeLoad)
{
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("c.xml"));
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    QByteArray indented = "<R a=\"1 > 2\">\r\n\t<ID>7</ID>\r\n\t<E/>\r\n\t<F></F>\r\n\t<M>x<B/>y</M>\r\n"
                          "\t<C><![CDATA[ <z> ]]></C>\r\n\t<!-- frame > comment -->\r\n\t<?pi frame?>\r\n"
                          "\t<L q='x>y'>\r\n";
    for (int i = 0; i < 50; ++i)
        indented += "\t\t<I n=\"" + QByteArray::number(i) + "\">\r\n\t\t\t<V>甲&amp;" + QByteArray::number(i)
            + "</V>\r\n\t\t\t<W/>\r\n\t\t\t<!-- c -->\r\n\t\t\t<T>a<U>b</U>c</T>\r\n\t\t</I>\r\n";
    // The reference &#13; must survive as a carriage return, whereas the literal \r\n line ends
    // are normalized by XML rules. The closing comment puts content after the root.
    indented += "\t\t<J>text &#13; end</J>\r\n\t\t<K/>\r\n\t</L>\r\n</R>\r\n<!-- after -->\r\n";
    struct Case { const char* what; QByteArray bytes; bool compact; };
    // The GBK row contains nothing but ASCII, so its declared encoding is all that sets it apart
    // from a document that is taken.
    const Case cases[] = {
        {"indented", decl + indented, true},
        {"no declaration, byte-order mark", "\xEF\xBB\xBF" + indented, true},
        {"the sample tender", readFile(fixturePath("model/tender/zbxm.xml")), true},
        {"text in the frame", decl + "<R>t<A/></R>", false},
        {"GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><R><A>a</A></R>", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(file, c.bytes));
        const xmlbind::DocumentPtr compact = XmlDocument::loadCompact(file);
        // Checked in both directions: a null for a supported file fails just as a result for an
        // unsupported one does.
        ASSERT_EQ(bool(compact), c.compact) << c.what;
        if (compact) {
            EXPECT_EQ(compact->xml(), XmlDocument::loadFile(file)->xml()) << c.what;
        }
    }
    // A file that does not load is left to the whole load.
    ASSERT_TRUE(writeFile(file, decl + "<R><A>1</B></R>"));
    // The mismatched tag must give null and not an exception; with no loadMessage around the call,
    // a throw would fail the test.
    EXPECT_FALSE(XmlDocument::loadCompact(file));
}
