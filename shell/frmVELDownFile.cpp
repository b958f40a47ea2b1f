/*
 * Downloads one address into one file while a frameless window shows progress.
 * DownloadThroughWindow fills in the counters, file name and address, shows the window and calls
 * DoDownload, which opens the file and makes up to three attempts. Each attempt blocks in a local
 * event loop while network signals write the bytes and move the bars. The outcome is left in
 * FisCompleted and FHttpStatus, which DownloadThroughWindow hands back after turning an exception
 * into false.
 */
#include "shell/frmVELDownFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

// The unit switches after 1000 KB, not 1024: 1024000 bytes give "1000 KB", while 1025024 bytes are
// 1001 KB and give "0.98 MB". Halves go to the even number, so 1536 bytes (1.5) and 2560 bytes
// (2.5) both show as "2 KB".
QString DownloadSizeText(qint64 bytes)
{
    const double k = std::nearbyint(static_cast<double>(bytes) / 1024.0);   // half to even
    if (k <= 1000)
        return QString::asprintf("%d KB", static_cast<int>(k));
    return QString::asprintf("%.2f MB", k / 1024.0);
}

TfrmVELDownFile::TfrmVELDownFile(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmVELDownFile"));
    setWindowTitle(QStringLiteral("下载"));
    setMinimumWidth(380);
    setStyleSheet(QStringLiteral("TfrmVELDownFile { border: 1px solid #6a8fb8; background: #f6f9fc; }"));
    auto* layout = new QVBoxLayout(this);
    lab_gs = new QLabel(this);
    lab_gs->setObjectName(QStringLiteral("lab_gs"));
    ProgressBar_gs = new QProgressBar(this);
    ProgressBar_gs->setObjectName(QStringLiteral("ProgressBar_gs"));
    lab_dx = new QLabel(this);
    lab_dx->setObjectName(QStringLiteral("lab_dx"));
    ProgressBar_dx = new QProgressBar(this);
    ProgressBar_dx->setObjectName(QStringLiteral("ProgressBar_dx"));
    for (QWidget* w : {static_cast<QWidget*>(lab_gs), static_cast<QWidget*>(ProgressBar_gs),
                       static_cast<QWidget*>(lab_dx), static_cast<QWidget*>(ProgressBar_dx)})
        layout->addWidget(w);
}

TfrmVELDownFile::~TfrmVELDownFile() = default;

void TfrmVELDownFile::NetHTTPClient1ReceiveData(qint64 contentLength, qint64 readCount)
{
    ProgressBar_gs->setMaximum(FZWJGS);
    ProgressBar_gs->setValue(FWJGS);
    lab_gs->setText(QStringLiteral("文件个数：") + QString::number(FWJGS) + QStringLiteral(" / ")
                    + QString::number(FZWJGS));
    // QProgressBar is int-based; show large files in KB.
    const bool big = contentLength > INT_MAX;
    // Maximum and value must use the same unit, hence one flag for both. An unknown length arrives
    // as -1 and becomes 0, which makes QProgressBar show a busy indicator instead of a percentage.
    ProgressBar_dx->setMaximum(static_cast<int>(big ? contentLength / 1024 : qMax<qint64>(contentLength, 0)));
    ProgressBar_dx->setValue(static_cast<int>(big ? readCount / 1024 : readCount));
    lab_dx->setText(QStringLiteral("文件大小：") + DownloadSizeText(readCount) + QStringLiteral(" / ")
                    + DownloadSizeText(qMax<qint64>(contentLength, 0)));
    repaint();
    // Lets the window repaint during the transfer, but holds back clicks and keys so that the user
    // can't start other actions from inside this callback.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmVELDownFile::NetHTTPClient1RequestCompleted()
{
    FisCompleted = true;
}

// Turns the asynchronous request into a blocking call: the local loop runs until the reply
// finishes, whether normally, by error or by an abort from a time-out.
QString TfrmVELDownFile::attempt(QFile& target)
{
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(FURL)};
    request.setRawHeader("Accept-Charset", "utf-8");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(responseTimeoutMs);
    // A retry reuses the open file, so bytes left by the previous attempt are dropped first;
    // otherwise old and new data would mix.
    target.seek(0);
    target.resize(0);

    QNetworkReply* reply = client.get(request);
    QEventLoop loop;
    bool anyResponse = false;
    // No byte within the connection time-out counts as a failed connect.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // abort also makes the reply emit finished, so the loop ends and the attempt is reported as an
    // error. Headers or data that arrived in time make the timer harmless.
    connect(&connectTimer, &QTimer::timeout, reply, [&] {
        if (!anyResponse)
            reply->abort();
    });
    // The handlers use local variables by reference. With the loop as their context, they are
    // disconnected when it goes out of scope.
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { anyResponse = true; });
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        anyResponse = true;
        target.write(reply->readAll());
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop,
            [&](qint64 received, qint64 total) { NetHTTPClient1ReceiveData(total, received); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(connectTimeoutMs);
    loop.exec();
    // Picks up bytes still buffered when the loop ended.
    target.write(reply->readAll());
    const bool gotStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    FHttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->errorString();
    // An HTTP status outweighs the reply's error: a 404 returns success with FHttpStatus 404 and
    // isn't retried, while a refused connection has no status and counts as failed.
    const bool failed = reply->error() != QNetworkReply::NoError && !gotStatus;
    reply->deleteLater();
    if (failed)
        return error.isEmpty() ? QStringLiteral("download failed") : error;
    // Any answer of the server completes the request; callers judge the file.
    NetHTTPClient1RequestCompleted();
    return {};
}

// FFileName and FURL must be set beforehand, since the target and the address are taken from them.
void TfrmVELDownFile::DoDownload(const QString& url)
{
    Q_UNUSED(url);
    FisCompleted = false;
    FHttpStatus = 0;
    ProgressBar_dx->setValue(0);
    AResponse = std::make_unique<QFile>(FFileName);
    // Opening creates or empties the file before anything is fetched, so a file of that name
    // remains even when the download fails.
    if (!AResponse->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The text is copied out before reset destroys the file object that supplies it.
        const QString why = AResponse->errorString();
        AResponse.reset();
        throw std::runtime_error(why.toStdString());
    }
    QString error;
    for (int i = 0; i < 3; ++i) {
        error = attempt(*AResponse);
        if (error.isEmpty())
            break;
    }
    // Closed before a possible throw, so the caller finds the file flushed and released in either
    // case.
    AResponse->close();
    AResponse.reset();
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

bool DownloadThroughWindow(TfrmVELDownFile& window, int total, int index, const QString& file, const QString& url,
                           int& status)
{
    window.setZWJGS(total);
    window.setWJGS(index);
    window.FFileName = file;
    window.FURL = url;
    window.FisCompleted = false;
    window.show();
    try {
        window.DoDownload(url);
    } catch (const std::exception&) {
        // A failure to open the file and three failed attempts both end here. FHttpStatus is then
        // 0, since no server answer was recorded.
        window.FisCompleted = false;
    }
    window.hide();
    status = window.FHttpStatus;
    return window.FisCompleted;
}
