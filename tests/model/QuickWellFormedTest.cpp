// The quick scan in front of the well-formedness check takes only what
// libxml2 takes (so the parser's reasons stay the only ones a user sees),
// and it does take the documents the suite reads every day, whole or fed in
// pieces cut anywhere.

#include "common/xml/QuickWellFormed.h"
#include "common/xml/XmlWellFormed.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace suite::test;
using xmlbind::QuickWellFormed;

namespace {

bool quickWhole(const QByteArray& bytes)
{
    return QuickWellFormed().whole(bytes.constData(), size_t(bytes.size()));
}

// Fed in pieces of the given size.
bool quickFed(const QByteArray& bytes, qsizetype piece)
{
    QuickWellFormed q;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        if (!q.feed(bytes.constData() + at, size_t(std::min(piece, bytes.size() - at)))) return false;
    return q.finish();
}

bool parserTakes(const QByteArray& bytes)
{
    QString reason;
    int line = 0;
    return xmlbind::parserWellFormed(bytes, &reason, &line);
}

// Documents the scan takes in full: what the suite's own files look like.
const QByteArray kTaken[] = {
    "<r/>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROJECT><ID>P1</ID><XMMC>\xE5\xB8\x82\xE6\x94\xBF</XMMC></PROJECT>\r\n",
    "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?><ANNEX>\r\n\t<FILE WJM=\"a&amp;b.pdf\" "
    "NRMC='&quot;x&quot;' QMSJ=\"\"/>\r\n</ANNEX>",
    "<!-- head --><?pi data?>\n<r a = \"1\"\tb='&#x4E2D;&#20013;&lt;&gt;&apos;'><![CDATA[ <x> & ]] ]]><e></e>"
    "t\xF0\x9F\x98\x80<!----></r>\n<!-- tail -->\n",
    "<a>" + QByteArray("<b c=\"1\">text &amp; more</b>").repeated(2000) + "</a>",
};

// Well-formed all the same, but the scan leaves them to the parser.
const QByteArray kLeftToTheParser[] = {
    "<?xml version=\"1.0\" encoding=\"GBK\"?><r/>",
    "<?xml version=\"1.1\"?><r/>",
    "<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>",
    "<a:b xmlns:a=\"u\"/>",
    "<r xmlns=\"u\"/>",
    "<\xE4\xB8\xAD/>",
    "<r><?xml-stylesheet href=\"x\"?></r>",
    QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300),
    QByteArray("\xFF\xFE<\0r\0/\0>\0", 10),
};

// Refused by the parser; the scan must not take any of them.
const QByteArray kRefused[] = {
    "", "   ", "<r>", "</r>", "<r/><s/>", "<r/>x", "x<r/>", "<r></s>", "<a><b></a></b>", "<r a=\"1\" a=\"2\"/>",
    "<r a=1/>", "<r a=\"<\"/>", "<r a=\"x\"b=\"y\"/>", "<r>a]]>b</r>", "<r>&nbsp;</r>", "<r>& </r>", "<r>&#0;</r>",
    "<r>&#xD800;</r>", "<r>&#xFFFE;</r>", "<r>&#;</r>", "<r>&#x;</r>", "<r>&amp</r>", "<r>a\x01</r>", "<r a=\"\x02\"/>",
    "<r>\xFF</r>", "<r>\xC0\xAF</r>", "<r>\xED\xA0\x80</r>", "<r>\xEF\xBF\xBE</r>", "<r>\xF4\x90\x80\x80</r>",
    "<r>\xE4\xB8</r>", "<r><!-- a -- b --></r>", "<r><!---></r>", "<r><!-- a ---></r>", "<r><?xml version=\"1.0\"?></r>",
    "<r><?XmL x?></r>", "<r><?p?x?></r>", "<r><?p-x?></r>x", "<r><?9p x?></r>", "<![CDATA[x]]><r/>", "<r><![CDATA[x]]</r>",
    "<r><![CDATA[x]></r>", "\n<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>x<r/>",
    "<?xml encoding=\"UTF-8\"?><r/>", "<?xml version=\"1.0\" standalone=\"maybe\"?><r/>", "<1r/>", "<r/ >", "<r / >",
    "< r/>", "<r></ r>", "<r><s></s ></r>x", "<r =\"1\"/>", "<r a=\"1\"/", "<r a=\"1/>", "\xEF\xBB\xBF\xEF\xBB\xBF<r/>",
};

TEST(QuickWellFormed, TakesTheCommonDocumentsWholeAndInPieces)
{
    for (const QByteArray& doc : kTaken) {
        SCOPED_TRACE(doc.left(60).toStdString());
        EXPECT_TRUE(parserTakes(doc));
        EXPECT_TRUE(quickWhole(doc));
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(64), qsizetype(4096)})
            EXPECT_TRUE(quickFed(doc, piece)) << piece;
    }
}

TEST(QuickWellFormed, LeavesTheRestToTheParser)
{
    for (const QByteArray& doc : kLeftToTheParser) {
        SCOPED_TRACE(doc.left(60).toStdString());
        EXPECT_FALSE(quickWhole(doc));
        EXPECT_FALSE(quickFed(doc, 5));
    }
    for (const QByteArray& doc : kRefused) {
        SCOPED_TRACE(doc.left(60).toStdString());
        EXPECT_FALSE(parserTakes(doc));
        EXPECT_FALSE(quickWhole(doc));
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4096)})
            EXPECT_FALSE(quickFed(doc, piece)) << piece;
    }
}

// Documents damaged at random, a byte at a time: whatever the scan takes,
// libxml2 takes too (and xmllint, for a sample of them).
TEST(QuickWellFormed, NeverTakesWhatTheParserRefuses)
{
    std::mt19937 rng(20261224);
    const char alphabet[] = "<>/!?-[]&;#x\"'= \t\r\naA:1\x80\xBF\xE4\xF0\x01";
    int taken = 0, refused = 0;
    ScratchDir dir;
    int sampled = 0;
    const bool xmllint = haveChecker(QStringLiteral("xmllint"));
    for (int round = 0; round < 6000; ++round) {
        QByteArray doc = kTaken[size_t(round) % 4];
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(rng() % size_t(doc.size() + 1));
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
            case 0: if (at < doc.size()) doc[at] = c; break;
            case 1: doc.insert(at, c); break;
            default: if (at < doc.size()) doc.remove(at, 1); break;
            }
        }
        const bool quick = quickWhole(doc);
        EXPECT_EQ(quick, quickFed(doc, 1 + qsizetype(rng() % 9))) << doc.toStdString();
        if (!quick) continue;
        const bool parser = parserTakes(doc);
        (parser ? taken : refused)++;
        EXPECT_TRUE(parser) << "taken by the scan, refused by libxml2: " << doc.toStdString();
        if (xmllint && sampled < 40 && rng() % 50 == 0) {
            const QString file = dir.file(QStringLiteral("m%1.xml").arg(sampled++));
            ASSERT_TRUE(writeFile(file, doc));
            EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0)
                << doc.toStdString();
        }
    }
    EXPECT_GT(taken, 500);   // the damage left many documents whole
    EXPECT_EQ(refused, 0);
}

} // namespace
