#pragma once
// The bill workbook page tp_xls_qd (kind "7"): the page build that names
// the bid's workbook and sheet description and opens them in the bill
// workbook form, the entry the directory save writes for it, and the
// buttons of its panel RzPanel4 (save with the bill data file gclqd.xml,
// check, import, data view, the two exports) plus the two exports of the
// page tp_xls.

#include "content/EditorPage.h"

#include <QObject>
#include <QString>

class QPushButton;
class QWidget;
class TfrmContent;

namespace boq::forms { class TFormGCLQD; }

namespace content {

inline const QString kWorkbookDescriptionMissing = QStringLiteral("招标文件出错，请下载新的招标文件重新制作！");
inline const QString kWorkbookDescriptionUnknown = QStringLiteral("招标文件出错，请联系相关人员！");
inline const QString kWorkbookSaveError = QStringLiteral("保存数据出错！");
inline const QString kWorkbookSaveFailed = QStringLiteral("保存数据失败！不能保存数据！");
inline const QString kWorkbookSavedWithErrors =
    QStringLiteral("已经保存文件，但文件校验有误，请修改校验中的错误！\r\n如果校验有错误将不能生成工程量清单信息！");
inline const QString kWorkbookExportFailed = QStringLiteral("保存文件失败！");
inline const QString kWorkbookNoTemplate = QStringLiteral("下载模版文件失败，没有模版文件！");
inline const QString kWorkbookNotImported = QStringLiteral("您还没有导入清单文件，请先执行导入！");
// The save dialog's filter; the capital extension too, as matching here
// is case-sensitive.
inline const QString kWorkbookSaveFilter = QStringLiteral("Excel File (*.xls *.XLS)");

class TWorkbookPage : public QObject, public KindBranch {
    Q_OBJECT
public:
    // Builds the button panel on tp_xls_qd and takes kind "7" in the form's
    // node editor.
    explicit TWorkbookPage(TfrmContent* form);

    void attachTo(TEditorCore& core);
    // The bill workbook form the page drives; without one the form the
    // main window put into tp_xls_qd.
    void setWorkbookForm(boq::forms::TFormGCLQD* form) { m_qd = form; }
    boq::forms::TFormGCLQD* workbookForm() const;

    bool build(TEditorCore& core, const QString& ABId, const xmlbind::IXMLNode& dir,
               const xmlbind::IXMLNode& content) override;
    bool save(TEditorCore& core, const xmlbind::IXMLNode& content, Entry& entry) override;

    // --- RzPanel4 --------------------------------------------------------------------
    void tbn_qd_bcsjClick();
    void tbn_qd_jysjClick();
    void btnImpQDClick();
    void rbn_qd_cksjClick();
    void btnExpQDClick();
    void btnExpQDMBClick();
    // --- tp_xls ----------------------------------------------------------------------
    void btnExportXLS0Click();
    void btnExportXLS1Click();
    // Nothing to do.
    void tp_xls_qdClick() {}
    void rbZongXClick() {}
    void rbHengXClick() {}

    QWidget* RzPanel4 = nullptr;
    QPushButton* btnExpQD = nullptr;
    QPushButton* btnExpQDMB = nullptr;
    QPushButton* btnImpQD = nullptr;
    QPushButton* rbn_qd_cksj = nullptr;
    QPushButton* tbn_qd_bcsj = nullptr;
    QPushButton* tbn_qd_jysj = nullptr;
    QWidget* tp_xls = nullptr;   // no build selects it
    QPushButton* btnExportXLS0 = nullptr;
    QPushButton* btnExportXLS1 = nullptr;

private:
    QString workDir() const;
    // The file of a url path inside the work folder, when it exists.
    QString existing(const QString& url) const;
    // The kind-7 content the page holds, else null.
    xmlbind::IXMLNode heldContent() const;
    // The save dialog's answer, with the default extension; empty when cancelled.
    QString chooseTarget() const;
    void copyTo(const QString& source, const QString& target);
    void saveDirectory();

    TfrmContent* m_form;
    boq::forms::TFormGCLQD* m_qd = nullptr;
};

} // namespace content
