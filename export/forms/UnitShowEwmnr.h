#pragma once
// The mobile certificate's scan dialog: the window over exportca::TShowEwmnr.
// A top line, the QR code of the content with its eight corner bars, and a
// bottom line naming the regional trading app and the service telephone
// (settings). Closing asks the logic first: the first close is refused.

#include "common/OrlindeSettings.h"
#include "export/ca/ShowEwmnr.h"
#include "export/forms/QrScanWindow.h"

#include <QImage>

class QLabel;

// The settings of the bottom line: under kScanSettingsKey, the app's name
// and the service telephone number.
inline constexpr const char* kScanSettingsKey = common::kOrlindePlatformSection;
inline constexpr const char* kScanAppNameValue = common::kMobileAppNameValue;
inline constexpr const char* kScanTelephoneValue = common::kServiceTelephoneValue;

// The QR code of a text, one pixel per module with a four-module quiet
// zone, black on white; a null image when it cannot be drawn here.
QImage qrCodeImage(const QString& text);

class TfrmShowEwmnr : public TQrScanWindow<exportca::TShowEwmnr> {
    Q_OBJECT
public:
    explicit TfrmShowEwmnr(QWidget* parent = nullptr);
    ~TfrmShowEwmnr() override;

    QLabel* dxBarCode1 = nullptr;
    QLabel* pnl_bottom = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showContent();
};

