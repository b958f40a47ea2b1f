// Finishing a bid PDF in one pass: outline, watermark and stamp, "- n -",
// document information; the watermark-only and numbers-only forms.

#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/PdfAddInfo.h"
#include "docgen/pdf/PdfDraw.h"
#include "docgen/pdf/PdfFinish.h"
#include "docgen/pdf/QpdfFile.h"

#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

// Title and 1-based target of every outline item, with its depth.
struct Mark {
    QString title;
    int page;
    int depth;
    bool operator==(const Mark&) const = default;
};

void collectMarks(const QJsonArray& items, int depth, std::vector<Mark>& out)
{
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        out.push_back({o.value("title").toString(), o.value("destpageposfrom1").toInt(), depth});
        collectMarks(o.value("kids").toArray(), depth + 1, out);
    }
}

std::vector<Mark> outlineOf(const QString& path)
{
    const ToolResult r = runTool("qpdf", {"--json", "--json-key=outlines", path});
    std::vector<Mark> marks;
    collectMarks(QJsonDocument::fromJson(r.out).object().value("outlines").toArray(), 0, marks);
    return marks;
}

std::ostream& operator<<(std::ostream& os, const Mark& m)
{
    return os << m.title.toStdString() << "->" << m.page << "@" << m.depth;
}

TDirEntry entry(std::vector<long long> key, int depth, int number, const QString& name, int start, int flag = 0,
                int sxh = 0)
{
    TDirEntry e;
    e.key = DirKey(std::move(key));
    e.depth = depth;
    e.number = number;
    e.name = name;
    e.startPage = start;
    e.numberingFlag = flag;
    e.SXH = sxh;
    return e;
}

// Turns page `rotated` by 90° and moves page `offset`'s box off 0,0.
void reshapePages(const QString& path, int rotated, int offset)
{
    std::unique_ptr<QPDF> pdf = openPdf(path);
    std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
    pages.at(size_t(rotated - 1)).replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    pages.at(size_t(offset - 1)).replaceKey("/MediaBox", QPDFObjectHandle::parse("[100 200 712 992]"));
    ASSERT_TRUE(writePdf(*pdf, path));
}

