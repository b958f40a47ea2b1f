/*
 * Builds a small bid project from XML snippets and runs the node editor's core on it without a
 * window. A test first sets packagesXml or projectExtra if it needs them, then calls open, which
 * loads the project and creates the core, then show, which builds the page for one directory and
 * lot. The core reports to the recording host and logs into step; written reads a content's saved
 * posts back from the project. The free functions produce the XML that open expects, and the
 * failing core lets a test break a save at a chosen content.
 */
#pragma once
// The node editor's page over a small project: a recording host, a core
// whose page reading can fail, and the fixture that opens, shows and reads
// back what a save wrote (through xmllint).

#include "ContentFixtures.h"
#include "content/DirectoryTrees.h"
#include "content/EditorPage.h"
#include "model/NodeWalk.h"
#include "model/TBWorkList.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace editortest {

using namespace contenttest;
using content::TEditorCore;


class RecordingHost : public content::EditorHost {
public:
    // Nothing here resets it, so a check for false only means something before the first
    // successful save.
    bool markedChanged = false;
    QStringList opened;
    QString tempDir;
    // Opens nothing; it keeps the path and reports success, so the caller goes on as if a viewer
    // had started.
    bool shellOpen(const QString& file) override
    {
        opened << file;
        return true;
    }
    QString privateTempDir() const override { return tempDir; }
    void markBidChanged() override { markedChanged = true; }
    QStringList cxk;   // "lot package/directory" of each credit-library page
    void showCXK(const xmlbind::IXMLNode& lotPackage, const xmlbind::IXMLNode& dir) override
    {
        cxk << xmlbind::childText(lotPackage, "ID") + QLatin1Char('/') + xmlbind::childText(dir, "ID");
    }
};

// The page throws while it is read for the content numbered failAt.
class FailingReadCore : public TEditorCore {
public:
    using TEditorCore::TEditorCore;
    // Compared with the content's SXH, not with its position in the directory. The default stays
    // clear of contents numbered from 1, so nothing fails until a test sets it.
    int failAt = -1;
    bool checkPasses = true;

protected:
    // With checkPasses false the real check is skipped altogether; with true the real check still
    // decides.
    bool formCheck(const xmlbind::IXMLNode& c) override { return checkPasses && TEditorCore::formCheck(c); }
    std::vector<PostedItem> readContent(const xmlbind::IXMLNode& c, const QString& kind, int sxh) override
    {
        if (sxh == failAt)
            throw std::runtime_error("page unreadable");
        return TEditorCore::readContent(c, kind, sxh);
    }
};

// The extra XML lands before XXNRS although it is the last argument. All three values are filled
// in by one arg call, so a percent sign inside items is not taken for a place marker.
inline QString post(const QString& bbh, const QString& items, const QString& extra = {})
{
    return QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>%1</BBH>%3<XXNRS>%2</XXNRS></POST></POSTDATA>").arg(bbh, items, extra);
}

inline QString xxnr(const QString& kind, const QString& nrz, const QString& nrmc = {}, const QString& zhwj = {})
{
    QString s = QStringLiteral("<XXNR><NRLB>%1</NRLB><NRZ>%2</NRZ>").arg(kind, nrz);
    if (!nrmc.isEmpty())
        s += QStringLiteral("<NRMC>%1</NRMC>").arg(nrmc);
    if (!zhwj.isEmpty())
        s += QStringLiteral("<ZHWJ>%1</ZHWJ>").arg(zhwj);
    return s + QStringLiteral("</XXNR>");
}

// The name is derived from the ID: content t1 is called 名t1, which is the group title the page
// tests expect. inner follows these fields, so it can hold settings as well as posts.
inline QString content(const QString& id, const QString& kind, int sxh, const QString& inner = {})
{
    return contentXml(id, kind, QStringLiteral("<SXH>%1</SXH><NRMC>名%2</NRMC>").arg(sxh).arg(id) + inner);
}

class EditorPage : public contenttest::PromptedTest {
protected:
    void SetUp() override
    {
        PromptedTest::SetUp();
        QDir(work.path()).mkpath(QStringLiteral("resources/tb"));
        // Six files, all with the same dummy text. The append test counts the files in this
        // folder, so adding one here changes the number it expects.
        for (const char* f : {"a.jpg", "b.jpg", "f1.doc", "f2.doc", "f3.doc", "p.pdf"})
            suite::test::writeFile(work.file(QStringLiteral("resources/tb/") + QLatin1String(f)), "x");
        host.tempDir = temp.path();
    }

    // Replaces project, log and core together. Pages and edits of an earlier open are lost, and
    // nodes a test still holds belong to the earlier project.
    void open(const QString& body)
    {
        project = loadProject(work, QStringLiteral("<PACKAGES>") + packagesXml + QStringLiteral("</PACKAGES>") + projectExtra
                                        + QStringLiteral("<DIRECTORIES>") + body + QStringLiteral("</DIRECTORIES>"));
        log = model::TBWorkList::NewTBWORK();
        step = log->WORKITEM()->Add();
        core = std::make_unique<FailingReadCore>(host, content::EditorContext{project, work.path(), step});
    }
    // Earlier messages are cleared first, so what the prompter holds afterwards comes from this
    // build or from later steps.
    void show(const QString& dirId, const QString& lot = {})
    {
        prompter->clear();
        core->ShowContent(lot, content::findDirectory(project, dirId));
    }
    QString page() const { return core->page().describe(work.path()); }
    // The written project's POSTDATA of one content, checked by xmllint.
    QString written(const QString& contentId)
    {
        return contenttest::writtenPostData(project, work, contentId);
    }
    int logEntries() const { return step->CONTENTS()->Count(); }

    QString packagesXml = package("B1", "一标段", true) + package("B2", "二标段", true);
    QString projectExtra;   // further PROJECT children (catalogue, suppliers)
    suite::test::ScratchDir work, temp;
    RecordingHost host;
    model::BIDDATA::IXMLPROJECT project;
    model::TBWorkList::IXMLTBWORK log;
    model::TBWorkList::IXMLTBWORK_WORKITEM step;
    // Declared last and therefore destroyed first, while the host, the project and the log step it
    // was created with still exist.
    std::unique_ptr<FailingReadCore> core;
};

} // namespace editortest
