#pragma once
// A folder nobody may write into while the object lives: its write bits
// taken away, or, for root (who writes anywhere), the immutable attribute.
// Where neither can be had (root on a file system or in a container that
// refuses the attribute) the checks that need it are left out, and under
// CI=true that is a failure of the test, naming it.

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <unistd.h>

namespace suite::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : m_path(path)
    {
        if (::geteuid() != 0)
            m_made = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        else
            m_made = runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), path}).exitCode == 0;
        if (!m_made && ciRun())
            ADD_FAILURE() << "missing in a CI run: a folder nobody may write (chattr +i as root): "
                          << path.toStdString();
    }
    ~ReadOnlyFolder() { release(); }
    bool made() const { return m_made; }
    void release()
    {
        if (!m_made)
            return;
        if (::geteuid() != 0)
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        m_made = false;
    }

private:
    QString m_path;
    bool m_made = false;
};

} // namespace suite::test
