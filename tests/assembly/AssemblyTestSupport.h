/*
 * Builds a bid project as XML text, runs the assembly engine on it against recording doubles, and
 * reads the resulting PDF back as plain lists that a test can compare. The usual path is
 * projectXml, loadProject, Env::inputs and then Env::run, which joins a MarkerConversion, a
 * RecordingHost and FakePages to one BidAssembly. Converters and front-matter pages write real
 * one-page PDFs under names from the conversion's RunTempScope, so both sides share that scope.
 * Afterwards pageMarkers and outlineTitles show which pages and bookmarks came out and in what
 * order, while the public fields of the doubles hold what the engine asked for.
 */
#pragma once
// Doubles of the assembly engine's seams: the run's converters answering
// one-page marker PDFs ("<directory>" or "<directory>.<lot>", pdftotext
// shows "<marker>-p1"), front-matter pages that write "front" and "title"
// pages, and the main window's side recording what it was told.

#include "docgen/assembly/BidAssembly.h"
#include "model/NodeWalk.h"
#include "model/XmlBinding.h"
#include "platform/Prompter.h"
#include "tests/pdf/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <functional>

#include <memory>

namespace assemblytest {

using docgen::assembly::AssemblyInputs;
using docgen::assembly::BidAssembly;
using docgen::assembly::MergeMember;
using xmlbind::IXMLNode;

// One directory of a generated bid project.
struct DirRow {
    // None of the char pointers may be null. projectXml reads the first character of wjlb, mllb
    // and sfab to test for empty text, and leaves the element out when it is empty.
    const char* id;
    const char* fbh;
    const char* sxh;
    const char* wjlb;
    const char* mbtg;
    QStringList bids;
    const char* mllb;
    bool contents;            // one content with one post
    const char* sfab = "";
    QString name = {};        // empty: "Name <id>"
    // Used only when contents is true, since it is written inside the post.
    QString nrz = {};         // an uploaded file of the post
};

// The project: its fields, the directories, lots L1 and L2 chosen and L3 not.
inline QString projectXml(const QList<DirRow>& dirs, const QString& haskey = QStringLiteral("1"))
{
    // Values go into the text unescaped, so names, lots and file names must already be valid XML
    // text: a bare "&" or "<" would break the document.
    QString x = QStringLiteral("<PROJECT><XMMC>Project X</XMMC><ZBBH>ZB-001</ZBBH><DLJGMC>Agency</DLJGMC>"
                               "<GYSMC>Supplier</GYSMC><UPLOADWJMC>Bid file</UPLOADWJMC><HASKEY>%1</HASKEY>"
                               "<RandomNum></RandomNum><DIRECTORIES>")
                    .arg(haskey);
    for (const DirRow& d : dirs) {
        const QString name = d.name.isEmpty() ? QStringLiteral("Name ") + QString::fromLatin1(d.id) : d.name;
        // The three values are filled in one pass, so a name that itself holds "%2" stays as
        // written.
        x += QStringLiteral("<DIRECTORY><ID>%1</ID><FBH>%2</FBH><ZLMC>%3</ZLMC>").arg(d.id, d.fbh, name);
        if (*d.mllb)
            x += QStringLiteral("<MLLB>%1</MLLB>").arg(d.mllb);
        x += QStringLiteral("<MBTG>%1</MBTG><SXH>%2</SXH><SYBDS>").arg(d.mbtg, d.sxh);
        for (const QString& b : d.bids)
            x += QStringLiteral("<BID>%1</BID>").arg(b);
        x += QStringLiteral("</SYBDS>");
        if (*d.wjlb)
            x += QStringLiteral("<WJLB>%1</WJLB>").arg(d.wjlb);
        if (*d.sfab)
            x += QStringLiteral("<SFAB>%1</SFAB>").arg(d.sfab);
        if (d.contents) {
            // The post ID is the directory ID after a "p": directory A gets post pA. NRYM starts
            // empty, and postNrym reads it back after a run.
            x += QStringLiteral("<CONTENTS><CONTENT><POSTDATA><POST><ID>p%1</ID><BBH></BBH><NRYM></NRYM>").arg(d.id);
            if (!d.nrz.isEmpty())
                x += QStringLiteral("<XXNRS><XXNR><NRZ>%1</NRZ></XXNR></XXNRS>").arg(d.nrz);
            x += QStringLiteral("</POST></POSTDATA></CONTENT></CONTENTS>");
        }
        x += QStringLiteral("</DIRECTORY>");
    }
    // The IDs L1 to L3 are what a lot conversion receives as LotId. L2's BMC holds a slash, which
    // would split a path if it went into a file name unchanged.
    x += QStringLiteral("</DIRECTORIES><PACKAGES>"
                        "<PACKAGE><ID>L1</ID><BBH>b1</BBH><BMC>01包</BMC><BMS>一标段</BMS><SFXY>1</SFXY></PACKAGE>"
                        "<PACKAGE><ID>L2</ID><BBH>b2</BBH><BMC>02/包</BMC><BMS>二标段</BMS><SFXY>1</SFXY></PACKAGE>"
                        "<PACKAGE><ID>L3</ID><BBH>b3</BBH><BMC>03包</BMC><BMS>三标段</BMS><SFXY>0</SFXY></PACKAGE>"
                        "</PACKAGES></PROJECT>");
    return x;
}

inline model::BIDDATA::IXMLPROJECT loadProject(const QString& xml)
{
    return model::BIDDATA::GetPROJECT(xmlbind::XmlDocument::loadText(xml));
}

// NRYM of the directory's first post; "<none>" without one.
inline QString postNrym(const model::BIDDATA::IXMLPROJECT& p, const QString& dirId)
{
    for (const IXMLNode& d : xmlbind::items(p, "DIRECTORIES", "DIRECTORY"))
        if (xmlbind::childText(d, "ID") == dirId)
            for (const IXMLNode& c : xmlbind::items(d, "CONTENTS", "CONTENT"))
                for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST"))
                    return xmlbind::childText(post, "NRYM");
    return QStringLiteral("<none>");
}

// The marker of every page; a page without one (the kit's cover and
// contents pages) reads "front".
inline QStringList pageMarkers(const QString& pdf)
{
    // The "-" makes pdftotext write to standard output. A failed exit code is reported but does
    // not stop the function, so the list may then be empty or short.
    const suite::test::ToolResult r = suite::test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // pdftotext ends each page with a form feed, so two pages split into three parts. Only that
    // empty tail is dropped: a blank last page keeps its own part and still counts as "front".
    QStringList pages = QString::fromUtf8(r.out).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // The dot is allowed inside a marker so that a lot's page "A1.L1-p1" reads as "A1.L1". Only
    // the first marker on a page counts.
    static const QRegularExpression marker(QStringLiteral("\\b([A-Za-z][A-Za-z0-9.]*)-p1\\b"));
    QStringList out;
    for (const QString& page : pages) {
        const QRegularExpressionMatch m = marker.match(page);
        out << (m.hasMatch() ? m.captured(1) : QStringLiteral("front"));
    }
    return out;
}

// The outline of `qpdf --json --json-key=outlines` flattened in order:
// "title@page" (pages from 1).
inline QStringList outlineTitles(const QByteArray& json)
{
    QStringList seen;
    // A std::function, because the lambda has to call itself through a name it captures by
    // reference.
    std::function<void(const QJsonArray&)> walk = [&](const QJsonArray& items) {
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            // An entry is added before its kids, so a parent stands ahead of its children. A
            // missing or non-numeric page gives "@0".
            seen << o.value(QStringLiteral("title")).toString() + QLatin1Char('@')
                        + QString::number(o.value(QStringLiteral("destpageposfrom1")).toInt());
            walk(o.value(QStringLiteral("kids")).toArray());
        }
    };
    walk(QJsonDocument::fromJson(json).object().value(QStringLiteral("outlines")).toArray());
    return seen;
}

