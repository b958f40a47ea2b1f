// The workbench's merge members as the shell runs them: by name and by
// MergeDocEx number, each with a run of the workbench's converters lent for
// its length, filling the main window's outputs and saving through it.

#include "ContentFixtures.h"
#include "content/formTbnr.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Runs the merge members of TfrmContent against a fake converter and a fake main window. A merge
// asks startConversion for a PageRun, which writes a small real PDF per request and keeps its
// counts in a Runs outside itself, so they can still be read once the run is destroyed. What the
// merge delivers lands in MainSide: outputs, loading and locked flags, messages and the number of
// saves. The fixture sets a prompter, the folders and a bid with one lot and two directories
// before the form is attached, and the tests compare the counts and outputs afterwards.
struct Runs {
    int made = 0, alive = 0, ended = 0;
};

class PageRun : public IContentConversion {
public:
    PageRun(Runs& runs, const QString& dir) : m_runs(runs), m_dir(dir)
    {
        ++m_runs.made;
        ++m_runs.alive;
    }
    ~PageRun() override { --m_runs.alive; }
    int ContentToPdf(const xmlbind::IXMLNode&, const QString&, QString& PdfFiles, int, const QString& id) override
    {
        return page(id, PdfFiles);
    }
    int ContentToPdfEx(const xmlbind::IXMLNode&, const xmlbind::IXMLNode&, const QString&, const QString&,
                       const QString& lot, QString& PdfFiles, int, const QString& id, const QString&) override
    {
        // The lot goes into the marker, so the same content converted for two lots gets two files:
        // id c2 with lot B1 gives c2.B1.pdf.
        return page(id + QLatin1Char('.') + lot, PdfFiles);
    }
    void EndOffice() override { ++m_runs.ended; }

private:
    int page(const QString& marker, QString& PdfFiles)
    {
        PdfFiles = m_dir + QLatin1Char('/') + marker + QStringLiteral(".pdf");
        QPdfWriter w(PdfFiles);
        // Declared after the writer and therefore destroyed before it: painting ends while the
        // device still exists, and the PDF is complete when page returns.
        QPainter p(&w);
        p.drawText(100, 100, marker);
        return 0;
    }
    Runs& m_runs;
    QString m_dir;
};

class MainSide : public TContentWorkbenchHost {
public:
    docgen::pdf::BidPdfOutputs outputs;
    int saves = 0;
    bool saveWorks = true;
    // Both start as true, so finding them false later proves that the member itself called the
    // setters.
    bool loading = true, locked = true;
    QStringList info;
    docgen::pdf::BidPdfOutputs* bidPdfOutputs() override { return &outputs; }
    // The attempt is counted before the answer is given, so a save that fails still shows in
    // saves.
    bool saveBidUnlocked() override { return ++saves, saveWorks; }
    void setLoading(bool v) override { loading = v; }
    void setLocked(bool v) override { locked = v; }
    void generationInfo(const QString& text) override { info << text; }
};

class MergeMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Prompter::setInstance(std::make_unique<platform::ScriptedPrompter>());
        QDir().mkpath(work.file(QStringLiteral("pdfoutput")));
        QDir().mkpath(pieces.path());
        // D1 names no lot and D2 names B1, which is why a merge yields two outputs: the common
        // part and the part of lot B1.
        bid.gProject = loadProject(
            work, QStringLiteral("<PACKAGES>") + package(QStringLiteral("B1"), QStringLiteral("一标段"), true)
                      + QStringLiteral("</PACKAGES><DIRECTORIES>"
                                       "<DIRECTORY><ID>D1</ID><FBH></FBH><ZLMC>商务部分</ZLMC><MBTG>0</MBTG><SXH>1</SXH>"
                                       "<SYBDS/><CONTENTS><CONTENT><ID>c1</ID></CONTENT></CONTENTS></DIRECTORY>"
                                       "<DIRECTORY><ID>D2</ID><FBH></FBH><ZLMC>报价部分</ZLMC><MBTG>1</MBTG><SXH>2</SXH>"
                                       "<SYBDS><BID>B1</BID></SYBDS><CONTENTS><CONTENT><ID>c2</ID></CONTENT></CONTENTS>"
                                       "</DIRECTORY></DIRECTORIES>"));
        bid.gWorkDir = work.path();
        bid.gPdfOutputDir = work.file(QStringLiteral("pdfoutput"));
        form = std::make_unique<TfrmContent>();
        form->attach(&bid, QString(), nullptr, &host);
        // Builds a new run per call, so runs.made tells how often the form asked for one.
        form->startConversion = [this] {
            return std::unique_ptr<IContentConversion>(std::make_unique<PageRun>(runs, pieces.path()));
        };
    }
    void TearDown() override
    {
        // The form works through pointers to bid and host, and it goes first, while these and the
        // prompter are still there.
        form.reset();
        platform::Prompter::setInstance(nullptr);
    }
    suite::test::ScratchDir work, pieces;
    opensave::OpenBidState bid;
    MainSide host;
    Runs runs;
    std::unique_ptr<TfrmContent> form;
};

