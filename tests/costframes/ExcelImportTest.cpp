// The Excel import without its window: column letters, the sheet each kind
// picks, the field records of a grid, the typed and picked columns, the
// header detection of every kind on small books, the preparing failures,
// and the .xls road through the office (skipped without one).

#include "common/sqlite/Connection.h"
#include "cost/frames/ExcelImport.h"
#include "docgen/office/OfficeConvert.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkbookBuilder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace cost;
using suite::test::Cv;
using suite::test::WorkbookBuilder;

// Small workbooks are written to a scratch directory, loaded through InitExcelData together with a
// grid of column names, and the chosen sheet and the field records are then compared. The fixture
// holds what an import needs around it: the connection, the template code and a scripted prompter
// that keeps the messages. The kind has to be set before InitExcelData, which picks the sheet and
// fills the records in one call. positions() flattens the records to one string, so a whole
// detection result fits in a table row. PrintTo stands in the global namespace, as QString does,
// so that gtest finds it by argument-dependent lookup when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The bill page's and the measure page's fields as the page grids give them.
const QStringList kBillFields = {"序号",       "项目编码",   "项目名称",   "项目特征描述", "计量单位",
                                 "工程量",     "综合单价",   "暂估价",     "合价",         "未计价材料费",
                                 "单价人工费", "单价材料费", "单价机械费", "单价管理费",   "单价利润",
                                 "单价风险费", "主材费单价", "设备单价",   ""};
// Eighteen entries against the nineteen of the bill page. The sixth is 数量 where the bill has 工程量.
// The empty names at the end still take a record each, so an expected string needs a dash for them
// too.
const QStringList kMeasureFields = {"序号",       "项目编码",   "项目名称",   "项目特征描述", "计量单位", "数量",
                                    "综合单价",   "暂估价",     "合价（元）", "单价人工费",   "单价材料费",
                                    "单价机械费", "单价管理费", "单价利润",   "综合工日",     "",
                                    "",           ""};

// No column is marked hidden here and banded keeps its default. The tests rely on one record per
// name in the given order, since an expected string is read by position.
TImportGrid plainGrid(const QStringList& names)
{
    TImportGrid g;
    for (const QString& n : names)
        g.columns.push_back({n, false});
    return g;
}

// The fields of a kind: the page grids' for 0 to 5 and 14, the kind's own
// list otherwise.
QStringList fieldsOf(TDRType kind)
{
    // For the kinds that reach the default, fields and header can come from the same kindFields
    // list: own() in EveryKindDetectsItsHeader builds its header row from it. There record n has
    // to land on column n, which gives A1 B2 C3 and so on.
    switch (kind) {
    case dr_FBFX:
    case dr_FBFX_TSDT: return kBillFields;
    case dr_DJCS: return kMeasureFields;
    case dr_ZLJE: return {"序号", "项目名称", "计量单位", "暂定金额（元）", "备注", ""};
    case dr_CLZG:
        return {"编号", "材料编码", "材料名称", "规格型号", "计量单位", "数量",     "单价",
                "合价", "产地",     "厂家",     "品牌",     "质量等级", "关联材料编号", "备注"};
    case dr_ZYGCZG: return {"序号", "工程名称", "工程内容", "金额（元）", "备注", ""};
    case dr_RCJHZ:
        return {"序号", "材料编码", "名称",         "规格型号",     "单位", "数量", "单价",
                "合价", "类别",     "主要材料标记", "暂估材料标记", "产地", "厂家", "备注"};
    default: return ExcelImport::kindFields(kind);
    }
}

// Each record as "B2" (letters and 列数) or "-" without a column.
QString positions(const ExcelImport& import)
{
    // A dash needs both halves unset. A record with only one of them set still shows, as "B0" or
    // "2", and fails the comparison instead of passing for an empty one. The number is one-based:
    // column index 1 reads "B2".
    QStringList out;
    for (const TFieldRecord& f : import.fields)
        out << (f.position.isEmpty() && f.column == 0 ? QStringLiteral("-")
                                                       : f.position + QString::number(f.column));
    return out.join(QLatin1Char(' '));
}

