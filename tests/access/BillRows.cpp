/*
 * Generates repeatable bill rows for three tables from a row index alone, so a test can write rows
 * and later recompute the expected values without storing them. The column lists and the row
 * functions must agree in order and length, since values are matched to columns by position.
 * insertItems writes a run of item rows through one prepared insert.
 */
#include "tests/access/BillRows.h"

#include "platform/access/AccessFileWriter.h"

namespace billrows {

namespace {

// A number with at most five decimals, as the export writes a bill's.
double fiveDecimals(long long seed)
{
    return double(seed % 100000000) / 100000.0;
}

} // namespace

QStringList itemColumns()
{
    return QStringLiteral("ZMID ZYID XH SJLB XMBM DEBH XMMC JLDW GCSL JSGZ QDZHDJ DEZHDJ HJ QDRGF QDCLF QDJXF QDGLF "
                          "QDLR DERGF DECLF DEJXF DEGLF DELR RGC CLC JXC ZHGR WJJC SBF HSS BZ XMTZ ZGJ")
        .split(QLatin1Char(' '));
}

QStringList contentColumns()
{
    return QStringLiteral("HLID ZMID XH CJBH CJMC GG DW HL YSJ SCJ CJLB PBLB SPLB BZ ZGBJ").split(QLatin1Char(' '));
}

QStringList detailColumns()
{
    return QStringLiteral("ID HLID XH CJBH CJMC GG DW HL YSJ SCJ CJLB").split(QLatin1Char(' '));
}

// The index starts at 0 and the row's number n at 1. ZYID groups 5000 rows: index 4999 gives 1 and
// index 5000 gives 2.
QList<AccessValue> item(int i)
{
    const long long n = i + 1;
    QList<AccessValue> row{n,
                           qint64(1 + i / 5000),
                           QString::number(n),
                           2,
                           QStringLiteral("0105020%05d").arg(i % 100000),
                           QStringLiteral("A4-%1").arg(i % 977),
                           QStringLiteral("现浇混凝土矩形柱 C%1 第%2项").arg(20 + i % 4 * 5).arg(n),
                           QStringLiteral("m3"),
                           fiveDecimals(n * 7919),
                           QStringLiteral("按设计图示尺寸以体积计算")};
    // Fills the 19 number columns from QDZHDJ to SBF, each with its own factor. For index 0, the
    // first is 314187 / 100000 = 3.14187.
    for (int k = 0; k < 19; ++k)
        row << fiveDecimals(n * (k + 3) * 104729 + k);
    // The last four columns mix an empty text, a remark in every third row, a text with line
    // breaks, and a number in every tenth row.
    row << QString()
        << (i % 3 == 0 ? AccessValue(QStringLiteral("备注%1").arg(n)) : AccessValue())
        << QStringLiteral("1.混凝土种类：商品混凝土\r\n2.混凝土强度等级：C%1\r\n3.部位：第%2层柱，截面周长1.8m以内")
               .arg(20 + i % 4 * 5)
               .arg(1 + i % 30)
        << (i % 10 == 0 ? AccessValue(fiveDecimals(n * 31)) : AccessValue());
    return row;
}

// HLID and ZMID both equal n, so content(i) belongs to item(i). HL runs from 1.015 to 1.02499.
QList<AccessValue> content(int i)
{
    const long long n = i + 1;
    return {n,
            n,
            1,
            QStringLiteral("8021%04d").arg(i % 10000),
            QStringLiteral("商品混凝土 C30"),
            QStringLiteral("碎石 20mm"),
            QStringLiteral("m3"),
            fiveDecimals(101500 + i % 1000),
            fiveDecimals(45000000 + i % 7),
            fiveDecimals(46812345 + n),
            2,
            QString(),
            i % 2 == 0,
            AccessValue(),
            false};
}

// HLID equals n, which ties detail(i) to content(i).
QList<AccessValue> detail(int i)
{
    const long long n = i + 1;
    return {n,
            n,
            1,
            QStringLiteral("0401%04d").arg(i % 10000),
            QStringLiteral("水泥 P.O42.5"),
            QStringLiteral("散装"),
            QStringLiteral("t"),
            fiveDecimals(32100 + i % 500),
            fiveDecimals(38000000),
            fiveDecimals(41234567 + n),
            1};
}

// Writes the indexes from up to from + count - 1, so a later batch should start at from + count to
// keep ZMID unique. Stops at the first refused row; opening and finishing the file are left to the
// caller.
bool insertItems(platform::access::AccessFileWriter& w, int from, int count)
{
    const int ins = w.prepareInsert(QStringLiteral("FBFXQD"), itemColumns());
    for (int i = from; i < from + count; ++i)
        if (!w.insertRow(ins, item(i)))
            return false;
    return true;
}

} // namespace billrows
