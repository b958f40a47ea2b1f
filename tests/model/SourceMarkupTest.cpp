// Pieces of a document loaded piece by piece go back into the open's GBK
// rewrite as the markup they were read from where, and only where, the
// compact writer would have written that very markup: the file written so
// is byte for byte the one written from the DOM.

#include "model/XmlBinding.h"
#include "model/XmlFile.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace suite::test;
using xmlbind::SourceMarkup;
using xmlbind::XmlDocument;

namespace {

// The compact markup the writer gives for markup as the loads parse it.
std::string writtenBack(const std::string& markup)
{
    const xmlbind::DocumentPtr doc = XmlDocument::loadText(QString::fromStdString(markup));
    return xmlbind::elementMarkup(doc->dom().document_element()).toStdString();
}

struct Form {
    const char* markup;
    bool asIs;
};

// As the platform writes a tender's pieces, and the forms the writer
// writes otherwise.
const Form kForms[] = {
    {"<PTIME><ID>PT01</ID><PMMC>\xE8\xB7\xAF\xE7\x81\xAF</PMMC><CPWZ/><BZ>0</BZ></PTIME>", true},
    {"<A x=\"1\" y=\"a&amp;b&lt;&gt;&quot;&#13;&#10;&#9;'\">t &amp; &lt;&gt;&#13;\"'\t\n u</A>", true},
    {"<M>t<B/>u<C>v</C> w </M>", true},
    {"<E x=\"\"/>", true},
    {"<A x='1'/>", false},
    {"<A x = \"1\"/>", false},
    {"<A  x=\"1\"/>", false},
    {"<A\tx=\"1\"/>", false},
    {"<A x=\"1\" />", false},
    {"<A ></A >", false},
    {"<A></A>", false},
    {"<A> </A>", false},
    {"<A><B/> </A>", false},
    {"<A>a\r\nb</A>", false},
    {"<A x=\"a\tb\"/>", false},
    {"<A x=\"a\nb\"/>", false},
    {"<A x=\"a>b\"/>", false},
    {"<A>a>b</A>", false},
    {"<A>&quot;&apos;</A>", false},
    {"<A>&#65;&#x42;</A>", false},
    {"<A x=\"&apos;\"/>", false},
    {"<A><!-- c --></A>", false},
    {"<A><?p d?></A>", false},
    {"<A><![CDATA[x]]></A>", false},
    {"<A/><B/>", false},
    {"<A>x</A>tail", false},
};

TEST(SourceMarkup, WritesBackAsIsOnlyWhereTheWriterWritesTheSame)
{
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.markup);
        EXPECT_EQ(xmlbind::writesBackAsIs(f.markup), f.asIs);
        if (f.asIs) {
            EXPECT_EQ(writtenBack(f.markup), f.markup);
        }
    }
    // Pieces made at random from the forms' parts: whatever is taken as it
    // stands writes back as it stands.
    std::mt19937 rng(17);
    const char* const names[] = {"A", "B", "ID", "PMMC"};
    const char* const attrs[] = {" x=\"1\"", " y='2'", " z = \"3\"", " w=\"a&amp;b&#10;\"", " v=\"&apos;\"", " u=\"\""};
    const char* const texts[] = {"t", " t ", "a&amp;b", "&lt;&gt;", "&#13;", "&quot;", "a\r\nb", "x>y", " ", "\n\t",
                                 "\xE4\xB8\xAD", "&#x4E2D;", "<!--c-->", "<![CDATA[d]]>"};
    int asIs = 0;
    for (int round = 0; round < 4000; ++round) {
        std::function<std::string(int)> element = [&](int depth) {
            const std::string name = names[rng() % 4];
            std::string m = "<" + name;
            for (int k = int(rng() % 3); k > 0; --k) m += attrs[rng() % 6];
            const int parts = depth > 2 ? int(rng() % 2) : int(rng() % 4);
            if (parts == 0 && rng() % 2) return m + "/>";
            m += ">";
            for (int k = 0; k < parts; ++k)
                m += rng() % 2 ? std::string(texts[rng() % 14]) : element(depth + 1);
            return m + "</" + name + ">";
        };
        const std::string m = element(0);
        if (!xmlbind::writesBackAsIs(m)) continue;
        ++asIs;
        EXPECT_EQ(writtenBack(m), m);
    }
    EXPECT_GT(asIs, 300);
}

