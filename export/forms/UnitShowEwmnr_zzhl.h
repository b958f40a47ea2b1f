#pragma once
// The cloud certificate's QR dialog: the window over TShowEwmnrZzhl. A top
// line, the QR picture with its corner marks, and the refresh button with
// its countdown. It only shows what the logic holds and passes on the
// user's close and refresh; the first close is refused by the logic.

#include "export/ShowEwmnrZzhl.h"
#include "export/forms/QrScanWindow.h"

class QLabel;
class QPushButton;

class TfrmShowEwmnr_zzhl : public TQrScanWindow<encpack::TShowEwmnrZzhl> {
    Q_OBJECT
public:
    explicit TfrmShowEwmnr_zzhl(QWidget* parent = nullptr);
    ~TfrmShowEwmnr_zzhl() override;

    QLabel* img_ewm = nullptr;
    QWidget* pnl_bom_xx = nullptr;
    QPushButton* btn_shuaxin = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPicture();
    void showButton();
};

