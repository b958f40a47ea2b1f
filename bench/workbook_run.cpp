// A bill workbook read and recognised as the import does, for the tests'
// comparisons and the workbook benchmark.
//
//   workbook-run read <workbook> [--kinds K,K,...] [--map sheetmap.xml] [--out sheetmap.xml] [--quiet]
//                     [--office | --working-copy] [--timings]
//       Reads the workbook as the programs read a workbook's values
//       (TWorkbookOffice::loadWorkbook: the bill form's import listing the
//       sheets, the check's template, the priced-bill workbook checks and
//       the Excel import take it; an .xlsx or an Excel 97-2003 .xls by our
//       readers, what they do not take from the office), or with --office
//       from one office started for it (its values in one request, or with
//       --working-copy through a converted .xlsx read by our reader, the road
//       the bill form still takes for its editable working copy). Then it
//       makes one Sheet record per worksheet with the kinds given (QDType;
//       by --kinds or the map's records, "3" otherwise), fills each cell
//       table and recognises the bill kinds as the import does, writes
//       the sheet map to --out, and prints every used cell's stored value
//       as CSV: sheet,row,column,text (row and column 1-based). --timings
//       prints each step's milliseconds on stderr.
//   workbook-run edit <source.xlsx> <target.xlsx> SHEET!REF=VALUE...
//       Sets cells as the form's editor does (a text in a text-formatted
//       cell, else a finite number when VALUE reads as one, else a text) and
//       saves them with the cell writer; 1 with the reason on stderr when it
//       fails.
//   workbook-run make <out.xlsx> <rows>
//       Writes a generated bill workbook: a bill-items sheet of <rows> item
//       rows by 12 columns under a two-row header, a materials sheet and a
//       measures sheet.
//   workbook-run make-cell <out.xlsx> <REF>
//       Writes a small bill workbook: a bill-items sheet with its header row,
//       one item row and one more text cell at REF (XFD1048576 is the
//       format's last cell), so its used area reaches REF.
//   workbook-run open <workbook.xlsx> [--map sheetmap.xml]
//       Opens the workbook in the bill workbook form offscreen as the host
//       does (read, the sheet view's model, the side grids from the map)
//       and paints it once; prints the sheets and the first sheet's rows.
//   workbook-run check <workbook> --map sheetmap.xml --template <template> --template-map sheetmap.xml
//                      --out-dir DIR [--quiet]
//       Runs the form's check (empty-cell rules and totals on) against the
//       template and then its export: the workbook and its map saved as
//       DIR/bill.xlsx and DIR/bill.xml, the bill's text as DIR/gclqd.xml.
//       Prints the result and the findings; 1 when the export failed.

#include "boq/workbook/BillExport.h"
#include "boq/workbook/SheetRecognition.h"
#include "boq/workbook/WorkbookCheck.h"
#include "boq/workbook/WorkbookOffice.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsReader.h"
#include "common/workbook/XlsxCellWriter.h"
#include "common/workbook/XlsxReader.h"
#include "docgen/office/OfficeInstance.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "model/XmlFile.h"
#include "model/sheets/SheetCaptionLists.h"
#include "model/sheets/SheetInfo.h"
#include "tests/support/WorkbookBuilder.h"