class MarkerConversion : public IContentConversion {
public:
    // With false, runTemp() returns null. Such an object can answer only directories in noFiles,
    // because the other answers take a file name from the scope, and so does the page factory of
    // Env::run.
    explicit MarkerConversion(bool ownTemp = true)
    {
        if (ownTemp)
            m_temp = std::make_unique<docgen::pdf::RunTempScope>();
    }

    // Directories answering two files, and those answering none.
    QSet<QString> twoFiles, noFiles;
    // Directories answering one file twice ("f;f"): its second deletion fails.
    QSet<QString> sameFileTwice;
    // The members over the content tree pass the lot ID as the directory and
    // the chapter as the parent: lots are then marked and counted by the parent.
    bool lotByParent = false;
    QStringList exArguments;   // "LotName LotId DirectoryId ParentId" of each ContentToPdfEx
    // The office: does it start, its version, its process name.
    bool startWorks = true;
    // Reported only while wps is false; once it is true, wordVersion() answers 21 instead.
    int version = docgen::office::kOfficeWordVersion;
    QString processName = QStringLiteral("soffice.bin");

    // What the engine asked.
    QStringList calls;   // "ContentToPdf A (heading)", "ContentToPdfEx A1 L1 (heading)"
    QStringList officeCalls;   // "start", "end", "processName", "markWps"
    bool wps = false;