// A project-like document: pieces below the frame's lists and the root's
// items, some of them in forms the writer writes otherwise.
QByteArray projectBytes(bool beyondGbk)
{
    QByteArray b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROJECT>\r\n<ID>P1</ID><XMMC a='1'>\xE5\xB8\x82</XMMC>"
                   "<!-- frame --><PACKAGES><PACKAGE><ID>B1</ID><SFXY/></PACKAGE><PACKAGE x=\"&quot;\"><ID >B2</ID>"
                   "</PACKAGE></PACKAGES>\r\n<PRODUCTS>\r\n";
    for (int i = 0; i < 300; ++i) {
        b += "<PTIME><ID>PT" + QByteArray::number(i) + "</ID><PMMC>\xE4\xBA\xA7\xE5\x93\x81" + QByteArray::number(i)
             + (i % 7 == 3 ? "<E></E>" : "") + (i % 11 == 5 ? "<![CDATA[x]]>" : "") + "</PMMC>"
             + (i % 13 == 1 ? "<T> </T>" : "<T>a &amp; b</T>") + "</PTIME>\r\n";
    }
    if (beyondGbk) b += "<PTIME><ID>X</ID><PMMC>\xF0\x9F\x98\x80</PMMC></PTIME>";
    b += "</PRODUCTS><DIRECTORIES><DIRECTORY><ID>D1</ID></DIRECTORY></DIRECTORIES></PROJECT>\r\n";
    return b;
}

QByteArray gbkWritten(const xmlbind::DocumentPtr& doc, const QString& file, const SourceMarkup* source, bool* plain)
{
    QString error;
    EXPECT_TRUE(xmlbind::writeGbkXmlFile(doc->dom().document_element(), file, plain, &error,
                                         platform::Durability::Durable, source))
        << error.toStdString();
    return readFile(file);
}

TEST(SourceMarkup, GbkRewriteFromTheFileIsTheDomsRewrite)
{
    ScratchDir dir;
    for (const bool beyondGbk : {false, true}) {
        SCOPED_TRACE(beyondGbk);
        const QString file = dir.file(QStringLiteral("zbxm.xml"));
        ASSERT_TRUE(writeFile(file, projectBytes(beyondGbk)));
        SourceMarkup markup;
        const xmlbind::DocumentPtr doc = XmlDocument::loadCompact(file, &markup);
        ASSERT_TRUE(doc);
        EXPECT_EQ(markup.frames(), 4u);   // PROJECT, PACKAGES, PRODUCTS, DIRECTORIES
        int odd = 0;
        for (int i = 0; i < 300; ++i) odd += i % 7 == 3 || i % 11 == 5 || i % 13 == 1;
        // The plain products, ID, the plain lot and the directory; not the odd ones.
        EXPECT_EQ(markup.pieces(), size_t(300 - odd + 3 + (beyondGbk ? 1 : 0)));
        bool plainFrom = false, plainDom = false;
        const QByteArray fromFile = gbkWritten(doc, dir.file(QStringLiteral("from-file.xml")), &markup, &plainFrom);
        const QByteArray fromDom = gbkWritten(doc, dir.file(QStringLiteral("from-dom.xml")), nullptr, &plainDom);
        EXPECT_EQ(plainFrom, !beyondGbk);
        EXPECT_EQ(plainFrom, plainDom);
        EXPECT_EQ(fromFile, fromDom);

        // A piece changed is written from the DOM; so is everything once
        // the file is no longer the one loaded.
        pugi::xml_node products = doc->dom().document_element().child("PRODUCTS");
        pugi::xml_node first = products.first_child();
        first.child("ID").text().set("CHANGED");
        markup.forget(first.child("ID"));
        EXPECT_EQ(markup.pieces(), size_t(300 - odd + 3 + (beyondGbk ? 1 : 0)) - 1);
        EXPECT_EQ(gbkWritten(doc, dir.file(QStringLiteral("a.xml")), &markup, &plainFrom),
                  gbkWritten(doc, dir.file(QStringLiteral("b.xml")), nullptr, &plainDom));
        first.child("ID").text().set("AGAIN!!");   // unforgotten, but the file below changes too
        QByteArray other = readFile(file);
        other.replace("<ID>PT1</ID>", "<ID>QQ1</ID>");
        ASSERT_TRUE(writeFile(file, other));
        {
            // A time of its own, whatever the clock's grain.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const QByteArray afterChange = gbkWritten(doc, dir.file(QStringLiteral("c.xml")), &markup, &plainFrom);
        EXPECT_EQ(afterChange, gbkWritten(doc, dir.file(QStringLiteral("d.xml")), nullptr, &plainDom));
        EXPECT_FALSE(afterChange.contains("QQ1"));
    }
}

} // namespace
