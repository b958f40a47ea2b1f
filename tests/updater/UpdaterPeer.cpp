// The other processes of the updater's tests.
//
//   peer                      records its start: "<own name>-started" in the
//                             working folder, holding that folder's path
//   peer hold <lock> <ready>  takes the instance lock (exit 3 when busy),
//                             writes <ready>, and lets go and ends once
//                             <ready>.release exists
//   peer sleep                sleeps (a process that only shares a name)
#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.isEmpty()) {
        // Written aside and renamed: the tests read it as soon as it exists.
        QSaveFile f(QDir::current().filePath(QFileInfo(app.applicationFilePath()).fileName() + QStringLiteral("-started")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QDir::currentPath().toUtf8());
        return f.commit() ? 0 : 1;
    }
    if (a[0] == QLatin1String("hold") && a.size() == 3) {
        platform::InstanceLock lock(a[1]);
        if (!lock.tryLock())
            return 3;
        QFile ready(a[2]);
        if (!ready.open(QIODevice::WriteOnly))
            return 4;
        ready.close();
        while (!QFileInfo::exists(a[2] + QStringLiteral(".release")))
            QThread::msleep(50);
        return 0;
    }
    if (a[0] == QLatin1String("sleep")) {
        QThread::sleep(120);
        return 0;
    }
    return 2;
}
