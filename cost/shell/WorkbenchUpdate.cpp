/*
 * Fills in the program names, messages and form switches of an update client and starts nothing
 * itself; client.programFile must be set before the call, because MainFileName is taken from it.
 */
#include "cost/shell/WorkbenchUpdate.h"

#include "common/update/AutoUpdate.h"

#include <QFileInfo>

namespace cost {

void ConfigureWorkbenchUpdate(TAutoUpdate& update, TUpdateClient& client)
{
    update.MainEntryName = QStringLiteral("ztkzj.EXE");
    update.MainFileName = QFileInfo(client.programFile).fileName();
    client.form.descriptorFromAddressOnly = true;
    client.form.failedCaption = QStringLiteral("提示信息");
    client.form.errorText = QStringLiteral("发现有升级文件，但升级出现错误！");
    client.form.errorBox = true;
    client.form.reportDownloadFailure = true;
    client.form.waitText = QStringLiteral("系统正在准备自动升级，请不要关闭升级程序...");
}

} // namespace cost
