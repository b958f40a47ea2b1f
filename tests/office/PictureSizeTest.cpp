#include "docgen/office/OfficeConvert.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QImageReader>

using namespace docgen::office;

TEST(PictureSize, LargePicturesFitInto1536AndSmallOnesKeepTheirSize)
{
    struct Case { QSize in, out; };
    const Case cases[] = {
        {{4000, 3000}, {1536, 1153}}, {{3000, 1000}, {1536, 513}}, {{3264, 2448}, {1536, 1152}},
        {{1000, 3000}, {513, 1536}},  {{2000, 2000}, {2000, 2000}}, {{2001, 10}, {1536, 8}},
        {{10, 2001}, {8, 1536}},      {{640, 480}, {640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegPictureSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(PictureSize, AnswersWrittenFailedOrNoPicture)
{
    suite::test::ScratchDir dir;
    QImage big(2400, 1200, QImage::Format_ARGB32);
    big.fill(QColor(200, 30, 30, 128));
    const QString out = dir.file(QStringLiteral("p.jpg"));
    ASSERT_EQ(PictureToJpeg(big, out), 0);
    QImageReader reader(out);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1536, 769));
    EXPECT_EQ(PictureToJpeg(QImage(), dir.file(QStringLiteral("none.jpg"))), 2);
    EXPECT_EQ(PictureToJpeg(big, dir.file(QStringLiteral("no/such/folder/p.jpg"))), 1);
}
