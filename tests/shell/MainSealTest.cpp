// The main window's seal step: its state reaches the sealing (seal kind,
// supplier key kind, the seal-tool folder under the program folder, the
// viewers) and the cloud seal's wait window gives up on "取消".
#include "ShellTestSupport.h"

#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "export/seal/forms/CloudSealWait.h"
#include "export/seal/CloudSeal.h"
#include "platform/SettingsStore.h"
#include "shell/formMain.h"
#include "tests/pdf/PdfFixtures.h"

#include <QHostAddress>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebSocketServer>

#include <gtest/gtest.h>

namespace {

class MainSealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolDir = folder.file(QStringLiteral("tool/SealTool/DUNMERE/"));
        QDir().mkpath(toolDir);
        for (const char* name : {"sennick", "tavrel", "gossamy"}) {
            const QString path = toolDir + QString::fromLatin1(name);
            // The script writes one argument per line to a file beside itself, replacing the log
            // of an earlier run. It then copies its first argument to the second, appends a PDF
            // comment line and creates the third; the && chain means the third file appears only
            // if the copy worked.
            suite::test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                                         "cp \"$1\" \"$2\" && printf '\\n%% sealed\\n' >> \"$2\" && echo x > \"$3\"\n");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        in = dir.file(QStringLiteral("in.pdf"));
        out = dir.file(QStringLiteral("out.pdf"));
        suite::test::makeTextPdf(in, 2, QStringLiteral("bid"));
        PDFiumMainForm = new TPDFiumMainForm;
        frmShowPdf = new TfrmShowPdf;
        main = new TfrmMain;
        main->forms().PDFiumMainForm = PDFiumMainForm;
        main->forms().frmShowPdf = frmShowPdf;
    }
    void TearDown() override
    {
        // The main window goes first because its forms() still points at the two viewers.
        delete main;
        delete frmShowPdf;
        delete PDFiumMainForm;
    }
    QStringList argsOf(const char* tool) const
    {
        // Skipping empty parts drops the piece after the final newline, but an empty argument
        // would vanish too and shift the later positions.
        return QString::fromUtf8(suite::test::readFile(toolDir + QString::fromLatin1(tool) + QStringLiteral(".args")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    shelltest::ProgramFolder folder;
    shelltest::WindowScope scope;
    suite::test::ScratchDir dir;
    QString toolDir, in, out;
    TfrmMain* main = nullptr;
    TPDFiumMainForm* PDFiumMainForm = nullptr;
    TfrmShowPdf* frmShowPdf = nullptr;
};

} // namespace

TEST_F(MainSealTest, TheWindowsStateChoosesTheTool)
{
    main->openBid().SupplierKeyKind = 8;
    EXPECT_EQ(main->DovIvod_XZCA(in, out, 2, 1, 0), 1);
    // mid(3) skips the three file paths the script uses. The tail follows the call: 2, 1, 0 ends
    // in "0" and "2,1".
    EXPECT_EQ(argsOf("tavrel").mid(3), (QStringList{"1", "1", "0", "2,1"}));
    EXPECT_EQ(main->DovIvod_XZCA(in, out, 2, 2, 1), 1);
    EXPECT_EQ(argsOf("sennick").mid(3), (QStringList{"1", "1", "1", "2,2"}));
    main->openBid().SupplierKeyKind = 2;
    EXPECT_EQ(main->DovIvod_XZCA(in, out, 1, 1, 0), 1);
    EXPECT_EQ(argsOf("gossamy").mid(3), (QStringList{"1", "1", "0", "1,1"}));
    EXPECT_TRUE(scope.prompter->shown().empty());
}

TEST_F(MainSealTest, CancelInTheCloudSealsWaitWindow)
{
    // A component that takes the request and never calls back.
    QWebSocketServer component(QStringLiteral("component"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system choose a free port, which is read back below for the component
    // address.
    ASSERT_TRUE(component.listen(QHostAddress::LocalHost, 0));
    platform::SettingsStore& store = platform::SettingsStore::currentUser();
    const QString program = dir.file(QStringLiteral("detect"));
    suite::test::writeFile(program, "x");
    store.writeString(QString::fromLatin1(exportseal::kCAShareInstallKey), QStringLiteral("Default"),
                      QLatin1Char('"') + program + QStringLiteral("\" \"%1\""));
    store.writeString(QString::fromLatin1(exportseal::kCloudSealKey), QStringLiteral("ComponentUrl"),
                      QStringLiteral("ws://127.0.0.1:%1").arg(component.serverPort()));
    // Borrows a free port number from the system, then closes the listener so that the port isn't
    // still held when sealing starts.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    main->state().ini.gZzhlCallbackPort = QString::number(probe.serverPort());
    probe.close();

    // Once the wait window is up (however long the seal takes to get
    // there): it is modal, and 取消 ends the wait.
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* wait = main->findChild<TfrmCloudSealWait*>();
        if (!wait || !wait->isVisible())
            return;
        // Stopped before the click so that no later tick can press the button again.
        poll.stop();
        shown = wait->isModal();
        QTest::mouseClick(wait->btnCancel, Qt::LeftButton);
    });
    poll.start(5);
    main->openBid().SupplierKeyKind = 2;
    // The last argument is 2 here, where the tool runs above pass 0 or 1; the cancelled wait comes
    // back as 0.
    EXPECT_EQ(main->DovIvod_XZCA(in, out, 1, 1, 2), 0);
    EXPECT_TRUE(shown);
    // The window must be hidden but still a child of the main window, since the lookup result is
    // dereferenced.
    EXPECT_FALSE(main->findChild<TfrmCloudSealWait*>()->isVisible());
    // Fatal on mismatch because the next line indexes the first entry.
    ASSERT_EQ(scope.prompter->shown().size(), 1u);
    EXPECT_EQ(scope.prompter->shown()[0].text, QStringLiteral("您盖章失败(未完成签章)，不能导出投标文件！"));
}
