// The work log at open (injected fingerprint and clock), content entries,
// and the verifier's tests of a packed work log.

#include "model/TBWorkListRules.h"

#include "model/XmlFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace model::TBWorkList;
using namespace suite::test;

namespace {

OpeningEnvironment fixedEnvironment(const QString& machine = QStringLiteral("4C4C4544-0042"))
{
    OpeningEnvironment env;
    env.fingerprint = [machine] {
        MachineFingerprint fp;
        fp.cpuId = QStringLiteral("GenuineIntel-000906EA");
        fp.diskSerial = QStringLiteral("WD-WX31A");
        fp.mac = QStringLiteral("00:16:3E:01:02:03;");
        fp.ip = QStringLiteral("10.0.0.8;;");
        fp.fileVersion = QStringLiteral("1.0.0.0");
        fp.osName = QStringLiteral("Win7");
        fp.machineGuid = machine;
        fp.boardUuid = QStringLiteral("board-uuid-1");
        fp.clientCode = QStringLiteral("客户端识别码");
        return fp;
    };
    env.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(21, 30, 5)); };
    return env;
}

QString outsideBase64(const QByteArray& bytes)
{
    const auto r = runTool("base64", {"-w0"}, bytes);
    EXPECT_EQ(r.exitCode, 0);
    return QString::fromLatin1(r.out.trimmed());
}

} // namespace

TEST(WorkLogOpen, NewLogGetsFirstStepWithFingerprint)
{
    SUITE_REQUIRE_TOOL("base64");
    ScratchDir dir;
    const WorkLogOpening o = openWorkLog(dir.path(), "XM-1", "GYS-1", fixedEnvironment());
    EXPECT_EQ(o.replacedBecause, "");
    EXPECT_EQ(o.log->findChild("HASERR"), nullptr);
    EXPECT_EQ(o.step->SXH(), "1");
    EXPECT_EQ(o.step->WORKTYPE(), "0");
    EXPECT_EQ(o.step->TIME(), "20261217213005");
    EXPECT_EQ(o.log->PCMachineGuid(), outsideBase64("4C4C4544-0042;board-uuid-1"));
    EXPECT_EQ(o.step->PARAMETERS()->CPUID(), outsideBase64("GenuineIntel-000906EA"));
    // Base64 of the text's GBK bytes.
    SUITE_REQUIRE_TOOL("iconv");
    const auto gbk = runTool("iconv", {"-f", "UTF-8", "-t", "GBK"}, QStringLiteral("客户端识别码").toUtf8());
    ASSERT_EQ(gbk.exitCode, 0);
    EXPECT_EQ(o.step->PARAMETERS()->PCMachineGuid(), outsideBase64(gbk.out));
    EXPECT_EQ(o.step->PARAMETERS()->MAC(), "00:16:3E:01:02:03;");

    // Element order is the order of first writing.
    EXPECT_EQ(o.log->xml(),
              "<TBWORK><XMBH>XM-1</XMBH><GYSBH>GYS-1</GYSBH><PCMachineGuid>" + o.log->PCMachineGuid()
              + "</PCMachineGuid><WORKITEM><SXH>1</SXH><WORKTYPE>0</WORKTYPE><TIME>20261217213005</TIME>"
                "<PARAMETERS><CPUID>" + o.step->PARAMETERS()->CPUID() + "</CPUID><HDSerialNumber>"
              + o.step->PARAMETERS()->HDSerialNumber() + "</HDSerialNumber><IP>10.0.0.8;;</IP>"
                "<MAC>00:16:3E:01:02:03;</MAC><SN>1.0.0.0</SN><OS>Win7</OS><PCMachineGuid>"
              + o.step->PARAMETERS()->PCMachineGuid() + "</PCMachineGuid></PARAMETERS></WORKITEM></TBWORK>");
}

