// The main window's encryption step: the open bid, the run's component,
// the cloud-certificate settings and the program's QR dialog reach the
// step; the custom password is asked in the password dialog.
#include "ShellTestSupport.h"

#include "export/EncPackUnit.h"
#include "export/PackageRecords.h"
#include "export/forms/UnitShowEwmnr_zzhl.h"
#include "export/forms/frmInputMM.h"
#include "model/BIDDATA.h"
#include "shell/formMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers the next modal password dialog once it is up.
void answerPasswordDialog(std::function<void(TfrmInputMM*)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, weak = std::weak_ptr<std::function<void()>>(poll)] {
        if (auto* d = qobject_cast<TfrmInputMM*>(QApplication::activeModalWidget()))
            act(d);
        else if (auto p = weak.lock())
            QTimer::singleShot(5, *p);
    };
    QTimer::singleShot(5, [poll] { (*poll)(); });
}

class MainEncPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PackageRecords::setDigestRecordKey(QStringLiteral("8C1F3A5D7E9B2C4F6A8D0E1F3B5C7D9A"));
        main = scope.hand(new TfrmMain);
        frmShowEwmnr_zzhl = new TfrmShowEwmnr_zzhl;
        main->forms().frmShowEwmnr_zzhl = frmShowEwmnr_zzhl;
        package = dir.file(QStringLiteral("ZB1_GYS1.bin"));
        target = dir.file(QStringLiteral("ZB1_GYS1.file"));
        suite::test::writeFile(package, QByteArray(5000, 'p'));
        QDir().mkpath(work.path());
        main->openBid().gWorkDir = work.path();
        main->openBid().certcode = QStringLiteral("stale");
        main->EncPackx = &pack;
    }
    void TearDown() override
    {
        delete frmShowEwmnr_zzhl;
        delete main;
        PackageRecords::setDigestRecordKey(QString());
    }
    void project(const QString& jmlx)
    {
        const QString file = dir.file(QStringLiteral("project.xml"));
        suite::test::writeFile(file, ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>ZB1</ID><GYSBH>GYS1</GYSBH>"
                                      "<GYSMC>某某公司</GYSMC><JMLX>"
                                      + jmlx + "</JMLX><SFQM>0</SFQM><PACKAGES><PACKAGE><ID>B1</ID><SFXY>1</SFXY>"
                                               "</PACKAGE></PACKAGES></PROJECT>")
                                         .toUtf8());
        main->openBid().gProject = model::BIDDATA::LoadPROJECT(file);
    }

    shelltest::ProgramFolder folder;
    shelltest::WindowScope scope;
    suite::test::ScratchDir dir;
    suite::test::ScratchDir work;
    QString package, target;
    encpack::TEncPack pack;
    TfrmMain* main = nullptr;
    TfrmShowEwmnr_zzhl* frmShowEwmnr_zzhl = nullptr;
};

} // namespace

// The cloud certificate: the QR request goes to the [PZ] address (an http
// one is refused by the dialog), the poll address reaches the dialog, and
// the component was filled from the open bid; the wait window is on top
// again afterwards.
TEST_F(MainEncPackTest, CloudChoiceReachesTheDialogAndTheRoute)
{
    project(QStringLiteral("1"));
    main->exportState().EncCertKind = 2;
    main->state().ini.gZzhlConfig.getJmQrcode = QStringLiteral("http://127.0.0.1:9/qr");
    main->state().ini.gZzhlConfig.getJmQrzt = QStringLiteral("https://zzhl.example/qrzt");
    EXPECT_FALSE(main->EncPack(package, target, dir.path()));
    EXPECT_EQ(scope.prompter->messages(),
              (QStringList{QStringLiteral("连接服务器出错，不能进行移动证书加密！"), QStringLiteral("移动证书加密出错，接收数据有误！！"),
                           QStringLiteral("加密失败:10")}));
    EXPECT_EQ(frmShowEwmnr_zzhl->logic().getJmQrzt, QStringLiteral("https://zzhl.example/qrzt"));
    EXPECT_EQ(pack.ProjectTempPath(), work.path());
    EXPECT_EQ(pack.GYSMC_EGP, QStringLiteral("某某公司"));
    EXPECT_EQ(pack.XMBH, QStringLiteral("ZB1"));
    EXPECT_TRUE(main->openBid().certcode.isEmpty());
    EXPECT_TRUE(scope.wait->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(main->state().paths.EncryptGmExe, folder.path() + QStringLiteral("tool/Encryption/kelvoran"));
}

// "128": the password typed twice in the password dialog, the file
// written; the dialog cancelled, nothing written and the step refuses.
TEST_F(MainEncPackTest, CustomPasswordThroughTheDialog)
{
    project(QStringLiteral("128"));
    answerPasswordDialog([](TfrmInputMM* d) {
        d->AdvEdit1->setText(QStringLiteral("Mima2024"));
        d->AdvEdit2->setText(QStringLiteral("Mima2024"));
        d->btn_ok->click();
    });
    EXPECT_TRUE(main->EncPack(package, target, dir.path())) << scope.prompter->messages().join('|').toStdString();
    const auto r = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), target});
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("bidinfo"), QStringLiteral("velfbxx.xml"), QStringLiteral("ZB1_GYS1.bin$000.enc")}));

    QFile::remove(target);
    scope.prompter->clear();
    answerPasswordDialog([](TfrmInputMM* d) { d->btn_cancel->click(); });
    EXPECT_FALSE(main->EncPack(package, target, dir.path()));
    EXPECT_EQ(scope.prompter->messages(), QStringList{QStringLiteral("密码设置错误，不能导出文件。")});
    EXPECT_FALSE(QFileInfo::exists(target));
}
