// The Office probe with LibreOffice, without it, and with office programs
// that misbehave. Every office process the probe starts must be gone after.
#include "common/OfficeProbe.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A temp folder of the test's own: the probe's profile and output live
// under it, so its processes can be told from anyone else's.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }

    // Processes whose command line names our temp folder.
    int ourProcesses() const
    {
        int n = 0;
        const QByteArray mark = m_tmp.path().toLocal8Bit();
        QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString dir = it.next();
            bool numeric = false;
            QFileInfo(dir).fileName().toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile cmd(dir + QStringLiteral("/cmdline"));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(mark))
                ++n;
        }
        return n;
    }
    bool noneLeft() const
    {
        return QTest::qWaitFor([this] { return ourProcesses() == 0; }, 5000);
    }

    // An office stand-in: answers --version, and otherwise runs `body`
    // with $out set to the --outdir argument and $last to the document.
    QString fakeOffice(const QByteArray& body)
    {
        const QString path = m_tmp.file(QStringLiteral("fake-office"));
        suite::test::writeFile(path, "#!/bin/sh\n"
                                     "out=\n"
                                     "for a in \"$@\"; do\n"
                                     "  if [ \"$a\" = --version ]; then echo 'FakeOffice 7.4.0.1'; exit 0; fi\n"
                                     "  if [ \"$prev\" = --outdir ]; then out=$a; fi\n"
                                     "  prev=$a; last=$a\n"
                                     "done\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    suite::test::ScratchDir m_tmp;
    QByteArray m_oldTmp;
};

QString testDocument()
{
    return suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc");
}

} // namespace

TEST_F(ProbeTest, LibreOfficeConvertsTheTestDocument)
{
    SUITE_REQUIRE_TOOL("soffice");
    SUITE_REQUIRE_TOOL("pdfinfo");
    ASSERT_TRUE(QFileInfo::exists(testDocument())) << "staged test document missing";

    QString pdf;
    ASSERT_FALSE(ExportDocumentToPdf(ResolveOfficeProgram(), testDocument(), pdf));
    EXPECT_TRUE(pdf.endsWith(QStringLiteral(".pdf")));
    const suite::test::ToolResult info = suite::test::runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(info.exitCode, 0) << info.err.constData();
    EXPECT_TRUE(info.out.contains("Pages:"));

    QString reason = QStringLiteral("old");
    EXPECT_EQ(TestOfficeVBA(reason, testDocument()), 0);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(noneLeft());
}

TEST_F(ProbeTest, MissingTestDocumentConvertsABlankOne)
{
    SUITE_REQUIRE_TOOL("soffice");
    QString reason;
    EXPECT_EQ(TestOfficeVBA(reason, m_tmp.file(QStringLiteral("absent.doc"))), 0);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(noneLeft());
}

TEST_F(ProbeTest, NoOfficeGivesTheInstallReason)
{
    // An injected program that is not there, and a PATH without soffice.
    QString reason;
    OfficeProbeOptions options;
    options.officeProgram = m_tmp.file(QStringLiteral("nowhere/soffice"));
    EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), 1);
    EXPECT_EQ(reason, QString::fromUtf8(kProbeNoOffice));

    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldSoffice = qgetenv("ORLINDE_SOFFICE");
    qputenv("PATH", m_tmp.path().toLocal8Bit());
    qunsetenv("ORLINDE_SOFFICE");
    reason.clear();
    EXPECT_EQ(TestOfficeVBA(reason, testDocument()), 1);
    EXPECT_EQ(reason, QString::fromUtf8(kProbeNoOffice));
    qputenv("PATH", oldPath);
    if (!oldSoffice.isEmpty())
        qputenv("ORLINDE_SOFFICE", oldSoffice);
}

TEST_F(ProbeTest, MisbehavingOfficeGivesTheMatchingReason)
{
    struct Case {
        const char* name;
        QByteArray body;
        int timeoutMs;
        int result;
        const char* reason;
    };
    const Case cases[] = {
        {"no pdf", "exit 0", 20000, 1, kProbeNoPdf},
        {"empty pdf", "f=${last##*/}; printf '%%PDF' > \"$out/${f%.*}.pdf\"; exit 0", 20000, 1, kProbeEmptyPdf},
        {"export fails", "exit 3", 20000, 1, ""},
        {"hangs", "exec sleep 60", 500, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeProbeOptions options;
        options.officeProgram = fakeOffice(c.body);
        options.timeoutMs = c.timeoutMs;
        QString reason;
        EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), c.result);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        EXPECT_TRUE(noneLeft());
    }
}
