#pragma once
// The download window: fetches one address into one file with progress
// over the files of a batch and the bytes of the current file.

#include <QDialog>
#include <memory>

class QFile;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;

// "%d KB" up to 1000 KB, else "%.2f MB" (KB rounded half to even).
QString DownloadSizeText(qint64 bytes);

class TfrmVELDownFile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVELDownFile(QWidget* parent = nullptr);
    ~TfrmVELDownFile() override;

    QLabel* lab_gs = nullptr;
    QProgressBar* ProgressBar_gs = nullptr;
    QLabel* lab_dx = nullptr;
    QProgressBar* ProgressBar_dx = nullptr;

    int FZWJGS = 0;        // files in the batch
    int FWJGS = 0;         // the file now loading, from 1
    qint64 FZWJDX = 0;
    qint64 FWJDX = 0;
    QString FFileName;
    QString FURL;
    bool FisCompleted = false;
    int FHttpStatus = 0;   // status of the last answer; 0 when none came

    int ZWJGS() const { return FZWJGS; }
    void setZWJGS(int v) { FZWJGS = v; }
    int WJGS() const { return FWJGS; }
    void setWJGS(int v) { FWJGS = v; }
    qint64 ZWJDX() const { return FZWJDX; }
    void setZWJDX(qint64 v) { FZWJDX = v; }
    qint64 WJDX() const { return FWJDX; }
    void setWJDX(qint64 v) { FWJDX = v; }

    // Up to three attempts; the error of the third is thrown to the caller
    // (std::runtime_error). Success shows in FisCompleted and the file.
    void DoDownload(const QString& url);

    void NetHTTPClient1ReceiveData(qint64 contentLength, qint64 readCount);
    void NetHTTPClient1RequestCompleted();

    // Time-outs of one attempt; tests shorten them.
    int connectTimeoutMs = 2000;
    int responseTimeoutMs = 5000;

private:
    // Empty on success, else the error text.
    QString attempt(QFile& target);
    std::unique_ptr<QFile> AResponse;
};

// One file through the window: counts, file and address set, shown while it
// loads, hidden after. True when the download completed; status is the
// server's HTTP status.
bool DownloadThroughWindow(TfrmVELDownFile& window, int total, int index, const QString& file, const QString& url,
                           int& status);
