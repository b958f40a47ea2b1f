/*
 * Builds three small dialogs in code: an about box, a plain message and a prompt with a download
 * link. The about box creates its widgets once in the constructor, while its texts come from
 * FormCreate, which runs at construction and again at each show, so a changed title or setting
 * appears without rebuilding the window. The other two get their variable text from a setter and
 * end by closing themselves.
 */
#include "shell/frmAbout.h"

#include "shell/MainTitle.h"
#include "bid/velZAVAppSet.h"

#include "common/OrlindeSettings.h"
#include "suite_version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于本系统"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    labelMC = new QLabel(this);
    labelMC->setObjectName(QStringLiteral("labelMC"));
    QFont bold = labelMC->font();
    bold.setBold(true);
    labelMC->setFont(bold);
    labelVER = new QLabel(this);
    labelVER->setObjectName(QStringLiteral("labelVER"));
    lbl_Tel = new QLabel(this);
    lbl_Tel->setObjectName(QStringLiteral("lbl_Tel"));
    form->addRow(QStringLiteral("名  称："), labelMC);
    form->addRow(QStringLiteral("版本号："), labelVER);
    form->addRow(QStringLiteral("服务热线："), lbl_Tel);
    layout->addLayout(form);
    lbl_Url = new QLabel(this);
    lbl_Url->setObjectName(QStringLiteral("lbl_Url"));
    // Qt opens the link itself on a click, so no slot is connected; this needs the text to be an
    // anchor, which FormCreate builds.
    lbl_Url->setOpenExternalLinks(true);
    lbl_WEBNAME = new QLabel(this);
    lbl_WEBNAME->setObjectName(QStringLiteral("lbl_WEBNAME"));
    lbl_Right = new QLabel(this);
    lbl_Right->setObjectName(QStringLiteral("lbl_Right"));
    for (QLabel* l : {lbl_WEBNAME, lbl_Url, lbl_Right})
        layout->addWidget(l);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    // Comes last because FormCreate writes to the labels through their pointers, which are null
    // until created above.
    FormCreate();
}

// Can run repeatedly: it overwrites texts and visibility and adds no widgets or connections.
void TfrmAbout::FormCreate()
{
    // The main window's settings hold the title (App_Caption).
    const QString title = MainWindowAppTitle();
    setWindowTitle(QStringLiteral("关于") + title);
    labelMC->setText(title);
    labelVER->setText(QStringLiteral(SUITE_VERSION));
    // The publisher's contact texts are installation settings.
    const common::TPublisherTexts publisher = common::TOrlindeSettings().publisher();
    lbl_Tel->setText(publisher.Tel);
    const QString url = publisher.Url;
    // Escaping keeps a quote or ampersand in the address from breaking the href. An empty address
    // gives empty text instead of an empty anchor, so the loop below can hide the label.
    lbl_Url->setText(url.isEmpty() ? QString()
                                   : QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    lbl_WEBNAME->setText(publisher.WebName);
    lbl_Right->setText(publisher.Right);
    // A hidden label takes no room in the layout. The test works both ways, so a label hidden
    // earlier returns once its setting has text. lbl_Tel is left out because it shares a form row
    // with a caption.
    for (QLabel* l : {lbl_Url, lbl_WEBNAME, lbl_Right})
        l->setVisible(!l->text().isEmpty());
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // The title is set after the forms are created; follow it.
    FormCreate();
    QDialog::showEvent(event);
}

TfrmMsg::TfrmMsg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("提示信息"));
    auto* layout = new QVBoxLayout(this);
    RzPanel1 = new QLabel(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setWordWrap(true);
    RzPanel1->setMinimumSize(320, 60);
    layout->addWidget(RzPanel1);
    RzDialogButtons1 = new QDialogButtonBox(this);
    RzDialogButtons1->setObjectName(QStringLiteral("RzDialogButtons1"));
    RzDialogButtons1->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    RzDialogButtons1->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    // Both buttons call close, which QDialog treats as a rejection, so the dialog's result doesn't
    // tell which one was pressed.
    connect(RzDialogButtons1, &QDialogButtonBox::accepted, this, &QDialog::close);
    connect(RzDialogButtons1, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(RzDialogButtons1);
}

void TfrmMsg::setInfo(const QString& text)
{
    RzPanel1->setText(text);
}

TUrlMsgForm::TUrlMsgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UrlMsgForm"));
    setWindowTitle(QStringLiteral("提示"));
    auto* layout = new QVBoxLayout(this);
    msgLabel = new QLabel(QStringLiteral("系统没有安装...请点击下面链接下载后安装"), this);
    msgLabel->setObjectName(QStringLiteral("msgLabel"));
    tsURLLabel = new QLabel(this);
    tsURLLabel->setObjectName(QStringLiteral("tsURLLabel"));
    tsURLLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Without setOpenExternalLinks the label only reports the click, which lets one handler both
    // open the browser and dismiss the prompt.
    connect(tsURLLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        QDesktopServices::openUrl(QUrl(link));
        tsURLLabelClick();
    });
    layout->addWidget(msgLabel);
    layout->addWidget(tsURLLabel);
}

void TUrlMsgForm::setUrl(const QString& url)
{
    tsURLLabel->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
}

// Only closes the prompt; opening the address happens in the linkActivated handler before this is
// called.
void TUrlMsgForm::tsURLLabelClick()
{
    close();
}
