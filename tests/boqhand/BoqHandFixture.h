/*
 * Builds a small bid on disk and opens it in a content form, so that tests can visit a page, save
 * it and compare what was recorded. The string helpers compose the CONTENT and XXNR elements, and
 * Bench wraps them into a project.xml with one lot and one directory, loads it and attaches the
 * form to it. Tests adjust the paths in pages after construction and before show(), since the
 * visit reads them. Afterwards entries(), currentPage() and logLines() give the outcome as plain
 * strings.
 */
#pragma once
// A bid with bill contents open in the content workbench, offscreen, with a
// scripted prompter and the link's shared block made as the main window
// makes it.

#include "common/PackagePassword.h"
#include "common/QuarvelLink.h"
#include "common/velCommon.h"
#include "content/BillPages.h"
#include "content/formTbnr.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStackedWidget>

#include <memory>
#include <ostream>

// Lets GoogleTest print a QString as readable text in failure messages. It is found through
// argument-dependent lookup, so it has to stay in the global namespace, where QString lives.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace boqhandtest {

// Must equal the PACKAGE ID and the BID in the project.xml that Bench writes. contentXml() posts
// under this lot and entries() filters by it.
inline const QString kLot = QStringLiteral("L1");

// <CONTENT> of a kind with LX, NR and the lot's posted items.
inline QString contentXml(const QString& id, int sxh, const QString& kind, const QString& nr, const QString& items,
                       const QString& lx = QStringLiteral("1"))
{
    // Null and empty differ here: QString() leaves POSTDATA out, while an empty but non-null
    // string gives a POST with an empty XXNRS.
    const QString posts = items.isNull() ? QString()
                                         : QStringLiteral("<POSTDATA><POST><ID>%1</ID><BBH>%2</BBH><XXNRS>%3</XXNRS></POST></POSTDATA>")
                                               .arg(id, kLot, items);
    // %2 is used twice, so sxh 2 gives SXH 2 and the name c2. Nothing is escaped, so the arguments
    // must already be valid XML text.
    return QStringLiteral("<CONTENT><ID>%1</ID><SXH>%2</SXH><NRLB>%3</NRLB><NRMC>c%2</NRMC><LX>%4</LX><NR>%5</NR>%6</CONTENT>")
        .arg(id, QString::number(sxh), kind, lx, nr, posts);
}

inline QString item(const QString& kind, const QString& nrz, const QString& pzwj = {}, const QString& zhwj = {})
{
    // Empty file names leave their element out altogether, so item("17", "a.sdb") holds just NRLB
    // and NRZ.
    QString x = QStringLiteral("<XXNR><NRLB>%1</NRLB><NRZ>%2</NRZ>").arg(kind, nrz);
    if (!pzwj.isEmpty())
        x += QStringLiteral("<PZWJ>%1</PZWJ>").arg(pzwj);
    if (!zhwj.isEmpty())
        x += QStringLiteral("<ZHWJ>%1</ZHWJ>").arg(zhwj);
    return x + QStringLiteral("</XXNR>");
}

