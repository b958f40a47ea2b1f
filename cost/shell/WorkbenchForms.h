#pragma once
// The workbench's forms, created once at start in their order (the main
// window first) and destroyed at the end in reverse. The check scripts are
// compiled-in resources (Tfrm_JCSQL), not a form.

#include "cost/shell/TDM.h"
#include "cost/shell/WorkbenchEdition.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class TfrmShowMessage;
class TfrmWait;
class Tfrm_JYJG;
class Tfrm_MLDY;
namespace docgen::reports {
class TfrmBaoBiao;
}

namespace cost {

class Tfrm_ztKzj;
class Tmain_xjgc;
class TfrmXzdwgc;
class TfrmExcelDRSZ;
class TCostReportBinder;

// The data module as a form of the table.
class TDMHolder : public QObject {
    Q_OBJECT
public:
    explicit TDMHolder(QObject* parent = nullptr) : QObject(parent) { setObjectName(QStringLiteral("DM")); }
    TDM dm;
};

class TWorkbenchForms {
public:
    explicit TWorkbenchForms(const TWorkbenchEdition& edition);
    ~TWorkbenchForms();
    TWorkbenchForms(const TWorkbenchForms&) = delete;
    TWorkbenchForms& operator=(const TWorkbenchForms&) = delete;

    // The class names in creation order.
    static QStringList classNames();
    // Creates every form; the main window's creation runs with the
    // arguments, before the data module exists.
    void createAll(const QStringList& args);
    void destroyAll();
    QStringList createdClassNames() const { return m_created; }

    Tfrm_ztKzj* frm_ztKzj = nullptr;
    Tmain_xjgc* main_xjgc = nullptr;
    TDMHolder* DM = nullptr;
    TfrmXzdwgc* frmXzdwgc = nullptr;
    TfrmExcelDRSZ* frmExcelDRSZ = nullptr;
    TfrmWait* frmWait = nullptr;
    Tfrm_JYJG* frm_JYJG = nullptr;
    Tfrm_MLDY* frm_MLDY = nullptr;
    docgen::reports::TfrmBaoBiao* frmBaoBiao = nullptr;
    // The report window's bindings over the data module's connection.
    std::unique_ptr<TCostReportBinder> reportBinder;
    TfrmShowMessage* frmShowMessage = nullptr;

private:
    TWorkbenchEdition m_edition;
    QStringList m_created;
    std::vector<QObject*> m_order;
};

} // namespace cost
