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
