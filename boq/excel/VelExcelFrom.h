#pragma once
// The Excel page `TvelExcelFrom`: a borderless page that opens a workbook
// in an office of its own (one with windows, started only when a file is
// opened), docks the document's window into itself and keeps it sized to
// the page, saves the workbook and closes it, ending its office when it
// holds nothing else. Documents open without macros and without updating
// links. Where the office's window cannot be docked (offscreen, Wayland)
// it stays a window of its own and the page still counts as open.

#include "docgen/office/OfficeInstance.h"

#include <QString>
#include <QWidget>

#include <memory>

class QWindow;

namespace boq::excel {

inline const QString kSaveDocumentFailed = QStringLiteral("保存文档出错！");

class TvelExcelFrom : public QWidget {
    Q_OBJECT
public:
    explicit TvelExcelFrom(QWidget* parent = nullptr);
    ~TvelExcelFrom() override;

    // The options the page's office starts with (visible is always set).
    void setOfficeOptions(docgen::office::OfficeOptions options);

    void Initialize() {}
    void ClearData();
    void SetParentWindow(QWidget* pParent);
    // 1 opened; -2 no such file (no office started); -4 any failure.
    int OpenFile(const QString& AFileName);
    int OpenUrlFile(const QString& urlfile);
    // Opens a copy in the private temporary folder, its extension in
    // lower case; 0 when copying fails.
    int newAndInsertFile(const QString& fname);
    int newAndInsertUrlFile(const QString& fname);
    bool SaveFile();
    bool SaveAsFile(const QString& fName);
    bool CloseFile();

    // The base folder of relative names, read with a trailing "/".
    QString WorkDir() const;
    void setWorkDir(const QString& dir) { FWorkDir = dir; }
    bool Opened() const { return FOpened; }
    void setOpened(bool opened);
    // The document's own "saved" state; false without a document.
    bool Saved() const;
    void setSaved(bool saved);

    QString FileName() const { return FFileName; }
    QString FilePathName() const { return FFilePathName; }
    quint64 gWaveHwnd() const { return FgWaveHwnd; }
    // The docked window's container, or null.
    QWidget* dockedWindow() const { return m_container; }
    // Processes of the page's office running now.
    QList<qint64> officePids() const;

signals:
    // Opened changed (the editor's "重新填写(&R)" follows it).
    void openedChanged(bool opened);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool ConnectExcel();
    bool CloseExcel();
    QString GetWorkFileName(const QString& name) const;
    void FormResize();
    void undock();

    QString FFileName;
    QString FFilePathName;
    bool FOpened = false;
    bool FSaved = false;
    QString FWorkDir;
    quint64 FgWaveHwnd = 0;
    QString FExcelCaption;

    docgen::office::OfficeOptions m_options;
    std::unique_ptr<docgen::office::OfficeInstance> m_office;
    int m_doc = 0;
    QWidget* m_container = nullptr;
    QWindow* m_foreign = nullptr;
};

} // namespace boq::excel
