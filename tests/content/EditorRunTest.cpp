// The node editor's driver over a small answered project: every directory
// of the editor's kinds builds and saves back the posts it was opened with.

#include "ContentFixtures.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Returns the POSTDATA of one CONTENT as text, so that two project files can be compared as
// strings. The id is pasted between single quotes in the XPath, so it must not hold a quote
// itself.
QString postsOf(const QString& file, const QString& contentId)
{
    const auto r = suite::test::runTool(QStringLiteral("xmllint"),
                                        {QStringLiteral("--xpath"), QStringLiteral("//CONTENT[ID='%1']/POSTDATA").arg(contentId), file});
    // Only blanks between a closing and an opening bracket go, so a different indentation does not
    // count as a change: "<POST>\n  <ID>" becomes "<POST><ID>". Blanks inside a value's text still
    // count.
    return QString::fromUtf8(r.out).replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><")).trimmed();
}

} // namespace

TEST(EditorRun, AnsweredDirectoriesSaveBackUnchanged)
{
    SUITE_REQUIRE_TOOL("xmllint");
    suite::test::ScratchDir work;
    QDir(work.path()).mkpath(QStringLiteral("resources/tb"));
    for (const char* f : {"a.jpg", "b.jpg", "f.doc"})
        suite::test::writeFile(work.file(QStringLiteral("resources/tb/") + QLatin1String(f)), "x");
    // Builds one answer item. The values go in as raw XML and must already be escaped: 甲&amp;lt;乙
    // is read as the text 甲&lt;乙, which shows an extra round of unescaping or escaping on the way
    // back. Without a nrmc the NRMC element is left out, not written empty.
    const auto item = [](const QString& kind, const QString& nrz, const QString& nrmc = {}) {
        return QStringLiteral("<XXNR><NRLB>%1</NRLB><NRZ>%2</NRZ>%3</XXNR>")
            .arg(kind, nrz, nrmc.isEmpty() ? QString() : QStringLiteral("<NRMC>%1</NRMC>").arg(nrmc));
    };
    const auto answered = [](const QString& id, const QString& lot, const QString& items) {
        return QStringLiteral("<POSTDATA><POST><ID>%1</ID><BBH>%2</BBH><XXNRS>%3</XXNRS></POST></POSTDATA>").arg(id, lot, items);
    };
    // The content ids must differ from case to case, because postsOf looks a CONTENT up by its ID
    // anywhere in the file.
    const struct {
        const char* dir;
        const char* lot;
        const char* content;
        QString xml;
    } cases[] = {
        {"D0", "", "c0", contentXml("c0", "0", "<SXH>1</SXH><LX>0</LX><NR>模板</NR>" + answered("c0", "", item("0", "模板")))},
        {"D1", "B1", "c1", contentXml("c1", "0", "<SXH>1</SXH><LX>1</LX><ZJWZ>1</ZJWZ>"
                                               + answered("c1", "B1", item("0", "甲&amp;lt;乙") + item("1", "resources/tb/a.jpg", "图")
                                                                          + item("3", "resources/tb/f.doc", "文件")))},
        {"D2", "", "c2", contentXml("c2", "1", "<SXH>2</SXH>" + answered("c2", "", item("1", "resources/tb/a.jpg", "主")
                                                                               + item("1", "resources/tb/b.jpg", "次")))},
        {"D3", "", "c3", contentXml("c3", "3", "<SXH>1</SXH>" + answered("c3", "", item("3", "resources/tb/f.doc", "一")))},
        {"D4", "", "c4", contentXml("c4", "11", "<SXH>1</SXH><NRMC>类型</NRMC>" + answered("c4", "", item("11", "1", "类型")))},
        // A manufacturer's agents go through the data module and back.
        {"D5", "", "c5", contentXml("c5", "11", "<SXH>1</SXH><NRMC>类型</NRMC>"
                                               + answered("c5", "", "<XXNR><NRLB>11</NRLB><NRZ>0</NRZ><NRMC>类型</NRMC><DLSMD><DLSXX>"
                                                                    "<ID>S1</ID><GHXXS><PMXH>P1</PMXH><PPXH>T1</PPXH></GHXXS>"
                                                                    "</DLSXX></DLSMD></XXNR>"))},
    };
    QString dirs;
    // A case with a lot gets the flag "1", the others "0": D1 with B1 is the only "1" here.
    for (const auto& c : cases)
        dirs += directory(QString::fromLatin1(c.dir), "", "目录", QString::fromLatin1(c.lot).isEmpty() ? "0" : "1", {}, c.xml);
    // A stored path outside the work folder shows nothing.
    dirs += directory("DX", "", "越界", "0", {},
                      contentXml("x", "3", "<SXH>1</SXH>" + answered("x", "", item("3", "../../x", "上") + item("3", "/etc/passwd", "根"))));
    // S1, P1 and T1 are the ids that the agent in D5 refers to; without these records its names
    // could not be looked up.
    loadProject(work, "<PACKAGES>" + package("B1", "一标段", true)
                          + "</PACKAGES><XYZBGHS><XYZBGH><GYSBH>S1</GYSBH><GYSMC>甲</GYSMC></XYZBGH></XYZBGHS>"
                            "<PRODUCTS><PTIME><ID>P1</ID><PMMC>水泵</PMMC><TRADEMARKS><TRADEMARK><ID>T1</ID><PPMC>牌一</PPMC>"
                            "</TRADEMARK></TRADEMARKS></PTIME></PRODUCTS><DIRECTORIES>"
                          + dirs + "</DIRECTORIES>");
    const QString in = work.file(QStringLiteral("project.xml"));

    // Each case opens the same input and writes to a separate file, so the posts in the input
    // remain the reference.
    for (const auto& c : cases) {
        const QString out = work.file(QStringLiteral("out.xml"));
        const auto r = suite::test::runTool(QStringLiteral(EDITOR_RUN),
                                            {in, QString::fromLatin1(c.dir), QString::fromLatin1(c.lot), QStringLiteral("--confirm"),
                                             QStringLiteral("--out"), out});
        // Stops the whole test, since without a finished run there is no output worth comparing.
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("save: true")) << c.dir << r.out.toStdString();
        const QString before = postsOf(in, QString::fromLatin1(c.content));
        // If the XPath matched nothing on either side, two empty strings would compare equal; this
        // makes sure there are posts to compare.
        EXPECT_TRUE(before.startsWith(QStringLiteral("<POSTDATA><POST>"))) << before.toStdString();
        EXPECT_EQ(postsOf(out, QString::fromLatin1(c.content)), before) << c.dir;
        // Unchanged ids alone do not show that the agent was resolved. The printed line does: P1
        // and T1 have become 水泵:牌一.
        if (QLatin1String(c.dir) == QLatin1String("D5")) {
            EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("agent S1 \"水泵:牌一\""))) << r.out.toStdString();
        }
    }
    // Run without a lot, --confirm or --out, as only the printed listing matters here: neither of
    // the two stored paths may appear as a file line.
    const auto r = suite::test::runTool(QStringLiteral(EDITOR_RUN), {in, QStringLiteral("DX")});
    EXPECT_EQ(QString::fromUtf8(r.out).count(QStringLiteral("  file ")), 0) << r.out.toStdString();
}
