#pragma once
// The dialog "EXCEL文件导入设置": a thin window over ExcelImport. The sheet
// list and the row range on top, the field records left of a read-only
// preview of the active sheet (column letters and row numbers as headers,
// merged areas spanned), 确定 and 取消 below. Created once, hidden and
// shown again for every import.

#include "cost/frames/ExcelImport.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QSpinBox>

class TfrmWait;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace cost {

// The active sheet's used area as the preview shows it.
class TSheetPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setSheet(const workbook::Workbook* book, const workbook::Sheet* sheet);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const workbook::Workbook* m_book = nullptr;
    const workbook::Sheet* m_sheet = nullptr;
};

// The field records: 名称, 对应位置 (editable), 列数.
class TFieldRecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFieldRecordsModel(ExcelImport& import, QObject* parent = nullptr);
    void refresh();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    ExcelImport& m_import;
};

// 末尾行: 0, or the box left empty, stands for the sheet's last row.
class TEmptyZeroSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

class TfrmExcelDRSZ : public QDialog {
    Q_OBJECT
public:
    TfrmExcelDRSZ(std::function<sqlite::Connection&()> database, std::function<QString()> templateCode,
                  QWidget* parent = nullptr);

    ExcelImport core;
    // The wait window shown while a sheet is read; the form table sets it.
    QPointer<TfrmWait> waitWindow;
    // The caller's fields, kept on the import.
    TDRType& FDRType = core.FDRType;
    int& FZYID = core.FZYID;
    QString& FXlsFileName = core.FXlsFileName;
    bool& FisShowed = core.FisShowed;

    // Prepares the dialog for one import: 0 ready, -1 after its message.
    int InitExcelData(const TImportGrid* Sender, const QString& AXlsFileName);

    QComboBox* combobox_bmc = nullptr;
    QSpinBox* edt_qsh = nullptr;
    TEmptyZeroSpinBox* edt_mwh = nullptr;
    QLabel* lbl2 = nullptr;
    QGroupBox* groupFields = nullptr;
    QGroupBox* groupSheet = nullptr;
    QTableView* cxGrid_zdszTableView1 = nullptr;
    QTableView* sheetBook1 = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    void combobox_bmcPropertiesEditValueChanged(int index);
    void sheetBook1DblClick();
    void btn_okClick();
    void btn_cancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showActiveSheet();
    void focusRecord(int record);

    TSheetPreviewModel* m_preview = nullptr;
    TFieldRecordsModel* m_fields = nullptr;
};

} // namespace cost
