// Loading files in their encodings and writing the file forms; results are
// checked with xmllint where an outside view matters.

#include "model/TBWorkList.h"
#include "tests/model/EdgeDoc.h"

#include "model/NodeRecords.h"
#include "model/XmlFile.h"
#include "model/XmlText.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <functional>
#include <sched.h>
#include <string>

#include <gtest/gtest.h>

using namespace model::TBWorkList;
using namespace suite::test;
using xmlbind::FileForm;
using xmlbind::XmlError;

namespace {

QString loadFailure(const QString& path, xmlbind::ErrorKind kind = xmlbind::ErrorKind::Load)
{
    try {
        LoadTBWORK(path);
    } catch (const XmlError& e) {
        EXPECT_EQ(e.kind(), kind);
        return e.message();
    }
    return QStringLiteral("(loaded)");
}

QByteArray c14n(const QString& path)
{
    const auto r = runTool("xmllint", {"--c14n", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

} // namespace

TEST(WorkLogFile, RoundTripAfterReadsIsUnchanged)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    const QString src = fixturePath("model/TBWorkList.xml");
    auto log = LoadTBWORK(src);
    // Reads of elements the file already has must not change it.
    EXPECT_EQ(log->XMBH(), "P-0001");
    EXPECT_EQ(log->WORKITEM()->Count(), 1);
    auto step = log->WORKITEM()->Item(0);
    EXPECT_EQ(step->SXH(), "1");
    EXPECT_EQ(step->PARAMETERS()->OS(), "Win7");
    EXPECT_EQ(step->PARAMETERS()->PCMachineGuid(), "");
    EXPECT_EQ(step->CAID(), "");
    ASSERT_EQ(step->CONTENTS()->Count(), 2);
    EXPECT_EQ(step->CONTENTS()->Item(0)->PKGID(), "L1");
    EXPECT_EQ(step->CONTENTS()->Item(1)->ID(), "a & <b> \"q\"");

    const QString out = dir.file("TBWorkList.xml");
    ASSERT_TRUE(xmlbind::saveXmlText(log->xml(), out, FileForm::readable()));
    EXPECT_EQ(c14n(out), c14n(src));
    // The fixture is in the readable form, so the bytes agree as well.
    EXPECT_EQ(readFile(out), readFile(src));
}

TEST(WorkLogFile, ReadableFormBytes)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    auto log = NewTBWORK();
    log->setXMBH("P1");
    log->setGYSBH("供应商");
    auto step = log->WORKITEM()->Add();
    step->setSXH(QString::number(log->WORKITEM()->Count()));
    step->PARAMETERS()->setOS("Win7");
    step->CONTENTS()->Add()->setTIME("20261217120000");
    step->CAID();
    const QString out = dir.file("w.xml");
    ASSERT_TRUE(xmlbind::saveXmlText(log->xml(), out, FileForm::readable()));
    const QByteArray bytes = readFile(out);
    EXPECT_EQ(bytes,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<TBWORK>\r\n"
              "\t<XMBH>P1</XMBH>\r\n"
              "\t<GYSBH>\xE4\xBE\x9B\xE5\xBA\x94\xE5\x95\x86</GYSBH>\r\n"
              "\t<WORKITEM>\r\n"
              "\t\t<SXH>1</SXH>\r\n"
              "\t\t<PARAMETERS>\r\n"
              "\t\t\t<OS>Win7</OS>\r\n"
              "\t\t</PARAMETERS>\r\n"
              "\t\t<CONTENTS>\r\n"
              "\t\t\t<CONTENT>\r\n"
              "\t\t\t\t<TIME>20261217120000</TIME>\r\n"
              "\t\t\t</CONTENT>\r\n"
              "\t\t</CONTENTS>\r\n"
              "\t\t<CAID/>\r\n"
              "\t</WORKITEM>\r\n"
              "</TBWORK>\r\n");
    EXPECT_EQ(runTool("xmllint", {"--noout", out}).exitCode, 0);
    auto again = LoadTBWORK(out);
    EXPECT_EQ(again->GYSBH(), "供应商");
    EXPECT_EQ(again->WORKITEM()->Item(0)->CONTENTS()->Item(0)->TIME(), "20261217120000");
}

TEST(WorkLogFile, GbkDeclaredFilesAreTranscoded)
{
    auto log = LoadTBWORK(fixturePath("model/gbk-worklog.xml"));
    EXPECT_EQ(log->XMBH(), "招标项目编号");
    EXPECT_EQ(log->GYSBH(), "供应商");
    EXPECT_EQ(log->ownerDocument()->fileName(), fixturePath("model/gbk-worklog.xml"));
    // A byte that is no GBK is reported with its line.
    const QString msg = loadFailure(fixturePath("model/gbk-badbyte.xml"));
    EXPECT_TRUE(msg.contains("\nLine: 4\n")) << msg.toStdString();
}

TEST(WorkLogFile, LoadFailuresCarryLineAndSource)
{
    const QString msg = loadFailure(fixturePath("model/malformed.xml"));
    const QStringList parts = msg.split('\n');
    ASSERT_EQ(parts.size(), 3) << msg.toStdString();
    EXPECT_FALSE(parts[0].isEmpty());
    EXPECT_EQ(parts[1], "Line: 4");
    EXPECT_EQ(parts[2], "<GYSBH>y</GYBH>");

    const QString missing = loadFailure(fixturePath("model/no-such-file.xml"));
    EXPECT_TRUE(missing.contains("\nLine: 0\n")) << missing.toStdString();

    // A long offending line is cut to its first 40 characters.
    const QString longLine = "<TBWORK><XMBH>" + QString(60, 'x') + "</XMBX></TBWORK>";
    try {
        xmlbind::XmlDocument::loadText(longLine);
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().endsWith("\nLine: 1\n" + longLine.left(40))) << e.message().toStdString();
    }
}

