#pragma once
// tb_sctbwj: the bid bill writer the packer calls for each priced-bill
// content. Reads the bid database through its own read-only connection
// (never the frame's), writes the section and unit-project documents under
// resources/gclqd of the packing folder and reports progress through the
// shared progress window's state. Kept from running twice, or beside the
// interface-file import and export, by the program's gBusy.

#include "boq/pricedbill/BusyFlag.h"

#include <QString>

#include <functional>

namespace common { class ProgressState; }
namespace platform { class Prompter; }

namespace boq {

constexpr const char* kNoNorm = "不存在定额信息，不能导出！";
constexpr const char* kBadSection = "标段信息有误不能导出招标文件！";
constexpr const char* kWriteFailed = "生成投标清单文件异常！";

struct BidBillWriterEnv {
    BusyFlag& gBusy;
    platform::Prompter& prompter;
    common::ProgressState& progress;
    std::function<QString()> newId = {};   // file and element keys; fresh GUIDs when unset
};

// 0 written; 1 did not run (gBusy set, no norm edition, not one section);
// -1 a failure ended it (documents written before it stay). ABDName and
// AZYNames are cleared first; ABDName is set only on 0, AZYNames lists the
// unit documents written ("resources/gclqd/<key>.xml|" each).
int tb_sctbwj(const BidBillWriterEnv& env, const QString& ADBName, const QString& ADcml, const QString& ABID,
              const QString& ABMGYSXH, QString& ABDName, QString& AZYNames);

// The writer as the packer's seam (the type of exportpack::BillWriter):
// section name + "|" + the unit names, ok only for 0.
using BillWriterFn = std::function<QString(const QString& database, const QString& area, const QString& lot,
                                           const QString& bmgysxh, bool* ok)>;
BillWriterFn billWriterFor(std::function<BidBillWriterEnv()> env);

} // namespace boq
