// The project file's bytes, as the open rewrites it and as the save writes
// it, against golden files (compared with cmp): the sample package through
// both roads, and small projects with GBK text, characters GBK lacks and
// CDATA through the open's rewrite and a save of the bound document.

#include "OpenSaveSupport.h"

#include "model/BIDDATA.h"
#include "model/ProjectUpkeep.h"
#include "model/XmlFile.h"
#include "bid/BidSave.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace opensave;
using namespace opensave::test;
using suite::test::runTool;

namespace {

QString golden(const QString& name)
{
    return suite::test::fixturePath(QStringLiteral("opensave/project-bytes/") + name);
}

// cmp's verdict; its message when the files differ.
void expectSameBytes(const QString& written, const QString& goldenName)
{
    SUITE_REQUIRE_TOOL("cmp");
    const auto r = runTool(QStringLiteral("cmp"), {written, golden(goldenName)});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(goldenName) << ": " << r.out.toStdString() << r.err.toStdString();
}

TEST(ProjectBytes, SamplePackageOpenedAndSaved)
{
    suite::test::ScratchDir scratch;
    const QString pkg = scratch.file(QStringLiteral("sample.egp"));
    ASSERT_TRUE(makeSample(pkg, scratch.file(QStringLiteral("sample"))));
    OpenRun run(scratch.file(QStringLiteral("work")));
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened) << qPrintable(run.messages().join(QLatin1Char('\n')));
    const QString project = run.state.gProjectXmlFile;
    expectSameBytes(project, QStringLiteral("sample.open.xml"));
    run.state.ContentChanged = true;
    ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Saved);
    expectSameBytes(project, QStringLiteral("sample.saved.xml"));
}

TEST(ProjectBytes, RewrittenAndSavedProjects)
{
    for (const char* name : {"gbk", "beyond-gbk", "beyond-gbk-cdata"}) {
        SCOPED_TRACE(name);
        suite::test::ScratchDir scratch;
        const QString file = scratch.file(QStringLiteral("zbxm.xml"));
        ASSERT_TRUE(QFile::copy(golden(QString::fromLatin1(name) + QStringLiteral(".xml")), file));
        model::BIDDATA::IXMLPROJECT p = model::BIDDATA::OpenProjectFile(file);
        expectSameBytes(file, QString::fromLatin1(name) + QStringLiteral(".open.xml"));
        // The bound document is the one the written file reads as.
        EXPECT_EQ(p->ownerDocument()->xml(), model::BIDDATA::LoadPROJECT(file)->ownerDocument()->xml());
        const QString saved = scratch.file(QStringLiteral("saved.xml"));
        ASSERT_TRUE(xmlbind::saveXmlText(p->xml(), saved, xmlbind::FileForm::readable()));
        expectSameBytes(saved, QString::fromLatin1(name) + QStringLiteral(".saved.xml"));
        SUITE_REQUIRE_TOOL("xmllint");
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0);
    }
}

} // namespace

namespace {

// The open's rewrite of a project read piece by piece, its unchanged pieces
// copied from the file, is the rewrite of the same project read whole (a
// GBK-declared file takes that road): columns rebuilt, grids added, odd
// forms written the writer's way.
TEST(ProjectBytes, PiecesCopiedFromTheFileRewriteAsTheWholeDocumentDoes)
{
    QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROJECT><ID>P1</ID><XMMC a='1'>市政照明</XMMC>"
        "<PACKAGES><PACKAGE><ID>B1</ID><SFXY/></PACKAGE><PACKAGE x=\"&quot;\"><ID >B2</ID></PACKAGE></PACKAGES>\r\n"
        "<PRODUCTS>\r\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("<PTIME><ID>PT%1</ID><PMMC>产品%1%2</PMMC><T>%3</T></PTIME>\r\n")
                    .arg(i)
                    .arg(i % 9 == 4 ? QStringLiteral("<E></E>") : QString())
                    .arg(i % 10 == 7 ? QStringLiteral("a\r\nb") : QStringLiteral("a &amp; b"));
    text += QStringLiteral(
        "</PRODUCTS><DIRECTORIES>"
        "<DIRECTORY><ID>D1</ID><CONTENTS><CONTENT><ID>N1</ID><GRID><COLUMN><ID>C2</ID><XSSX>2</XSSX></COLUMN>"
        "<COLUMN><ID>C1</ID><XSSX>1</XSSX><SJXX>x</SJXX></COLUMN></GRID></CONTENT><CONTENT><ID>N2</ID></CONTENT>"
        "</CONTENTS></DIRECTORY>"
        "<DIRECTORY><ID>D2</ID><CONTENTS/></DIRECTORY></DIRECTORIES><VERSION><FILE_VERSION>3</FILE_VERSION></VERSION>"
        "</PROJECT>\r\n");
    suite::test::ScratchDir scratch;
    const QString pieces = scratch.file(QStringLiteral("pieces.xml"));
    const QString whole = scratch.file(QStringLiteral("whole.xml"));
    ASSERT_TRUE(suite::test::writeFile(pieces, text.toUtf8()));
    QString declaredGbk = text;
    declaredGbk.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"GBK\""));
    ASSERT_TRUE(suite::test::writeFile(whole, QStringEncoder("GBK").encode(declaredGbk)));
    const auto a = model::BIDDATA::OpenProjectFile(pieces);
    const auto b = model::BIDDATA::OpenProjectFile(whole);
    SUITE_REQUIRE_TOOL("cmp");
    const auto r = runTool(QStringLiteral("cmp"), {pieces, whole});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(a->ownerDocument()->xml(), b->ownerDocument()->xml());
    EXPECT_TRUE(suite::test::readFile(pieces).contains("<COLUMN><SFWK/><CD/><ID>C1</ID>"));
}

} // namespace
