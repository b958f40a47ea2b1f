/*
 * Shows three modal dialogs through which certificate code gets a password, a key login or a
 * chosen certificate. The two password dialogs register a callback with exportca when built and
 * take it back when destroyed, so one living instance serves repeated calls and must start each
 * one with cleared state. In both, ShowModal prepares the fields, blocks in exec() while the
 * button handlers store the answer, then hands it over and empties the password box. The
 * certificate list is instead built anew for each request and answers with a row index.
 */
#include "export/forms/CaForms.h"

#include "common/forms/TextRoom.h"
#include "export/ca/CaProviders.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// The title bar's close button and Esc end a dialog through reject() without a click on
// btn_cancel, so the cancel handlers below don't run for them. Results must therefore be reset
// before exec(), not only on cancel.
constexpr Qt::WindowFlags kFixedOnTop = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint
    | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

const QSize kPasswordCheckSize(320, 140);
const QSize kKeyLoginSize(360, 180);

void wipeEdit(QLineEdit* edit)
{
    QString text = edit->text();
    platform::wipeSecret(text);
    edit->clear();
}

} // namespace

Tfrm_Login_Bjcaht::Tfrm_Login_Bjcaht(QWidget* parent) : QDialog(parent, kFixedOnTop)
{
    setObjectName(QStringLiteral("frm_Login_Bjcaht"));
    setWindowTitle(QStringLiteral("校验密码"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入密码："), this));
    edt_password = new QLineEdit(this);
    edt_password->setObjectName(QStringLiteral("edt_password"));
    edt_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(edt_password);
    auto* buttons = new QHBoxLayout;
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    textroom::fixAtLeast(*this, kPasswordCheckSize);
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        // The target is set only while ShowModal runs; with none, the typed text is dropped.
        if (m_target) {
            platform::wipeSecret(*m_target);
            *m_target = edt_password->text();
        }
        wipeEdit(edt_password);
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, [this] {
        if (m_target)
            platform::wipeSecret(*m_target);
        wipeEdit(edt_password);
        reject();
    });
    // The callback captures this, so it must not outlive the dialog; the destructor replaces it
    // with an empty one.
    exportca::setPasswordDialog([this](QString& password) { ShowModal(password); });
}

Tfrm_Login_Bjcaht::~Tfrm_Login_Bjcaht()
{
    exportca::setPasswordDialog({});
}

void Tfrm_Login_Bjcaht::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every showing starts in the password box, whatever had the focus when
    // it last closed, so the PIN typed and Enter are what it takes.
    edt_password->setFocus(Qt::OtherFocusReason);
}

void Tfrm_Login_Bjcaht::ShowModal(QString& gKeyPassword)
{
    // Wiped before the dialog opens, so that closing it by Esc or the title bar can't leave the
    // caller with the password of an earlier call.
    platform::wipeSecret(gKeyPassword);
    wipeEdit(edt_password);
    // Points at the caller's string, so it is valid only until this call returns and is reset
    // right after exec().
    m_target = &gKeyPassword;
    exec();
    m_target = nullptr;
    // The button handlers have emptied the box already; this covers the ways out that bypass them.
    wipeEdit(edt_password);
}

TBJCA_LogFrom::TBJCA_LogFrom(QWidget* parent) : QDialog(parent, kFixedOnTop)
{
    setObjectName(QStringLiteral("BJCA_LogFrom"));
    setWindowTitle(QStringLiteral("证书登录"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择证书："), this));
    userCert = new QComboBox(this);
    userCert->setObjectName(QStringLiteral("userCert"));
    // A choice is a holder's name and a 40-digit key id: all of it shows.
    userCert->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(userCert);
    layout->addWidget(new QLabel(QStringLiteral("输入密码："), this));
    certPassword = new QLineEdit(this);
    certPassword->setObjectName(QStringLiteral("certPassword"));
    certPassword->setEchoMode(QLineEdit::Password);
    certPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));   // masked with "*"
    layout->addWidget(certPassword);
    auto* buttons = new QHBoxLayout;
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    textroom::fixAtLeast(*this, kKeyLoginSize);
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        // The caller learns from this value how the dialog ended: 1 for OK, 2 for cancel, and the
        // 0 set by FormShow when it was closed without either button.
        FseleButton = 1;
        const int at = userCert->currentIndex();
        // With an empty box the index is -1: OK still reports 1, but the certificate id and
        // password stay as FormShow cleared them.
        if (at >= 0) {
            FuserCertID = FuserCertList.value(userCert->itemData(at).toInt());
            FcertPW = certPassword->text();
        }
        wipeEdit(certPassword);
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, [this] {
        FseleButton = 2;
        wipeEdit(certPassword);
        reject();
    });
    exportca::setKeyLoginDialog([this](const QString& text) { return ShowModal(text); });
}

