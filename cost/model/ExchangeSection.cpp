/*
 * Decides whether a chosen file may be imported in a given mode, reads a header block's cost
 * consultant and builds the header of a new document. One row of facts per mode feeds both the
 * check on the file name and the check on the loaded document, so the two agree. Both checks
 * return the text to show, or nullopt when they find nothing to refuse.
 */
#include "cost/model/ExchangeSection.h"

#include "cost/model/ExchangeForms.h"

#include <QFileInfo>

#include <set>

namespace cost::exchange {

namespace {

struct ModeFacts {
    const char* extension;
    int fileType;
    const char* wrongType;
};

const ModeFacts& factsOf(ImportMode mode)
{
    // The enum value is the index, so the rows must keep the order of ImportMode. It is not the
    // type number: Bid is row 1 and type 2.
    static const ModeFacts facts[] = {
        {"tskzj", 3, "导入失败！请选择控制价格式的文件。"},
        {"tstb", 2, "导入失败！请选择投标格式的文件。"},
        {"tszb", 1, "导入失败！请选择招标格式的文件。"},
    };
    return facts[int(mode)];
}

// Whether two children of one tag share the value of an attribute.
bool repeatsName(pugi::xml_node holder, const char* tag, const char* name)
{
    std::set<std::string> seen;
    // An absent attribute reads as the empty string, so two children without the name count as a
    // repeat.
    for (pugi::xml_node e = holder.child(tag); e; e = e.next_sibling(tag))
        if (!seen.insert(e.attribute(name).value()).second) return true;
    return false;
}

} // namespace

int fileTypeOf(ImportMode mode)
{
    return factsOf(mode).fileType;
}

std::optional<QString> extensionRefusal(ImportMode mode, const QString& fileName)
{
    // suffix() takes what follows the last dot: "a.b.TSTB" gives "TSTB".
    if (QFileInfo(fileName).suffix().compare(QLatin1String(factsOf(mode).extension),
                                             Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QStringLiteral("选择的文件类型不对！不支持此格式文件。");
}

std::optional<QString> documentRefusal(ImportMode mode, const xs::IXML标段& root)
{
    if (codeValue(root, "文件类型") != factsOf(mode).fileType)
        return QString::fromUtf8(factsOf(mode).wrongType);
    if (root->findAttribute(QStringLiteral("项目名称")).value_or(QString()).isEmpty())
        return QStringLiteral("导入的接口文件中的标段信息有误，不能导入！");
    const pugi::xml_node section = root->dom();
    if (repeatsName(section, "单项工程", "单项工程名称"))
        return QStringLiteral("接口数据中单项工程名称存在重复记录，不能导入！");
    // Each holder is checked apart, so a unit name may recur in two single projects; the first
    // repeat ends the loop.
    bool unitRepeats = repeatsName(section, "单位工程", "单位工程名称");
    for (pugi::xml_node p = section.child("单项工程"); p && !unitRepeats; p = p.next_sibling("单项工程"))
        unitRepeats = repeatsName(p, "单位工程", "单位工程名称");
    if (unitRepeats)
        return QStringLiteral("接口数据中单位工程名称存在重复记录，不能导入！");
    return std::nullopt;
}

QString costConsultant(const xmlbind::IXMLNode& headerBlock)
{
    const bool bid = headerBlock->nodeName() == QStringLiteral("投标信息");
    return headerBlock->findAttribute(bid ? QStringLiteral("招标咨询人") : QStringLiteral("造价咨询人"))
        .value_or(QString());
}

xs::IXML标段 newSectionHeader(const QString& projectName, const QString& constructionUnit)
{
    xs::IXML标段 root = xs::New标段();
    root->set标准版本号(QStringLiteral("2.2"));
    root->set标准名称(QStringLiteral("Tarnesse省建设工程造价数据交换标准"));
    root->set项目编号(QString());
    root->set项目名称(projectName);
    root->set建设单位(constructionUnit);
    root->set文件类型(1);
    root->set计税模式(0);
    xs::IXML招标信息 tender = root->招标信息();
    tender->set软件提供商(QStringLiteral("VEL"));
    tender->set软件名称(QStringLiteral("DUNMEREMB01"));
    tender->set软件版本(QStringLiteral("1.0.0.1"));
    return root;
}

} // namespace cost::exchange
