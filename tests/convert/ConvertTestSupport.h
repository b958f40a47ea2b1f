/*
 * Takes a conversion from a textual description of the contents to strings a test can compare.
 * item, post and content nest into XML, ConvertTest::contents parses it, and convert runs the
 * common or the lot-wise conversion and reads each PDF back. markerTrail then reduces the texts to
 * one line that shows which sources were printed and in what order. A test changes settings before
 * it makes a run or calls convert. Produced files live only as long as their run, so they must be
 * read before it ends.
 */
#pragma once
// A bid's work folder and CONTENTS element made by the tests, one run of
// the converters over it, and what the produced PDFs say (pdftotext,
// qpdf). Work-folder files are small: flat ODF text under Office names
// (the office opens them by content), PDFs drawn with a marker text.

#include "docgen/convert/ContentToPdf.h"
#include "docgen/pdf/RunTempScope.h"
#include "model/ProductTables.h"
#include "model/XmlBinding.h"
#include "platform/Prompter.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <memory>

namespace convert_test {

using suite::test::runTool;

inline QString pdfText(const QString& pdf)
{
    // The exit code is not looked at: an unreadable PDF shows as a text without markers, and
    // pdfPages reports the same file as -1. With -layout, columns keep their place on the page, so
    // words may be separated by many spaces.
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
}

inline int pdfPages(const QString& pdf)
{
    // The tests ask for at least one page, so -1 for a failed call fails the same check as an
    // empty document.
    const auto r = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf});
    return r.exitCode == 0 ? r.out.trimmed().toInt() : -1;
}

inline bool haveUnoOffice()
{
    // Both halves are needed: the office program, and a Python that can import its bridge. The
    // interpreter is named by its full path because the uno module normally belongs to the
    // system's Python, and another one found first would lack it.
    return suite::test::haveTool(QStringLiteral("soffice"))
           && runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")}).exitCode == 0;
}

// --- the CONTENTS element, written as text ---
inline QString item(int type, const QString& NRZ, const QString& extra = {})
{
    // The value is escaped as text, while extra goes in raw because it carries elements such as
    // ZHWJ. Value and extra are passed in one arg call, so a "%3" inside a value is not mistaken
    // for a placeholder.
    return QStringLiteral("<XXNR><NRLB>%1</NRLB><NRZ>%2</NRZ>%3</XXNR>").arg(type).arg(NRZ.toHtmlEscaped(), extra);
}
inline QString post(const QString& items, const QString& BBH = {}, const QString& extra = {})
{
    // Without a lot this writes exactly "<BBH></BBH>", the text the tests replace to give a post
    // to L1. Changing the spelling here would silently leave those posts common. A post's own
    // elements, such as ZZHWJ, come in through extra.
    return QStringLiteral("<POST><BBH>%1</BBH>%2<XXNRS>%3</XXNRS></POST>").arg(BBH, extra, items);
}
inline QString content(int type, const QString& NRMC, const QString& posts, const QString& extra = {})
{
    // Title and extra are inserted unescaped, so callers escape markup themselves. POSTDATA is
    // written even when posts is empty, which gives a content that exists but has no answer.
    return QStringLiteral("<CONTENT><NRLB>%1</NRLB><NRMC>%2</NRMC>%3<POSTDATA>%4</POSTDATA></CONTENT>")
        .arg(type)
        .arg(NRMC, extra, posts);
}