TEST(WorkLogFile, RootOfAnotherDocumentIsRefused)
{
    ScratchDir dir;
    writeFile(dir.file("x.xml"), "<?xml version=\"1.0\"?><ANNEX/>");
    EXPECT_EQ(loadFailure(dir.file("x.xml"), xmlbind::ErrorKind::InterfaceNotSupported), "Interface not supported");
    EXPECT_THROW(modeltest::Edge::LoadPROJECT(dir.file("x.xml")), XmlError);
}

TEST(FileForms, OtherFormsOfOneCore)
{
    const QString markup = "<ANNEX><FILE WJLB=\"201\" NRMC=\"标段\"/><FILE/></ANNEX>";
    struct Row {
        const char* name;
        FileForm form;
        QByteArray bytes;
    } rows[] = {
        {"compact with BOM", FileForm::compact(true),
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + markup.toUtf8()},
        {"compact without BOM", FileForm::compact(false),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + markup.toUtf8()},
        {"package indented", FileForm::packageIndented(),
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANNEX>\r\n"
         "\t<FILE WJLB=\"201\" NRMC=\"\xE6\xA0\x87\xE6\xAE\xB5\"/>\r\n\t<FILE/>\r\n</ANNEX>\r\n"},
        {"two spaces", FileForm::indentedTwoSpaces(),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ANNEX>\r\n"
         "  <FILE WJLB=\"201\" NRMC=\"\xE6\xA0\x87\xE6\xAE\xB5\"/>\r\n  <FILE/>\r\n</ANNEX>\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray bytes;
        ASSERT_TRUE(xmlbind::renderXmlText(markup, r.form, &bytes));
        EXPECT_EQ(bytes, r.bytes);
        // Every form loads back to the same tree.
        EXPECT_EQ(xmlbind::XmlDocument::loadBytes(bytes)->documentElement()->xml(), markup);
    }
    // An empty manifest in compact form, as the package writers produce it.
    auto empty = modeltest::Edge::NewANNEX();
    QByteArray bytes;
    ASSERT_TRUE(xmlbind::renderXmlText(empty->xml(), FileForm::compact(true), &bytes));
    EXPECT_EQ(bytes, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANNEX/>");
}

// Writing straight from the DOM gives the bytes of writing its markup,
// which reads the markup back first: blank text runs go, CDATA and comments
// read CR as LF, adjacent texts join, in every form.
TEST(FileForms, NodeWriterMatchesTheMarkupWriter)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("R");
    auto text = [](pugi::xml_node e, const char* v) { e.append_child(pugi::node_pcdata).set_value(v); };
    text(root, " \n\t");                                           // blank: goes
    pugi::xml_node a = root.append_child("A");
    a.append_attribute("T") = "tab\there\r\nline";
    text(a, "");                                                   // empty text only: self-closing
    pugi::xml_node b = root.append_child("B");
    text(b, " ");
    text(b, "x");                                                  // blank joined to text: kept
    pugi::xml_node c = root.append_child("C");
    c.append_child(pugi::node_cdata).set_value("one\r\ntwo\rthree ]]> four");
    text(c, "  ");
    c.append_child("D");
    pugi::xml_node e = root.append_child("E");
    text(e, "\r");                                                 // CR is written as a reference
    e.append_child(pugi::node_comment).set_value("note\r\n");
    pugi::xml_node f = root.append_child("F");
    text(f, "  ");
    f.append_child(pugi::node_comment).set_value("c");
    text(f, "\n");
    f.append_child("G").append_child("H");                         // structural once blanks go
    text(root.append_child("I"), "a < b & \"c\" > d");
    for (const FileForm& form : {FileForm::readable(), FileForm::packageIndented(), FileForm::compact(true),
                                 FileForm::indentedTwoSpaces()}) {
        QByteArray fromText, fromNode;
        ASSERT_TRUE(xmlbind::renderXmlText(xmlbind::elementMarkup(root), form, &fromText));
        ASSERT_TRUE(xmlbind::renderXmlNode(root, form, &fromNode));
        EXPECT_EQ(fromNode, fromText);
    }
}

// The writers and the child lookups read the library's node records in
// place where its layout is the one they know (the tests above then cover
// that road); a library laid out otherwise would leave them on the slower
// calls without a word.
TEST(FileForms, NodeRecordsAreReadInPlace)
{
    EXPECT_TRUE(xmlbind::recordsReadable());
}

// A large document goes to its file in pieces made on several threads (long
// runs of children cut into parts): the bytes are those of writing it whole,
// in every form and in GBK, with the edge cases above inside the runs and
// at their ends, nested long lists and a long list of mixed content.
TEST(FileForms, LargeDocumentsWrittenInPiecesAreTheWholeBytes)
{
    QString markup = QStringLiteral("<P>top text<Q>");
    for (int i = 0; i < 150; ++i) {
        markup += QStringLiteral("<ITEM N=\"%1\">\r\n  <ID>I%1</ID><V>值 &amp; %1</V><E/>").arg(i);
        if (i % 7 == 0) markup += QStringLiteral("<!-- c%1 --><?pi %1?><X><![CDATA[a]]></X>").arg(i);
        if (i % 50 == 0) {
            markup += QStringLiteral("<LIST>");
            for (int k = 0; k < 70; ++k) markup += QStringLiteral("<L K=\"%1\">%1</L>\n").arg(k);
            markup += QStringLiteral("</LIST>");
        }
        markup += QStringLiteral("</ITEM>\n");
    }
    markup += QStringLiteral("</Q><MIXED>");
    for (int i = 0; i < 80; ++i) markup += QStringLiteral("t%1<B>%1</B>").arg(i);
    markup += QStringLiteral("</MIXED><EMPTY/>");
    for (int i = 0; i < 100; ++i) markup += QStringLiteral("<S>%1</S>").arg(i);
    markup += QStringLiteral("</P>");
    auto doc = xmlbind::XmlDocument::loadText(markup);
    const pugi::xml_node root = doc->dom().document_element();
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("p.xml"));
    for (const FileForm& form : {FileForm::readable(), FileForm::packageIndented(), FileForm::compact(true),
                                 FileForm::indentedTwoSpaces()}) {
        QByteArray whole;
        ASSERT_TRUE(xmlbind::renderXmlNode(root, form, &whole));
        QString error;
        ASSERT_TRUE(xmlbind::writeXmlNodeFile(root, form, file, nullptr, &error)) << qPrintable(error);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), whole);
    }
    bool plain = false;
    QString error;
    ASSERT_TRUE(xmlbind::writeGbkXmlFile(root, file, &plain, &error)) << qPrintable(error);
    EXPECT_TRUE(plain);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), xmlbind::gbkXmlFileBytes(root));

    // Runs of large children (megabytes each): a run longer than a flush
    // goes out as it is and runs wait for their turn within a bound on
    // their bytes; the file and the pieces handed on are still the bytes.
    pugi::xml_document big;
    pugi::xml_node list = big.append_child("BIG");
    const std::string filler(60 << 10, 'x');
    for (int i = 0; i < 200; ++i) {
        pugi::xml_node item = list.append_child("ITEM");
        item.append_child("ID").text().set(i);
        item.append_child("T").text().set((std::to_string(i) + filler).c_str());
        if (i % 90 == 0) item.append_child("E");
    }
    for (const FileForm& form : {FileForm::readable(), FileForm::compact(true)}) {
        QByteArray whole;
        ASSERT_TRUE(xmlbind::renderXmlNode(list, form, &whole));
        QByteArray handed;
        QString md5;
        ASSERT_TRUE(xmlbind::writeXmlNodeFile(
            list, form, file, [&](const char* data, size_t size) { handed.append(data, qsizetype(size)); }, &error,
            platform::Durability::Scratch, &md5))
            << qPrintable(error);
        QFile g(file);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), whole);
        EXPECT_EQ(handed, whole);
        // The digest read back behind the writer is md5sum's of the file.
        if (haveChecker(QStringLiteral("md5sum"))) {
            EXPECT_EQ(md5, QString::fromLatin1(runTool(QStringLiteral("md5sum"), {file}).out.left(32)).toUpper());
        }
    }
    // And of a file shorter than one read.
    QString md5;
    ASSERT_TRUE(xmlbind::writeXmlNodeFile(root, FileForm::readable(), file, nullptr, &error,
                                          platform::Durability::Durable, &md5));
    EXPECT_EQ(md5, QString::fromLatin1(QCryptographicHash::hash(readFile(file), QCryptographicHash::Md5).toHex()).toUpper());

    // With one core to run on, the digest follows in the writer's own calls
    // rather than on a thread: the same digest, of a large file and a small.
    cpu_set_t was;
    ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &was)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof was, &was); });
    ASSERT_EQ(QThread::idealThreadCount(), 1);
    for (const pugi::xml_node top : {list, root}) {
        ASSERT_TRUE(xmlbind::writeXmlNodeFile(top, FileForm::readable(), file, nullptr, &error,
                                              platform::Durability::Scratch, &md5))
            << qPrintable(error);
        EXPECT_EQ(md5,
                  QString::fromLatin1(QCryptographicHash::hash(readFile(file), QCryptographicHash::Md5).toHex()).toUpper());
    }
}

