#pragma once
// The cloud seal's wait window: shown while the local component seals, with
// "取消" to give up; it keeps the user off the other windows meanwhile.

#include "export/seal/PdfSeal.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class TfrmCloudSealWait : public QDialog, public exportseal::ICloudSealWait {
    Q_OBJECT
public:
    explicit TfrmCloudSealWait(QWidget* parent = nullptr);

    void showWait(const std::function<void()>& cancel) override;
    void hideWait() override;

    QLabel* LabelMsg = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // Closing the window is a cancel too.
    void reject() override;

private:
    std::function<void()> m_cancel;
};