#include "boq/forms/FormGCLQD.h"
#include "boq/forms/SheetView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: workbook-run read <workbook> [--kinds K,K,...] [--map sheetmap.xml] [--out sheetmap.xml] [--quiet]\n"
               "                         [--office | --working-copy] [--timings]\n"
               "       workbook-run edit <source.xlsx> <target.xlsx> SHEET!REF=VALUE...\n"
               "       workbook-run make <out.xlsx> <rows>\n"
               "       workbook-run make-cell <out.xlsx> <REF>\n"
               "       workbook-run open <workbook.xlsx> [--map sheetmap.xml]\n"
               "       workbook-run check <workbook> --map sheetmap.xml --template <template> --template-map sheetmap.xml\n"
               "                          --out-dir DIR [--quiet]\n",
               stderr);
    return 2;
}

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int make(const QString& out, int rows)
{
    using suite::test::Cv;
    suite::test::WorkbookBuilder book;
    auto& items = book.sheet(QStringLiteral("分部分项工程量清单"));
    items.rows({{"工程名称：生成的投标工程"},
                {"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价", "暂估价",
                 "人工费", "机械费", "备注"}});
    std::vector<std::vector<Cv>> body;
    body.reserve(size_t(rows));
    for (int i = 1; i <= rows; ++i) {
        const double quantity = 10 + i % 97 * 1.25;
        const double price = 100 + i % 13 * 7.5;
        body.push_back({i, QStringLiteral("0101%1").arg(i, 8, 10, QLatin1Char('0')),
                        QStringLiteral("清单项目%1").arg(i), QStringLiteral("1.部位：第%1层\n2.做法：按图施工").arg(i % 30 + 1),
                        "m3", quantity, price, Cv::formula(QStringLiteral("F%1*G%1").arg(i + 2), quantity * price), Cv(),
                        price * 0.3, price * 0.1, QStringLiteral("备注%1").arg(i % 7)});
    }
    items.rows(body, 3);
    book.sheet(QStringLiteral("主要材料"))
        .rows({{"序号", "材料名称", "编码", "规格、型号及特殊要求", "单位", "数量", "单价"},
               {1, "钢筋", "C0001", "HRB400", "t", 12.5, 4200},
               {2, "水泥", "C0002", "P.O 42.5", "t", 80, 450}});
    book.sheet(QStringLiteral("措施项目"))
        .rows({{"序号", "项目名称", "计算基础", "费率（%）", "金额（元）"},
               {1, "安全文明施工费", "分部分项人工费", 3.5, 12000},
               {2, "夜间施工增加费", "分部分项人工费", 0.5, 1700}});
    return book.write(out) ? 0 : 1;
}

int makeCell(const QString& out, const QString& ref)
{
    int row = 0, column = 0;
    if (!workbook::parseCellReference(ref, &row, &column))
        return usage();
    suite::test::WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项工程量清单"))
        .rows({{"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"},
               {1, "010101001001", "平整场地", "三类土", "m2", 100, 12.5, 1250}})
        .cell(ref, "末格");
    return book.write(out) ? 0 : 1;
}

int edit(const QStringList& args)
{
    workbook::Workbook book = workbook::XlsxReader::load(args.at(0));
    for (const QString& set : args.mid(2)) {
        const qsizetype bang = set.indexOf(u'!'), eq = set.indexOf(u'=');
        int row = 0, column = 0;
        workbook::Sheet* sheet = nullptr;
        for (workbook::Sheet& s : book.sheets)
            if (bang > 0 && s.name == set.left(bang))
                sheet = &s;
        if (!sheet || eq < bang || !workbook::parseCellReference(set.mid(bang + 1, eq - bang - 1), &row, &column))
            return usage();
        workbook::enterCellText(book, *sheet, row, column, set.mid(eq + 1));
    }
    QString error;
    if (!workbook::XlsxCellWriter::save(book, args.at(0), args.at(1), &error)) {
        std::fprintf(stderr, "workbook-run: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// The file itself when it is an .xlsx package, else a working copy made
// by one office started for it; "" when the file cannot be read.
QString readableCopy(const QString& file, const QTemporaryDir& scratch)
{
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "workbook-run: cannot read %s\n", qPrintable(file));
        return {};
    }
    if (probe.peek(4) == QByteArray("PK\x03\x04", 4))
        return file;
    docgen::office::OfficeInstance office;
    docgen::office::OfficeWorkbookBridge bridge(office);
    const QString readable = scratch.filePath(QStringLiteral("working.xlsx"));
    bridge.toWorkingXlsx(file, readable);
    office.end();
    return readable;
}

int check(const QStringList& args)
{
    QString file = args.value(0), mapFile, templateFile, templateMap, outDir;
    bool quiet = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--map") mapFile = args.value(++i);
        else if (args.at(i) == u"--template") templateFile = args.value(++i);
        else if (args.at(i) == u"--template-map") templateMap = args.value(++i);
        else if (args.at(i) == u"--out-dir") outDir = args.value(++i);
        else if (args.at(i) == u"--quiet") quiet = true;
        else return usage();
    }
    if (mapFile.isEmpty() || outDir.isEmpty())
        return usage();
    QTemporaryDir scratch;
    boq::workbook::TShownWorkbook shown;
    shown.package = readableCopy(file, scratch);
    if (shown.package.isEmpty())
        return 1;
    shown.book = workbook::XlsxReader::load(shown.package);

    model::sheets::SheetChecker checker;
    checker.InitSheetCaptionLists();
    checker.checkerCreated();
    checker.SheetInfo = model::SheetInfo::LoadSheetInfo(mapFile);
    checker.refreshSheetFileEntry();
    checker.SheetCount = shown.book.worksheetCount();
    boq::workbook::TGCLQDProperties props;
    props.FqdJYBZ = 1;
    props.FmbXlsFile = templateFile;
    props.FmbXmlFile = templateMap;
    props.qdUpFileName = QDir(outDir).filePath(QStringLiteral("bill.xlsx"));
    props.qdSheetInfoFile = QDir(outDir).filePath(QStringLiteral("bill.xml"));
    boq::workbook::TTemplateTables templates;
    boq::workbook::TGCLQDJYJGTables results;
    boq::workbook::TWorkbookOffice office;
    boq::workbook::TGCLQDContext form{checker, shown, props, templates, results, office};

    const bool passed = boq::workbook::checkBidData(form);
    boq::workbook::qdUpLocalFile(form);

    QFile out;
    (void)out.open(stdout, QIODevice::WriteOnly);
    QTextStream text(&out);
    text.setEncoding(QStringConverter::Utf8);
    text << "check " << (passed ? "passed" : "failed") << ", " << results.sjjyMemTable.size() << " findings\n";
    if (!quiet)
        for (const auto& f : results.sjjyMemTable)
            text << f.TSLX << ',' << csvField(f.SheetNa) << ',' << csvField(f.NR) << ',' << csvField(f.SM) << '\n';
    if (props.qdGCLQDXML.isEmpty()) {
        text << "export failed: " << props.LastMsg << '\n';
        return 1;
    }
    QFile bill(QDir(outDir).filePath(QStringLiteral("gclqd.xml")));
    if (!bill.open(QIODevice::WriteOnly) || bill.write(props.qdGCLQDXML.toUtf8()) < 0)
        return 1;
    text << "exported " << props.qdUpFileName << '\n';
    return 0;
}

