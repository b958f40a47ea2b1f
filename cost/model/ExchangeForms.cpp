/*
 * Reads attribute values of exchange elements and holds a table that names, per element tag, the
 * attributes and the form of each. The readers differ in how they treat bad input: decimalValue
 * falls back to 0, optionalDecimal to no value and dateValue to the given clock, while codeValue
 * and flagValue throw when the attribute is absent. elementForms looks a tag up in the table; the
 * readers do not consult it, so pairing a listed form with a reader is left to the caller.
 */
#include "cost/model/ExchangeForms.h"

#include "model/XmlText.h"

#include <QRegularExpression>


namespace cost::exchange {

// Text that does not parse cannot be told from a real 0 in the result; optionalDecimal keeps the
// two apart.
double decimalValue(const QString& text)
{
    double v = 0;
    return xmlbind::parseNumber(text, &v) ? v : 0;
}

// An attribute holding 0 gives 0, while an absent one, or one that does not parse, gives nullopt.
// node must not be null.
std::optional<double> optionalDecimal(const xmlbind::IXMLNode& node, const char* name)
{
    const auto text = node->findAttribute(QString::fromUtf8(name));
    double v = 0;
    if (!text || !xmlbind::parseNumber(*text, &v)) return std::nullopt;
    return v;
}

// Accepts a date alone or with hours and minutes, then optional seconds and up to three fraction
// digits. now is called only when the text does not match or names an impossible date or time,
// such as 2026-02-30.
QDateTime dateValue(const QString& text, const Clock& now)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{1,2})-(\\d{1,2})"
        "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
    // The pattern is anchored at both ends, so surrounding blanks have to go first, and trailing
    // text such as a zone suffix rejects the value.
    const auto m = form.match(text.trimmed());
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QTime time(0, 0);
        if (m.hasCaptured(4)) {
            // The fraction is padded on the right because it is a decimal part: .5 becomes 500 ms
            // and .25 becomes 250 ms, not 5 and 25. Without a fraction the padding gives 000.
            const QString ms = m.captured(7).leftJustified(3, u'0');
            time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                         m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms.toInt());
        }
        // The pattern checks digit counts only; QDate and QTime check the ranges, so month 13 or
        // hour 25 falls through to now.
        if (date.isValid() && time.isValid()) return QDateTime(date, time);
    }
    return now();
}

namespace {

// The binding's conversion applies to a present attribute; an absent one
// fails like an empty one but is not created.
void requirePresent(const xmlbind::IXMLNode& node, const char* name, const char* target)
{
    if (!node->findAttribute(QString::fromUtf8(name)))
        throw xmlbind::XmlError::conversionAt("Null", target, node->nodeName(), QString::fromUtf8(name), std::nullopt);
}

} // namespace

int codeValue(const xmlbind::IXMLNode& node, const char* name)
{
    // This has to run before getInt so that an absent attribute is reported without being created.
    // One that is present but empty is then refused through EmptyValue::Fails.
    requirePresent(node, name, "Integer");
    return node->getInt(xmlbind::ItemForm::Attribute, name, xmlbind::EmptyValue::Fails);
}

bool flagValue(const xmlbind::IXMLNode& node, const char* name)
{
    requirePresent(node, name, "Boolean");
    return node->getBool(xmlbind::ItemForm::Attribute, name);
}

