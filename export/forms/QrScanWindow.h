#pragma once
// The window of a QR scan dialog (the mobile certificate's, the cloud
// certificate's) over its logic: the frame, the top line the logic sets,
// the modal showing the logic runs, the close that asks the logic first
// (its first close is refused) and the corner marks around the code. Each
// window adds its code and bottom line.

#include "export/QrScan.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

template <class Logic>
class TQrScanWindow : public QDialog {
public:
    Logic& logic() { return m_logic; }

    QLabel* pnl_top_xx = nullptr;

    // Closing (title bar, Escape) asks the logic first.
    void reject() override
    {
        if (!m_logic.isShowing())
            QDialog::reject();
        else
            m_logic.FormCloseQuery();
    }

protected:
    // topFixed: the top line keeps its 60 px; otherwise it may grow.
    TQrScanWindow(const char* objectName, bool topFixed, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QString::fromLatin1(objectName));
        setWindowTitle(QStringLiteral("扫描二维码"));
        setModal(true);
        setFixedSize(440, 520);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        pnl_top_xx = new QLabel(this);
        pnl_top_xx->setObjectName(QStringLiteral("pnl_top_xx"));
        pnl_top_xx->setAlignment(Qt::AlignCenter);
        if (topFixed)
            pnl_top_xx->setFixedHeight(60);
        else
            pnl_top_xx->setMinimumHeight(60);
        QFont topFont = pnl_top_xx->font();
        topFont.setPointSize(14);
        topFont.setBold(true);
        pnl_top_xx->setFont(topFont);
        m_layout->addWidget(pnl_top_xx);
    }
    ~TQrScanWindow() override { m_logic.modalRunner = nullptr; }

    // Once the window's own parts are made.
    void followLogic()
    {
        QObject::connect(&m_logic, &qrscan::TQrScanDialog::topTextChanged, this,
                         [this] { pnl_top_xx->setText(m_logic.topText()); });
        QObject::connect(&m_logic, &qrscan::TQrScanDialog::closeRequested, this, [this] {
            if (isVisible())
                QDialog::done(QDialog::Rejected);
        });
        m_logic.modalRunner = [this] { exec(); };
    }

    void paintCorners(const QList<QRect>& bars, unsigned rgb)
    {
        QPainter painter(this);
        for (const QRect& bar : bars)
            painter.fillRect(bar, QColor::fromRgb(rgb));
    }

    QVBoxLayout* m_layout = nullptr;
    Logic m_logic;
};
