// The drawn cover, contents and picture pages, read back with pdftotext and
// pdfimages.

#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/PdfDraw.h"
#include "docgen/pdf/PdfPages.h"

#include <QFontMetricsF>

#include <QImage>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

QString layoutText(const QString& path)
{
    return QString::fromUtf8(runTool("pdftotext", {"-layout", path, "-"}).out);
}

bool hasRadicals(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            return true;
    return false;
}

// yMin of the first word starting with the text, from pdftotext -bbox; -1
// if none.
double wordTop(const QString& path, const QString& word)
{
    const QString html = QString::fromUtf8(runTool("pdftotext", {"-bbox", path, "-"}).out);
    const QRegularExpression re("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\"[^>]*>" +
                                QRegularExpression::escape(word) + "[^<]*</word>");
    const QRegularExpressionMatch m = re.match(html);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

TDirEntry dirEntry(std::vector<long long> key, int depth, int number, const QString& name, int start, int flag = 0)
{
    TDirEntry e;
    e.key = DirKey(std::move(key));
    e.depth = depth;
    e.number = number;
    e.name = name;
    e.startPage = start;
    e.numberingFlag = flag;
    e.SXH = 3;
    return e;
}

} // namespace

class DrawnPages : public PdfTest {};

TEST_F(DrawnPages, CoverDrawsOnlyFilledRowsAndLongValuesPushTheNextRow)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    QString only = file("only.pdf");
    ASSERT_EQ(MakePdfCoverPage(1, {{"XMMC", "某某道路工程"}}, only), 0);
    const QString text = layoutText(only);
    EXPECT_TRUE(text.contains("项目名称：某某道路工程")) << text.toStdString();
    EXPECT_TRUE(text.contains("投标文件"));
    for (const char* label : {"项目编号", "编 号", "名 称", "投 标 人", "招标机构"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(label))) << label;
    EXPECT_FALSE(hasRadicals(text));
    // 宋体 goes in as a tagged subset with a Unicode map.
    if (suite::test::haveChecker("pdffonts")) {
        const QString fonts = QString::fromUtf8(runTool("pdffonts", {only}).out);
        EXPECT_TRUE(fonts.contains(QRegularExpression("[A-Z]{6}\\+NotoSerifCJKsc-Bold\\s.*yes\\s+yes\\s+yes")))
            << fonts.toStdString();
    }

    QString other = file("other.pdf");
    EXPECT_EQ(MakePdfCoverPage2(2, {{"XMMC", "x"}}, other), 1);
    EXPECT_FALSE(QFile::exists(other));

    // The lot-number row sits one line of value text lower per extra line
    // of the project number.
    QString oneLine = file("one.pdf"), threeLines = file("three.pdf");
    const CoverValues base{{"XMMC", "工程"}, {"XMBH", "ZB-1"}, {"BBH", "B01"}, {"GYSMC", "投标单位"}};
    CoverValues tall = base;
    tall["XMBH"] = QString(48, QChar(0x7F16));   // about three lines of "编"
    ASSERT_EQ(MakePdfCoverPage2(1, base, oneLine), 0);
    ASSERT_EQ(MakePdfCoverPage2(1, tall, threeLines), 0);
    const double shift = wordTop(threeLines, "号：") - wordTop(oneLine, "号：");
    EXPECT_GT(shift, 40);
    EXPECT_LT(shift, 70);
    // The bidder row stays where it is.
    EXPECT_NEAR(wordTop(threeLines, "人："), wordTop(oneLine, "人："), 0.5);
    EXPECT_GT(wordTop(oneLine, "人："), 500);
}

