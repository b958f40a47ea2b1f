/*
 * Tells the user where the exported bid file lies and opens that place on request. setInfo must
 * come before the button is of use: it stores the path and the file that Button1Click later
 * examines on disk. The desktop is reached through two replaceable function members, which the
 * constructor points at ClientHelpers.
 */
#include "export/forms/frmExportMsg.h"

#include "common/ClientHelpers.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmExportMsg::TfrmExportMsg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExportMsg"));
    setWindowTitle(QStringLiteral("提示信息"));
    auto* layout = new QVBoxLayout(this);
    RzPanel1 = new QLabel(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setWordWrap(true);
    RzPanel1->setAlignment(Qt::AlignCenter);
    // Lets the user select the path in the message and copy it.
    RzPanel1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = RzPanel1->font();
    big.setPointSize(big.pointSize() + 3);
    RzPanel1->setFont(big);
    urlLab_upload = new QLabel(this);
    urlLab_upload->setObjectName(QStringLiteral("urlLab_upload"));
    urlLab_upload->setOpenExternalLinks(false);
    RzPanel2 = new QLabel(this);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setWordWrap(true);
    QPalette red = RzPanel2->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    RzPanel2->setPalette(red);
    layout->addWidget(RzPanel1, 1);
    layout->addWidget(urlLab_upload);
    layout->addWidget(RzPanel2);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("打开"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("关闭"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    resize(668, 289);

    showFolder = [](const QString& folder) { return ClientHelpers::OpenFolderInExplorer(folder); };
    openFile = [](const QString& file) { return ClientHelpers::ShellOpenFile(file); };

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { close(); });
}

TfrmExportMsg::~TfrmExportMsg()
{
}

void TfrmExportMsg::setInfo(const QString& info, const QString& fileName)
{
    path = info;
    // The length check below counts bytes in the local encoding, not characters: in UTF-8, 85
    // Chinese characters make 255 bytes and pass, 86 make 258 and bring the warning. The message
    // does not stop the rest, so the texts are filled either way.
    tbwj = fileName;
    // The platform refuses longer names; the export itself succeeded.
    if (fileName.toLocal8Bit().size() > 255)
        platform::Prompter::instance().message(QStringLiteral("导出的文件总路径长度太长，请修改文件名后再上传！"),
                                               QStringLiteral("提示"), platform::Prompter::Icon::Warning);
    RzPanel1->setText(QStringLiteral("投标文件导出成功!") + QStringLiteral("\r\n") + QStringLiteral("存放在\"") + info
                      + QStringLiteral("\""));
    RzPanel2->setText(QStringLiteral("注：请将导出的文件在项目规定的时间内登录招标采购平台上传！"));
    urlLab_upload->clear();
    urlLab_upload->setToolTip(QString());
    // Centred on the main window.
    QWidget* main = parentWidget() ? parentWidget() : QApplication::activeWindow();
    // Without a parent the active window may be this dialog or none, and the position is then left
    // alone. Otherwise the centres meet: for a main window centred at (960, 540), a 668 × 289
    // dialog moves to (627, 396).
    if (main && main != this)
        move(main->geometry().center() - rect().center());
}

void TfrmExportMsg::Button1Click()
{
    // Works on a copy, so path keeps its spelling. Outside Windows a backslash is an ordinary name
    // character, and QFileInfo would not split "out\a.zip" into folder and file.
    QString target = path;
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(target);
    if (info.isFile()) {
        // No file manager here selects a file: its folder is shown. Where
        // nothing opens the folder, the user has heard it once.
        const bool shown = !showFolder || showFolder(info.absolutePath());
        // An unset showFolder counts as shown, so the file can still be opened; an unset openFile
        // is skipped, because calling an empty std::function throws.
        if (shown && !tbwj.isEmpty() && QFileInfo(tbwj).isFile() && openFile)
            openFile(tbwj);
    } else if (info.isDir()) {
        // For a folder just the folder is shown and tbwj is not opened. A path that is neither
        // file nor folder, such as an empty one, does nothing.
        if (showFolder)
            showFolder(info.absoluteFilePath());
    }
}
