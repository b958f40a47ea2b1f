#pragma once
// The converter window "金额大小写转换": figures to capitals and back. A
// thin form over RmbConvert.

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmRMB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRMB(QWidget* parent = nullptr);

    QFrame* rzpnl1 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLineEdit* edtSmall = nullptr;    // figures ("." as decimal point, "," allowed)
    QLineEdit* edtBig = nullptr;      // capital figures, right-aligned
    QToolButton* btnX2D = nullptr;    // figures to capitals
    QToolButton* btnD2X = nullptr;    // capitals to figures
    QFrame* rzpnl2 = nullptr;
    QPushButton* btnCancel = nullptr;

    // The figures field's value; 0 when it holds no number.
    double smallValue() const;

public Q_SLOTS:
    void btnX2DClick();
    void btnD2XClick();
    void btnCancelClick();
};