// The imports hold callbacks into this fixture, so they must not outlive it; the tests keep them
// as locals of the test body.
class ExcelImportTest : public ::testing::Test {
protected:
    // The raw pointer is taken before the move, because ownership passes to Prompter. The tests
    // use it to read the recorded messages, and it must not be used once TearDown has replaced the
    // instance.
    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompts = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    // Takes the scripted prompter out again, so that a later test in the same process does not run
    // against this one's messages.
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    // Both callbacks read the fixture's members when they are called, not when the import is made.
    // A second makeImport therefore also changes the template code an earlier import would get,
    // which is why one import is used at a time. The connection is default-constructed and no test
    // here opens it.
    std::unique_ptr<ExcelImport> makeImport(TDRType kind, const QString& templateCode = {})
    {
        m_code = templateCode;
        auto imp = std::make_unique<ExcelImport>([this]() -> sqlite::Connection& { return m_db; },
                                                 [this] { return m_code; });
        imp->FDRType = kind;
        return imp;
    }
    // Cases of one test reuse the default name, so a later book takes the place of the earlier one
    // on disk. The check is an EXPECT because a gtest ASSERT returns without a value and cannot
    // stand in a function that returns a path.
    QString write(const WorkbookBuilder& book, const QString& name = QStringLiteral("book.xlsx"))
    {
        const QString path = scratch.file(name);
        EXPECT_TRUE(book.write(path));
        return path;
    }

    // A header whose top row's cells stand over both rows unless a sub-header
    // is below them or they open a merged group; `title` rows above it.
    static WorkbookBuilder headerBook(const std::vector<Cv>& top, const std::vector<Cv>& sub,
                                      const QStringList& groups, int title = 1)
    {
        WorkbookBuilder book;
        auto& sh = book.sheet(QStringLiteral("表"));
        if (title)
            sh.rows({{"工程名称：测试工程"}});
        // With the default single title row the header stands in rows 2 and 3 and the data row in
        // row 4. With title 0 everything moves up by one.
        const int r1 = title + 1, r2 = title + 2;
        sh.rows({top, sub}, r1);
        // Columns inside a merged group are remembered here so that the loop below leaves them
        // alone. A vertical merge on such a column would overlap the horizontal merge of its
        // group.
        QList<int> grouped;
        for (const QString& g : groups) {
            // arg() replaces both places of %1, so "G%1:I%1" becomes "G2:I2" with one title row.
            // The bounds are read as single letters, 6 and 8 here, so a group cannot reach past
            // column Z.
            sh.merge(g.arg(r1));
            // "G%1:I%1" covers columns G to I.
            const int from = g.at(0).unicode() - 'A', to = g.at(g.indexOf(u':') + 1).unicode() - 'A';
            for (int c = from; c <= to; ++c)
                grouped << c;
        }
        // Cv() and "" both leave a cell out.
        auto present = [](const std::vector<Cv>& row, int c) {
            // The size check comes first because the sub row may be shorter than the top row, or
            // empty. The bill header has ten top cells and nine sub cells, so column J counts as
            // absent below and 备注 is merged over both rows.
            return c < int(row.size()) && row[size_t(c)].kind != Cv::Empty
                   && !(row[size_t(c)].kind == Cv::Text && row[size_t(c)].text.isEmpty());
        };
        for (int c = 0; c < int(top.size()); ++c) {
            if (present(top, c) && !present(sub, c) && !grouped.contains(c)) {
                const QString col = QString(QChar(char16_t(u'A' + c)));
                sh.merge(QStringLiteral("%1%2:%1%3").arg(col).arg(r1).arg(r2));
            }
        }
        sh.rows({{1, "010101001001", "平整场地"}}, r2 + 1);
        return book;
    }