    int ContentToPdf(const IXMLNode& Contents, const QString& Heading, QString& PdfFiles, int,
                     const QString& DirectoryId) override
    {
        (void)Contents;
        // Recorded before the answer is chosen, so a directory that yields no file still shows up
        // in the calls.
        calls << QStringLiteral("ContentToPdf %1 (%2)").arg(DirectoryId, Heading);
        return answer(DirectoryId, DirectoryId, PdfFiles);
    }
    int ContentToPdfEx(const IXMLNode& Contents, const IXMLNode& PackageNode, const QString& Heading,
                       const QString& LotName, const QString& LotId, QString& PdfFiles, int,
                       const QString& DirectoryId, const QString& ParentId) override
    {
        (void)Contents;
        // The lot node and the lot ID passed beside it must name the same lot.
        EXPECT_EQ(xmlbind::childText(PackageNode, "ID"), LotId);
        // The arguments as they arrived, before lotByParent swaps the directory for the parent.
        exArguments << QStringList{LotName, LotId, DirectoryId, ParentId}.join(QLatin1Char(' '));
        // With DirectoryId L1, ParentId A1 and LotId L1, lotByParent gives the marker "A1.L1";
        // without it the marker would be "L1.L1".
        const QString dir = lotByParent ? ParentId : DirectoryId;
        calls << QStringLiteral("ContentToPdfEx %1 %2 (%3)").arg(dir, LotId, Heading);
        // The sets are looked up by directory and not by marker, so an entry A1 in twoFiles
        // applies to every lot of A1.
        return answer(dir, dir + QLatin1Char('.') + LotId, PdfFiles);
    }
    bool StartOffice(bool) override
    {
        officeCalls << QStringLiteral("start");
        return startWorks;
    }
    void EndOffice() override { officeCalls << QStringLiteral("end"); }
    int wordVersion() const override { return wps ? 21 : version; }
    bool usingWps() const override { return wps; }
    void markWps() override
    {
        officeCalls << QStringLiteral("markWps");
        wps = true;
    }
    QString officeProcessName() const override
    {
        // The interface makes this method const, yet the call has to be recorded. The cast is
        // valid only while the object itself was not created const.
        const_cast<MarkerConversion*>(this)->officeCalls << QStringLiteral("processName");
        return processName;
    }
    // Lent, not handed over: the conversion keeps ownership, so it must outlive whatever uses the
    // scope.
    docgen::pdf::RunTempScope* runTemp() override { return m_temp.get(); }

private:
    // Returns 0 with the paths in PdfFiles, or 1 with PdfFiles untouched. A directory in several
    // sets follows noFiles first, then sameFileTwice, then twoFiles.
    int answer(const QString& dir, const QString& marker, QString& PdfFiles)
    {
        if (noFiles.contains(dir))
            return 1;
        QStringList files;
        if (sameFileTwice.contains(dir)) {
            const QString f = m_temp->NewTempFileName(QStringLiteral(".pdf"));
            suite::test::makeTextPdf(f, 1, marker);
            PdfFiles = f + QLatin1Char(';') + f;
            return 0;
        }
        const int n = twoFiles.contains(dir) ? 2 : 1;
        for (int i = 1; i <= n; ++i) {
            const QString f = m_temp->NewTempFileName(QStringLiteral(".pdf"));
            // The second file gets its own marker so that the order can be checked: A1.L1 in
            // twoFiles gives the pages "A1.L1" and "A1.L1.2".
            suite::test::makeTextPdf(f, 1, i == 1 ? marker : marker + QStringLiteral(".2"));
            files << f;
        }
        PdfFiles = files.join(QLatin1Char(';'));
        return 0;
    }
    std::unique_ptr<docgen::pdf::RunTempScope> m_temp;
};