TEST_F(MergeMembers, ByNameAndByNumberWithTheRunLentForItsLength)
{
    // The common part without Office automation: no office, the kit's covers.
    ASSERT_TRUE(form->runMergeMember(QStringLiteral("actMergeDoc2Execute")));
    EXPECT_EQ(runs.made, 1);
    // Ended and destroyed are separate steps: EndOffice was called once, and the run was also
    // given up, leaving the form without a conversion.
    EXPECT_EQ(runs.alive, 0);
    EXPECT_EQ(runs.ended, 1);
    EXPECT_EQ(form->conversion(), nullptr);
    ASSERT_EQ(host.outputs.tbwjStrList.size(), 2);
    EXPECT_EQ(host.outputs.gBidPdfParts.value(host.outputs.tbwjStrList[0]), QStringLiteral("|公共部分"));
    EXPECT_EQ(host.outputs.gBidPdfParts.value(host.outputs.tbwjStrList[1]), QStringLiteral("B1|一标段"));
    // As many saves as outputs; the failing case below stops after the first.
    EXPECT_EQ(host.saves, 2);
    EXPECT_FALSE(host.loading);
    EXPECT_FALSE(host.locked);
    EXPECT_TRUE(host.info.contains(QStringLiteral("投标文件生成完成!")));
    for (const QString& name : host.outputs.tbwjStrList)
        EXPECT_TRUE(QFileInfo::exists(bid.gPdfOutputDir + QLatin1Char('/') + name + QStringLiteral(".pdf")));

    // MergeDocEx 2 runs the same member again.
    host.outputs.reset();
    EXPECT_EQ(form->MergeDocEx(QString(), 2), 0);
    EXPECT_EQ(runs.made, 2);
    // The outputs were reset just before, so these two names come from the second run alone.
    EXPECT_EQ(host.outputs.tbwjStrList.size(), 2);

    // The member that does nothing, and a name no member has.
    EXPECT_TRUE(form->runMergeMember(QStringLiteral("actMergeDoc8Execute")));
    // The name is known and the call succeeds, yet no converter is asked for: the count stays at
    // 2.
    EXPECT_EQ(runs.made, 2);
    EXPECT_FALSE(form->runMergeMember(QStringLiteral("actMergeDoc9Execute")));
}

TEST_F(MergeMembers, AFailedSaveEndsTheRunAndTheRunIsTakenBack)
{
    host.saveWorks = false;
    EXPECT_THROW(form->runMergeMember(QStringLiteral("actMergeDoc2Execute")), docgen::pdf::SilentAbort);
    // SilentAbort leaves at the first refused save, so the second output is not attempted.
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(form->conversion(), nullptr);
    EXPECT_EQ(runs.alive, 0);
    // The failed run leaves neither a listed name nor a file in the output folder.
    EXPECT_TRUE(host.outputs.tbwjStrList.isEmpty());
    EXPECT_TRUE(QDir(bid.gPdfOutputDir).entryList(QDir::Files).isEmpty());
}

TEST_F(MergeMembers, WithoutConvertersNothingRuns)
{
    form->startConversion = nullptr;
    // The raw pointer is kept for reading messages after setInstance has taken ownership; it is
    // valid until TearDown replaces the instance.
    auto* prompts = new platform::ScriptedPrompter;
    platform::Prompter::setInstance(std::unique_ptr<platform::Prompter>(prompts));
    form->actMergeDoc6Execute();
    EXPECT_EQ(prompts->messages(), QStringList{QStringLiteral("此功能尚未提供。")});
    EXPECT_EQ(runs.made, 0);
}

} // namespace