    platform::ScriptedPrompter* prompts = nullptr;
    suite::test::ScratchDir scratch;
    sqlite::Connection m_db;
    QString m_code;
};

} // namespace

// The cases sit on both sides of each change of length: 25 and 26 go from Z to AA, 701 and 702
// from ZZ to AAA. Letters count from 1 in base 26 without a zero, so AZ is 1*26 + 26 - 1 = 51.
TEST(ExcelColumns, LettersAndNumbersBothWays)
{
    const std::pair<int, const char*> cases[] = {{0, "A"},   {25, "Z"},  {26, "AA"}, {51, "AZ"},
                                                 {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, letters] : cases) {
        EXPECT_EQ(ColumnNameByIndex(index, false), QLatin1String(letters)) << index;
        EXPECT_EQ(ColumnIndexByName(QLatin1String(letters)), index) << letters;
    }
    // With true the function gives the one-based number as text instead of letters, 27 becoming
    // "28". An empty name has no column and gives -1, which cannot be confused with column A at 0.
    EXPECT_EQ(ColumnNameByIndex(27, true), QStringLiteral("28"));
    EXPECT_EQ(ColumnIndexByName(QString()), -1);
}

TEST_F(ExcelImportTest, EachKindPicksTheLastMatchingSheetElseTheFirst)
{
    struct Case {
        TDRType kind;
        QStringList sheets;
        int chosen;
    };
    // In the first row sheets 1 and 2 both hold 分部分项 and the later one wins; in the second nothing
    // matches and sheet 0 is taken. Where the expected index is 0 although the first name fits its
    // kind, the row shows that the other sheet is not preferred, since a fallback would also give
    // 0.
    const Case cases[] = {
        {dr_FBFX, {"封面", "分部分项工程量清单", "分部分项（续）", "汇总"}, 2},
        {dr_FBFX, {"封面", "汇总"}, 0},
        {dr_DJCS, {"封面", "措施项目清单（二）"}, 0},
        {dr_DJCS, {"封面", "措施项目清单（一）", "措施项目清单（二）"}, 1},
        {dr_DJCS, {"封面", "单价措施项目"}, 1},
        {dr_CLZG, {"封面", "暂估材料", "其他"}, 1},
        {dr_ZLJE, {"封面", "暂列金额明细表"}, 1},
        {dr_ZYGCZG, {"专业工程暂估价表", "x"}, 0},
        {dr_RCJHZ, {"x", "主要材料价格表"}, 1},
        {dr_CS2, {"措施项目清单（一）", "措施项目清单（二）"}, 1},
        {dr_ZJCS, {"措施项目清单（二）", "措施项目清单（一）"}, 0},
        {dr_QTXM02, {"x", "其他项目清单与计价汇总表"}, 1},
        {dr_PHFW, {"配合服务费", "x"}, 0},
        {dr_FWF, {"x", "总承包服务费计价表"}, 1},
        {dr_GF, {"x", "规费、税金"}, 1},
        {dr_JRG, {"计日工表", "x"}, 0},
        {dr_GCHZB02, {"x", "单位工程投标报价汇总表"}, 1},
        // Exactly as written: a spaced or differently written name is no match.
        {dr_FBFX, {"封面", "分部 分项"}, 0},
    };
    for (const Case& c : cases) {
        WorkbookBuilder book;
        for (const QString& s : c.sheets)
            book.sheet(s).rows({{"序号"}});
        auto imp = makeImport(c.kind);
        // The choice of sheet needs no grid, so nullptr is enough here. InitExcelData gives 0 on
        // success and -1 on failure.
        ASSERT_EQ(imp->InitExcelData(nullptr, write(book)), 0);
        EXPECT_EQ(imp->sheetNames(), c.sheets);
        EXPECT_EQ(imp->activeSheet(), c.chosen) << ExcelImport::kindName(c.kind).toStdString() << " "
                                                << c.sheets.join('|').toStdString();
    }
}