// Front-matter documents: one page each, "front" when it holds the
// contents pages, "title" otherwise. Every typed text is recorded.
struct PagesLog {
    QStringList typed;          // texts typed, documents joined by "|"
    // Filled by open() but not by add(), so made minus its size is the number of documents added
    // new.
    QStringList opened;         // files opened
    QStringList replaced;       // "find=value" in order
    // Raised when a document is created and lowered at its first close; zero after a run means
    // that each one was closed.
    int open = 0;               // documents open now
    int made = 0;
};

class FakeDoc : public docgen::assembly::WordDoc {
public:
    FakeDoc(PagesLog& log, docgen::pdf::RunTempScope& temp) : m_log(log), m_temp(temp)
    {
        ++m_log.open;
        ++m_log.made;
    }
    // Closes a document its user left open. m_closed keeps a Close() followed by destruction from
    // counting twice.
    ~FakeDoc() override { Close(); }
    void ClearParagraphAllFormatting() override {}
    void TypeParagraph() override { ++m_paragraphs; }
    void TypeText(const QString& text) override
    {
        m_log.typed << text;
        // This exact text, with its two spaces, turns the page into a contents page. It must be
        // typed before ToPdf, which picks the marker from the flag.
        if (text == QStringLiteral("目  录"))
            m_front = true;
    }
    void InsertBreak(int) override { ++m_paragraphs; }
    void EndKey() override {}
    int ParagraphsCount() override { return m_paragraphs; }
    // Paragraphs are numbered from 1, as in Word.
    void ParagraphsItemSelect(int index) override { EXPECT_GE(index, 1); }
    void SetAlignment(int) override {}
    void SetFontName(const QString&) override {}
    void SetFontSize(double) override {}
    void SetBold(int) override {}
    void TabStopsClearAll() override {}
    void TabStopsAdd(double position, int alignment, int leader) override
    {
        EXPECT_EQ(position, 416.0);
        EXPECT_EQ(alignment, 2);
        EXPECT_EQ(leader, 1);
    }
    int FindReplaceAll(const QString& findText, const QString& replaceWith) override
    {
        m_log.replaced << findText + QLatin1Char('=') + replaceWith;
        // Reports one replacement whether or not the text would occur, since there is no document
        // body to search.
        return 1;
    }
    int PageCount() override { return 1; }
    int ToPdf(QString& PdfFile) override
    {
        // The name ends in .tmp although the content is a real PDF; the caller learns the path
        // through PdfFile.
        PdfFile = m_temp.NewTempFileName(QStringLiteral(".tmp"));
        suite::test::makeTextPdf(PdfFile, 1, m_front ? QStringLiteral("front") : QStringLiteral("title"));
        return 0;
    }
    void Close() override
    {
        if (!m_closed) {
            m_closed = true;
            --m_log.open;
            // Marks the end of one document: two closed in turn leave "a", "|", "b", "|".
            // Documents open at the same time would mix their texts.
            m_log.typed << QStringLiteral("|");
        }
    }

private:
    PagesLog& m_log;
    docgen::pdf::RunTempScope& m_temp;
    // Starts at 1 because a new Word document already holds one paragraph; each typed paragraph or
    // break adds one.
    int m_paragraphs = 1;
    bool m_front = false;
    bool m_closed = false;
};