TEST(WorkLogOpen, ExistingLogGainsOneStepAndKeepsItsKeys)
{
    ScratchDir dir;
    {
        WorkLogOpening o = openWorkLog(dir.path(), "XM-1", "GYS-1", fixedEnvironment("first-pc"));
        ASSERT_TRUE(saveWorkLog(o.log, dir.path()));
    }
    for (int i = 0; i < 2; ++i) {
        WorkLogOpening o = openWorkLog(dir.path(), "XM-1", "GYS-1", fixedEnvironment("first-pc"));
        ASSERT_TRUE(saveWorkLog(o.log, dir.path()));
    }
    // Values of the project differ now: the loaded log keeps its own.
    WorkLogOpening o = openWorkLog(dir.path(), "XM-OTHER", "GYS-OTHER", fixedEnvironment("second-pc"));
    EXPECT_EQ(o.replacedBecause, "");
    EXPECT_EQ(o.log->WORKITEM()->Count(), 4);
    EXPECT_EQ(o.step->SXH(), "4");
    EXPECT_EQ(o.log->XMBH(), "XM-1");
    EXPECT_EQ(o.log->GYSBH(), "GYS-1");
    EXPECT_EQ(o.log->PCMachineGuid(), fingerprintBase64("second-pc;board-uuid-1"));
    EXPECT_EQ(o.log->WORKITEM()->Item(0)->PARAMETERS()->OS(), "Win7");
}

TEST(WorkLogOpen, UnusableFilesAreReplacedAndMarked)
{
    struct Case { QByteArray bytes; QString mark; } cases[] = {
        {QByteArray(), "2"},
        {"<TBWORK><XMBH>x</TBWORK>", "1"},
        {"<PROJECT/>", "1"},        // another root is no work log either
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(writeFile(dir.file("TBWorkList.xml"), c.bytes));
        WorkLogOpening o = openWorkLog(dir.path(), "XM-1", "GYS-1", fixedEnvironment());
        EXPECT_EQ(o.replacedBecause, c.mark);
        EXPECT_EQ(o.log->HASERR(), c.mark);
        EXPECT_EQ(o.log->XMBH(), "XM-1");
        EXPECT_EQ(o.step->SXH(), "1");
        // HASERR stands after GYSBH, before the machine and the steps.
        EXPECT_TRUE(o.log->xml().startsWith("<TBWORK><XMBH>XM-1</XMBH><GYSBH>GYS-1</GYSBH><HASERR>" + c.mark));
    }
}

TEST(WorkLogOpen, ContentEntriesGoToTheCurrentStep)
{
    ScratchDir dir;
    WorkLogOpening o = openWorkLog(dir.path(), "XM-1", "GYS-1", fixedEnvironment());
    const QDateTime t(QDate(2026, 12, 17), QTime(8, 1, 2));
    auto a = addContentEntry(o.step, "CT-1", "LOT-1", t);
    auto b = addContentEntry(o.step, "CT-2", "", t);
    EXPECT_EQ(o.step->CONTENTS()->Count(), 2);
    EXPECT_EQ(a->xml(), "<CONTENT><TIME>20261217080102</TIME><ID>CT-1</ID><NRMC/><TYPE>1</TYPE>"
                        "<PKGID>LOT-1</PKGID><PKGNAME/></CONTENT>");
    EXPECT_EQ(b->findChild("PKGNAME"), nullptr);
    EXPECT_EQ(b->PKGID(), "");
}

TEST(WorkLogVerify, FirstFailingTestGivesItsMessage)
{
    ScratchDir good;
    WorkLogOpening o = openWorkLog(good.path(), "XM-1", "GYS-1", fixedEnvironment());
    ASSERT_TRUE(saveWorkLog(o.log, good.path()));
    EXPECT_EQ(verifyWorkLog(good.path(), "XM-1", "GYS-1"), "");

    const QByteArray saved = readFile(good.file("TBWorkList.xml"));
    struct Case { const char* name; QByteArray bytes; QString project, supplier, message; } cases[] = {
        {"missing", QByteArray(), "XM-1", "GYS-1", "文件校验出错，没有生成日志文件！"},
        {"nine bytes", "<TBWORK/>", "XM-1", "GYS-1", "文件校验出错，生成的日志文件有误！"},
        {"malformed", "<TBWORK><XMBH></TBWORK>", "XM-1", "GYS-1", "文件校验出错，日志文件不能正常解析！"},
        {"other project", saved, "XM-2", "GYS-1", "文件校验出错，日志文件错误！"},
        {"other supplier", saved, "XM-1", "GYS-2", "文件校验出错，日志文件错误！！"},
        {"no step", "<TBWORK><XMBH>XM-1</XMBH><GYSBH>GYS-1</GYSBH></TBWORK>", "XM-1", "GYS-1",
         "文件校验出错，日志文件错误！！！"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (QByteArray(c.name) != "missing") {
            ASSERT_TRUE(writeFile(dir.file("TBWorkList.xml"), c.bytes));
        }
        EXPECT_EQ(verifyWorkLog(dir.path(), c.project, c.supplier), c.message) << c.name;
    }
}