TEST_F(ExcelImportTest, FieldRecordsFollowTheGridColumns)
{
    WorkbookBuilder book;
    book.sheet(QStringLiteral("Sheet1")).rows({{"x"}});
    const QString file = write(book);
    TImportGrid banded;
    banded.banded = true;
    // Thirteen columns, with 序号 and BJBZ marked hidden. The comparison goes through std::string
    // because comparing two char pointers would compare addresses, not text.
    for (const char* n : {"序号", "类型", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "综合单价",
                          "暂估价", "合价", "未计价材料费", "单价人工费", "BJBZ"})
        banded.columns.push_back({QString::fromUtf8(n), n == std::string("序号") || n == std::string("BJBZ")});
    auto names = [](const ExcelImport& imp) {
        QStringList out;
        for (const TFieldRecord& f : imp.fields)
            out << f.name;
        return out.join(QLatin1Char(','));
    };
    struct Case {
        TDRType kind;
        const char* code;
        const TImportGrid* grid;
        int records;
    };
    // Copied after the columns are filled, so both grids hold the same thirteen and differ in the
    // banded flag alone.
    TImportGrid plain = banded;
    plain.banded = false;
    // Without a template code the banded grid gives 13 - 1 = 12 records. With TSDTMB02 two more go
    // for dr_FBFX and four more for dr_DJCS, while dr_ZLJE keeps its 12. Those rows fix the count;
    // the names themselves are compared below for the case without a code.
    const Case cases[] = {
        // 类型 never becomes a field of a banded grid; hidden columns do.
        {dr_FBFX, "", &banded, 12},
        {dr_FBFX, "TSDTMB02", &banded, 10},
        {dr_DJCS, "TSDTMB02", &banded, 8},
        {dr_ZLJE, "TSDTMB02", &banded, 12},
        // A plain grid gives every column.
        {dr_FBFX, "TSDTMB02", &plain, 13},
        {dr_FBFX, "", nullptr, 0},
    };
    for (const Case& c : cases) {
        auto imp = makeImport(c.kind, QString::fromLatin1(c.code));
        ASSERT_EQ(imp->InitExcelData(c.grid, file), 0);
        EXPECT_EQ(imp->fields.size(), c.records) << names(*imp).toStdString();
        // The focus starts on the first record, and is -1 when there are no records to focus.
        EXPECT_EQ(imp->focusedField, c.records > 0 ? 0 : -1);
    }
    auto imp = makeImport(dr_FBFX);
    imp->InitExcelData(&banded, file);
    EXPECT_EQ(names(*imp), QStringLiteral("序号,项目编码,项目名称,项目特征描述,计量单位,工程量,综合单价,暂估价,合价,"
                                          "未计价材料费,单价人工费,BJBZ"));
}

TEST_F(ExcelImportTest, TypedAndPickedColumnsSetTheRecords)
{
    WorkbookBuilder book;
    book.sheet(QStringLiteral("Sheet1")).rows({{"x"}});
    auto imp = makeImport(dr_ZLJE);
    const TImportGrid grid = plainGrid({"序号", "项目名称", "计量单位"});
    ASSERT_EQ(imp->InitExcelData(&grid, write(book)), 0);
    // Typed text is raised to capitals and its digits are dropped, so "a1b" counts as AB, 1*26 + 2
    // = 28. The texts go to the same record one after the other, so the empty one also shows that
    // a column set before it, C3, is cleared.
    const std::pair<const char*, const char*> typed[] = {{"a", "A1"}, {"ab", "AB28"}, {"zz", "ZZ702"},
                                                         {"C", "C3"}, {"", "-"},      {"a1b", "AB28"}};
    for (const auto& [text, expected] : typed) {
        imp->setFieldPosition(1, QString::fromLatin1(text));
        EXPECT_EQ(positions(*imp).section(QLatin1Char(' '), 1, 1), QLatin1String(expected)) << text;
    }
    // Double clicks walk down the records and wrap to the first.
    imp->focusedField = 1;
    // pickColumn takes a zero-based index and moves the focus on. From record 1, index 3 gives D4,
    // index 0 gives record 2 A1, and the focus then wraps, so index 27 gives record 0 AB28 and the
    // focus ends on 1 again.
    imp->pickColumn(3);
    imp->pickColumn(0);
    imp->pickColumn(27);
    EXPECT_EQ(positions(*imp), QStringLiteral("AB28 D4 A1"));
    EXPECT_EQ(imp->focusedField, 1);
}