// A document written while it is made holds the bytes of the whole tree
// written at once, whatever was written along the way, and keeps only the
// children not yet written.
TEST(FileForms, GrowingFileIsTheWholeTreesBytes)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        int children;     // made one by one, each declared complete
        bool ownText;     // the root holds a text of its own
        FileForm form;
    };
    const Case cases[] = {
        {"no child: the empty element", 0, false, FileForm::compact(true)},
        {"fewer children than a batch", 3, false, FileForm::compact(true)},
        {"batches and a rest, text and references", 1000, false, FileForm::compact(false)},
        {"the root's own text first", 600, true, FileForm::compact(true)},
        {"the indented form, written whole at the end", 700, false, FileForm::indentedTwoSpaces()},
    };
    const auto makeRoot = [](pugi::xml_document& doc, const Case& c) {
        pugi::xml_node root = doc.append_child("ZT_ZYXX");
        root.append_attribute("GUID").set_value("G&1");
        root.append_attribute("ZYMC").set_value("单位 \"工程\"\t<一>");
        if (c.ownText)
            root.text().set("\r\n own & text ");
        return root;
    };
    // The children, each declared complete to done; the most the root held.
    const auto addChildren = [](pugi::xml_node root, const Case& c, const std::function<void()>& done) {
        size_t most = 0;
        for (int i = 0; i < c.children; ++i) {
            pugi::xml_node item = root.append_child(i % 5 == 4 ? "ZT_QTXMQD" : "ZT_FBFXQD");
            item.append_attribute("XH").set_value(i);
            item.append_attribute("XMMC").set_value(i % 7 == 0 ? "a<b>&c\"d" : "清单");
            for (int k = 0; k < i % 4; ++k)
                item.append_child("ZT_HLB").append_attribute("HL").set_value(k * 0.5);
            if (i % 9 == 0)
                item.append_child(pugi::node_pcdata).set_value(" text\r");
            if (done)
                done();
            size_t held = 0;
            for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
                ++held;
            most = std::max(most, held);
        }
        return most;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document whole;
        pugi::xml_node wholeRoot = makeRoot(whole, c);
        addChildren(wholeRoot, c, {});
        QByteArray expected;
        ASSERT_TRUE(xmlbind::renderXmlNode(wholeRoot, c.form, &expected));

        const QString file = dir.file("unit.xml");
        writeFile(file, "old");
        pugi::xml_document doc;
        pugi::xml_node root = makeRoot(doc, c);
        xmlbind::GrowingXmlFile out(root, file, c.form,
                                    [root](pugi::xml_node child) mutable { root.remove_child(child); });
        const size_t mostHeld = addChildren(root, c, [&] {
            out.childrenDone();
            EXPECT_EQ(readFile(file), QByteArray("old")) << "the file takes its name only at the end";
        });
        QString error;
        ASSERT_TRUE(out.finish(&error)) << error.toStdString();
        EXPECT_EQ(readFile(file), expected);
        if (c.form.layout == FileForm::Layout::Compact) {
            EXPECT_LE(mostHeld, 256u) << "written children leave the tree";
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"unit.xml"});
    }

    // A file that cannot be written fails and leaves nothing behind.
    QDir(dir.path()).mkdir("sub");
    pugi::xml_document doc;
    pugi::xml_node top = doc.append_child("R");
    xmlbind::GrowingXmlFile out(top, dir.file("sub"), FileForm::compact(true),
                                [top](pugi::xml_node child) mutable { top.remove_child(child); });
    for (int i = 0; i < 300; ++i) {
        pugi::xml_node(top).append_child("C");
        out.childrenDone();
    }
    QString error;
    EXPECT_FALSE(out.finish(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.file("sub")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"unit.xml"});
}

