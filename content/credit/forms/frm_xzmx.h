#pragma once
// The credit-library selection form (caption "诚信库挑选材料"): the records
// of one scope in the grid of their category, with search, filters, order,
// ticks and picture previews; confirming prepares the pictures of the ticked
// records and hands back picture files and their captions. The preview
// window "预览" and the unused dialog "诚信库同步" live here too.

#include "content/credit/CxkLibrary.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>

class QGroupBox;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QVBoxLayout;

namespace credit {

// What the selection form hands back: whether it was confirmed, and the
// prepared picture files with their captions, one caption a file.
struct CxkPictureChoice {
    bool chosen = false;
    QStringList pictureFiles;
    QStringList pictureCaptions;
};

// "YYYY-MM-DD" for a text of digits that forms a yyyymmdd date; any other
// text unchanged.
QString cxkDateText(const QString& text);

// One picture download: the batch size, the picture's number in it, the
// target file and the address.
struct CxkPictureFetch {
    int total = 0;
    int index = 0;
    QString file;
    QString url;
};
// True when the download completed; status is the server's HTTP status.
using CxkDownloader = std::function<bool(const CxkPictureFetch& fetch, int& status)>;

// The rows of one kind table in a grid: only the selection column edits.
class CxkRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Check, Text, Date, Link };
    struct Column {
        QString caption;
        QString field;
        Kind kind;
    };
    enum class Show { All, Selected, Unselected };

    explicit CxkRecordModel(QList<Column> columns, QObject* parent = nullptr);

    void setRows(const QStringList& fields, const QVector<QVariantMap>& rows);
    void clearRows() { setRows({}, {}); }
    const QStringList& fieldNames() const { return m_fields; }
    // A name search replaces the show filter and the other way round.
    void setSearch(const QString& nameField, const QString& text);
    void setShow(Show show);
    QVariantMap rowAt(int row) const { return m_rows.value(m_visible.value(row, -1)); }
    const QList<Column>& columns() const { return m_columns; }
    int linkColumn() const;

    // Row numbers show red for the rows selected here.
    void setSelection(QItemSelectionModel* selection);

    // Asked before a tick is stored: false keeps the row as it was.
    std::function<bool(int row, bool ticked)> postTick;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void applyFilter();

    QList<Column> m_columns;
    QStringList m_fields;
    QVector<QVariantMap> m_rows;
    QVector<int> m_visible;
    Show m_show = Show::All;
    QString m_searchField;
    QString m_searchText;
    QItemSelectionModel* m_selection = nullptr;
};

} // namespace credit

class TfrmVELGridYuLan;

class Tfrm_xzmx : public QDialog, public credit::CxkLibrary {
    Q_OBJECT
public:
    explicit Tfrm_xzmx(QWidget* parent = nullptr);
    ~Tfrm_xzmx() override;

    int FMaxCount = 0;          // most ticked records; 0 or less: no limit
    QString FTempDir;           // picture files go here (the user's private temp folder when empty)
    credit::CxkDownloader downloadPicture;   // the download window's road
    // The preview window; the program's own when set, else one of the form.
    TfrmVELGridYuLan* previewWindow();
    void setPreviewWindow(TfrmVELGridYuLan* window);
    // The last confirmation's result; every showing and every "确定" starts
    // from none.
    const credit::CxkPictureChoice& choice() const { return m_choice; }

    QWidget* Panel1 = nullptr;
    QLabel* cxk_bt_lab_tsxx = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* AdvShapeButton3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QTableView* grid_zzxy = nullptr;
    QTableView* grid_qyyj = nullptr;
    QTableView* grid_qyhj = nullptr;
    QTableView* grid_qt = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* rdbt_xsqb = nullptr;
    QRadioButton* rdbt_xsxz = nullptr;
    QRadioButton* rdbt_xswxx = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QPushButton* AdvShapeButton4 = nullptr;
    QPushButton* AdvShapeButton5 = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* btn_cxtb = nullptr;
    QPushButton* btn_qd = nullptr;
    QPushButton* btn_qx = nullptr;
    QTableView* cxGrid1DBTableView1 = nullptr;   // the grid of the current category

    credit::CxkRecordModel* modelOf(QTableView* grid) const;

    void FormShow();
    void cxk_Display();
    void SetDisplayGridByLB(const QString& lb);
    void AdvShapeButton3Click();
    void rdbt_xsqbClick();
    void rdbt_xsxzClick();
    void rdbt_xswxxClick();
    void AdvShapeButton4Click();
    void AdvShapeButton5Click();
    bool qy_cxk_xx_PropertiesChange(int row, bool ticked);
    void btn_qdClick();
    void btn_qxClick();
    void btn_cxtbClick();
    void grid_ViewCellClick(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    // The steps of the constructor.
    QWidget* buildSearchBar();
    QWidget* buildListBox();
    QVBoxLayout* buildSideBar();
    QWidget* buildButtons();
    void connectControls();
    QTableView* gridOf(const QString& lb) const;
    QTableView* makeGrid(const char* name, QList<credit::CxkRecordModel::Column> columns);
    void reloadCurrent(int focusRow);
    void move(bool up);
    QVariantList scope() const;
    // Downloads a picture into file and stores it with its record; false
    // when the download failed or did not give a picture.
    bool fetchPicture(const QVariantMap& attachment, int total, int index, const QString& file);
    QString pictureFileName(const QVariantMap& attachment) const;
    void fitColumns();

    QVBoxLayout* m_gridArea = nullptr;
    TfrmVELGridYuLan* m_ownPreview = nullptr;
    QPointer<TfrmVELGridYuLan> m_programPreview;
    credit::CxkPictureChoice m_choice;
};

// The attachment preview: per picture its file name and the picture.
class TfrmVELGridYuLan : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVELGridYuLan(QWidget* parent = nullptr);

    QString FLB;
    QString FDIRID;
    QString FBID;
    QString FJID;
    boq::TDM* DM = nullptr;

    // Loads the cards from the store (also done when the window shows).
    void loadPictures();
    int cardCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_cards = nullptr;
};

// Created at start-up; nothing shows it.
class Tcxk_xzsflx_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tcxk_xzsflx_frm(QWidget* parent = nullptr);
};

