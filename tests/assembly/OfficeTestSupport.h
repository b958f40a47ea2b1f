#pragma once
// The marker converters with a real headless office for the front matter,
// and what the office tests check after a run. Tests skip without soffice
// or python3-uno.

#include "tests/assembly/AssemblyTestSupport.h"

#include "docgen/office/OfficeSurface.h"
#include "tests/support/TestSupport.h"

namespace assemblytest {

inline bool officeAvailable(QString* why)
{
    if (!suite::test::haveTool(QStringLiteral("soffice"))) {
        *why = QStringLiteral("soffice is not installed");
        return false;
    }
    if (suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")}).exitCode
        != 0) {
        *why = QStringLiteral("python3-uno is not installed");
        return false;
    }
    return true;
}

// The marker converters with a real office for the front matter.
class OfficeConversion : public MarkerConversion {
public:
    bool StartOffice(bool) override
    {
        officeCalls << QStringLiteral("start");
        docgen::office::OfficeOptions o;
        o.title = QStringLiteral("assembly-test.tbwj");
        m_office = std::make_unique<docgen::office::OfficeInstance>(o);
        if (!m_office->start())
            return false;
        m_app = docgen::office::OfficeApp(m_office.get());
        return true;
    }
    docgen::office::OfficeApp* wordApp() override { return m_app.isAssigned() ? &m_app : nullptr; }
    docgen::office::OfficeRun runOffice() const override
    {
        docgen::office::OfficeRun r;
        r.tempDir = const_cast<OfficeConversion*>(this)->runTemp()->path();
        return r;
    }
    void EndOffice() override
    {
        officeCalls << QStringLiteral("end");
        if (!m_office)
            return;
        pidsAtEnd = m_office->pids();
        try {
            if (m_office->running())
                m_app.DocumentsClose(0);
        } catch (const docgen::office::OfficeError&) {
        }
        m_office->end();
        m_app = docgen::office::OfficeApp();
    }
    QList<qint64> pidsAtEnd;

private:
    std::unique_ptr<docgen::office::OfficeInstance> m_office;
    docgen::office::OfficeApp m_app;
};

// The office's processes are gone once the run ended.
inline void expectNoOfficeLeft(const OfficeConversion& conv)
{
    EXPECT_FALSE(conv.pidsAtEnd.isEmpty());
    for (qint64 pid : conv.pidsAtEnd)
        EXPECT_NE(suite::test::runTool(QStringLiteral("ps"), {QStringLiteral("-p"), QString::number(pid)}).exitCode, 0)
            << "process " << pid << " still runs";
}

} // namespace assemblytest