// The workbook read by the programs' own values road (a package or an
// Excel 97-2003 workbook by our readers, anything else from one office
// started for it); --office takes the office's values, --working-copy its
// converted .xlsx, for any file. With timings, each step's milliseconds on
// stderr.
workbook::Workbook readBook(const QString& file, bool workingCopy, bool viaOffice, bool timings)
{
    QElapsedTimer clock;
    clock.start();
    auto step = [&](const char* what) {
        if (timings)
            std::fprintf(stderr, "step %-14s %6lld ms\n", what, clock.restart());
    };
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly))
        throw workbook::WorkbookLoadError(file, QFileInfo(file).fileName(), probe.errorString());
    docgen::office::OfficeInstance office;
    docgen::office::OfficeWorkbookBridge bridge(office);
    if (!viaOffice && !workingCopy) {
        boq::workbook::TWorkbookOffice roads;
        roads.setBridge(&bridge);
        workbook::Workbook book = roads.loadWorkbook(file);
        step("read");
        office.end();   // started only when our readers did not take the file
        return book;
    }
    QString error;
    if (!office.start(&error))
        throw docgen::office::OfficeError(error.toStdString());
    step("office start");
    workbook::Workbook book;
    if (workingCopy) {
        QTemporaryDir scratch;
        const QString readable = scratch.filePath(QStringLiteral("working.xlsx"));
        bridge.toWorkingXlsx(file, readable);
        step("convert");
        book = workbook::XlsxReader::load(readable);
        step("read");
    } else {
        book = bridge.readWorkbook(file);
        const auto s = bridge.lastRead();
        if (timings)
            std::fprintf(stderr, "step %-14s %6lld ms\nstep %-14s %6lld ms\nstep %-14s %6lld ms\nstep %-14s %6lld ms\n",
                         "load", s.open, "values", s.data, "model", s.build, "close", s.close);
        clock.restart();
    }
    office.end();
    step("office end");
    return book;
}