TEST_F(ExcelImportTest, EveryKindDetectsItsHeader)
{
    using V = std::vector<Cv>;
    // The bill header: 序号 and the single headers over two rows, 综合单价,
    // 合价 and 暂估价 under a merged 金额.
    const V billTop{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "金额（元）", "", "", "备注"};
    // The sheet order differs from the field order on purpose of the check: 合价 stands in H and 暂估价
    // in I, but the fields list 暂估价 first. The expected strings therefore read G7 I9 H8. The
    // prefix 其中： does not keep 暂估价 from being found.
    const V billSub{"", "", "", "", "", "", "综合单价", "合价", "其中：暂估价"};
    struct Case {
        TDRType kind;
        V top;
        V sub;
        QStringList groups;
        const char* expected;
    };
    auto own = [](TDRType kind) {
        V top;
        for (const QString& n : ExcelImport::kindFields(kind))
            top.push_back(Cv(n));
        return top;
    };
    // Expected entries follow the field list, not the sheet. For dr_CLZG the header 序号 fills the
    // field 编号 and 单位 fills 计量单位, while 规格型号 and 数量 are not in the header and stay dashes. For
    // dr_ZYGCZG the 备注 in column E is not taken up, though dr_ZLJE does find its own in F.
    const Case cases[] = {
        {dr_FBFX, billTop, billSub, {"G%1:I%1"}, "A1 B2 C3 D4 E5 F6 G7 I9 H8 - - - - - - - - - -"},
        {dr_FBFX_TSDT, billTop, billSub, {"G%1:I%1"}, "A1 B2 C3 D4 E5 F6 G7 I9 H8 - - - - - - - - - -"},
        // 数量 is no 工程量.
        {dr_DJCS, billTop, billSub, {"G%1:I%1"}, "A1 B2 C3 D4 E5 - G7 I9 H8 - - - - - - - - -"},
        {dr_ZLJE, V{"序号", "项目名称", "计量单位", "金额", "", "备注"}, V{"", "", "", "暂定金额", "说明"},
         {"D%1:E%1"}, "A1 B2 C3 D4 F6 -"},
        {dr_CLZG, V{"序号", "材料编码", "材料名称", "单位", "单价", "备注"}, V{}, {},
         "A1 B2 C3 - D4 - E5 - - - - - - F6"},
        {dr_ZYGCZG, V{"序号", "工程名称", "工程内容", "金额（元）", "备注"}, V{}, {}, "A1 B2 C3 D4 - -"},
        {dr_RCJHZ, V{"序号", "材料编码", "名称", "规格型号", "单位", "数量", "市场价", ""},
         V{"", "", "", "", "", "", "单价", "合价"}, {"G%1:H%1"}, "A1 B2 C3 D4 E5 F6 G7 H8 - - - - - -"},
        // 费率(%) is a rate, 调整费率 and 调整后金额 only the adjusted ones.
        {dr_CS1, V{"序号", "项目编码", "项目名称", "计算基础", "费率(%)", "金额（元）", "调整费率(%)", "调整后金额", "备注"},
         V{}, {}, "A1 B2 C3 D4 E5 F6 G7 H8 I9"},
        {dr_CS2, V{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "金额", "", "备注"},
         V{"", "", "", "", "", "", "综合单价", "合价"}, {"G%1:H%1"}, "A1 B2 C3 D4 E5 F6 G7 H8 I9"},
        {dr_PHFW, V{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "金额", "", "备注"},
         V{"", "", "", "", "", "", "综合单价", "合价"}, {"G%1:H%1"}, "A1 B2 C3 D4 E5 F6 G7 H8 I9"},
        {dr_QTXM, own(dr_QTXM), V{}, {}, "A1 B2 C3 D4 E5 F6 G7"},
        {dr_FWF, own(dr_FWF), V{}, {}, "A1 B2 C3 D4 E5 F6 G7"},
        {dr_GF, own(dr_GF), V{}, {}, "A1 B2 C3 D4 E5 F6 G7"},
        {dr_JRG, V{"序号", "项目名称", "单位", "暂定数量", "综合单价", "合价", "备注"}, V{}, {},
         "A1 B2 C3 D4 E5 F6 G7"},
        {dr_GCHZB, own(dr_GCHZB), V{}, {}, "A1 B2 C3 D4 E5"},
        {dr_ZJCS, own(dr_ZJCS), V{}, {}, "A1 B2 C3 D4 E5 F6 G7 H8"},
        {dr_GCHZB02, own(dr_GCHZB02), V{}, {}, "A1 B2 C3 D4 E5 F6"},
        {dr_QTXM02, own(dr_QTXM02), V{}, {}, "A1 B2 C3 D4 E5"},
    };
    for (const Case& c : cases) {
        const QString file = write(headerBook(c.top, c.sub, c.groups));
        auto imp = makeImport(c.kind);
        const TImportGrid grid = plainGrid(fieldsOf(c.kind));
        // The prompter's messages are printed on failure, because the return value alone does not
        // say why preparing failed.
        ASSERT_EQ(imp->InitExcelData(&grid, file), 0) << prompts->messages().join('|').toStdString();
        EXPECT_EQ(positions(*imp), QLatin1String(c.expected)) << ExcelImport::kindName(c.kind).toStdString();
    }
}

