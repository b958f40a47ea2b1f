#pragma once
// The certificate-kind dialog "证书选择": the bidder picks the certificate
// source for sealing (FLX 1) or for encryption (FLX 2) out of USB key,
// regional trading app scan and national mutual-recognition app. A
// borderless window with its own title bar; it lives as long as the main
// window, so the last choice stays preselected. It answers through the
// export state the main window hands it.

#include "export/ExportState.h"

#include <QButtonGroup>
#include <QColor>
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSizeGrip;
class QToolButton;

class TfrmXuanZeZhengShu3 : public QDialog {
    Q_OBJECT
public:
    // state: where the choice goes; the dialog keeps its own when null.
    explicit TfrmXuanZeZhengShu3(QWidget* parent = nullptr, exportpack::ExportState* state = nullptr);
    ~TfrmXuanZeZhengShu3() override;

    void setExportState(exportpack::ExportState* state);
    exportpack::ExportState& exportState() { return *m_state; }

    int FLX = 0;   // 1 seal-certificate mode, 2 encryption-certificate mode

    // Title bar.
    QWidget* pnl_titlebar = nullptr;
    QLabel* img_icon = nullptr;
    QLabel* lbl_caption = nullptr;
    QToolButton* btn_min = nullptr;
    QToolButton* btn_max = nullptr;
    QToolButton* btn_close = nullptr;

    // Rows, top to bottom.
    QLabel* pnl_qz_bt = nullptr;      // "签章证书选择"
    QWidget* pnl_qz_an = nullptr;
    QToolButton* RBtn_ukey = nullptr;
    QToolButton* RBtn_ydzs = nullptr;
    QToolButton* RBtn_zzhl = nullptr;
    QLabel* pnl_jm_bt = nullptr;      // "加密证书选择"
    QWidget* pnl_jm_an = nullptr;
    QToolButton* RBtn2_ukey = nullptr;
    QToolButton* RBtn2_ydzs = nullptr;
    QToolButton* RBtn2_zzhl = nullptr;
    QWidget* pnl_ck = nullptr;
    QCheckBox* ckbox_mrz = nullptr;
    QWidget* pnl_qd_an = nullptr;
    QPushButton* btn_queding = nullptr;
    QPushButton* btn_quxiao = nullptr;

    QButtonGroup* sealGroup = nullptr;
    QButtonGroup* encGroup = nullptr;

    // The look of the frame by activation.
    QColor frameColor() const { return m_frameColor; }
    QColor captionColor() const { return m_captionColor; }
    int closeGlyphAlpha() const { return m_closeAlpha; }
    int otherGlyphAlpha() const { return m_otherAlpha; }
    void applyActiveLook(bool active);

    // The border can be dragged to resize (restored window) or not
    // (maximised window).
    bool borderResizable() const { return m_borderResizable; }
    // Whether the maximise button shows the restore glyph.
    bool maxShowsRestoreGlyph() const { return m_restoreGlyph; }
    void toggleMaximized();

    // After the screen's scale changed: the minimum size again.
    void screenScaleChanged();

    // The buttons' actions.
    void btn_quedingClick();
    void btn_quxiaoClick();
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitleBar();
    void buildCertificateRows();
    void buildChoiceRows();
    void connectButtons();
    void updateMaxState();
    void drawGlyphs();

    exportpack::ExportState m_ownState;
    exportpack::ExportState* m_state = &m_ownState;
    QColor m_frameColor;
    QColor m_captionColor;
    int m_closeAlpha = 255;
    int m_otherAlpha = 190;
    bool m_borderResizable = true;
    bool m_restoreGlyph = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QSizeGrip* m_grip = nullptr;
    bool m_screenHooked = false;
    QMetaObject::Connection m_screenConnection;
};