int read(const QStringList& args)
{
    QString file = args.value(0), kindsArg, mapFile, outFile;
    bool quiet = false, workingCopy = false, viaOffice = false, timings = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--kinds") kindsArg = args.value(++i);
        else if (args.at(i) == u"--map") mapFile = args.value(++i);
        else if (args.at(i) == u"--out") outFile = args.value(++i);
        else if (args.at(i) == u"--quiet") quiet = true;
        else if (args.at(i) == u"--working-copy") workingCopy = true;
        else if (args.at(i) == u"--timings") timings = true;
        else if (args.at(i) == u"--office") viaOffice = true;
        else return usage();
    }
    QStringList kinds = kindsArg.isEmpty() ? QStringList() : kindsArg.split(u',');
    if (!mapFile.isEmpty()) {
        const auto map = model::SheetInfo::LoadSheetInfo(mapFile);
        if (map->File()->Count() > 0)
            for (int i = 0; i < map->File()->Item(0)->Count(); ++i)
                kinds << map->File()->Item(0)->Item(i)->QDType();
    }

    QElapsedTimer clock;
    const workbook::Workbook book = readBook(file, workingCopy, viaOffice, timings);
    clock.start();

    model::sheets::SheetChecker checker;
    checker.InitSheetCaptionLists();
    checker.checkerCreated();
    checker.SheetInfo->File()->Add();
    checker.refreshSheetFileEntry();
    for (int i = 0; i < book.worksheetCount(); ++i) {
        const workbook::Sheet& sheet = *book.worksheet(i);
        auto record = checker.SheetFileEntry->Add();
        record->setSheetXH(QString::number(i + 1));
        record->setSheetName(sheet.name);
        record->setTempSheetName(QStringLiteral("Sheet%1").arg(i + 1));
        record->setSourceFileName(file);
        record->setColumnsCount(QString::number(sheet.columnCount()));
        record->setRowsCount(QString::number(sheet.rowCount()));
        record->setQDType(kinds.value(i, QStringLiteral("3")));
        boq::workbook::FillCellTable(checker, i, sheet);
    }
    int status = 0;
    for (int i = 0; i < book.worksheetCount() && checker.SheetFileEntry; ++i)
        if (!boq::workbook::RecognizeSheet(checker, i))
            status = 3;
    if (!outFile.isEmpty() && checker.SheetInfo
        && !xmlbind::saveXmlText(checker.SheetInfo->xml(), outFile, xmlbind::FileForm::readable()))
        status = 1;
    if (timings)
        std::fprintf(stderr, "step %-14s %6lld ms\n", "recognise", clock.restart());

    if (!quiet) {
        QFile out;
        (void)out.open(stdout, QIODevice::WriteOnly);
        QTextStream text(&out);
        text.setEncoding(QStringConverter::Utf8);
        for (int s = 0; s < book.worksheetCount(); ++s) {
            const workbook::Sheet& sheet = *book.worksheet(s);
            const QString name = csvField(sheet.name);
            sheet.forEachCell([&](int row, int column, const workbook::Cell&) {
                const QString value = workbook::GetCellData(sheet, column, row);
                if (!value.isEmpty())
                    text << name << ',' << row + 1 << ',' << column + 1 << ',' << csvField(value) << '\n';
            });
        }
    }
    if (timings)
        std::fprintf(stderr, "step %-14s %6lld ms\n", "print", clock.restart());
    return status;
}

} // namespace

int openInForm(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    if (args.isEmpty())
        return usage();
    boq::forms::TFormGCLQD form;
    form.props().FqdJYBZ = 1;
    form.props().qdDownFileName = args.at(0);
    const qsizetype map = args.indexOf(QStringLiteral("--map"));
    if (map >= 0 && map + 1 < args.size())
        form.props().qdSheetInfoFile = args.at(map + 1);
    form.resize(1280, 800);
    form.show();
    form.qdOpenFile();
    const QImage first = form.grab().toImage();   // the first paint
    const auto& book = form.logic().shown.book;
    if (book.sheets.empty() || first.isNull()) {
        std::fputs("workbook-run: nothing opened\n", stderr);
        return 1;
    }
    std::printf("%d sheets, %d rows in %s, %d model rows\n", int(book.sheets.size()), book.sheets[0].rowCount(),
                qPrintable(book.sheets[0].name), form.dxsprdsht1->table()->model()->rowCount());
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "open") == 0) {
        try {
            return openInForm(argc, argv);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "workbook-run: %s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == u"make" && args.size() == 3)
            return make(args.at(1), args.at(2).toInt());
        if (args.value(0) == u"make-cell" && args.size() == 3)
            return makeCell(args.at(1), args.at(2));
        if (args.value(0) == u"edit" && args.size() >= 3)
            return edit(args.mid(1));
        if (args.value(0) == u"read" && args.size() >= 2)
            return read(args.mid(1));
        if (args.value(0) == u"check" && args.size() >= 2)
            return check(args.mid(1));
    } catch (const workbook::WorkbookLoadError& e) {
        std::fprintf(stderr, "workbook-run: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workbook-run: %s\n", e.what());
        return 1;
    }
    return usage();
}
