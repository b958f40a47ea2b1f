#pragma once
// The single-project frame of the main window's sheet "单项信息": the HTML
// page 单项工程信息 below the name box (the tender edition: a group box of
// labelled boxes, the amounts read-only); the main window stores what is
// typed in the name box.

#include "cost/shell/GlobalVariable.h"

#include <QWidget>

#include <functional>

class QDoubleSpinBox;
class QLineEdit;
class QTabWidget;
class TReadOnlyPageHost;

namespace cost {

class TDM;

class TFrameXM : public QWidget {
    Q_OBJECT
public:
    TFrameXM(std::function<TDM&()> dataModule, const TWorkbenchGlobals* globals, bool tenderEdition,
             QWidget* parent = nullptr);

    int FXMID = 0;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* ts_xm_xx = nullptr;
    TReadOnlyPageHost* dxgcxx_HtPanel = nullptr;   // made when first shown; none in the tender edition
    QLineEdit* edtXMMC = nullptr;
    QLineEdit* edtXMMC2 = nullptr;
    QDoubleSpinBox *edtXMZJ = nullptr, *edtFbfxhj = nullptr, *edtCsxmhj = nullptr, *edtqtxmhj = nullptr,
                   *edtGF = nullptr, *edtSJ = nullptr, *edtAQWMSGF = nullptr, *edtZGJ = nullptr;

    void SetXMXX(const QString& AXmid);
    void cxPageControl1Change(int page);

private:
    std::function<TDM&()> m_dataModule;
    const TWorkbenchGlobals* m_globals;
    bool m_tender;
};

} // namespace cost
