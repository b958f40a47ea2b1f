#pragma once
// What the workbench tests share: a program folder with or without the
// template database, the scripted prompter, and the test host in its own
// process.

#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>

#include <memory>

namespace costtest {

// A program folder holding db/bid.sdb (or not) and the scripted prompter as
// the process's prompter, both put back afterwards.
class WorkbenchEnvironment {
public:
    explicit WorkbenchEnvironment(bool withTemplate = true)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("db"));
        if (withTemplate)
            suite::test::writeFile(m_dir.file(QStringLiteral("db/bid.sdb")), "template");
        m_oldProgramDir = platform::programDir();
        platform::setProgramDir(m_dir.path() + QLatin1Char('/'));
        auto prompter = std::make_unique<platform::ScriptedPrompter>();
        prompts = prompter.get();
        platform::Prompter::setInstance(std::move(prompter));
    }
    ~WorkbenchEnvironment()
    {
        platform::Prompter::setInstance(nullptr);
        platform::setProgramDir(m_oldProgramDir);
    }
    QString programDir() const { return m_dir.path(); }
    platform::ScriptedPrompter* prompts = nullptr;

private:
    suite::test::ScratchDir m_dir;
    QString m_oldProgramDir;
};

// The test host in another process.
class TestHost {
public:
    explicit TestHost(const QString& mode)
    {
        m_process.setProgram(QStringLiteral(QUARVEL_TEST_HOST));
        m_process.setArguments({mode});
        m_process.start();
        const QByteArray first = line();
        if (first.startsWith("channel "))
            channel = first.mid(8).toLongLong();
    }
    ~TestHost() { stop(); }

    // One line of its output; empty when none came.
    QByteArray line()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(suite::test::kPatienceMs))
                return {};
        return m_process.readLine().trimmed();
    }
    // The record's 20 bytes as the host reads them, in hex.
    QByteArray record()
    {
        m_process.write("read\n");
        const QByteArray l = lineStartingWith("record ");
        return l.mid(7);
    }
    QByteArray lineStartingWith(const QByteArray& prefix)
    {
        for (QByteArray l = line(); !l.isEmpty(); l = line())
            if (l.startsWith(prefix))
                return l;
        return {};
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(suite::test::kPatienceMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    qint64 channel = 0;

private:
    QProcess m_process;
};

// The record {1, wnd, state, 0, ack} in hex, as the host prints it.
inline QByteArray recordHex(qint32 wnd, qint32 state, qint32 ack = 0)
{
    QByteArray b(20, '\0');
    const qint32 v[] = {1, wnd, state, 0, ack};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            b[4 * i + k] = char((quint32(v[i]) >> (8 * k)) & 0xFF);
    return b.toHex();
}

} // namespace costtest