// Counts the messages shown while the caller's wait window is up.
class WaitWatchingPrompter : public platform::ScriptedPrompter {
public:
    // Set by convert around each conversion and switched by the wait hooks it gives to the run.
    bool waitUp = false;
    int overWait = 0;
    void message(const QString& text, const QString& caption, Icon icon) override
    {
        // The flag counts as 0 or 1. The message is still passed on to the base class, which
        // records it for convert.
        overWait += waitUp;
        ScriptedPrompter::message(text, caption, icon);
    }
};

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!suite::test::haveTool(QStringLiteral("pdftotext")) || !suite::test::haveTool(QStringLiteral("qpdf")))
            SUITE_MISSING_PIECE("poppler-utils or qpdf missing");
        auto prompter = std::make_unique<WaitWatchingPrompter>();
        // The prompter belongs to Prompter from the next line on. This plain pointer stays usable
        // until TearDown replaces the instance.
        prompts = prompter.get();
        platform::Prompter::setInstance(std::move(prompter));
        work = scratch.file(QStringLiteral("work"));
        tempRoot = scratch.file(QStringLiteral("temp"));
        // Work folder and temp root are separate, so a test can demand that the first is unchanged
        // and the second is empty.
        QDir().mkpath(work);
        QDir().mkpath(tempRoot);
        settings.workDir = work;
        settings.tenderFile = QStringLiteral("/bids/转换测试.egp");
        // Lets single choices (type 11) be converted. With "0" such an item is passed over.
        settings.XMLB = QStringLiteral("1");
        settings.tempRoot = tempRoot;
        settings.products = &products;
    }

    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    // A one-page PDF in the work folder saying text.
    QString pdf(const QString& name, const QString& text)
    {
        const QString path = work + QLatin1Char('/') + name;
        // Names may contain folders, as in "f/a.pdf". mkpath creates all missing levels and is
        // content when they exist.
        QDir().mkpath(QFileInfo(path).path());
        QPdfWriter writer(path);
        QPainter p(&writer);
        // The position is in the writer's units, 1200 to the inch by default: a quarter inch
        // across, with the baseline half an inch down.
        p.drawText(300, 600, text);
        return path;
    }

    // A flat ODF text document under any name; markers are its paragraphs.
    QString textDoc(const QString& name, const QStringList& paragraphs, const QString& pictureBase64 = {})
    {
        QString body;
        for (const QString& line : paragraphs)
            body += QStringLiteral("<text:p>%1</text:p>").arg(line.toHtmlEscaped());
        // The picture gets a paragraph of its own after the text. Anchored as a character, it
        // takes part in the text flow and stays behind the markers.
        if (!pictureBase64.isEmpty())
            body += QStringLiteral("<text:p><draw:frame text:anchor-type=\"as-char\" svg:width=\"3cm\" svg:height=\"2cm\">"
                                   "<draw:image><office:binary-data>%1</office:binary-data></draw:image></draw:frame></text:p>")
                        .arg(pictureBase64);
        return write(name,
                     QStringLiteral(
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                         "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
                         "<office:body><office:text>%1</office:text></office:body></office:document>\n")
                         .arg(body));
    }

    // A flat ODF workbook with one sheet per marker.
    QString book(const QString& name, const QStringList& sheets)
    {
        // Each sheet is printed as a file of its own: a book with X12Z and X13Z appears in a trail
        // as "X12Z | X13Z". The markers go in unescaped, so they must be free of markup.
        QString body;
        for (int i = 0; i < sheets.size(); ++i)
            body += QStringLiteral("<table:table table:name=\"S%1\"><table:table-row><table:table-cell office:value-type=\"string\">"
                                   "<text:p>%2</text:p></table:table-cell></table:table-row></table:table>")
                        .arg(i + 1)
                        .arg(sheets[i]);
        return write(name,
                     QStringLiteral(
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                         "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                         "<office:body><office:spreadsheet>%1</office:spreadsheet></office:body></office:document>\n")
                         .arg(body));
    }

    // A flat ODF presentation of one slide.
    QString slides(const QString& name, const QString& marker)
    {
        // One text box placed on one page is enough for the office to print the marker. The marker
        // is inserted unescaped.
        return write(name,
                     QStringLiteral(
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                         "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
                         "<office:body><office:presentation><draw:page draw:name=\"p1\">"
                         "<draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box>"
                         "<text:p>%1</text:p></draw:text-box></draw:frame></draw:page>"
                         "</office:presentation></office:body></office:document>\n")
                         .arg(marker));
    }

    QString write(const QString& name, const QString& text)
    {
        const QString path = work + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        // A failed write is reported here, where the cause is plain, and not later as a missing
        // marker.
        EXPECT_TRUE(suite::test::writeFile(path, text.toUtf8()));
        return path;
    }

    xmlbind::IXMLNode contents(const QString& inner)
    {
        // The document is kept in docs because the returned node belongs to it. Earlier documents
        // stay as well, so nodes from several calls can be used side by side.
        docs.push_back(xmlbind::XmlDocument::loadText(QStringLiteral("<CONTENTS>") + inner + QStringLiteral("</CONTENTS>")));
        return docs.back()->documentElement();
    }

    // md5 of every work-folder file.
    QMap<QString, QString> workDigests() const
    {
        QMap<QString, QString> out;
        // Hidden files are included, so a lock file left by the office would show. The key is the
        // full path, and comparing two maps finds files that were added or removed as well as
        // changed ones.
        QDirIterator it(work, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // md5sum prints 32 hex digits and then the file name, so only the digits are kept.
            out.insert(f, QString::fromUtf8(runTool(QStringLiteral("md5sum"), {f}).out.left(32)));
        }
        return out;
    }

    bool tempRootEmpty() const
    {
        return QDir(tempRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    struct Outcome {
        // 0 means files were produced and 1 that there was nothing to print. -1 remains when the
        // run was aborted, because the call then never returned a value.
        int result = -1;
        bool aborted = false;
        // The list as the converter wrote it, separated by semicolons. files is the same list
        // split up, and is filled only when result is 0.
        QString pdfFiles;
        QStringList files;
        QStringList texts;     // pdftotext of each file
        QList<int> pages;      // qpdf --show-npages of each file
        QStringList messages;
    };

    // One converter call on its own run; files are read before the run ends.
    Outcome convert(const QString& inner, bool lotWise, const QString& heading = QStringLiteral("第一章 测试"),
                    docgen::convert::TConvertRun* shared = nullptr)
    {
        Outcome o;
        // A recognisable value for the output parameter: if it is still there afterwards, the
        // conversion left the caller's list alone.
        o.pdfFiles = QStringLiteral("untouched");
        std::unique_ptr<docgen::convert::TConvertRun> own;
        // A run made here ends with this function, and its files go with it, so only the texts and
        // page counts are of use afterwards. With a shared run the files can be opened until the
        // caller ends it.
        if (!shared)
            own = std::make_unique<docgen::convert::TConvertRun>(settings);
        docgen::convert::TConvertRun& run = shared ? *shared : *own;
        // Messages of an earlier conversion in the same test must not count for this one.
        prompts->clear();
        // The caller's wait window is up while the run works.
        prompts->waitUp = true;
        prompts->overWait = 0;
        // The run calls the first hook to take the window down before a message and the second to
        // put it back. A missing call is caught by the two checks at the end.
        run.setWaitHooks([this] { prompts->waitUp = false; }, [this] { prompts->waitUp = true; });
        const xmlbind::IXMLNode node = contents(inner);
        try {
            // The lot-wise call gets the lot's name, which appears in titles and messages, and its
            // number L1, which selects the posts by their BBH.
            o.result = lotWise ? run.ContentToPdfEx(node, nullptr, heading, QStringLiteral("一标段"), QStringLiteral("L1"),
                                                    o.pdfFiles, 1, QStringLiteral("d"), QString())
                               : run.ContentToPdf(node, heading, o.pdfFiles, 1, QStringLiteral("d"));
        } catch (const docgen::pdf::SilentAbort&) {
            // The message has been shown by the time this arrives, so only the fact is noted.
            // Other exceptions are not caught and fail the test.
            o.aborted = true;
        }
        // In the other cases the list still holds the start value, which would be split into a
        // file named "untouched".
        if (o.result == 0)
            o.files = o.pdfFiles.split(QLatin1Char(';'));
        for (const QString& f : std::as_const(o.files)) {
            o.texts << pdfText(f);
            o.pages << pdfPages(f);
        }
        o.messages = prompts->messages();
        EXPECT_EQ(prompts->overWait, 0) << "a message sat behind the wait window";
        EXPECT_TRUE(prompts->waitUp) << "the wait window is back after the run's messages";
        return o;
    }

    // The markers found in the texts of the files, file by file ("|" between files).
    static QString markerTrail(const QStringList& texts, const QStringList& markers)
    {
        QStringList perFile;
        for (const QString& t : texts) {
            // Position first, then name: sorting these pairs puts the markers in the order of the
            // text. Only the first occurrence of each marker counts.
            QList<QPair<qsizetype, QString>> at;
            for (const QString& m : markers) {
                const qsizetype i = t.indexOf(m);
                if (i >= 0)
                    at.append({i, m});
            }
            std::sort(at.begin(), at.end());
            QStringList names;
            for (const auto& p : at)
                names << p.second;
            // A file without a marker still adds an empty entry, so it stays visible: texts with
            // Q01Z, nothing and Q02Z give "Q01Z |  | Q02Z".
            perFile << names.join(QLatin1Char(' '));
        }
        return perFile.join(QStringLiteral(" | "));
    }

    // Declared first and so destroyed last: the folders remain while the other members are taken
    // down.
    suite::test::ScratchDir scratch;
    QString work;
    QString tempRoot;
    docgen::convert::ConvertSettings settings;
    model::ProductTables products;
    WaitWatchingPrompter* prompts = nullptr;
    std::vector<xmlbind::DocumentPtr> docs;
};

} // namespace convert_test