TBJCA_LogFrom::~TBJCA_LogFrom()
{
    exportca::setKeyLoginDialog({});
    platform::wipeSecret(FcertPW);
}

void TBJCA_LogFrom::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A choice is already made: the PIN typed and Enter take it.
    certPassword->setFocus(Qt::OtherFocusReason);
}

// Resets everything the last showing left, then fills the box from FuserCertstrs, which ShowModal
// must have set before. When no choice can be read the user gets a message, and the dialog still
// opens afterwards.
void TBJCA_LogFrom::FormShow()
{
    FseleButton = 0;
    FuserCertID.clear();
    platform::wipeSecret(FcertPW);
    userCert->clear();
    wipeEdit(certPassword);
    FuserCertList = FuserCertstrs.split(QStringLiteral("&&&"));
    if (exportca::splitCertChoices(FuserCertstrs).isEmpty())
        platform::Prompter::instance().message(QStringLiteral("读取CA证书失败！"), QStringLiteral("提示"),
                                               platform::Prompter::Icon::Information);
    // Empty pieces are skipped, so a row can differ from its list position; the position is kept
    // as item data. "A&&&&&&B" splits into "A", "" and "B": B sits in row 1 but carries 2, which
    // the OK handler uses to look it up.
    for (int i = 0; i < FuserCertList.size(); ++i)
        if (!FuserCertList.at(i).isEmpty())
            userCert->addItem(exportca::choiceCaption(FuserCertList.at(i)), i);
    if (userCert->count() > 0)
        userCert->setCurrentIndex(0);
    // Sized again because the constructor measured an empty box, and the captions just added can
    // make it wider.
    textroom::fixAtLeast(*this, kKeyLoginSize);
}

exportca::KeyLoginResult TBJCA_LogFrom::ShowModal(const QString& userCertstrs)
{
    FuserCertstrs = userCertstrs;
    FormShow();
    exec();
    exportca::KeyLoginResult out;
    out.seleButton = FseleButton;
    out.userCertID = FuserCertID;
    out.certPW = FcertPW;
    // Only after the result has taken its copy; wiped earlier, the caller would get no password.
    platform::wipeSecret(FcertPW);
    FuserCertList.clear();
    return out;
}

TfrmChooseCert::TfrmChooseCert(const QList<exportca::ChoosableCert>& certs, QWidget* parent)
    : QDialog(parent, kFixedOnTop)
{
    setObjectName(QStringLiteral("frmChooseCert"));
    setWindowTitle(QStringLiteral("选择证书"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lst_certs = new QTreeWidget(this);
    lst_certs->setObjectName(QStringLiteral("lst_certs"));
    lst_certs->setRootIsDecorated(false);
    lst_certs->setHeaderLabels({QStringLiteral("使用者"), QStringLiteral("颁发者"), QStringLiteral("有效期")});
    // Rows follow the order of certs and are not sorted, so a row's index is also the index into
    // the caller's list.
    for (const exportca::ChoosableCert& c : certs) {
        const QString validity = c.view.notBefore.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ")
            + c.view.notAfter.toString(QStringLiteral("yyyy-MM-dd"));
        auto* item = new QTreeWidgetItem({c.view.subject, c.view.issuer, validity});
        item->setToolTip(0, c.view.subject);
        item->setToolTip(1, c.view.issuer);
        lst_certs->addTopLevelItem(item);
    }
    if (lst_certs->topLevelItemCount() > 0)
        lst_certs->setCurrentItem(lst_certs->topLevelItem(0));
    // Keys of one holder differ only further along their subjects: the
    // whole subject shows.
    for (int column = 0; column < 3; ++column)
        lst_certs->resizeColumnToContents(column);
    layout->addWidget(lst_certs);
    auto* buttons = new QHBoxLayout;
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_ok->setEnabled(!certs.isEmpty());
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    // The width follows the columns within limits: a header of 500 gives 540, raised to 600; 700
    // gives 740; 1200 gives 1240, cut to 1000.
    resize(std::clamp(lst_certs->header()->length() + 40, 600, 1000), 300);
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        // An index of -1 means no certificate was chosen, the same answer as cancel.
        m_chosen = lst_certs->currentItem() ? lst_certs->indexOfTopLevelItem(lst_certs->currentItem()) : -1;
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, [this] {
        m_chosen = -1;
        reject();
    });
}

// Sets up the certificate chooser and the providers. The chooser lives only for one call and
// captures nothing, so unlike the password dialogs it needs no unregistering; those two register
// only once they are constructed elsewhere.
void installCertForms()
{
    exportca::setCertChooser([](const QList<exportca::ChoosableCert>& certs) {
        TfrmChooseCert chooser(certs);
        chooser.exec();
        return chooser.chosen();
    });
    exportca::installCaProviders();
}