// The words pdftotext -bbox places on a page: text and yMax, with the
// page's shown height.
struct Word {
    QString text;
    double xMin, yMax;
};
std::vector<Word> wordsOf(const QString& path, int page, double* height)
{
    const ToolResult r = runTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page),
                                               path, "-"});
    const QString html = QString::fromUtf8(r.out);
    static const QRegularExpression pageRe("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"");
    static const QRegularExpression wordRe(
        "<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    *height = pageRe.match(html).captured(2).toDouble();
    std::vector<Word> words;
    for (auto it = wordRe.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

QString infoEntry(const QString& path, const QString& key)
{
    const QString out = QString::fromUtf8(runTool("pdfinfo", {path}).out);
    for (const QString& line : out.split('\n'))
        if (line.startsWith(key + ":"))
            return line.mid(key.size() + 1).trimmed();
    return QStringLiteral("<absent>");
}

// Rotated text comes out of pdftotext a character at a time, in any order.
bool hasAllCharacters(const QString& text, const QString& chars)
{
    for (const QChar c : chars)
        if (!c.isSpace() && !text.contains(c))
            return false;
    return true;
}

bool hasRadicals(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            return true;
    return false;
}

const QRegularExpression kAnyNumber("-\\s*\\d+\\s*-");

} // namespace

class Finish : public PdfTest {};

TEST_F(Finish, BidOfTwoThousandFivehundredPagesGetsOutlineNumbersWatermarkAndInformation)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("pdfinfo");
    const QString in = make("bid.pdf", 2500, "bid");
    reshapePages(in, 10, 11);
    TDirTree tree;
    tree.insert(entry({0}, 1, 1, "前言", 0));            // depth 1 before any chapter: under "目录"
    tree.insert(entry({1}, 0, 1, "商务", 0));
    tree.insert(entry({1, 1}, 1, 1, "资格", 5));
    tree.insert(entry({1, 1, 1}, 2, 1, "营业执照", 6));
    tree.insert(entry({1, 1, 1, 1}, 3, 1, "副本", 7));   // depth 3: no bookmark
    tree.insert(entry({2}, 0, 2, "技术", 1200));
    tree.insert(entry({2, 1}, 2, 1, "方案", 1300));      // depth 2 right after a chapter: under it
    tree.insert(entry({2, 2}, 1, 2, "标段", 2100, 1, 7));
    const QString out = file("out.pdf");
    QStringList progress;
    FinishingContext ctx;
    ctx.wait = [&](const QString& t) { progress << t; };
    ASSERT_EQ(PDFAddInfo(ctx, in, out, "水印文字", "校验码ABC", 0, 2, &tree), 0) << messages().join('|').toStdString();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(progress.last(), "正在合并PDF文件：2500/2500");

    EXPECT_EQ(runTool("qpdf", {"--check", out}).exitCode, 0);
    EXPECT_EQ(qpdfPages(out), 2500);
    const std::vector<Mark> expected{
        {"封面", 1, 0},           {"目录", 2, 0},           {"（一）前言", 3, 1},
        {"一、商务", 3, 0},       {"（一）资格", 8, 1},     {"1.营业执照", 9, 2},
        {"二、技术", 1203, 0},    {"1.方案", 1303, 1},      {"7.标段", 2103, 1},
    };
    EXPECT_EQ(outlineOf(out), expected);
    EXPECT_EQ(infoEntry(out, "Producer"), "vel.MakePdf");
    // What a page is given opens before its own content and closes that
    // content's state after it, in streams written as they are.
    {
        std::unique_ptr<QPDF> written = openPdf(out);
        QPDFObjectHandle page = written->getAllPages().at(2);
        QPDFObjectHandle contents = page.getKey("/Contents");
        ASSERT_TRUE(contents.isArray());
        ASSERT_GE(contents.getArrayNItems(), 3);
        auto raw = [](QPDFObjectHandle s) {
            EXPECT_FALSE(s.getDict().hasKey("/Filter"));
            const std::shared_ptr<Buffer> data = s.getRawStreamData();
            return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        };
        EXPECT_EQ(raw(contents.getArrayItem(0)), "q\n");
        EXPECT_EQ(raw(contents.getArrayItem(contents.getArrayNItems() - 1)).substr(0, 4), "Q\nq\n");
    }

    // Numbers after the two front pages, from 1; watermark and stamp on every page.
    for (int page : {1, 2})
        EXPECT_FALSE(kAnyNumber.match(pageText(out, page)).hasMatch()) << page;
    EXPECT_TRUE(QRegularExpression("-\\s*1\\s*-").match(pageText(out, 3)).hasMatch()) << pageText(out, 3).toStdString();
    EXPECT_TRUE(pageText(out, 2500).contains(QRegularExpression("-\\s*2498\\s*-")));
    for (int page : {1, 3, 1001, 2500}) {
        const QString text = pageText(out, page);
        EXPECT_TRUE(hasAllCharacters(text, "水印文字校验码ABC")) << page << text.toStdString();
        EXPECT_FALSE(hasRadicals(text));
        EXPECT_TRUE(text.contains(QStringLiteral("bid-p%1").arg(page))) << page;
    }
    // The number sits at the bottom of the page as shown, rotated or offset.
    // pdftotext gives words in the page as shown.
    for (const auto& [page, shownHeight] : {std::pair{9, 792.0}, {10, 612.0}, {11, 792.0}}) {
        double height = 0;
        const std::vector<Word> words = wordsOf(out, page, &height);
        const QString n = QString::number(page - 2);
        auto it = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == n; });
        ASSERT_NE(it, words.end()) << page;
        EXPECT_NEAR(it->yMax, shownHeight - 28.35, 6) << page;
    }

    // Without a tree there is no outline at all.
    const QString bare = file("bare.pdf");
    ASSERT_EQ(PDFAddInfo({}, in, bare, "水印文字", "", 0, 2, nullptr), 0);
    EXPECT_TRUE(outlineOf(bare).empty());
}

