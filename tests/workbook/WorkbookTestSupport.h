#pragma once
// What the workbook tests share: workbooks written into a scratch folder,
// unzip and xmllint on what we write, and one real office for the tests
// that hold our reading against the office's (skipped without one).

#include "docgen/office/OfficeInstance.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "platform/ProcessRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkbookBuilder.h"

#include <QStringList>

#include <memory>
#include <ostream>

// Failures print texts as texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace workbook_test {

using suite::test::Cv;
using suite::test::WorkbookBuilder;

inline QByteArray unzipEntry(const QString& archive, const QString& entry)
{
    // unzip treats [ and ] as wildcards unless escaped.
    QString pattern = entry;
    pattern.replace(QLatin1String("["), QLatin1String("[[]"));
    return suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, pattern}).out;
}

inline QStringList unzipNames(const QString& archive)
{
    const auto r = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
}

// xmllint --xpath "string(expr)" on bytes written to a scratch file.
inline QString xpathString(const QByteArray& xml, const QString& expr)
{
    suite::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("part.xml"));
    suite::test::writeFile(file, xml);
    const auto r = suite::test::runTool(QStringLiteral("xmllint"),
                                        {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expr), file});
    QString out = QString::fromUtf8(r.out);
    if (out.endsWith(u'\n'))   // xmllint ends the string with a line break
        out.chop(1);
    return out;
}

inline bool haveOffice()
{
    return suite::test::haveTool(QStringLiteral("soffice"))
           && suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
                      .exitCode == 0;
}

// One office for every test of a suite that needs it; none of its
// processes may outlive the suite.
class OfficeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (haveOffice())
            s_office = std::make_unique<docgen::office::OfficeInstance>();
    }
    static void TearDownTestSuite()
    {
        if (!s_office)
            return;
        const QList<qint64> pids = s_office->pids();
        s_office->end();
        s_office.reset();
        for (qint64 pid : pids)
            EXPECT_FALSE(platform::processAlive(pid)) << "office process left running: " << pid;
    }
    void SetUp() override
    {
        if (!s_office)
            SUITE_MISSING_PIECE("soffice or python3-uno not installed");
        bridge = std::make_unique<docgen::office::OfficeWorkbookBridge>(*s_office);
    }

    static inline std::unique_ptr<docgen::office::OfficeInstance> s_office;
    std::unique_ptr<docgen::office::OfficeWorkbookBridge> bridge;
    suite::test::ScratchDir scratch;
};

} // namespace workbook_test
