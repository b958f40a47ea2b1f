#pragma once
// The older certificate-source dialog "请选择": USB key or mobile
// certificate, for sealing and for encryption at once. OK, Cancel and the
// close button all store both kinds; only OK answers Accepted. It lives as
// long as the main window, so the last choice stays selected.

#include "export/ExportState.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfrmXuanZeZhengShu : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXuanZeZhengShu(QWidget* parent = nullptr, exportpack::ExportState* state = nullptr);
    ~TfrmXuanZeZhengShu() override;

    void setExportState(exportpack::ExportState* state);
    exportpack::ExportState& exportState() { return *m_state; }

    QLabel* pnl_title = nullptr;          // "签章证书选择", the window is moved by it
    QToolButton* btn_close = nullptr;
    QRadioButton* RadioBtn_ukey = nullptr;
    QRadioButton* RadioBtn_ydzs = nullptr;
    QLabel* img_ukey = nullptr;
    QLabel* img_ydzs = nullptr;
    QLabel* pnl2_title = nullptr;         // "加密证书选择"
    QRadioButton* RadioBtn2_ukey = nullptr;
    QRadioButton* RadioBtn2_ydzs = nullptr;
    QLabel* img2_ukey = nullptr;
    QPushButton* btn_queding = nullptr;
    QPushButton* btn_quxiao = nullptr;

    // seal false: only the encryption choice, under the top title
    // "加密证书选择"; true: both choices under their own titles.
    void arrangeFor(bool seal);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeKinds();

    exportpack::ExportState m_ownState;
    exportpack::ExportState* m_state = &m_ownState;
    bool m_moving = false;
    QPoint m_moveOffset;
};

