// Stands in for the updater in the update client's tests: writes
// "updater-started" into its working folder with the folder's path. The
// file appears whole (written aside, then renamed), since the test reads it
// as soon as it exists.
#include <QDir>
#include <QSaveFile>

int main()
{
    QSaveFile f(QDir::current().filePath(QStringLiteral("updater-started")));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QDir::currentPath().toUtf8());
    return f.commit() ? 0 : 1;
}
