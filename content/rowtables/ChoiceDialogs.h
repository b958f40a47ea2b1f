#pragma once
// The three choice dialogs of the node editor's product and agent grids.
// Each is made for one use; what it lists comes from MainDM's tables by
// value, and it changes nothing but the brand rows of its own agent.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;
class TMainDM;

namespace content {

// "选择代理商": the suppliers not yet an agent of the content.
class TfrmChooseGHS : public QDialog {
public:
    TfrmChooseGHS(TMainDM& dm, QWidget* parent = nullptr);
    QString m_GYSBH;   // out
    QTableView* gd_DLS = nullptr;
    void btnOkClick();

private:
    QStandardItemModel* m_model = nullptr;
};

// "选择代理品牌": the products with their brands, checked as the agent's
// brand rows say; OK rewrites those rows and gives their text.
class TfrmChoosePMXH : public QDialog {
public:
    TfrmChoosePMXH(TMainDM& dm, const QString& gysbh, QWidget* parent = nullptr);
    QString m_GYSBH;   // in
    QString m_PPXHS;   // out
    QTreeWidget* productTreeView = nullptr;
    void FormActivate();
    void RzDialogButtons1ClickOk();

private:
    TMainDM& m_dm;
};

// "选择商品型号": the unused models of the page's products (the lot's
// catalogue lines), with the picture of the focused one from the work folder.
class Tfrm_ChoosePPXH : public QDialog {
public:
    Tfrm_ChoosePPXH(TMainDM& dm, const QStringList& pkgPMBH, const QString& workDir, QWidget* parent = nullptr);
    QStringList pkg_PMBH;       // in
    QString m_PPBH, m_CPMC;     // out
    QTableView* grd_PPXH = nullptr;
    QLabel* img_CPTP = nullptr;
    void btnOkClick();
    // The picture file of a stored path inside the work folder; empty when
    // none exists there.
    static QString pictureFile(const QString& workDir, const QString& cptp);

private:
    void showPicture();
    QStandardItemModel* m_model = nullptr;
    QString m_workDir;
};

} // namespace content
