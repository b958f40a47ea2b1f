// Driver of bench/bench_exchange.
//   exchange-walk-run make <file> <bill items>   writes a bid-section file
//   exchange-walk-run walk <file>                loads it and walks it in the
//                                                import's reading order, taking
//                                                every attribute's text
#include "cost/model/ExchangeWalk.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace cost::exchange;

namespace {

// Writes the file piece by piece through a buffer, so memory does not grow with the number of
// items. Each bill item brings two sub-items and three content entries, so 1000 items make 6000
// elements besides the divisions.
int make(const QString& path, int items)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    QByteArray b;
    b.reserve(1 << 22);
    const auto flush = [&] { f.write(b); b.clear(); };
    b += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<标段 标准版本号=\"2.2\" 标准名称=\"标准\" 项目编号=\"B1\" 项目名称=\"基准\" 建设单位=\"单位\" "
         "文件类型=\"2\" 计税模式=\"1\">\n"
         "<投标信息 投标人=\"远山建设\" 投标总价=\"1200.5\" 工期=\"180\" 担保类型=\"1\" 编制日期=\"2023-07-15\"/>\n"
         "<单项工程 单项工程名称=\"教学楼\" 金额=\"900\">\n<单位工程 单位工程编号=\"01\" 单位工程名称=\"土建\" 专业=\"1\">\n"
         "<分部分项>\n";
    const int perDivision = 1000;
    for (int i = 0; i < items; ++i) {
        // A new division starts at every 1000th item and first closes the one before, except at
        // item 0, where none is open. 2500 items give three divisions of 1000, 1000 and 500.
        if (i % perDivision == 0) {
            if (i) b += "</分部>\n";
            b += "<分部 序号=\"" + QByteArray::number(i / perDivision + 1) + "\" 名称=\"分部\">\n";
        }
        // The running number ends the item's code, so codes differ: item 7 gets 01010107.
        const QByteArray n = QByteArray::number(i);
        b += "<清单 清单编码=\"0101010" + n + "\" 名称=\"挖一般土方\" 项目特征=\"三类土，深度2m内\" 单位=\"m3\" "
             "数量=\"12.500\" 单价=\"25.3\" 合价=\"316.25\" 人工费单价=\"10.1\" 材料费单价=\"1.2\" "
             "机械费单价=\"8.3\" 管理费单价=\"2.4\" 利润单价=\"2.1\" 风险费单价=\"1\" 主材费单价=\"0\" "
             "设备单价=\"0\" 材料暂估价=\"0\">\n";
        for (int k = 1; k <= 2; ++k)
            b += "<定额子目 定额编码=\"A1-" + QByteArray::number(k) + "\" 名称=\"人工挖土\" 单位=\"100m3\" "
                 "数量=\"0.125\" 含量=\"0.01\" 单价=\"2530\" 合价=\"316.25\" 人工费单价=\"1010\" "
                 "人工费合价=\"126.25\" 材料费单价=\"120\" 材料费合价=\"15\" 机械费单价=\"830\" "
                 "机械费合价=\"103.75\" 管理费单价=\"240\" 管理费合价=\"30\" 利润单价=\"210\" "
                 "利润合价=\"26.25\" 风险费单价=\"100\" 风险费合价=\"12.5\" 主材费单价=\"0\" "
                 "设备费单价=\"0\" 材料暂估价=\"0\"/>\n";
        for (int k = 1; k <= 3; ++k)
            b += "<人材机含量 编号=\"R00" + QByteArray::number(k) + "\" 含量=\"0.2" + QByteArray::number(k) + "\"/>\n";
        b += "</清单>\n";
        // Checked only after a whole item, so the buffer may pass 2 MiB by up to one item.
        if (b.size() > (1 << 21)) flush();
    }
    // With no items no division was opened, so there is none to close.
    if (items) b += "</分部>\n";
    b += "</分部分项>\n</单位工程>\n</单项工程>\n</标段>\n";
    flush();
    return f.error() == QFile::NoError ? 0 : 1;
}

int walk(const QString& path)
{
    try {
        const auto root = xs::Load标段(path);
        qint64 steps = 0, characters = 0;
        walkSection(root, [&](const ReadStep& s) {
            // Steps without an element are counted too, but have no attributes to read.
            ++steps;
            if (!s.element) return;
            for (pugi::xml_attribute a : s.element->dom().attributes())
                characters += QString::fromUtf8(a.value()).size();
        });
        std::printf("%lld steps, %lld characters\n", steps, characters);
    } catch (const xmlbind::XmlError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // A count that is not a number becomes 0 and gives a file without bill items.
    if (a.size() == 4 && a[1] == "make") return make(a[2], a[3].toInt());
    if (a.size() == 3 && a[1] == "walk") return walk(a[2]);
    std::fprintf(stderr, "usage: exchange-walk-run make <file> <bill items> | walk <file>\n");
    return 2;
}
