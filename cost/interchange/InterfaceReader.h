#pragma once
// The readers of the zip interface file (.YDBX): the project document and
// every unit-work document it names, staged into the Y_ tables of the
// project database. They only stage: pairing with the project and the merge
// are the import's. One walk of each tree, through the model's walkers;
// every staged row takes a new GUID and every value is bound. Errors (a
// document that is not well-formed or missing, a summary number that is no
// number, SQL) raise to the import, which rolls the staging back.

#include "cost/model/ConstructionProject.h"
#include "cost/model/ExchangeForms.h"
#include "cost/model/UnitWork.h"
#include "cost/model/UnitWorkRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }

namespace cost::interchange {

class TInterfaceReader {
public:
    TInterfaceReader(sqlite::Connection& db, platform::Prompter& prompter);
    ~TInterfaceReader();

    // The order number of staged content rows (Y_HLB.XH) over the whole
    // file; the import sets it to 0 before each import.
    int gHlbXh = 0;
    // A compile date that is no date stages now().
    exchange::Clock now;
    // Called every few hundred staged rows (at most every 40 ms), so a
    // window can breathe.
    std::function<void()> pump;

    // The section row, then each single project with its unit works, then
    // the unit works directly under Projectfee in the single project of key
    // 0. A nested SectionalWorks shows its message (caption "提示") and
    // gives 1, what came before it staged; the import goes on to the
    // mapping. 0 when the whole tree was staged.
    int bd_SaveConsProg(const ConstructionProject::IXMLConstructionProject& AItem, const QString& APath);
    // One unit work: its file (named by RelFileName inside APath), every
    // table of it, then its Y_ZYXX row and the names of its content rows.
    int zy_SaveUnitWork(const ConstructionProject::IXMLUnitWorks& AItem, const QString& APath, int AXmid, int AZyid);

    // Fee summary: one row per line of known kind (Rate and Total must be
    // numbers).
    int dg_SaveSummaryItem(const unitwork::SummaryRow& AItem, int AZYID);

    // Bill table and unit-price measures, called by the position walk with
    // each element's path code; the item and norm routines give the row's
    // ZMID.
    int dg_SaveDivisionalWorks(const UnitWork::IXMLDivisionalWorks& AItem, int AZYID, const QString& Acode, int& AXH);
    qint64 dg_SaveListProjects(const UnitWork::IXMLListProjects& AItem, int AZYID, const QString& Acode, int& AXH);
    qint64 dg_SaveNorm(const UnitWork::IXMLNorm& AItem, int AZYID, qint64 AZMID, const QString& Acode, int& AXH);
    int dg_SaveDivisionalWorks_dj(const UnitWork::IXMLDivisionalWorks& AItem, int AZYID, const QString& Acode,
                                  int& AXH);
    qint64 dg_SaveListProjects_dj(const UnitWork::IXMLListProjects& AItem, int AZYID, const QString& Acode, int& AXH);
    qint64 dg_SaveNorm_dj(const UnitWork::IXMLNorm& AItem, int AZYID, qint64 AZMID, const QString& Acode, int& AXH);
    // Contents of a norm (nested items flat under it) and a bill item's
    // resource analysis.
    int dg_SaveResElements(const UnitWork::IXMLNorm& ANorm, qint64 AZMID);
    int dg_SaveResElementItem(const UnitWork::IXMLResElementItem& AItem, qint64 AZMID);
    int dg_SaveBillAnalysis(const UnitWork::IXMLListProjects& AItem, qint64 AZMID);
    // Total-price measures, flat as kind-21 fee details.
    int dg_SaveDivisionalWorks_zj(const UnitWork::IXMLDivisionalWorksList& AItem, int AZYID);
    int dg_SaveListProjects_zj(const UnitWork::IXMLListProjectsList& AItem, int AZYID);

    // The other tables; AXH by value gives a row's nested rows the parent's
    // number + 1, + 2 ...; by reference (service fees) every row the next.
    int dg_SaveExtraItem(const UnitWork::IXMLExtraItem& AItem, int AZYID, int ALB, int AXH, const QString& AGuid);
    int dg_SaveProvisionalItem(const UnitWork::IXMLProvisionalItem& AItem, int AZYID, int ALB, int AXH,
                               const QString& AGuid);
    int dg_SaveMaterialAppraisalItem(const UnitWork::IXMLMaterialAppraisalItem& AItem, int AZYID, int ALB, int AXH,
                                     const QString& AGuid);
    int dg_SaveSpecialtyAppraisalItem(const UnitWork::IXMLSpecialtyAppraisalItem& AItem, int AZYID, int ALB,
                                      int AXH, const QString& AGuid);
    // One day-work item of a recognised kind (the groups are walked by
    // unitwork::dayWorkEntries).
    int dg_SaveDayWorkItem(const unitwork::DayWorkEntry& AItem, int AZYID, const QString& AGuid);
    int dg_SaveServiceCostItem(const UnitWork::IXMLServiceCostItem& AItem, int AZYID, int ALB, const QString& AGuid,
                               int& AXH);
    int dg_SaveResourceItem(const UnitWork::IXMLResourceItem& AItem, int AZYID, int ALB, const QString& AGuid,
                            int AXH);

private:
    struct Statements;
    void counted();
    qint64 saveBillRow(int kind, const xmlbind::IXMLNode& element, int AZYID, const QString& code, int& AXH,
                       const QString& parentZmid);
    void saveContent(qint64 zmid, const QString& cjbh, const QString& cjmc, const QString& gg, const QString& dw,
                     double hl, double ysj, const QString& bz, bool zgbj, const QString& bz3);
    void saveFeeDetail(const QString& guid, int xh, int zyid, int kind, const QString& code, const QString& name,
                       const QString& unit, double sl, double dj, double je, const QString& remark);
    void saveTotalPriceMeasure(const xmlbind::IXMLNode& element, int xh, int zyid, bool heading);
    void refreshContentNames();

    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
    std::unique_ptr<Statements> FSt;
    int FRows = 0;
    QElapsedTimer FSincePump;
    // The unit's content rows without a name (HLID, trimmed BZ3) and the
    // first name of each trimmed resource code, for the name refresh.
    QList<std::pair<qint64, QString>> FNameless;
    QHash<QString, QString> FResourceNames;
};

} // namespace cost::interchange
