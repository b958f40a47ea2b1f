#pragma once
// The export's success message "提示信息": where the bid file lies, the
// upload note, "打开" showing the folder (or the file in its folder) in
// the desktop's file manager and opening a file with its program.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class TfrmExportMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportMsg(QWidget* parent = nullptr);
    ~TfrmExportMsg() override;

    QLabel* RzPanel1 = nullptr;        // main text
    QLabel* urlLab_upload = nullptr;   // link label, empty after setInfo
    QLabel* RzPanel2 = nullptr;        // note
    QPushButton* Button1 = nullptr;    // "打开"
    QPushButton* Button2 = nullptr;    // "关闭"

    QString path;   // the export folder or file
    QString tbwj;   // a file to open with its program

    // Fills the texts; a file name longer than 255 bytes is warned about.
    void setInfo(const QString& info, const QString& fileName);
    void Button1Click();

    // How "打开" reaches the desktop; tests record instead.
    // False when nothing could open it (the user was told).
    std::function<bool(const QString& folder)> showFolder;
    std::function<bool(const QString& file)> openFile;
};