namespace {

constexpr ValueForm T = ValueForm::Text;
constexpr ValueForm D = ValueForm::Decimal;
constexpr ValueForm Dt = ValueForm::Date;
constexpr ValueForm C = ValueForm::Code;
constexpr ValueForm F = ValueForm::Flag;

// The measure item shares the bill item's attributes.
const std::vector<AttributeForm> kBillItem = {
    {"清单编码", T}, {"名称", T}, {"项目特征", T}, {"单位", T}, {"数量", D}, {"单价", D},
    {"合价", D}, {"人工费单价", D}, {"材料费单价", D}, {"机械费单价", D}, {"管理费单价", D},
    {"利润单价", D}, {"风险费单价", D}, {"主材费单价", D}, {"设备单价", D}, {"材料暂估价", D}};

// Each row gives the tag, the decimal rule and the attributes. Rows marked None list no D
// attribute and each Converts row lists at least one, so adding a D attribute to a None row means
// reconsidering its rule. Names belong to their element: 清单 has 设备单价 where 定额子目 has 设备费单价.
const std::vector<ElementForms>& table()
{
    // Built on the first call, which reads kBillItem. That call must therefore not come from a
    // static initialiser in another file, where kBillItem may not be constructed yet.
    static const std::vector<ElementForms> t = {
        {"标段", DecimalRule::None,
         {{"标准版本号", T}, {"标准名称", T}, {"项目编号", T}, {"项目名称", T}, {"建设单位", T},
          {"文件类型", C}, {"计税模式", C}}},
        {"招标信息", DecimalRule::None,
         {{"招标人", T}, {"造价咨询人", T}, {"招标法定代表或授权人", T}, {"造价咨询法定代表或授权人", T},
          {"编制人", T}, {"编制日期", Dt}, {"复核人", T}, {"复核日期", Dt}, {"软件提供商", T},
          {"软件名称", T}, {"软件版本", T}}},
        {"控制价信息", DecimalRule::Converts,
         {{"招标人", T}, {"造价咨询人", T}, {"招标法定代表或授权人", T}, {"造价咨询法定代表或授权人", T},
          {"编制人", T}, {"编制日期", Dt}, {"复核人", T}, {"复核日期", Dt}, {"控制价总价", D},
          {"分部分项合计", D}, {"措施项目合计", D}, {"其他项目合计", D}, {"规费", D}, {"税金", D},
          {"安全文明施工费", D}, {"暂列金额", D}, {"暂估价", D}, {"专业工程暂估价", D},
          {"政策性调整合计", D}, {"加密锁号", T}, {"硬盘序列号", T}, {"CPU", T}, {"物理地址MAC", T},
          {"软件提供商", T}, {"软件名称", T}, {"软件版本", T}}},
        {"投标信息", DecimalRule::Converts,
         {{"招标人", T}, {"招标咨询人", T}, {"招标法定代表或授权人", T}, {"造价咨询法定代表或授权人", T},
          {"编制人", T}, {"编制日期", Dt}, {"复核人", T}, {"复核日期", Dt}, {"投标人", T},
          {"投标总价", D}, {"项目经理", T}, {"工期", C}, {"投标保证金", D}, {"质量承诺", T},
          {"担保类型", C}, {"分部分项合计", D}, {"措施项目合计", D}, {"其他项目合计", D}, {"规费", D},
          {"税金", D}, {"安全文明施工费", D}, {"暂列金额", D}, {"暂估价", D}, {"专业工程暂估价", D},
          {"政策性调整合计", D}, {"加密锁号", T}, {"硬盘序列号", T}, {"CPU", T}, {"物理地址MAC", T},
          {"软件提供商", T}, {"软件名称", T}, {"软件版本", T}}},
        {"附加信息项", DecimalRule::None, {{"名称", T}, {"内容", T}}},
        {"单项工程", DecimalRule::Converts,
         {{"单项工程名称", T}, {"金额", D}, {"分部分项合计", D}, {"措施项目合计", D},
          {"其他项目合计", D}, {"规费", D}, {"税金", D}, {"安全文明施工费", D}, {"暂估价", D}}},
        {"单位工程", DecimalRule::None,
         {{"单位工程编号", T}, {"单位工程名称", T}, {"专业", C}, {"加密锁号", T}, {"硬盘序列号", T},
          {"CPU", T}, {"物理地址MAC", T}}},
        {"费用项", DecimalRule::Converts,
         {{"序号", T}, {"费用代码", T}, {"名称", T}, {"取费基数", T}, {"计算基数金额", D},
          {"费率", D}, {"金额", D}, {"费用类别", T}, {"材料暂估价", D}}},
        {"分部", DecimalRule::None, {{"序号", T}, {"名称", T}}},
        {"清单", DecimalRule::Converts, kBillItem},
        {"定额子目", DecimalRule::Converts,
         {{"定额编码", T}, {"名称", T}, {"单位", T}, {"数量", D}, {"含量", D}, {"单价", D},
          {"合价", D}, {"人工费单价", D}, {"人工费合价", D}, {"材料费单价", D}, {"材料费合价", D},
          {"机械费单价", D}, {"机械费合价", D}, {"管理费单价", D}, {"管理费合价", D},
          {"利润单价", D}, {"利润合价", D}, {"风险费单价", D}, {"风险费合价", D},
          {"主材费单价", D}, {"设备费单价", D}, {"材料暂估价", D}}},
        {"人材机含量", DecimalRule::Converts, {{"编号", T}, {"含量", D}}},
        {"措施项目标题", DecimalRule::None, {{"序号", T}, {"名称", T}, {"类别", C}}},
        {"组织措施项", DecimalRule::Converts,
         {{"编号", T}, {"名称", T}, {"单位", T}, {"取费基数", T}, {"计算基数金额", D},
          {"费率", D}, {"金额", D}, {"类别", C}}},
        {"技术措施项", DecimalRule::Converts, kBillItem},
        // 费用类型 is a whole number in text; the import keeps it as text.
        {"其他列项", DecimalRule::Converts,
         {{"序号", T}, {"名称", T}, {"费用类型", T}, {"金额", D}, {"不计入合价标志", F}, {"备注", T}}},
        {"暂列金额明细", DecimalRule::Converts,
         {{"序号", T}, {"项目名称", T}, {"计量单位", T}, {"暂定金额", D}, {"备注", T}}},
        {"材料设备暂估明细", DecimalRule::Converts,
         {{"编号", T}, {"材料编码", T}, {"材料名称", T}, {"规格型号", T}, {"计量单位", T},
          {"数量", D}, {"单价", D}, {"合价", D}, {"产地", T}, {"厂家", T}, {"品牌", T},
          {"质量等级", T}, {"关联材料编号", T}, {"备注", T}}},
        {"专业工程暂估明细", DecimalRule::Converts,
         {{"序号", T}, {"工程名称", T}, {"工程内容", T}, {"金额", D}, {"备注", T}}},
        {"计日工标题", DecimalRule::Converts,
         {{"序号", T}, {"名称", T}, {"费用类别", C}, {"金额", D}}},
        {"计日工项", DecimalRule::Converts,
         {{"编号", T}, {"名称", T}, {"单位", T}, {"暂定数量", D}, {"综合单价", D}, {"综合合价", D},
          {"费用类别", C}, {"备注", T}}},
        {"总承包服务费项", DecimalRule::Converts,
         {{"序号", T}, {"项目名称", T}, {"服务内容", T}, {"计算基数金额", D}, {"费率", D},
          {"金额", D}, {"备注", T}}},
        {"甲供材料", DecimalRule::Converts,
         {{"编号", T}, {"名称", T}, {"规格型号", T}, {"单位", T}, {"数量", D}, {"单价", D},
          {"合价", D}, {"交货方式", T}, {"送达地点", T}, {"关联人材机编号", T}, {"备注", T}}},
        {"人材机", DecimalRule::Converts,
         {{"序号", T}, {"人材机编号", T}, {"名称", T}, {"规格", T}, {"单位", T}, {"数量", D},
          {"单价", D}, {"合价", D}, {"类别", C}, {"主要材料标记", F}, {"暂估材料标记", F},
          {"产地", T}, {"厂家", T}, {"备注", T}}},
        {"评审清单措施", DecimalRule::Converts,
         {{"清单编码", T}, {"名称", T}, {"项目特征", T}, {"单位", T}, {"数量", D}, {"最高限价", D},
          {"成本价", ValueForm::OptionalDecimal}, {"投标单价", D}, {"所属单位工程编号", T},
          {"来源", C}}},
        {"评审材料设备", DecimalRule::Converts,
         {{"编号", T}, {"名称", T}, {"规格型号", T}, {"单位", T}, {"数量", D}, {"成本单价", D},
          {"单价", D}, {"合价", D}, {"产地", T}, {"厂家", T}, {"类别", C}, {"关联人材机编号", T},
          {"备注", T}}},
    };
    return t;
}

} // namespace

// Compares the whole tag, so 人材机 does not find 人材机含量. An unlisted tag gives nullptr, which callers
// must test for. A returned pointer stays valid while the program runs, because the static table
// is never changed.
const ElementForms* elementForms(std::string_view tag)
{
    for (const ElementForms& e : table())
        if (tag == e.tag) return &e;
    return nullptr;
}

} // namespace cost::exchange
