#pragma once
// A real headless office for the tests: skipped without soffice or
// python3-uno; messages answered by a scripted prompter; the shared office
// ended after each test, and none of its processes may outlive it.

#include "docgen/office/OfficeConvert.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace office_test {

inline bool haveUnoPython()
{
    return suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
               .exitCode == 0;
}

class OfficeRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!suite::test::haveTool(QStringLiteral("soffice")) || !haveUnoPython())
            SUITE_MISSING_PIECE("soffice or python3-uno not installed");
        auto prompter = std::make_unique<platform::ScriptedPrompter>();
        prompts = prompter.get();
        platform::Prompter::setInstance(std::move(prompter));
        temp = scratch.file(QStringLiteral("run"));
        QDir().mkpath(temp);
        run.tempDir = temp + QLatin1Char('/');
    }

    void TearDown() override
    {
        const QList<qint64> pids = docgen::office::SharedOffice().pids();
        docgen::office::EndSharedOffice();
        for (qint64 pid : pids)
            EXPECT_FALSE(platform::processAlive(pid)) << "office process left running: " << pid;
        platform::Prompter::setInstance(nullptr);
    }

    // The open tender's file name, which a run's own office carries.
    static QString title() { return QStringLiteral("测试标书.egp"); }
    docgen::office::OfficeApp app() { return docgen::office::OfficeApp(&docgen::office::SharedOffice()); }

    // A fixture stored in another format through the office.
    QString storedAs(const QString& fixture, const QString& filter, const QString& name)
    {
        // A copy is opened: tests running at once would meet each other's
        // lock on the shared fixture.
        const QString copy = scratch.file(QStringLiteral("source-") + name + QLatin1Char('-') + fixture);
        QFile::remove(copy);
        if (!QFile::copy(suite::test::fixturePath(QStringLiteral("office/") + fixture), copy))
            return {};
        auto a = app();
        docgen::office::OfficeDocument doc = a.DocumentsOpen(copy);
        const QString out = scratch.file(name);
        doc.call(QStringLiteral("save_as"), {{QStringLiteral("file"), out}, {QStringLiteral("filter"), filter}});
        doc.Close();
        return out;
    }

    static int pdfPages(const QString& pdf)
    {
        const auto r = suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf});
        return r.exitCode == 0 ? r.out.trimmed().toInt() : -1;
    }

    static QString pdfText(const QString& pdf, bool layout = false)
    {
        QStringList args;
        if (layout)
            args << QStringLiteral("-layout");
        args << pdf << QStringLiteral("-");
        return QString::fromUtf8(suite::test::runTool(QStringLiteral("pdftotext"), args).out);
    }

    suite::test::ScratchDir scratch;
    QString temp;
    docgen::office::OfficeRun run;
    platform::ScriptedPrompter* prompts = nullptr;
};

} // namespace office_test