TEST_F(ExcelImportTest, DetectionLimitsAndPrecedence)
{
    // The fields are given per case, since several limits depend on how many fields there are and
    // where a name stands among them.
    struct Case {
        const char* what;
        TDRType kind;
        QStringList fields;
        std::function<void(WorkbookBuilder::Sheet&)> sheet;
        const char* expected;
    };
    const QStringList material8 = {"序号", "材料编码", "材料名称", "规格型号", "单位", "数量", "市场价", "市场价合计"};
    // The first six names and then 市场价合计, so the seventh field is the total and no field for the
    // price itself is left.
    const QStringList material7 = material8.mid(0, 6) + QStringList{"市场价合计"};
    QStringList billRemark = kBillFields.mid(0, 9);
    billRemark << "备注";
    QStringList billLaterRemark = kBillFields;
    // Index 10 is the eleventh field, 单价人工费 in the bill list. billRemark above has 备注 at index 9
    // instead, and the two cases differ in whether it is found.
    billLaterRemark[10] = "备注";
    // The search for 序号 covers rows 1 to 21 and columns A to K. The first two cases lie just
    // outside it and the third on its last cell. IQ is 9*26 + 17 = 251, so IR at 252 is the first
    // column past the header's reach. When 序号 is not found, nothing else is looked for, as the
    // dashes in the first two cases show.
    const Case cases[] = {
        {"序号 in row 22", dr_ZLJE, fieldsOf(dr_ZLJE),
         [](auto& s) { s.rows({{"序号", "项目名称", "计量单位", "暂定金额"}}, 22); }, "- - - - - -"},
        {"序号 in column L", dr_ZLJE, fieldsOf(dr_ZLJE),
         [](auto& s) {
             s.cell("L1", "序号").cell("M1", "项目名称");
         },
         "- - - - - -"},
        {"序号 in row 21 and column K", dr_ZLJE, fieldsOf(dr_ZLJE),
         [](auto& s) { s.cell("K21", "序号").cell("M21", "项目名称"); }, "K11 M13 - - - -"},
        // Header columns run to IQ (index 250) and no further.
        {"up to IQ", dr_ZLJE, fieldsOf(dr_ZLJE),
         [](auto& s) { s.cell("A1", "序号").cell("IQ1", "项目名称").cell("IR1", "计量单位"); }, "A1 IQ251 - - - -"},
        // Two 单价 headers: the later one; two 单价 fields: the earlier one.
        {"later 单价 header", dr_FBFX, kBillFields,
         [](auto& s) { s.rows({{"序号", "项目编码", "项目名称", "综合单价", "合价", "人工单价"}}); },
         "A1 B2 C3 - - - F6 - E5 - - - - - - - - - -"},
        {"备注 as the tenth field", dr_FBFX, billRemark,
         [](auto& s) { s.rows({{"序号", "项目编码", "项目名称", "备注"}}); }, "A1 B2 C3 - - - - - - D4"},
        {"备注 elsewhere", dr_FBFX, billLaterRemark,
         [](auto& s) { s.rows({{"序号", "项目编码", "项目名称", "备注"}}); },
         "A1 B2 C3 - - - - - - - - - - - - - - - -"},
        {"市场价 and 市场价合计", dr_RCJHZ, material8,
         [](auto& s) { s.rows({{"序号", "编码", "名称", "规格", "单位", "数量", "市场价", "市场价合计"}}); },
         "A1 B2 C3 D4 E5 F6 G7 H8"},
        {"seven fields: no 合价 column", dr_RCJHZ, material7,
         [](auto& s) { s.rows({{"序号", "编码", "名称", "规格", "单位", "数量", "市场价合计", "合价"}}); },
         "A1 B2 C3 D4 E5 F6 -"},
        // Only ordinary spaces are dropped before comparing.
        {"spaces", dr_ZLJE, fieldsOf(dr_ZLJE),
         [](auto& s) { s.rows({{"序 号", "项目 名称", "计量单\u3000位"}}); }, "A1 B2 - - - -"},
    };
    for (const Case& c : cases) {
        WorkbookBuilder book;
        c.sheet(book.sheet(QStringLiteral("表")));
        auto imp = makeImport(c.kind);
        const TImportGrid grid = plainGrid(c.fields);
        ASSERT_EQ(imp->InitExcelData(&grid, write(book)), 0);
        EXPECT_EQ(positions(*imp), QLatin1String(c.expected)) << c.what;
    }
}

