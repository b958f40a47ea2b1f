#pragma once
// The unit-project kind dialog: a specialty and a norm edition, whose pair
// gives the kind (the choice table of UnitDefaults). Created once and shown
// for each use; uZyxxDEMC is deNull until the choice is confirmed.

#include "cost/shell/UnitDefaults.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QPushButton;

namespace cost {

class TfrmXzdwgc : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXzdwgc(QWidget* parent = nullptr);

    TZyxx_DEType uZyxxDEMC = deNull;

    void ComboBox_dwgcChange();
    void Button1Click();
    void Button2Click();
    // The editions offered now, in order.
    QStringList editions() const;
    void chooseEdition(int index);

    QComboBox* ComboBox_dwgc = nullptr;
    QGroupBox* RadioGrp_delb = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillEditions(bool both);

    QButtonGroup* FEditions = nullptr;
    QGridLayout* FEditionGrid = nullptr;
};

} // namespace cost
