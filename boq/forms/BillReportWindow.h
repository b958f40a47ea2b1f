#pragma once
// The bid composer's report window: the one "打印设置" window of the
// program over the bill reports' bindings, pointed at the bid database the
// bid-data frame holds when the frame shows it.

#include "boq/reports/BillReportBinder.h"
#include "docgen/reports/forms/UnitBB.h"

using TfrmBaoBiao = docgen::reports::TfrmBaoBiao;

// The bindings the program's window uses.
boq::reports::TBillReportBinder& BillReportBinder();

// The report layouts beside the program (bb/).
QString BillReportDir();