TEST_F(DrawnPages, ContentsLeaveOutNumberedLotsAndBreakLongTitles)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    TDirTree tree;
    tree.insert(dirEntry({1}, 0, 1, "商务部分", 0));
    tree.insert(dirEntry({1, 1}, 1, 1, "资格证明", 4));
    tree.insert(dirEntry({1, 1, 1}, 2, 1, "标段甲", 5, 1));   // a numbered depth-2 lot: not listed
    tree.insert(dirEntry({1, 1, 2}, 2, 2, QString(70, QChar(0x957F)), 6));
    // A title whose last line ends less than a dot's width before the
    // leader's place: commas (no wider than a dot) fill it up.
    QString nearly = QString(33, QChar(0x6280));
    {
        DrawnPdf probe(QSizeF(595, 842));
        const QFontMetricsF fm(songti(12), probe.device());
        const double room = 595 - 50 - (fm.horizontalAdvance(" . 121") + 70);
        ASSERT_LE(fm.horizontalAdvance(","), fm.horizontalAdvance("."));
        while (fm.horizontalAdvance("二、" + nearly + ",") <= room)
            nearly += ',';
    }
    tree.insert(dirEntry({2}, 0, 2, nearly, 120));
    const QString out = file("toc.pdf");
    int pages = 0;
    ASSERT_EQ(MakePdfTocPage(1, out, tree, pages), 0);
    EXPECT_EQ(pages, 1);
    const QString text = layoutText(out);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(text.contains(QRegularExpression("目\\s+录"))) << text.toStdString();
    EXPECT_FALSE(hasRadicals(text));
    EXPECT_FALSE(text.contains("标段甲"));
    EXPECT_TRUE(text.contains(QRegularExpression("一、商务部分 \\.{5,} 1\\s*$", QRegularExpression::MultilineOption)));
    EXPECT_TRUE(text.contains(QRegularExpression("（一）资格证明 \\.+ 5\\s*$", QRegularExpression::MultilineOption)));
    // The long title: full lines without leader or page, the last with both.
    const QStringList longLines = lines.filter(QString(QChar(0x957F)));
    ASSERT_GE(longLines.size(), 2) << text.toStdString();
    for (qsizetype i = 0; i + 1 < longLines.size(); ++i)
        EXPECT_FALSE(longLines[i].contains('.') && longLines[i].trimmed().endsWith('7')) << longLines[i].toStdString();
    EXPECT_TRUE(longLines.last().contains(QRegularExpression("\\. 7\\s*$"))) << longLines.last().toStdString();
    // A title that nearly reaches the page number gets a single dot.
    const QString last = lines.filter(QString(QChar(0x6280))).last();
    EXPECT_TRUE(last.contains(QRegularExpression(",\\s*\\.\\s+121\\s*$"))) << last.toStdString();
}

TEST_F(DrawnPages, PicturesShareCaptionsSkipMissingFilesAndKeepProportions)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("pdfimages");
    QImage small(120, 80, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(file("small.png")));
    QImage large(3000, 1000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    ASSERT_TRUE(large.save(file("large.jpg")));
    writeFile(file("broken.png"), "not a picture");
    const QString out = file("pictures.pdf");
    ASSERT_EQ(PicturesToPdf(out, "信用记录",
                            {"营业执照", "营业执照", "缺失的证书", "损坏的图片", "大图"},
                            {file("small.png"), file("small.png"), file("gone.png"), file("broken.png"),
                             file("large.jpg")}),
              0);
    const QString text = layoutText(out);
    EXPECT_EQ(text.count("营业执照"), 1) << text.toStdString();
    for (const char* caption : {"信用记录", "缺失的证书", "损坏的图片", "大图"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(caption))) << caption;
    // pdfimages -list: page num type width height color comp bpc enc interp object ID x-ppi y-ppi
    const QStringList rows = QString::fromUtf8(runTool("pdfimages", {"-list", out}).out).split('\n').mid(2);
    int images = 0;
    for (const QString& row : rows) {
        const QStringList c = row.simplified().split(' ');
        if (c.size() < 14)
            continue;
        ++images;
        EXPECT_EQ(c[12], c[13]) << row.toStdString();   // same scale both ways
        if (c[3] == "3000")
            EXPECT_NEAR(3000 * 72.0 / c[12].toDouble(), 595 - 110, 2) << row.toStdString();
        else
            EXPECT_EQ(c[12], "72") << row.toStdString();   // small pictures at their own size
    }
    EXPECT_EQ(images, 3);
}
