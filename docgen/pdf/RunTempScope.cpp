/*
 * Creates one private folder per run, hands out empty files in it under names not yet in use, and
 * removes the folder with all its contents in the destructor, so a path obtained here holds only
 * while the object lives.
 */
#include "docgen/pdf/RunTempScope.h"

#include "common/ClientHelpers.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace docgen::pdf {

RunTempScope::RunTempScope(const QString& tempRoot)
{
    QString root = tempRoot.isEmpty() ? platform::tempDir() : tempRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // mkdtemp makes the folder 0700 whatever the umask, under a name
    // nobody can take first.
    QByteArray tmpl = QFile::encodeName(root + QStringLiteral("bidrun-XXXXXX"));
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make the run's temp folder under " + root.toStdString());
    m_path = QFile::decodeName(tmpl) + QLatin1Char('/');
}

RunTempScope::~RunTempScope()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString RunTempScope::NewTempFileName(const QString& ext)
{
    for (;;) {
        const QString name = ClientHelpers::NewTempFileName(m_path, ext);
        // O_EXCL makes the creation itself the test for a free name: if the name is taken, the
        // open fails with EEXIST and the loop asks for another; other errors end in an exception.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw std::runtime_error("cannot make a file in the run's temp folder");
    }
}

} // namespace docgen::pdf