TEST(FileForms, AttributesKeepOrderOfFirstWrite)
{
    auto annex = modeltest::Edge::NewANNEX();
    auto f = annex->Add();
    f->setWJLB(201);
    f->setNRMC("一");
    f->setWJM("A.xml");
    EXPECT_EQ(annex->xml(), "<ANNEX><FILE WJLB=\"201\" NRMC=\"一\" WJM=\"A.xml\"/></ANNEX>");
}

TEST(FileForms, FailedOrBlankSavesLeaveEarlierFiles)
{
    ScratchDir dir;
    const QString target = dir.file("filelist.xml");
    writeFile(target, "old");
    EXPECT_FALSE(xmlbind::saveXmlText("  \r\n ", target, FileForm::readable()));
    EXPECT_FALSE(xmlbind::saveXmlText("", target, FileForm::compact(true)));
    EXPECT_EQ(readFile(target), "old");
    // Not parseable: the indented form without fallback refuses ...
    EXPECT_FALSE(xmlbind::saveXmlText("<A><B></A>", target, FileForm::packageIndented()));
    EXPECT_EQ(readFile(target), "old");
    // ... the readable form writes the text unchanged behind the declaration.
    EXPECT_TRUE(xmlbind::saveXmlText("<A><B></A>", target, FileForm::readable()));
    EXPECT_EQ(readFile(target), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A><B></A>");
    // A target that cannot be written keeps what was there and leaves no temporary file.
    QDir(dir.path()).mkdir("sub");
    EXPECT_FALSE(xmlbind::saveXmlText("<A/>", dir.file("sub"), FileForm::readable()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"filelist.xml"});
}

TEST(FileForms, EscapedUserTextSurvivesSaveAndReload)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    const QString typed[] = {"&lt;", "a<b & c>'d\"", "&amp;lt;", "&AMP; &#60;", "line\r\nnext\ttab"};
    auto p = modeltest::Edge::NewPROJECT();
    for (const QString& t : typed) {
        p->MZDZ()->Add(xmlbind::escapeEntities(t));
        p->setflag(t);
    }
    const QString out = dir.file("p.xml");
    ASSERT_TRUE(xmlbind::saveXmlText(p->xml(), out, FileForm::readable()));
    EXPECT_EQ(runTool("xmllint", {"--noout", out}).exitCode, 0);
    auto again = modeltest::Edge::LoadPROJECT(out);
    for (int i = 0; i < int(std::size(typed)); ++i)
        EXPECT_EQ(xmlbind::unescapeEntities(again->MZDZ()->Item(i)), typed[i]);
    EXPECT_EQ(again->flag(), typed[std::size(typed) - 1]);
}
