// Driver of bench/bench_interface (the file made is laid out as the indented
// form writes it, so a save's canonical form equals the source's):
//   interface-run make <file> [items] [norms-per-item]  writes a unit-work file
//   interface-run walk <file>    loads it and walks the bill table's position codes
//   interface-run save <in> <out> loads it and writes it in the indented form

#include "cost/model/InterfaceFile.h"
#include "cost/model/UnitWorkRules.h"

#include <QByteArray>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Builds the XML as text in a buffer and writes it out in portions, so memory use does not grow
// with the number of items. Indentation and attribute order are part of the output, because a save
// is compared with this layout.
int make(const QString& file, int items, int normsPerItem)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    QByteArray out;
    out.reserve(1 << 20);
    // Captures the buffer and the file by reference, so each call writes what has gathered and
    // empties the buffer for the next portion.
    auto flush = [&] { f.write(out); out.clear(); };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UnitWorks>\n  <Summary>\n"
           "    <SummaryItem OrdCode=\"1\" CalcVariable=\"A\" Name=\"分部分项工程费\" KindCode=\"100201\" Rate=\"100\" Total=\"1\"/>\n"
           "  </Summary>\n  <BillTable>\n";
    const int perDivision = 180;
    for (int i = 0; i < items; ++i) {
        // Opens a division at items 0, 180, 360 and so on, closing the previous one first except
        // at item 0, where none is open yet. Item 360 starts division 3.
        if (i % perDivision == 0) {
            if (i) out += "    </DivisionalWorks>\n";
            out += "    <DivisionalWorks Code=\"" + QByteArray::number(i / perDivision + 1)
                   + "\" Name=\"分部工程\" Attr=\"\" Unit=\"\" Quantity=\"0\" Total=\"0\" Remark=\"\">\n";
        }
        const QByteArray n = QByteArray::number(i);
        // The totals are fixed text that agrees with quantity times price: 12.5 × 45.67 = 570.875,
        // written 570.88. A norm's 1.25 × 12.3 = 15.375 is written 15.38. Change the three numbers
        // together.
        out += "      <ListProjects Code=\"0101010" + n + "\" Name=\"清单项目名称" + n
               + "\" Attr=\"三类土\" Unit=\"m3\" Quantity=\"12.5\" Price=\"45.67\" "
                 "Total=\"570.88\">\n"
                 "        <PriceCost Labor=\"10.5\" Material=\"20.1\" Machine=\"3.2\" Overhead=\"1.1\" Profit=\"0.9\" LaborQuantity=\"0.12\"/>\n";
        // Norm codes start again at 1-1 under every item, and resource ids at R0, so both repeat
        // throughout the file.
        for (int k = 0; k < normsPerItem; ++k)
            out += "        <Norm Code=\"1-" + QByteArray::number(k + 1) + "\" Name=\"定额子目\" Quantity=\"1.25\" "
                   "Price=\"12.3\" Total=\"15.38\">\n"
                   "          <PriceCost Labor=\"3.5\" Material=\"6.7\" Machine=\"1.1\" Profit=\"0.3\"/>\n"
                   "          <ResElements>\n"
                   "            <ResElementItem ResID=\"R" + QByteArray::number(k) + "\" Quantity=\"0.5\" QtType=\"0\"/>\n"
                   "          </ResElements>\n"
                   "        </Norm>\n";
        out += "      </ListProjects>\n";
        // Checked only after a whole item, so the buffer passes one megabyte by at most one item's
        // text.
        if (out.size() > (1 << 20))
            flush();
    }
    // The loop closes a division only when the next one starts, so the last is still open here.
    // With zero items none was opened, and a closing tag would break the XML.
    if (items) out += "    </DivisionalWorks>\n";
    out += "  </BillTable>\n</UnitWorks>\n";
    flush();
    return f.error() == QFileDevice::NoError ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Empty when no argument is given, which matches no mode and falls through to the usage text.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        // The defaults give 18,000 items in 100 divisions with 54,000 norms, 72,100 rows in all.
        // atoi turns text that is no number into 0.
        if (mode == QLatin1String("make") && argc >= 3)
            return make(QString::fromLocal8Bit(argv[2]), argc > 3 ? atoi(argv[3]) : 18000, argc > 4 ? atoi(argv[4]) : 3);
        if (mode == QLatin1String("walk") && argc == 3) {
            const auto unit = cost::UnitWork::LoadUnitWorks(QString::fromLocal8Bit(argv[2]));
            long nodes = 0;
            long chars = 0;
            // Adding up the lengths makes the walk use every code it is handed, and gives a second
            // figure to compare between runs besides the number of positions.
            auto count = [&](const QString& code) { ++nodes; chars += code.size(); };
            cost::unitwork::walkBillTable(unit->BillTable(), {
                [&](const cost::UnitWork::IXMLDivisionalWorks&, const QString& c) { count(c); },
                [&](const cost::UnitWork::IXMLListProjects&, const QString& c) { count(c); },
                [&](const cost::UnitWork::IXMLNorm&, const QString& c) { count(c); return true; }});
            std::printf("%ld positions, %ld code characters\n", nodes, chars);
            return 0;
        }
        if (mode == QLatin1String("save") && argc == 4) {
            const auto unit = cost::UnitWork::LoadUnitWorks(QString::fromLocal8Bit(argv[2]));
            QString error;
            // A failed save is reported through the return value and the error text, while XML
            // errors raised as exceptions, such as those from loading, reach the handler below.
            // Both end in exit code 1.
            if (!cost::interfacefile::saveInterfaceDocument(unit, QString::fromLocal8Bit(argv[3]), &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            return 0;
        }
    } catch (const xmlbind::XmlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: interface-run make <file> [items] [norms] | walk <file> | save <in> <out>\n");
    return 2;
}
