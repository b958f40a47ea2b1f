/*
 * Keeps one binder for the whole program, built on first use, and locates the layouts.
 */
#include "boq/forms/BillReportWindow.h"

#include <QCoreApplication>

boq::reports::TBillReportBinder& BillReportBinder()
{
    static boq::reports::TBillReportBinder binder;
    return binder;
}

QString BillReportDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bb/");
}