class FakePages : public docgen::assembly::WordPages {
public:
    FakePages(PagesLog& log, docgen::pdf::RunTempScope& temp) : m_log(log), m_temp(temp) {}
    std::unique_ptr<docgen::assembly::WordDoc> open(const QString& fileName) override
    {
        // Only the name is recorded. The file is not read, so it need not exist.
        m_log.opened << fileName;
        return std::make_unique<FakeDoc>(m_log, m_temp);
    }
    std::unique_ptr<docgen::assembly::WordDoc> add() override { return std::make_unique<FakeDoc>(m_log, m_temp); }

private:
    PagesLog& m_log;
    docgen::pdf::RunTempScope& m_temp;
};

class RecordingHost : public docgen::assembly::AssemblyHost {
public:
    docgen::pdf::BidPdfOutputs out;
    int saves = 0;
    bool saveWorks = true;
    // Both start true so that a test can see the engine set them to false.
    bool loading = true, locked = true;
    QStringList status, lines, disp;
    QList<QPair<int, int>> bar, progress;

    // Returned by reference, so what the engine changes stays readable in out after the run.
    docgen::pdf::BidPdfOutputs& outputs() override { return out; }
    bool saveBid() override
    {
        // Counts attempts, including those that saveWorks makes fail.
        ++saves;
        return saveWorks;
    }
    void setLoading(bool value) override { loading = value; }
    void setLocked(bool value) override { locked = value; }
    void statusText(const QString& text) override { status << text; }
    void messageLine(const QString& text) override { lines << text; }
    void bars(int total, int done) override { bar << qMakePair(total, done); }
    void dispInfo(const QString& text) override { disp << text; }
    void progressBar(int ALb, int AZhi) override { progress << qMakePair(ALb, AZhi); }
};

// A run's folders (work, pdfoutput, program with plugs/), the scripted
// prompter, the inputs of a run and the run with the fake pages.
struct Env {
    suite::test::ScratchDir dir;
    QString workDir, outDir, programDir;
    // Borrowed: the Prompter instance owns the object, so the pointer is good only while this
    // Env's prompter stays installed. A second Env alive at the same time would replace it.
    platform::ScriptedPrompter* prompts = nullptr;
    PagesLog pagesLog;

    Env()
    {
        workDir = dir.file(QStringLiteral("work"));
        outDir = workDir + QStringLiteral("/pdfoutput");
        programDir = dir.file(QStringLiteral("program"));
        // mkpath creates missing parents too, so this also makes the work folder.
        QDir().mkpath(outDir);
        QDir().mkpath(programDir + QStringLiteral("/plugs"));
        auto p = std::make_unique<platform::ScriptedPrompter>();
        // Taken before the move, which leaves p null.
        prompts = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    ~Env() { platform::Prompter::setInstance(nullptr); }

    // Returns a fresh copy each time, so a test can change single fields before passing it to
    // run().
    AssemblyInputs inputs(const model::BIDDATA::IXMLPROJECT& project, bool vba, const QString& lot = {})
    {
        AssemblyInputs in;
        in.project = project;
        in.workDir = workDir;
        in.pdfOutputDir = outDir;
        in.programDir = programDir;
        in.vbaUsable = vba;
        in.fileCategories = {QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                             QStringLiteral("报价"), QStringLiteral("其它")};
        in.lotId = lot;
        in.bidPdf.Password = QStringLiteral("owner-secret");
        in.bidPdf.Watermark = QStringLiteral("WM");
        return in;
    }

    void run(const MergeMember& m, AssemblyInputs in, MarkerConversion& conv, RecordingHost& host)
    {
        BidAssembly a(m, std::move(in), conv, host);
        // Must be set before run() so that front-matter pages come from the fakes. The converter
        // has to own a temp scope, because runTemp() is dereferenced here.
        a.wordPages = [this](IContentConversion& c) -> std::unique_ptr<docgen::assembly::WordPages> {
            return std::make_unique<FakePages>(pagesLog, *c.runTemp());
        };
        // The assembly ends with this function; the results remain in conv, host and pagesLog, and
        // in the output folder.
        a.run();
    }
};

} // namespace assemblytest