TEST_F(Finish, WithoutFrontPagesNoBookmarkPointsAtACoverOrContents)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString in = make("body.pdf", 20, "body");
    TDirTree tree;
    tree.insert(entry({0}, 1, 1, "前言", 0));
    tree.insert(entry({1}, 0, 1, "商务", 0));
    tree.insert(entry({1, 1}, 1, 1, "资格", 5));
    tree.insert(entry({2}, 0, 2, "技术", 10));
    const QString out = file("out.pdf");
    ASSERT_EQ(PDFAddInfo({}, in, out, "", "", 0, 0, &tree), 0) << messages().join('|').toStdString();
    const std::vector<Mark> expected{
        {"（一）前言", 1, 0}, {"一、商务", 1, 0}, {"（一）资格", 6, 1}, {"二、技术", 11, 0}};
    EXPECT_EQ(outlineOf(out), expected);
}

TEST_F(Finish, SlicedFormFinishesTheSameInOnePassWithSliceProgress)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString in = make("bid.pdf", 2100, "bid");
    TDirTree tree;
    tree.insert(entry({1}, 0, 1, "末章", 2050));
    QStringList progress;
    FinishingContext ctx;
    ctx.SplitPdf = true;
    ctx.wait = [&](const QString& t) { progress << t; };
    const QString out = file("out.pdf");
    ASSERT_EQ(PDFAddInfo(ctx, in, out, "水印", "", 10, 1, &tree), 0);
    EXPECT_EQ(progress.last(), "正在合并PDF文件：3/3  -  100/100");
    EXPECT_EQ(finishingSliceProgressText(1001, 2500), "正在合并PDF文件：2/3  -  1/1000");
    const std::vector<Mark> expected{{"封面", 1, 0}, {"目录", 2, 0}, {"一、末章", 2052, 0}};
    EXPECT_EQ(outlineOf(out), expected);
    EXPECT_TRUE(pageText(out, 1001).contains(QRegularExpression("-\\s*1010\\s*-")));
}

TEST_F(Finish, OpenAndEmptyFailuresAreReported)
{
    const QString out = file("out.pdf");
    writeFile(out, "earlier");
    writeFile(file("junk.pdf"), "not a pdf");
    struct Case {
        QString in;
        QString message;
    } cases[] = {{file("missing.pdf"), "不能打开PDF文件！"},
                 {file("junk.pdf"), "不能打开PDF文件！"},
                 {make("empty.pdf", 0), "取PDF文件页码出错，文件为空！"}};
    for (const Case& c : cases) {
        prompter->clear();
        EXPECT_EQ(PDFAddInfo({}, c.in, out, "水印", "", 0, 0, nullptr), 1) << c.in.toStdString();
        EXPECT_EQ(messages(), QStringList{c.message}) << c.in.toStdString();
        EXPECT_EQ(readFile(out), "earlier");
    }
    // A save that fails answers 1 without a message.
    prompter->clear();
    EXPECT_EQ(PDFAddInfo({}, make("one.pdf", 1), file("no/such/folder/out.pdf"), "", "", 0, 0, nullptr), 1);
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(Finish, PageNumbersOnlyWhenSomePagesAreSkippedAndSomeAreLeft)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    const QString in = make("in.pdf", 4, "in");
    struct Case {
        int skip;
        std::vector<QString> numbers;   // per page; empty: none
    } cases[] = {{0, {"", "", "", ""}}, {2, {"", "", "6", "7"}}, {4, {"", "", "", ""}}};
    for (const Case& c : cases) {
        const QString out = file(QStringLiteral("n%1.pdf").arg(c.skip));
        ASSERT_EQ(PdfAddPageNumbers(in, out, 5, c.skip), 0);
        for (int p = 1; p <= 4; ++p) {
            const QRegularExpressionMatch m = QRegularExpression("-\\s*(\\d+)\\s*-").match(pageText(out, p));
            EXPECT_EQ(m.hasMatch() ? m.captured(1) : QString(), c.numbers[size_t(p - 1)]) << c.skip << " page " << p;
        }
        EXPECT_EQ(infoEntry(out, "Producer"), "vel.MakePdf");
    }
}

