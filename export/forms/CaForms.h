#pragma once
// The certificate adapters' windows: the key password check
// Tfrm_Login_Bjcaht, the certificate login TBJCA_LogFrom for several
// inserted keys, and the certificate chooser of the general client. Each
// sets its hook in exportca (CaDialogs.h) while it exists.

#include "export/ca/CaDialogs.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class Tfrm_Login_Bjcaht : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Login_Bjcaht(QWidget* parent = nullptr);
    ~Tfrm_Login_Bjcaht() override;

    QLineEdit* edt_password = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    // Clears gKeyPassword and the edit, shows the dialog modally; the typed
    // password is in gKeyPassword after "确定".
    void ShowModal(QString& gKeyPassword);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString* m_target = nullptr;
};

class TBJCA_LogFrom : public QDialog {
    Q_OBJECT
public:
    explicit TBJCA_LogFrom(QWidget* parent = nullptr);
    ~TBJCA_LogFrom() override;

    QComboBox* userCert = nullptr;
    QLineEdit* certPassword = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    QString FuserCertstrs;
    QStringList FuserCertList;
    QString FuserCertID;
    QString FcertPW;
    int FseleButton = 0;

    // FormShow: clears the outputs, fills the combo box from FuserCertstrs.
    void FormShow();
    // Shows the dialog modally with the choices text; the outputs after it.
    exportca::KeyLoginResult ShowModal(const QString& userCertstrs);

protected:
    void showEvent(QShowEvent* event) override;
};

// The certificate chooser: subject, issuer and validity of each
// certificate; OK takes the selected one, Cancel none.
class TfrmChooseCert : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseCert(const QList<exportca::ChoosableCert>& certs, QWidget* parent = nullptr);

    QTreeWidget* lst_certs = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    // The index chosen, -1 for none.
    int chosen() const { return m_chosen; }

private:
    int m_chosen = -1;
};

// Sets the chooser hook and makes the encryption component use the two
// certificate adapters. Called once the program's windows exist.
void installCertForms();
