#pragma once
// The check-result window: the findings list of a data check (or the rows
// of a data import) in a grid, a summary line and an OK button. Callers
// fill the grid from their list, set the caption and lbl_MSG, and show it
// modally.

#include "content/checks/BidCheck.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmJyjg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJyjg(QWidget* parent = nullptr);

    // Shows the rows of the list (jyDataSource).
    void setRows(const content::checks::TJyMemTable& table);

    QTableWidget* grid = nullptr;
    QLabel* lbl_MSG = nullptr;
    QPushButton* btnOk = nullptr;
};

