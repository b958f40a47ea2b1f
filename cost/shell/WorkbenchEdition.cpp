/*
 * Supplies the settings that separate the two programs and resets the state they share. Each
 * edition function returns a fresh value, and fields it does not set keep the defaults of the
 * struct.
 */
#include "cost/shell/WorkbenchEdition.h"

#include "cost/shell/GlobalVariable.h"

namespace cost {

void TWorkbenchGlobals::clearPathsAndNames()
{
    // Everything but the mode and the busy flag, which have their own steps.
    const int mode = gWorkMode;
    const bool busy = gBusy;
    *this = TWorkbenchGlobals{};
    // The assignment above puts every field back to its default, so both values are restored from
    // the copies. A busy run therefore stays marked as busy.
    gWorkMode = mode;
    gBusy = busy;
}

TWorkbenchEdition quarvelEdition()
{
    TWorkbenchEdition e;
    e.kind = TWorkbenchEdition::ControlPrice;
    e.defaultMode = wmControlPrice;
    e.caption = QStringLiteral("清单控制价制作系统");
    e.bidCaption = QStringLiteral("投标清单文件制作系统");
    e.bidTitle = QStringLiteral("清单投标制作系统");
    e.openExtensions = {QStringLiteral(".tkzj"), QStringLiteral(".zbqdwj"), QStringLiteral(".招标清单文件")};
    e.wrongExtensionMessage = QStringLiteral("您所打开的文件格式不对！");
    e.openFilter = QStringLiteral("清单文件 (*.tkzj *.zbqdwj)");
    e.hasBidMode = true;
    e.clearsNamesAtCreate = true;
    e.showFallbackMode = wmControlPrice;
    return e;
}

TWorkbenchEdition zentrowEdition()
{
    TWorkbenchEdition e;
    e.kind = TWorkbenchEdition::Tender;
    e.defaultMode = wmTender;
    e.caption = QStringLiteral("招标清单制作系统");
    e.openExtensions = {QStringLiteral(".vel")};
    e.wrongExtensionMessage = QStringLiteral("招标清单制件工具只能打开招标清单格式的文件！");
    e.openFilter = QStringLiteral("招标清单编辑文件 (*.vel)");
    // Without a bid mode, bidCaption and bidTitle are left empty above.
    e.hasBidMode = false;
    e.clearsNamesAtCreate = false;
    e.showFallbackMode = wmTender;
    return e;
}

} // namespace cost