TEST_F(Finish, WatermarkOpensWithThePasswordAndReportsFailures)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    const QString plain = make("plain.pdf", 2, "w");
    // An owner-password file opens with the empty password too; a user
    // password is needed to make a wrong one fail.
    {
        std::unique_ptr<QPDF> pdf = openPdf(plain);
        ASSERT_TRUE(writePdf(*pdf, file("user.pdf"), [](QPDFWriter& w) {
            w.setR2EncryptionParametersInsecure("user", "owner", true, true, true, true);
        }));
    }
    const QString out = file("out.pdf");
    EXPECT_EQ(PdfAddWatermark(file("user.pdf"), out, "wrong", "目录"), -1);
    EXPECT_EQ(messages(), QStringList{"PDF添加水印失败，不能打开文件！"});
    EXPECT_FALSE(QFile::exists(out));

    ASSERT_EQ(PdfAddWatermark(file("user.pdf"), out, "user", "目录 文用方"), 0);
    const QString text = pageText(out, 2);
    EXPECT_TRUE(hasAllCharacters(text, "目录文用方")) << text.toStdString();
    EXPECT_FALSE(hasRadicals(text));
    EXPECT_FALSE(kAnyNumber.match(text).hasMatch());
    EXPECT_EQ(PdfAddWatermark(plain, file("no/such/out.pdf"), "", "目录"), 1);
}

// The numbers of the added page content read as the library writes its
// own reals, to the digit: halves, negatives, large and tiny values.
TEST(ContentNumber, WritesWhatTheLibraryWrites)
{
    std::vector<double> values{0,       0.0004,  -0.0004, 0.0005,   -0.0005,   0.00051, 1,        -1,
                               10,      100,     1000.5,  0.125,    0.1255,    2.5,     -2.5,     28.346456692913,
                               595.276, 841.89,  -841.89, 1.0005,   1234567.8, 1e12,    -3.14159, 0.999999,
                               419.5,   0.30000000000000004, 9.9995, 71.01, 1e-300, -1e15};
    quint32 x = 11;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1664525u + 1013904223u;
        values.push_back((double(x) - 2147483648.0) / 1000003.0);
    }
    for (const double v : values)
        EXPECT_EQ(contentNumber(v), std::abs(v) < 0.0005 ? std::string("0") : QUtil::double_to_string(v, 3)) << v;
}

TEST(WatermarkSize, SearchStopsAtTwentyFourWhenEvenTwentyFiveIsTooWide)
{
    DrawnPdf d(QSizeF(595, 842));
    EXPECT_EQ(watermarkFontSize("水印", d.device()), 100);
    const QString wide = QString(60, QChar(0x6C34));
    EXPECT_EQ(watermarkFontSize(wide, d.device()), 24);
    // A text that fits somewhere between: the largest size that fits.
    const QString mid = QString(12, QChar(0x6C34));
    const int n = watermarkFontSize(mid, d.device());
    EXPECT_GT(n, 24);
    EXPECT_LT(n, 100);
    auto fits = [&](int size) {
        const double w = QFontMetricsF(songti(size), d.device()).horizontalAdvance(mid);
        return w / 2 * 0.766044443118978 < 200 && w / 2 * 0.642787609686539 < 500;
    };
    EXPECT_TRUE(fits(n));
    EXPECT_FALSE(fits(n + 1));
    // Whatever the text, the size trying every one from 100 down finds.
    const QString texts[] = {QStringLiteral("仅供招标使用"), QStringLiteral("CONFIDENTIAL COPY"),
                             QStringLiteral("投标文件 ABC-2024-0715 第1册"), QString(), QStringLiteral("ijl"),
                             QString(30, QChar(0x6C34)) + QStringLiteral("WWWW")};
    for (const QString& text : texts) {
        int want = 24;
        for (int size = 100; size >= 25; --size) {
            const double w = QFontMetricsF(songti(size), d.device()).horizontalAdvance(text);
            if (w / 2 * 0.766044443118978 < 200 && w / 2 * 0.642787609686539 < 500) {
                want = size;
                break;
            }
        }
        EXPECT_EQ(watermarkFontSize(text, d.device()), want) << text.toStdString();
    }
}

