/*
 * Builds the fixed-size result dialog and copies check rows into its read-only grid. The
 * constructor creates all widgets, so setRows can be called at once and again later; the OK button
 * ends the dialog as accepted.
 */
#include "bid/forms/frmJyjg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmJyjg::TfrmJyjg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJyjg"));
    setWindowTitle(QStringLiteral("校验结果"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(820, 480);
    setFixedSize(size());
    // Subtracting half the window's size centres it: on a free area of 1920 x 1040 the corner goes
    // to 959 - 409 = 550 and 519 - 239 = 280.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    grid = new QTableWidget(0, 4, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("内容"), QStringLiteral("位置"), QStringLiteral("错误信息"), QStringLiteral("说明")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The first three columns take 600 of the 820 pixels, and the last one gets what is left.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 180);
    grid->setColumnWidth(1, 120);
    grid->setColumnWidth(2, 300);
    lbl_MSG = new QLabel(this);
    lbl_MSG->setObjectName(QStringLiteral("lbl_MSG"));
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbl_MSG, 1);
    bottom->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);
}

void TfrmJyjg::setRows(const content::checks::TJyMemTable& table)
{
    // Going through zero rows deletes the items of an earlier fill.
    grid->setRowCount(0);
    // The rows must exist before setItem, so RecordCount() has to agree with the length of rows().
    grid->setRowCount(table.RecordCount());
    int r = 0;
    for (const content::checks::CheckRow& row : table.rows()) {
        // The order follows the header labels set in the constructor.
        const QString fields[] = {row.dirname, row.pkgname, row.nr, row.SM};
        // The grid takes ownership of each item.
        for (int c = 0; c < 4; ++c)
            grid->setItem(r, c, new QTableWidgetItem(fields[c]));
        ++r;
    }
}