// Only one Bench may live at a time, because the prompter instance, the named shared block and the
// log variable belong to the whole process.
class Bench {
public:
    // The work folder and the program folder both hold blanks.
    explicit Bench(const QString& contents)
    {
        work = scratch.file(QStringLiteral("work dir"));
        programDir = scratch.file(QStringLiteral("program dir"));
        tempDir = scratch.file(QStringLiteral("tmp"));
        // Only resources/tb is made here; other resource folders are up to the test or the code it
        // runs.
        QDir().mkpath(work + QStringLiteral("/resources/tb"));
        QDir().mkpath(tempDir);
        const QString file = work + QStringLiteral("/project.xml");
        suite::test::writeFile(file, (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROJECT><ID>P1</ID>"
                                                     "<PACKAGES><PACKAGE><ID>L1</ID><BMC>一标段</BMC><SFXY>1</SFXY></PACKAGE></PACKAGES>"
                                                     "<DIRECTORIES><DIRECTORY><ID>D1</ID><FBH>0</FBH><ZLMC>清单</ZLMC><MBTG>1</MBTG>"
                                                     "<SYBDS><BID>L1</BID></SYBDS><CONTENTS>")
                                       + contents + QStringLiteral("</CONTENTS></DIRECTORY></DIRECTORIES></PROJECT>"))
                                          .toUtf8());
        bid.gProject = model::BIDDATA::LoadPROJECT(file);
        bid.gWorkDir = work;
        bid.gProjectXmlFile = file;
        auto p = std::make_unique<platform::ScriptedPrompter>();
        // Kept for reading the messages; ownership passes to platform::Prompter with the next
        // line.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        block = velCommon::CreateShareMem(QString::fromLatin1(QuarvelLink::kShareMemName), QuarvelLink::kShareMemSize);
        form = std::make_unique<TfrmContent>();
        form->attach(&bid, QString(), nullptr, nullptr);
        pages = form->findChild<content::TBillPages*>(QStringLiteral("BillPages"), Qt::FindDirectChildrenOnly);
        pages->gTempDir = tempDir;
        // No file is there until installTool() puts one.
        pages->gBoqToolExe = programDir + QStringLiteral("/tool/qd/quarvel");
        pages->gDbTemplateFile = suite::test::stageDir() + QStringLiteral("/db/bid.sdb");
        form->gCurDirectoryId = QStringLiteral("D1");
        form->gCurPackageId = kLot;
        qputenv("FAKE_QUARVEL_LOG", log().toUtf8());
    }
    ~Bench()
    {
        // The form goes first, while the block and the prompter it may use still exist. pages
        // belongs to the form and must not be used after this.
        form.reset();
        velCommon::FreeShareMem(block);
        platform::Prompter::setInstance(nullptr);
    }

    // Puts a program at the tool's place: the stand-in by default.
    void installTool(const QString& program = QStringLiteral(FAKE_QUARVEL))
    {
        QDir().mkpath(QFileInfo(pages->gBoqToolExe).path());
        // QFile::copy does not overwrite, so a program installed earlier has to be removed first.
        QFile::remove(pages->gBoqToolExe);
        // A failed ASSERT returns from installTool() only; the calling test carries on.
        ASSERT_TRUE(QFile::copy(program, pages->gBoqToolExe));
        QFile::setPermissions(pages->gBoqToolExe, QFile::permissions(program));
    }

    xmlbind::IXMLNode directory() const
    {
        return content::projectDirectories(bid.gProject).front();
    }
    xmlbind::IXMLNode contentById(const QString& id) const
    {
        for (const xmlbind::IXMLNode& c : content::directoryContents(directory()))
            if (xmlbind::childText(c, "ID") == id)
                return c;
        // An unknown ID gives a null node, not a test failure.
        return nullptr;
    }
    // The lot's posted items of a content as "NRLB|NRZ|PZWJ|ZHWJ" lines.
    QStringList entries(const QString& id) const
    {
        QStringList out;
        for (const xmlbind::IXMLNode& post : xmlbind::items(contentById(id), "POSTDATA", "POST"))
            if (xmlbind::childText(post, "BBH") == kLot)
                for (const xmlbind::IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
                    out << QStringList{xmlbind::childText(x, "NRLB"), xmlbind::childText(x, "NRZ"),
                                       xmlbind::childText(x, "PZWJ"), xmlbind::childText(x, "ZHWJ")}
                               .join(QLatin1Char('|'));
        return out;
    }

    // Builds the directory's page and lets the queued steps (the page
    // selection, a start of the cost workbench and its whole run) happen.
    void show()
    {
        form->editor().ShowContent(kLot, directory());
        settle();
    }
    static void settle()
    {
        // One queued step can post the next, so a single pass would not reach the end of such a
        // chain. Being static, this also serves tests that build their own form.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QString currentPage() const { return form->pcContent()->currentWidget()->objectName(); }
    QString log() const { return scratch.file(QStringLiteral("quarvel.log")); }
    QStringList logLines() const
    {
        return QString::fromUtf8(suite::test::readFile(log())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString file(const QString& url) const { return work + QLatin1Char('/') + url; }

    // Declared first and so destroyed last, after the members that work on files in it.
    suite::test::ScratchDir scratch;
    QString work, programDir, tempDir;
    opensave::OpenBidState bid;
    platform::ScriptedPrompter* prompter = nullptr;
    velCommon::ShareMemHandle block = nullptr;
    std::unique_ptr<TfrmContent> form;
    content::TBillPages* pages = nullptr;
};

} // namespace boqhandtest