TEST_F(Finish, ManyInputsMergeBeyondTheOpenFileThreshold)
{
    SUITE_REQUIRE_TOOL("qpdf");
    QStringList inputs;
    for (int i = 0; i < 230; ++i)
        inputs << make(QStringLiteral("f%1.pdf").arg(i), 1, QStringLiteral("f%1").arg(i));
    FinishOptions o;
    o.inputs = inputs;
    o.outFile = file("out.pdf");
    o.ownerPassword = "pw";
    ASSERT_EQ(finishPdf(o).status, FinishStatus::Done);
    EXPECT_EQ(runTool("qpdf", {"--check", o.outFile}).exitCode, 0);
    EXPECT_EQ(qpdfPages(o.outFile), 230);
    EXPECT_TRUE(pageText(o.outFile, 230).contains("f229-p1"));
    EXPECT_TRUE(encryptionOf(o.outFile).contains("R = 2"));
}

// The inputs are read ahead of the merge: whatever fails further on, the
// outcome names the first input in order that fails, and the earlier file
// stays.
TEST_F(Finish, TheFirstFailingInputInOrderIsReportedWhileLaterOnesAreReadAhead)
{
    writeFile(file("junk.pdf"), "not a pdf");
    const QString good = make("good.pdf", 2, "good");
    const QString empty = make("empty.pdf", 0);
    const QString junk = file("junk.pdf"), missing = file("missing.pdf");
    struct Case {
        QStringList inputs;
        FinishStatus status;
        QString failed;
    } cases[] = {{{good, junk, good, good, missing, good}, FinishStatus::OpenFailed, junk},
                 {{good, good, empty, junk, good}, FinishStatus::Empty, empty},
                 {{good, good, good, good, good, good, missing}, FinishStatus::OpenFailed, missing}};
    for (const Case& c : cases) {
        FinishOptions o;
        o.inputs = c.inputs;
        o.outFile = file("out.pdf");
        writeFile(o.outFile, "earlier");
        const FinishOutcome r = finishPdf(o);
        EXPECT_EQ(r.status, c.status) << c.failed.toStdString();
        EXPECT_EQ(r.failedInput, c.failed);
        EXPECT_EQ(readFile(o.outFile), "earlier");
    }
}

// Pages bring their resources in three shapes: a direct dictionary each,
// one indirect dictionary shared by all, an indirect one each. Whichever,
// every page keeps its own text and gets the watermark and its number.
TEST_F(Finish, EveryShapeOfPageResourcesKeepsItsTextAndGetsWatermarkAndNumber)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    enum class Shape { DirectEach, SharedIndirect, IndirectEach };
    for (Shape shape : {Shape::DirectEach, Shape::SharedIndirect, Shape::IndirectEach}) {
        const QString tag = QString::number(int(shape));
        const QString in = make("r" + tag + ".pdf", 3, "r" + tag);
        if (shape != Shape::DirectEach) {
            std::unique_ptr<QPDF> pdf = openPdf(in);
            std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
            QPDFObjectHandle shared = pdf->makeIndirectObject(pages[0].getKey("/Resources").shallowCopy());
            for (QPDFObjectHandle& page : pages)
                page.replaceKey("/Resources", shape == Shape::SharedIndirect
                                                  ? shared
                                                  : pdf->makeIndirectObject(page.getKey("/Resources").shallowCopy()));
            ASSERT_TRUE(writePdf(*pdf, in));
        }
        FinishOptions o;
        o.inputs = {in, in};
        o.outFile = file("r" + tag + "-out.pdf");
        o.watermark = "水印";
        o.skipPages = 1;
        ASSERT_EQ(finishPdf(o).status, FinishStatus::Done) << tag.toStdString();
        EXPECT_EQ(runTool("qpdf", {"--check", o.outFile}).exitCode, 0) << tag.toStdString();
        for (int page = 1; page <= 6; ++page) {
            const QString text = pageText(o.outFile, page);
            EXPECT_TRUE(text.contains(QStringLiteral("r%1-p%2").arg(tag).arg((page - 1) % 3 + 1))) << tag.toStdString() << page;
            EXPECT_TRUE(hasAllCharacters(text, "水印")) << tag.toStdString() << page;
            const QRegularExpressionMatch m = QRegularExpression("-\\s*(\\d+)\\s*-").match(text);
            EXPECT_EQ(m.hasMatch() ? m.captured(1) : QString(), page == 1 ? QString() : QString::number(page - 1))
                << tag.toStdString() << page;
        }
    }
}

