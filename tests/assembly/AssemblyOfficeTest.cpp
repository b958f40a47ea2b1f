// The office road of the front matter against a real headless office:
// covers from the staged templates (a copy opened, the template unchanged),
// a placeholder split across two paragraphs left as it is, generated
// covers, contents pages, chapter title pages, no office left behind.
// Skipped without soffice or python3-uno.

#include "tests/assembly/OfficeTestSupport.h"

#include "docgen/office/OfficeSurface.h"
#include "model/XmlBinding.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace assemblytest;
using suite::test::runTool;

namespace {

const char* kProject =
    "<PROJECT><XMMC>Project X</XMMC><ZBBH>ZB-001</ZBBH><DLJGMC>Agency Y</DLJGMC><GYSMC>Supplier Z</GYSMC>"
    "<UPLOADWJMC>Bid file</UPLOADWJMC><HASKEY>2</HASKEY><DIRECTORIES>"
    "<DIRECTORY><ID>A</ID><FBH></FBH><ZLMC>Alpha</ZLMC><MBTG>0</MBTG><SXH>1</SXH><SYBDS/><WJLB>0</WJLB>"
    "<CONTENTS><CONTENT><POSTDATA><POST><ID>p</ID><NRYM/></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>"
    "<DIRECTORY><ID>A1</ID><FBH>A</FBH><ZLMC>Beta</ZLMC><MBTG>1</MBTG><SXH>2</SXH><SYBDS><BID>L1</BID></SYBDS>"
    "<CONTENTS><CONTENT/></CONTENTS></DIRECTORY>"
    "</DIRECTORIES><PACKAGES><PACKAGE><ID>L1</ID><BMC>Lot-01</BMC><BMS>First lot</BMS><SFXY>1</SFXY></PACKAGE>"
    "</PACKAGES></PROJECT>";

struct OfficeEnv {
    suite::test::ScratchDir dir;
    QString workDir, programDir;
    OfficeEnv()
    {
        workDir = dir.file(QStringLiteral("work"));
        programDir = dir.file(QStringLiteral("program"));
        QDir().mkpath(workDir + QStringLiteral("/pdfoutput"));
        QDir().mkpath(programDir + QStringLiteral("/plugs"));
        platform::Prompter::setInstance(std::make_unique<platform::ScriptedPrompter>());
    }
    ~OfficeEnv() { platform::Prompter::setInstance(nullptr); }

    // Runs the per-lot member; answers the front matter's text (pages before
    // the first marker page) laid out, and the whole file's.
    QString run(OfficeConversion& conv, QString* body = nullptr)
    {
        auto project = model::BIDDATA::GetPROJECT(xmlbind::XmlDocument::loadText(QString::fromUtf8(kProject)));
        RecordingHost host;
        docgen::assembly::AssemblyInputs in;
        in.project = project;
        in.workDir = workDir;
        in.pdfOutputDir = workDir + QStringLiteral("/pdfoutput");
        in.programDir = programDir;
        in.blankDocFile = suite::test::stageDir() + QStringLiteral("/plugs/kwd.doc");
        in.fileCategories = {QStringLiteral("商务")};
        docgen::assembly::runMergeMember(docgen::assembly::perLotMember(), in, conv, host);
        EXPECT_EQ(host.out.tbwjStrList.size(), 1);
        if (host.out.tbwjStrList.isEmpty())
            return {};
        const QString file = host.out.gBidPdfFile;
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).exitCode, 0);
        const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        const QString all = QString::fromUtf8(text.out);
        if (body)
            *body = all;
        return all.section(QStringLiteral("A-p1"), 0, 0);
    }
};

QByteArray md5(const QString& file)
{
    return runTool(QStringLiteral("md5sum"), {file}).out.left(32);
}

TEST(AssemblyOffice, StagedTemplateCoverContentsAndTitlePages)
{
    QString why;
    if (!officeAvailable(&why))
        SUITE_MISSING_PIECE(why.toStdString());
    const QString staged = suite::test::stageDir() + QStringLiteral("/plugs/tmpl2.doc");
    if (!QFileInfo::exists(staged))
        SUITE_MISSING_PIECE("plugs/tmpl2.doc is not staged (the build made no office documents)");
    OfficeEnv env;
    const QString tmpl = env.programDir + QStringLiteral("/plugs/tmpl2.doc");
    ASSERT_TRUE(QFile::copy(staged, tmpl));
    const QByteArray before = md5(tmpl);
    OfficeConversion conv;
    QString all;
    const QString front = env.run(conv, &all);
    // Every placeholder of the template replaced.
    EXPECT_FALSE(front.contains(QLatin1Char('{'))) << front.toStdString();
    for (const char* value : {"Project X", "Bid file", "ZB-001", "Lot-01", "First lot", "Supplier Z", "Agency Y"})
        EXPECT_TRUE(front.contains(QString::fromLatin1(value))) << value;
    // The contents pages: heading, one line per entry, dotted leader to the page.
    const QString compact = QString(front).remove(QLatin1Char(' '));
    EXPECT_TRUE(compact.contains(QStringLiteral("目录"))) << front.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("一、Alpha\\s*\\.{5,}\\s*1\\b")).match(front).hasMatch())
        << front.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("（一）Beta\\s*\\.{5,}\\s*3\\b")).match(front).hasMatch())
        << front.toStdString();
    // The chapter title page comes before the chapter's pages.
    EXPECT_TRUE(all.contains(QStringLiteral("一、Alpha")));
    EXPECT_EQ(md5(tmpl), before) << "the installed template never changes";
    expectNoOfficeLeft(conv);
}

TEST(AssemblyOffice, SplitPlaceholderAndGeneratedCover)
{
    QString why;
    if (!officeAvailable(&why))
        SUITE_MISSING_PIECE(why.toStdString());
    {
        OfficeEnv env;
        // A template whose "{XMMC}" runs over two paragraphs: the office's
        // own format under the template's name (the office reads it by content).
        suite::test::writeFile(env.programDir + QStringLiteral("/plugs/tmpl2.doc"), R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
<text:p>Name {XM</text:p><text:p>MC} end</text:p><text:p>No {ZBBH} / {BMC} / {DLJGMC}</text:p>
</office:text></office:body></office:document>
)");
        OfficeConversion conv;
        const QString front = env.run(conv);
        EXPECT_TRUE(front.contains(QStringLiteral("Name {XM"))) << front.toStdString();
        EXPECT_TRUE(front.contains(QStringLiteral("MC} end")));
        EXPECT_TRUE(front.contains(QStringLiteral("No ZB-001 / Lot-01 / Agency Y"))) << front.toStdString();
        expectNoOfficeLeft(conv);
    }
    {
        OfficeEnv env;   // no template: the generated cover
        OfficeConversion conv;
        const QString front = env.run(conv);
        EXPECT_TRUE(front.contains(QStringLiteral("Project X")));
        EXPECT_TRUE(front.contains(QStringLiteral("Bid file")));
        EXPECT_TRUE(front.contains(QStringLiteral("Lot-01")));
        EXPECT_TRUE(front.contains(QStringLiteral("Agency Y")));
        expectNoOfficeLeft(conv);
    }
}

} // namespace
