/*
 * Shows a sealed PDF and asks the user to confirm it or report it as faulty. GetPdfCount and
 * FLoadPdf both load the file into the embedded viewer and note in FIsError whether that worked.
 * The confirm button accepts the dialog only while the viewer holds a document with pages; the
 * other button rejects it.
 */
#include "docgen/forms/UnitShowPdf.h"

#include "docgen/forms/PDFiumMainFrame.h"
#include "platform/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmShowPdf::TfrmShowPdf(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowPdf"));
    setWindowTitle(QStringLiteral("显示PDF"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(41);
    auto* top = new QHBoxLayout(pnl1);
    top->setContentsMargins(0, 0, 0, 0);
    lblCaption = new QLabel(QStringLiteral("    请认真核对签章后的PDF文件内容是否有误！！！"), pnl1);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(19);
    lblCaption->setFont(font);
    lblCaption->setStyleSheet(QStringLiteral("color: red;"));
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(lblCaption, 1);

    pnl2 = new QWidget(pnl1);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedWidth(284);
    auto* buttons = new QHBoxLayout(pnl2);
    btn_OK = new QPushButton(QStringLiteral("确认无误"), pnl2);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_Err = new QPushButton(QStringLiteral("文件有误"), pnl2);
    btn_Err->setObjectName(QStringLiteral("btn_Err"));
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Err);
    top->addWidget(pnl2);
    layout->addWidget(pnl1);

    PDFiumMainFrame1 = new TPDFiumMainFrame(this);
    layout->addWidget(PDFiumMainFrame1, 1);

    connect(btn_OK, &QPushButton::clicked, this, &TfrmShowPdf::btn_OKClick);
    connect(btn_Err, &QPushButton::clicked, this, &QDialog::reject);
    // Paired with frmUnInit in the destructor.
    PDFiumMainFrame1->frmInit();
}

TfrmShowPdf::~TfrmShowPdf()
{
    // Runs before Qt deletes the child widgets, so the frame still exists here.
    PDFiumMainFrame1->frmUnInit();
}

int TfrmShowPdf::GetPdfCount(const QString& APdfName)
{
    // Set before the attempt, so a load that throws leaves the error standing. Once the file opens
    // it is cleared whatever the page count, whereas FLoadPdf also asks for at least one page.
    FIsError = true;
    try {
        PDFiumMainFrame1->LoadFile(APdfName);
    } catch (const std::exception&) {
        return 0;
    }
    FIsError = false;
    return PDFiumMainFrame1->pageCount();
}

void TfrmShowPdf::FLoadPdf(const QString& APdfName)
{
    FIsError = true;
    FPdfFileName = APdfName;
    try {
        PDFiumMainFrame1->LoadFile(APdfName);
    } catch (const std::exception&) {
        // The exception ends here; the caller learns of the failure from FIsError, which is still
        // true.
        return;
    }
    if (PDFiumMainFrame1->pageCount() > 0)
        FIsError = false;
}

void TfrmShowPdf::btn_OKClick()
{
    if (PDFiumMainFrame1->pageCount() > 0) {
        accept();
        return;
    }
    platform::Prompter::instance().message(QStringLiteral("校验签章后的PDF文件出错，不能导出！"),
                                           QStringLiteral("错误"), platform::Prompter::Icon::Error);
    FIsError = true;
    // Sets the result without closing the dialog, so the user can still choose the other button.
    setResult(0);
}
