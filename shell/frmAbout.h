#pragma once
// The about box and the two plain message forms of the shell.

#include <QDialog>

class QLabel;
class QPushButton;
class QDialogButtonBox;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* labelMC = nullptr;
    QLabel* labelVER = nullptr;
    QLabel* lbl_Tel = nullptr;
    QLabel* lbl_Url = nullptr;
    QLabel* lbl_WEBNAME = nullptr;
    QLabel* lbl_Right = nullptr;
    QPushButton* Button1 = nullptr;

    // Fills the box from the application title, the version and the
    // publisher's settings; shown modally afterwards, so it runs again there.
    void FormCreate();

protected:
    void showEvent(QShowEvent* event) override;
};

class TfrmMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMsg(QWidget* parent = nullptr);
    QLabel* RzPanel1 = nullptr;
    QDialogButtonBox* RzDialogButtons1 = nullptr;
    void setInfo(const QString& text);
};

class TUrlMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TUrlMsgForm(QWidget* parent = nullptr);
    QLabel* msgLabel = nullptr;
    QLabel* tsURLLabel = nullptr;
    void setUrl(const QString& url);
    void tsURLLabelClick();
};