TEST_F(ExcelImportTest, AnotherSheetIsDetectedOnceShownAndKeepsWhatItLacks)
{
    WorkbookBuilder book;
    // The first sheet is the one dr_ZLJE picks, the second has no header at all, and the third has
    // just 序号 and 项目名称, in B and E.
    book.sheet(QStringLiteral("暂列金额")).rows({{"序号", "项目名称", "计量单位", "暂定金额"}});
    book.sheet(QStringLiteral("说明")).rows({{"本表无表头"}, {"第二行"}});
    book.sheet(QStringLiteral("另表")).rows({{"", "序号", "", "", "项目名称"}});
    auto imp = makeImport(dr_ZLJE);
    const TImportGrid grid = plainGrid(fieldsOf(dr_ZLJE));
    ASSERT_EQ(imp->InitExcelData(&grid, write(book)), 0);
    EXPECT_EQ(positions(*imp), QStringLiteral("A1 B2 C3 D4 - -"));
    // Before the dialog shows, a change of sheet detects nothing.
    imp->selectSheet(2);
    EXPECT_EQ(positions(*imp), QStringLiteral("A1 B2 C3 D4 - -"));
    imp->FisShowed = true;
    // Going to sheet 1 in between makes the later selectSheet(2) a real change of sheet. Sheet 1
    // has no 序号, so the records stay as they were.
    imp->selectSheet(1);
    EXPECT_EQ(imp->activeSheet(), 1);
    EXPECT_EQ(positions(*imp), QStringLiteral("A1 B2 C3 D4 - -"));
    imp->selectSheet(2);
    // B2 and E5 come from the third sheet. C3 and D4 are left from the first, because a detection
    // overwrites just the records whose header it finds.
    EXPECT_EQ(positions(*imp), QStringLiteral("B2 E5 C3 D4 - -"));
}

