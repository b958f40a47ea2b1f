// The wait window, the overwrite prompt, the download window, the amount
// converter window and the work-file helper.
#include "ShellTestSupport.h"
#include "bid/forms/frmRMB.h"
#include "shell/frmVELDownFile.h"
#include "common/forms/frmWait.h"
#include "bid/forms/frm_tsmsg.h"
#include "bid/velOffice.h"

#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

// Drives the small windows without a user: a test fills a form's fields, shows it or calls its
// method, clicks its buttons in code, then reads the labels, results and files left behind. Fields
// must be set before show or DoDownload, which use them. The download tests talk to TinyServer,
// which lives in the same thread and so answers only while the download lets events run. The
// work-file test keeps to a scratch folder of its own.
TEST(FrmWait, ShowPagesColoursThePanelAndClosesItself)
{
    // Yellow is the fallback, a colour none of the valid inputs gives, so getting it back shows
    // that the text was rejected.
    const QColor form(255, 255, 0);
    EXPECT_EQ(RgbHexToColor(QStringLiteral("FF0000"), form), QColor(255, 0, 0));
    EXPECT_EQ(RgbHexToColor(QStringLiteral("0080ff"), form), QColor(0, 0x80, 0xff));
    // Exactly six hex digits are accepted: FF00 is too short, FF00001 has seven, and GG0000 has
    // the right length but wrong digits.
    for (const char* bad : {"xyz", "", "FF00", "GG0000", "FF00001"})
        EXPECT_EQ(RgbHexToColor(QString::fromLatin1(bad), form), form) << bad;

    TfrmWait w;
    w.ShowPages(QStringLiteral("FF0000"), QStringLiteral("已保存"), 50);
    w.show();
    EXPECT_EQ(w.LabelMsg->text(), QStringLiteral("已保存"));
    EXPECT_EQ(w.LabelMsg->palette().color(QPalette::Window), QColor(255, 0, 0));
    // The test never closes the window; it has to hide itself while events run, and stop its timer
    // as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, suite::test::kPatienceMs));
    EXPECT_FALSE(w.Timer1->isActive());
}

// The list merge's progress reaches the shared wait window.
TEST(FrmWait, ListMergeProgressShowsInTheWaitWindow)
{
    TfrmWait w;
    TTreeOnlyWorkbench content;
    content.setWaitWindow(&w);
    // TTreeOnlyWorkbench does not override this, so the inherited code runs. It also has to show
    // the window, as the test does not.
    content.QPL_OnProgress(100);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.LabelMsg->text(), QStringLiteral("当前进度：100 %"));
}