namespace {

QPDFObjectHandle imageStream(QPDF& pdf, const QByteArray& data, const char* filter, const char* dict)
{
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf);
    s.replaceStreamData(data.toStdString(), filter ? QPDFObjectHandle::parse(filter) : QPDFObjectHandle::newNull(),
                        QPDFObjectHandle::newNull());
    for (const auto& [key, value] : QPDFObjectHandle::parse(dict).getDictAsMap())
        s.getDict().replaceKey(key, value);
    s.setFilterOnWrite(false);   // kept as made
    return s;
}

QByteArray noise(int bytes, quint32 seed)
{
    QByteArray b(bytes, Qt::Uninitialized);
    quint32 x = seed;
    for (char& c : b) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return b;
}

// An input with large streams of the kinds a bid's parts bring: a JPEG
// scan on two pages, a Flate image with a predictor, a page's metadata, an
// image whose filter is an array and one with none; with wrongLength, one
// more whose /Length is short (the library finds its end when it reads it).
void makeLargeStreamsPdf(const QString& path, bool wrongLength)
{
    makeTextPdf(path, 3, "large");
    std::unique_ptr<QPDF> pdf = openPdf(path);
    std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
    QImage scan(500, 400, QImage::Format_RGB32);
    const QByteArray pixels = noise(int(scan.sizeInBytes()), 3);
    std::memcpy(scan.bits(), pixels.constData(), size_t(pixels.size()));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(scan.save(&buffer, "JPG", 95));
    ASSERT_GT(jpeg.size(), 64 * 1024);
    QByteArray rows;
    for (int y = 0; y < 300; ++y)
        rows += '\0' + noise(300, quint32(y));
    const char* gray = "<< /Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8 >>";
    std::vector<std::pair<std::string, QPDFObjectHandle>> images{
        {"/Scan", imageStream(*pdf, jpeg, "/DCTDecode",
                              "<< /Type /XObject /Subtype /Image /Width 500 /Height 400 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 >>")},
        {"/Predicted", imageStream(*pdf, qCompress(rows).mid(4), "/FlateDecode", gray)},
        {"/Listed", imageStream(*pdf, qCompress(noise(90000, 5)).mid(4), "[/FlateDecode]", gray)},
        {"/Bare", imageStream(*pdf, noise(90000, 6), nullptr, gray)}};
    images[1].second.getDict().replaceKey(
        "/DecodeParms", QPDFObjectHandle::parse("<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 300 >>"));
    if (wrongLength) {
        images.push_back({"/Short", imageStream(*pdf, qCompress(noise(90000, 7)).mid(4), "/FlateDecode", gray)});
        images.back().second.getDict().replaceKey("/Marked", QPDFObjectHandle::newName("/Short"));
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        QPDFPageObjectHelper page(pages[p]);
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        std::string draw;
        for (size_t i = 0; i < images.size(); ++i) {
            if (i == 0 ? p == 2 : p != 2)   // the scan on pages 1 and 2, the rest on page 3
                continue;
            xobjects.replaceKey(images[i].first, images[i].second);
            draw += "q 100 0 0 100 " + std::to_string(50 + 110 * i) + " 50 cm " + images[i].first + " Do Q\n";
        }
        pages[p].getKey("/Resources").replaceKey("/XObject", xobjects);
        page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), draw), false);
    }
    pages[2].replaceKey("/Metadata",
                        imageStream(*pdf, qCompress("<x:xmpmeta>" + noise(80000, 8).toBase64() + "</x:xmpmeta>").mid(4),
                                    "/FlateDecode", "<< /Type /Metadata /Subtype /XML >>"));
    ASSERT_TRUE(writePdf(*pdf, path));
    if (wrongLength) {
        QByteArray bytes = readFile(path);
        const qsizetype marked = bytes.indexOf("/Marked /Short");
        const qsizetype length = bytes.indexOf("/Length ", marked) + 8;
        ASSERT_GT(marked, 0);
        const qsizetype end = bytes.indexOf(' ', length);
        const QByteArray shorter = QByteArray::number(bytes.mid(length, end - length).toLongLong() - 7);
        ASSERT_EQ(shorter.size(), end - length);
        bytes.replace(length, end - length, shorter);
        ASSERT_TRUE(writeFile(path, bytes));
    }
}

