#pragma once
// Facts of a whole exchange-standard document: the new project's header,
// and which refusal of the import applies to a file (the import shows the
// text and takes nothing of the document).

#include "cost/model/ExchangeStandard.h"

#include <QString>

#include <optional>

namespace cost::exchange {

namespace xs = cost::vel_TSSJSGCZJSJJHBZV22;

// Control price (.tskzj, 文件类型 3), bid (.tstb, 2), the tender edition (.tszb, 1).
enum class ImportMode { ControlPrice, Bid, Tender };

int fileTypeOf(ImportMode mode);

// "选择的文件类型不对！不支持此格式文件。" unless the extension is the mode's (any case).
std::optional<QString> extensionRefusal(ImportMode mode, const QString& fileName);

// The document's refusal, checked in this order: 文件类型 not the mode's,
// empty 项目名称, two single projects of one name, two units of one name in
// one single project (the units under 标段 count as one). A missing or
// non-integer 文件类型 throws the binding's conversion error. Reads without
// changing the document.
std::optional<QString> documentRefusal(ImportMode mode, const xs::IXML标段& root);

// The cost consultant of a header block: 造价咨询人, on 投标信息 its
// 招标咨询人. Empty when absent; the block is left as it is.
QString costConsultant(const xmlbind::IXMLNode& headerBlock);

// A new document holding exactly the new project's header: seven root
// attributes and three on 招标信息. The names come from the new-project
// dialog, which refuses empty ones.
xs::IXML标段 newSectionHeader(const QString& projectName, const QString& constructionUnit);

} // namespace cost::exchange