TEST(FrmTsmsg, EveryShowStartsUncheckedAndCloseRemembersTheBox)
{
    Tfrm_tsmsg f;
    f.FXSXX = QStringLiteral("a.doc 已经存在，要覆盖吗？");
    f.show();
    EXPECT_EQ(f.RzPanel1->text(), f.FXSXX);
    f.chk1->setChecked(true);
    // This button rejects, yet the ticked box is still remembered: NoMorePrompt does not depend on
    // the answer.
    f.cxButton2->click();
    EXPECT_TRUE(f.NoMorePrompt);
    EXPECT_EQ(f.result(), QDialog::Rejected);

    f.FXSXX = QStringLiteral("b.doc 已经存在，要覆盖吗？");
    // The same object is shown again, so the reset must happen on show and not only in the
    // constructor.
    f.show();
    EXPECT_FALSE(f.NoMorePrompt);
    EXPECT_FALSE(f.chk1->isChecked());
    EXPECT_EQ(f.RzPanel1->text(), f.FXSXX);
    f.cxButton1->click();
    EXPECT_FALSE(f.NoMorePrompt);
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST(FrmVELDownFile, SizeText)
{
    // 1536000 / 1024 is 1500 KB, and / 1024 again is 1.4648, shown as 1.46 MB. The next case,
    // exactly 1000 KB, still stays in KB.
    EXPECT_EQ(DownloadSizeText(1536000), QStringLiteral("1.46 MB"));
    EXPECT_EQ(DownloadSizeText(1024000), QStringLiteral("1000 KB"));
    EXPECT_EQ(DownloadSizeText(0), QStringLiteral("0 KB"));
    EXPECT_EQ(DownloadSizeText(1536), QStringLiteral("2 KB"));   // 1.5 rounds to even
    // 2560 / 1024 is 2.5, which goes to the even 2; rounding halves up would give 3.
    EXPECT_EQ(DownloadSizeText(2560), QStringLiteral("2 KB"));
}

namespace {
// A local server that answers every request with `reply`, or never answers
// when `reply` is empty.
class TinyServer : public QTcpServer {
public:
    explicit TinyServer(QByteArray reply) : m_reply(std::move(reply))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                // Counted on connection, before any reply, so a silent server still records each
                // attempt.
                ++connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    // With an empty reply the socket stays open and quiet, which drives the client
                    // into its response time-out.
                    if (!m_reply.isEmpty()) {
                        s->write(m_reply);
                        // Closes only after the pending reply has been written out.
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // No port is given, so the system picks a free one; url() reads it back and is valid only
        // after this call.
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/f.jpg").arg(serverPort()); }
    int connections = 0;

private:
    QByteArray m_reply;
};
} // namespace

TEST(FrmVELDownFile, DownloadsIntoTheFileWithProgress)
{
    TinyServer server("HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nhello world");
    suite::test::ScratchDir dir;
    TfrmVELDownFile f;
    f.FZWJGS = 2;
    f.FWJGS = 1;
    f.FFileName = dir.file(QStringLiteral("f.jpg"));
    f.FURL = server.url();
    // Returns only when the download is over, so the checks below need no waiting.
    EXPECT_NO_THROW(f.DoDownload(f.FURL));
    EXPECT_TRUE(f.FisCompleted);
    EXPECT_EQ(suite::test::readFile(f.FFileName), QByteArray("hello world"));
    EXPECT_EQ(f.lab_gs->text(), QStringLiteral("文件个数：1 / 2"));
}

TEST(FrmVELDownFile, ThreeTimeOutsRaiseToTheCaller)
{
    TinyServer silent({});
    suite::test::ScratchDir dir;
    TfrmVELDownFile f;
    f.connectTimeoutMs = 200;
    // The local server does accept the connection, so this is the limit that runs out: three tries
    // take roughly 0.9 seconds.
    f.responseTimeoutMs = 300;
    f.FFileName = dir.file(QStringLiteral("f.jpg"));
    f.FURL = silent.url();
    EXPECT_THROW(f.DoDownload(f.FURL), std::runtime_error);
    EXPECT_FALSE(f.FisCompleted);
    EXPECT_EQ(silent.connections, 3);
}

TEST(TvelOffice, ReferencesAndClones)
{
    suite::test::ScratchDir dir;
    TvelOffice office;
    // Given without a closing slash; GetWorkDir adds it.
    office.SetWorkDir(dir.path());
    EXPECT_EQ(office.GetWorkDir(), dir.path() + QLatin1Char('/'));
    const QString real = office.getRealPath(QStringLiteral("resources/tb/a.doc"));
    EXPECT_EQ(real, dir.path() + QStringLiteral("/resources/tb/a.doc"));
    EXPECT_EQ(office.getUrlPath(real), QStringLiteral("resources/tb/a.doc"));
    // References written on Windows still find their file.
    EXPECT_EQ(office.getRealPath(QStringLiteral("resources\\tb\\a.doc")), real);

    QDir().mkpath(dir.file(QStringLiteral("resources/tb")));
    suite::test::writeFile(real, "content");
    const QString ref = office.CloneFile(QStringLiteral("resources/tb/a.doc"), true);
    // The clone keeps folder and extension, and only the base name becomes 32 upper-case hex
    // digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^resources/tb/[0-9A-F]{32}\\.doc$")).match(ref).hasMatch())
        << ref.toStdString();
    EXPECT_EQ(suite::test::readFile(office.getRealPath(ref)), QByteArray("content"));

    // With false only a fresh name is made up; no file appears under it.
    const QString noCopy = office.CloneFile(QStringLiteral("resources/tb/a.doc"), false);
    EXPECT_NE(noCopy, ref);
    EXPECT_FALSE(QFileInfo::exists(office.getRealPath(noCopy)));
}

TEST(FrmRMB, ConvertsBothWays)
{
    TfrmRMB form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("金额大小写转换"));
    // The thousands comma must be ignored when the amount is read.
    form.edtSmall->setText("1,234.5");
    form.btnX2D->click();
    EXPECT_EQ(form.edtBig->text(), QStringLiteral("壹仟贰佰叁拾肆元伍角整"));
    form.edtBig->setText(QStringLiteral("壹万贰仟叁佰肆拾伍元陆角柒分"));
    form.btnD2X->click();
    EXPECT_EQ(form.edtSmall->text(), QStringLiteral("12345.67"));
    // Empty input converts to 0 and does not leave the earlier 12345.67 standing.
    form.edtBig->clear();
    form.btnD2X->click();
    EXPECT_EQ(form.edtSmall->text(), QStringLiteral("0"));
}