// The input of makeLargeStreamsPdf written again, its streams as they
// were, with one more large image that no page shows kept in the file.
void addOrphanedImage(const QString& from, const QString& to)
{
    std::unique_ptr<QPDF> pdf = openPdf(from);
    imageStream(*pdf, qCompress(noise(90000, 9)).mid(4), "/FlateDecode",
                "<< /Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 >>");
    ASSERT_TRUE(writePdf(*pdf, to, [](QPDFWriter& w) {
        w.setCompressStreams(false);
        w.setDecodeLevel(qpdf_dl_none);
        w.setPreserveUnreferencedObjects(true);
    }));
}

} // namespace

// Scans and other large streams go into the file beside the library's
// writer, on threads or, on one core, one after the other; either way the
// file is byte for byte the writer's own, protected or not. A large stream
// in an input that no page shows is not written. Where an input does not
// read as it said (a /Length short of its data), the writer writes it all,
// and the file is again the same. An encrypted input's streams come
// through its decryption, the others as they lie in their files.
TEST_F(Finish, LargeStreamsGoInByteForByteAsTheWriterAloneWritesThem)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString text = make("text.pdf", 4, "text");
    const QString large = file("large.pdf");
    makeLargeStreamsPdf(large, false);
    const QString shortLength = file("short.pdf");
    makeLargeStreamsPdf(shortLength, true);
    const QString orphan = file("orphan.pdf");
    addOrphanedImage(large, orphan);
    // Opened without a password, its data read through its decryption
    // (RC4: as long as it is encrypted).
    const QString encrypted = file("encrypted.pdf");
    ASSERT_EQ(runTool("qpdf", {"--allow-weak-crypto", "--encrypt", "", "input-owner", "128", "--use-aes=n", "--", large,
                               encrypted}).exitCode,
              0);
    struct Case {
        QStringList inputs;
        int placed;   // large streams put in place
    } cases[] = {{{text, large, text, large}, 2 * 2},   // the scan and the predicted image of each
                 {{orphan, text}, 2},
                 // as qpdf wrote it again, four of its images qualify
                 {{encrypted, large}, 4 + 2},
                 {{large, shortLength}, 0}};
    for (const Case& c : cases)
        for (const QString password : {"", "owner-pw"})
            for (const bool oneCore : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 inputs, password \"%2\", %3")
                                 .arg(c.inputs.size()).arg(password).arg(oneCore ? "one core" : "all cores")
                                 .toStdString());
                FinishOptions o;
                o.inputs = c.inputs;
                o.watermark = "水印";
                o.stamp = "JYM-1";
                o.skipPages = 1;
                o.outline = std::vector<OutlineNode>{{"第一部分", 2, false, {}}};
                o.ownerPassword = password;
                o.fixedId = true;
                o.outFile = file("placed.pdf");
                FinishOutcome placed;
                suite::test::onCpus(oneCore ? 1 : suite::test::kAllCpus, [&] { placed = finishPdf(o); });
                ASSERT_EQ(placed.status, FinishStatus::Done) << placed.detail.toStdString();
                EXPECT_EQ(placed.placedStreams, c.placed);
                FinishOptions alone = o;
                alone.writerAlone = true;
                alone.outFile = file("alone.pdf");
                const FinishOutcome written = finishPdf(alone);
                ASSERT_EQ(written.status, FinishStatus::Done);
                EXPECT_EQ(written.placedStreams, 0);
                EXPECT_TRUE(readFile(o.outFile) == readFile(alone.outFile));
                EXPECT_EQ(runTool("qpdf", {"--check", o.outFile}).exitCode, 0);
            }
}