TEST_F(ExcelImportTest, PreparingFailuresTellTheirMessage)
{
    auto imp = makeImport(dr_FBFX);
    const TImportGrid grid = plainGrid(kBillFields);
    EXPECT_EQ(imp->InitExcelData(&grid, scratch.file(QStringLiteral("none.xlsx"))), -1);
    // The file exists and has the right extension but holds plain text, so it passes the check for
    // existence and fails when it is opened as a workbook. This gives the second message, not the
    // first.
    const QString notBook = scratch.file(QStringLiteral("text.xlsx"));
    suite::test::writeFile(notBook, "序号,项目编码\n1,2\n");
    EXPECT_EQ(imp->InitExcelData(&grid, notBook), -1);
    EXPECT_EQ(prompts->messages(), (QStringList{QStringLiteral("文件不存在，不能导入！"),
                                                QStringLiteral("初始化Excel文件中的数据出现异常，不能导入！")}));
    // A failed call leaves the import empty even though a grid was given, so callers can test
    // sheet() against nullptr.
    EXPECT_TRUE(imp->sheetNames().isEmpty());
    EXPECT_TRUE(imp->fields.isEmpty());
    EXPECT_EQ(imp->sheet(), nullptr);
}

// The same book as .xls, read by our reader without starting the office:
// the same sheets and columns.
TEST_F(ExcelImportTest, XlsBooksAreReadWithoutTheOffice)
{
    // The office is needed here just to produce the .xls file. The tool is looked for first, and
    // the Python binding is tried only when it is there.
    if (!suite::test::haveTool(QStringLiteral("soffice"))
        || suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
                   .exitCode != 0)
        SUITE_MISSING_PIECE("soffice or python3-uno not installed");
    WorkbookBuilder book = headerBook({"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量",
                                       "金额（元）", "", "", "备注"},
                                      {"", "", "", "", "", "", "综合单价", "合价", "其中：暂估价"}, {"G%1:I%1"});
    // This second sheet's name matches dr_FBFX, so it is the one picked. Its two headers cannot
    // give the full set of columns checked at the end, which must come from sheet 0.
    book.sheet(QStringLiteral("分部分项工程量清单")).rows({{"序号", "项目名称"}});
    const QString xlsx = write(book);
    const QString xls = scratch.file(QStringLiteral("book.xls"));
    docgen::office::OfficeWorkbookBridge(docgen::office::SharedOffice()).storeWorkbook(xlsx, xls);
    // The office has to be ended before the import runs. Otherwise it would still be running from
    // the conversion, and the checks on running() could not show that reading the .xls did without
    // it.
    docgen::office::EndSharedOffice();
    auto imp = makeImport(dr_FBFX);
    const TImportGrid grid = plainGrid(kBillFields);
    ASSERT_EQ(imp->InitExcelData(&grid, xls), 0) << prompts->messages().join('|').toStdString();
    EXPECT_FALSE(docgen::office::SharedOffice().running());
    EXPECT_EQ(imp->sheetNames(), (QStringList{QStringLiteral("表"), QStringLiteral("分部分项工程量清单")}));
    EXPECT_EQ(imp->activeSheet(), 1);
    imp->FisShowed = true;
    imp->selectSheet(0);
    EXPECT_EQ(positions(*imp), QStringLiteral("A1 B2 C3 D4 E5 F6 G7 I9 H8 - - - - - - - - - -"));
    EXPECT_FALSE(docgen::office::SharedOffice().running());
    docgen::office::EndSharedOffice();
}
